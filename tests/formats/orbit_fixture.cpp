/*
 * Writes a known two-body orbit and the records sampled from it into the exchange formats the
 * format tests read back: the project's ephemeris text, OEM as KVN or XML, SP3 and CPF.
 * KeplerOrbit::stateAt gives inertial states, sampleOrbit turns them into records with normalised
 * UTC day and seconds, and each writer then converts those records on its own. OEM writers rotate
 * into the requested frame and time system, while SP3 and CPF rotate into Earth-fixed axes through
 * earthFixed. Every writer formats numbers through number or snprintf, so its text depends only on
 * the records and options passed in.
 */
#include "orbit_fixture.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "earth/standard_cells.hpp"

namespace navlo::test {

namespace {

// Used as the gravitational parameter in the mean motion n = sqrt(kGm / a^3); with a in km, n
// comes out in rad/s.
constexpr double kGm = 398600.4415;

// Seventeen significant digits are enough to read any double back to the same bits, so files
// written with this keep the states exact. Forty characters hold the longest such text.
std::string number(double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

// Civil date of an MJD day (Fliegel and Van Flandern).
void civilDate(std::int64_t mjdDay, int& year, int& month, int& day) {
    // Integer arithmetic throughout: each truncating division is part of the formula, and j
    // carries the month shifted so that the year starts in March before l folds it back.
    std::int64_t l = mjdDay + 2400001 + 68569;
    const std::int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    day = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    month = static_cast<int>(j + 2 - 12 * l);
    year = static_cast<int>(100 * (n - 49) + i + l);
}

// Folds seconds into [0, 86400) and moves whole days into day, e.g. (59000, 86700) becomes (59001,
// 300) and (59000, -10) becomes (58999, 86390).
DaySeconds normalised(std::int64_t day, double seconds) {
    while (seconds >= 86400.0) {
        seconds -= 86400.0;
        ++day;
    }
    while (seconds < 0.0) {
        seconds += 86400.0;
        --day;
    }
    return {day, seconds};
}

// Earth-fixed state of a record (through the library's rotation chain).
void earthFixed(const OrbitRecord& record, Vec3& r, Vec3& v) {
    // Copies the inertial state first, because the rotation works in place on r and v at the
    // record's UTC epoch.
    r = record.r;
    v = record.v;
    j2000ToFrame(OrbitFrame::ITRF, record.utc, r, v);
}

}  // namespace

// With the default a = 26560 km, n is about 1.4586e-4 rad/s, a period of about 43078 s.
State6 KeplerOrbit::stateAt(double t) const {
    const double a = semiMajorAxisKm, e = eccentricity;
    const double n = std::sqrt(kGm / (a * a * a));
    const double M = meanAnomalyAtEpochRad + n * t;
    double E = M;
    // Newton's method on Kepler's equation E - e sin E = M, started at E = M and run a fixed 50
    // times, with no convergence test.
    for (int k = 0; k < 50; ++k) E -= (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
    const double cosE = std::cos(E), sinE = std::sin(E);
    const double b = a * std::sqrt(1.0 - e * e);
    const double xp = a * (cosE - e), yp = b * sinE;
    // dE/dt, from differentiating Kepler's equation; it scales the perifocal velocity components.
    const double rate = n / (1.0 - e * cosE);
    const double vxp = -a * sinE * rate, vyp = b * cosE * rate;
    const double cO = std::cos(raanRad), sO = std::sin(raanRad);
    const double cw = std::cos(argumentOfPerigeeRad), sw = std::sin(argumentOfPerigeeRad);
    const double ci = std::cos(inclinationRad), si = std::sin(inclinationRad);
    // P and Q are the inertial directions of perigee and of the point 90 degrees ahead of it in
    // the orbit plane; together they turn the perifocal (xp, yp) into the inertial frame.
    const double P[3] = {cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
    const double Q[3] = {-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
    State6 s{};
    for (int c = 0; c < 3; ++c) {
        s[c] = xp * P[c] + yp * Q[c];
        s[c + 3] = vxp * P[c] + vyp * Q[c];
    }
    return s;
}

// Times are counted from the epoch day's 0h and folded into days, e.g. start 0, step 300, count
// 289 ends at (epochDay + 1, 0). A count of zero or less gives no records.
std::vector<OrbitRecord> sampleOrbit(const KeplerOrbit& orbit, double startSeconds, double stepSeconds, int count) {
    std::vector<OrbitRecord> records;
    for (int k = 0; k < count; ++k) {
        const double t = startSeconds + k * stepSeconds;
        const State6 s = orbit.stateAt(t);
        records.push_back({normalised(orbit.epochDay, t), {s[0], s[1], s[2]}, {s[3], s[4], s[5]}});
    }
    return records;
}

// One line per record: UTC day, seconds, then position and velocity, all at full precision.
std::string nativeEphemerisText(const std::vector<OrbitRecord>& records) {
    std::ostringstream out;
    for (const OrbitRecord& rec : records) {
        out << rec.utc.day << ' ' << number(rec.utc.seconds);
        for (double x : rec.r) out << ' ' << number(x);
        for (double x : rec.v) out << ' ' << number(x);
        out << '\n';
    }
    return out.str();
}

std::string isoText(const DaySeconds& t) {
    int year = 0, month = 0, day = 0;
    civilDate(t.day, year, month, day);
    // Hour and minute are truncated and the seconds keep the remainder, e.g. 3725.5 s prints as
    // 01:02:05.500000000. The width of 12 includes two integer digits, the point and nine
    // decimals.
    const int hour = static_cast<int>(t.seconds / 3600.0);
    const int minute = static_cast<int>((t.seconds - hour * 3600.0) / 60.0);
    const double second = t.seconds - hour * 3600.0 - minute * 60.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%012.9f", year, month, day, hour, minute, second);
    return buffer;
}

DaySeconds inTimeSystem(OrbitTimeSystem system, const DaySeconds& utc) {
    switch (system) {
        case OrbitTimeSystem::UTC: return utc;
        // Each fixed offset is added to UTC seconds and renormalised, so an instant late in the
        // day can move to the next day.
        case OrbitTimeSystem::TAI: return normalised(utc.day, utc.seconds + 37.0);
        case OrbitTimeSystem::TT: return normalised(utc.day, utc.seconds + 69.184);
        case OrbitTimeSystem::GPS: return normalised(utc.day, utc.seconds + 18.0);
        case OrbitTimeSystem::TDB: {
            const DaySeconds tt = normalised(utc.day, utc.seconds + 69.184);
            // TDB - TT is evaluated at the TT instant expressed as a fractional day, then added to
            // TT.
            return normalised(tt.day, tt.seconds + tdbMinusTt(static_cast<double>(tt.day) + tt.seconds / 86400.0));
        }
    }
    // Reached only for a value outside the listed enumerators; it then returns the UTC instant
    // unchanged.
    return utc;
}

namespace {

// The records as the file gives them: frame and time system of the options.
struct FileState {
    // The epoch is in the options' time system, but the rotation into the frame still uses the UTC
    // instant.
    DaySeconds epoch;
    Vec3 r, v;
};
std::vector<FileState> fileStates(const std::vector<OrbitRecord>& records, const OemFixtureOptions& options) {
    // Both names must be ones the lookups recognise, because the results are dereferenced without
    // a check.
    const OrbitFrame frame = *orbitFrameNamed(options.frameName);
    const OrbitTimeSystem system = *orbitTimeSystemNamed(options.timeSystemName);
    std::vector<FileState> states;
    for (const OrbitRecord& rec : records) {
        FileState s{inTimeSystem(system, rec.utc), rec.r, rec.v};
        j2000ToFrame(frame, rec.utc, s.r, s.v);
        states.push_back(s);
    }
    return states;
}

// Index ranges of the segments: consecutive segments share their boundary record.
std::vector<std::pair<std::size_t, std::size_t>> segmentRanges(std::size_t n, int segments) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (int k = 0; k < segments; ++k) {
        // Boundaries split the n - 1 intervals evenly, e.g. n = 289 and two segments give 0..144
        // and 144..288, with record 144 in both.
        const std::size_t first = k * (n - 1) / segments;
        const std::size_t last = (k + 1) * (n - 1) / segments;
        ranges.emplace_back(first, last);
    }
    return ranges;
}

}  // namespace

std::string oemKvnText(const std::vector<OrbitRecord>& records, const OemFixtureOptions& options) {
    const std::vector<FileState> states = fileStates(records, options);
    std::ostringstream out;
    out << "CCSDS_OEM_VERS = 2.0\nCOMMENT written by the format tests\nCREATION_DATE = 2025-01-01T00:00:00\n"
           "ORIGINATOR = TESTS\n";
    // Each segment gets its own metadata block, with START_TIME and STOP_TIME taken from its first
    // and last states.
    for (const auto& [first, last] : segmentRanges(states.size(), options.segments)) {
        out << "\nMETA_START\nOBJECT_NAME = KNOWN ORBIT\nOBJECT_ID = 2020-001A\nCENTER_NAME = EARTH\n"
            << "REF_FRAME = " << options.frameName << "\nTIME_SYSTEM = " << options.timeSystemName << '\n'
            << "START_TIME = " << isoText(states[first].epoch) << "\nSTOP_TIME = " << isoText(states[last].epoch)
            << '\n';
        // A degree of zero leaves out both interpolation keywords.
        if (options.interpolationDegree > 0) {
            out << "INTERPOLATION = LAGRANGE\nINTERPOLATION_DEGREE = " << options.interpolationDegree << '\n';
        }
        out << "META_STOP\n\n";
        for (std::size_t k = first; k <= last; ++k) {
            out << isoText(states[k].epoch);
            for (double x : states[k].r) out << ' ' << number(x);
            for (double x : states[k].v) out << ' ' << number(x);
            out << '\n';
        }
        // Each segment ends with a small covariance block at its last epoch, after its states.
        out << "\nCOVARIANCE_START\nEPOCH = " << isoText(states[last].epoch)
            << "\n1.0\n0.0 1.0\nCOVARIANCE_STOP\n";
    }
    return out.str();
}

// Same states and segments as the KVN writer, but with no interpolation keywords and no covariance
// blocks.
std::string oemXmlText(const std::vector<OrbitRecord>& records, const OemFixtureOptions& options) {
    const std::vector<FileState> states = fileStates(records, options);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oem id=\"CCSDS_OEM_VERS\" version=\"2.0\">\n"
           "  <header>\n    <CREATION_DATE>2025-01-01T00:00:00</CREATION_DATE>\n"
           "    <ORIGINATOR>TESTS</ORIGINATOR>\n  </header>\n  <body>\n";
    for (const auto& [first, last] : segmentRanges(states.size(), options.segments)) {
        out << "    <segment>\n      <metadata>\n        <OBJECT_NAME>KNOWN ORBIT</OBJECT_NAME>\n"
               "        <OBJECT_ID>2020-001A</OBJECT_ID>\n        <CENTER_NAME>EARTH</CENTER_NAME>\n"
            << "        <REF_FRAME>" << options.frameName << "</REF_FRAME>\n"
            << "        <TIME_SYSTEM>" << options.timeSystemName << "</TIME_SYSTEM>\n"
            << "        <START_TIME>" << isoText(states[first].epoch) << "</START_TIME>\n"
            << "        <STOP_TIME>" << isoText(states[last].epoch) << "</STOP_TIME>\n      </metadata>\n"
            << "      <data>\n";
        for (std::size_t k = first; k <= last; ++k) {
            const FileState& s = states[k];
            out << "        <stateVector>\n          <EPOCH>" << isoText(s.epoch) << "</EPOCH>\n"
                << "          <X>" << number(s.r[0]) << "</X>\n          <Y>" << number(s.r[1]) << "</Y>\n"
                << "          <Z>" << number(s.r[2]) << "</Z>\n          <X_DOT>" << number(s.v[0]) << "</X_DOT>\n"
                << "          <Y_DOT>" << number(s.v[1]) << "</Y_DOT>\n          <Z_DOT>" << number(s.v[2])
                << "</Z_DOT>\n        </stateVector>\n";
        }
        out << "      </data>\n    </segment>\n";
    }
    out << "  </body>\n</oem>\n";
    return out.str();
}

std::string sp3Text(const std::vector<OrbitRecord>& records, char version, bool withVelocities) {
    std::ostringstream out;
    char line[128];
    // SP3 epochs are written in GPS time, so every record is shifted from UTC before its calendar
    // fields are taken.
    const auto gps = [](const OrbitRecord& rec) { return inTimeSystem(OrbitTimeSystem::GPS, rec.utc); };
    const auto calendar = [](const DaySeconds& t, int& y, int& mo, int& d, int& h, int& mi, double& s) {
        civilDate(t.day, y, mo, d);
        h = static_cast<int>(t.seconds / 3600.0);
        mi = static_cast<int>((t.seconds - h * 3600.0) / 60.0);
        s = t.seconds - h * 3600.0 - mi * 60.0;
    };
    int y, mo, d, h, mi;
    double s;
    // The records must not be empty: the header takes its start epoch from the first one.
    calendar(gps(records.front()), y, mo, d, h, mi, s);
    std::snprintf(line, sizeof line, "#%c%c%4d %2d %2d %2d %2d %11.8f %7d ORBIT IGS20 FIT  TEST", version,
                  withVelocities ? 'V' : 'P', y, mo, d, h, mi, s, static_cast<int>(records.size()));
    out << line << '\n';
    {
        const DaySeconds t = gps(records.front());
        // Whole weeks and seconds into the week are counted from day 44244, e.g. a record at 0h
        // UTC of day 59000 is GPS (59000, 18), giving week 2108 and 18 seconds of week.
        const long long week = (t.day - 44244) / 7;
        const double secondsOfWeek = static_cast<double>((t.day - 44244) % 7) * 86400.0 + t.seconds;
        // The spacing is taken from the first two records and assumes they are evenly spaced; with
        // one record it is 0.
        const double spacing = records.size() > 1 ? (records[1].utc.day - records[0].utc.day) * 86400.0 +
                                                        (records[1].utc.seconds - records[0].utc.seconds)
                                                  : 0.0;
        std::snprintf(line, sizeof line, "## %4lld %15.8f %14.8f %5lld %15.13f", week, secondsOfWeek, spacing,
                      static_cast<long long>(t.day), t.seconds / 86400.0);
        out << line << '\n';
    }
    // The header lists two satellites, G07 and G12, and the epoch blocks below follow that order.
    out << "+    2   G07G12  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
    for (int k = 0; k < 4; ++k) out << "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
    for (int k = 0; k < 5; ++k) out << "++         0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
    out << "%c G  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
    out << "%c cc cc ccc ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
    out << "%f  1.2500000  1.025000000  0.00000000000  0.000000000000000\n";
    out << "%f  0.0000000  0.000000000  0.00000000000  0.000000000000000\n";
    out << "%i    0    0    0    0      0      0      0      0         0\n";
    out << "%i    0    0    0    0      0      0      0      0         0\n";
    out << "/* written by the format tests\n";
    for (const OrbitRecord& rec : records) {
        calendar(gps(rec), y, mo, d, h, mi, s);
        // Each epoch block repeats the GPS calendar time and is followed by one position line per
        // satellite.
        std::snprintf(line, sizeof line, "*  %4d %2d %2d %2d %2d %11.8f", y, mo, d, h, mi, s);
        out << line << '\n';
        Vec3 r, v;
        earthFixed(rec, r, v);
        // G07: another orbit (the position negated), so that the choice matters.
        std::snprintf(line, sizeof line, "PG07%14.6f%14.6f%14.6f%14.6f", -r[0], -r[1], -r[2], 12.5);
        out << line << '\n';
        // Positions are Earth-fixed km with six decimals, so the orbit is rounded to the
        // millimetre.
        std::snprintf(line, sizeof line, "PG12%14.6f%14.6f%14.6f%14.6f", r[0], r[1], r[2], -3.25);
        out << line << '\n';
        if (withVelocities) {
            // SP3 velocities are in dm/s, so km/s is multiplied by 1e4.
            std::snprintf(line, sizeof line, "VG12%14.6f%14.6f%14.6f%14.6f", v[0] * 1e4, v[1] * 1e4, v[2] * 1e4, 0.0);
            out << line << '\n';
        }
    }
    out << "EOF\n";
    return out.str();
}

std::string cpfText(const std::vector<OrbitRecord>& records, int version, bool withVelocities) {
    std::ostringstream out;
    char line[160];
    int y0, m0, d0, y1, m1, d1;
    // The H2 line's span runs from 00:00:00 on the first record's civil day to 23:59:59 on the
    // last one's, whatever the records' times of day.
    civilDate(records.front().utc.day, y0, m0, d0);
    civilDate(records.back().utc.day, y1, m1, d1);
    // Versions 1 and 2 differ only in the H1 and H2 field layouts; any version other than 1 gets
    // the version 2 headers.
    if (version == 1) {
        out << "H1 CPF  1  TST 2020 05 30 12  5151 testsat\n";
        std::snprintf(line, sizeof line, "H2  7603901 1155  8820 %4d %02d %02d 00 00 00 %4d %02d %02d 23 59 59   120 1 1  0 0 0",
                      y0, m0, d0, y1, m1, d1);
    } else {
        out << "H1 CPF  2  TST 2020 05 30 12  5151 01 testsat\n";
        std::snprintf(line, sizeof line, "H2  7603901 1155  8820 %4d %02d %02d 00 00 00 %4d %02d %02d 23 59 59   120 1  0 0 0 1",
                      y0, m0, d0, y1, m1, d1);
    }
    out << line << "\nH9\n00 written by the format tests\n";
    for (const OrbitRecord& rec : records) {
        Vec3 r, v;
        earthFixed(rec, r, v);
        // Epochs stay in UTC day and seconds, and positions are converted from km to metres with
        // three decimals, which rounds them to the millimetre.
        std::snprintf(line, sizeof line, "10 0 %5lld %13.6f  0 %17.3f %17.3f %17.3f", static_cast<long long>(rec.utc.day),
                      rec.utc.seconds, r[0] * 1e3, r[1] * 1e3, r[2] * 1e3);
        out << line << '\n';
        if (withVelocities) {
            // Velocity records follow their position and are converted from km/s to m/s.
            std::snprintf(line, sizeof line, "20 0 %13.6f %13.6f %13.6f", v[0] * 1e3, v[1] * 1e3, v[2] * 1e3);
            out << line << '\n';
        }
    }
    out << "99\n";
    return out.str();
}

}  // namespace navlo::test
