/*
 * Turns a pass prediction into JSON text with nlohmann's ordered_json, so keys come out in the
 * order they are set. The order is the span's ends, the station, the limits and their meaning, and
 * the darkness parts when a darkness limit is set. Then comes one object per pass and, in a
 * catalogue run, the failed objects. Every time is written by isoTimeText as an offset from
 * prediction.start, and numbers are rounded as the CSV table rounds them.
 */
#include "access/passes_json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace navlo {

namespace {

using Json = nlohmann::ordered_json;

// The value rounded to `decimals` decimals, as the CSV table writes it.
double rounded(double value, int decimals) {
    // Example: 12.34567 with 3 decimals scales by 1000 to 12345.67, rounds to 12346 and comes back
    // as 12.346.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Each interval becomes a two-string array [begin, end] of ISO times; no intervals give an empty
// array.
Json intervals(const PassPrediction& prediction, const std::vector<TimeInterval>& parts) {
    Json list = Json::array();
    for (const TimeInterval& part : parts) {
        list.push_back({isoTimeText(prediction.start, part.begin), isoTimeText(prediction.start, part.end)});
    }
    return list;
}

}  // namespace

std::string passesJson(const PassPrediction& prediction, const PassStationInfo& station) {
    const PassLimits& limits = prediction.limits;
    Json document;
    document["start"] = isoTimeText(prediction.start, 0.0);
    document["end"] = isoTimeText(prediction.start, prediction.spanSeconds);
    document["station"] = {{"longitude_deg", station.longitudeDeg},
                           {"latitude_deg", station.latitudeDeg},
                           {"altitude_m", station.altitudeM}};
    Json limitsJson;
    limitsJson["min_elevation_deg"] = limits.minEle;
    limitsJson["solar_distance_deg"] = limits.solarDistance;
    limitsJson["lunar_distance_deg"] = limits.lunarDistance;
    limitsJson["sunlit_required"] = limits.sunlitRequired;
    // Unset optional limits are written as null, so every limit key is always present.
    limitsJson["dark_sun_elevation_deg"] =
        limits.darkSunElevationDeg ? Json(*limits.darkSunElevationDeg) : Json(nullptr);
    limitsJson["standard_magnitude"] = limits.standardMagnitude ? Json(*limits.standardMagnitude) : Json(nullptr);
    limitsJson["max_magnitude"] = limits.maxMagnitude ? Json(*limits.maxMagnitude) : Json(nullptr);
    document["limits"] = limitsJson;
    document["observable_means"] = observableMeaning(limits);
    if (limits.darkSunElevationDeg) document["dark"] = intervals(prediction, prediction.darkness);

    Json passes = Json::array();
    for (const Pass& pass : prediction.passes) {
        Json row;
        row["pass"] = pass.number;
        if (prediction.catalogue) {
            row["norad"] = pass.objectNumber;
            row["name"] = pass.objectName;
        }
        row["rise"] = isoTimeText(prediction.start, pass.rise);
        row["culmination"] = isoTimeText(prediction.start, pass.culmination);
        row["max_elevation_deg"] = rounded(pass.maxElevation, 3);
        // Rounding first matters: 359.9996 rounds to 360.000, which is written as 0 to keep the
        // azimuth in [0, 360).
        row["culmination_azimuth_deg"] = rounded(pass.culminationAzimuth, 3) >= 360.0 ? 0.0 : rounded(pass.culminationAzimuth, 3);
        row["set"] = isoTimeText(prediction.start, pass.set);
        row["duration_s"] = rounded(pass.duration(), 3);
        row["observable"] = intervals(prediction, pass.observable);
        if (limits.sunlitRequired) row["eclipses"] = intervals(prediction, pass.eclipses);
        // Null when the pass lies wholly inside the span (cutText gives an empty string).
        row["cut"] = cutText(pass).empty() ? Json(nullptr) : Json(cutText(pass));
        if (limits.standardMagnitude) {
            // With the brightness model both keys are present on every pass, null when the pass
            // has no observable part.
            row["brightest_magnitude"] = pass.brightestMagnitude ? Json(rounded(*pass.brightestMagnitude, 2)) : Json(nullptr);
            row["brightest_time"] =
                pass.brightestMagnitude ? Json(isoTimeText(prediction.start, pass.brightestTime)) : Json(nullptr);
        }
        passes.push_back(std::move(row));
    }
    document["passes"] = std::move(passes);
    if (prediction.catalogue) {
        Json failures = Json::array();
        for (const ObjectFailure& failure : prediction.failures) {
            failures.push_back({{"norad", failure.objectNumber}, {"name", failure.objectName}, {"reason", failure.reason}});
        }
        document["failures"] = std::move(failures);
    }
    // Indented by two spaces.
    return document.dump(2) + "\n";
}

}  // namespace navlo
