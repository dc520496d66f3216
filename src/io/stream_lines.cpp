/*
 * Splits a stream into lines: refill reads a fixed block and each line wholly inside it is handed
 * out as a view into the block, while the pieces of a line that crosses block ends are gathered in
 * joined_.
 */
#include "io/stream_lines.hpp"

#include <cstring>

namespace navlo {

bool StreamLineReader::refill() {
    in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
    begin_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
}

bool StreamLineReader::next(std::string_view& line) {
    // The joined line handed out last is kept until this call so that its view stays valid, and
    // clearing it here starts the next line.
    if (joinedHandedOut_) {
        joined_.clear();
        joinedHandedOut_ = false;
    }
    for (;;) {
        if (begin_ == end_ && !refill()) {
            // The stream's end: a last line without its '\n'.
            if (joined_.empty()) return false;
            line = joined_;
            joinedHandedOut_ = true;
            return true;
        }
        const char* const start = block_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const auto* const newline = static_cast<const char*>(std::memchr(start, '\n', available));
        if (newline == nullptr) {
            joined_.append(start, available);
            begin_ = end_;
            continue;
        }
        const auto length = static_cast<std::size_t>(newline - start);
        begin_ += length + 1;
        if (joined_.empty()) {
            line = std::string_view(start, length);
        } else {
            joined_.append(start, length);
            line = joined_;
            joinedHandedOut_ = true;
        }
        return true;
    }
}

}  // namespace navlo
