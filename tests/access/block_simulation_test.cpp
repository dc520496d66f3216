// Observations computed block by block and written as they go: the same data
// file as one pass over the whole series; output to links, FIFOs and
// unwritable places.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "earth/eop_tables.hpp"
#include "access/obs_data_file.hpp"
#include "access/scenario.hpp"
#include "diagnostics/run_stop.hpp"
#include "ephemeris/planets.hpp"
#include "numeric/canonical_units.hpp"
#include "test_support.hpp"
#include "time/time_series.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

// A circular orbit (radius 1.1 DU, inclination 60 deg) sampled every 60 s
// from MJD 60807.9 for 1.2 days, as a cartesian store in canonical units.
void loadCircularOrbit(TYPE_SATELLITE& sat) {
    const double radius = 1.1, speed = 1.0 / std::sqrt(radius);  // circular speed, GM = 1
    const double rate = speed / radius;                            // rad per TU
    const double ci = std::cos(1.0471975511965976), si = std::sin(1.0471975511965976);
    const int n = 1729;
    std::vector<double> table;
    for (int k = 0; k < n; ++k) {
        const double seconds = 60.0 * k;
        const double u = rate * seconds / kTU;
        table.insert(table.end(), {60807.0, 0.9 * 86400.0 + seconds, radius * std::cos(u), radius * std::sin(u) * ci,
                                   radius * std::sin(u) * si, -speed * std::sin(u), speed * std::cos(u) * ci,
                                   speed * std::cos(u) * si});
    }
    sat.setEph(kEleCartesian, n, table);
}

class BlockSimulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetEarthState();
        resetSatelliteScenario();
        resetPlanets();
        TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        ss.satelliteScenario_addSatellite(1);
        loadCircularOrbit(ss.sat[0]);
        ss.satelliteScenario_addStation(1);
        ss.station[0].station_init({.longitude = -60.5, .latitude = 25.0, .altitude = 300.0});
        ss.satelliteScenario_addAccess(1);
        // No Sun or shadow test: the whole geometry without the JPL file.
        ss.access[0].init({.name = "ac1", .fromType = OBJECT_SATELLITE, .fromIndex = 1, .toType = OBJECT_STATION,
                           .toIndex = 1, .obsType = OBS_RADAR, .minEle = -90.0});
        ss.access[0].sunlitRequired = false;
    }
    void TearDown() override {
        resetSatelliteScenario();
        test::resetEarthState();
    }
    test::TempDir dir;
};

// 40 000 epochs at 2.1 s: three block boundaries, epochs off the records,
// station tables rebuilt per block. Every row written, in order and equal to
// those of one pass over the whole series (byte for byte).
TEST_F(BlockSimulationTest, BlocksWriteTheFileOfOnePassOverTheWholeSeries) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    TYPE_T start;
    start.createMJD(60808.05);
    const std::int32_t count = 40000;
    ASSERT_GT(count, 2 * kSimulationBlockEpochs);

    test::ConsoleCapture console;
    ss.series.createSeries(start, 2.1, count);
    ss.station[0].generateEph(ss.series);
    simulate(ss);
    ASSERT_GT(ss.access[0].nData, 0);
    const fs::path whole = dir / "whole.txt";
    ss.access[0].saveData(whole.string());
    const std::string wholeConsole = console.text();

    // The warning of epochs beyond the EOP table comes once per run: the
    // second run here starts as a new one.
    eopTables().outsideWarned = false;
    const fs::path blocks = dir / "blocks.txt";
    ObsDataWriter writer(blocks.string());
    std::int32_t handed = 0;
    simulateInBlocks(ss, start, 2.1, count, [&](const TYPE_ACCESS& access) {
        ++handed;
        writer.append(access);
    });
    writer.finish();
    EXPECT_EQ(handed, 3);
    EXPECT_EQ(writer.rows(), count);  // minimum elevation -90 deg: every epoch
    EXPECT_EQ(test::readFile(blocks), test::readFile(whole));
    // The same console lines as simulate; the one warning of epochs beyond the
    // EOP table comes where the first such epoch is computed (after the
    // access line here, before it where simulate's station table came first).
    const auto withoutWarning = [](const std::string& text) {
        std::string kept;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(" Warning: epoch MJD", 0) != 0) kept += line + "\n";
        }
        return kept;
    };
    const std::string blocksConsole = console.text().substr(wholeConsole.size());
    EXPECT_EQ(withoutWarning(blocksConsole), withoutWarning(wholeConsole));
    EXPECT_EQ(blocksConsole.size() - withoutWarning(blocksConsole).size(),
              wholeConsole.size() - withoutWarning(wholeConsole).size());
    EXPECT_EQ(ss.series.n, count);                            // the series describes the whole span again
    EXPECT_EQ(ss.series.last.sec, seriesEpoch(start, 2.1, count - 1).sec);
}

// With an elevation limit the block run passes over whole ephemeris records
// below the horizon and takes the Earth-rotation matrix of position-only types
// from its nutation-precession grid; one pass over the series with the
// station's table does neither. Both files are the same byte for byte, for
// each type and limit (range rates take the exact matrix and its rate).
TEST_F(BlockSimulationTest, ScreenedBlocksKeepTheRowsOfTheFullTest) {
    struct Case {
        std::int32_t obsType;
        double minEle;
    };
    const Case cases[] = {{OBS_RANGE, 10.0}, {OBS_RADAR, 10.0}, {OBS_RADEC, 0.0}, {OBS_RANGE_RATE, 40.0},
                          {OBS_AH, -5.0}, {OBS_RANGE, 30.0}};
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    TYPE_T start;
    start.createMJD(60808.05);
    const std::int32_t count = 40000;
    for (const Case& c : cases) {
        ss.access[0].obsType = c.obsType;
        ss.access[0].minEle = c.minEle;
        test::ConsoleCapture console;
        ss.series.createSeries(start, 2.1, count);
        ss.station[0].generateEph(ss.series);
        simulate(ss);
        const std::int32_t kept = ss.access[0].nData;
        const fs::path whole = dir / "whole.txt";
        ss.access[0].saveData(whole.string());
        const fs::path blocks = dir / "blocks.txt";
        ObsDataWriter writer(blocks.string());
        simulateInBlocks(ss, start, 2.1, count, [&](const TYPE_ACCESS& access) { writer.append(access); });
        writer.finish();
        EXPECT_GT(kept, 20) << c.obsType << " " << c.minEle;
        EXPECT_LT(kept, count / 2) << c.obsType << " " << c.minEle;
        EXPECT_EQ(writer.rows(), kept) << c.obsType << " " << c.minEle;
        EXPECT_EQ(test::readFile(blocks), test::readFile(whole)) << c.obsType << " " << c.minEle;
    }
}

// Below the horizon the block run passes over the epochs of a span found
// below all at once, but never past an epoch at which the station's sketch is
// taken anew: the sketch evaluates the Earth-rotation chain, so with an EOP
// table ending inside the run the one-time warning names the first such epoch
// past the table's end, as when every epoch came through the screen.
TEST_F(BlockSimulationTest, EpochsPassedOverKeepTheSketchEpochThatWarnsBeyondTheTable) {
    const double tableEndMjd = 60808.0;
    const std::vector<double> eopColumns{60806.0, 60807.0, tableEndMjd, 0.1, 0.1, 0.1,
                                         0.3,     0.3,     0.3,         0.1, 0.1, 0.1};
    setEopList(0);
    setEopList(3, std::span<const double>(eopColumns));
    const std::vector<double> leap{0.0, 2017.0, 1.0, 1.0, 37.0};
    setLeapList(1, std::span<const double>(leap));

    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.access[0].obsType = OBS_RANGE;
    ss.access[0].minEle = 89.9;  // nearly every record span screened below
    TYPE_T start;
    start.createMJD(60807.95);
    const double stepSeconds = 2.1;
    const std::int32_t count = 40000;

    // The sketch is taken at the first epoch and again at the first epoch
    // more than 0.125 day from the last one taken.
    double sketchMjd = seriesEpoch(start, stepSeconds, 0).mjd;
    double expectedMjd = 0.0;
    for (std::int32_t i = 1; i < count && expectedMjd == 0.0; ++i) {
        const double mjd = seriesEpoch(start, stepSeconds, i).mjd;
        if (std::fabs(mjd - sketchMjd) <= 0.125) continue;
        sketchMjd = mjd;
        if (mjd > tableEndMjd) expectedMjd = mjd;
    }
    ASSERT_GT(expectedMjd, tableEndMjd + 0.05);
    ASSERT_LT(expectedMjd, seriesEpoch(start, stepSeconds, kSimulationBlockEpochs).mjd);  // in the first block

    test::ConsoleCapture console;
    simulateInBlocks(ss, start, stepSeconds, count, [](const TYPE_ACCESS&) {});
    char expectedEpoch[64];
    std::snprintf(expectedEpoch, sizeof expectedEpoch, "Warning: epoch MJD %.6f lies outside", expectedMjd);
    EXPECT_NE(console.text().find(expectedEpoch), std::string::npos) << console.text();
}

TEST_F(BlockSimulationTest, NoRowNoFileAndAnExistingFileIsKept) {
    test::writeFile(dir / "old.txt", "old\n");
    test::ConsoleCapture console;
    ObsDataWriter writer((dir / "old.txt").string());
    writer.append(TYPE_ACCESS{});
    writer.finish();
    EXPECT_EQ(console.text(), " warning @saveData. None data observed.\n");
    EXPECT_EQ(test::readFile(dir / "old.txt"), "old\n");
}

// An access with two rows of type 13 (range): the file the writer makes.
TYPE_ACCESS twoRanges() {
    TYPE_ACCESS access;
    access.init({.obsType = OBS_RANGE});
    access.time = {test::utc(60808, 0.0), test::utc(60808, 30.0)};
    access.data = {1.0, 2.0};
    access.nData = 2;
    return access;
}

constexpr const char* kTwoRangesData =
    "  60808       0.000            6378.136\n"
    "  60808      30.000           12756.273\n";

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BlockSimulationTest, OutputThroughASymbolicLinkGoesToItsTarget) {
    // A link to an existing file, a link to a link, and a link to a file not
    // there yet (in another folder, by a relative path).
    fs::create_directory(dir / "data");
    test::writeFile(dir / "data" / "real.txt", "old\n");
    fs::create_symlink("data/real.txt", dir / "link.txt");
    fs::create_symlink("link.txt", dir / "link2.txt");
    fs::create_symlink("../data/new.txt", dir / "data" / "dangling.txt");
    for (const char* name : {"link.txt", "link2.txt", "data/dangling.txt"}) {
        const TYPE_ACCESS access = twoRanges();
        access.saveData((dir / name).string());
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    const std::string real = test::readFile(dir / "data" / "real.txt");
    EXPECT_EQ(real.substr(0, real.find('\n')), "Simulated observation data by QUAV.");
    EXPECT_NE(real.find(kTwoRangesData), std::string::npos);
    EXPECT_EQ(test::readFile(dir / "data" / "new.txt"), real);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"data", "link.txt", "link2.txt"}));
    EXPECT_EQ(folderEntries(dir / "data"), (std::vector<std::string>{"dangling.txt", "new.txt", "real.txt"}));
}

TEST_F(BlockSimulationTest, OutputToAFifoIsWrittenIntoIt) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    twoRanges().saveData(fifo.string());
    reader.join();
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_NE(received.find(kTwoRangesData), std::string::npos);
    EXPECT_EQ(received.substr(0, received.find('\n')), "Simulated observation data by QUAV.");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"pipe"});
}

TEST_F(BlockSimulationTest, UnwritableOutputStopsAndLeavesNothing) {
    // A missing folder; a folder in place of the file.
    fs::create_directory(dir / "taken");
    for (const fs::path& target : {dir / "missing" / "obs.txt", dir / "taken"}) {
        const std::string console = test::consoleOfStop([&] { twoRanges().saveData(target.string()); });
        EXPECT_NE(console.find(" observation data file"), std::string::npos) << console;
        EXPECT_EQ(console.find(" Error: cannot "), 0u) << console;
    }
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_TRUE(fs::is_empty(dir / "taken"));
}

TEST_F(BlockSimulationTest, AStoppedWriteRemovesItsTemporaryFile) {
    test::writeFile(dir / "obs.txt", "old\n");
    {
        ObsDataWriter writer((dir / "obs.txt").string());
        writer.append(twoRanges());
        EXPECT_EQ(folderEntries(dir.path()).size(), 2u);  // the temporary file beside the old one
    }  // the run stopped before finish()
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"obs.txt"});
    EXPECT_EQ(test::readFile(dir / "obs.txt"), "old\n");
}

}  // namespace
}  // namespace navlo
