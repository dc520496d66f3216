// The measurement options of the observation program, run as a process:
// reproducible noise files, refused option values, and the size of the
// annual aberration on right ascension and declination.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A circular 20 000 km orbit at 55 deg, records every 60 s over MJD 60807.95-60809.05.
std::string circularEphemeris() {
    // Twelve significant digits keep positions near 26 000 km to about 1e-7 km and print the whole
    // day numbers exactly.
    std::ostringstream out;
    out.precision(12);
    // The radius is 20 000 km above 6378.1363 km, and n comes from Kepler's third law with mu =
    // 398600.4415 km^3/s^2: n ≈ 1.474e-4 rad/s, a period near 42 600 s; ci and si are the cosine
    // and sine of the 55 deg inclination.
    const double r = 26378.1363, n = std::sqrt(398600.4415 / (r * r * r)), ci = std::cos(55.0 * M_PI / 180.0),
                 si = std::sin(55.0 * M_PI / 180.0);
    // The loop runs in absolute seconds so that each step adds exactly 60 s; 1.1 days give about
    // 1584 steps.
    for (double t = 60807.95 * 86400.0; t <= 60809.05 * 86400.0; t += 60.0) {
        // The argument of latitude is zero at the first record, so the orbit starts on the x axis
        // at its ascending node.
        const double u = n * (t - 60807.95 * 86400.0);
        // Each row is "day seconds-of-day x y z vx vy vz", with the seconds counted from the start
        // of the whole day.
        const double day = std::floor(t / 86400.0);
        // The position is the circle turned about x by the inclination, and the velocity is its
        // time derivative, of speed r n ≈ 3.89 km/s.
        out << day << ' ' << t - day * 86400.0 << ' ' << r * std::cos(u) << ' ' << r * std::sin(u) * ci << ' '
            << r * std::sin(u) * si << ' ' << -r * n * std::sin(u) << ' ' << r * n * std::cos(u) * ci << ' '
            << r * n * std::cos(u) * si << '\n';
    }
    return out.str();
}

// SetUp gives each test its own folder with the data folder linked and eph.txt written.
class MeasurementOptionsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::linkDataFolder(dir.path());
        test::writeFile(dir / "eph.txt", circularEphemeris());
    }
    test::ProgramResult run(const std::string& type, const std::string& output, const Args& options) {
        // The span runs from MJD 60808 to 60809 every 300 s, which is 289 epochs at most; only the
        // type and output name vary, and extra options follow the output name.
        Args args = {"60808", "300", "60809", "108", "30", "20", type, "10", "0", "0", "eph.txt", output};
        args.insert(args.end(), options.begin(), options.end());
        return test::runObservationProgram(args, dir.path());
    }
    test::TempDir dir;
};

TEST_F(MeasurementOptionsProgram, SameSeedSameFileOtherSeedOtherFile) {
    // Noise and bias settings are kept apart from the seed so that the three runs below differ
    // only in the seed and the file.
    const Args noisy = {"--noise", "angles=2,range=5,rate=1", "--bias", "range=10"};
    auto with = [&](const Args& seed) {
        Args a = noisy;
        a.insert(a.end(), seed.begin(), seed.end());
        return a;
    };
    const auto first = run("12", "a.txt", with({"--seed", "42"}));
    const auto again = run("12", "b.txt", with({"--seed", "42"}));
    const auto other = run("12", "c.txt", with({"--seed", "43"}));
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    // The effects line echoes every setting with its unit and the seed.
    EXPECT_NE(first.output.find("Measurement effects: none; noise angles 2 arcsec, range 5 m, rate 1 mm/s; bias "
                                "range 10 m; seed 42\n"),
              std::string::npos)
        << first.output;
    // The same seed must give byte-identical files, and a different seed must change at least one
    // byte.
    EXPECT_EQ(test::readFile(dir / "a.txt"), test::readFile(dir / "b.txt"));
    EXPECT_NE(test::readFile(dir / "a.txt"), test::readFile(dir / "c.txt"));
    // The geometric run prints no effects line.
    const auto plain = run("12", "d.txt", {});
    EXPECT_EQ(plain.output.find("Measurement effects"), std::string::npos);
}

TEST_F(MeasurementOptionsProgram, BadOptionValuesExit2NamingTheOptionAndWriteNothing) {
    const struct {
        Args options;
        const char* named;
    } cases[] = {
        {{"--weather", "1013.25,15"}, "--weather"},  {{"--weather", "-5,15,0.5"}, "--weather"},
        {{"--weather", "1013,15,2"}, "--weather"},   {{"--weather", "nan,15,0.5"}, "--weather"},
        {{"--noise", "distance=3"}, "--noise"},      {{"--ionosphere", "0,1,1,1,1,1,1,1,1"}, "--ionosphere"},
        {{"--laser"}, "--laser"},                    {{"--light-time", "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const auto result = run("12", "bad.txt", c.options);
        EXPECT_EQ(result.exitStatus, 2) << c.named;
        EXPECT_NE(result.output.find(std::string("option ") + c.named), std::string::npos) << result.output;
        // A refused option must stop the run before the output file is created.
        EXPECT_FALSE(fs::exists(dir / "bad.txt")) << c.named;
    }
}

// Type 11 with and without --aberration: the shift is the annual (about
// 20.5" times the sine of the angle to the Earth's apex) plus the diurnal
// aberration (at most 0.32"), so no shift exceeds 20.9" and the largest
// reaches a good part of 20.5".
TEST_F(MeasurementOptionsProgram, AnnualAberrationIsVisibleOnRightAscensionAndDeclination) {
    ASSERT_EQ(run("11", "geometric.txt", {}).exitStatus, 0);
    ASSERT_EQ(run("11", "apparent.txt", {"--aberration"}).exitStatus, 0);
    std::istringstream a(test::readFile(dir / "geometric.txt")), b(test::readFile(dir / "apparent.txt"));
    std::string la, lb;
    double largest = 0.0;
    int rows = 0;
    // Both files start with five header lines.
    for (int k = 0; k < 5; ++k) std::getline(a, la), std::getline(b, lb);
    // Rows are paired in order, and the loop stops at the shorter file.
    while (std::getline(a, la) && std::getline(b, lb)) {
        double day, sec, ra1, de1, ra2, de2;
        std::istringstream(la) >> day >> sec >> ra1 >> de1;
        std::istringstream(lb) >> day >> sec >> ra2 >> de2;
        const double d2r = M_PI / 180.0;
        // The angular separation comes from the spherical law of cosines; c is clamped to 1
        // because rounding can push it just above 1, where acos gives NaN.
        const double c = std::sin(de1 * d2r) * std::sin(de2 * d2r) +
                         std::cos(de1 * d2r) * std::cos(de2 * d2r) * std::cos((ra1 - ra2) * d2r);
        largest = std::max(largest, std::acos(std::min(1.0, c)) / d2r * 3600.0);
        ++rows;
    }
    // More than 20 rows keep both bounds from resting on a handful of epochs.
    ASSERT_GT(rows, 20);
    std::printf("[ info ] aberration shifts type 11 by up to %.2f arcsec over %d rows\n", largest, rows);
    EXPECT_LT(largest, 20.9);
    EXPECT_GT(largest, 10.0);
}

}  // namespace
}  // namespace navlo
