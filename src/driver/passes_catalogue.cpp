#include "driver/passes_catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "diagnostics/call_chain.hpp"
#include "earth/frame_cells.hpp"
#include "earth/standard_cells.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "objects/satellite.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/tle_prediction.hpp"
#include "time/iso_time.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

std::string utcText(std::int64_t mjdDay, double secondsOfDay) {
    return formatIsoUtc({mjdDay, secondsOfDay}, 0);
}

std::string modelErrorText(std::int32_t code) {
    return "SGP4 model error " + std::to_string(code) + " (" + std::string(sgp4ErrorText(code)) + ")";
}

}  // namespace

CatalogueGrid catalogueGrid(const TYPE_T& start, double spanSeconds) {
    CallScope scope("pcgr");
    CatalogueGrid grid;
    const auto steps = static_cast<std::int64_t>(std::ceil(spanSeconds / kCatalogueRecordSeconds - 1e-9));
    const FrameId teme = makeFrame(kEarthCentre, kFrameTEMEofDate, std::nullopt, "teme_date");
    const FrameId inertial = makeFrame(kEarthCentre, kFrameJ2000, std::nullopt, "inertial");
    for (std::int64_t k = -kCatalogueRecordPadding; k <= steps + kCatalogueRecordPadding; ++k) {
        const double total = start.sec + static_cast<double>(k) * kCatalogueRecordSeconds;
        const double wholeDays = std::floor(total / kSecondsPerDay);
        const auto day = static_cast<std::int64_t>(start.day) + static_cast<std::int64_t>(wholeDays);
        const double seconds = total - wholeDays * kSecondsPerDay;
        grid.mjdDay.push_back(day);
        grid.secondsOfDay.push_back(seconds);
        // The conversion is linear in (r, v): its columns are the images of the unit states.
        EpochRecord epoch;
        epoch.mjdUtc = static_cast<double>(day) + seconds / kSecondsPerDay;
        synchronizeEpoch("utc", epoch);
        std::array<double, 36> map{};
        for (int j = 0; j < 6; ++j) {
            Vec3 r{};
            Vec3 v{};
            (j < 3 ? r : v)[static_cast<std::size_t>(j % 3)] = 1.0;
            const PositionVelocity pv = convertState(epoch, teme, inertial, r, v, kDU, kTU);
            for (int i = 0; i < 3; ++i) {
                map[static_cast<std::size_t>(i * 6 + j)] = pv.r[static_cast<std::size_t>(i)];
                map[static_cast<std::size_t>((i + 3) * 6 + j)] = pv.v[static_cast<std::size_t>(i)];
            }
        }
        grid.temeToJ2000.push_back(map);
    }
    return grid;
}

ObjectPasses predictObjectPasses(const ElementSet& set, const CatalogueGrid& grid, const TYPE_STATION& station,
                                 const TYPE_T& start, double spanSeconds, const PassLimits& limits,
                                 const std::vector<TimeInterval>& darkness, const PassSearch& search) {
    ObjectPasses result;
    Sgp4Model model;
    const std::int32_t initCode = initSgp4(set, model);
    if (initCode != 0) {
        result.failure = modelErrorText(initCode) + " at the epoch " + utcText(set.epochMjdDay, set.epochSecondsOfDay);
        return result;
    }
    const std::size_t count = grid.mjdDay.size();
    std::vector<double> table;
    table.reserve(count * 8);
    for (std::size_t k = 0; k < count; ++k) {
        Sgp4State s;
        const std::int32_t code = model.propagate(minutesSinceEpoch(set, grid.mjdDay[k], grid.secondsOfDay[k]), s);
        const bool unreasonable = norm3(s.r) >= kTleMaxRadiusKm || norm3(s.v) >= kTleMaxSpeedKmPerSec;
        if (code != 0 || unreasonable) {
            result.failure = (code != 0 ? modelErrorText(code) : std::string("an unreasonable state")) + " at " +
                             utcText(grid.mjdDay[k], grid.secondsOfDay[k]);
            return result;
        }
        const double teme[6] = {s.r[0] * kInverseDU, s.r[1] * kInverseDU, s.r[2] * kInverseDU,
                                s.v[0] * kInverseVU, s.v[1] * kInverseVU, s.v[2] * kInverseVU};
        table.push_back(static_cast<double>(grid.mjdDay[k]));
        table.push_back(grid.secondsOfDay[k]);
        const std::array<double, 36>& m = grid.temeToJ2000[k];
        for (std::size_t i = 0; i < 6; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < 6; ++j) sum += m[i * 6 + j] * teme[j];
            table.push_back(sum);
        }
    }
    TYPE_SATELLITE sat;
    sat.sat_init(start, State6{}, {.number = 1, .name = "sat1"});
    sat.setEph(kEleCartesian, static_cast<std::int32_t>(count), table);
    PassPrediction prediction =
        predictPasses(sat, station, start, spanSeconds, limits, search, limits.darkSunElevationDeg ? &darkness : nullptr);
    result.passes = std::move(prediction.passes);
    for (Pass& pass : result.passes) {
        pass.objectNumber = set.catalogueNumber;
        pass.objectName = set.name;
    }
    return result;
}

PassPrediction predictCataloguePasses(const std::vector<ElementSet>& sets, const std::vector<std::int64_t>& objects,
                                      const TYPE_STATION& station, const TYPE_T& start, double spanSeconds,
                                      const PassLimits& limits, const PassSearch& search) {
    PassPrediction prediction;
    prediction.start = start;
    prediction.spanSeconds = spanSeconds;
    prediction.limits = limits;
    prediction.catalogue = true;

    // One set per object, the latest epoch; in file order.
    const std::set<std::int64_t> wanted(objects.begin(), objects.end());
    std::map<std::int64_t, std::size_t> chosen;
    std::vector<std::int64_t> order;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const ElementSet& set = sets[k];
        if (!wanted.empty() && wanted.count(set.catalogueNumber) == 0) continue;
        auto [it, added] = chosen.emplace(set.catalogueNumber, k);
        if (added) {
            order.push_back(set.catalogueNumber);
        } else {
            const ElementSet& held = sets[it->second];
            if (std::make_pair(set.epochMjdDay, set.epochSecondsOfDay) >
                std::make_pair(held.epochMjdDay, held.epochSecondsOfDay)) {
                it->second = k;
            }
        }
    }
    for (const std::int64_t number : objects) {
        if (chosen.count(number) == 0 &&
            std::none_of(prediction.failures.begin(), prediction.failures.end(),
                         [&](const ObjectFailure& f) { return f.objectNumber == number; })) {
            prediction.failures.push_back({number, "", "not in the element-set file"});
        }
    }

    const CatalogueGrid grid = catalogueGrid(start, spanSeconds);
    if (limits.darkSunElevationDeg) {
        prediction.darkness = sunBelowIntervals(station, start, spanSeconds, *limits.darkSunElevationDeg, search);
    }
    for (const std::int64_t number : order) {
        const ElementSet& set = sets[chosen[number]];
        ObjectPasses result =
            predictObjectPasses(set, grid, station, start, spanSeconds, limits, prediction.darkness, search);
        if (!result.failure.empty()) {
            prediction.failures.push_back({set.catalogueNumber, set.name, result.failure});
            continue;
        }
        for (Pass& pass : result.passes) prediction.passes.push_back(std::move(pass));
    }
    std::stable_sort(prediction.passes.begin(), prediction.passes.end(), [](const Pass& a, const Pass& b) {
        return a.rise != b.rise ? a.rise < b.rise : a.objectNumber < b.objectNumber;
    });
    for (std::size_t k = 0; k < prediction.passes.size(); ++k) {
        prediction.passes[k].number = static_cast<std::int32_t>(k) + 1;
    }
    return prediction;
}

bool isElementSetText(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size() && lines.size() < 6) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty()) lines.push_back(line);
        begin = end + 1;
    }
    if (lines.empty()) return false;
    const std::string_view first = lines.front();
    if (first.front() == '<' || first.front() == '[' || first.front() == '{') return true;
    if (first.find('=') != std::string_view::npos) return true;  // KVN
    if (first.find("NORAD_CAT_ID") != std::string_view::npos || first.find("MEAN_MOTION") != std::string_view::npos) {
        return true;  // CSV header
    }
    // Element lines: "1 ..." followed by "2 ...", long lines.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        if (lines[k].size() >= 60 && lines[k].substr(0, 2) == "1 " && lines[k + 1].size() >= 60 &&
            lines[k + 1].substr(0, 2) == "2 ") {
            return true;
        }
    }
    return false;
}

}  // namespace navlo
