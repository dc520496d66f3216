// The SGP4/SDP4 model against the published verification set (33 element sets
// with the reference program's output, WGS-72), against python-sgp4 (both
// constant sets) and its sidereal time against ERFA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/text_fields.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/tle_catalogue.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

// One element set of the verification file with its time span (minutes).
struct VerificationCase {
    TYPE_TLE entry;
    std::string line1, line2;
    double start = 0.0, stop = 0.0, step = 0.0;
};

std::vector<VerificationCase> readVerificationSet(const std::filesystem::path& file) {
    std::vector<VerificationCase> cases;
    std::ifstream in(file);
    std::string line, first;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '1') {
            first = line;
            continue;
        }
        VerificationCase c;
        c.line1 = first.substr(0, 69);
        c.line2 = line.substr(0, 69);
        c.entry.line1 = padText(c.line1, 69);
        c.entry.line2 = padText(c.line2, 69);
        const auto fault = TLE_parse(c.entry);
        EXPECT_FALSE(fault) << c.line1 << ": " << (fault ? fault->text : "");
        std::istringstream span(line.substr(69));
        span >> c.start >> c.stop >> c.step;
        cases.push_back(c);
    }
    return cases;
}

// Rows of the reference output: for each case, (minutes, x, y, z, vx, vy, vz).
using Row = std::array<double, 7>;
std::vector<std::pair<std::int32_t, std::vector<Row>>> readReferenceOutput(const std::filesystem::path& file) {
    std::vector<std::pair<std::int32_t, std::vector<Row>>> blocks;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("xx") != std::string::npos) {
            blocks.push_back({std::stoi(line), {}});
            continue;
        }
        std::istringstream fields(line);
        Row row{};
        for (double& x : row) fields >> x;
        if (fields) blocks.back().second.push_back(row);
    }
    return blocks;
}

Sgp4Model modelOf(const TYPE_TLE& entry, Sgp4Gravity gravity, std::int32_t* initCode = nullptr,
                  Sgp4Mode mode = Sgp4Mode::improved) {
    Sgp4Model model;
    const std::int32_t code = model.init(tleMeanElements(entry), gravity, mode);
    if (initCode != nullptr) *initCode = code;
    return model;
}

class VerificationSet : public ::testing::Test {
protected:
    void SetUp() override {
        NAVLO_REQUIRE_SHARED_DATA();
        const auto dir = test::sharedDataDir() / "sgp4";
        cases_ = readVerificationSet(dir / "SGP4-VER.TLE");
        blocks_ = readReferenceOutput(dir / "tcppver.out");
        ASSERT_EQ(cases_.size(), 33u);
        ASSERT_EQ(blocks_.size(), cases_.size());
    }
    std::vector<VerificationCase> cases_;
    std::vector<std::pair<std::int32_t, std::vector<Row>>> blocks_;
};

// Every printed row of the reference program: positions to its last printed
// digit (1e-8 km), velocities to 1e-9 km/s. The far-future block of 20413
// (3.5 years after the epoch, mean anomaly near 1800 rad) differs from the
// reference program by up to 1.2e-7 km, 1e-12 of the radius, in both this
// model and python-sgp4 (which agree there to 1e-9 km, see below): rounding of
// the reference build; there the tolerance is 2e-12 of the radius.
TEST_F(VerificationSet, ReproducesTheReferenceStatesOfEveryObjectAndTime) {
    std::size_t rows = 0;
    for (std::size_t k = 0; k < cases_.size(); ++k) {
        const auto& [satNum, block] = blocks_[k];
        ASSERT_EQ(cases_[k].entry.satNum, satNum);
        const Sgp4Model model = modelOf(cases_[k].entry, Sgp4Gravity::wgs72);
        for (const Row& row : block) {
            if (satNum == 33334) continue;  // its row repeats the previous case: initialisation fails (below)
            Sgp4State s;
            ASSERT_EQ(model.propagate(row[0], s), 0) << satNum << " at " << row[0] << " min";
                        const double toleranceKm = row[0] > 1e6 ? 2e-7 : 1.0e-8;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(s.r[c], row[1 + c], toleranceKm) << satNum << " at " << row[0] << " min";
                EXPECT_NEAR(s.v[c], row[4 + c], 1.0e-9) << satNum << " at " << row[0] << " min";
            }
            ++rows;
        }
    }
    EXPECT_EQ(rows, 666u);
}

// The objects whose reference output stops early fail at the next time of
// their span with the model's error code (codes as python-sgp4 reports them).
TEST_F(VerificationSet, FailsWhereTheReferenceOutputStops) {
    struct Expected {
        std::int32_t satNum;
        double firstFailingMinutes;
        std::int32_t code;
    };
    const std::vector<Expected> expected{
        {22312, 494.2028672, kSgp4MeanEccentricity}, {28350, 1560.0, kSgp4MeanEccentricity},
        {28872, 55.0, kSgp4Decayed},                 {29141, 440.0, kSgp4Decayed},
        {33333, 25.0, kSgp4SemiLatusRectum},         {33334, 0.0, kSgp4PerturbedEccentricity},
        {20413, 1844345.0, kSgp4Decayed},
    };
    for (const Expected& e : expected) {
        // The last object of the set is the far-future run of 20413.
        const auto& c = e.satNum == 20413 ? cases_.back()
                                          : *std::find_if(cases_.begin(), cases_.end(), [&](const auto& v) {
                                                return v.entry.satNum == e.satNum;
                                            });
        std::int32_t initCode = -1;
        const Sgp4Model model = modelOf(c.entry, Sgp4Gravity::wgs72, &initCode);
        EXPECT_EQ(initCode, e.firstFailingMinutes == 0.0 ? e.code : 0) << e.satNum;
        Sgp4State s;
        EXPECT_EQ(model.propagate(e.firstFailingMinutes, s), e.code) << e.satNum;
    }
}

// Runs the python-sgp4 oracle on (lines, times) and returns its output lines.
std::vector<std::string> runOracle(const std::string& gravity, const std::string& input,
                                   const std::string& mode = "") {
    const test::TempDir dir;
    test::writeFile(dir / "in.txt", input);
    const auto script = std::filesystem::path(NAVLO_SOURCE_DIR) / "tests/propagation" / "sgp4_oracle.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' " + gravity + " '" +
                                (dir / "in.txt").string() + "' '" + (dir / "out.txt").string() + "' " + mode;
    const int status = std::system(command.c_str());
    if (status != 0) return {};
    std::vector<std::string> lines;
    std::istringstream out(test::readFile(dir / "out.txt"));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

// Compares every line of the oracle's output with this model: the same error
// code, and states to 1e-8 km and 1e-11 km/s; more than 1e6 minutes from the
// epoch, where angles of thousands of radians amplify the last bits, to 1e-12
// of the radius. Returns the number compared.
std::size_t compareWithOracle(const std::vector<TYPE_TLE>& entries, Sgp4Gravity gravity,
                              const std::vector<std::string>& oracle, Sgp4Mode mode = Sgp4Mode::improved) {
    std::map<std::int32_t, Sgp4Model> models;
    for (const TYPE_TLE& e : entries) models.emplace(e.satNum, modelOf(e, gravity, nullptr, mode));
    std::size_t compared = 0;
    for (const std::string& line : oracle) {
        std::istringstream fields(line);
        std::int32_t satNum = 0, code = 0;
        std::string minutesText;
        fields >> satNum >> minutesText >> code;
        const double minutes = std::stod(minutesText);
        Sgp4State s;
        const std::int32_t ours = models.at(satNum).propagate(minutes, s);
        EXPECT_EQ(ours, code) << satNum << " at " << minutes << " min";
        if (code != 0 || ours != 0) continue;
        const double allowedKm = minutes > 1e6 ? 1e-12 * std::hypot(s.r[0], s.r[1], s.r[2]) + 1e-8 : 1e-8;
        for (int c = 0; c < 6; ++c) {
            std::string text;
            fields >> text;
            const double expected = std::strtod(text.c_str(), nullptr);
            const double value = c < 3 ? s.r[c] : s.v[c - 3];
            EXPECT_NEAR(value, expected, c < 3 ? allowedKm : 1e-11) << satNum << " at " << minutes << " min, c " << c;
        }
        ++compared;
    }
    return compared;
}

bool oracleAvailable() { return std::system("/usr/bin/python3 -c 'import sgp4.api' 2>/dev/null") == 0; }

// The verification set with both constant sets, every time of every span
// (including the far-future 20413 block), against python-sgp4.
TEST_F(VerificationSet, AgreesWithPythonSgp4ForBothConstantSets) {
    if (!oracleAvailable()) GTEST_SKIP() << "python3-sgp4 is not installed; test skipped";
    std::string input;
    std::vector<TYPE_TLE> entries;
    for (const VerificationCase& c : cases_) {
        if (c.entry.satNum == 20413 && &c != &cases_.back()) continue;  // one model per number
        input += c.line1 + "\n" + c.line2 + "\n";
        for (double t = c.start; t <= c.stop + 1e-9; t += c.step) input += std::to_string(t) + " ";
        input += "\n";
        entries.push_back(c.entry);
    }
    for (const auto& [name, gravity] : {std::pair{"wgs72", Sgp4Gravity::wgs72}, {"wgs84", Sgp4Gravity::wgs84}}) {
        const auto oracle = runOracle(name, input);
        ASSERT_FALSE(oracle.empty()) << name;
        EXPECT_GT(compareWithOracle(entries, gravity, oracle), 600u) << name;
    }
    // The operational mode: sidereal time from days since 1970, node kept in [0, 2 pi).
    const auto oracle = runOracle("wgs72", input, "afspc");
    ASSERT_FALSE(oracle.empty());
    EXPECT_GT(compareWithOracle(entries, Sgp4Gravity::wgs72, oracle, Sgp4Mode::afspc), 600u);
}

// Every object of a real catalogue over a day, WGS-84, against python-sgp4.
TEST(Sgp4Catalogue, AgreesWithPythonSgp4OverADayForEveryActiveObject) {
    NAVLO_REQUIRE_SHARED_DATA();
    if (!oracleAvailable()) GTEST_SKIP() << "python3-sgp4 is not installed; test skipped";
    std::vector<TYPE_TLE> catalogue;
    TLE_readFile(-1, catalogue, (test::sharedDataDir() / "tle" / "active.txt").string());
    ASSERT_EQ(catalogue.size(), 4665u);
    std::string input;
    for (const TYPE_TLE& e : catalogue) {
        input += e.line1 + "\n" + e.line2 + "\n-1440 0 377.5 1440\n";
    }
    const auto oracle = runOracle("wgs84", input);
    ASSERT_EQ(oracle.size(), 4 * catalogue.size());
    EXPECT_GT(compareWithOracle(catalogue, Sgp4Gravity::wgs84, oracle), 4 * 4600u);
}

// Near-Earth and deep-space branches at the epoch give the elements' own
// orbit: the radius at the epoch of a near-circular orbit is the mean
// semi-major axis within the J2 short-period terms (about 10 km).
TEST(Sgp4Model, SelectsTheDeepSpaceBranchFromAPeriodOf225Minutes) {
    Sgp4Elements e;
    e.epochDays = 20000.0;
    e.eccentricity = 0.001;
    e.inclination = 0.9;
    for (const auto& [revPerDay, deep] : {std::pair{6.41, false}, {6.39, true}, {1.0027, true}, {15.5, false}}) {
        e.meanMotion = revPerDay * 2.0 * 3.141592653589793 / 1440.0;
        Sgp4Model model;
        ASSERT_EQ(model.init(e, Sgp4Gravity::wgs84), 0);
        EXPECT_EQ(model.deepSpace(), deep) << revPerDay;
        Sgp4State s;
        ASSERT_EQ(model.propagate(0.0, s), 0);
        const double aKm = model.semiMajorAxis() * model.constants().radiusEarthKm;
        EXPECT_NEAR(std::hypot(s.r[0], s.r[1], s.r[2]), aKm, 0.001 * aKm + 15.0) << revPerDay;
    }
}

#ifdef NAVLO_HAVE_ERFA
// The model's sidereal time is GMST 1982 (ERFA eraGmst82), to 5e-11 rad: the
// model sums the polynomial in seconds of time (about 3e9 s), whose rounding
// is 5e-7 s, where ERFA splits the date.
TEST(Sgp4Model, SiderealTimeIsGmst1982) {
    for (const double jd : {2433281.5, 2451545.0, 2453736.8, 2459473.37, 2470000.25}) {
        EXPECT_NEAR(sgp4SiderealTime(jd), eraGmst82(jd, 0.0), 5e-11) << jd;
    }
}
#endif

}  // namespace
}  // namespace navlo
