// The programs find their data folder from any working folder through
// NAVLO_DATA_DIR; without any data folder the message names the places
// searched and the fixes, and the run ends with status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

#if defined(NAVLO_SCENARIO_EXE) && defined(NAVLO_TLE_EPHEMERIS_EXE) && defined(NAVLO_PASSES_EXE) && \
    defined(NAVLO_OBS_TO_TDM_EXE) && defined(NAVLO_OD_EXE)

namespace navlo {
namespace {

namespace fs = std::filesystem;

// Root of the example inputs. The first test skips when this folder is absent.
const fs::path kExamples = fs::path(NAVLO_SOURCE_DIR) / "examples";

// Sets (or, with nullopt, removes) an environment variable while alive.
class EnvironmentVariable {
public:
    // The current value is saved before the change so that the destructor can restore it. Only the
    // name pointer is kept, so the name must outlive the object.
    EnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it had none, so later tests see the
    // environment as it was before.
    ~EnvironmentVariable() {
        if (previous_) setenv(name_, previous_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A circular 20 000 km orbit, 60 s records over MJD 59000.9 .. 59002.1 (inside the EOP table).
std::string circularOrbit() {
    std::ostringstream out;
    // r is 20 000 km above a 6378.1363 km radius. v = sqrt(398600.4415 / r) is the circular speed
    // for that constant, and n = v / r is the angular rate in rad/s.
    const double r = 26378.1363, v = std::sqrt(398600.4415 / r), n = v / r;
    // k = 0..1728 gives 1729 records at 60 s, spanning 1728 minutes = 1.2 days, from MJD 59000.9
    // to 59002.1.
    for (int k = 0; k <= 1728; ++k) {
        const double t = k * 60.0, u = n * t;
        // The records start 0.9 day = 77 760 s into day 59000. For example, k = 144 gives t = 8640
        // s and a total of 86 400 s, so day 59001 and seconds 0.
        const double seconds = std::fmod(0.9 * 86400.0 + t, 86400.0);
        const int day = 59000 + static_cast<int>((0.9 * 86400.0 + t) / 86400.0);
        char line[256];
        // Two factors, whose squares sum to one, split the in-plane y component over y and z. This
        // tilts the circle about x while keeping radius r and speed v.
        std::snprintf(line, sizeof line, "%d %.3f %.9f %.9f %.9f %.12f %.12f %.12f\n", day, seconds, r * std::cos(u),
                      r * std::sin(u) * 0.5735764363510462, r * std::sin(u) * 0.8191520442889918, -v * std::sin(u),
                      v * std::cos(u) * 0.5735764363510462, v * std::cos(u) * 0.8191520442889918);
        out << line;
    }
    return out.str();
}

struct ProgramRun {
    std::string name;
    std::string executable;
    std::vector<std::string> arguments;
};

std::vector<ProgramRun> everyProgram() {
    // The trailing slash lets the file names be appended directly.
    const std::string scenario = (kExamples / "scenario").string() + "/";
    const std::vector<std::string> scenarioFiles = {scenario + "object_satelliteScenario.txt",
                                                    scenario + "object_satellites.txt",
                                                    scenario + "object_stations.txt", scenario + "object_accesses.txt"};
    // The OD run reuses the scenario file list but takes its satellites file from the od example,
    // and adds its settings file as a fifth argument.
    std::vector<std::string> od = scenarioFiles;
    od[1] = (kExamples / "od" / "object_satellites.txt").string();
    od.push_back((kExamples / "od" / "OD_settings.txt").string());
    // Order matters. The observation run writes obs.txt, which obs_to_tdm reads last.
    return {
        {"observation", NAVLO_OBSERVATION_EXE, {"59001", "60", "59001.5", "108", "30", "20", "16", "10", "0", "0", "orbit.txt", "obs.txt"}},
        {"passes", NAVLO_PASSES_EXE, {"59001", "59001.5", "108", "30", "20", "10", "0", "0", "orbit.txt"}},
        {"tle_ephemeris", NAVLO_TLE_EPHEMERIS_EXE,
         {(kExamples / "tle_ephemeris" / "catalogue.txt").string(), "25544", "0", "0.1", "60", "iss.txt"}},
        {"scenario", NAVLO_SCENARIO_EXE, scenarioFiles},
        {"orbit_determination", NAVLO_OD_EXE, od},
        {"obs_to_tdm", NAVLO_OBS_TO_TDM_EXE, {"obs.txt", "obs.tdm", "--station", "S", "--satellite", "X"}},
    };
}

TEST(DataFolder, EveryProgramRunsFromAFolderWithoutItThroughTheVariable) {
    if (!fs::exists(kExamples)) GTEST_SKIP() << "examples/ is absent; test skipped";
    test::TempDir dir;
    test::writeFile(dir / "orbit.txt", circularOrbit());
    const EnvironmentVariable variable("NAVLO_DATA_DIR", (fs::path(NAVLO_RUN_DIR) / "NAVLO" / "files").string());
    // The working folder has no NAVLO folder, so the programs can find their data only through the
    // variable.
    ASSERT_FALSE(fs::exists(dir / "NAVLO"));
    // The OD example reads the scenario program's observation files: that run comes first.
    for (const ProgramRun& run : everyProgram()) {
        SCOPED_TRACE(run.name);
        const test::ProgramResult result = test::runProgram(run.executable, run.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        // The phrase appears only in the search-failure message, so its absence shows that each
        // program found its data.
        EXPECT_EQ(result.output.find("data folder"), std::string::npos) << result.output;
    }
    EXPECT_TRUE(fs::exists(dir / "obs.txt"));
    EXPECT_TRUE(fs::exists(dir / "obs.tdm"));
    // These outputs of the observation, obs_to_tdm and orbit_determination runs must land in the
    // working folder, not in the data folder.
    EXPECT_TRUE(fs::exists(dir / "files/output/log_batchOD.txt"));
}

TEST(DataFolder, WithoutOneTheMessageNamesThePlacesSearched) {
    test::TempDir dir;
    test::writeFile(dir / "orbit.txt", circularOrbit());
    // Two cases: the variable unset, and the variable naming a path that does not exist.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("/nonexistent/navlo")}) {
        const EnvironmentVariable variable("NAVLO_DATA_DIR", value);
        for (const ProgramRun& run : everyProgram()) {
            if (run.name == "obs_to_tdm" || run.name == "orbit_determination") continue;  // no data / needs scenario output
            SCOPED_TRACE(run.name + (value ? " with NAVLO_DATA_DIR=" + *value : " without NAVLO_DATA_DIR"));
            const test::ProgramResult result = test::runProgram(run.executable, run.arguments, dir.path());
            EXPECT_EQ(result.exitStatus, 1) << result.output;
            EXPECT_NE(result.output.find(" Error: the data folder NAVLO/files/ was not found. Places searched:"),
                      std::string::npos)
                << result.output;
            // The expected path uses the canonical form of the working folder, with symbolic links
            // in the temporary path resolved.
            EXPECT_NE(result.output.find((fs::canonical(dir.path()) / "NAVLO/files/").string() +
                                         " (NAVLO/files/ in the working folder)"),
                      std::string::npos)
                << result.output;
            // The variable's entry differs by case: its value with a note, or the literal
            // $NAVLO_DATA_DIR when unset.
            EXPECT_NE(result.output.find(value ? *value + " (named by NAVLO_DATA_DIR, not a folder)"
                                               : std::string("$NAVLO_DATA_DIR (not set)")),
                      std::string::npos)
                << result.output;
            // Only the suffix is matched, since the prefix of the installed copy depends on the
            // installation.
            EXPECT_NE(result.output.find("/share/navlo/files/ (the installed copy)"), std::string::npos) << result.output;
            EXPECT_NE(result.output.find("cmake --install"), std::string::npos) << result.output;
        }
    }
}

}  // namespace
}  // namespace navlo

#endif
