// The passes program over an element-set catalogue: for objects picked from
// the shared active catalogue (a space station, a weather satellite, a
// constellation member, a navigation satellite, a geostationary one and five
// spread through the file) the passes of a one-day catalogue run are those of
// tle_ephemeris followed by passes on each object (1 ms); an object whose
// model fails is listed with its reason while the others go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

#if defined(NAVLO_PASSES_EXE) && defined(NAVLO_TLE_EPHEMERIS_EXE)

// Rows of a CSV table without quoted fields holding commas (names are
// compared through the console), header dropped.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Seconds from 2021-09-17 00:00 UTC of "2021-09-DDThh:mm:ss.sssZ".
double seconds(const std::string& iso) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0.0;
    EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lfZ", &y, &mo, &d, &h, &mi, &s), 6) << iso;
    return (d - 17) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
}

// Event times of a row from the column `first` on: rise, culmination, set and
// every observable begin and end.
std::vector<double> events(const std::vector<std::string>& row, std::size_t first) {
    std::vector<double> times{seconds(row[first + 1]), seconds(row[first + 2]), seconds(row[first + 5])};
    std::stringstream parts(row[first + 7]);
    std::string pair;
    while (std::getline(parts, pair, ';')) {
        const auto slash = pair.find('/');
        times.push_back(seconds(pair.substr(0, slash)));
        times.push_back(seconds(pair.substr(slash + 1)));
    }
    return times;
}

class CatalogueFolder : public ::testing::Test {
protected:
    void SetUp() override { test::linkDataFolder(dir_.path()); }
    test::ProgramResult passes(const std::vector<std::string>& args) {
        return test::runProgram(NAVLO_PASSES_EXE, args, dir_.path());
    }
    test::TempDir dir_;
};

TEST_F(CatalogueFolder, PassesOfPickedObjectsAreThoseOfTheirOwnEphemerides) {
    const fs::path catalogue = fs::path(NAVLO_SHARED_DATA_DIR) / "tle" / "active.txt";
    if (!fs::exists(catalogue)) GTEST_SKIP() << "shared data missing: " << catalogue;
    // Catalogue numbers of the file, in order.
    std::vector<std::string> numbers;
    {
        std::ifstream in(catalogue);
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() > 7 && line.rfind("2 ", 0) == 0) numbers.push_back(line.substr(2, 5));
        }
    }
    ASSERT_GT(numbers.size(), 1000u);
    std::vector<std::string> picked = {"25544", "33591", "44713", "24876", "38107"};
    for (std::size_t k = 1; k <= 5; ++k) picked.push_back(numbers[k * numbers.size() / 6]);
    std::string list;
    for (const std::string& n : picked) list += (list.empty() ? "" : ",") + n;

    const std::vector<std::string> site = {"108", "30", "20", "10", "0", "0"};
    std::vector<std::string> args = {"2021-09-17T00:00:00Z", "2021-09-18T00:00:00Z"};
    args.insert(args.end(), site.begin(), site.end());
    args.insert(args.end(), {catalogue.string(), "--objects", list, "--csv", "all.csv"});
    const auto all = passes(args);
    ASSERT_EQ(all.exitStatus, 0) << all.output;
    const auto rows = csvRows(test::readFile(dir_ / "all.csv"));

    // Rows of the catalogue run by object, in time order overall.
    std::map<std::string, std::vector<std::vector<std::string>>> byObject;
    double previousRise = -1e9;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 11u);
        byObject[row[0]].push_back(row);
        const double rise = seconds(row[3]);
        EXPECT_GE(rise, previousRise) << "passes out of time order";
        previousRise = rise;
        EXPECT_EQ(row[2], std::to_string(&row - rows.data() + 1));  // numbered in time order
    }
    std::size_t compared = 0;
    for (const std::string& number : picked) {
        SCOPED_TRACE("object " + number);
        // Records every 30 s from two steps before the span to two after it.
        const auto eph = test::runProgram(NAVLO_TLE_EPHEMERIS_EXE,
                                          {catalogue.string(), number, "2021-09-16T23:59:00Z", "2021-09-18T00:01:00Z",
                                           "30", (dir_ / "eph.txt").string()},
                                          dir_.path());
        ASSERT_EQ(eph.exitStatus, 0) << eph.output;
        std::vector<std::string> one = {"59474", "59475"};
        one.insert(one.end(), site.begin(), site.end());
        one.insert(one.end(), {"./eph.txt", "--csv", "one.csv"});
        const auto single = passes(one);
        ASSERT_EQ(single.exitStatus, 0) << single.output;
        const auto own = csvRows(test::readFile(dir_ / "one.csv"));
        const auto& mine = byObject[std::to_string(std::stoi(number))];
        ASSERT_EQ(mine.size(), own.size());
        for (std::size_t k = 0; k < own.size(); ++k) {
            const std::vector<double> a = events(mine[k], 2);
            const std::vector<double> b = events(own[k], 0);
            ASSERT_EQ(a.size(), b.size()) << "pass " << k + 1;
            // Rise, set and the observable parts to 1 ms (the texts' last
            // digit). The culmination is where the elevation is flat: the
            // micrometre differences of the two routes' states (a km round
            // trip through the file, the rotation's rounding) move its time
            // by milliseconds (26 ms for the geostationary object), while
            // the highest elevation agrees to its last digit.
            for (std::size_t e = 0; e < a.size(); ++e) {
                EXPECT_NEAR(a[e], b[e], e == 1 ? 0.1 : 0.0010001) << "pass " << k + 1 << " event " << e;
            }
            EXPECT_EQ(mine[k][5], own[k][3]);  // max elevation, 3 decimals
            EXPECT_EQ(mine[k][10], own[k][8]);  // cut
            ++compared;
        }
    }
    EXPECT_GE(compared, 20u);
    // The geostationary object is up all day: one pass cut at both ends.
    ASSERT_EQ(byObject["38107"].size(), 1u);
    EXPECT_EQ(byObject["38107"][0][10], "both");
    EXPECT_NE(all.output.find("Pass 1: "), std::string::npos);
    EXPECT_NE(all.output.find(": 25544 ISS (ZARYA): rise "), std::string::npos) << all.output;
}

// Two objects in an OMM JSON array: a rocket body whose orbit decays within
// hours (the model stops with error 6) and a space station. The run lists the
// station's passes and the rocket body's reason, and exits 0.
TEST_F(CatalogueFolder, AnObjectWhoseModelFailsIsListedAndTheOthersGoOn) {
    test::writeFile(dir_ / "two.json", R"json([
 {"OBJECT_NAME": "MINOTAUR R/B", "OBJECT_ID": "2005-037B", "EPOCH": "2021-09-17T00:28:58.939104",
  "MEAN_MOTION": 16.46015938, "ECCENTRICITY": 0.0303955, "INCLINATION": 96.4736, "RA_OF_ASC_NODE": 157.9986,
  "ARG_OF_PERICENTER": 244.0492, "MEAN_ANOMALY": 110.6523, "EPHEMERIS_TYPE": 0, "CLASSIFICATION_TYPE": "U",
  "NORAD_CAT_ID": 28872, "ELEMENT_SET_NO": 153, "REV_AT_EPOCH": 1070, "BSTAR": 0.00024476,
  "MEAN_MOTION_DOT": 0.25992681, "MEAN_MOTION_DDOT": 0},
 {"OBJECT_NAME": "ISS (ZARYA)", "OBJECT_ID": "1998-067A", "EPOCH": "2021-09-17T12:04:14.077344",
  "MEAN_MOTION": 15.48403361, "ECCENTRICITY": 0.0003238, "INCLINATION": 51.644, "RA_OF_ASC_NODE": 246.262,
  "ARG_OF_PERICENTER": 25.5174, "MEAN_ANOMALY": 69.1164, "EPHEMERIS_TYPE": 0, "CLASSIFICATION_TYPE": "U",
  "NORAD_CAT_ID": 25544, "ELEMENT_SET_NO": 999, "REV_AT_EPOCH": 30290, "BSTAR": 4.7035e-05,
  "MEAN_MOTION_DOT": 2.092e-05, "MEAN_MOTION_DDOT": 0}
])json");
    const auto run = passes({"59474", "59475", "108", "30", "20", "10", "0", "0", "./two.json", "--json", "p.json",
                             "--svg", "p.svg", "--timeline", "t.svg"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("Object 28872 MINOTAUR R/B: no prediction, SGP4 model error 6"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(": 25544 ISS (ZARYA): rise 2021-09-17T"), std::string::npos) << run.output;
    const std::string json = test::readFile(dir_ / "p.json");
    EXPECT_NE(json.find("\"reason\": \"SGP4 model error 6"), std::string::npos) << json;
    EXPECT_NE(test::readFile(dir_ / "p.svg").find("25544 ISS (ZARYA)"), std::string::npos);
    EXPECT_NE(test::readFile(dir_ / "t.svg").find("25544 ISS (ZARYA)"), std::string::npos);
}

// The pass lists of two fixed cases, every 97th object of the shared active
// catalogue (48 objects: low orbits, geostationary and navigation ones),
// against the lists the program wrote before its objects were screened and
// spread over threads (tests/driver/data, written by
//   passes TS TE LON LAT ALT MINELE SUN MOON active.txt --objects LIST [...] --csv FILE):
// a day at 108 E 30 N with every observer limit, and eight hours at 20 E 70 N
// down to the horizon. Byte for byte, for one thread, two, and more threads
// than objects; the console is the same for every count.
TEST_F(CatalogueFolder, PassListsAreThoseOfTheUnscreenedSingleThreadSearchForAnyThreadCount) {
    const fs::path catalogue = fs::path(NAVLO_SHARED_DATA_DIR) / "tle" / "active.txt";
    if (!fs::exists(catalogue)) GTEST_SKIP() << "shared data missing: " << catalogue;
    std::string list;
    {
        std::ifstream in(catalogue);
        std::string line;
        for (std::size_t k = 0; std::getline(in, line);) {
            if (line.size() <= 7 || line.rfind("2 ", 0) != 0) continue;
            if (k++ % 97 == 0) list += (list.empty() ? "" : ",") + std::to_string(std::stoi(line.substr(2, 5)));
        }
    }
    struct Case {
        std::string reference;
        std::vector<std::string> arguments;
    };
    const fs::path data = fs::path(NAVLO_SOURCE_DIR) / "tests" / "driver" / "data";
    const std::vector<Case> cases = {
        {"catalogue_passes_108E_30N.csv",
         {"2021-09-17T00:00:00Z", "2021-09-18T00:00:00Z", "108", "30", "20", "10", "20", "10", catalogue.string(),
          "--objects", list, "--dark", "-6", "--magnitude", "4", "--max-magnitude", "7"}},
        {"catalogue_passes_20E_70N.csv",
         {"2021-09-17T06:00:00Z", "2021-09-17T14:00:00Z", "20", "70", "0", "0", "0", "0", catalogue.string(),
          "--objects", list}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string reference = test::readFile(data / c.reference);
        ASSERT_GT(reference.size(), 10000u);
        std::string firstConsole;
        for (const std::string threads : {"1", "2", "64"}) {
            SCOPED_TRACE("--threads " + threads);
            std::vector<std::string> args = c.arguments;
            args.insert(args.end(), {"--csv", "p.csv", "--threads", threads});
            const auto run = passes(args);
            ASSERT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_EQ(test::readFile(dir_ / "p.csv"), reference);
            if (firstConsole.empty()) firstConsole = run.output;
            EXPECT_EQ(run.output, firstConsole);
        }
    }
}

// --threads takes a whole number of at least 1.
TEST_F(CatalogueFolder, ThreadCountsOtherThanPositiveWholeNumbersAreUsageErrors) {
    test::writeFile(dir_ / "one.txt", "ISS (ZARYA)\n"
                                      "1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995\n"
                                      "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900\n");
    for (const std::string bad : {"0", "-2", "two", "1.5", ""}) {
        const auto run = passes({"59474", "59475", "108", "30", "20", "10", "0", "0", "./one.txt", "--threads", bad});
        EXPECT_EQ(run.exitStatus, 2) << bad << "\n" << run.output;
        EXPECT_NE(run.output.find("--threads"), std::string::npos) << run.output;
    }
}

#endif

}  // namespace
}  // namespace navlo
