// A run whose span leaves the satellite's ephemeris is refused before any
// epoch is computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "test_support.hpp"
#include "time/time_value.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

// A run folder with the data folder linked in and an ephemeris of a circular
// orbit (7000 km) every 60 s from MJD 60807.95 to 60808.5 (both included).
class EphemerisSpanTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory_symlink(fs::absolute(fs::path(NAVLO_RUN_DIR) / "NAVLO"), dir / "NAVLO");
        std::ofstream out(dir / "short.txt");
        char line[256];
        for (int k = 0; k <= 792; ++k) {
            const double u = 1.078e-3 * 60.0 * k;  // rad
            std::snprintf(line, sizeof line, "60807 %.1f %.6f %.6f 0.0 %.9f %.9f 0.0\n", 82080.0 + 60.0 * k,
                          7000.0 * std::cos(u), 7000.0 * std::sin(u), -7.546 * std::sin(u), 7.546 * std::cos(u));
            out << line;
        }
    }
    test::TempDir dir;
};

TEST_F(EphemerisSpanTest, SpanLeavingTheFileIsRefusedBeforeAnyEpoch) {
    TYPE_T late;
    late.createMJD(60808.0, 43260.0);  // the first epoch after the last record (60808.5)
    TYPE_T early;
    early.createMJD(60807.9);
    const struct {
        const char* ts;
        const char* te;
        double firstOutside;
    } cases[] = {
        {"60808", "60809", late.mjd},      // leaves at the end
        {"60807.9", "60808.2", early.mjd},  // starts before the first record
        {"60807.9", "60809", early.mjd},    // both
    };
    for (const auto& c : cases) {
        const auto result = test::runObservationProgram(
            {c.ts, "60", c.te, "108", "30", "20", "14", "10", "0", "0", "short.txt", "out.txt"}, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << c.ts;
        const std::string expected =
            " Processing started...\n error @function getPV.\n" +
            formatList({"ephemeris is not been prepared at t = ", c.firstOutside}) +
            formatList({"Ephemeris file short.txt covers the epochs"}) +
            formatList({"from MJD", 60807.95, "to", 60808.5});
        ASSERT_GE(result.output.size(), expected.size());
        EXPECT_EQ(result.output.substr(result.output.size() - expected.size()), expected) << result.output;
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
    }
}

TEST_F(EphemerisSpanTest, SpanEndingOnTheLastRecordRuns) {
    // 721 epochs, the last at 60808.5 exactly.
    const auto result = test::runObservationProgram(
        {"60808", "60", "60808.5007", "108", "30", "20", "14", "10", "0", "0", "short.txt", "out.txt"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    const std::string data = test::readFile(dir / "out.txt");
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 5 + 721);
    EXPECT_NE(data.find("\n  60808   43200.000 "), std::string::npos);
}

}  // namespace
}  // namespace navlo
