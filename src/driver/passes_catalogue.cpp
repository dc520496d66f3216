#include "driver/passes_catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/ordered_work.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/frame_cells.hpp"
#include "earth/standard_cells.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "objects/satellite.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/sgp4_batch.hpp"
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
        std::array<double, 9> toItrf{};
        for (int j = 0; j < 3; ++j) {
            const Vec3 column = j2000ToItrfPosition(
                epoch.mjdUtc, {map[static_cast<std::size_t>(j)], map[static_cast<std::size_t>(6 + j)],
                               map[static_cast<std::size_t>(12 + j)]});
            for (int i = 0; i < 3; ++i) toItrf[static_cast<std::size_t>(i * 3 + j)] = column[static_cast<std::size_t>(i)];
        }
        grid.temeToItrf.push_back(toItrf);
    }
    return grid;
}

namespace {

// The J2000 records (day, seconds, r DU, v VU) of the grid instants k with
// needed[k] (all when `needed` is empty); the others hold NaN states. Empty,
// with the reason in `failure`, when the model fails or leaves the reasonable
// states at one of them.
std::vector<double> recordTable(const Sgp4Model& model, const ElementSet& set, const CatalogueGrid& grid,
                                const std::vector<char>& needed, std::string& failure) {
    const std::size_t count = grid.mjdDay.size();
    std::vector<double> table;
    table.reserve(count * 8);
    for (std::size_t k = 0; k < count; ++k) {
        table.push_back(static_cast<double>(grid.mjdDay[k]));
        table.push_back(grid.secondsOfDay[k]);
        if (!needed.empty() && needed[k] == 0) {
            table.insert(table.end(), 6, std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        Sgp4State s;
        const std::int32_t code = model.propagate(minutesSinceEpoch(set, grid.mjdDay[k], grid.secondsOfDay[k]), s);
        const bool unreasonable = norm3(s.r) >= kTleMaxRadiusKm || norm3(s.v) >= kTleMaxSpeedKmPerSec;
        if (code != 0 || unreasonable) {
            failure = (code != 0 ? modelErrorText(code) : std::string("an unreasonable state")) + " at " +
                      utcText(grid.mjdDay[k], grid.secondsOfDay[k]);
            return {};
        }
        const double teme[6] = {s.r[0] * kInverseDU, s.r[1] * kInverseDU, s.r[2] * kInverseDU,
                                s.v[0] * kInverseVU, s.v[1] * kInverseVU, s.v[2] * kInverseVU};
        const std::array<double, 36>& m = grid.temeToJ2000[k];
        for (std::size_t i = 0; i < 6; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < 6; ++j) sum += m[i * 6 + j] * teme[j];
            table.push_back(sum);
        }
    }
    return table;
}

// Seconds from the span's start of grid instant k.
double recordSeconds(std::size_t k) {
    return (static_cast<double>(k) - kCatalogueRecordPadding) * kCatalogueRecordSeconds;
}

// One object's satellite and the rise, culmination and set of its passes;
// the rest of each pass is found later, on the calling thread.
struct ObjectSearch {
    TYPE_SATELLITE sat;
    std::unique_ptr<PassGeometry> geometry;
    std::vector<Pass> passes;
    std::string failure;
};

// The station as the screen sees it.
struct ScreenStation {
    Vec3 unitItrf{};          // geocentric direction of the station
    double radiusKm = 0.0;    // geocentric distance
    double cosElevation = 0.0;  // of the lowest elevation kept
    double elevationRad = 0.0;
    bool screening = false;   // false: no screen (the station deep below the ellipsoid, or no minimum to speak of)
};

ScreenStation screenStation(const TYPE_STATION& station, const PassLimits& limits) {
    ScreenStation screen;
    const Vec3 ecef{station.posECEF[0] * kDU, station.posECEF[1] * kDU, station.posECEF[2] * kDU};
    screen.radiusKm = norm3(ecef);
    const double lowest = limits.minEle - kCatalogueScreenMarginDeg;
    // The geodetic vertical lies within 0.2 deg of the geocentric direction at and above
    // the ellipsoid; far below it the two part, and the screen is not used.
    screen.screening = screen.radiusKm > 6300.0 && lowest > -80.0;
    if (!screen.screening) return screen;
    for (int i = 0; i < 3; ++i) screen.unitItrf[static_cast<std::size_t>(i)] = ecef[static_cast<std::size_t>(i)] / screen.radiusKm;
    screen.elevationRad = lowest * kRadiansPerDegree;
    screen.cosElevation = std::cos(screen.elevationRad);
    return screen;
}

// The largest angle at the Earth's centre between the station and an object at
// radiusKm that stands at or above the screen's elevation.
double widestCentralAngle(const ScreenStation& screen, double radiusKm) {
    const double x = screen.radiusKm * screen.cosElevation / radiusKm;
    if (!(x < 1.0)) return 3.141592653589793;  // so close to the centre that the bound says nothing
    return std::acos(x) - screen.elevationRad;
}

// The grid intervals, as seconds from the start, where the object may stand
// above the screen's elevation: between two instants the central angle falls
// by at most the object's angular speed (with the Earth's rotation, and half
// as much again for the change of speed) times the time, and the radius grows
// by at most the speed times the time.
std::vector<TimeInterval> screenIntervals(const std::vector<Sgp4State>& states, const CatalogueGrid& grid,
                                          const ScreenStation& screen) {
    constexpr double kEarthRotationRadPerSecond = 7.2921158553e-5;
    const std::size_t count = states.size();
    std::vector<double> angle(count);
    std::vector<double> radius(count);
    std::vector<double> speed(count);
    std::vector<double> seconds(count);
    std::vector<double> cosine(count);
    double farthestOfAll = 0.0;
    double fastestTurn = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::array<double, 9>& m = grid.temeToItrf[k];
        const Vec3& r = states[k].r;
        const Vec3 itrf{m[0] * r[0] + m[1] * r[1] + m[2] * r[2], m[3] * r[0] + m[4] * r[1] + m[5] * r[2],
                        m[6] * r[0] + m[7] * r[1] + m[8] * r[2]};
        radius[k] = norm3(itrf);
        speed[k] = norm3(states[k].v);
        cosine[k] = std::clamp(dot3(itrf, screen.unitItrf) / radius[k], -1.0, 1.0);
        seconds[k] = recordSeconds(k);
        farthestOfAll = std::max(farthestOfAll, radius[k] + 0.75 * speed[k] * kCatalogueRecordSeconds);
        fastestTurn = std::max(fastestTurn, speed[k] / radius[k]);
    }
    // Angles beyond any that can matter are not worked out: the cut (below
    // pi) stands for them, a lower bound.
    const double cut = std::min(widestCentralAngle(screen, farthestOfAll) +
                                    (1.5 * fastestTurn + kEarthRotationRadPerSecond) * kCatalogueRecordSeconds,
                                3.0);
    const double cosineOfCut = std::cos(cut);
    for (std::size_t k = 0; k < count; ++k) angle[k] = cosine[k] < cosineOfCut ? cut : std::acos(cosine[k]);
    std::vector<TimeInterval> intervals;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double step = seconds[k + 1] - seconds[k];
        const double fastest = std::max(speed[k], speed[k + 1]);
        const double angularSpeed =
            1.5 * std::max(speed[k] / radius[k], speed[k + 1] / radius[k + 1]) + kEarthRotationRadPerSecond;
        const double nearest = 0.5 * (angle[k] + angle[k + 1]) - 0.5 * angularSpeed * step;
        const double farthest = std::max(radius[k], radius[k + 1]) + 0.75 * fastest * step;
        if (nearest > widestCentralAngle(screen, farthest)) continue;
        if (!intervals.empty() && intervals.back().end >= seconds[k]) {
            intervals.back().end = seconds[k + 1];
        } else {
            intervals.push_back({seconds[k], seconds[k + 1]});
        }
    }
    return intervals;
}

// The grid instants whose records a search near the intervals reads: those
// within two scan steps and four records of an interval (the search samples
// two steps beyond, the interpolation takes two records either side).
std::vector<char> neededRecords(const std::vector<TimeInterval>& intervals, const CatalogueGrid& grid,
                                const PassSearch& search) {
    const std::size_t count = grid.mjdDay.size();
    std::vector<char> needed(count, 0);
    const double reach = 2.0 * search.scanStep + 4.0 * kCatalogueRecordSeconds;
    for (const TimeInterval& part : intervals) {
        const auto from = static_cast<std::int64_t>(std::floor((part.begin - reach) / kCatalogueRecordSeconds)) +
                          kCatalogueRecordPadding;
        const auto to = static_cast<std::int64_t>(std::ceil((part.end + reach) / kCatalogueRecordSeconds)) +
                        kCatalogueRecordPadding;
        for (std::int64_t k = std::max<std::int64_t>(from, 0); k <= std::min<std::int64_t>(to, static_cast<std::int64_t>(count) - 1); ++k) {
            needed[static_cast<std::size_t>(k)] = 1;
        }
    }
    return needed;
}

// The passes' times of one object from its records (all of them when `screen`
// is null, else those the screen needs).
void searchObject(ObjectSearch& result, const Sgp4Model& model, const ElementSet& set, const CatalogueGrid& grid,
                  const TYPE_STATION& station, const TYPE_T& start, double spanSeconds, const PassLimits& limits,
                  const PassSearch& search, const std::vector<TimeInterval>* screen, const std::vector<char>& needed) {
    std::vector<double> table = recordTable(model, set, grid, needed, result.failure);
    if (!result.failure.empty()) return;
    const std::size_t count = grid.mjdDay.size();
    result.sat.sat_init(start, State6{}, {.number = 1, .name = "sat1"});
    result.sat.setEph(kEleCartesian, static_cast<std::int32_t>(count), table);
    result.geometry = std::make_unique<PassGeometry>(result.sat, station, start, limits);
    result.passes = findPassTimes(*result.geometry, start, spanSeconds, search, screen);
}

}  // namespace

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
    std::vector<double> table = recordTable(model, set, grid, {}, result.failure);
    if (!result.failure.empty()) return result;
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
                                      const PassLimits& limits, const PassSearch& search, int threads) {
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
    std::vector<std::size_t> chosenIndex;
    for (const std::int64_t number : order) chosenIndex.push_back(chosen.at(number));
    // The models of the objects, started once; the batch holds those that start.
    std::vector<Sgp4Model> models(order.size());
    std::vector<std::int32_t> initCodes(order.size());
    std::vector<std::size_t> batchIndex(order.size(), 0);
    std::vector<Sgp4Model> started;
    for (std::size_t k = 0; k < order.size(); ++k) {
        initCodes[k] = initSgp4(sets[chosenIndex[k]], models[k]);
        if (initCodes[k] == 0) {
            batchIndex[k] = started.size();
            started.push_back(models[k]);
        }
    }
    const Sgp4Batch batch(std::move(started));
    const ScreenStation screenAt = screenStation(station, limits);
    const std::size_t count = grid.mjdDay.size();

    std::vector<std::unique_ptr<ObjectSearch>> searches(order.size());
    const auto searchOne = [&](std::size_t k) {
        const ElementSet& set = sets[chosenIndex[k]];
        auto result = std::make_unique<ObjectSearch>();
        if (initCodes[k] != 0) {
            result->failure =
                modelErrorText(initCodes[k]) + " at the epoch " + utcText(set.epochMjdDay, set.epochSecondsOfDay);
            searches[k] = std::move(result);
            return;
        }
        // The batch's states at every instant: any trouble, and the object is searched in full.
        std::vector<double> minutes(count);
        for (std::size_t j = 0; j < count; ++j) minutes[j] = minutesSinceEpoch(set, grid.mjdDay[j], grid.secondsOfDay[j]);
        std::vector<Sgp4State> states(count);
        std::vector<std::int32_t> codes(count, 0);
        batch.propagateTimes(batchIndex[k], minutes, states, codes);
        const bool sound = screenAt.screening && std::all_of(codes.begin(), codes.end(), [](std::int32_t c) { return c == 0; }) &&
                           std::all_of(states.begin(), states.end(), [](const Sgp4State& s) {
                               return norm3(s.r) < kTleMaxRadiusKm && norm3(s.v) < kTleMaxSpeedKmPerSec;
                           });
        if (sound) {
            const std::vector<TimeInterval> screen = screenIntervals(states, grid, screenAt);
            searchObject(*result, models[k], set, grid, station, start, spanSeconds, limits, search, &screen,
                         neededRecords(screen, grid, search));
        }
        if (!sound || !result->failure.empty()) {
            result = std::make_unique<ObjectSearch>();
            searchObject(*result, models[k], set, grid, station, start, spanSeconds, limits, search, nullptr, {});
        }
        searches[k] = std::move(result);
    };
    const auto completeOne = [&](std::size_t k) {
        const ElementSet& set = sets[chosenIndex[k]];
        std::unique_ptr<ObjectSearch> result = std::move(searches[k]);
        if (!result->failure.empty()) {
            prediction.failures.push_back({set.catalogueNumber, set.name, result->failure});
            return;
        }
        completePasses(*result->geometry, start, spanSeconds, search,
                       limits.darkSunElevationDeg ? &prediction.darkness : nullptr, result->passes);
        for (Pass& pass : result->passes) {
            pass.objectNumber = set.catalogueNumber;
            pass.objectName = set.name;
            prediction.passes.push_back(std::move(pass));
        }
    };
    runInOrder(order.size(), threads, searchOne, completeOne);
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
