// Closed loop with realistic measurements: observations simulated with light
// time, troposphere, refraction, noise (5 m, 2") and a 10 m range bias (set
// on the access lines of the scenario's accesses file); the fit with the same
// effects and the range bias estimated recovers the orbit and the bias within
// three standard deviations, and the fit without the effects is visibly worse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "access/scenario.hpp"
#include "access/scenario_files.hpp"
#include "diagnostics/call_chain.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "od/batch_od.hpp"
#include "propagation/atmosphere.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

const std::string kSatellite =
    "1\n1\nsat1\nMJD\n60000.0 0.0\nKepler\n7000.0 0.0012 97.8 30.0 40.0 50.0\n0.0 0.02 2.2 0.02 15.0 130.0\n"
    "2 0 0 0 0 0 0 0 0\n";
const std::string kGuess = "7003.0 0.0009 97.83 30.02 39.0 51.03";
const std::string kRadarEffects = "--light-time --troposphere --refraction --noise angles=2,range=5,rate=5";
const std::string kOpticalEffects = "--light-time --refraction --noise angles=2";

class RealisticMeasurementOd : public test::DiagnosticsFixture {
protected:
    test::TempDir dir;
    std::unique_ptr<test::WorkingFolder> folder;

    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetSatelliteScenario();
        resetOrbitDetermination();
        resetAtmosphere();
        test::linkDataFolder(dir.path());
        folder = std::make_unique<test::WorkingFolder>(dir.path());
        test::writeFile("scenario.txt", "60000.0 0.0\n30.0\n2880\n3\nrealistic measurements\n");
        test::writeFile("satellites.txt", kSatellite);
        test::writeFile("stations.txt", "2\n1\nradar\n116.3 39.9 50.0\n2\ntelescope\n-70.7 -30.2 2200.0\n");
        // Only the first access carries the 10 m range bias, and its effects differ from the
        // second's; the fixed, distinct seeds make the simulated noise reproducible and
        // independent between the two accesses.
        test::writeFile("accesses.txt", "2\n1 12 102 101 1 1 " + kRadarEffects + " --bias range=10 --seed 11\n" +
                                            "2 16 102 101 1 2 " + kOpticalEffects + " --seed 12\n");
        TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        test::ConsoleCapture quiet;
        ss.satelliteScenario_init("scenario.txt");
        ss.addSatFromFile("satellites.txt");
        addStationFromFile(ss, "stations.txt");
        addAccessFromFile(ss, "accesses.txt");
        ss.satelliteScenario_predictOrbits(1, {1});
        simulate(ss);
        // The satellite's state after prediction and simulation is the reference both fits are
        // judged against, in the same element form that fit() converts with ns2cart.
        truth_ = ss.satellite(1).state;
    }
    // The working folder is released before the shared scenario, OD and atmosphere state are
    // reset, the reverse of SetUp's order.
    void TearDown() override {
        folder.reset();
        resetSatelliteScenario();
        resetOrbitDetermination();
        resetAtmosphere();
        test::DiagnosticsFixture::TearDown();
    }

    // Fits from the perturbed elements with the given extra settings; returns
    // the position error at the epoch, metres.
    double fit(const std::string& extraSettings) {
        TYPE_SATELLITE& sat = satelliteScenario().satellite(1);
        std::istringstream in(kGuess);
        State6 kep{};
        for (double& v : kep) in >> v;
        // Overwriting the state with the guess, converted from Keplerian to canonical to
        // nonsingular elements, makes every call start from the same point even after an earlier
        // fit moved it.
        sat.state = kep2ns(kepToCanonical(kep));
        // Without this reset a second fit would start from the first fit's settings and estimates.
        resetOrbitDetermination();
        test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 1 2\neph_nStep = 0\n" +
                                      extraSettings);
        test::ConsoleCapture console;
        TYPE_ODSCENARIO& od = odScenario();
        od.initializeFromFileOD("od.txt");
        od.loadObsData();
        od.orbitDetermination();
        console_ = console.text();
        // EXPECT rather than ASSERT, so a failed run still returns its error and the caller's
        // checks report it.
        EXPECT_EQ(callChainState().errCode, 0) << console_;
        const State6 a = ns2cart(truth_), b = ns2cart(sat.state);
        // The difference is in canonical distance units; kDU scales it to kilometres and 1e3 to
        // metres.
        return norm3({a[0] - b[0], a[1] - b[1], a[2] - b[2]}) * kDU * 1e3;
    }

    State6 truth_{};
    std::string console_;
};

TEST_F(RealisticMeasurementOd, SameEffectsRecoverOrbitAndRangeBiasWithinThreeSigma) {
    const TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ASSERT_GT(ss.access[0].nData, 20);
    ASSERT_GT(ss.access[1].nData, 20);
    const double errorWithEffects = fit("measurement_effects_1 = " + kRadarEffects + "\nmeasurement_effects_2 = " +
                                        kOpticalEffects + "\nestimate_range_bias = 1\n");
    const TYPE_ODSCENARIO& od = odScenario();
    // Seven parameters are the six elements plus the single range bias.
    ASSERT_EQ(od.nX, 7);
    ASSERT_EQ(od.biasParameters.size(), 1u);
    const State6& estimate = satelliteScenario().satellite(1).state;
    for (int k = 0; k < 6; ++k) {
        // P is the 7x7 covariance stored row by row, so element k's variance sits at k*7+k.
        EXPECT_LT(std::fabs(estimate[k] - truth_[k]), 3.0 * std::sqrt(od.P[k * 7 + k])) << "element " << k;
    }
    // Index 48 is 6*7+6, the bias variance; the bias and its sigma are converted from distance
    // units to metres like the position error.
    const double biasM = od.x[6] * kDU * 1e3, biasSigmaM = std::sqrt(od.P[48]) * kDU * 1e3;
    EXPECT_LT(std::fabs(biasM - 10.0), 3.0 * biasSigmaM) << biasM << " +- " << biasSigmaM;
    // A sigma under 3 m keeps the three-sigma check from passing only because the uncertainty is
    // wide.
    EXPECT_LT(biasSigmaM, 3.0);
    EXPECT_NE(console_.find("range bias of station 1 (radar): "), std::string::npos) << console_;

    // The same data fitted as geometric observations, without the bias.
    for (TYPE_ACCESS& access : satelliteScenario().access) access.effects = {};
    const double errorWithoutEffects = fit("");
    std::printf("[ info ] position error at the epoch: %.2f m with the effects modelled (bias %.2f +- %.2f m), "
                "%.2f m without\n",
                errorWithEffects, biasM, biasSigmaM, errorWithoutEffects);
    // The unmodelled fit must be clearly worse, at least three times the error and over 10 m, yet
    // under 5 km, so it still converges to a nearby orbit.
    EXPECT_GT(errorWithoutEffects, 3.0 * errorWithEffects);
    EXPECT_GT(errorWithoutEffects, 10.0);
    EXPECT_LT(errorWithoutEffects, 5000.0);
}

}  // namespace
}  // namespace navlo
