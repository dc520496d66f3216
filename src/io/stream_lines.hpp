// The lines of a text stream, a block at a time.
//
// StreamLineReader gives the lines std::getline would give: '\n' ends a line
// and is not part of it, and a last line without one counts when it holds a
// character. It reads the stream in blocks and hands out views into its
// block, so a table of thousands of lines costs one copy of the text, not a
// string per line; only a line that crosses the block's end is joined in a
// string of its own.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace navlo {

class StreamLineReader {
public:
    // One page: the block lives with the reader, mostly on the stack.
    static constexpr std::size_t kBlockBytes = 4096;

    explicit StreamLineReader(std::istream& in) : in_(in) {}
    StreamLineReader(const StreamLineReader&) = delete;
    StreamLineReader& operator=(const StreamLineReader&) = delete;

    // The next line, valid until the next call; false at the end of the stream.
    bool next(std::string_view& line);

    // Text that holds the line handed out last and may be read around it
    // (the block it lies in, or the string it was joined in), valid as long
    // as the line.
    std::string_view textAroundLine() const {
        return joinedHandedOut_ ? std::string_view(joined_) : std::string_view(block_.data(), end_);
    }

private:
    // Reads the next block; false when the stream has no more.
    bool refill();

    std::istream& in_;
    std::array<char, kBlockBytes> block_{};
    std::size_t begin_ = 0;  // first unread character of the block
    std::size_t end_ = 0;    // end of the block's text
    std::string joined_;     // the part of a line read from earlier blocks
    bool joinedHandedOut_ = false;
};

}  // namespace navlo
