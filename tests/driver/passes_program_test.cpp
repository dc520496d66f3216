// The passes and obs_to_tdm programs run as processes on the example
// ephemeris: the observable parts that passes reports hold exactly the epochs
// the observation program keeps, the sky plot marks each rise on the minimum
// elevation ring, and the observation file converts to a tracking data
// message; usage and run-time errors give their exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

#ifdef NAVLO_PASSES_EXE
// Both program paths come from build definitions; without them they are empty and SetUp skips
// every test.
constexpr const char* kPassesExe = NAVLO_PASSES_EXE;
constexpr const char* kObsToTdmExe = NAVLO_OBS_TO_TDM_EXE;
#else
constexpr const char* kPassesExe = "";
constexpr const char* kObsToTdmExe = "";
#endif

// A working folder with NAVLO/ linked to the prepared data folder and the
// example ephemeris ./satEph.txt (the default orbit of example_ephemeris).
class ExampleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the passes path is checked; an ASSERT or skip in SetUp ends the test before its
        // body runs.
        if (std::string(kPassesExe).empty()) GTEST_SKIP() << "the passes program is not built";
        test::linkDataFolder(dir_.path());
        // The example_ephemeris tool is looked up in the parent of the run folder and writes
        // satEph.txt with its default orbit.
        const fs::path tool = fs::path(NAVLO_RUN_DIR).parent_path() / "example_ephemeris";
        ASSERT_EQ(test::runProgram(tool.string(), {(dir_ / "satEph.txt").string()}).exitStatus, 0);
    }
    // Programs run inside the temporary folder, so relative names such as ./satEph.txt and the
    // NAVLO link resolve there.
    test::ProgramResult passes(const std::vector<std::string>& args) { return test::runProgram(kPassesExe, args, dir_.path()); }
    test::ProgramResult toTdm(const std::vector<std::string>& args) { return test::runProgram(kObsToTdmExe, args, dir_.path()); }
    test::TempDir dir_;
};

// Days from 1970-01-01 of a Gregorian date (H. Hinnant's days_from_civil).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count as months 13 and 14 of the previous year, so each leap day falls
    // last in its counted year.
    y -= m <= 2;
    // The era is the 400-year cycle, with floor division for negative years, so that yoe stays in
    // 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // doy counts days from the start of the counted year with the 153/5 month-length formula, and
    // doe then adds whole years with their leap days.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant 719468 shifts the count so that the Unix epoch is day 0; for its date, y =
    // 1969, era = 4, yoe = 369, doy = 306 and doe = 135080, and 4 × 146097 + 135080 − 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Seconds of an ISO text "YYYY-MM-DDThh:mm:ss.sssZ" from MJD 60808 (2025-05-13) 0h.
double secondsFrom60808(const std::string& iso) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lfZ", &y, &mo, &d, &h, &mi, &s), 6) << iso;
    // Only a difference of day numbers is used, so the offset of the day count cancels out.
    const long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - daysFromCivil(2025, 5, 13);
    return static_cast<double>(days) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
}

// One observable interval of a pass, in seconds from MJD 60808 0h.
struct Part {
    double begin, end;
};

// The observable parts of every row of the CSV table.
std::vector<Part> observableParts(const std::string& csv, std::size_t& rows) {
    // The header must match the nine-column table exactly; rows returns the number of data lines,
    // whether or not their fields parse.
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "pass,rise,culmination,max_elevation_deg,culmination_azimuth_deg,set,duration_s,observable,cut");
    std::vector<Part> parts;
    rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        std::vector<std::string> fields;
        std::stringstream row(line);
        std::string field;
        while (std::getline(row, field, ',')) fields.push_back(field);
        // getline drops a trailing empty field, so a row that ends in ',' (an empty cut column)
        // gets that field back to make nine.
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        EXPECT_EQ(fields.size(), 9u) << line;
        // A malformed row is reported and skipped so that fields[7] is never read out of range.
        if (fields.size() != 9) continue;
        std::stringstream list(fields[7]);
        std::string pair;
        // The observable column holds pairs "begin/end" separated by ';'.
        while (std::getline(list, pair, ';')) {
            const auto slash = pair.find('/');
            parts.push_back({secondsFrom60808(pair.substr(0, slash)), secondsFrom60808(pair.substr(slash + 1))});
        }
    }
    return parts;
}

// Seconds from MJD 60808 of the data lines of an observation file.
std::set<long long> keptMilliseconds(const fs::path& file) {
    // Keys are milliseconds rounded to whole numbers: day 60808 with 43200.000 s becomes 43 200
    // 000, so epochs compare exactly as integers.
    std::set<long long> kept;
    std::ifstream in(file);
    std::string line;
    for (int k = 0; k < 5; ++k) std::getline(in, line);
    double day = 0, sec = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        fields >> day >> sec;
        // Only the first two columns are read: the day and the seconds of the day.
        kept.insert(std::llround(((day - 60808.0) * 86400.0 + sec) * 1000.0));
    }
    return kept;
}

TEST_F(ExampleFolder, ObservablePartsHoldExactlyTheEpochsTheObservationProgramKeeps) {
    struct Case {
        const char* solar;
        const char* lunar;
    };
    // Each case runs with no Sun or Moon limit and then with 60 and 45, and both programs get the
    // same values.
    for (const Case c : {Case{"0", "0"}, Case{"60", "45"}}) {
        SCOPED_TRACE(std::string("Sun ") + c.solar + " Moon " + c.lunar);
        // Type 16 with a 30 s step over one day gives 2880 candidate epochs.
        const auto obs = test::runObservationProgram(
            {"60808", "30", "60809", "108", "30", "20", "16", "10", c.solar, c.lunar, "./satEph.txt", "./obs.txt"},
            dir_.path());
        ASSERT_EQ(obs.exitStatus, 0) << obs.output;
        const auto run = passes({"60808", "60809", "108", "30", "20", "10", c.solar, c.lunar, "./satEph.txt", "--csv",
                                 "p.csv", "--svg", "p.svg"});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("pass(es) above the minimum elevation of 10.000 deg"), std::string::npos);
        std::size_t rows = 0;
        const std::vector<Part> parts = observableParts(test::readFile(dir_ / "p.csv"), rows);
        EXPECT_GE(rows, 2u);
        std::size_t passLines = 0;
        // Each search matches a newline before "Pass ", so each console pass line is counted once.
        for (std::size_t p = run.output.find("\nPass "); p != std::string::npos; p = run.output.find("\nPass ", p + 1)) {
            ++passLines;
        }
        EXPECT_EQ(passLines, rows);  // one console line per pass
        const std::set<long long> kept = keptMilliseconds(dir_ / "obs.txt");
        std::size_t inside = 0;
        // Epochs k × 30 s for k = 0..2879 cover the day; each is checked against the observable
        // parts.
        for (int k = 0; k < 2880; ++k) {
            const double s = 30.0 * k;
            bool near = false;
            bool in = false;
            for (const Part& p : parts) {
                // An epoch within 1 ms of a part boundary is skipped, since boundaries are printed
                // to the millisecond and may round to either side of it.
                near = near || std::abs(s - p.begin) < 1e-3 || std::abs(s - p.end) < 1e-3;
                in = in || (s >= p.begin && s <= p.end);
            }
            if (near) continue;
            inside += in;
            // An epoch must appear in the observation file exactly when it lies inside some
            // observable part.
            EXPECT_EQ(kept.count(std::llround(s * 1000.0)) == 1, in) << "epoch at " << s << " s";
        }
        // More than 100 epochs inside keep the comparison from passing on an almost empty file.
        EXPECT_GT(inside, 100u);

        // One rise marker per pass; those not cut by the span sit on the 10 deg ring.
        const std::string svg = test::readFile(dir_ / "p.svg");
        const std::regex marker("<circle class=\"rise\"[^>]* cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\"");
        std::size_t markers = 0;
        std::size_t onRing = 0;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), marker); it != std::sregex_iterator(); ++it) {
            ++markers;
            // The plot's centre is at (360, 340), and 270 px spans 90 deg of zenith distance, so
            // elevation = 90 − 90 r / 270; the 10 deg ring is at r = 240.
            const double r = std::hypot(std::stod((*it)[1]) - 360.0, std::stod((*it)[2]) - 340.0);
            // A tolerance of 0.01 deg is about 0.03 px.
            onRing += std::abs(90.0 - 90.0 * r / 270.0 - 10.0) < 0.01;
        }
        EXPECT_EQ(markers, rows);
        EXPECT_GE(onRing, rows - 1);  // the first pass of the example is cut by the span's start
    }
}

TEST_F(ExampleFolder, ObservationFileConvertsToATrackingDataMessage) {
    const auto obs = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "12", "10", "0", "0", "./satEph.txt", "./obs.txt"}, dir_.path());
    ASSERT_EQ(obs.exitStatus, 0) << obs.output;
    const auto run = toTdm({"./obs.txt", "./obs.tdm", "--station", "STATION1", "--satellite", "SAT1"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::string tdm = test::readFile(dir_ / "obs.tdm");
    // There is one data line per kept epoch, and each must carry each of the four keywords once.
    const std::size_t lines = keptMilliseconds(dir_ / "obs.txt").size();
    // Each keyword is searched after a newline so that only line starts count.
    for (const char* keyword : {"ANGLE_1 = ", "ANGLE_2 = ", "RANGE = ", "DOPPLER_INSTANTANEOUS = "}) {
        std::size_t count = 0;
        for (std::size_t p = tdm.find(std::string("\n") + keyword); p != std::string::npos;
             p = tdm.find(std::string("\n") + keyword, p + 1)) {
            ++count;
        }
        EXPECT_EQ(count, lines) << keyword;
    }
    EXPECT_NE(tdm.find("\nANGLE_TYPE = AZEL\n"), std::string::npos);
    EXPECT_NE(tdm.find("\nPARTICIPANT_2 = SAT1\n"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;
    };
    // The appended line has three numbers where six are needed.
    test::writeFile(dir_ / "bad.txt", test::readFile(dir_ / "obs.txt") + "  60808   86000.000   1.0\n");
    const Case cases[] = {
        {{}, 2, "Usage: ./obs_to_tdm"},
        {{"./obs.txt", "./x.tdm", "--station", "S"}, 2, "--station and --satellite are needed"},
        {{"./obs.txt", "./obs.txt", "--station", "S", "--satellite", "T"}, 2, "output file is the input file"},
        {{"./missing.txt", "./x.tdm", "--station", "S", "--satellite", "T"}, 1, "cannot open"},
        {{"./bad.txt", "./x.tdm", "--station", "S", "--satellite", "T"}, 1, "expected 6 numbers"},
    };
    for (const Case& c : cases) {
        const auto result = toTdm(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
        // No failing case may leave x.tdm behind.
        EXPECT_FALSE(fs::exists(dir_ / "x.tdm"));
    }
}

// The span as ISO 8601 UTC texts gives the same console lines and files as
// the MJDs of the same instants; the JSON table holds the CSV table's passes.
TEST_F(ExampleFolder, IsoSpanGivesTheOutputOfTheMjdSpanAndTheJsonHoldsTheTable) {
    struct Case {
        std::string start, end;
    };
    // MJD 60808.9375 is 0.9375 × 86400 = 81 000 s, which is 22:30 into the same day that the ISO
    // texts name.
    const Case cases[] = {{"60808", "60808.9375"}, {"2025-05-13T00:00:00Z", "2025-05-13T22:30:00.000Z"}};
    std::vector<std::string> outputs;
    for (const Case& c : cases) {
        const auto run = passes({c.start, c.end, "108", "30", "20", "10", "60", "45", "./satEph.txt", "--csv", "p.csv",
                                 "--svg", "p.svg", "--json", "p.json", "--timeline", "t.svg", "--magnitude", "3",
                                 "--dark", "-6"});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        // Console and all four files are joined so that one comparison covers every output.
        outputs.push_back(run.output + test::readFile(dir_ / "p.csv") + test::readFile(dir_ / "p.svg") +
                          test::readFile(dir_ / "p.json") + test::readFile(dir_ / "t.svg"));
    }
    EXPECT_EQ(outputs[0], outputs[1]);

    // The files now hold the ISO run's output, which was just shown equal to the MJD run's.
    const nlohmann::json json = nlohmann::json::parse(test::readFile(dir_ / "p.json"));
    std::istringstream csv(test::readFile(dir_ / "p.csv"));
    std::string line;
    std::getline(csv, line);
    // With --magnitude the table gains two brightness columns, eleven in all.
    EXPECT_EQ(line, "pass,rise,culmination,max_elevation_deg,culmination_azimuth_deg,set,duration_s,observable,cut,"
                    "brightest_magnitude,brightest_time");
    std::size_t row = 0;
    while (std::getline(csv, line)) {
        ASSERT_LT(row, json["passes"].size());
        const nlohmann::json& pass = json["passes"][row++];
        std::vector<std::string> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, ',')) fields.push_back(field);
        if (line.back() == ',') fields.emplace_back();
        ASSERT_EQ(fields.size(), 11u) << line;
        EXPECT_EQ(pass["rise"], fields[1]);
        EXPECT_EQ(pass["set"], fields[5]);
        // The CSV prints three decimals, so it rounds by up to 5e-4.
        EXPECT_NEAR(pass["max_elevation_deg"].get<double>(), std::stod(fields[3]), 5e-4);
        std::string parts;
        // The JSON pairs are rebuilt into the CSV's "begin/end;..." text so the two forms compare
        // as strings.
        for (const auto& part : pass["observable"]) {
            parts += (parts.empty() ? "" : ";") + part[0].get<std::string>() + "/" + part[1].get<std::string>();
        }
        EXPECT_EQ(parts, fields[7]);
        // The brightness field may be empty, and is compared only when present.
        if (!fields[9].empty()) EXPECT_NEAR(pass["brightest_magnitude"].get<double>(), std::stod(fields[9]), 5e-3);
    }
    EXPECT_EQ(row, json["passes"].size());
    EXPECT_GE(row, 2u);
    // The start is echoed in millisecond form even when given as an MJD.
    EXPECT_EQ(json["start"], "2025-05-13T00:00:00.000Z");
    EXPECT_EQ(json["limits"]["dark_sun_elevation_deg"], -6.0);
}

// An ephemeris whose records are too far apart for its orbit, or that has a
// gap, gives one warning line in passes and in observation, naming the file
// and the epochs; the example ephemeris gives none.
TEST_F(ExampleFolder, CoarseOrGappedEphemerisGivesOneWarningLine) {
    const fs::path tool = fs::path(NAVLO_RUN_DIR).parent_path() / "example_ephemeris";
    // A 500 km orbit at 97 deg with 300 s steps yields the too-coarse file.
    ASSERT_EQ(test::runProgram(tool.string(), {"--altitude", "500", "--inclination", "97", "--step", "300",
                                               (dir_ / "coarse.txt").string()})
                  .exitStatus,
              0);
    // The example ephemeris less its records from 06:00 to 06:09 of the day.
    {
        std::ifstream in(dir_ / "satEph.txt");
        std::ofstream out(dir_ / "gapped.txt");
        for (std::string line; std::getline(in, line);) {
            double day = 0.0, seconds = 0.0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &day, &seconds), 2) << line;
            // A whole-number day column compares exactly with 60808.0; with records 60 s apart,
            // dropping 21600..22140 s removes ten records and leaves a 660 s gap.
            if (day == 60808.0 && seconds >= 21600.0 && seconds <= 22140.0) continue;
            out << line << '\n';
        }
    }
    struct Case {
        const char* file;
        const char* warning;  // empty: no warning
    };
    // The coarse warning is matched only up to its position error, which these cases do not fix;
    // 5677 s / 300 s ≈ 18.9.
    const Case cases[] = {
        {"./satEph.txt", ""},
        {"./coarse.txt", " Warning: ephemeris file ./coarse.txt: records too far apart for 4-point interpolation of "
                         "its orbit from 2025-05-12T23:48:00.000Z to 2025-05-14T00:13:00.000Z (up to 300 s, 1/18.9 "
                         "of the orbital period of 5677 s; position errors of the order of "},
        {"./gapped.txt", " Warning: ephemeris file ./gapped.txt: a gap of 660 s from 2025-05-13T05:59:00.000Z to "
                         "2025-05-13T06:10:00.000Z (records 60 s apart around it)."},
    };
    const auto warningLines = [](const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.find("Warning: ephemeris file") != std::string::npos) lines.push_back(line);
        }
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto predicted = passes({"60808", "60809", "108", "30", "20", "10", "0", "0", c.file});
        const auto observed = test::runObservationProgram(
            {"60808", "60", "60809", "108", "30", "20", "16", "10", "0", "0", c.file, "obs.txt"}, dir_.path());
        // passes and the observation program must give the same warning outcome.
        for (const auto* result : {&predicted, &observed}) {
            EXPECT_EQ(result->exitStatus, 0) << result->output;
            const std::vector<std::string> lines = warningLines(result->output);
            if (std::string(c.warning).empty()) {
                EXPECT_TRUE(lines.empty()) << result->output;
                continue;
            }
            ASSERT_EQ(lines.size(), 1u) << result->output;
            // rfind at position 0 tests the line's prefix.
            EXPECT_EQ(lines.front().rfind(c.warning, 0), 0u) << lines.front();
        }
    }
}

TEST_F(ExampleFolder, NoPassAndErrorsGiveTheirLinesAndStatuses) {
    // Over 0.1 day, 8640 s, no pass reaches 89.99 deg; the run still succeeds and writes the CSV
    // header alone.
    const auto none = passes({"60808", "60808.1", "108", "30", "20", "89.99", "0", "0", "./satEph.txt", "--csv", "n.csv"});
    EXPECT_EQ(none.exitStatus, 0) << none.output;
    EXPECT_NE(none.output.find("No pass above the minimum elevation of 89.990 deg between 2025-05-13T00:00:00.000Z"),
              std::string::npos)
        << none.output;
    EXPECT_EQ(test::readFile(dir_ / "n.csv"),
              "pass,rise,culmination,max_elevation_deg,culmination_azimuth_deg,set,duration_s,observable,cut\n");

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;
    };
    // Usage errors exit with 2 and run-time errors with 1; the MJD range is checked before any
    // time conversion.
    const Case cases[] = {
        {{"60808", "60809"}, 2, "Usage: ./passes"},
        {{"60808", "x", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 2, "Unable to parse end time"},
        {{"60809", "60808", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 2, "end time must lie after"},
        {{"60808", "60809", "108", "95", "20", "10", "0", "0", "./satEph.txt"}, 2, "Latitude must be"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--svg"}, 2, "--svg needs a file name"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--csv", "satEph.txt"}, 2,
         "An output file is the ephemeris file"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--csv", "a", "--svg", "./a"}, 2,
         "are the same file"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./missing.txt"}, 1, "Ephemeris file does not exist"},
        {{"60808", "60812", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 1, "not covered by the satellite"},
        {{"2025-05-13T24:30:00Z", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 2,
         "Unable to parse initial time ts \"2025-05-13T24:30:00Z\""},
        {{"60808", "2025-13-01", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 2, "Unable to parse end time te"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--max-magnitude", "4"}, 2,
         "--max-magnitude needs --magnitude"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--dark", "-100"}, 2,
         "--dark must be a Sun elevation"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--magnitude", "x"}, 2,
         "Unable to parse --magnitude"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--objects", "25544,x"}, 2,
         "--objects needs catalogue numbers"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--objects", "25544"}, 2,
         "--objects needs an element-set file"},
        {{"60808", "60809", "108", "30", "20", "10", "0", "0", "./satEph.txt", "--json", "a", "--timeline", "./a"}, 2,
         "Two outputs are the same file"},
        // Times beyond the 32-bit day counter, refused before any conversion.
        {{"3e9", "3.1e9", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 2,
         "Initial and end times must be MJDs from -2147483648 to 2147483647"},
        {{"60808", "1e300", "108", "30", "20", "10", "0", "0", "./satEph.txt"}, 2,
         "Initial and end times must be MJDs from -2147483648 to 2147483647"},
        {{"-2147483649.5", "60809", "108", "30", "20", "10", "0", "0", "./catalogue.txt"}, 2,
         "Initial and end times must be MJDs from -2147483648 to 2147483647"},
        // A catalogue span of a thousand years: its SGP4 records would not fit in memory.
        {{"60808", "425808", "108", "30", "20", "10", "0", "0", "./catalogue.txt"}, 1,
         "Error: The span of 365000 days needs about"},
    };
    // The catalogue is copied only now, before the runs, so the catalogue cases reach their own
    // checks.
    fs::copy_file(fs::path(NAVLO_SOURCE_DIR) / "examples/tle_ephemeris/catalogue.txt", dir_ / "catalogue.txt");
    const std::string ephemeris = test::readFile(dir_ / "satEph.txt");
    for (const Case& c : cases) {
        const auto result = passes(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
    }
    // No case may write into the ephemeris, including the one that names it as the CSV output.
    EXPECT_EQ(test::readFile(dir_ / "satEph.txt"), ephemeris);
}

}  // namespace
}  // namespace navlo
