// Observations of a satellite from a ground station with the visibility
// tests, and pass prediction for one satellite or a catalogue.
#include <cctype>
#include <cmath>
#include <limits>
#include <map>

#include "access/access.hpp"
#include "access/observations.hpp"
#include "access/pass_prediction.hpp"
#include "bindings.hpp"
#include "diagnostics/call_chain.hpp"
#include "driver/passes_catalogue.hpp"
#include "formats/element_sets.hpp"
#include "library_call.hpp"
#include "measurements/measurement_effects.hpp"
#include "numeric/canonical_units.hpp"
#include "objects.hpp"
#include "time/time_series.hpp"

namespace navlo::python {

namespace {

// Turns a Python observation type into its code. A string is matched case-insensitively against
// the table, so "AzEl" gives OBS_AH. An integer is accepted as it is if it lies from OBS_RADEC to
// OBS_RANGE_RATE inclusive. Anything else raises ValueError.
std::int32_t obsTypeOf(const py::handle& value) {
    static const std::map<std::string, std::int32_t> names = {
        {"radec", OBS_RADEC},   {"radar", OBS_RADAR}, {"range", OBS_RANGE},          {"gnss_pv", OBS_GNSS_PV},
        {"gnss_pos", OBS_GNSS_POS}, {"azel", OBS_AH}, {"range_rate", OBS_RANGE_RATE},
    };
    if (py::isinstance<py::str>(value)) {
        std::string name = value.cast<std::string>();
        // The cast to unsigned char keeps std::tolower defined for bytes above 127. The error
        // below quotes the caller's original spelling, not this lowered copy.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto found = names.find(name);
        if (found != names.end()) return found->second;
        throw py::value_error("unknown observation type '" + value.cast<std::string>() +
                              "': use radec, radar, range, gnss_pv, gnss_pos, azel, range_rate or 11..17");
    }
    // Python's bool is a subclass of int, so True and False are rejected here before the integer
    // check could take them as 1 and 0.
    if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        throw py::value_error("observation type: expected a name or an integer 11..17");
    const auto code = value.cast<long long>();
    if (code < OBS_RADEC || code > OBS_RANGE_RATE)
        throw py::value_error("unknown observation type " + std::to_string(code) + ": use 11..17");
    return static_cast<std::int32_t>(code);
}

// Raises ValueError unless value is finite and lies in [low, high], both bounds inclusive; NaN and
// infinities fail the isfinite test.
void checkLimit(double value, const char* name, double low, double high) {
    if (!std::isfinite(value) || value < low || value > high)
        throw py::value_error(std::string(name) + " must be a number of degrees from " + std::to_string(low) + " to " +
                              std::to_string(high));
}

// Values of a table row in degrees, km and km/s.
void externalRow(std::int32_t obsType, const double* canonical, double* out, std::size_t columns) {
    // columnUnits gives one unit per column for the type. The loop reads its first `columns`
    // entries, so the span must be at least that long. Radians are multiplied by
    // kDegreesPerRadian, and canonical distance and velocity by kDU and kVU.
    const std::span<const ColumnUnit> units = columnUnits(obsType);
    for (std::size_t c = 0; c < columns; ++c) {
        switch (units[c]) {
            case ColumnUnit::Angle: out[c] = canonical[c] * kDegreesPerRadian; break;
            case ColumnUnit::Distance: out[c] = canonical[c] * kDU; break;
            case ColumnUnit::Velocity: out[c] = canonical[c] * kVU; break;
        }
    }
}

// Builds the time series in input order, converting each UTC MJD with mjd2t. first and last are
// set only when there is at least one epoch, so an empty input gives n = 0 and leaves them
// default. For example, {60000.0, 60000.5} gives n = 2, first = mjd2t(60000.0) and last =
// mjd2t(60000.5).
TYPE_TIMESERIES seriesOf(const std::vector<double>& mjdUtc) {
    TYPE_TIMESERIES series;
    series.n = static_cast<std::int32_t>(mjdUtc.size());
    series.epochs.reserve(mjdUtc.size());
    for (double t : mjdUtc) series.epochs.push_back(mjd2t(t));
    if (!series.epochs.empty()) {
        series.first = series.epochs.front();
        series.last = series.epochs.back();
    }
    return series;
}

// One pass of a prediction, in UTC MJDs and degrees.
struct PassRecord {
    // The catalogue number; for a catalogue prediction it is taken from each pass, not from the
    // caller.
    std::int32_t satnum = 0;
    std::string satellite;
    std::string station;
    // The pass's number as the prediction reports it.
    std::int32_t number = 0;
    // UTC MJDs obtained by adding each pass's second offsets to the prediction's start.
    double riseMjd = 0, culminationMjd = 0, setMjd = 0;
    double maxElevationDeg = 0, culminationAzimuthDeg = 0;
    // Copied from the prediction; the Python docstrings tie them to rise and set falling at the
    // span's start or end.
    bool cutAtStart = false, cutAtEnd = false;
    // (begin, end) UTC MJD pairs, in the order the prediction lists them.
    std::vector<std::pair<double, double>> observableMjd;
    std::vector<std::array<double, 4>> track;  // mjd, azimuth, elevation, observable
    std::vector<std::pair<double, double>> eclipsesMjd;
    // NaN stays when the prediction carries no brightest magnitude; __eq__ treats two NaNs as
    // equal for this field.
    double brightestMagnitude = std::numeric_limits<double>::quiet_NaN();
    double brightestMjd = std::numeric_limits<double>::quiet_NaN();
    // Converts the MJD difference to seconds: a rise at 60000.0 and a set at 60000.007 give 0.007
    // * 86400 = 604.8 s.
    double durationSeconds() const { return (setMjd - riseMjd) * 86400.0; }
};

// Converts each Pass of the prediction into a PassRecord, preserving the prediction's order. Every
// time in a Pass is an offset in seconds from prediction.start, so each one becomes start + offset
// / 86400.
std::vector<PassRecord> passRecords(const PassPrediction& prediction, std::int32_t satnum, const std::string& satellite,
                                    const std::string& station) {
    std::vector<PassRecord> records;
    // The start as a fractional MJD: day 60000 with sec 43200 gives 60000.5, and a rise offset of
    // 600 s then gives 60000.5 + 600/86400 ≈ 60000.50694.
    const double start = prediction.start.day + prediction.start.sec / 86400.0;
    for (const Pass& p : prediction.passes) {
        PassRecord r;
        r.satnum = satnum;
        r.satellite = satellite;
        r.station = station;
        r.number = p.number;
        r.riseMjd = start + p.rise / 86400.0;
        r.culminationMjd = start + p.culmination / 86400.0;
        r.setMjd = start + p.set / 86400.0;
        r.maxElevationDeg = p.maxElevation;
        r.culminationAzimuthDeg = p.culminationAzimuth;
        r.cutAtStart = p.cutAtStart;
        r.cutAtEnd = p.cutAtEnd;
        for (const TimeInterval& i : p.observable)
            r.observableMjd.emplace_back(start + i.begin / 86400.0, start + i.end / 86400.0);
        for (const SkyPoint& s : p.track)
            r.track.push_back({start + s.time / 86400.0, s.azimuth, s.elevation, s.observable ? 1.0 : 0.0});
        for (const TimeInterval& i : p.eclipses)
            r.eclipsesMjd.emplace_back(start + i.begin / 86400.0, start + i.end / 86400.0);
        // brightestMjd is set only together with the magnitude, so both stay NaN when the
        // prediction has none.
        if (p.brightestMagnitude) {
            r.brightestMagnitude = *p.brightestMagnitude;
            r.brightestMjd = start + p.brightestTime / 86400.0;
        }
        // A catalogue prediction names its object on each pass, so the satnum and satellite passed
        // in are overwritten here.
        if (prediction.catalogue) {
            r.satnum = static_cast<std::int32_t>(p.objectNumber);
            r.satellite = p.objectName;
        }
        records.push_back(std::move(r));
    }
    return records;
}

// Removes trailing spaces only; leading spaces stay. "ISS   " becomes "ISS", and an empty or
// all-space text becomes empty.
std::string trimmed(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The observer's limits of a call: NaN means not asked for.
PassLimits passLimits(double minElevation, double sunDistance, double moonDistance, bool sunlitRequired,
                      double darkSunElevation, double standardMagnitude, double maxMagnitude) {
    // These three limits are required and checked first. The remaining three are optional: NaN
    // leaves the matching PassLimits field unset.
    checkLimit(minElevation, "min_elevation_deg", -90.0, 90.0);
    checkLimit(sunDistance, "sun_distance_deg", 0.0, 180.0);
    checkLimit(moonDistance, "moon_distance_deg", 0.0, 180.0);
    PassLimits limits{.minEle = minElevation, .solarDistance = sunDistance, .lunarDistance = moonDistance,
                      .sunlitRequired = sunlitRequired};
    // Only a dark-Sun elevation that is not NaN is checked and set.
    if (!std::isnan(darkSunElevation)) {
        checkLimit(darkSunElevation, "dark_sun_elevation_deg", -90.0, 90.0);
        limits.darkSunElevationDeg = darkSunElevation;
    }
    if (!std::isnan(standardMagnitude)) {
        // Rejects infinities and any magnitude whose absolute value exceeds 30.
        if (!std::isfinite(standardMagnitude) || std::abs(standardMagnitude) > 30.0)
            throw py::value_error("standard_magnitude must be a finite magnitude from -30 to 30");
        limits.standardMagnitude = standardMagnitude;
    }
    if (!std::isnan(maxMagnitude)) {
        // This test reads the field set just above, so standard_magnitude must be handled before
        // max_magnitude. A max of 5 with a NaN standard magnitude therefore raises ValueError.
        if (!limits.standardMagnitude)
            throw py::value_error("max_magnitude needs standard_magnitude (the brightness model)");
        if (!std::isfinite(maxMagnitude) || std::abs(maxMagnitude) > 30.0)
            throw py::value_error("max_magnitude must be a finite magnitude from -30 to 30");
        limits.maxMagnitude = maxMagnitude;
    }
    return limits;
}

void checkSpan(double start, double end) {
    // Equal start and end are rejected as well, so the span always has a positive length.
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start))
        throw py::value_error("the span's end must be a finite UTC MJD after its start");
}

py::list intervalList(const std::vector<TimeInterval>& intervals, double startMjd) {
    py::list out;
    // Each interval is in seconds from the span's start; for example, begin 3600 with startMjd
    // 60000.0 gives 60000.041667.
    for (const TimeInterval& i : intervals) out.append(py::make_tuple(startMjd + i.begin / 86400.0, startMjd + i.end / 86400.0));
    return out;
}

}  // namespace

// Registers the observation, pass and brightness functions and the Pass class on the module m.
void bindObservations(py::module_& m) {
    m.def(
        "_observe",
        [](const TYPE_STATION& station, const TYPE_SATELLITE& sat, const py::handle& mjdUtc, const py::handle& obsType,
           double minElevation, double sunDistance, double moonDistance, bool sunlitRequired, bool visibleOnly,
           const std::vector<std::string>& effectWords) {
            // The type and the effect words are validated before any limit check, so a bad type is
            // reported first.
            const std::int32_t type = obsTypeOf(obsType);
            MeasurementEffects effects;
            try {
                effects = parseMeasurementEffects(effectWords);
            } catch (const MeasurementOptionError& error) {
                // The library's option error becomes a Python ValueError whose message starts with
                // "effects: ".
                throw py::value_error(std::string("effects: ") + error.what());
            }
            checkLimit(minElevation, "min_elevation_deg", -90.0, 90.0);
            checkLimit(sunDistance, "sun_distance_deg", 0.0, 180.0);
            checkLimit(moonDistance, "moon_distance_deg", 0.0, 180.0);
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            // The number of values per row for this type; it sizes the output table and the row
            // stride into both data buffers.
            const std::size_t columns = static_cast<std::size_t>(*componentCount(type));
            // kept copies all's full configuration below, so the two differ only in how each is
            // computed.
            TYPE_ACCESS all, kept;
            TYPE_TIMESERIES series;
            // All library work runs inside run; errorPending() is checked between the two calls.
            run([&] {
                series = seriesOf(times);
                all.init({.number = 1, .fromType = OBJECT_SATELLITE, .fromIndex = 1, .toType = OBJECT_STATION,
                          .toIndex = 1, .obsType = type, .minEle = minElevation, .solarDistance = sunDistance,
                          .lunarDistance = moonDistance});
                all.sunlitRequired = sunlitRequired;
                all.effects = effects;
                kept = all;
                // The visible epochs as the observation program finds them; every epoch's values too
                // unless only the visible ones are wanted.
                calObsData1Direct(series, sat, station, kept, false);
                // The second, unrestricted computation is skipped when an error is pending or only
                // visible rows are wanted.
                if (errorPending() || visibleOnly) return;
                calObsData1Direct(series, sat, station, all, true);
            });
            // With visible_only the output has one row per visible epoch; otherwise it has one row
            // per input epoch.
            const std::size_t n = visibleOnly ? static_cast<std::size_t>(kept.nData) : times.size();
            py::array_t<double> epochs = newArray({static_cast<py::ssize_t>(n)});
            py::array_t<double> values = newArray({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(columns)});
            py::array_t<bool> visible(static_cast<py::ssize_t>(n));
            double* e = epochs.mutable_data();
            double* v = values.mutable_data();
            bool* mask = visible.mutable_data();
            // In this branch epochs come from kept's own times, not from the input, and every mask
            // entry is true.
            if (visibleOnly) {
                for (std::size_t i = 0; i < n; ++i) {
                    e[i] = kept.time[i].day + kept.time[i].sec / 86400.0;
                    externalRow(type, kept.data.data() + i * columns, v + i * columns, columns);
                    mask[i] = true;
                }
                return py::make_tuple(epochs, values, visible);
            }
            // k walks kept's rows alongside the input. The merge assumes kept's epochs are an
            // in-order subset of the series epochs.
            std::size_t k = 0;
            for (std::size_t i = 0; i < n; ++i) {
                e[i] = times[i];
                // The test uses the converted epoch, not the input MJD, so day and sec are
                // compared exactly as the library stored them. For example, with epochs t0, t1, t2
                // and only t1 kept, the mask is [F, T, F]. Row 1 then comes from kept row 0, and
                // rows 0 and 2 from all rows 0 and 2.
                const TYPE_T& t = series.epochs[i];
                mask[i] = k < static_cast<std::size_t>(kept.nData) && kept.time[k].day == t.day &&
                          kept.time[k].sec == t.sec;
                // Visible rows as the observation program gives them (the same noise draws with
                // noise on), the others from the pass without limits.
                const double* row = mask[i] ? kept.data.data() + k * columns : all.data.data() + i * columns;
                externalRow(type, row, v + i * columns, columns);
                if (mask[i]) ++k;
            }
            return py::make_tuple(epochs, values, visible);
        },
        py::arg("station"), py::arg("satellite"), py::arg("mjd_utc"), py::arg("obs_type"),
        py::arg("min_elevation_deg"), py::arg("sun_distance_deg"), py::arg("moon_distance_deg"),
        py::arg("sunlit_required"), py::arg("visible_only"), py::arg("effects"));

    // Exposes PassRecord read-only to Python; the only ways to build one are the prediction
    // functions below and unpickling.
    py::class_<PassRecord>(m, "Pass", "One pass of a satellite over a station (UTC MJDs, degrees).")
        .def_readonly("satnum", &PassRecord::satnum)
        .def_readonly("satellite", &PassRecord::satellite)
        .def_readonly("station", &PassRecord::station)
        .def_readonly("number", &PassRecord::number)
        .def_readonly("rise_mjd", &PassRecord::riseMjd, "Rise above the minimum elevation (or the span's start).")
        .def_readonly("culmination_mjd", &PassRecord::culminationMjd)
        .def_readonly("set_mjd", &PassRecord::setMjd, "Set below the minimum elevation (or the span's end).")
        .def_readonly("max_elevation_deg", &PassRecord::maxElevationDeg)
        .def_readonly("culmination_azimuth_deg", &PassRecord::culminationAzimuthDeg)
        .def_readonly("cut_at_start", &PassRecord::cutAtStart)
        .def_readonly("cut_at_end", &PassRecord::cutAtEnd)
        .def_readonly("observable_mjd", &PassRecord::observableMjd,
                      "Intervals (begin, end) in which the satellite is observable.")
        .def_readonly("eclipses_mjd", &PassRecord::eclipsesMjd,
                      "Parts (begin, end) of the pass in the Earth's cylindrical shadow (found when the shadow "
                      "test is on, sunlit_required=True).")
        .def_readonly("brightest_magnitude", &PassRecord::brightestMagnitude,
                      "With standard_magnitude: the brightest visual magnitude within the observable parts "
                      "(diffuse sphere); NaN when nothing is observable or without the brightness model.")
        .def_readonly("brightest_mjd", &PassRecord::brightestMjd, "When the brightest magnitude is reached (NaN without).")
        .def_property_readonly("duration_s", &PassRecord::durationSeconds)
        .def_property_readonly(
            "track",
            [](const PassRecord& r) {
                // Copies the track into a fresh (n, 4) array; a pass with no track points gives
                // shape (0, 4).
                py::array_t<double> out = newArray({static_cast<py::ssize_t>(r.track.size()), 4});
                for (std::size_t i = 0; i < r.track.size(); ++i)
                    std::copy(r.track[i].begin(), r.track[i].end(), out.mutable_data() + 4 * i);
                return out;
            },
            "Sky track: rows of (UTC MJD, azimuth deg, elevation deg, observable 0/1) every 10 s.")
        .def("_key",
             [](const PassRecord& r) {
                 // A tuple of identifying fields. It leaves out the satellite name, track,
                 // eclipses and brightness, so two passes can share a key without being equal.
                 return py::make_tuple(r.satnum, r.station, r.number, r.riseMjd, r.culminationMjd, r.setMjd,
                                       r.maxElevationDeg, r.culminationAzimuthDeg, r.cutAtStart, r.cutAtEnd,
                                       r.observableMjd);
             })
        .def("__eq__", [](const PassRecord& a, const PassRecord& b) {
            // Compares more than _key: the track, eclipses and brightest magnitude are included,
            // with NaN matching NaN. The satellite name and brightestMjd are not compared.
            return a.satnum == b.satnum && a.station == b.station && a.number == b.number && a.riseMjd == b.riseMjd &&
                   a.culminationMjd == b.culminationMjd && a.setMjd == b.setMjd &&
                   a.maxElevationDeg == b.maxElevationDeg && a.culminationAzimuthDeg == b.culminationAzimuthDeg &&
                   a.cutAtStart == b.cutAtStart && a.cutAtEnd == b.cutAtEnd && a.observableMjd == b.observableMjd &&
                   a.track == b.track && a.eclipsesMjd == b.eclipsesMjd &&
                   (a.brightestMagnitude == b.brightestMagnitude ||
                    (std::isnan(a.brightestMagnitude) && std::isnan(b.brightestMagnitude)));
        })
        .def("__repr__",
             [](const PassRecord& r) {
                 // snprintf cuts the text to 199 characters, so a very long station name yields a
                 // truncated repr rather than an overflow.
                 char text[200];
                 std::snprintf(text, sizeof text, "Pass(satnum=%d, station='%s', rise_mjd=%.6f, set_mjd=%.6f, max_elevation_deg=%.2f)",
                               r.satnum, r.station.c_str(), r.riseMjd, r.setMjd, r.maxElevationDeg);
                 return std::string(text);
             })
        .def(py::pickle(
            [](const PassRecord& r) {
                // Pickles every field as a 16-element tuple; the position of each field here must
                // match the index read back below.
                return py::make_tuple(r.satnum, r.satellite, r.station, r.number, r.riseMjd, r.culminationMjd, r.setMjd,
                                      r.maxElevationDeg, r.culminationAzimuthDeg, r.cutAtStart, r.cutAtEnd,
                                      r.observableMjd, r.track, r.eclipsesMjd, r.brightestMagnitude, r.brightestMjd);
            },
            [](const py::tuple& t) {
                // Rebuilds a record by position from the tuple produced above; a shorter or
                // reordered tuple would misassign fields or fail to cast.
                PassRecord r;
                r.satnum = t[0].cast<std::int32_t>();
                r.satellite = t[1].cast<std::string>();
                r.station = t[2].cast<std::string>();
                r.number = t[3].cast<std::int32_t>();
                r.riseMjd = t[4].cast<double>();
                r.culminationMjd = t[5].cast<double>();
                r.setMjd = t[6].cast<double>();
                r.maxElevationDeg = t[7].cast<double>();
                r.culminationAzimuthDeg = t[8].cast<double>();
                r.cutAtStart = t[9].cast<bool>();
                r.cutAtEnd = t[10].cast<bool>();
                r.observableMjd = t[11].cast<std::vector<std::pair<double, double>>>();
                r.track = t[12].cast<std::vector<std::array<double, 4>>>();
                r.eclipsesMjd = t[13].cast<std::vector<std::pair<double, double>>>();
                r.brightestMagnitude = t[14].cast<double>();
                r.brightestMjd = t[15].cast<double>();
                return r;
            }));

    m.def(
        "_predict_passes",
        [](const TYPE_STATION& station, const TYPE_SATELLITE& sat, double start, double end, double minElevation,
           double sunDistance, double moonDistance, bool sunlitRequired, double darkSunElevation,
           double standardMagnitude, double maxMagnitude) {
            // The span and limits are validated before any library call, so bad input never
            // reaches run.
            checkSpan(start, end);
            const PassLimits limits = passLimits(minElevation, sunDistance, moonDistance, sunlitRequired,
                                                 darkSunElevation, standardMagnitude, maxMagnitude);
            std::vector<PassRecord> records;
            run([&] {
                // The span is passed as a start epoch plus a length in seconds: for example, start
                // 60000.0 and end 60001.0 give 86400 s.
                const PassPrediction p = predictPasses(sat, station, mjd2t(start), (end - start) * 86400.0, limits);
                // Names are stored without trailing spaces, and the satellite's own number is
                // used.
                records = passRecords(p, sat.number, trimmed(sat.name), trimmed(station.name));
            });
            return records;
        },
        py::arg("station"), py::arg("satellite"), py::arg("start_mjd"), py::arg("end_mjd"),
        py::arg("min_elevation_deg"), py::arg("sun_distance_deg"), py::arg("moon_distance_deg"),
        py::arg("sunlit_required"), py::arg("dark_sun_elevation_deg"), py::arg("standard_magnitude"),
        py::arg("max_magnitude"));

    m.def(
        "_catalogue_passes",
        [](const std::string& path, const std::vector<std::int64_t>& objects, const TYPE_STATION& station,
           double start, double end, double minElevation, double sunDistance, double moonDistance,
           bool sunlitRequired, double darkSunElevation, double standardMagnitude, double maxMagnitude) {
            checkSpan(start, end);
            const PassLimits limits = passLimits(minElevation, sunDistance, moonDistance, sunlitRequired,
                                                 darkSunElevation, standardMagnitude, maxMagnitude);
            // Every requested number must lie in 1..999999999; an empty list is passed on
            // unchanged.
            for (std::int64_t number : objects)
                if (number < 1 || number > 999999999)
                    throw py::value_error("objects: catalogue numbers lie in 1..999999999, not " + std::to_string(number));
            // The path is made absolute outside run, before the library reads the file.
            const std::string file = absolutePath(path);
            std::vector<PassRecord> records;
            py::list failures;
            std::vector<ObjectFailure> failed;
            run([&] {
                const std::vector<ElementSet> sets = readElementSets(file);
                // A read error leaves records and failed empty and skips the prediction.
                if (errorPending()) return;
                const PassPrediction p = predictCataloguePasses(sets, objects, station, mjd2t(start),
                                                                (end - start) * 86400.0, limits);
                if (errorPending()) return;
                // 0 and "" are placeholders: passRecords replaces them on each pass when the
                // prediction is marked as a catalogue.
                records = passRecords(p, 0, "", trimmed(station.name));
                failed = p.failures;
            });
            // Failure tuples are built after run returns, each as (object number, object name,
            // reason).
            for (const ObjectFailure& f : failed) failures.append(py::make_tuple(f.objectNumber, f.objectName, f.reason));
            return py::make_tuple(records, failures);
        },
        py::arg("path"), py::arg("objects"), py::arg("station"), py::arg("start_mjd"), py::arg("end_mjd"),
        py::arg("min_elevation_deg"), py::arg("sun_distance_deg"), py::arg("moon_distance_deg"),
        py::arg("sunlit_required"), py::arg("dark_sun_elevation_deg"), py::arg("standard_magnitude"),
        py::arg("max_magnitude"));

    m.def(
        "dark_intervals",
        [](const TYPE_STATION& station, double start, double end, double sunElevationDeg) {
            checkSpan(start, end);
            checkLimit(sunElevationDeg, "sun_elevation_deg", -90.0, 90.0);
            std::vector<TimeInterval> parts;
            // The returned intervals are second offsets from the span's start; intervalList turns
            // them into MJD pairs.
            run([&] { parts = sunBelowIntervals(station, mjd2t(start), (end - start) * 86400.0, sunElevationDeg); });
            return intervalList(parts, start);
        },
        py::arg("station"), py::arg("start_mjd"), py::arg("end_mjd"), py::arg("sun_elevation_deg") = -6.0,
        "Parts (begin, end; UTC MJDs) of the span in which the Sun's centre stands at or below "
        "`sun_elevation_deg` at the station (apparent direction, no refraction): -6 civil, -12 nautical, "
        "-18 astronomical darkness.");

    m.def(
        "diffuse_sphere_magnitude",
        [](const py::handle& standardMagnitude, const py::handle& rangeKm, const py::handle& phaseAngleDeg) {
            // Each argument may be a scalar or an array. If any conversion fails, the pending
            // Python error is cleared and replaced by one ValueError.
            DoubleArray a = DoubleArray::ensure(standardMagnitude), r = DoubleArray::ensure(rangeKm),
                        p = DoubleArray::ensure(phaseAngleDeg);
            if (!a || !r || !p) {
                PyErr_Clear();
                throw py::value_error("standard_magnitude, range_km and phase_angle_deg must be numbers or arrays");
            }
            // numpy broadcasting lets scalars and arrays mix: a scalar standard magnitude with a
            // range array of shape (5,) gives three arrays of shape (5,).
            py::object broadcast = py::module_::import("numpy").attr("broadcast_arrays")(a, r, p);
            auto arrays = broadcast.cast<py::tuple>();
            DoubleArray A = DoubleArray::ensure(arrays[0]), R = DoubleArray::ensure(arrays[1]),
                        P = DoubleArray::ensure(arrays[2]);
            // The output takes the shape of the broadcast result, so a scalar input gives a
            // 0-dimensional array.
            std::vector<py::ssize_t> shape(A.shape(), A.shape() + A.ndim());
            py::array_t<double> out(shape);
            double* o = out.mutable_data();
            // The loop indexes all three arrays linearly, so it relies on each holding A.size()
            // elements in the same order.
            for (py::ssize_t i = 0; i < A.size(); ++i)
                o[i] = diffuseSphereMagnitude(A.data()[i], R.data()[i], P.data()[i] / kDegreesPerRadian);
            return out;
        },
        py::arg("standard_magnitude"), py::arg("range_km"), py::arg("phase_angle_deg"),
        "Visual magnitude of a diffusely reflecting sphere of standard magnitude (at 1000 km, 90 deg phase): "
        "m = standard + 5 log10(range/1000 km) - 2.5 log10(sin p + (pi - p) cos p), p the phase angle "
        "(satellite-Sun to satellite-observer); +inf when fully back-lit.");

    m.def(
        "_find_passes",
        [](const std::vector<TYPE_TLE>& tles, const std::vector<TYPE_STATION>& stations, double start, double end,
           double stepSeconds, double minElevation, double sunDistance, double moonDistance, bool sunlitRequired) {
            // The same span rule as checkSpan, written out inline.
            if (!std::isfinite(start) || !std::isfinite(end) || !(end > start))
                throw py::value_error("the span's end must be a finite UTC MJD after its start");
            // The step must be positive and at most 600 s; zero, negative and non-finite steps are
            // rejected.
            if (!std::isfinite(stepSeconds) || stepSeconds <= 0.0 || stepSeconds > 600.0)
                throw py::value_error("step_s must lie in (0, 600] seconds");
            checkLimit(minElevation, "min_elevation_deg", -90.0, 90.0);
            checkLimit(sunDistance, "sun_distance_deg", 0.0, 180.0);
            checkLimit(moonDistance, "moon_distance_deg", 0.0, 180.0);
            std::vector<PassRecord> records;
            std::vector<std::int32_t> failed;
            run([&] {
                // The store covers the span with two nodes to spare at each end.
                const double step = stepSeconds / 86400.0;
                // The grid starts two steps before start, and count adds five nodes to the steps
                // across the span. A one-day span with 60 s steps gives 1440 + 5 = 1445 nodes,
                // from start - 2 steps to end + 2 steps.
                const auto count = static_cast<std::size_t>(std::ceil((end - start) / step)) + 5;
                std::vector<double> grid(count);
                for (std::size_t i = 0; i < count; ++i) grid[i] = start + (static_cast<double>(i) - 2.0) * step;
                // Unlike passLimits, only the four basic limits are set here; the dark-Sun and
                // magnitude fields keep their defaults.
                const PassLimits limits{.minEle = minElevation, .solarDistance = sunDistance,
                                        .lunarDistance = moonDistance, .sunlitRequired = sunlitRequired};
                for (const TYPE_TLE& tle : tles) {
                    TYPE_SATELLITE sat;
                    // A TLE the library cannot turn into a satellite on this grid is recorded by
                    // number and skipped, so the other TLEs still run.
                    try {
                        sat = satelliteFromTle(tle, grid);
                    } catch (const LibraryError&) {
                        failed.push_back(tle.satNum);
                        continue;
                    }
                    // The satellite's number comes from the TLE, overriding whatever
                    // satelliteFromTle set.
                    sat.number = tle.satNum;
                    for (const TYPE_STATION& station : stations) {
                        const PassPrediction p =
                            predictPasses(sat, station, mjd2t(start), (end - start) * 86400.0, limits);
                        // A pending library error ends the whole loop; records gathered for
                        // earlier TLEs and stations remain in records.
                        if (errorPending()) return;
                        // Records are appended per TLE and then per station, so the result lists
                        // all passes of the first TLE first.
                        std::vector<PassRecord> some = passRecords(p, tle.satNum, trimmed(tle.name), trimmed(station.name));
                        records.insert(records.end(), some.begin(), some.end());
                    }
                }
            });
            return py::make_tuple(records, failed);
        },
        py::arg("tles"), py::arg("stations"), py::arg("start_mjd"), py::arg("end_mjd"), py::arg("step_s"),
        py::arg("min_elevation_deg"), py::arg("sun_distance_deg"), py::arg("moon_distance_deg"),
        py::arg("sunlit_required"));
}

}  // namespace navlo::python
