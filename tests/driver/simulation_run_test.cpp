// The simulation half of the run driver, in process: what it puts into the
// scenario and where the data go.
#include "driver/simulation_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "access/scenario.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

// Each test starts and ends with a reset of the shared satellite scenario, since runSimulation
// fills that one global object and the tests read it back through satelliteScenario().
class SimulationRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Diagnostics are cleared first, so that the captured console holds only this run's lines,
        // including the single EOP warning.
        test::resetDiagnostics();
        resetSatelliteScenario();
        // The run needs both data files in the working folder, so without them the test is
        // skipped, not failed.
        if (!fs::exists("NAVLO/files/JPLEPH_DE440") || !fs::exists("satEph.txt"))
            GTEST_SKIP() << "run folder without NAVLO/files/JPLEPH_DE440 or satEph.txt (target navlo_data); skipped";
    }
    void TearDown() override { resetSatelliteScenario(); }

    // Set-up of a run over the first two hours of the example span.
    RunSetup setupFor(std::int32_t obsType, std::optional<std::string> output) {
        RunSetup setup;
        RunParameters& p = setup.parameters;
        // The span is MJD 60808 to 60808 + 2/24, which is two hours; at a 60 s step that gives the
        // 120 epochs of the series built below.
        p.ts = 60808;
        p.step = 60;
        p.te = 60808 + 2.0 / 24;
        p.longitude = 108;
        p.latitude = 30;
        p.altitude = 20;
        p.obsType = obsType;
        p.minEle = 10;
        // The trailing blanks are kept on purpose, as with the output name in the first test, and
        // the run is still expected to read the file.
        p.fnEph = "satEph.txt   ";
        p.hasOutputName = output.has_value();
        // With no name given, fnData is left empty and hasOutputName is false.
        p.fnData = output.value_or("");
        setup.start.createMJD(p.ts);
        setup.series.createSeries(setup.start, p.step, 120);
        return setup;
    }
    test::TempDir dir;
};

TEST_F(SimulationRunTest, FillsTheScenarioWithOneLinkAndWritesTheNamedFile) {
    const fs::path out = dir / "obs.txt";
    RunSetup setup = setupFor(OBS_RANGE_RATE, out.string() + "  ");
    test::ConsoleCapture console;
    // The file must then exist at the name without its two trailing blanks.
    EXPECT_EQ(runSimulation(setup), kExitNormal);
    const TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    EXPECT_EQ(ss.series.n, 120);
    EXPECT_EQ(ss.eleType, 2);
    ASSERT_EQ(ss.nSat, 1);
    EXPECT_EQ(trimTrailingBlanks(ss.sat[0].name), "sat1");
    EXPECT_GT(ss.sat[0].nEph_, 4);
    ASSERT_EQ(ss.nStation, 1);
    EXPECT_EQ(trimTrailingBlanks(ss.station[0].name), "station1");
    EXPECT_EQ(ss.station[0].latitude, 30.0);
    ASSERT_EQ(ss.nAccess, 1);
    const TYPE_ACCESS& access = ss.access[0];
    EXPECT_EQ(access.trimmedName(), "ac1");
    EXPECT_EQ(access.fromType, OBJECT_SATELLITE);
    EXPECT_EQ(access.toType, OBJECT_STATION);
    EXPECT_EQ(access.minEle, 10.0);
    ASSERT_GT(access.nData, 0);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{" simulate observation.", " access: ac1",
                                        // beyond the EOP table: one warning line
                                        " Warning: epoch MJD 60808.000000 lies outside the Earth orientation table "
                                        "(2017-01-01 to 2022-11-29); zero polar motion and UT1-UTC are used outside it.",
                                        " Processing complete!"}));
}

TEST_F(SimulationRunTest, UnknownTypeCompletesTheRunWithStatusOne) {
    // Type 25 is not a known observation type; the run still prints its closing line but returns
    // kExitRunError.
    RunSetup setup = setupFor(25, (dir / "odd.txt").string());
    test::ConsoleCapture console;
    EXPECT_EQ(runSimulation(setup), kExitRunError);
    EXPECT_EQ(console.lines().back(), " Processing complete!");
}

}  // namespace
}  // namespace navlo
