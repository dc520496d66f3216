// Writes an example satellite ephemeris file in the input format of the
// observation run: one record per line, MJD day (UTC), seconds of day,
// x y z (km) and vx vy vz (km/s) in J2000.
//
// The satellite moves on a circular two-body orbit (GM = 398600.4415 km^3/s^2,
// Earth radius 6378.1363 km) of the chosen altitude and inclination; the
// ascending node is at the chosen right ascension and the satellite crosses it
// at the start epoch.
//
// Usage: example_ephemeris [options] [output file]   (default ./satEph.txt)
//   --start MJD        first epoch, UTC            (default 60807.95)
//   --end MJD          last epoch at most, UTC     (default 60809.05)
//   --step s           spacing of the records, s   (default 60)
//   --altitude km      height above 6378.1363 km   (default 20000)
//   --inclination deg  orbit inclination           (default 55)
//   --raan deg         right ascension of the node (default 0)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double kGM = 398600.4415;          // km^3/s^2
constexpr double kEarthRadius = 6378.1363;   // km
constexpr double kSecondsPerDay = 86400.0;
constexpr double kRadiansPerDegree = 0.017453292519943295;

struct Options {
    double startMjd = 60807.95;
    double endMjd = 60809.05;
    double stepSeconds = 60.0;
    double altitudeKm = 20000.0;
    double inclinationDeg = 55.0;
    double raanDeg = 0.0;
    std::string output = "./satEph.txt";
};

void usage() {
    std::fprintf(stderr,
                 "usage: example_ephemeris [--start MJD] [--end MJD] [--step s] [--altitude km]\n"
                 "                         [--inclination deg] [--raan deg] [output file]\n");
}

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double* target = nullptr;
        if (arg == "--start") target = &options.startMjd;
        else if (arg == "--end") target = &options.endMjd;
        else if (arg == "--step") target = &options.stepSeconds;
        else if (arg == "--altitude") target = &options.altitudeKm;
        else if (arg == "--inclination") target = &options.inclinationDeg;
        else if (arg == "--raan") target = &options.raanDeg;
        if (target) {
            if (i + 1 >= argc || !parseNumber(argv[i + 1], *target)) {
                std::fprintf(stderr, "example_ephemeris: %s needs a number\n", arg.c_str());
                return false;
            }
            ++i;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "example_ephemeris: unknown option %s\n", arg.c_str());
            return false;
        } else {
            options.output = arg;
        }
    }
    if (!(options.stepSeconds > 0.0) || !(options.endMjd > options.startMjd) ||
        !(options.altitudeKm > -kEarthRadius)) {
        std::fprintf(stderr, "example_ephemeris: need step > 0, end > start and a radius above 0\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    const double radius = kEarthRadius + options.altitudeKm;               // km
    const double meanMotion = std::sqrt(kGM / (radius * radius * radius));  // rad/s
    const double speed = radius * meanMotion;                               // km/s
    const double ci = std::cos(options.inclinationDeg * kRadiansPerDegree);
    const double si = std::sin(options.inclinationDeg * kRadiansPerDegree);
    const double cn = std::cos(options.raanDeg * kRadiansPerDegree);
    const double sn = std::sin(options.raanDeg * kRadiansPerDegree);

    // Start epoch as whole day and seconds, the seconds rounded to microseconds
    // so that a start such as 60807.95 gives 82080 s exactly.
    const double startDay = std::floor(options.startMjd);
    const double startSeconds = std::round((options.startMjd - startDay) * kSecondsPerDay * 1e6) / 1e6;
    const double spanSeconds = (options.endMjd - options.startMjd) * kSecondsPerDay;
    const long long count = static_cast<long long>(std::floor(spanSeconds / options.stepSeconds + 1e-9)) + 1;

    std::FILE* out = std::fopen(options.output.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "example_ephemeris: cannot create %s\n", options.output.c_str());
        return 1;
    }
    for (long long k = 0; k < count; ++k) {
        const double elapsed = static_cast<double>(k) * options.stepSeconds;  // s since the start
        const double secondsFromStartDay = startSeconds + elapsed;
        const double dayOffset = std::floor(secondsFromStartDay / kSecondsPerDay);
        const double day = startDay + dayOffset;
        const double seconds = secondsFromStartDay - dayOffset * kSecondsPerDay;
        // Argument of latitude u; position and velocity in the orbital plane
        // rotated by the inclination about the node line and by the node.
        const double u = meanMotion * elapsed;
        const double cu = std::cos(u);
        const double su = std::sin(u);
        const double x = radius * (cu * cn - su * ci * sn);
        const double y = radius * (cu * sn + su * ci * cn);
        const double z = radius * (su * si);
        const double vx = speed * (-su * cn - cu * ci * sn);
        const double vy = speed * (-su * sn + cu * ci * cn);
        const double vz = speed * (cu * si);
        std::fprintf(out, "%.0f %.6f %.9f %.9f %.9f %.12f %.12f %.12f\n", day, seconds, x, y, z, vx, vy, vz);
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "example_ephemeris: cannot write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}
