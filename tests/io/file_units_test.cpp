// File unit registry: unit numbers, opening, closing and its errors.
#include "io/file_units.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/run_stop.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;
using test::TempDir;

class FileUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetDiagnostics();
        resetFileUnits();
    }
    void TearDown() override {
        resetFileUnits();
        test::resetDiagnostics();
    }

    // Writes the file under this test's temporary directory and returns its full path, so a test
    // can open a file that surely exists; content defaults to a short line of numbers.
    std::string existing(const std::string& name, const std::string& content = "1 2 3\n") {
        const auto path = dir / name;
        test::writeFile(path, content);
        return path.string();
    }

    // Report written by the next check-in after a pending error.
    std::string reportOfPendingError() {
        // The capture starts before checkIn, because the pending error is only reported when the
        // next check-in runs and throws RunStop; text() then holds that report.
        ConsoleCapture console;
        EXPECT_THROW(checkIn("next"), RunStop);
        return console.text();
    }

    // Each test gets its own fixture, so every test writes into a fresh temporary directory.
    TempDir dir;
};

TEST_F(FileUnitsTest, UnitsStartAt100AndAreReusedAfterClosing) {
    FILE a;
    FILE b;
    initFile(a, existing("a.txt") + "   ");  // trailing blanks do not count
    initFile(b, existing("b.txt"));
    EXPECT_EQ(a.unit, 100);
    EXPECT_EQ(b.unit, 101);
    EXPECT_EQ(a.name, (dir / "a.txt").string());
    EXPECT_EQ(registeredFileCount(), 2);
    // With 100 and 101 taken, a request from base 100 yields 102; the count of 1 after the close
    // below shows the request itself registered nothing.
    EXPECT_EQ(requestFileUnit(100), 102);

    closeFile(100);
    EXPECT_EQ(unitStream(100), nullptr);
    EXPECT_EQ(registeredFileCount(), 1);
    // Closing 100 removes its record, so the one left, unit 101, now sits at index 0.
    EXPECT_EQ(registeredFile(0).unit, 101);
    EXPECT_EQ(a.unit, 100);  // the caller's record keeps its old unit

    FILE c;
    initFile(c, existing("c.txt"));
    // The freed 100 is again the lowest unit from 100 up and is handed out once more.
    EXPECT_EQ(c.unit, 100);
    // A clean open and close leave no check-in open and no error code set.
    EXPECT_EQ(callChainState().depth, 0);
    EXPECT_EQ(callChainState().errCode, 0);
}

TEST_F(FileUnitsTest, TheUnitStreamReadsAndWritesTheFile) {
    FILE f;
    initFile(f, existing("data.txt", "42 leap\n"));
    std::fstream* stream = unitStream(f.unit);
    ASSERT_NE(stream, nullptr);
    int number = 0;
    std::string word;
    *stream >> number >> word;
    EXPECT_EQ(number, 42);
    EXPECT_EQ(word, "leap");
    closeFile(f.unit);  // after reading to the end, closing still succeeds
    EXPECT_EQ(callChainState().errCode, 0);

    const std::string written = (dir / "out.txt").string();
    FILE w;
    // The third argument lets initFile create a file that is not there; the test below shows a
    // missing file is refused without it.
    initFile(w, written, true);
    ASSERT_NE(unitStream(w.unit), nullptr);
    *unitStream(w.unit) << "line one\n";
    closeFile(w.unit);
    // Only after the close is the written text expected on disk.
    EXPECT_EQ(test::readFile(written), "line one\n");
}

TEST_F(FileUnitsTest, ScratchFileTakesUnit300AndIsDeletedOnClose) {
    const std::string name = existing("scratch.tmp");
    FILE s;
    s.name = name;
    s.scratch = true;
    // openFile is called directly on a record marked scratch; it gets unit 300 rather than the
    // next one from 100.
    openFile(s);
    EXPECT_EQ(s.unit, 300);
    EXPECT_TRUE(std::filesystem::exists(name));
    closeFile(300);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(registeredFileCount(), 0);
    EXPECT_EQ(callChainState().errCode, 0);
}

TEST_F(FileUnitsTest, MissingFileRaises4005UnlessNewFilesAreAllowed) {
    const std::string created = (dir / "new.txt").string();
    FILE n;
    initFile(n, created, true);
    EXPECT_EQ(n.unit, 100);
    EXPECT_TRUE(std::filesystem::exists(created));
    closeFile(100);
    EXPECT_TRUE(std::filesystem::exists(created));  // kept on close

    FILE m;
    initFile(m, (dir / "missing.txt").string());
    // The failed open leaves the record without a unit and registers nothing; the error code stays
    // pending and is reported only at the next check-in.
    EXPECT_EQ(m.unit, -1);
    EXPECT_EQ(registeredFileCount(), 0);
    EXPECT_EQ(callChainState().errCode, 4005);
    EXPECT_EQ(callChainState().depth, 0);  // openFile checked out
    const std::string report = reportOfPendingError();
    EXPECT_NE(report.find(" - Error code: 4005"), std::string::npos) << report;
    EXPECT_NE(report.find("Opening an inexistent file is attempted."), std::string::npos);
}

TEST_F(FileUnitsTest, OpeningAnOpenFileWarnsAndChangesNothing) {
    const std::string name = existing("twice.txt");
    FILE first;
    initFile(first, name);
    FILE second;
    second.name = (dir.path() / "." / "twice.txt").string();  // the same file by another name
    ConsoleCapture console;
    openFile(second);
    EXPECT_EQ(console.text(), "WARNING[opfi]: Opening an opened file is attempted and will be ignored.\n");
    // The two names differ as strings, so the check that the file is already open has to see
    // through the "./"; the second record gets no unit and the registry keeps its one entry.
    EXPECT_EQ(second.unit, -1);
    EXPECT_EQ(registeredFileCount(), 1);
    EXPECT_EQ(callChainState().depth, 0);
}

TEST_F(FileUnitsTest, ClosingAnUnopenedUnitWarns) {
    ConsoleCapture console;
    // Unit 123 was never opened: only a warning is printed, with no error code.
    closeFile(123);
    EXPECT_EQ(console.text(), "WARNING[clfi]: Closing an unopened file is attempted and will be ignored.\n");
    EXPECT_EQ(callChainState().errCode, 0);
    EXPECT_EQ(callChainState().depth, 0);
}

TEST_F(FileUnitsTest, ClosingAnOpenUnitOutsideTheRegistryRaises4020) {
    // connectUnit opens unit 802 without a registry record, so closeFile finds an open unit but no
    // matching record and raises 4020; the calling chain still shows clfi, whereas a clean call
    // leaves depth 0.
    ASSERT_TRUE(connectUnit(802, existing("fixed.txt"), std::ios::in));
    closeFile(802);
    EXPECT_EQ(callChainState().errCode, 4020);
    EXPECT_EQ(callingChainText(), "clfi.");
    const std::string report = reportOfPendingError();
    EXPECT_NE(report.find("The unit to be closed has no match in the opened files."), std::string::npos) << report;
}

TEST_F(FileUnitsTest, FailedOpenRaises4003AndKeepsItsRecord) {
    FILE f;
    initFile(f, (dir / "no-such-folder" / "x.txt").string(), true);
    // Unit 100 is assigned and the record registered before the open fails, so the record stays
    // while no stream exists for the unit.
    EXPECT_EQ(f.unit, 100);
    EXPECT_EQ(callChainState().errCode, 4003);
    EXPECT_EQ(registeredFileCount(), 1);
    EXPECT_EQ(unitStream(100), nullptr);
    EXPECT_EQ(callChainState().depth, 0);
}

TEST_F(FileUnitsTest, RequestAboveTheSearchLimitRaises4019) {
    FILE high;
    high.unit = 20000;
    // The record with unit 20000 is placed straight into the registry, with no file opened.
    registerFileRecord(high);
    EXPECT_EQ(requestFileUnit(20001), 20001);  // base above 9999 is itself the limit
    EXPECT_EQ(callChainState().errCode, 0);
    // Base 20000 is taken and the search may not go past a base above 9999, so the base itself
    // comes back with 4019 raised.
    EXPECT_EQ(requestFileUnit(20000), 20000);
    EXPECT_EQ(callChainState().errCode, 4019);
    EXPECT_EQ(callingChainText(), "rqfu.");
}

TEST_F(FileUnitsTest, TheHundredAndFirstOpenRaises4018InsideOpfi) {
    std::vector<FILE> files(kMaxRegisteredFiles);
    for (std::size_t i = 0; i < files.size(); ++i) {
        initFile(files[i], existing("f" + std::to_string(i) + ".txt"));
        ASSERT_EQ(files[i].unit, 100 + static_cast<std::int32_t>(i));
    }
    ASSERT_EQ(callChainState().errCode, 0);
    // An outer check-in lets the report's calling chain show that initFile goes through opfi and
    // then rqfu, where the full registry raises 4018.
    checkIn("gval");
    FILE extra;
    initFile(extra, existing("extra.txt"));
    EXPECT_EQ(callChainState().errCode, 4018);
    // The extra file is not registered, so the count stays at the maximum.
    EXPECT_EQ(registeredFileCount(), kMaxRegisteredFiles);
    const std::string report = reportOfPendingError();
    EXPECT_NE(report.find(" Current calling chain: gval>opfi>rqfu."), std::string::npos) << report;
    EXPECT_NE(report.find(" - Error code: 4018"), std::string::npos);
    EXPECT_NE(report.find("Cannot request new FileUnit since maximum files are opened."), std::string::npos);
    EXPECT_NE(report.find(" >> Emergent abort due to an unexpected error upon check-in! "), std::string::npos);
}

}  // namespace
}  // namespace navlo
