#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "diagnostics/text_fields.hpp"

namespace navlo {
namespace {

struct TrimCase {
    std::string_view text;
    std::string_view trailingTrimmed;
    std::string_view bothTrimmed;
};

TEST(TextFields, TrimsOnlyBlanksAtTheRequestedEnds) {
    const TrimCase cases[] = {
        {"", "", ""},
        {"    ", "", ""},
        {"sat1", "sat1", "sat1"},
        {"sat1   ", "sat1", "sat1"},
        {"  sat 1  ", "  sat 1", "sat 1"},
        {"name\t ", "name\t", "name\t"},   // a tab is text, not padding
        {"\tname \n", "\tname \n", "\tname \n"},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE("text \"" + std::string(c.text) + "\"");
        EXPECT_EQ(trimTrailingBlanks(c.text), c.trailingTrimmed);
        EXPECT_EQ(trimBlanks(c.text), c.bothTrimmed);
    }
}

TEST(TextFields, PadsOrCutsToTheFieldLength) {
    EXPECT_EQ(padText("ac1", 6), "ac1   ");
    EXPECT_EQ(padText("station12", 7), "station");
    EXPECT_EQ(padText("exact", 5), "exact");
    EXPECT_EQ(padText("", 3), "   ");
    EXPECT_EQ(padText("abc", 0), "");
    // A padded field trims back to the text it was made from.
    EXPECT_EQ(trimTrailingBlanks(padText("sat 1", 100)), "sat 1");
}

}  // namespace
}  // namespace navlo
