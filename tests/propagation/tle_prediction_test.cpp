// Orbit prediction of element catalogues: frames, times, failures, the
// ephemeris and epoch-state files, the progress bar and the element fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/text_fields.hpp"
#include "numeric/canonical_units.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/tle_catalogue.hpp"
#include "propagation/tle_prediction.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;

// ISS (ZARYA) of the active catalogue, epoch 2021-09-17 12:04:14 UTC.
const std::string kIss1 = "1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995";
const std::string kIss2 = "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900";
// A GPS satellite (deep space, 12-hour period).
const std::string kGps1 = "1 28129U 03058A   21260.07350081  .00000024  00000-0  00000+0 0  9998";
const std::string kGps2 = "2 28129  55.6432 210.3722 0104367 253.4296 105.4356  2.00564437131416";
// Decays about 50 minutes after its epoch (published verification set).
const std::string kDecay1 = "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534";
const std::string kDecay2 = "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708";
// Cannot be started (verification set: perturbed eccentricity out of range at the epoch).
const std::string kBad1 = "1 33334U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809";
const std::string kBad2 = "2 33334  68.4714 236.1303 5602877 123.7484 302.5767  0.00001000 67521";

TYPE_TLE entryOf(const std::string& line1, const std::string& line2) {
    TYPE_TLE e;
    e.line1 = padText(line1, kTleLineLength);
    e.line2 = padText(line2, kTleLineLength);
    EXPECT_FALSE(TLE_parse(e));
    return e;
}

Sgp4State teme(const TYPE_TLE& e, double minutes) {
    Sgp4Model model;
    EXPECT_EQ(model.init(tleMeanElements(e)), 0);
    Sgp4State s;
    EXPECT_EQ(model.propagate(minutes, s), 0);
    return s;
}

class TlePrediction : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetEarthState();
        resetTleModuleState();
    }
    void TearDown() override {
        test::resetEarthState();
        resetTleModuleState();
    }
    // Predicts with the console captured; returns the console text.
    std::string predict(std::vector<TYPE_TLE>& catalogue, const std::vector<double>& times, std::int32_t kind) {
        ConsoleCapture console;
        TLE_orbitPrediction(catalogue, times, kind, false, false);
        return console.text();
    }
};

// TEME rows are the model's states in canonical units; MJD and day-offset
// times give the same rows; a first time of exactly 10000 counts as days.
TEST_F(TlePrediction, TemeRowsFollowTheTimesInEitherForm) {
    std::vector<TYPE_TLE> byDays{entryOf(kIss1, kIss2), entryOf(kGps1, kGps2)};
    std::vector<TYPE_TLE> byMjd = byDays;
    predict(byDays, {1.5, 2.0}, kTleToTeme);
    for (std::size_t k = 0; k < byDays.size(); ++k) {
        const double epochMjd = tleEpochMjd(byDays[k]);
        std::vector<TYPE_TLE> one{byMjd[k]};
        predict(one, {epochMjd + 1.5, epochMjd + 2.0}, kTleToTeme);
        ASSERT_EQ(byDays[k].eph.size(), 2u);
        ASSERT_EQ(one[0].eph.size(), 2u);
        EXPECT_EQ(byDays[k].ephFrame, kTleFrameTeme);
        for (int j = 0; j < 2; ++j) {
            const Sgp4State s = teme(byDays[k], (1.5 + 0.5 * j) * 1440.0);
            EXPECT_NEAR(byDays[k].eph[j][0], epochMjd + 1.5 + 0.5 * j, 1e-11);
            EXPECT_NEAR(one[0].eph[j][0], epochMjd + 1.5 + 0.5 * j, 1e-11);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(byDays[k].eph[j][1 + c] * kDU, s.r[c], 1e-9);
                EXPECT_NEAR(byDays[k].eph[j][4 + c] * kVU, s.v[c], 1e-12);
                // An MJD holds the time to 1e-6 s: 1e-5 km at 8 km/s.
                EXPECT_NEAR(one[0].eph[j][1 + c] * kDU, s.r[c], 1e-5);
            }
        }
    }
    std::vector<TYPE_TLE> boundary{entryOf(kGps1, kGps2)};
    predict(boundary, {10000.0}, kTleToTeme);
    ASSERT_EQ(boundary[0].eph.size(), 1u);
    EXPECT_NEAR(boundary[0].eph[0][0], tleEpochMjd(boundary[0]) + 10000.0, 1e-8);
}

#ifdef NAVLO_HAVE_ERFA
// J2000 rows: the TEME state turned by the transpose of R3(ee) N P with the
// IAU 1976 precession and the IAU 1980 nutation of ERFA, ee = dpsi cos(eps).
TEST_F(TlePrediction, InertialRowsAreTemeTurnedByPrecessionNutationAndTheEquinoxEquation) {
    std::vector<TYPE_TLE> catalogue{entryOf(kIss1, kIss2), entryOf(kGps1, kGps2)};
    const std::vector<double> days{0.0, 0.37, 2.9};
    predict(catalogue, days, kTleToInertial);
    for (const TYPE_TLE& e : catalogue) {
        ASSERT_EQ(e.eph.size(), days.size());
        EXPECT_EQ(e.ephFrame, kTleFrameInertial);
        for (std::size_t j = 0; j < days.size(); ++j) {
            const Sgp4State s = teme(e, days[j] * 1440.0);
            // TT = UTC + 37 s + 32.184 s in 2021.
            const double mjdTt = e.eph[j][0] + 69.184 / 86400.0;
            double dpsi = 0.0, deps = 0.0, p[3][3], n[3][3], np[3][3];
            eraNut80(2400000.5, mjdTt, &dpsi, &deps);
            const double eps = eraObl80(2400000.5, mjdTt) + deps;
            eraPmat76(2400000.5, mjdTt, p);
            eraNumat(eraObl80(2400000.5, mjdTt), dpsi, deps, n);
            eraRxr(n, p, np);
            eraRz(dpsi * std::cos(eps), np);  // J2000 -> TEME
            double r[3] = {s.r[0], s.r[1], s.r[2]}, v[3] = {s.v[0], s.v[1], s.v[2]}, rj[3], vj[3];
            eraTrxp(np, r, rj);
            eraTrxp(np, v, vj);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(e.eph[j][1 + c] * kDU, rj[c], 1e-6) << e.satNum << " day " << days[j];
                // The frame's own turning (precession, nutation) adds below 1e-7 km/s.
                EXPECT_NEAR(e.eph[j][4 + c] * kVU, vj[c], 1e-7) << e.satNum << " day " << days[j];
            }
        }
    }
}
#endif

TEST_F(TlePrediction, ModelErrorsEndTheObjectAndSetTheStatus) {
    std::vector<TYPE_TLE> catalogue{entryOf(kDecay1, kDecay2), entryOf(kIss1, kIss2)};
    std::vector<double> days;
    for (int k = 0; k <= 12; ++k) days.push_back(k * 5.0 / 1440.0);  // 0 ... 60 min
    const std::string text = predict(catalogue, days, kTleToTeme);
    EXPECT_NE(text.find("WARNING: failed to calculate ephemeris. @TLE_orbitPrediction"), std::string::npos) << text;
    EXPECT_NE(text.find("satNum ="), std::string::npos);
    EXPECT_NE(text.find("SGP4 model error 6"), std::string::npos) << text;
    EXPECT_EQ(tleModuleState().tleStatus, kTlePropagationFailed);
    // The verification output holds 0 ... 50 min; 55 min fails.
    EXPECT_EQ(catalogue[0].eph.size(), 11u);
    EXPECT_EQ(catalogue[1].eph.size(), days.size());  // the next object goes on
}

TEST_F(TlePrediction, AnElementSetThatCannotStartEndsTheWholeCall) {
    std::vector<TYPE_TLE> catalogue{entryOf(kBad1, kBad2), entryOf(kIss1, kIss2)};
    const std::string text = predict(catalogue, {0.0, 1.0}, kTleToTeme);
    EXPECT_NE(text.find("# *** SGP4 Model Error ***"), std::string::npos) << text;
    EXPECT_TRUE(catalogue[0].eph.empty());
    EXPECT_TRUE(catalogue[1].eph.empty());
    EXPECT_EQ(tleModuleState().tleStatus, kTlePropagationFailed);
}

// A circular orbit 600 000 km from the Earth (n = sqrt(GM / a^3)) lies beyond
// the 500 000 km limit at every time.
TEST_F(TlePrediction, StatesBeyondTheLimitsAreRefused) {
    TYPE_TLE e = entryOf(kGps1, kGps2);
    const double aKm = 600000.0;
    e.meanMotion = std::sqrt(398600.5 / (aKm * aKm * aKm)) * 60.0;
    e.eccentricity = 0.0001;
    TLE_writeLines(e);
    ASSERT_FALSE(TLE_parse(e));
    std::vector<TYPE_TLE> catalogue{e};
    const std::string text = predict(catalogue, {0.0, 0.5}, kTleToTeme);
    EXPECT_NE(text.find("WARNING: got an unreasonable ephemeris. @TLE_orbitPrediction"), std::string::npos) << text;
    EXPECT_TRUE(catalogue[0].eph.empty());
}

class TleFilesOutput : public TlePrediction {
protected:
    void SetUp() override {
        TlePrediction::SetUp();
        // The data folder of the run folder serves the frame conversion.
        test::linkDataFolder(dir_.path());
        folder_.emplace(dir_.path());
    }
    void TearDown() override {
        folder_.reset();
        TlePrediction::TearDown();
    }
    test::TempDir dir_;
    std::optional<test::WorkingFolder> folder_;
};

// Calendar fields: 2021-09-17 is MJD 59474; a time of 12:59:59.6 rounds to
// 13:00:00 (the rounding carries into the minute and hour).
TEST_F(TleFilesOutput, SavedEphemerisReadsBackWithItsCalendarFields) {
    TYPE_TLE e = entryOf(kIss1, kIss2);
    e.eph = {{59474.0 + (12 * 3600 + 59 * 60 + 59.6) / 86400.0, 1.1, -0.2, 0.3, 0.01, 0.9, -0.05},
             {59474.75, -1.1, 0.2, -0.3, -0.01, -0.9, 0.05},
             {59474.0 + 86399.7 / 86400.0, 0.5, 0.5, 0.5, 0.1, 0.1, 0.1}};
    TLE_saveEph(e, "eph.txt");
    std::ifstream in("eph.txt");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(22, 19), "2021-09-17 13:00:00");
    EXPECT_EQ(lines[1].substr(22, 19), "2021-09-17 18:00:00");
    EXPECT_EQ(lines[2].substr(22, 19), "2021-09-18 00:00:00");
    EXPECT_EQ(lines[0].size(), 2 + 18 + 2 + 19 + 3 * 20 + 3 * 20u);
    TYPE_TLE back;
    TLE_readEph(back, "eph.txt");
    ASSERT_EQ(back.eph.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(back.eph[j][0], e.eph[j][0], 5e-11);  // F18.10
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(back.eph[j][c] * kDU, e.eph[j][c] * kDU, 5e-6);   // F18.5 km
        for (int c = 4; c <= 6; ++c) EXPECT_NEAR(back.eph[j][c] * kVU, e.eph[j][c] * kVU, 5e-11);  // F18.10
    }
    ConsoleCapture console;
    TYPE_TLE empty;
    TLE_saveEph(empty, "none.txt");
    EXPECT_NE(console.text().find("WARNING: no data in TLE%eph. @subroutine TLE_saveEph"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("none.txt"));
    test::writeFile(dir_ / "blank.txt", "");
    TLE_readEph(back, "blank.txt");
    EXPECT_TRUE(back.eph.empty());
    EXPECT_NE(console.text().find("Warning: failed to read eph for TLE as file is empty."), std::string::npos);
}

// The epoch states: position and velocity of the J2000 prediction at t = 0,
// the ballistic coefficient Cd A / m = 2 B* / rho0 m^2/kg with the model's
// reference density rho0 = 0.15696615 kg/m^2 per Earth radius; the Keplerian file's semi-major
// axis from the vis-viva equation of that state (GM = 398600.4415 km^3/s^2).
TEST_F(TleFilesOutput, EpochStatesAndElementsFiles) {
    std::vector<TYPE_TLE> catalogue{entryOf(kIss1, kIss2), entryOf(kGps1, kGps2)};
    std::vector<TYPE_TLE> predicted = catalogue;
    predict(predicted, {0.0}, kTleToInertial);
    {
        ConsoleCapture console;
        TLE_savePV0(catalogue, kTleToInertial);
        EXPECT_NE(console.text().find("PV0s of TLEs are saved into"), std::string::npos);
    }
    std::ifstream pv("files/output/TLEPV0.txt");
    std::string line;
    for (std::size_t k = 0; k < catalogue.size(); ++k) {
        ASSERT_TRUE(std::getline(pv, line));
        std::istringstream fields(line);
        std::string number, date, time;
        double mjd = 0.0, x[6] = {}, ballistic = 0.0;
        fields >> number >> mjd >> date >> time >> x[0] >> x[1] >> x[2] >> x[3] >> x[4] >> x[5] >> ballistic;
        EXPECT_EQ(std::stoi(number), catalogue[k].satNum);
        EXPECT_EQ(number.size(), 5u);
        EXPECT_NEAR(mjd, tleEpochMjd(catalogue[k]), 1e-10);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(x[c], predicted[k].eph[0][1 + c] * kDU, 1e-5);
        for (int c = 3; c < 6; ++c) EXPECT_NEAR(x[c], predicted[k].eph[0][1 + c] * kVU, 1e-10);
        const double rho0 = 0.15696615;  // kg/m^2 per Earth radius, the model's reference density
        EXPECT_NEAR(ballistic, 2.0 * catalogue[k].bStar / rho0, 2e-6 * std::abs(ballistic));  // rho0 to 8 digits
        ASSERT_EQ(catalogue[k].eph.size(), 1u);
    }

    TLE_saveKepler0(catalogue, true);
    std::ifstream kep("files/output/TLEkpl0.txt");
    for (std::size_t k = 0; k < catalogue.size(); ++k) {
        ASSERT_TRUE(std::getline(kep, line));
        std::istringstream fields(line);
        std::string number, date, time;
        double mjd = 0.0, aKm = 0.0, e = 0.0, iDeg = 0.0;
        fields >> number >> mjd >> date >> time >> aKm >> e >> iDeg;
        const auto& row = predicted[k].eph[0];
        const double r = std::hypot(row[1], row[2], row[3]) * kDU;
        const double v = std::hypot(row[4], row[5], row[6]) * kVU;
        EXPECT_NEAR(aKm, 1.0 / (2.0 / r - v * v / 398600.4415), 1e-4);
        // Osculating in J2000 against mean in TEME of 2021: the equator of date
        // has turned by about 0.13 degrees since 2000.
        EXPECT_NEAR(iDeg, catalogue[k].inclination * kDegreesPerRadian, 0.3);
    }
}

// With save, each store goes to files/output/ephTLE/Eph_<5-digit number>.txt
// (the folder is made when missing); with freeAfter the store is released.
TEST_F(TleFilesOutput, PredictionSavesAndReleasesStores) {
    std::vector<TYPE_TLE> catalogue{entryOf(kIss1, kIss2), entryOf(kGps1, kGps2)};
    {
        ConsoleCapture quiet;
        TLE_orbitPrediction(catalogue, {0.0, 0.5, 1.0}, kTleToTeme, true, true);
    }
    for (const TYPE_TLE& e : catalogue) {
        EXPECT_TRUE(e.eph.empty());
        char name[64];
        std::snprintf(name, sizeof name, "files/output/ephTLE/Eph_%05d.txt", e.satNum);
        TYPE_TLE back;
        TLE_readEph(back, name);
        ASSERT_EQ(back.eph.size(), 3u) << name;
        const Sgp4State s = teme(e, 720.0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.eph[1][1 + c] * kDU, s.r[c], 1e-5);  // F18.5 km
    }
}

TEST(TleProgressBar, DrawsTheShareDoneAndEndsTheLineAtTheTotal) {
    ConsoleCapture console;
    CLS_CMD_PROGRESS bar(3, 40, "objects ");  // trailing blanks of the title are dropped
    bar.update(1);
    bar.update(2);
    bar.update(5);  // capped at the total
    const std::string expected =
        "objects[#############___________________________]  33.33%\r"
        "objects[###########################_____________]  66.67%\r"
        "objects[########################################] 100.00%\n";
    EXPECT_EQ(console.text(), expected);
}

// An element set fitted to the ephemeris of another, from a start with every
// element off, gives back the generating element lines' values to within a
// few units of their last written digit: the ISS (B* fitted too) over 6 hours
// and a GPS satellite (B* = 0 stays out of the fit, deep space) over a day.
TEST_F(TlePrediction, FitRecoversTheElementsThatMadeTheReference) {
    struct Case {
        std::string line1, line2;
        double spanDays;
    };
    for (const Case& c : {Case{kIss1, kIss2, 0.25}, Case{kGps1, kGps2, 1.0}}) {
        const TYPE_TLE truth = entryOf(c.line1, c.line2);
        std::vector<TYPE_TLE> generator{truth};
        std::vector<double> days;
        for (int k = 0; k < 24; ++k) days.push_back(k * c.spanDays / 24.0);
        predict(generator, days, kTleToInertial);
        ASSERT_EQ(generator[0].eph.size(), days.size());

        TYPE_TLE start = truth;
        start.inclination += 0.01 * kRadiansPerDegree;
        start.raan -= 0.02 * kRadiansPerDegree;
        start.eccentricity += 2e-5;
        start.argPerigee += 2.0 * kRadiansPerDegree;
        start.meanAnomaly -= 1.9 * kRadiansPerDegree;
        start.meanMotion *= 1.0 + 2e-6;
        TLE_writeLines(start);
        {
            ConsoleCapture quiet;
            TLE_fit(start, generator[0].eph);
        }
        EXPECT_EQ(tleModuleState().tleStatus, 0);
        EXPECT_TRUE(start.eph.empty());
        TYPE_TLE fitted = start;
        ASSERT_FALSE(TLE_parse(fitted));
        const double degree = kRadiansPerDegree;
        EXPECT_NEAR(fitted.inclination, truth.inclination, 3e-4 * degree) << truth.satNum;
        EXPECT_NEAR(fitted.raan, truth.raan, 3e-4 * degree) << truth.satNum;
        EXPECT_NEAR(fitted.eccentricity, truth.eccentricity, 3e-7) << truth.satNum;
        EXPECT_NEAR(std::remainder(fitted.argPerigee + fitted.meanAnomaly - truth.argPerigee - truth.meanAnomaly,
                                   2 * M_PI),
                    0.0, 3e-4 * degree)
            << truth.satNum;
        EXPECT_NEAR(fitted.meanMotion, truth.meanMotion, 3e-8 * 2 * M_PI / 1440.0) << truth.satNum;
        if (truth.bStar == 0.0) {
            EXPECT_EQ(fitted.bStar, 0.0);
        }
    }
}

}  // namespace
}  // namespace navlo
