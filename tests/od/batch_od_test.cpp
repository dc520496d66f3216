// Batch orbit determination: settings, observation files, the estimator and
// closed-loop estimation. The closed loops simulate the observations with the
// scenario's own computation for the true orbit and start the estimation from
// elements perturbed by several km; the true state is the reference.
#include "od/batch_od.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "access/scenario.hpp"
#include "access/scenario_files.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/text_fields.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "od/least_squares.hpp"
#include "propagation/atmosphere.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// Default scenario settings for most tests. The fourth line picks the element type: 1 selects
// Keplerian elements (see the Keplerian test), so this value sends setElements and cartesianOf
// down their kep2ns/ns2cart branch.
constexpr const char* kScenarioSettings = "60000.0 0.0\n60.0\n1440\n3\nbatch OD test\n";
// Two numbered station blocks, read by addStationFromFile. The accesses strings below refer to
// these stations.
constexpr const char* kStations = "2\n1\nstation1\n116.3 39.9 50.0\n2\nstation2\n-70.7 -30.2 2200.0\n";

// Builds a satellites file: the count, then for each satellite a block numbered from 1 and named
// sat1, sat2 and so on, at the scenario's epoch, with its Kepler line followed by two fixed lines.
// DragParameterIsEstimated finds those two fixed lines by their exact text, so changing them here
// makes its replace throw std::out_of_range.
std::string satellitesFile(const std::vector<std::string>& elementLines) {
    std::string text = std::to_string(elementLines.size()) + "\n";
    for (std::size_t k = 0; k < elementLines.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        text += n + "\nsat" + n + "\nMJD\n60000.0 0.0\nKepler\n" + elementLines[k] +
                "\n0.0 0.02 2.2 0.02 15.0 130.0\n2 0 0 0 0 0 0 0 0\n";
    }
    return text;
}

// The true elements that the simulated observations come from. The guess below differs in every
// value, and the noise-free loop asserts that its position is more than 3 km from the truth.
const std::string kTruth = "7000.0 0.0012 97.8 30.0 40.0 50.0";
const std::string kGuess = "7003.0 0.0009 97.83 30.02 39.0 51.03";  // several km off

// Each test works on the process-wide scenario, OD and atmosphere objects, reached through
// satelliteScenario(), odScenario() and atmosphereState(). They are therefore reset both before
// and after every test, so no state leaks between tests.
class BatchOdTest : public test::DiagnosticsFixture {
protected:
    test::TempDir dir;
    std::unique_ptr<test::WorkingFolder> folder;  // a fresh folder that sees the data folder NAVLO/

    // The data folder is linked into the temporary directory before the WorkingFolder is created
    // on it.
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetSatelliteScenario();
        resetOrbitDetermination();
        resetAtmosphere();
        test::linkDataFolder(dir.path());
        folder = std::make_unique<test::WorkingFolder>(dir.path());
    }
    // Teardown runs in reverse order: the working folder is released first, then the shared
    // objects are emptied, and the base fixture goes last.
    void TearDown() override {
        folder.reset();
        resetSatelliteScenario();
        resetOrbitDetermination();
        resetAtmosphere();
        test::DiagnosticsFixture::TearDown();
    }

    // Builds the scenario from its files (satellites from `satellites`).
    void buildScenario(const std::string& satellites, const std::string& accesses,
                       const std::string& scenarioSettings = kScenarioSettings) {
        // The four files are written first, then read in dependency order. The settings come
        // first, then satellites and stations, and last the accesses, which name both.
        test::writeFile("scenario.txt", scenarioSettings);
        test::writeFile("satellites.txt", satellites);
        test::writeFile("stations.txt", kStations);
        test::writeFile("accesses.txt", accesses);
        TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        test::ConsoleCapture quiet;
        ss.satelliteScenario_init("scenario.txt");
        ss.addSatFromFile("satellites.txt");
        addStationFromFile(ss, "stations.txt");
        addAccessFromFile(ss, "accesses.txt");
    }

    // Observations of every access for the satellites' current states.
    static void simulateAll() {
        TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        std::vector<std::int32_t> all;
        for (std::int32_t k = 1; k <= ss.nSat; ++k) all.push_back(k);
        test::ConsoleCapture quiet;
        ss.satelliteScenario_predictOrbits(ss.nSat, all);
        simulate(ss);
    }

    // Replaces satellite k's initial elements (as its file line would).
    static void setElements(std::int32_t k, const std::string& line) {
        std::istringstream in(line);
        State6 kep{};
        for (double& v : kep) in >> v;
        TYPE_SATELLITE& sat = satelliteScenario().satellite(k);
        sat.state = sat.eleType == kEleKeplerian ? kepToCanonical(kep) : kep2ns(kepToCanonical(kep));
    }

    // Base settings: satellite 1, both stations, both accesses, batch method, no drag or SRP
    // parameters. The extra text is appended after them. An extra key that repeats a base key is
    // refused as given again, so DragParameterIsEstimated edits keyDrag in place instead.
    static void writeSettings(const std::string& extra) {
        test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\nstation_num = 2\nstation_NO = 1 2\n"
                                  "access_num = 2\naccess_NO = 1 2\nkeyDrag = 0\nkeySRP = 0\nmethod = batch\n"
                                  "eph_nStep = 0\nerrStd_nsg1 = 1.0 0.01 0.01 0.001 0.001 0.01\n" +
                                      extra);
    }

    // Returns the captured console text, so assertions can print it when they fail.
    static std::string runQuietly(const std::function<void()>& action) {
        test::ConsoleCapture console;
        action();
        return console.text();
    }
};

// Cartesian state in canonical units. Multiplying by kDU gives km and by kVU gives km/s, which is
// how the tests turn differences into metres and mm/s.
State6 cartesianOf(std::int32_t k) {
    const TYPE_SATELLITE& sat = satelliteScenario().satellite(k);
    return sat.eleType == kEleKeplerian ? kep2cart(sat.state) : ns2cart(sat.state);
}

// ---------------------------------------------------------------------------
// Closed loops.

TEST_F(BatchOdTest, NoiseFreeClosedLoopReturnsTheTrueState) {
    // Two accesses, the second field being the observation type: access 1 has type 17 and access 2
    // has type 11.
    buildScenario(satellitesFile({kTruth}), "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
    simulateAll();
    const State6 truth = cartesianOf(1);
    // Both accesses need more than a handful of rows for the six elements to be determined by the
    // fit.
    ASSERT_GT(satelliteScenario().access[0].nData, 10);
    ASSERT_GE(satelliteScenario().access[1].nData, 10);
    // The state is moved only after simulateAll, so the access tables still hold observations of
    // the truth.
    setElements(1, kGuess);
    const State6 start = cartesianOf(1);
    ASSERT_GT(norm3({(start[0] - truth[0]) * kDU, (start[1] - truth[1]) * kDU, (start[2] - truth[2]) * kDU}), 3.0)
        << "the start is several km off";
    writeSettings("");
    TYPE_ODSCENARIO& od = odScenario();
    // The calls run in order: settings, then observation files (none are named here, so the
    // simulated tables stay), then the fit.
    const std::string console = runQuietly([&] {
        od.initializeFromFileOD("od.txt");
        od.loadObsData();
        od.orbitDetermination();
    });
    ASSERT_EQ(callChainState().errCode, 0) << console;
    EXPECT_LE(od.iterations, kMaxBatchIterations);
    const State6 estimate = cartesianOf(1);
    // Differences are in DU. Times kDU gives km, and times 1000 gives metres for the 1 m bound
    // below.
    const double positionError = norm3({estimate[0] - truth[0], estimate[1] - truth[1], estimate[2] - truth[2]}) * kDU;
    const double velocityError = norm3({estimate[3] - truth[3], estimate[4] - truth[4], estimate[5] - truth[5]}) * kVU;
    // RecordProperty stores the achieved accuracy in the test report without asserting it.
    RecordProperty("position_error_mm", std::to_string(positionError * 1e6));
    RecordProperty("velocity_error_um_per_s", std::to_string(velocityError * 1e9));
    RecordProperty("iterations", std::to_string(od.iterations));
    EXPECT_LT(positionError * 1000.0, 1.0) << "m";
    EXPECT_LT(velocityError * 1e6, 1.0) << "mm/s";
    // Without noise the residual RMS of the final iteration must vanish to round-off.
    EXPECT_LT(od.totalRms, 1e-9);
    EXPECT_TRUE(od.converged);

    // The log: iteration lines from 0, each followed by the estimate.
    const std::string log = test::readFile(kBatchLogFile);
    // rfind with position 0 checks that the log starts with iteration 0, immediately followed by
    // its estimate line.
    EXPECT_EQ(log.rfind("> iteration 0\nx = ", 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("> iteration" + integerField(od.iterations, 2) + "\n"), std::string::npos);
    EXPECT_NE(console.find(" o_o iteration  1"), std::string::npos);
}

// A fit stopped by the iteration limit before it meets its tolerance is
// marked as not converged, with the last correction kept for the message.
TEST_F(BatchOdTest, AFitStoppedByTheIterationLimitIsNotConverged) {
    buildScenario(satellitesFile({kTruth}), "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
    simulateAll();
    setElements(1, kGuess);
    writeSettings("");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] {
        od.initializeFromFileOD("od.txt");
        od.loadObsData();
    });
    // The limit is set after initializeFromFileOD and before the fit, so this fit is allowed
    // exactly one iteration.
    od.maxIterations = 1;
    runQuietly([&] { od.orbitDetermination(); });
    EXPECT_EQ(od.iterations, 1);
    EXPECT_FALSE(od.converged);
    // The first correction undoes the start's error of several km (> 1 km = 1.6e-4 DU).
    EXPECT_GT(od.lastCorrection, 1.0 / kDU);
    // Even an unconverged fit ends the log with its sigma section.
    EXPECT_NE(test::readFile(kBatchLogFile).find("sigma = "), std::string::npos) << "the log is written whole";
}

// The same loop with Keplerian elements (scenario element type 1).
TEST_F(BatchOdTest, NoiseFreeClosedLoopInKeplerianElements) {
    // The fourth scenario line here is 1, so satellites keep Keplerian elements throughout.
    buildScenario(satellitesFile({kTruth}), "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n",
                  "60000.0 0.0\n60.0\n1440\n1\nKeplerian elements\n");
    ASSERT_EQ(satelliteScenario().satellite(1).eleType, kEleKeplerian);
    simulateAll();
    const State6 truth = cartesianOf(1);
    setElements(1, kGuess);
    // Minimal settings with no station, method or drag keys. The a-priori deviations are given as
    // errStd_kpl, not errStd_nsg1.
    test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 1 2\n"
                              "errStd_kpl = 1.0 0.001 0.01 0.01 0.01 0.01\n");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] { od.initializeFromFileOD("od.txt"); });
    // P is a row-major 6x6 matrix, so index 6+1 is the second diagonal entry. The deviation 0.001
    // squared gives 1e-6 with no unit conversion, unlike the angles.
    EXPECT_NEAR(od.P[6 + 1], 1e-6, 1e-20) << "the eccentricity deviation is taken as it is";
    // loadObsData is not called; the fit still reaches the truth from the access tables simulated
    // in memory.
    const std::string console = runQuietly([&] { od.orbitDetermination(); });
    ASSERT_EQ(callChainState().errCode, 0) << console;
    const State6 estimate = cartesianOf(1);
    EXPECT_LT(norm3({estimate[0] - truth[0], estimate[1] - truth[1], estimate[2] - truth[2]}) * kDU * 1000.0, 1.0);
    EXPECT_LT(norm3({estimate[3] - truth[3], estimate[4] - truth[4], estimate[5] - truth[5]}) * kVU * 1e6, 1.0);
}

// Gaussian range noise of 5 m from both stations: the error of the estimate
// lies within three standard deviations of the reported covariance, and the
// covariance's scale is that of the noise.
TEST_F(BatchOdTest, NoisyClosedLoopErrorLiesWithinTheCovariance) {
    // Both accesses are range observations (type 13), one from each station.
    buildScenario(satellitesFile({kTruth}), "2\n1 13 102 101 1 1\n2 13 102 101 1 2\n");
    simulateAll();
    // The truth is kept in element form, because the covariance below is checked element by
    // element.
    const State6 truth = satelliteScenario().satellite(1).state;
    // 5 m is 0.005 km, converted to canonical units.
    const double sigma = 0.005 * kInverseDU;
    // A fixed seed makes the noise repeatable, so the 3-sigma and 15 % checks apply to one known
    // draw.
    std::mt19937_64 random(20261213);
    std::normal_distribution<double> noise(0.0, sigma);
    for (auto& access : satelliteScenario().access) {
        // Noise is added to every value of every access table after simulation.
        for (double& v : access.data) v += noise(random);
    }
    setElements(1, kGuess);
    writeSettings("");
    TYPE_ODSCENARIO& od = odScenario();
    const std::string console = runQuietly([&] {
        od.initializeFromFileOD("od.txt");
        od.loadObsData();
        od.orbitDetermination();
    });
    ASSERT_EQ(callChainState().errCode, 0) << console;
    const State6 estimate = satelliteScenario().satellite(1).state;
    for (int k = 0; k < 6; ++k) {
        // Diagonal entry k of the row-major 6x6 covariance.
        const double deviation = std::sqrt(od.P[k * 6 + k]);
        EXPECT_LT(std::abs(estimate[k] - truth[k]), 3.0 * deviation) << "element " << k;
    }
    // The reported covariance P is compared with the estimator's unscaled C. Their ratio is the
    // a-posteriori variance factor, whose square root must match the 5 m noise within 15 %.
    const double varianceFactor = od.P[0] / batchEstimator().C[0];
    EXPECT_NEAR(std::sqrt(varianceFactor) / sigma, 1.0, 0.15) << "a-posteriori sigma against the noise";
}

// The start is left at the truth. The first correction is then negligible, so the fit stops after
// one iteration, the log never reaches iteration 2, and the sigma section is still written.
TEST_F(BatchOdTest, StartAtTheTruthStopsAfterTheFirstIteration) {
    buildScenario(satellitesFile({kTruth}), "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
    simulateAll();
    writeSettings("");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] {
        od.initializeFromFileOD("od.txt");
        od.orbitDetermination();
    });
    EXPECT_EQ(od.iterations, 1);
    EXPECT_LT(od.totalRms, 1e-9);
    const std::string log = test::readFile(kBatchLogFile);
    EXPECT_EQ(log.find("> iteration 2"), std::string::npos);
    EXPECT_NE(log.find("sigma = "), std::string::npos);
}

// The drag parameter joins the estimate: a satellite whose area-to-mass ratio
// was guessed 50 % too large comes back to the true ratio.
TEST_F(BatchOdTest, DragParameterIsEstimated) {
    // Puts the given area-to-mass value in place of the fourth number of the first fixed satellite
    // line, and sets the eighth value of the second line to 1. The assertion on
    // atmosphereState().prepared then checks that the scenario took the drag setup.
    auto withDrag = [](std::string text, const char* areaMass) {
        const std::string from = "0.0 0.02 2.2 0.02 15.0 130.0\n2 0 0 0 0 0 0 0 0\n";
        const std::string to = std::string("0.0 0.02 2.2 ") + areaMass + " 15.0 130.0\n2 0 0 0 0 0 0 1 0\n";
        return text.replace(text.find(from), from.size(), to);
    };
    // This satellite's first element is 6878 instead of kTruth's 7000. The truth's area-to-mass
    // ratio is 0.02.
    buildScenario(withDrag(satellitesFile({"6878.0 0.0012 97.8 30.0 40.0 50.0"}), "0.02"),
                  "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
    ASSERT_TRUE(atmosphereState().prepared);
    simulateAll();
    const State6 truth = cartesianOf(1);
    // The start ratio 0.03 is 50 % above the true 0.02; the satellite's elements stay at the
    // truth.
    satelliteScenario().satellite(1).areaMassDrag = 0.03;
    writeSettings("errStd_amrDrag = 1.0\n");
    std::string settings = test::readFile("od.txt");
    // "keyDrag = 0" is 11 characters, so this edits the existing line in place. Appending a second
    // keyDrag would be refused as given again.
    settings.replace(settings.find("keyDrag = 0"), 11, "keyDrag = 1");
    test::writeFile("od.txt", settings);
    TYPE_ODSCENARIO& od = odScenario();
    const std::string console = runQuietly([&] {
        od.initializeFromFileOD("od.txt");
        od.orbitDetermination();
    });
    ASSERT_EQ(callChainState().errCode, 0) << console;
    // Label 2 is the drag-only layout, as in the ParameterSetsAndGroupLayout table.
    ASSERT_EQ(od.groups[0].label, 2);
    // 0.0002 is 1 % of the true 0.02.
    EXPECT_NEAR(satelliteScenario().satellite(1).areaMassDrag, 0.02, 0.0002) << "1 % of the true ratio";
    const State6 estimate = cartesianOf(1);
    EXPECT_LT(norm3({estimate[0] - truth[0], estimate[1] - truth[1], estimate[2] - truth[2]}) * kDU * 1000.0, 1.0);
}

// The satellite's epoch is moved 30 s and its element type changed after building. Initialization
// must warn about both and put the satellite back on the estimate's epoch.
TEST_F(BatchOdTest, SatelliteEpochAndElementTypeChecks) {
    buildScenario(satellitesFile({kTruth}), "2\n1 13 102 101 1 1\n2 13 102 101 1 2\n");
    TYPE_SATELLITE& sat = satelliteScenario().satellite(1);
    sat.epoch = test::utc(60000.0, 30.0);
    sat.eleType = kEleKeplerian;
    writeSettings("");
    const std::string console = runQuietly([] { odScenario().initializeFromFileOD("od.txt"); });
    EXPECT_NE(console.find(" epochs are different!"), std::string::npos) << console;
    EXPECT_EQ(sat.epoch.sec, 0.0) << "the satellite takes the estimate's epoch";
    EXPECT_NE(console.find(" eleTypes are different!"), std::string::npos);
    EXPECT_NE(console.find(" sat%eleType ="), std::string::npos);
}

// The design-matrix block of an observation against central differences of
// the whole chain (propagation of the estimate, then the observation) with
// respect to the estimate. The block's transition is the secular J2 model,
// so over a few hours it agrees to the size of the short-period J2 terms
// (about 1 % of the row here; 2 % allowed).
TEST_F(BatchOdTest, DesignMatrixFollowsThePredictedObservations) {
    buildScenario(satellitesFile({kTruth}), "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
    simulateAll();
    writeSettings("");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] { od.initializeFromFileOD("od.txt"); });
    for (const std::int32_t a : {0, 1}) {
        // A copy, not a reference, cut to its first observation: one time and nPe values.
        // Residuals are then computed against this copy while the scenario's table is left alone.
        TYPE_ACCESS measured = satelliteScenario().access[a];
        ASSERT_GT(measured.nData, 0);
        // The first observation only.
        measured.time.resize(1);
        measured.data.resize(static_cast<std::size_t>(measured.nPe));
        measured.nData = 1;
        std::vector<double> B;
        // B receives nPe rows of 6 columns, row-major, indexed row*6+c below.
        cal_B_Y(od, measured, 0, B);
        const std::vector<double> x0 = od.x;
        // Each call writes x into the estimate, pushes it into the scenario with ODS2SS,
        // repredicts satellite 1 and computes the residuals of the one-row copy with a wide
        // threshold.
        auto residualAt = [&](const std::vector<double>& x) {
            od.x = x;
            runQuietly([&] {
                od.ODS2SS();
                satelliteScenario().satelliteScenario_predictOrbits(1, {1});
            });
            TYPE_ACC entry;
            accessResiduals(measured, 100.0, entry);
            return entry.residual;
        };
        for (int j = 0; j < 6; ++j) {
            // The step is in the canonical units of x; central differences over ±h give the
            // derivative of each residual row.
            const double h = 1e-6;
            std::vector<double> plus = x0, minus = x0;
            plus[j] += h;
            minus[j] -= h;
            const auto rp = residualAt(plus), rm = residualAt(minus);
            for (std::int32_t row = 0; row < measured.nPe; ++row) {
                double rowScale = 0.0;
                // The tolerance scales with the row's largest entry: 2 % of it, per the J2 note
                // above.
                for (int c = 0; c < 6; ++c) rowScale = std::max(rowScale, std::abs(B[row * 6 + c]));
                const double fd = -(rp[row] - rm[row]) / (2 * h);  // residual = measured - predicted
                EXPECT_NEAR(B[row * 6 + j], fd, 0.02 * rowScale)
                    << "access " << a + 1 << " row " << row << " element " << j;
            }
        }
        // Restores the unperturbed estimate in both od.x and the scenario before the next access,
        // so each access is differenced about the same point.
        od.x = x0;
        runQuietly([&] { od.ODS2SS(); });
    }
}

// ---------------------------------------------------------------------------
// Settings.

TEST_F(BatchOdTest, ParameterSetsAndGroupLayout) {
    // Two satellites share one range access, so the second parameter group shows where group two
    // starts.
    buildScenario(satellitesFile({kTruth, kGuess}), "1\n1 13 102 101 1 1\n");
    struct Case {
        int keyDrag, keySRP;
        std::int32_t label, nPar;
    };
    // (keyDrag or keySRP outside 0 and 1 is refused: SettingsFaultsStopNamingFileAndLine.)
    const Case cases[] = {{0, 0, 1, 6}, {1, 0, 2, 7}, {0, 1, 3, 7}, {1, 1, 4, 8}};
    for (const auto& c : cases) {
        // Each case starts from empty OD state, so the previous layout cannot carry over.
        resetOrbitDetermination();
        // sat_NO is written comma-separated here, and that form is accepted.
        test::writeFile("od.txt", "sat_num = 2\nsat_NO = 1, 2\naccess_num = 1\naccess_NO = 1\nkeyDrag = " +
                                      std::to_string(c.keyDrag) + "\nkeySRP = " + std::to_string(c.keySRP) +
                                      "\nerrStd_nsg1 = None\nerrStd_amrSRP = 0.5\nerrStd_amrDrag = 0.25\n");
        TYPE_ODSCENARIO& od = odScenario();
        runQuietly([&] { od.initializeFromFileOD("od.txt"); });
        ASSERT_EQ(od.nGroup, 2);
        EXPECT_EQ(od.groups[1].label, c.label);
        EXPECT_EQ(od.groups[1].nPar, c.nPar);
        EXPECT_EQ(od.nX, 2 * c.nPar);
        EXPECT_EQ(od.groups[1].index.front(), c.nPar + 1);
        EXPECT_EQ(od.groups[1].index.back(), 2 * c.nPar);
        // Elements from the satellite; "None" leaves their variances at 0.
        EXPECT_EQ(od.x[c.nPar], satelliteScenario().satellite(2).state[0]);
        EXPECT_EQ(od.P[0], 0.0);
        if (c.label == 3) {
            // Only SRP here, so the SRP ratio sits at index 6. Its variance 0.25 is the square of
            // errStd_amrSRP = 0.5.
            EXPECT_EQ(od.P[6 * od.nX + 6], 0.25) << "SRP variance";
        }
        if (c.label == 4) {
            // With both, 0.25 = 0.5² again, so SRP sits at index 7, after drag at 6 (drag's own
            // variance would be 0.0625).
            EXPECT_EQ(od.P[7 * od.nX + 7], 0.25);
        }
    }
}

TEST_F(BatchOdTest, AprioriDeviationsInCanonicalUnits) {
    buildScenario(satellitesFile({kTruth}), "2\n1 13 102 101 1 1\n2 13 102 101 1 2\n");
    writeSettings("");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] { od.initializeFromFileOD("od.txt"); });
    // From writeSettings' errStd_nsg1 = 1.0 0.01 0.01 0.001 0.001 0.01: the first is in km and
    // goes to DU, the second, third and sixth are degrees and go to radians, and the fourth and
    // fifth are taken as they are.
    const double expected[6] = {kInverseDU, 0.01 * kRadiansPerDegree, 0.01 * kRadiansPerDegree, 0.001, 0.001,
                                0.01 * kRadiansPerDegree};
    // k*7 is the diagonal entry k*6+k of the 6x6 matrix; each must equal the squared deviation.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(od.P[k * 7], expected[k] * expected[k], 1e-30) << k;
}

TEST_F(BatchOdTest, SettingsFaultsStopNamingFileAndLine) {
    buildScenario(satellitesFile({kTruth}), "1\n1 13 102 101 1 1\n");
    struct Case {
        std::string settings;
        std::string message;
    };
    const Case cases[] = {
        {"sat_NO = 1\naccess_num = 1\naccess_NO = 1\n", "setting sat_num is missing in OD settings file od.txt"},
        {"sat_num = one\n", "od.txt, line 1: sat_num must be an integer"},
        {"sat_num = 1\nsat_NO = 3\n", "od.txt, line 2: sat_NO must be a list of satellite numbers"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\n\naccess_NO = 7\n", "od.txt, line 5: access_NO"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_ts = 60000\n", "line 5: eph_ts must be 2 numbers"},
        {"sat_num = 0\naccess_num = 1\naccess_NO = 1\n", "od.txt, line 1: sat_num must be between 1 and 100"},
        {"sat_num = 1\nsat_NO = 1\nsat_num = 1\n", "od.txt, line 3: sat_num is given again (first on line 1)"},
        {"sat_num = 2\nsat_NO = 1 1\n", "od.txt, line 2: sat_NO must be a list of different satellite numbers; 1 is "
                                        "listed twice"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 1 1\n", "line 4: access_NO must be a list of different"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\nkeyDrag = 2\n", "line 5: keyDrag must be 0 or 1"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\nkeySRP = -1\n", "line 5: keySRP must be 0 or 1"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\nmethod = KF\n",
         "line 5: method must be batch (the one method implemented), not \"KF\""},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_step = 0\n", "line 5: eph_step must be a positive"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_step = -60\n", "line 5: eph_step must be a positive"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_nStep = 2e9\n", "line 5: eph_nStep must be a number "
                                                                                  "of steps whose tables fit in memory"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_nStep = -1\n", "line 5: eph_nStep must be"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_ts = nan 0\n", "line 5: eph_ts must be"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\neph_ts = 60000 90000\n",
         "line 5: eph_ts must be a day and seconds from 0 to 86400"},
        {"sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\nstep_control = fast\n",
         "od.txt, line 5: step_control must be halving or pi, not \"fast\""},
    };
    for (const auto& c : cases) {
        // The OD state is reset so that keys read in the previous case do not linger.
        resetOrbitDetermination();
        test::writeFile("od.txt", c.settings);
        // consoleOfStop runs the action until it stops and returns what it printed.
        const std::string console = test::consoleOfStop([] { odScenario().initializeFromFileOD("od.txt"); });
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
    }
    // A file that cannot be read stops with its name.
    const std::string missing = test::consoleOfStop([] { odScenario().initializeFromFileOD("absent.txt"); });
    EXPECT_NE(missing.find("OD settings file absent.txt cannot be read"), std::string::npos) << missing;
}

TEST_F(BatchOdTest, StepControlSettingReplacesTheScenarioOne) {
    // The scenario's own keyword gives the control unless the OD settings name one.
    struct Case {
        const char* scenarioLine;
        const char* odLine;
        StepControl expected;
    };
    // The default is halving; the OD setting wins when both name one. Choosing PI also turns on
    // sunMoonOncePerStep, which the loop checks.
    const Case cases[] = {
        {"", "", StepControl::Halving},
        {"", "step_control = pi\n", StepControl::PI},
        {"step_control = pi\n", "", StepControl::PI},
        {"step_control = pi\n", "step_control = halving\n", StepControl::Halving},
    };
    for (const Case& c : cases) {
        // Both objects are reset and the scenario rebuilt in each case, because the scenario file
        // itself changes.
        resetSatelliteScenario();
        resetOrbitDetermination();
        buildScenario(satellitesFile({kTruth}), "1\n1 13 102 101 1 1\n", kScenarioSettings + std::string(c.scenarioLine));
        test::writeFile("od.txt", std::string("sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\n") + c.odLine);
        const std::string console = runQuietly([] { odScenario().initializeFromFileOD("od.txt"); });
        EXPECT_EQ(console.find("Warning"), std::string::npos) << console;
        EXPECT_EQ(satelliteScenario().propagation.stepControl, c.expected) << c.scenarioLine << " / " << c.odLine;
        EXPECT_EQ(satelliteScenario().propagation.sunMoonOncePerStep, c.expected == StepControl::PI);
    }
}

TEST_F(BatchOdTest, UnknownSettingKeysAreNamedInAWarningAndPassedOver) {
    buildScenario(satellitesFile({kTruth}), "1\n1 13 102 101 1 1\n");
    // "sat_nun" is not a key. obsDataFN_1_1 matches the file-name key pattern, while obsDataFN_x_1
    // has no numeric access index, so it is treated as unknown.
    test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\nsat_nun = 2\n"
                              "obsDataFN_1_1 = a.txt\nobsDataFN_x_1 = b.txt\n");
    const std::string console = runQuietly([] { odScenario().initializeFromFileOD("od.txt"); });
    EXPECT_NE(console.find(" Warning: OD settings file od.txt, line 5: unknown key \"sat_nun\" is ignored\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("line 7: unknown key \"obsDataFN_x_1\""), std::string::npos) << console;
    EXPECT_EQ(console.find("obsDataFN_1_1\""), std::string::npos) << console;
    // Reading continues past unknown keys, so sat_num is still taken.
    EXPECT_EQ(odScenario().sat_num, 1);
}

TEST_F(BatchOdTest, FileNamesByAccessNumberAndTheNinetyNineLimit) {
    buildScenario(satellitesFile({kTruth}), "1\n1 13 102 101 1 1\n");
    // Names for access 1 are read in order until "none". c.txt comes after it and is not taken, so
    // the count is 2.
    test::writeFile("od.txt",
                    "sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\n"
                    "obsDataFN_1_1 = a.txt\nobsDataFN_1_2 = b.txt\nobsDataFN_1_3 = none\nobsDataFN_1_4 = c.txt\n");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] { od.initializeFromFileOD("od.txt"); });
    EXPECT_EQ(od.obsFileCount[1], 2);
    EXPECT_EQ(od.obsFileName[1], (std::vector<std::string>{"a.txt", "b.txt"}));

    // An access number of 100 ends the reading of file names with a warning.
    resetSatelliteScenario();
    // 100 accesses, so access number 100 exists in the scenario.
    std::string accesses = "100\n";
    for (int k = 1; k <= 100; ++k) accesses += std::to_string(k) + " 13 102 101 1 1\n";
    buildScenario(satellitesFile({kTruth}), accesses);
    resetOrbitDetermination();
    // Access 100 is listed first. The warning it raises ends the reading of file names, so access
    // 1's a.txt is never read.
    test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 100 1\nobsDataFN_1_1 = a.txt\n");
    const std::string console = runQuietly([&] { odScenario().initializeFromFileOD("od.txt"); });
    const std::size_t warning = console.find("accIdx cannot exceed 99, accIdx =");
    ASSERT_NE(warning, std::string::npos) << console;
    // 33 is the length of "accIdx cannot exceed 99, accIdx =", so the next 13 characters are the
    // reported number, trimmed to "100".
    EXPECT_EQ(std::string(trimBlanks(console.substr(warning + 33, 13))), "100");
    EXPECT_EQ(odScenario().obsFileCount[1], 0) << "names after the limit are not read";
}

TEST_F(BatchOdTest, MethodsAndTheirErrors) {
    TYPE_ODSCENARIO& od = odScenario();
    // The other two listed method names return at once with no output and no stop.
    for (const char* quiet : {"squential", "KF"}) {
        od.method = quiet;
        EXPECT_EQ(runQuietly([&] { od.orbitDetermination(); }), "");
    }
    od.method = "smoother";
    const std::string console = test::consoleOfStop([&] { od.orbitDetermination(); });
    EXPECT_NE(console.find("invalid OD method: smoother"), std::string::npos);
    EXPECT_NE(console.find("valid method should be one of them: batch, squential, KF"), std::string::npos);
    od.method = "batch";
    // With the method valid, a zero satellite count stops and prints ODs1%nSat.
    od.sat_num = 0;
    EXPECT_NE(test::consoleOfStop([&] { od.orbitDetermination(); }).find("ODs1%nSat ="), std::string::npos);
}

// ---------------------------------------------------------------------------
// Observation files.

TEST_F(BatchOdTest, ObservationFilesLoadByAccessNumberInAnyOrder) {
    buildScenario(satellitesFile({kTruth}), "2\n1 13 102 101 1 1\n2 11 102 101 1 2\n");
    simulateAll();
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    // Copies made before the tables are cleared. They are the reference for what the files load
    // back.
    const auto range = ss.access[0];
    const auto angles = ss.access[1];
    ASSERT_GT(range.nData, 0);
    ASSERT_GT(angles.nData, 0);
    {
        test::ConsoleCapture quiet;
        range.saveData("range.txt");  // with the five header lines
        angles.saveData("angles_full.txt");
    }
    // A data-only copy of the angles file.
    const std::string full = test::readFile("angles_full.txt");
    std::size_t start = 0;
    // Skips the five header lines by finding five newlines, so one access loads from a file with
    // the header and the other from one without.
    for (int k = 0; k < 5; ++k) start = full.find('\n', start) + 1;
    test::writeFile("angles.txt", full.substr(start));
    // Cleared tables prove that the data come from the files, not from the simulation.
    for (auto& access : ss.access) access.clearTable();

    // access_NO lists 2 before 1; each file must still reach the access named in its key.
    test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 2 1\n"
                              "obsDataFN_1_1 = range.txt\nobsDataFN_2_1 = angles.txt\n");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] {
        od.initializeFromFileOD("od.txt");
        od.loadObsData();
    });
    EXPECT_EQ(ss.access[0].nData, range.nData);
    EXPECT_EQ(ss.access[1].nData, angles.nData);
    EXPECT_NEAR(ss.access[0].data[0], range.data[0], 0.0005 * kInverseDU);  // file keeps metres
    // Angles are compared to 1e-5 degree in radians.
    EXPECT_NEAR(ss.access[1].data[1], angles.data[1], 1e-5 * kRadiansPerDegree);
}

TEST_F(BatchOdTest, FaultyObservationFilesStopNamingFileAndLine) {
    buildScenario(satellitesFile({kTruth}), "2\n1 13 102 101 1 1\n2 11 102 101 1 2\n");
    simulateAll();
    {
        test::ConsoleCapture quiet;
        // A range file (type 13) saved for access 1. The third case hands it to access 2, whose
        // type is 11, so its header is refused.
        satelliteScenario().access[0].saveData("range.txt");
    }
    // Five numbers on a row where this type's rows have three.
    test::writeFile("three.txt", "60000 60.000 1.0 2.0 3.0\n");
    test::writeFile("letters.txt", "60000 60.000 1000.0\n60000 120.000 abc\n");
    struct Case {
        std::string setting;
        std::string message;
    };
    const Case cases[] = {
        {"obsDataFN_1_1 = three.txt", "observation file three.txt, line 1: 5 numbers; access 1 of observation type 13 "
                                      "needs 3"},
        {"obsDataFN_1_1 = letters.txt", "observation file letters.txt, line 2: text that is not a number"},
        {"obsDataFN_2_1 = range.txt", "observation file range.txt, line 3: the header does not describe observation "
                                      "type 11 of access 2"},
        {"obsDataFN_1_1 = nothing.txt", "cannot open observation file nothing.txt of access 1"},
    };
    for (const auto& c : cases) {
        resetOrbitDetermination();
        test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 1 2\n" + c.setting + "\n");
        // Settings load quietly first; only loadObsData is expected to stop.
        runQuietly([] { odScenario().initializeFromFileOD("od.txt"); });
        const std::string console = test::consoleOfStop([] { odScenario().loadObsData(); });
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
    }
}

// ---------------------------------------------------------------------------
// Estimation faults and screening.

TEST_F(BatchOdTest, UndeterminedEstimateStopsInsteadOfGivingNonFiniteValues) {
    buildScenario(satellitesFile({kTruth}), "1\n1 13 102 101 1 1\n");
    simulateAll();
    TYPE_ACCESS& access = satelliteScenario().access[0];
    access.time.resize(3);  // three ranges cannot fix six elements
    access.data.resize(3);
    access.nData = 3;
    test::writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 1\naccess_NO = 1\n");
    TYPE_ODSCENARIO& od = odScenario();
    runQuietly([&] { od.initializeFromFileOD("od.txt"); });
    // The estimate before the fit, to show the stop leaves od.x untouched.
    const std::vector<double> before = od.x;
    const std::string console = test::consoleOfStop([&] { od.orbitDetermination(); });
    EXPECT_NE(console.find("the normal matrix cannot be inverted"), std::string::npos) << console;
    EXPECT_EQ(od.x, before);
}

TEST_F(BatchOdTest, ResidualsAreMatchedByEpochAndScreened) {
    // One angle access of type 11, with two values per row.
    buildScenario(satellitesFile({kTruth}), "1\n2 11 102 101 1 2\n");
    simulateAll();
    TYPE_ACCESS measured = satelliteScenario().access[0];
    ASSERT_GT(measured.nData, 3);
    // Reverse the rows, move one RA across 0 = 2 pi, spoil one row beyond the threshold.
    std::reverse(measured.time.begin(), measured.time.end());
    std::vector<double> reversed;
    for (std::int32_t r = measured.nData - 1; r >= 0; --r) {
        reversed.push_back(measured.value(r, 0));
        reversed.push_back(measured.value(r, 1));
    }
    measured.data = reversed;
    // A shift of 2π + 1e-6 in the first row's RA must leave only 1e-6, scaled by cos of that row's
    // second value.
    measured.value(0, 0) += kTwoPi + 1e-6;
    // 2e-3 on row 1 exceeds the 1e-3 threshold below, so exactly one row is dropped.
    measured.value(1, 1) += 2e-3;
    TYPE_ACC entry;
    accessResiduals(measured, 1e-3, entry);
    EXPECT_EQ(entry.nAccepted, measured.nData - 1);
    EXPECT_EQ(std::count(entry.accepted.begin(), entry.accepted.end(), 1), 0);
    EXPECT_NEAR(entry.residual[0], 1e-6 * std::cos(measured.value(0, 1)), 1e-12) << "RA residual along the sky";
    // Residuals are stored as pairs, 2r and 2r+1. The untouched rows fit exactly.
    for (std::int32_t r = 2; r < measured.nData; ++r) {
        EXPECT_NEAR(entry.residual[2 * r], 0.0, 1e-12);
        EXPECT_NEAR(entry.residual[2 * r + 1], 0.0, 1e-12);
    }
}

// ---------------------------------------------------------------------------
// Estimator.

TEST(LeastSquaresTest, LineFitMatchesTheAnalyticSolution) {
    // y = 2 + 3 t at t = 0..4 with residuals (+1, -1, 0, -1, +1): the fit
    // returns (2, 3) and the covariance of the slope is 1/sum (t - mean)^2.
    TYPE_SLE sle;
    // Two unknowns, intercept and slope. Each addData call adds one row with 2 columns and its
    // observed value.
    sle.init(2);
    // t has mean 2 and sum of (t - 2)² = 4+1+0+1+4 = 10, so the slope variance is 1/10. Σe = 0 and
    // Σt·e = 0-1+0-3+4 = 0, so e leaves (2, 3) unchanged.
    const double t[5] = {0, 1, 2, 3, 4}, e[5] = {1, -1, 0, -1, 1};
    for (int k = 0; k < 5; ++k) sle.addData({1.0, t[k]}, 1, 2, {2 + 3 * t[k] + e[k]});
    ASSERT_TRUE(sle.solve());
    EXPECT_NEAR(sle.dx[0], 2.0, 1e-14);  // e has mean 0 and slope 0
    EXPECT_NEAR(sle.dx[1], 3.0, 1e-14);
    EXPECT_NEAR(sle.C[3], 0.1, 1e-15);
    EXPECT_EQ(sle.N, std::vector<double>(4, 0.0)) << "normal equations cleared for the next iteration";
    // A weight of 4 on every row halves the covariance's square root.
    sle.init(2);
    const std::vector<double> W{4.0};
    for (int k = 0; k < 5; ++k) sle.addData({1.0, t[k]}, 1, 2, {2 + 3 * t[k]}, &W);
    ASSERT_TRUE(sle.solve());
    EXPECT_NEAR(sle.C[3], 0.025, 1e-15);
}

TEST(LeastSquaresTest, RankDeficientSystemIsRefused) {
    TYPE_SLE sle;
    sle.init(2);
    // Three identical rows with columns in ratio 1:2 leave the normal matrix singular, so solve
    // returns false.
    for (int k = 0; k < 3; ++k) sle.addData({1.0, 2.0}, 1, 2, {1.0});
    EXPECT_FALSE(sle.solve());
    test::ConsoleCapture console;
    // A 3-column row for a 2-unknown system prints the column error from addData.
    sle.addData({1.0, 2.0, 3.0}, 1, 3, {1.0});
    EXPECT_EQ(console.text(), " error @subroutine addData.\n The number of columns in B should equal the dimension of x.\n");
}

}  // namespace
}  // namespace navlo
