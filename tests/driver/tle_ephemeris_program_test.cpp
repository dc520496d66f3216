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

// ISO 8601 UTC texts of a span write the same file, byte for byte, as the MJDs
// of the same instants (59474.6 is 2021-09-17 14:24 UTC).
TEST_F(TleEphemerisProgram, IsoAndMjdSpansWriteTheSameFile) {
    struct Case {
        std::string start, end;
    };
    const Case cases[] = {{"59474.6", "59474.7"}, {"2021-09-17T14:24:00Z", "2021-09-17T16:48:00.000Z"},
                          {"2021-260T14:24:00", "2021-09-17 16:48:00"}};
    std::string first;
    for (const Case& c : cases) {
        const auto result = runTleEphemeris({path("catalogue.txt"), "25544", c.start, c.end, "30", path("out.txt")});
        ASSERT_EQ(result.exitStatus, 0) << c.start << "\n" << result.output;
        const std::string data = test::readFile(dir_ / "out.txt");
        if (first.empty()) first = data;
        EXPECT_EQ(data, first) << c.start;
    }
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 288);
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
        {{cat, "25544", "2021-09-17T14:61:00Z", "1", "60", out}, 2, "START \"2021-09-17T14:61:00Z\" is not an ISO 8601 time"},
        {{cat, "25544", "59474", "2021-02-30", "60", out}, 2, "END \"2021-02-30\" is not an ISO 8601 time"},
        {{cat, "I0000", "0", "1", "60", out}, 2, "NORAD \"I0000\" is not a catalogue number"},
        {{cat, "1000000000", "0", "1", "60", out}, 2, "NORAD \"1000000000\" is not a catalogue number"},
        {{cat, "25544,", "0", "1", "60", out}, 2, "NORAD \"25544,\" is not a catalogue number"},
        {{cat, "A0000", "0", "1", "60", out}, 1, "object 100000 is not in the catalogue"},
        {{cat, "25544", "0", "1", "60", out, "--frame", "itrf"}, 2, "unknown option or value"},
    };
    for (const Case& c : cases) {
        const auto result = runTleEphemeris(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << c.text << "\n" << result.output;
        EXPECT_NE(unwrapped(result.output).find(c.text), std::string::npos) << c.text << "\n" << result.output;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The two objects of kCatalogue as OMM CSV (epochs of the element lines'
// day fractions to the microsecond) and, with the same fields, as JSON.
const std::string kOmmCsv =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,ARG_OF_PERICENTER,"
    "MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,"
    "MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n"
    "ISS (ZARYA),1998-067A,2021-09-17T12:04:14.077344,15.48403361,.0003238,51.6440,246.2620,25.5174,69.1164,0,U,"
    "25544,999,30290,.47035e-4,.00002092,0\n"
    "MINOTAUR R/B,2005-037B,2005-11-29T00:28:58.939104,16.46015938,.0303955,96.4736,157.9986,244.0492,110.6523,0,U,"
    "28872,153,1070,.24476e-3,.25992681,0\n";

// A list over an OMM catalogue writes a file per object into the folder,
// named by catalogue number, with the records the one-object run of the
// same object's element lines gives (the epochs agree to the microsecond:
// 1e-5 km); an object not in the catalogue and one the model fails on are
// named, the others written, exit status 1.
TEST_F(TleEphemerisProgram, ListsAndAllWriteAFilePerObjectIntoAFolder) {
    test::writeFile(dir_ / "omm.csv", kOmmCsv);
    auto result = runTleEphemeris({path("catalogue.txt"), "25544", "0", "0.5", "300", path("one.txt")});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    result = runTleEphemeris({path("omm.csv"), "28872,25544,99999", "0", "0.5", "300", path("folder")});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    const std::string console = unwrapped(result.output);
    for (const std::string& text : std::vector<std::string>{
             std::string("Object 28872 (MINOTAUR R/B): the propagation failed; no file written."),
          "Ephemeris of object 25544 (ISS (ZARYA)): 145 records, J2000, written to " + path("folder/25544.txt"),
          "Object 99999: not in the catalogue; no file written.",
          "1 of 3 objects written to " + path("folder") + "; failed: 28872 99999."}) {
        EXPECT_NE(console.find(text), std::string::npos) << text << "\n" << result.output;
    }
    EXPECT_EQ(console.find("Processing complete!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "folder" / "28872.txt"));
    const auto one = readRecords(dir_ / "one.txt");
    const auto listed = readRecords(dir_ / "folder" / "25544.txt");
    ASSERT_EQ(listed.size(), 145u);
    ASSERT_EQ(listed.size(), one.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
        EXPECT_EQ(listed[k].day, one[k].day);
        EXPECT_NEAR(listed[k].seconds, one[k].seconds, 1e-6);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(listed[k].state[c], one[k].state[c], 1e-5) << k;
    }

    // all, over the three-line catalogue: both objects tried, the ISS written.
    result = runTleEphemeris({path("catalogue.txt"), "all", "0", "0.1", "300", path("every"), "--frame", "teme"});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "every" / "25544.txt"));
    EXPECT_NE(unwrapped(result.output).find("1 of 2 objects written"), std::string::npos) << result.output;
}

// all over an element-set file on one thread, two, and more threads than
// objects: the same console and the same files, byte for byte (a failing
// object's lines among the others' in file order); --threads takes a whole
// number of at least 1.
TEST_F(TleEphemerisProgram, ThreadCountsWriteTheSameFilesAndConsole) {
    const std::string catalogue = test::readFile(std::filesystem::path(NAVLO_SOURCE_DIR) / "examples" /
                                                 "tle_ephemeris" / "catalogue.txt") +
                                  kCatalogue;
    test::writeFile(dir_ / "mixed.txt", catalogue);
    std::string firstConsole;
    std::vector<std::string> firstFiles;
    for (const std::string threads : {"1", "2", "40"}) {
        SCOPED_TRACE("--threads " + threads);
        // Each run writes to the same folder (so that the consoles compare), then it is moved aside.
        const auto result = runTleEphemeris(
            {path("mixed.txt"), "all", "59474", "59474.5", "120", path("out"), "--threads", threads});
        EXPECT_EQ(result.exitStatus, 1) << result.output;  // the rocket body fails
        const std::string& console = result.output;
        const std::filesystem::path folder = dir_ / ("out" + threads);
        std::filesystem::rename(dir_ / "out", folder);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        ASSERT_GE(files.size(), 4u);
        if (firstConsole.empty()) {
            firstConsole = console;
            firstFiles = files;
            continue;
        }
        EXPECT_EQ(console, firstConsole);
        ASSERT_EQ(files, firstFiles);
        for (const std::string& file : files) {
            EXPECT_EQ(test::readFile(folder / file), test::readFile(dir_ / "out1" / file)) << file;
        }
    }
    EXPECT_NE(firstConsole.find("Object 28872 (MINOTAUR R/B): the propagation failed"), std::string::npos) << firstConsole;
    for (const std::string bad : {"0", "-1", "many", "2x"}) {
        const auto result =
            runTleEphemeris({path("mixed.txt"), "all", "0", "0.1", "300", path("bad"), "--threads", bad});
        EXPECT_EQ(result.exitStatus, 2) << bad << "\n" << result.output;
        EXPECT_NE(result.output.find("--threads"), std::string::npos) << result.output;
    }
}

// A faulty OMM file stops the run before anything is written, naming the
// file, the record and the field.
TEST_F(TleEphemerisProgram, FaultyOmmFilesWriteNothing) {
    std::string json = "[{\"OBJECT_NAME\": \"ISS (ZARYA)\", \"NORAD_CAT_ID\": 25544, \"EPOCH\": \"2021-09-17T12:04:14\",\n"
                       " \"MEAN_MOTION\": 15.48403361, \"ECCENTRICITY\": 0.0003238, \"INCLINATION\": 51.644,\n"
                       " \"RA_OF_ASC_NODE\": 246.262, \"ARG_OF_PERICENTER\": 25.5174, \"MEAN_ANOMALY\": 69.1164,\n"
                       " \"BSTAR\": 4.7035e-05}]";
    test::writeFile(dir_ / "good.json", json);
    const auto good = runTleEphemeris({path("good.json"), "25544", "0", "0.01", "300", path("good.txt")});
    ASSERT_EQ(good.exitStatus, 0) << good.output;
    struct Case {
        std::string file, content, text;
    };
    std::string missing = json;
    missing.erase(missing.find("\"MEAN_ANOMALY\": 69.1164,"), 24);
    const std::vector<Case> cases{
        {"cut.json", json.substr(0, json.size() - 20), "record 1 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\"), line 4:"},
        {"missing.json", missing, "field MEAN_ANOMALY: missing"},
    };
    for (const Case& c : cases) {
        test::writeFile(dir_ / c.file, c.content);
        for (const std::string norad : {"25544", "all"}) {
            const auto out = dir_ / (c.file + "." + norad);
            const auto result = runTleEphemeris({path(c.file), norad, "0", "0.01", "300", out.string()});
            EXPECT_EQ(result.exitStatus, 1) << result.output;
            EXPECT_NE(unwrapped(result.output).find(c.text), std::string::npos) << c.text << "\n" << result.output;
            EXPECT_NE(unwrapped(result.output).find(path(c.file)), std::string::npos) << result.output;
            EXPECT_FALSE(std::filesystem::exists(out)) << out;
        }
    }
}

// Faults in an element-set file that leave the run going: a checksum that
// does not match (a warning naming file and line; the records are those of
// the line as it stands) and an object listed twice (a warning; the set whose
// epoch is nearest the span is used, the latest of equally near ones). The
// checksums here are those python-sgp4's compute_checksum gives.
TEST_F(TleEphemerisProgram, ChecksumsAndRepeatedObjectsGiveWarnings) {
    const std::string issLine2 = "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900\n";
    const std::string early = "ISS (ZARYA)\n1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995\n" + issLine2;
    const std::string late = "ISS (ZARYA)\n1 25544U 98067A   21270.50294071  .00002092  00000-0  47035-4 0  9996\n" + issLine2;
    std::string badChecksum = kCatalogue;
    badChecksum.replace(badChecksum.find("0  9995"), 7, "0  9994");
    std::string otherBad = kCatalogue;  // a wrong checksum of an object not asked for
    otherBad.replace(otherBad.find("0  1534"), 7, "0  1530");
    test::writeFile(dir_ / "early.txt", early);
    test::writeFile(dir_ / "late.txt", late);
    test::writeFile(dir_ / "bad.txt", badChecksum);
    test::writeFile(dir_ / "other.txt", otherBad);
    test::writeFile(dir_ / "twice.txt", early + late);
    test::writeFile(dir_ / "twice_reversed.txt", late + early);
    struct Case {
        std::string file, norad, start, end;
        std::string sameAs;   // file whose single set gives the same records
        std::string warning;  // empty: no warning at all
    };
    const std::vector<Case> cases{
        {"bad.txt", "25544", "0", "0.1", "catalogue.txt",
         "Warning: \"" + path("bad.txt") + "\", line 2: the checksum of element line 1 of object 25544 is 5, column 69 gives 4"},
        {"other.txt", "25544", "0", "0.1", "catalogue.txt", ""},
        {"twice.txt", "25544", "59474.5", "59474.6", "early.txt",
         "Warning: object 25544 is listed 2 times in \"" + path("twice.txt") +
             "\" (epochs MJD 59474.502941, 59484.502941); the set of epoch MJD 59474.502941, the one nearest the span, is used."},
        {"twice_reversed.txt", "25544", "59474.5", "59474.6", "early.txt", "the set of epoch MJD 59474.502941, the one nearest"},
        {"twice.txt", "25544", "59490", "59490.1", "late.txt", "the set of epoch MJD 59484.502941, the one nearest"},
        {"twice.txt", "25544", "59480", "59480.1", "late.txt", "the set of epoch MJD 59484.502941, the one nearest"},
        {"twice_reversed.txt", "25544", "0", "0.1", "late.txt",
         "the set of epoch MJD 59484.502941, the latest of those nearest the span, is used."},
        {"twice.txt", "all", "59474.5", "59474.6", "early.txt", "the set of epoch MJD 59474.502941, the one nearest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.norad + " " + c.start);
        const std::string before = test::readFile(dir_ / c.file);
        auto result = runTleEphemeris({path(c.file), c.norad, c.start, c.end, "600", path("out"), "--frame", "teme"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const std::string console = unwrapped(result.output);
        if (c.warning.empty()) {
            EXPECT_EQ(console.find("Warning"), std::string::npos) << result.output;
        } else {
            EXPECT_NE(console.find(c.warning), std::string::npos) << result.output;
        }
        EXPECT_EQ(test::readFile(dir_ / c.file), before);
        const auto written = c.norad == "all" ? dir_ / "out" / "25544.txt" : dir_ / "out";
        const std::string data = test::readFile(written);
        std::filesystem::remove_all(dir_ / "out");
        result = runTleEphemeris({path(c.sameAs), "25544", c.start, c.end, "600", path("out"), "--frame", "teme"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_EQ(data, test::readFile(dir_ / "out"));
        std::filesystem::remove_all(dir_ / "out");
    }
}

// An element set the model cannot propagate (eccentricity 0.9999999: the
// semi-latus rectum is negative, error 4 in python-sgp4 too) and an OMM record
// of eccentricity 1.0 stop with a message naming the object; nothing is
// written, one object or several.
TEST_F(TleEphemerisProgram, UnpropagatableSetsNameTheObjectAndWriteNothing) {
    std::string nearlyParabolic = kCatalogue;
    nearlyParabolic.replace(nearlyParabolic.find("2 25544"), 69,
                            "2 25544  51.6440 246.2620 9999999  25.5174  69.1164 15.48403361302907");
    test::writeFile(dir_ / "parabolic.txt", nearlyParabolic);
    std::string omm = kOmmCsv;
    omm.replace(omm.find(".0003238"), 8, "1.0");
    test::writeFile(dir_ / "parabolic.csv", omm);
    struct Case {
        std::string file, norad, text;
        int status;
    };
    const std::vector<Case> cases{
        {"parabolic.txt", "25544", "error: the propagation of object 25544 (ISS (ZARYA)) failed; no file written.", 1},
        {"parabolic.txt", "25544", "SGP4 model error 4", 1},
        {"parabolic.txt", "25544,28872", "Object 25544 (ISS (ZARYA)): the propagation failed; no file written.", 1},
        {"parabolic.csv", "25544", "NORAD_CAT_ID 25544", 1},
        {"parabolic.csv", "25544", "ECCENTRICITY", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.norad);
        const std::string before = test::readFile(dir_ / c.file);
        const auto result = runTleEphemeris({path(c.file), c.norad, "0", "0.1", "600", path("out"), "--frame", "teme"});
        EXPECT_EQ(test::readFile(dir_ / c.file), before);
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        EXPECT_NE(unwrapped(result.output).find(c.text), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "25544.txt"));
        if (c.norad.find(',') == std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
        }
        std::filesystem::remove_all(dir_ / "out");
    }
}

#endif  // NAVLO_TLE_EPHEMERIS_EXE

}  // namespace
}  // namespace navlo
