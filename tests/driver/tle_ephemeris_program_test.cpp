// The tle_ephemeris program end to end: its file, read by the observation
// program; times in days from the epoch or as MJDs; exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "propagation/sgp4.hpp"
#include "propagation/tle_catalogue.hpp"
#include "formats/oem.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

#ifdef NAVLO_TLE_EPHEMERIS_EXE

const std::string kCatalogue =
    "ISS (ZARYA)\n"
    "1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995\n"
    "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900\n"
    "MINOTAUR R/B\n"
    "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534\n"
    "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708\n";

test::ProgramResult runTleEphemeris(const std::vector<std::string>& arguments) {
    return test::runProgram(NAVLO_TLE_EPHEMERIS_EXE, arguments);
}

// Console text with the lines wrapped at 80 characters joined again.
std::string unwrapped(const std::string& text) {
    std::string joined;
    std::istringstream in(text);
    std::string line, previous;
    bool first = true;
    while (std::getline(in, line)) {
        if (!first && previous.size() == 80 && !line.empty() && line[0] == ' ') joined += line.substr(1);
        else joined += (first ? "" : "\n") + line;
        previous = line;
        first = false;
    }
    return joined;
}

struct Record {
    long long day = 0;
    double seconds = 0.0;
    std::array<double, 6> state{};
};

std::vector<Record> readRecords(const std::filesystem::path& file) {
    std::vector<Record> records;
    std::ifstream in(file);
    Record r;
    while (in >> r.day >> r.seconds >> r.state[0] >> r.state[1] >> r.state[2] >> r.state[3] >> r.state[4] >>
           r.state[5]) {
        records.push_back(r);
    }
    return records;
}

class TleEphemerisProgram : public ::testing::Test {
protected:
    void SetUp() override { test::writeFile(dir_ / "catalogue.txt", kCatalogue); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    test::TempDir dir_;
};

// Three days from the epoch at 60 s: 4321 records, the first at the epoch
// (2021-09-17 = MJD 59474, 0.50294071 day), each one step after the one before;
// in TEME with WGS-72 they are the model's states; in J2000 the observation
// program reads them.
TEST_F(TleEphemerisProgram, WritesAnEphemerisTheObservationProgramReads) {
    auto result = runTleEphemeris({path("catalogue.txt"), "25544", "0", "3", "60", path("teme.txt"), "--frame", "teme",
                              "--constants", "wgs72"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto teme = readRecords(dir_ / "teme.txt");
    ASSERT_EQ(teme.size(), 4321u);
    EXPECT_EQ(teme.front().day, 59474);
    EXPECT_NEAR(teme.front().seconds, 0.50294071 * 86400.0, 1e-8);  // the epoch day as a double: 5e-14 day
    const double firstSeconds = teme.front().seconds;
    for (std::size_t k = 0; k < teme.size(); ++k) {
        const double since = (teme[k].day - 59474) * 86400.0 + teme[k].seconds - firstSeconds;
        ASSERT_NEAR(since, 60.0 * k, 1e-8) << k;
    }
    TYPE_TLE e;
    e.line1 = "1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995";
    e.line2 = "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900";
    ASSERT_FALSE(TLE_parse(e));
    Sgp4Model model;
    ASSERT_EQ(model.init(tleMeanElements(e), Sgp4Gravity::wgs72), 0);
    for (const std::size_t k : {std::size_t{0}, std::size_t{1234}, std::size_t{4320}}) {
        Sgp4State s;
        ASSERT_EQ(model.propagate(k * 1.0, s), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_DOUBLE_EQ(teme[k].state[c], s.r[c]);
            EXPECT_DOUBLE_EQ(teme[k].state[3 + c], s.v[c]);
        }
    }

    result = runTleEphemeris({path("catalogue.txt"), "25544", "0", "3", "60", path("j2000.txt"), "--constants", "wgs72"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("Processing complete!"), std::string::npos);
    const auto j2000 = readRecords(dir_ / "j2000.txt");
    ASSERT_EQ(j2000.size(), 4321u);
    // The same radius in both frames (a rotation).
    for (const std::size_t k : {std::size_t{0}, std::size_t{2000}}) {
        EXPECT_NEAR(std::hypot(j2000[k].state[0], j2000[k].state[1], j2000[k].state[2]),
                    std::hypot(teme[k].state[0], teme[k].state[1], teme[k].state[2]), 1e-8);
    }
    const auto observed = test::runObservationProgram(
        {"59474.6", "30", "59475.4", "-77", "39", "50", "16", "10", "0", "0", path("j2000.txt"), path("obs.txt")});
    EXPECT_EQ(observed.exitStatus, 0) << observed.output;
    const std::string data = test::readFile(dir_ / "obs.txt");
    EXPECT_GT(std::count(data.begin(), data.end(), '\n'), 10) << data;
}

// A span given as MJDs gives the records of the same instants as one given
// in days from the epoch.
// --format oem writes the same states as an OEM 2.0 (KVN): read back, every
// value is the double of the project's own file and every epoch its epoch to
// the nanosecond, in J2000 and in TEME.
TEST_F(TleEphemerisProgram, OemOutputReadsBackExactly) {
    for (const std::string frame : {"j2000", "teme"}) {
        SCOPED_TRACE(frame);
        auto result = runTleEphemeris({path("catalogue.txt"), "25544", "0", "0.5", "30", path("text.txt"), "--frame", frame});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        result = runTleEphemeris(
            {path("catalogue.txt"), "25544", "0", "0.5", "30", path("orbit.oem"), "--frame", frame, "--format", "oem"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const std::vector<Record> native = readRecords(dir_ / "text.txt");
        const OemMessage message = readOemFile(path("orbit.oem"));
        ASSERT_EQ(message.segments.size(), 1u);
        const OemSegment& segment = message.segments[0];
        EXPECT_EQ(segment.objectName, "ISS (ZARYA)");
        EXPECT_EQ(segment.objectId, "1998-067A");
        EXPECT_EQ(segment.states.frame, frame == "teme" ? OrbitFrame::TEME : OrbitFrame::EME2000);
        EXPECT_EQ(segment.states.timeSystem, OrbitTimeSystem::UTC);
        ASSERT_EQ(segment.states.samples.size(), native.size());
        ASSERT_EQ(native.size(), 1441u);
        for (std::size_t k = 0; k < native.size(); ++k) {
            const OrbitSample& s = segment.states.samples[k];
            ASSERT_EQ(s.epoch.day, native[k].day) << k;
            ASSERT_NEAR(s.epoch.seconds, native[k].seconds, 1e-9) << k;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(s.positionKm[c], native[k].state[c]) << k;
                ASSERT_EQ(s.velocityKmPerS[c], native[k].state[c + 3]) << k;
            }
        }
    }
}

TEST_F(TleEphemerisProgram, MjdAndEpochDaySpansAgree) {
    const double epochMjd = 59474.50294071;
    auto result = runTleEphemeris({path("catalogue.txt"), "25544", "0.25", "0.5", "600", path("days.txt"), "--frame",
                              "teme"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    char start[32], end[32];
    std::snprintf(start, sizeof start, "%.10f", epochMjd + 0.25);
    std::snprintf(end, sizeof end, "%.10f", epochMjd + 0.5);
    result = runTleEphemeris({path("catalogue.txt"), "25544", start, end, "600", path("mjd.txt"), "--frame", "teme"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto days = readRecords(dir_ / "days.txt");
    const auto mjd = readRecords(dir_ / "mjd.txt");
    ASSERT_EQ(days.size(), 37u);
    ASSERT_EQ(mjd.size(), days.size());
    for (std::size_t k = 0; k < days.size(); ++k) {
        EXPECT_EQ(mjd[k].day, days[k].day);
        EXPECT_NEAR(mjd[k].seconds, days[k].seconds, 2e-5);  // MJD typed to 1e-10 day
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mjd[k].state[c], days[k].state[c], 2e-4);  // 8 km/s * 2e-5 s
    }
}

TEST_F(TleEphemerisProgram, FailuresGiveClearMessagesAndExitStatuses) {
    std::string faulty = kCatalogue;
    faulty.replace(faulty.find("51.6440"), 7, "51.64x0");
    test::writeFile(dir_ / "faulty.txt", faulty);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string text;
    };
    const std::string cat = path("catalogue.txt");
    const std::string out = path("out.txt");
    const std::vector<Case> cases{
        {{cat, "99999", "0", "1", "60", out}, 1, "object 99999 is not in the catalogue"},
        {{path("faulty.txt"), "25544", "0", "1", "60", out}, 1, "faulty.txt\", line 3: columns 9-16 (inclination)"},
        {{path("absent.txt"), "25544", "0", "1", "60", out}, 1, "does not exist"},
        {{cat, "28872", "0", "0.1", "60", out}, 1, "SGP4 model error 6"},
        {{cat, "28872", "0", "0.1", "60", out}, 1, "epoch 2005-11-29 00:28:59 UTC"},
        {{cat, "25544", "0", "1", "60", path("catalogue.txt") + "/x.txt"}, 1, "cannot write the file"},
        {{cat, "25544", "0", "1", "60"}, 2, "Usage: tle_ephemeris"},
        {{cat, "25544", "0", "1", "-60", out}, 2, "STEP_S \"-60\" is not a positive number"},
        {{cat, "25544", "1", "0", "60", out}, 2, "END lies before START"},
        {{cat, "25544x", "0", "1", "60", out}, 2, "is not a catalogue number"},
        {{cat, "25544", "0", "1", "60", out, "--frame", "itrf"}, 2, "unknown option or value"},
    };
    for (const Case& c : cases) {
        const auto result = runTleEphemeris(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << c.text << "\n" << result.output;
        EXPECT_NE(unwrapped(result.output).find(c.text), std::string::npos) << c.text << "\n" << result.output;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

#endif  // NAVLO_TLE_EPHEMERIS_EXE

}  // namespace
}  // namespace navlo
