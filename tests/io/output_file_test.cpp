// Output files written whole or not at all: the final name, the previous file
// on failure, links, FIFOs and devices, the run's inputs, a full disk.
#include "io/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "diagnostics/console.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;
using test::consoleOfStop;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Names in the folder other than the expected ones (a left temporary file).
std::vector<std::string> strayFiles(const fs::path& folder, const std::vector<std::string>& expected) {
    // Collects every name in the folder that is not among the expected ones, such as a temporary
    // file left behind.
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
    }
    return stray;
}

TEST(OutputFile, NewAndReplacedFilesAppearWholeUnderTheirNameWithTheOldPermissionsKept) {
    TempDir dir;
    writeFile(dir / "old.txt", "previous\n");
    // Gives old.txt the permissions 0640, so the check below can tell whether the replacement kept
    // them.
    fs::permissions(dir / "old.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The first name does not exist yet, while the second replaces a file that is already there.
    for (const std::string name : {"new.txt", "old.txt"}) {
        OutputFile file((dir / name).string() + "   ", "test file");  // trailing blanks are not part of the name
        file.writeLine("first");
        file.stream() << 42 << ' ' << 1.5 << '\n';
        // Before commit, the name must either be absent or still hold the previous text.
        EXPECT_FALSE(fs::exists(dir / name) && readFile(dir / name) != "previous\n") << name << " shown before commit";
        file.commit();
        EXPECT_EQ(readFile(dir / name), "first\n42 1.5\n") << name;
    }
    // The replaced file keeps the permissions of the file it replaced.
    EXPECT_EQ(fs::status(dir / "old.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(strayFiles(dir.path(), {"new.txt", "old.txt"}).empty());
}

TEST(OutputFile, AnUnfinishedFileLeavesThePreviousOneAndNoTemporary) {
    TempDir dir;
    writeFile(dir / "out.txt", "previous\n");
    {
        OutputFile file((dir / "out.txt").string(), "test file");
        // Here 200000 bytes are written, so data reaches the disk, but leaving the scope without
        // commit must still keep the previous out.txt.
        file.write(std::string(200000, 'x'));  // more than one buffer reaches the disk
    }
    {
        OutputFile never((dir / "never.txt").string(), "test file");
        never.writeLine("x");
        // After abandon, never.txt must not appear at all.
        never.abandon();
    }
    EXPECT_EQ(readFile(dir / "out.txt"), "previous\n");
    EXPECT_TRUE(strayFiles(dir.path(), {"out.txt"}).empty());
}

TEST(OutputFile, ALinkIsWrittenThroughToItsTargetAndStaysALink) {
    TempDir dir;
    fs::create_directory(dir / "data");
    writeFile(dir / "data" / "target.txt", "previous\n");
    // The link targets are relative and resolve against the folder of the link; dangling.txt
    // points to a file that does not exist yet.
    fs::create_symlink("data/target.txt", dir / "link.txt");
    fs::create_symlink("data/fresh.txt", dir / "dangling.txt");
    writeWholeFile((dir / "link.txt").string(), "new\n", "test file");
    writeWholeFile((dir / "dangling.txt").string(), "fresh\n", "test file");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.txt")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dangling.txt")));
    EXPECT_EQ(readFile(dir / "data" / "target.txt"), "new\n");
    EXPECT_EQ(readFile(dir / "data" / "fresh.txt"), "fresh\n");
    // Checked in data, where a temporary file beside the target would be left.
    EXPECT_TRUE(strayFiles(dir / "data", {"target.txt", "fresh.txt"}).empty());
}

TEST(OutputFile, AFifoIsWrittenDirectly) {
    TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        // Opening a FIFO for reading blocks until a writer opens it, so the reader thread runs
        // alongside the write and is joined afterwards.
        std::ifstream in(fifo);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    writeWholeFile(fifo.string(), "through the pipe\n", "test file");
    reader.join();
    EXPECT_EQ(received, "through the pipe\n");
    // The FIFO is still a FIFO, and no regular file has replaced it.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(strayFiles(dir.path(), {"pipe"}).empty());
}

TEST(OutputFile, RefusedOutputsStopWithTheirNameAndLeaveTheFolderAsItWas) {
    TempDir dir;
    writeFile(dir / "input.txt", "input\n");
    fs::create_symlink("input.txt", dir / "input-link.txt");
    fs::create_hard_link(dir / "input.txt", dir / "input-hard.txt");
    fs::create_directory(dir / "folder");
    // Inputs are recorded only while a RunInputScope is alive.
    RunInputScope scope;
    noteRunInput((dir / "input.txt").string());
    struct Case {
        std::string output;
        std::string expected;  // in the message
    };
    // The cases are the input itself, a symbolic link to it, a hard link to it, a folder, and a
    // path whose parent folder is missing.
    const Case cases[] = {
        {(dir / "input.txt").string(), "is an input of this run"},
        {(dir / "input-link.txt").string(), "is an input of this run"},
        {(dir / "input-hard.txt").string(), "the same file as " + (dir / "input.txt").string()},
        {(dir / "folder").string(), "it is a folder"},
        {(dir / "missing" / "out.txt").string(), "cannot create the test file"},
    };
    for (const Case& c : cases) {
        // consoleOfStop runs the call, which must stop the run, and returns what was printed to
        // the console.
        const std::string console = consoleOfStop([&] { writeWholeFile(c.output, "output\n", "test file"); });
        EXPECT_NE(console.find("\"" + c.output + "\""), std::string::npos) << console;
        EXPECT_NE(console.find(c.expected), std::string::npos) << console;
    }
    EXPECT_EQ(readFile(dir / "input.txt"), "input\n");
    EXPECT_TRUE(strayFiles(dir.path(), {"input.txt", "input-link.txt", "input-hard.txt", "folder"}).empty());
}

TEST(OutputFile, InputsAreForgottenWhenTheRunEnds) {
    TempDir dir;
    writeFile(dir / "input.txt", "input\n");
    // Outside any scope, the note is dropped and a lookup finds nothing.
    noteRunInput((dir / "input.txt").string());  // no run: not recorded
    EXPECT_EQ(runInputMatching((dir / "input.txt").string()), "");
    {
        RunInputScope run;
        {
            RunInputScope inner;
            // This is noted inside a nested scope, and the note stays recorded after the inner
            // scope ends, until the outer one ends too.
            noteRunInput((dir / "input.txt").string());
        }
        EXPECT_EQ(runInputMatching((dir / "input.txt").string()), (dir / "input.txt").string());
    }
    // Once the run is over, the former input can be overwritten.
    writeWholeFile((dir / "input.txt").string(), "output\n", "test file");
    EXPECT_EQ(readFile(dir / "input.txt"), "output\n");
}

// A full device: the written bytes are refused by the system.
TEST(OutputFile, AFullDeviceStopsTheRunWithTheSystemsReason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is absent";
    const std::string console =
        consoleOfStop([] { writeWholeFile("/dev/full", std::string(100, 'x'), "test file"); });
    EXPECT_NE(console.find("Error: cannot write the test file \"/dev/full\": " + std::string(std::strerror(ENOSPC))),
              std::string::npos)
        << console;
}

// Child process of the test below: the system refuses writes beyond 4 KiB,
// as on a full disk; exits with the status of the run's stop.
[[noreturn]] void writeBeyondAFileSizeLimit(const std::string& name) {
    // With SIGXFSZ ignored, writing past the size limit fails with an error instead of killing the
    // process. The limit of 4096 bytes per file then plays the part of a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // EXPECT_EXIT matches its pattern against standard error, so the console is sent there.
    setConsoleStream(&std::cerr);
    try {
        OutputFile file(name, "test file");
        // Each line is 33 characters plus a newline, so 10000 lines make 340000 bytes, far past
        // the 4096-byte limit.
        for (int k = 0; k < 10000; ++k) file.writeLine("a line of the output that goes on");
        file.commit();
    } catch (const RunStop& stop) {
        // The child exits with the status that the stop carries.
        std::exit(stop.exitStatus());
    }
    // Reached only if no stop happened; exit code 0 then fails the expected exit code.
    std::exit(0);
}

// A write refused by the system stops the run with status 1 and keeps the
// previous file whole.
TEST(OutputFile, AWriteRefusedBySystemKeepsThePreviousFile) {
    TempDir dir;
    writeFile(dir / "out.txt", "previous\n");
    const std::string name = (dir / "out.txt").string();
    // The pattern also requires the message to say that the previous file is kept.
    EXPECT_EXIT(writeBeyondAFileSizeLimit(name), ::testing::ExitedWithCode(kExitRunError),
                "cannot write the test file .*out.txt.*previous file, if any, is kept");
    EXPECT_EQ(readFile(dir / "out.txt"), "previous\n");
    EXPECT_TRUE(strayFiles(dir.path(), {"out.txt"}).empty());
}

}  // namespace
}  // namespace navlo
