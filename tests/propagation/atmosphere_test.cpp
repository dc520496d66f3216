// Density tables of the data folder and the exponential shell of the drag
// model. References: the U.S. Standard Atmosphere 1976 published densities
// (30-80 km and its 1000 K thermosphere), Jacchia's 90 km boundary density, and
// the table records themselves for the shell that prepareAtmosphere selects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "propagation/atmosphere.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;

struct TableRecord {
    double heightKm, density, scaleHeightKm;
};

// Reads a table of the data folder: 10-character label, density, scale height.
std::vector<TableRecord> readTable(std::int32_t apClass, std::int32_t f107Class) {
    std::ifstream in(densityTableName(apClass, f107Class));
    std::vector<TableRecord> records;
    std::string line;
    double height = kTableBaseHeightKm;
    while (std::getline(in, line)) {
        TableRecord r{height, 0.0, 0.0};
        r.density = std::stod(line.substr(10, 17));
        r.scaleHeightKm = std::stod(line.substr(27));
        records.push_back(r);
        height += kTableHeightStepKm;
    }
    return records;
}

std::size_t recordOf(double heightKm) { return static_cast<std::size_t>((heightKm - 30.0) / 10.0); }

constexpr std::int32_t kApClasses[] = {5, 10, 15};
constexpr std::int32_t kF107Classes[] = {70, 90, 110, 130, 150, 170, 190, 210, 230};

TEST(DensityTables, EveryClassHasItsFileFrom30To1500KmWithDensityFallingWithHeight) {
    for (std::int32_t ap : kApClasses) {
        for (std::int32_t f : kF107Classes) {
            const auto table = readTable(ap, f);
            ASSERT_EQ(table.size(), 148u) << densityTableName(ap, f);
            for (std::size_t i = 1; i < table.size(); ++i) {
                EXPECT_LT(table[i].density, table[i - 1].density) << densityTableName(ap, f) << " " << table[i].heightKm;
                EXPECT_GT(table[i].scaleHeightKm, 0.0);
            }
        }
    }
}

TEST(DensityTables, DensityGrowsWithSolarFluxAndGeomagneticIndexInTheThermosphere) {
    // From 150 km up to 1300 km; above that, at the lowest flux, the hydrogen of
    // a cooler exosphere makes the density fall slightly with Ap (by design of
    // the model), and below 90 km the profile does not depend on either index.
    for (std::size_t i = recordOf(150.0); i <= recordOf(1300.0); ++i) {
        for (std::int32_t ap : kApClasses) {
            for (std::size_t k = 1; k < std::size(kF107Classes); ++k) {
                EXPECT_GT(readTable(ap, kF107Classes[k])[i].density, readTable(ap, kF107Classes[k - 1])[i].density)
                    << "Ap " << ap << " F10.7 " << kF107Classes[k] << " record " << i;
            }
        }
        for (std::int32_t f : {70, 150, 230}) {
            EXPECT_GT(readTable(10, f)[i].density, readTable(5, f)[i].density);
            EXPECT_GT(readTable(15, f)[i].density, readTable(10, f)[i].density);
        }
    }
    for (double h : {30.0, 60.0, 80.0, 90.0}) {
        EXPECT_EQ(readTable(5, 70)[recordOf(h)].density, readTable(15, 230)[recordOf(h)].density) << h;
    }
}

TEST(DensityTables, LowerLayersFollowTheStandardAtmosphereAndJacchiasBoundary) {
    // U.S. Standard Atmosphere 1976, geometric heights (kg/m^3), and Jacchia's
    // 3.46e-9 g/cm^3 at 90 km.
    const struct {
        double heightKm, density, relTolerance;
    } published[] = {{30, 1.8410e-2, 1e-4}, {40, 3.9957e-3, 1e-4}, {50, 1.0269e-3, 1e-4},
                     {60, 3.0968e-4, 1e-4}, {70, 8.2829e-5, 1e-4}, {80, 1.8458e-5, 1e-4},
                     {90, 3.46e-6, 1e-9}};
    const auto table = readTable(15, 130);
    for (const auto& p : published) {
        EXPECT_NEAR(table[recordOf(p.heightKm)].density, p.density, p.relTolerance * p.density) << p.heightKm;
    }
    // Isothermal check of the scale height near 80 km: RT/(Mg) = 5.7-6.4 km for 196-214 K.
    EXPECT_NEAR(table[recordOf(80.0)].scaleHeightKm, 6.1, 0.5);
}

TEST(DensityTables, ThermosphereIsWithin30PercentOfTheStandardAtmosphereAt1000K) {
    // The class F10.7 = 150, Ap = 15 has an exospheric temperature near 1060 K;
    // the 1976 standard thermosphere (1000 K) gives 2.541e-10 at 200 km,
    // 2.803e-12 at 400 km and 3.561e-15 kg/m^3 at 1000 km.
    const auto table = readTable(15, 150);
    for (const auto& [h, rho] : {std::pair{200.0, 2.541e-10}, std::pair{400.0, 2.803e-12}, std::pair{1000.0, 3.561e-15}}) {
        EXPECT_NEAR(table[recordOf(h)].density / rho, 1.0, 0.3) << h << " km";
    }
}

class Atmosphere : public test::DiagnosticsFixture {
protected:
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetAtmosphere();
    }
    void TearDown() override {
        resetAtmosphere();
        test::DiagnosticsFixture::TearDown();
    }
};

TEST_F(Atmosphere, IndicesSelectTheirClassesWithWarningsOutsideThem) {
    const char* apLine = "Ap value error, which should be 5, 10 or 15.";
    const char* fLine = "F10.7 value error, which should be between 60 and 240.";
    const struct {
        double F107, Ap;
        std::int32_t f107Class, apClass;
        bool fWarning, apWarning;
    } cases[] = {
        {59.0, 15.0, 70, 15, true, false},   {60.0, 5.0, 70, 5, false, false},    {79.99, 10.0, 70, 10, false, false},
        {80.0, 15.0, 90, 15, false, false},  {130.0, 15.0, 130, 15, false, false}, {139.99, 7.0, 130, 15, false, true},
        {239.99, 15.0, 230, 15, false, false}, {240.0, 15.0, 230, 15, false, false}, {240.5, 0.0, 230, 15, true, true},
    };
    for (const auto& c : cases) {
        resetAtmosphere();
        ConsoleCapture console;
        prepareAtmosphere(400.0, c.F107, c.Ap);
        const AtmosphereState& s = atmosphereState();
        EXPECT_EQ(s.f107Class, c.f107Class) << "F10.7 " << c.F107;
        EXPECT_EQ(s.apClass, c.apClass) << "Ap " << c.Ap;
        EXPECT_EQ(console.text().find(fLine) != std::string::npos, c.fWarning) << c.F107 << "\n" << console.text();
        EXPECT_EQ(console.text().find(apLine) != std::string::npos, c.apWarning) << c.Ap << "\n" << console.text();
        // The shell's density is the table record of its class (kept unit).
        EXPECT_DOUBLE_EQ(s.rho0, readTable(c.apClass, c.f107Class)[recordOf(400.0)].density * kDensityKeptPerKgM3);
    }
}

TEST_F(Atmosphere, HeightSelectsTheShellBelowItClippedToTheTableEnds) {
    const struct {
        double heightKm, shellKm;
    } cases[] = {{400.0, 400.0}, {409.9, 400.0}, {1499.0, 1490.0}, {1500.0, 1500.0},
                 {2500.0, 1500.0}, {39.0, 30.0}, {5.0, 30.0}, {-80.0, 30.0},
                 {std::nan(""), 30.0}, {-HUGE_VAL, 30.0}, {HUGE_VAL, 1500.0}};
    const auto table = readTable(15, 130);
    for (const auto& c : cases) {
        resetAtmosphere();
        prepareAtmosphere(c.heightKm, 130.0, 15.0);
        const AtmosphereState& s = atmosphereState();
        const TableRecord& record = table[recordOf(c.shellKm)];
        EXPECT_DOUBLE_EQ(s.rho0, record.density * kDensityKeptPerKgM3) << c.heightKm;
        EXPECT_DOUBLE_EQ(s.H, record.scaleHeightKm / kDU) << c.heightKm;
        // The reference shell is the height of the record used.
        EXPECT_NEAR(s.R0, 1.0 + c.shellKm / kDU, 1e-15) << c.heightKm;
    }
}

TEST_F(Atmosphere, ShellIsChosenOnceAndLaterCallsKeepIt) {
    prepareAtmosphere(400.0, 130.0, 15.0);
    const AtmosphereState first = atmosphereState();
    ConsoleCapture console;
    prepareAtmosphere(800.0, 30.0, 7.0);  // would warn twice if it were evaluated
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(atmosphereState().R0, first.R0);
    EXPECT_EQ(atmosphereState().rho0, first.rho0);
}

TEST_F(Atmosphere, MissingOrShortTableStopsNamingTheFile) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "NAVLO/files/nrlmsise00_tarvo");
    test::writeFile(dir / "NAVLO/files/nrlmsise00_tarvo/Ap=15_F10.7=130.txt",
                    "    30 km   1.84101704E-02       6.5026\n    40 km   3.99567814E-03       6.8582\n");
    test::WorkingFolder folder(dir.path());
    std::string console = test::consoleOfStop([] { prepareAtmosphere(400.0, 90.0, 15.0); });
    EXPECT_NE(console.find("NAVLO/files//nrlmsise00_tarvo/Ap=15_F10.7=090.txt: file not found"), std::string::npos)
        << console;
    test::resetDiagnostics();
    console = test::consoleOfStop([] { prepareAtmosphere(400.0, 130.0, 15.0); });
    EXPECT_NE(console.find("Ap=15_F10.7=130.txt, line 3: file ends before the record of 400 km"), std::string::npos)
        << console;
    EXPECT_FALSE(atmosphereState().prepared);
    // Heights up to 49 km need only the first two records.
    prepareAtmosphere(45.0, 130.0, 15.0);
    EXPECT_DOUBLE_EQ(atmosphereState().rho0, 3.99567814E-03 * kDensityKeptPerKgM3);
}

// Point at height above the equator, in the direction at angle lon (rad) from +x.
Vec3 equatorPoint(double radius, double lon) { return {radius * std::cos(lon), radius * std::sin(lon), 0.0}; }

TEST_F(Atmosphere, DensityIsTheShellValueOnTheEquatorialShellAndPeaks30DegreesEastOfTheSun) {
    prepareAtmosphere(400.0, 130.0, 15.0);
    const AtmosphereState& s = atmosphereState();
    const Vec3 sun = {23000.0, 0.0, 0.0};
    const double shell = s.R0 * 1.000842459983151;  // equatorial radius of the shell
    constexpr double kPi = 3.141592653589793;
    // Perpendicular to the bulge (30 deg east of the Sun, so at 120 deg): the table value.
    EXPECT_NEAR(densityAt(equatorPoint(shell, 120.0 * kRadiansPerDegree), sun), s.rho0, 1e-13 * s.rho0);
    // Under the bulge 1.3 times, opposite it 0.7 times that value.
    EXPECT_NEAR(densityAt(equatorPoint(shell, kPi / 6.0), sun), 1.3 * s.rho0, 1e-13 * s.rho0);
    EXPECT_NEAR(densityAt(equatorPoint(shell, kPi / 6.0 + kPi), sun), 0.7 * s.rho0, 1e-13 * s.rho0);
    // The maximum along the equator lies at +30 deg, not at the Sun or west of it.
    double best = -1.0, bestLon = 0.0;
    for (int deg = -180; deg < 180; ++deg) {
        const double rho = densityAt(equatorPoint(shell, deg * kRadiansPerDegree), sun);
        if (rho > best) best = rho, bestLon = deg;
    }
    EXPECT_EQ(bestLon, 30.0);
    // One table scale height up (at the side perpendicular to the bulge) the
    // density falls by exp(-H/(H + 0.05 (shell + H - R0))).
    const double up = shell + s.H;
    const double expected = s.rho0 * std::exp(-s.H / (0.05 * (up - s.R0) + s.H));
    EXPECT_NEAR(densityAt(equatorPoint(up, 120.0 * kRadiansPerDegree), sun), expected, 1e-12 * expected);
}

TEST_F(Atmosphere, DensityStaysFiniteAndGrowsSteadilyFarBelowTheShell) {
    // 0.05 (r - R0) + H vanishes 20 scale heights below the shell: the density
    // must not blow up there nor turn to zero beneath it.
    prepareAtmosphere(200.0, 130.0, 15.0);  // H about 30 km: 30 H stays above the centre
    const AtmosphereState& s = atmosphereState();
    ASSERT_GT(s.R0 - 30.0 * s.H, 0.5);
    const Vec3 sun = {0.0, 23000.0, 0.0};
    double previous = 0.0;
    for (double below = 0.0; below <= 30.0; below += 0.5) {
        const double rho = densityAt({s.R0 * 1.000842459983151 - below * s.H, 0.0, 0.0}, sun);
        EXPECT_TRUE(std::isfinite(rho)) << below;
        EXPECT_GT(rho, previous) << below << " scale heights below";
        previous = rho;
    }
}

}  // namespace
}  // namespace navlo
