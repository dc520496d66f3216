// The block-wise line reader against std::getline on the same text.
#include "io/stream_lines.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace navlo {
namespace {

// This is the reference: standard getline, which keeps a '\r' at the end of a line and gives no
// extra empty line after a final newline.
std::vector<std::string> linesByGetline(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesByReader(const std::string& text) {
    std::istringstream in(text);
    StreamLineReader reader(in);
    std::vector<std::string> lines;
    // Each view is copied into a string as soon as it is produced.
    for (std::string_view line; reader.next(line);) lines.emplace_back(line);
    return lines;
}

TEST(StreamLineReader, GivesTheLinesOfGetline) {
    // The cases cover empty text, newlines only, a last line without a newline, carriage returns,
    // and an embedded NUL; the length 11 is given explicitly so that the string keeps the NUL.
    const std::string cases[] = {
        "", "\n", "\n\n", "a", "a\n", "a\nb", "a\n\nb\n", "\r\n", "x\r\ny\r", std::string("nul\0inside\n", 11),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(linesByReader(text), linesByGetline(text)) << "text of " << text.size() << " characters";
    }
}

// Lines ending at, just before and just after the reader's block boundaries,
// and lines longer than a block.
TEST(StreamLineReader, LinesAcrossBlockBoundariesAreWhole) {
    constexpr std::size_t kBlock = StreamLineReader::kBlockBytes;
    // The first line ends two bytes before, one byte before, at and one byte after the block size,
    // or spans more than three blocks.
    for (const std::size_t firstLength : {kBlock - 2, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5}) {
        for (const bool endsWithNewline : {false, true}) {
            std::string text(firstLength, 'x');
            text += '\n';
            // Here 3000 numbers of varying width, with an empty line after every fifth one, make
            // line ends fall at many offsets within the blocks.
            for (std::size_t k = 0; k < 3000; ++k) text += std::to_string(k * 7919) + (k % 5 == 0 ? "\n\n" : "\n");
            // A final line of more than two blocks, with and without a closing newline.
            text += std::string(2 * kBlock + 3, 'y');
            if (endsWithNewline) text += '\n';
            EXPECT_EQ(linesByReader(text), linesByGetline(text)) << "first line of " << firstLength << " characters";
        }
    }
}

}  // namespace
}  // namespace navlo
