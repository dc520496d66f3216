/*
 * Tests the error catalogue: built-in codes map to fixed messages, user codes from 90000 to 99999
 * can be added up to a limit, and a message can be cut to a given length. Per-code hit counts and
 * on/off switches are checked for valid and out-of-range codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/error_catalogue.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

class ErrorCatalogueTest : public test::DiagnosticsFixture {};

TEST_F(ErrorCatalogueTest, BuiltInCodesGiveTheirMessages) {
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {1, "No error actually occurred. It is a test error."},
        {3, "Error-heap overflows."},
        {1008, "The nodes for interpolation have the same x values."},
        {3005, "Given UTC is beyond the range in the EOP table."},
        {4018, "Cannot request new FileUnit since maximum files are opened."},
        {11002, "Satellite names in GRACE L1B are inconsistent."},
        {62003, "The sp3 file is not of a supported version."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorMessage(c.code), c.message) << c.code;
}

TEST_F(ErrorCatalogueTest, CodesOutsideTheCatalogueAreUnknown) {
    // Zero, negative and unlisted codes give the same text, including 11001 right next to the
    // catalogued 11002.
    for (int code : {11001, 0, -5, 21, 99999}) EXPECT_EQ(errorMessage(code), "Unknown error.") << code;
}

TEST_F(ErrorCatalogueTest, MessageIsCutToTheBufferLength) {
    // The second argument caps the length: the message of code 3 is cut to five characters.
    EXPECT_EQ(errorMessage(3, 5), "Error");
}

TEST_F(ErrorCatalogueTest, UserErrorsAreFoundByEarliestRegistration) {
    addUserError(90001, "first text    ");
    // A second registration of the same code does not replace the first, and the first text loses
    // its trailing blanks.
    addUserError(90001, "second text");
    EXPECT_EQ(errorMessage(90001), "first text");
}

TEST_F(ErrorCatalogueTest, UserErrorsOutsideTheirRangeAreRefused) {
    for (int code : {89999, 100000}) {
        test::ConsoleCapture console;
        // A refused code prints a notice and stays unregistered.
        addUserError(code, "x");
        EXPECT_EQ(console.text(), " User error #" + std::to_string(code) +
                                      " is not added. User-defined errors should be numbered between 90000 and 99999.\n");
        EXPECT_EQ(errorMessage(code), "Unknown error.");
    }
}

TEST_F(ErrorCatalogueTest, TheThousandthUserErrorIsRefused) {
    // Codes 90000 to 90998 fill the user table, so the next addition is refused while the last one
    // added is still found.
    for (int i = 0; i < 999; ++i) addUserError(90000 + i, "m" + std::to_string(i));
    test::ConsoleCapture console;
    addUserError(99998, "late");
    EXPECT_EQ(console.text(),
              " User error #99998 is not added. User-defined errors are full. Increase the hard-coded limit and try again.\n");
    EXPECT_EQ(errorMessage(99998), "Unknown error.");
    EXPECT_EQ(errorMessage(90998), "m998");
}

TEST_F(ErrorCatalogueTest, CountsAndSwitchesOnlyForValidCodes) {
    // countError returns the code it counted. 0 and 1000000 lie outside the valid codes and are
    // not tallied, so only 7 has hits.
    EXPECT_EQ(countError(7), 7);
    countError(7);
    countError(0);
    countError(1000000);
    EXPECT_EQ(errorHitCount(7), 2);
    EXPECT_EQ(errorHits().size(), 1u);
    // Switches start on; setErrorSwitch with no flag turns one off, and an explicit flag sets it
    // either way.
    EXPECT_TRUE(errorSwitch(12));
    setErrorSwitch(12);
    EXPECT_FALSE(errorSwitch(12));
    setErrorSwitch(12, false);
    EXPECT_FALSE(errorSwitch(12));
    setErrorSwitch(12, true);
    EXPECT_TRUE(errorSwitch(12));
}

}  // namespace
}  // namespace navlo
