/*
 * Tests the call chain kept on the error heap: checkIn pushes a subname, checkOut pops it and must
 * match the top, and a stop prints the chain, the pending error with its message, detail and
 * location, then an abort line. raiseError only leaves an error pending, which the next checkIn
 * reports. CallScope checks in when built and checks out when destroyed unless its routine raised
 * an error. warn and countError record without stopping, and showErrors lists the counted hits.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/error_catalogue.hpp"
#include "diagnostics/run_stop.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

class CallChainTest : public test::DiagnosticsFixture {};

TEST_F(CallChainTest, BalancedCheckInsAndOutsLeaveAnEmptyHeapAndWriteNothing) {
    test::ConsoleCapture console;
    checkIn("opfi");
    checkIn("rqfu");
    checkOut("rqfu");
    checkOut("opfi");
    // depth counts the subnames on the heap; callingChainText gives EMPTY! when it is zero.
    EXPECT_EQ(callChainState().depth, 0);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(callingChainText(), "EMPTY!");
}

TEST_F(CallChainTest, MismatchedCheckOutAbortsWithCodeFive) {
    checkIn("opfi");
    // Popping a subname other than the top stops with error code 5, and the printed chain still
    // holds opfi.
    const std::string text = test::consoleOfStop([] { checkOut("clfi"); });
    EXPECT_EQ(text,
              " Current calling chain: opfi.\n"
              " Errors detected:\n"
              " - Error code: 5\n"
              " - Error message: Subname to be popped does not match error-heap top.\n"
              "  >> Abort due to an error !\n");
}

TEST_F(CallChainTest, CheckOutFromAnEmptyHeapReportsNoErrors) {
    // With nothing on the heap there is no error to show, so only the emergency abort line
    // appears.
    const std::string text = test::consoleOfStop([] { checkOut("opfi"); });
    EXPECT_EQ(text,
              " No errors detected.\n"
              "  >> Emergent abort due to an unexpected error upon check-out !\n");
}

TEST_F(CallChainTest, HundredAndFirstCheckInOverflowsTheHeap) {
    // Fills the heap to kErrorHeapSize subnames; with i % 10 the last one is s9.
    for (int i = 0; i < kErrorHeapSize; ++i) checkIn("s" + std::to_string(i % 10));
    const std::string text = test::consoleOfStop([] { checkIn("over"); });
    EXPECT_NE(text.find(" - Error code: 3\n - Error message: Error-heap overflows.\n"), std::string::npos);
    // The chain pads subnames to four characters, so s9 appears followed by two blanks.
    EXPECT_NE(text.find("s9  .\n"), std::string::npos) << "the chain ends with the 100th subname";
    EXPECT_NE(text.find("  >> Abort due to an error !\n"), std::string::npos);
}

TEST_F(CallChainTest, PendingErrorIsReportedAtTheNextCheckIn) {
    checkIn("gval");
    checkIn("opfi");
    checkIn("rqfu");
    // raiseError only marks the error pending; nothing stops until the next checkIn.
    raiseError(4018);
    EXPECT_TRUE(errorPending());
    const std::string text = test::consoleOfStop([] { checkIn("next"); });
    EXPECT_EQ(text,
              " Current calling chain: gval>opfi>rqfu.\n"
              " Errors detected:\n"
              " - Error code: 4018\n"
              " - Error message: Cannot request new FileUnit since maximum files are opened.\n"
              "  >> Emergent abort due to an unexpected error upon check-in! \n");
}

TEST_F(CallChainTest, LocationLinesAppearOnlyForWhatWasGiven) {
    checkIn("dlin");
    raiseError(1008, 120);
    // The detail follows the catalogue message after one blank, with its trailing blanks cut.
    addErrorDetail("x1 = x2   ");
    const std::string text = test::consoleOfStop([] { checkIn("next"); });
    EXPECT_NE(text.find(" - Error message: The nodes for interpolation have the same x values. x1 = x2\n"),
              std::string::npos);
    EXPECT_NE(text.find(" Approximate error location:\n - Line: 120\n"), std::string::npos);
    // With no file given, the location shows only the line.
    EXPECT_EQ(text.find(" - File: "), std::string::npos);
}

TEST_F(CallChainTest, FileAndLineBothReported) {
    checkIn("dlin");
    raiseError(1008, 7, "eop.cpp");
    const std::string text = test::consoleOfStop([] { checkIn("next"); });
    EXPECT_NE(text.find(" Approximate error location:\n - File: eop.cpp\n - Line: 7\n"), std::string::npos);
}

TEST_F(CallChainTest, WarningIsOneTrimmedLine) {
    test::ConsoleCapture console;
    // Both the message and the subname are trimmed; the warning is counted but leaves no error
    // pending.
    warn("  Opening an opened file is attempted and will be ignored.  ", " opfi");
    EXPECT_EQ(console.text(), "WARNING[opfi]: Opening an opened file is attempted and will be ignored.\n");
    EXPECT_EQ(callChainState().warningCount, 1);
    EXPECT_FALSE(errorPending());
}

TEST_F(CallChainTest, CallScopeLeavesTheSubnameOnTheHeapWhenItsRoutineFails) {
    {
        CallScope outer("outr");
        { CallScope inner("innr"); }
        EXPECT_EQ(callingChainText(), "outr.");
    }
    EXPECT_EQ(callChainState().depth, 0);
    {
        CallScope failing("fail");
        // The pending error keeps the scope's destructor from checking out, so fail stays on the
        // heap for the report.
        raiseError(20);
    }
    EXPECT_EQ(callingChainText(), "fail.");
}

TEST_F(CallChainTest, RecordedHitsAreListedWhenNoErrorIsPending) {
    // countError only tallies hits; with no error pending, showErrors lists each code once with
    // its count.
    countError(20);
    countError(20);
    countError(3005);
    test::ConsoleCapture console;
    showErrors();
    EXPECT_EQ(console.text(),
              " Errors recorded:\n"
              " - #20 is hit 2 times.\n"
              " - #3005 is hit 1 times.\n");
}

}  // namespace
}  // namespace navlo
