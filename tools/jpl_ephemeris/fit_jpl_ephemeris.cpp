// Writes an approximate solar-system ephemeris in the binary layout of JPL's
// DE440 files, fitted to ERFA's analytic models:
//   Sun (item 11, barycentric)        = eraEpv00 Earth barycentric - Earth heliocentric
//   Earth-Moon barycentre (item 3)    = eraEpv00 Earth barycentric + Moon / (1 + EMRAT)
//   Moon (item 10, geocentric)        = eraMoon98
//   Mercury ... Neptune (items 1, 2, 4-8, barycentric)
//                                     = eraPlan94 heliocentric + Sun (item 11)
// All in the J2000/ICRS-aligned axes of those models (eraPlan94's mean
// equator and equinox of J2000 differ from the ICRS axes by the 0.02"
// frame bias, far below its own error), km, on TDB (eraMoon98 is given the TDB
// date as TT: the < 2 ms difference moves the Moon by < 2 m).
// Chebyshev coefficients are the interpolants at the Chebyshev nodes of each
// sub-interval, with DE440's pointer table (positions, coefficient and
// sub-interval counts), e.g. EMB 13 x 2 (16-day pieces), Moon 13 x 8 (4-day
// pieces), Sun 11 x 2, Mercury 14 x 4. Each item is fitted independently, so
// the Sun, EMB and Moon coefficients do not depend on the planets.
// Pluto, nutations and librations are not fitted (zero coefficient counts).
//
// Layout: records of 2036 four-byte words (8144 bytes, 1018 float64,
// little-endian): header, constants, then one 32-day record per interval from
// the start date (0h TDB) until the end date is covered.
//
// Usage: fit_jpl_ephemeris [--start YYYY-MM-DD] [--end YYYY-MM-DD] OUTPUT
//        (default span 2000-01-01 to 2050-01-01)
//        fit_jpl_ephemeris --title   prints the file's first title line (the
//        data build refits a default file whose title differs)
#include <erfa.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the file layout is little-endian");

namespace {

constexpr int kRecordBytes = 8144;
constexpr int kRecordValues = 1018;
constexpr double kDaysPerRecord = 32.0;
constexpr double kAuKm = 149597870.7;                 // DE440 (IAU 2012)
constexpr double kEarthMoonMassRatio = 81.30056822149722;  // DE440 EMRAT
constexpr std::int32_t kDeNumber = 440;

struct Item {
    int number;          // 1-based item of the pointer table
    int firstIndex;      // 1-based position in a data record
    int coefficients;    // per component
    int subIntervals;    // per record
};
constexpr Item kEmb{3, 231, 13, 2};
constexpr Item kMoon{10, 441, 13, 8};
constexpr Item kSun{11, 753, 11, 2};
// Planets fitted to eraPlan94 (its planet numbers 1..8 are the items' numbers,
// with the Earth-Moon barycentre, 3, fitted above from eraEpv00 and eraMoon98).
constexpr std::array<Item, 7> kPlanets = {{
    {1, 3, 14, 4},    // Mercury
    {2, 171, 10, 2},  // Venus
    {4, 309, 11, 1},  // Mars
    {5, 342, 8, 1},   // Jupiter
    {6, 366, 7, 1},   // Saturn
    {7, 387, 6, 1},   // Uranus
    {8, 405, 6, 1},   // Neptune
}};

constexpr const char* kTitle = "APPROXIMATION FITTED TO ERFA eraEpv00, eraMoon98 AND eraPlan94, NOT DE440";

using Vec3 = std::array<double, 3>;

// Geocentric Moon (km) at TDB date d1 + d2.
Vec3 moonKm(double d1, double d2) {
    double pv[2][3];
    eraMoon98(d1, d2, pv);
    return {pv[0][0] * kAuKm, pv[0][1] * kAuKm, pv[0][2] * kAuKm};
}

// Barycentric Earth and heliocentric Earth (km) at TDB date d1 + d2.
void earthKm(double d1, double d2, Vec3& barycentric, Vec3& heliocentric) {
    double pvh[2][3], pvb[2][3];
    eraEpv00(d1, d2, pvh, pvb);
    for (int k = 0; k < 3; ++k) {
        barycentric[k] = pvb[0][k] * kAuKm;
        heliocentric[k] = pvh[0][k] * kAuKm;
    }
}

Vec3 sunBarycentricKm(double d1, double d2) {
    Vec3 eb, eh;
    earthKm(d1, d2, eb, eh);
    return {eb[0] - eh[0], eb[1] - eh[1], eb[2] - eh[2]};
}

// Barycentric position (km) of eraPlan94's planet `planet` at TDB date d1 + d2.
Vec3 planetBarycentricKm(int planet, double d1, double d2) {
    double pv[2][3];
    eraPlan94(d1, d2, planet, pv);  // status 1 (outside 1900-2100) only warns of lower accuracy
    const Vec3 sun = sunBarycentricKm(d1, d2);
    return {pv[0][0] * kAuKm + sun[0], pv[0][1] * kAuKm + sun[1], pv[0][2] * kAuKm + sun[2]};
}

Vec3 earthMoonBarycentreKm(double d1, double d2) {
    Vec3 eb, eh;
    earthKm(d1, d2, eb, eh);
    const Vec3 m = moonKm(d1, d2);
    return {eb[0] + m[0] / (1.0 + kEarthMoonMassRatio), eb[1] + m[1] / (1.0 + kEarthMoonMassRatio),
            eb[2] + m[2] / (1.0 + kEarthMoonMassRatio)};
}

// Fits `item` over the record starting at JD recordStart and stores its
// coefficients (coefficient, component, sub-interval) in `record`.
template <typename Function>
void fitItem(const Item& item, double recordStart, Function function, std::vector<double>& record) {
    const int n = item.coefficients;
    const double pieceDays = kDaysPerRecord / item.subIntervals;
    std::vector<Vec3> samples(n);
    std::vector<double> nodes(n);
    for (int j = 0; j < n; ++j) nodes[j] = std::cos(M_PI * (j + 0.5) / n);
    for (int l = 0; l < item.subIntervals; ++l) {
        const double midOffset = (l + 0.5) * pieceDays;  // days from the record start
        for (int j = 0; j < n; ++j) samples[j] = function(recordStart, midOffset + nodes[j] * pieceDays / 2.0);
        for (int comp = 0; comp < 3; ++comp) {
            for (int k = 0; k < n; ++k) {
                double sum = 0.0;
                for (int j = 0; j < n; ++j) sum += samples[j][comp] * std::cos(M_PI * k * (j + 0.5) / n);
                double c = 2.0 * sum / n;
                if (k == 0) c /= 2.0;
                record[item.firstIndex - 1 + k + n * comp + 3 * n * l] = c;
            }
        }
    }
}

void putText(std::vector<char>& bytes, std::size_t offset, const std::string& text, std::size_t width) {
    std::string padded = text.substr(0, width);
    padded.resize(width, ' ');
    std::memcpy(bytes.data() + offset, padded.data(), width);
}

template <typename T>
void put(std::vector<char>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

std::string calendarText(double jd) {
    int year, month, day;
    double fraction;
    eraJd2cal(jd, 0.0, &year, &month, &day, &fraction);
    static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%s-%02d 00:00:00", year, kMonths[month - 1], day);
    return buf;
}

std::vector<char> headerRecord(double firstJd, double lastJd, const std::vector<std::string>& names) {
    std::vector<char> bytes(kRecordBytes, 0);
    char line[128];
    putText(bytes, 0, kTitle, 84);
    std::snprintf(line, sizeof line, "Start Epoch: JED=%11.1f %s", firstJd, calendarText(firstJd).c_str());
    putText(bytes, 84, line, 84);
    std::snprintf(line, sizeof line, "Final Epoch: JED=%11.1f %s", lastJd, calendarText(lastJd).c_str());
    putText(bytes, 168, line, 84);
    for (std::size_t k = 0; k < 400; ++k) putText(bytes, 252 + 6 * k, k < names.size() ? names[k] : "", 6);
    put(bytes, 2652, firstJd);
    put(bytes, 2660, lastJd);
    put(bytes, 2668, kDaysPerRecord);
    put(bytes, 2676, static_cast<std::int32_t>(names.size()));
    put(bytes, 2680, kAuKm);
    put(bytes, 2688, kEarthMoonMassRatio);
    std::vector<Item> items = {kEmb, kMoon, kSun};
    items.insert(items.end(), kPlanets.begin(), kPlanets.end());
    for (const Item& item : items) {
        const std::size_t at = 2696 + 12 * (item.number - 1);
        put(bytes, at, static_cast<std::int32_t>(item.firstIndex));
        put(bytes, at + 4, static_cast<std::int32_t>(item.coefficients));
        put(bytes, at + 8, static_cast<std::int32_t>(item.subIntervals));
    }
    put(bytes, 2840, kDeNumber);
    return bytes;  // librations (2844..2855) stay zero: not on the file
}

bool parseDate(const std::string& text, double& jd) {
    int year, month, day;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return false;
    double djm0, djm;
    if (eraCal2jd(year, month, day, &djm0, &djm) != 0) return false;
    jd = djm0 + djm;  // 0h, a half-integer Julian date
    return true;
}

int usage() {
    std::cerr << "usage: fit_jpl_ephemeris [--start YYYY-MM-DD] [--end YYYY-MM-DD] OUTPUT\n"
                 "       fit_jpl_ephemeris --title\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double startJd = 2451544.5;  // 2000-01-01
    double endJd = 2469807.5;    // 2050-01-01
    std::string output;
    if (argc == 2 && std::string(argv[1]) == "--title") {
        std::cout << kTitle << "\n";
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--start" || arg == "--end") && i + 1 < argc) {
            if (!parseDate(argv[++i], arg == "--start" ? startJd : endJd)) return usage();
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (output.empty() || !(endJd > startJd)) return usage();

    const int recordCount = static_cast<int>(std::ceil((endJd - startJd) / kDaysPerRecord));
    const double lastJd = startJd + recordCount * kDaysPerRecord;

    const std::vector<std::string> names = {"DENUM", "AU", "EMRAT"};
    std::vector<double> constants(kRecordValues, 0.0);
    constants[0] = kDeNumber;
    constants[1] = kAuKm;
    constants[2] = kEarthMoonMassRatio;

    const std::string temporary = output + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "fit_jpl_ephemeris: cannot write " << temporary << "\n";
        return 1;
    }
    const std::vector<char> header = headerRecord(startJd, lastJd, names);
    out.write(header.data(), kRecordBytes);
    out.write(reinterpret_cast<const char*>(constants.data()), kRecordBytes);

    std::vector<double> record(kRecordValues);
    for (int r = 0; r < recordCount; ++r) {
        std::fill(record.begin(), record.end(), 0.0);
        const double recordStart = startJd + r * kDaysPerRecord;
        record[0] = recordStart;
        record[1] = recordStart + kDaysPerRecord;
        fitItem(kEmb, recordStart, earthMoonBarycentreKm, record);
        fitItem(kMoon, recordStart, moonKm, record);
        fitItem(kSun, recordStart, sunBarycentricKm, record);
        for (const Item& planet : kPlanets) {
            fitItem(planet, recordStart,
                    [&planet](double d1, double d2) { return planetBarycentricKm(planet.number, d1, d2); }, record);
        }
        out.write(reinterpret_cast<const char*>(record.data()), kRecordBytes);
    }
    out.close();
    if (!out) {
        std::cerr << "fit_jpl_ephemeris: write error on " << temporary << "\n";
        return 1;
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::cerr << "fit_jpl_ephemeris: cannot rename " << temporary << " to " << output << ": " << error.message()
                  << "\n";
        return 1;
    }
    std::cout.precision(10);
    std::cout << "fit_jpl_ephemeris: wrote " << output << " (" << recordCount << " records, JED " << startJd
              << " to " << lastJd << ")\n";
    return 0;
}
