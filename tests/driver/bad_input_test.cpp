// Bad input a new user meets: each is refused with a message that names the
// problem, a non-zero exit status and no data file left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "driver/run_setup.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Positions in the cases below index this list: 0 the program name, then initial MJD, step, end
// MJD, longitude, latitude, altitude, observation type, minimum elevation, solar distance, lunar
// distance, ephemeris file and data file at 12.
Args exampleArgs(const std::string& ephemerisFile, const std::string& dataFile = "./obsData.txt") {
    return {"observation", "60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", ephemerisFile, dataFile};
}

class BadArgumentTest : public ::testing::Test {
protected:
    // A single ephemeris record, written into this test's own temporary folder, which set-up
    // accepts as it stands.
    void SetUp() override { test::writeFile(ephemeris_, "60808 0 7000 0 0 0 7.5 0\n"); }

    // Runs the set-up with argument `position` replaced; returns the console text.
    std::string refused(int position, const std::string& value, int status = kExitUsageError) {
        // Only the one argument differs from the accepted example, so any refusal is caused by
        // that value.
        Args args = exampleArgs(ephemeris_);
        args[static_cast<std::size_t>(position)] = value;
        return test::consoleOfStop([&] { setUpRun(args); }, status);
    }

    test::TempDir dir_;
    // Each test gets a fresh temporary folder and therefore its own ephemeris file.
    std::string ephemeris_ = (dir_ / "satEph.txt").string();
};

// Text after the number of an argument is an error, not silently dropped.
TEST_F(BadArgumentTest, ArgumentsWithTextAfterTheirNumberAreParseErrors) {
    // Each case: the argument position, a number followed by extra text, and the exact message
    // expected.
    const struct {
        int position;
        const char* value;
        const char* message;
    } cases[] = {
        {1, "60808,5", "Error: Unable to parse initial time parameter"},
        {1, "60808 junk", "Error: Unable to parse initial time parameter"},
        {2, "1,2", "Error: Unable to parse time step parameter"},
        {2, "30/", "Error: Unable to parse time step parameter"},
        {3, "60809 1", "Error: Unable to parse end time parameter"},
        {4, "108deg", "Error: Unable to parse longitude parameter"},
        {7, "16,17", "Error: Unable to parse observation type parameter"},
        {8, "10 20", "Error: Unable to parse minimum elevation parameter"},
        {10, "0,", "Error: Unable to parse lunar distance parameter"},
    };
    for (const auto& c : cases) {
        // The whole console must be this one line, with a leading blank, so nothing is written
        // before the refusal.
        EXPECT_EQ(refused(c.position, c.value), " " + std::string(c.message) + "\n") << c.value;
    }
}

// Blanks around a number are dropped and a d or D exponent reads as e: " 6.0808d4 " gives 60808
// and "3.0D1" gives 30.
TEST_F(BadArgumentTest, SurroundingBlanksAndFortranExponentsAreAccepted) {
    Args args = exampleArgs(ephemeris_);
    args[1] = " 6.0808d4 ";
    args[2] = "3.0D1";
    args[7] = " 16 ";
    test::ConsoleCapture console;
    const RunSetup setup = setUpRun(args);
    EXPECT_EQ(setup.parameters.ts, 60808.0);
    EXPECT_EQ(setup.parameters.step, 30.0);
    EXPECT_EQ(setup.parameters.obsType, 16);
    // One day from MJD 60808 to 60809 at 30 s steps: 86400 / 30 = 2880.
    EXPECT_EQ(setup.series.n, 2880);
}

// Every value here parses as a number but lies outside its domain, so the refusal is an argument
// error, not a parse error.
TEST_F(BadArgumentTest, ValuesOutsideTheirDomainAreArgumentErrors) {
    const struct {
        int position;
        const char* value;
        const char* messageStart;
    } cases[] = {
        {1, "3e9", " Error: Initial and end times must be MJDs from -2147483648 to 2147483647"},
        {3, "1e15", " Error: Initial and end times must be MJDs from -2147483648 to 2147483647"},
        {1, "-1e300", " Error: Initial and end times must be MJDs"},
        {1, "NaN", " Error: Initial and end times must be finite numbers"},
        {4, "NaN", " Error: Longitude must be a finite number"},
        {4, "-Infinity", " Error: Longitude must be a finite number"},
        {5, "91", " Error: Latitude must be a number of degrees from -90 to 90"},
        {5, "-90.000001", " Error: Latitude must be"},
        {5, "nan", " Error: Latitude must be"},
        {6, "inf", " Error: Altitude must be a number of metres from -1000000"},
        {6, "-1000001", " Error: Altitude must be"},
        {6, "1.000001e9", " Error: Altitude must be"},
        {7, "18", " Error: Unknown observation type          18 : the types are 11 to 17"},
        {7, "10", " Error: Unknown observation type"},
        {7, "-2147483648", " Error: Unknown observation type"},
        {8, "90.5", " Error: Minimum elevation must be a number of degrees from -90 to 90"},
        {8, "NaN", " Error: Minimum elevation must be"},
        {9, "-1", " Error: Solar distance must be a finite number of degrees, not negative"},
        {9, "Inf", " Error: Solar distance must be"},
        {10, "-0.5", " Error: Lunar distance must be a finite number of degrees, not negative"},
        {10, "nan", " Error: Lunar distance must be"},
    };
    for (const auto& c : cases) {
        const std::string text = refused(c.position, c.value);
        // rfind with position 0 tests that the console text begins with the message, so no other
        // line comes before it.
        EXPECT_EQ(text.rfind(c.messageStart, 0), 0u) << c.value << ": " << text;
        // The refusal must come before set-up echoes the parameters under "Time range:".
        EXPECT_EQ(text.find("Time range:"), std::string::npos) << "refused before the echo: " << c.value;
    }
}

// The bounds are inclusive: latitude and minimum elevation ±90, altitude -1000000 to 1e9,
// distances from 0, longitude -180 and 360, observation types 11 and 17.
TEST_F(BadArgumentTest, DomainLimitsThemselvesAreAccepted) {
    const struct {
        int position;
        const char* value;
    } cases[] = {{5, "90"}, {5, "-90"}, {6, "-1000000"}, {6, "1e9"}, {8, "-90"}, {8, "90"},
                 {9, "0"}, {10, "180"}, {4, "-180"}, {4, "360"}, {7, "11"}, {7, "17"}};
    for (const auto& c : cases) {
        Args args = exampleArgs(ephemeris_);
        args[static_cast<std::size_t>(c.position)] = c.value;
        test::ConsoleCapture console;
        // The captured console is printed on failure to show why set-up refused.
        EXPECT_NO_THROW(setUpRun(args)) << c.value << ": " << console.text();
    }
}

// A longitude outside -180 to 360 is not refused: it is wrapped into range and a warning is
// written first.
TEST_F(BadArgumentTest, LongitudesOutsideTheRangeAreWrappedWithAWarning) {
    const struct {
        const char* value;
        double wrapped;  // exact: fmod of a multiple of 360 plus a small integer
    } cases[] = {{"400", 40.0}, {"-200", 160.0}, {"-540", 180.0}, {"720.5", 0.5}};
    for (const auto& c : cases) {
        Args args = exampleArgs(ephemeris_);
        args[4] = c.value;
        test::ConsoleCapture console;
        const RunSetup setup = setUpRun(args);
        EXPECT_EQ(setup.parameters.longitude, c.wrapped) << c.value;
        // The warning must be the first console text, and the next check requires it to name the
        // accepted range and the value taken.
        EXPECT_EQ(console.text().rfind(" Warning: Longitude", 0), 0u) << console.text();
        EXPECT_NE(console.text().find("is outside -180 to 360 deg; taken as"), std::string::npos);
    }
}

// A directory, a FIFO and /dev/null all exist but are not regular files; each must be refused with
// that reason, not as a missing file, and before processing starts.
TEST_F(BadArgumentTest, TheEphemerisFileMustBeARegularFile) {
    const fs::path folder = dir_ / "folder";
    fs::create_directory(folder);
    const fs::path fifo = dir_ / "fifo";
    // mkfifo returns 0 when the named pipe was created.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {folder.string(), fifo.string(), std::string("/dev/null")}) {
        // An unusable ephemeris file stops the run with kExitRunError, not the usage error of the
        // argument cases.
        const std::string text = refused(11, name, kExitRunError);
        EXPECT_NE(text.find("Error: Ephemeris file is not a regular file -"), std::string::npos) << text;
        EXPECT_EQ(text.find("does not exist"), std::string::npos) << text;
        EXPECT_EQ(text.find("Processing started"), std::string::npos) << text;
    }
}

// The output name must be refused when it reaches the ephemeris file through the same path, a
// symbolic link, or a path that goes into a folder and back out with "..".
TEST_F(BadArgumentTest, AnOutputNameThatIsTheEphemerisFileIsRefused) {
    const fs::path link = dir_ / "link.txt";
    fs::create_symlink(ephemeris_, link);
    const std::string roundabout = (dir_ / "folder" / ".." / "satEph.txt").string();
    // The folder must exist before the loop, so the "folder/.." path resolves to the ephemeris
    // file.
    fs::create_directory(dir_ / "folder");
    for (const std::string& output : {ephemeris_, link.string(), roundabout}) {
        const std::string text = refused(12, output);
        EXPECT_NE(text.find("Error: Output file is the ephemeris file -"), std::string::npos) << output << text;
        // After each refusal the ephemeris file must still hold its single record unchanged.
        EXPECT_EQ(test::readFile(ephemeris_), "60808 0 7000 0 0 0 7.5 0\n");
    }
}

// ---------------------------------------------------------------------------
// The whole program: status, message and no data file.

class BadInputProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program is started inside the temporary folder, so the data folder of the run
        // directory is linked in under the name NAVLO.
        fs::create_directory_symlink(fs::path(NAVLO_RUN_DIR) / "NAVLO", dir_ / "NAVLO");
    }
    test::ProgramResult run(const Args& args) {
        // The first argument, the program name, is dropped; runObservationProgram receives only
        // the parameters and runs them in dir_.
        return test::runObservationProgram(Args(args.begin() + 1, args.end()), dir_.path());
    }
    test::TempDir dir_;
};

TEST_F(BadInputProgramTest, RefusedRunsExitNonZeroAndLeaveNoDataFile) {
    // Four records of plausible values; nan.txt is the same except that its second record holds
    // NaN.
    test::writeFile(dir_ / "eph.txt",
                    "60808 0 7000 0 0 0 7.5 0\n60808 60 7000 450 0 -0.5 7.5 0\n"
                    "60808 120 7000 900 0 -1 7.4 0\n60808 180 6990 1350 0 -1.5 7.4 0\n");
    // The file whose NaN in record 2 must be reported by record and line number.
    test::writeFile(dir_ / "nan.txt",
                    "60808 0 7000 0 0 0 7.5 0\n60808 60 NaN 450 0 -0.5 7.5 0\n"
                    "60808 120 7000 900 0 -1 7.4 0\n60808 180 6990 1350 0 -1.5 7.4 0\n");
    // Each case: a label, the argument position, the bad value, the exit status expected from the
    // whole program and a message the output must contain.
    const struct {
        const char* name;
        int position;
        const char* value;
        int status;
        const char* message;
    } cases[] = {
        {"latitude", 5, "91", 2, "Error: Latitude must be"},
        {"huge start", 1, "3e9", 2, "Error: Initial and end times must be MJDs"},
        {"step with comma", 2, "1,2", 2, "Error: Unable to parse time step parameter"},
        {"unknown type", 7, "18", 2, "Error: Unknown observation type"},
        {"output is input", 12, "eph.txt", 2, "Error: Output file is the ephemeris file"},
        {"NaN record", 11, "nan.txt", 1, "record 2 (line 2) holds a value that is not a finite number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = exampleArgs("eph.txt", "out.txt");
        args[static_cast<std::size_t>(c.position)] = c.value;
        const auto result = run(args);
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        // Neither the named data file nor the default obsData.txt may be created by a refused run.
        EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
        EXPECT_FALSE(fs::exists(dir_ / "obsData.txt"));
        // A refused run must not reach its completion message.
        EXPECT_EQ(result.output.find("Processing complete!"), std::string::npos) << result.output;
    }
}

// A faulty file of the data folder stops the run with the library's error
// report, which names the file and the line.
TEST(BadDataFolderTest, FaultyEarthOrientationFileStopsTheRunNamingFileAndLine) {
    const fs::path data = fs::path(NAVLO_RUN_DIR) / "NAVLO" / "files";
    // The test needs the data folder built by navlo_data and is skipped when it is missing.
    if (!fs::exists(data / "JPLEPH_DE440")) GTEST_SKIP() << "the data folder is not built (target navlo_data)";
    test::TempDir dir;
    fs::create_directories(dir / "NAVLO" / "files");
    // The other data files are linked unchanged, so only the Earth orientation file differs from
    // the built folder.
    for (const char* name : {"JPLEPH_DE440", "Nutation.dat", "leap.txt"}) {
        fs::create_symlink(data / name, dir / "NAVLO" / "files" / name);
    }
    // The C04 extract with its first data line repeated.
    std::istringstream original(test::readFile(data / "EOP20170101_20230426.txt"));
    std::string text, line, firstData;
    int lineNumber = 0, repeatedAt = 0;
    while (std::getline(original, line)) {
        text += line + "\n";
        ++lineNumber;
        if (firstData.empty() && line.rfind("2017", 0) == 0) {
            firstData = line;
            text += line + "\n";
            repeatedAt = ++lineNumber;
        }
    }
    // Zero would mean no line began with "2017", and nothing was repeated.
    ASSERT_GT(repeatedAt, 0);
    test::writeFile(dir / "NAVLO" / "files" / "EOP20170101_20230426.txt", text);
    // A real ephemeris is copied in so that only the faulty Earth orientation file can stop the
    // run.
    fs::copy_file(fs::path(NAVLO_RUN_DIR) / "satEph.txt", dir / "satEph.txt");

    // The file names are relative, so the program resolves them inside the temporary folder.
    const auto result = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", "satEph.txt", "out.txt"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find(" - Error code: 8\n - Error message: Fail to read internal/external file. "
                                 "(the MJD repeats that of the data line before)\n"),
              std::string::npos)
        << result.output;
    // The report must name the file by the path the program opened and the line number of the
    // repeated copy.
    EXPECT_NE(result.output.find(" - File: NAVLO/files//EOP20170101_20230426.txt\n - Line: " +
                                 std::to_string(repeatedAt) + "\n"),
              std::string::npos)
        << result.output;
    // A stop from the data folder must also leave no data file behind.
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

}  // namespace
}  // namespace navlo
