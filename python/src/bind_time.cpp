// Time scales: offsets from UTC, conversions between UTC, TAI, TT, TDB, GPS
// time and UT1 as MJDs, ISO texts and GPS weeks.
#include <cctype>
#include <cmath>

#include "access/pass_prediction.hpp"
#include "bindings.hpp"
#include "diagnostics/call_chain.hpp"
#include "earth/eop_tables.hpp"
#include "earth/standard_cells.hpp"
#include "library_call.hpp"
#include "time/gnss_time.hpp"
#include "time/tdb_series.hpp"
#include "time/time_constants.hpp"
#include "time/time_value.hpp"

namespace navlo::python {

namespace {

// The six scales the bindings accept; scaleOf maps a user's name onto one, and offsetSeconds gives
// that scale minus UTC.
enum class Scale { UTC, TAI, TT, TDB, GPS, UT1 };

// The name is taken by value and upper-cased in place, so "tdt", "Tt" and "TT" all give Scale::TT.
// An unknown name raises ValueError before any library call, and the message quotes the
// upper-cased text.
Scale scaleOf(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "UTC") return Scale::UTC;
    if (name == "TAI") return Scale::TAI;
    if (name == "TT" || name == "TDT") return Scale::TT;
    if (name == "TDB") return Scale::TDB;
    if (name == "GPS" || name == "GPST") return Scale::GPS;
    if (name == "UT1") return Scale::UT1;
    throw py::value_error("unknown time scale '" + name + "': use UTC, TAI, TT, TDB, GPS or UT1");
}

// GPS time is TAI less 19 s, added to TAI-UTC below: with TAI-UTC = 37 s, GPS-UTC comes out at 18
// s.
constexpr double kGpsMinusTai = -19.0;

// Seconds of `scale` minus UTC at a UTC MJD (library call in progress).
double offsetSeconds(double mjdUtc, Scale scale) {
    // UTC returns at once, so it needs neither the leap table nor the EOP file.
    if (scale == Scale::UTC) return 0.0;
    // UT1 depends only on the EOP record. syncEop runs first, so the record read is the one synced
    // to this date.
    if (scale == Scale::UT1) {
        syncEop(mjdUtc);
        return currentEop().dut1;
    }
    // The four remaining scales all build on TAI-UTC, synced for this date before the table is
    // read.
    syncLeap(mjdUtc);
    const double taiMinusUtc = eopTables().currentTaiMinusUtc;
    switch (scale) {
        case Scale::TAI: return taiMinusUtc;
        case Scale::GPS: return taiMinusUtc + kGpsMinusTai;
        case Scale::TT: return taiMinusUtc + kTtMinusTai;
        // The TDB-TT series is evaluated at the TT instant, found by shifting the UTC MJD by
        // TT-UTC in days. For example, 69.184 s moves the argument about 0.0008 day later.
        case Scale::TDB: {
            const double ttMinusUtc = taiMinusUtc + kTtMinusTai;
            // The full series here; the programs keep the seven-term tdbMinusTt.
            return ttMinusUtc + tdbMinusTtFullSeriesSeconds(mjdUtc + ttMinusUtc / kSecondsPerDay);
        }
        // Not reached: UTC and UT1 returned above, and the four other scales have cases.
        default: return 0.0;
    }
}

// UTC MJD of an MJD in `scale`: the offset taken at the UTC instant found.
double toUtc(double mjd, Scale scale) {
    if (scale == Scale::UTC) return mjd;
    // First guess: the offset is evaluated at the input MJD as if it were UTC. This is close,
    // because the offsets change little over the tens of seconds between the two.
    double utc = mjd - offsetSeconds(mjd, scale) / kSecondsPerDay;
    // Two more passes evaluate the offset at the improved UTC estimate. Near a leap second, the
    // first guess can pick up the TAI-UTC from after the step while the UTC instant lies before
    // it; re-evaluating at the estimate corrects this. The passes also follow TDB and UT1 as they
    // vary.
    for (int pass = 0; pass < 2; ++pass) utc = mjd - offsetSeconds(utc, scale) / kSecondsPerDay;
    return utc;
}

}  // namespace

void bindTime(py::module_& m) {
    m.def(
        "offset_seconds",
        [](const py::handle& mjdUtc, const std::string& scale) {
            // The scale is parsed before run, so a bad name raises ValueError without taking the
            // library lock.
            const Scale s = scaleOf(scale);
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            // The output array is made while the GIL is held. The loop inside run writes only
            // through the raw pointer, since run releases the GIL by default.
            py::array_t<double> out = newArray({static_cast<py::ssize_t>(times.size())});
            double* o = out.mutable_data();
            run([&] {
                for (std::size_t i = 0; i < times.size(); ++i) o[i] = offsetSeconds(times[i], s);
            });
            return out;
        },
        py::arg("mjd_utc"), py::arg("scale"),
        "Seconds of `scale` (UTC, TAI, TT, TDB, GPS or UT1) minus UTC at the UTC MJDs `mjd_utc`.\n\n"
        "TAI-UTC comes from the data folder's leap.txt, UT1-UTC from its EOP file (0 outside it), "
        "TT = TAI + 32.184 s, GPS = TAI - 19 s, TDB - TT at the geocentre from the full Fairhead & "
        "Bretagnon (1990) series (787 terms with the JPL-mass corrections, as ERFA's dtdb; within 1e-14 s of it). "
        "The C++ programs keep their seven-term series (up to about 14 microseconds from this).");
    // Every conversion goes through UTC: the input is taken to UTC with toUtc, then the target's
    // offset at that UTC is added. For TT to TAI, this subtracts TT-UTC and adds TAI-UTC, a net
    // -32.184 s.
    m.def(
        "convert_time",
        [](const py::handle& mjd, const std::string& from, const std::string& to) {
            const Scale a = scaleOf(from), b = scaleOf(to);
            const std::vector<double> times = timeVector(mjd, "mjd");
            py::array_t<double> out = newArray({static_cast<py::ssize_t>(times.size())});
            double* o = out.mutable_data();
            run([&] {
                for (std::size_t i = 0; i < times.size(); ++i) {
                    const double utc = toUtc(times[i], a);
                    o[i] = utc + offsetSeconds(utc, b) / kSecondsPerDay;
                }
            });
            return out;
        },
        py::arg("mjd"), py::arg("from_scale"), py::arg("to_scale"),
        "MJDs in scale `from_scale` converted to `to_scale` (UTC, TAI, TT, TDB, GPS, UT1), as MJD floats "
        "(a float MJD resolves about 1 microsecond; use offset_seconds for the exact differences). TDB uses the "
        "full Fairhead & Bretagnon series at the geocentre, as offset_seconds.");
    m.def(
        "iso_to_mjd",
        [](const std::vector<std::string>& texts) {
            py::array_t<double> out = newArray({static_cast<py::ssize_t>(texts.size())});
            double* o = out.mutable_data();
            // Starting at texts.size() means no failure yet. The first index whose iso2mjd result
            // is exactly 0.0 is kept, and later bad texts are ignored.
            std::size_t bad = texts.size();
            run(
                [&] {
                    for (std::size_t i = 0; i < texts.size(); ++i) {
                        std::string text = texts[i];
                        // A trailing Z or z is stripped before iso2mjd, so "…Z" and the bare form
                        // parse alike.
                        if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.pop_back();
                        o[i] = iso2mjd(text);
                        if (o[i] == 0.0 && bad == texts.size()) bad = i;
                    }
                },
                false);
            // Raised after run has returned, so the lock is free again; only the first bad text is
            // named.
            if (bad < texts.size()) throw py::value_error("not an ISO-8601 date: '" + texts[bad] + "'");
            return out;
        },
        py::arg("texts"),
        "UTC MJDs of ISO-8601 texts (YYYY-MM-DDThh:mm:ss[.fff][Z], YYYY-MM-DD, YYYYMMDDThhmmss[.fff], YYYY-DDD).");
    m.def(
        "mjd_to_iso",
        [](const py::handle& mjd) {
            const std::vector<double> times = timeVector(mjd, "mjd");
            std::vector<std::string> texts(times.size());
            run([&] {
                for (std::size_t i = 0; i < times.size(); ++i) texts[i] = isoTimeText(mjd2t(times[i]), 0.0);
            });
            return texts;
        },
        py::arg("mjd"), "ISO-8601 texts 'YYYY-MM-DDThh:mm:ss.sssZ' of MJDs (rounded to the millisecond).");
    m.def(
        "gps_week",
        [](const py::handle& mjdUtc) {
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            py::array_t<std::int64_t> weeks(static_cast<py::ssize_t>(times.size()));
            py::array_t<double> seconds = newArray({static_cast<py::ssize_t>(times.size())});
            std::int64_t* w = weeks.mutable_data();
            double* s = seconds.mutable_data();
            run([&] {
                for (std::size_t i = 0; i < times.size(); ++i) {
                    // Whole days and the day fraction are handled apart, so the day count converts
                    // to seconds exactly.
                    const double day = std::floor(times[i]);
                    // This is the UTC seconds of day plus GPS-UTC. It can pass the length of a day
                    // near midnight, which the week split below absorbs.
                    const double secondsOfDay = (times[i] - day) * kSecondsPerDay + offsetSeconds(times[i], Scale::GPS);
                    const double total = (day - kGpsEpochMjd) * kSecondsPerDay + secondsOfDay;
                    // Floor, not truncation, keeps seconds of week non-negative before the GPS
                    // epoch. A total of -10 s gives week -1 and 604790 s; 700000 s gives week 1
                    // and 95200 s.
                    w[i] = static_cast<std::int64_t>(std::floor(total / kSecondsPerWeek));
                    s[i] = total - static_cast<double>(w[i]) * kSecondsPerWeek;
                }
            });
            return py::make_tuple(weeks, seconds);
        },
        py::arg("mjd_utc"), "GPS week numbers (from 1980-01-06) and seconds of week of UTC MJDs.");
}

}  // namespace navlo::python
