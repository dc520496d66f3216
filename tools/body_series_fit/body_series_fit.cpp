// Fits the "fitspec" series of the geocentric Sun and Moon to a JPL-format
// ephemeris file and writes them as the library's built-in table.
//
// For each of the 21 intervals of 360 days from MJD 55197 and each axis, the
// series c0 + c1 d + sum_k (A_k cos 2 pi f_k d + B_k sin 2 pi f_k d)
// + P sin(omega d) + Q cos(omega d), d = MJD - t0 with t0 the interval's middle,
// is fitted by linear least squares (Householder QR) to the file's geocentric
// position (km, the file's axes) sampled every 0.05 day (TDB). The fixed
// frequencies are those of ephemeris/celestial_bodies_series.hpp.
// It prints the fit's residuals over the samples (largest and RMS distance,
// largest angle). The stated form has no semi-annual term, so the Sun's
// residual is dominated by the orbit's eccentricity (about 1e6 km).
//
// Usage: body_series_fit JPL_FILE OUTPUT_CPP
//   e.g. (from build/run) ../body_series_fit NAVLO/files//JPLEPH_DE440
//        ../../src/ephemeris/celestial_bodies_series.cpp
// Needs the library (navlo); the input is the default file built by
// tools/jpl_ephemeris.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "ephemeris/celestial_bodies_series.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "numeric/canonical_units.hpp"
#include "time/time_constants.hpp"

namespace {

using navlo::FittedAxisCoefficients;
using navlo::FittedAxisFrequencies;
using navlo::FittedSeriesTable;

constexpr double kSampleStepDays = 0.05;

// Least-squares solution of A x = b (A m x n, row-major, m >= n) by
// Householder QR.
std::vector<double> solveLeastSquares(std::vector<double> a, std::vector<double> b, int m, int n) {
    for (int j = 0; j < n; ++j) {
        double norm = 0.0;
        for (int i = j; i < m; ++i) norm += a[i * n + j] * a[i * n + j];
        norm = std::sqrt(norm);
        const double alpha = a[j * n + j] > 0 ? -norm : norm;
        std::vector<double> v(m - j);
        for (int i = j; i < m; ++i) v[i - j] = a[i * n + j];
        v[0] -= alpha;
        double vv = 0.0;
        for (double x : v) vv += x * x;
        if (vv == 0.0) continue;
        for (int k = j; k < n; ++k) {
            double s = 0.0;
            for (int i = j; i < m; ++i) s += v[i - j] * a[i * n + k];
            s *= 2.0 / vv;
            for (int i = j; i < m; ++i) a[i * n + k] -= s * v[i - j];
        }
        double s = 0.0;
        for (int i = j; i < m; ++i) s += v[i - j] * b[i];
        s *= 2.0 / vv;
        for (int i = j; i < m; ++i) b[i] -= s * v[i - j];
    }
    std::vector<double> x(n);
    for (int j = n - 1; j >= 0; --j) {
        double s = b[j];
        for (int k = j + 1; k < n; ++k) s -= a[j * n + k] * x[k];
        x[j] = s / a[j * n + j];
    }
    return x;
}

int unknownCount(const FittedAxisFrequencies& f) {
    return 2 + 2 * static_cast<int>(f.count) + (f.omegaRadiansPerDay != 0.0 ? 2 : 0);
}

// One row of the design matrix at d days from t0.
void designRow(const FittedAxisFrequencies& f, double d, double* row) {
    int c = 0;
    row[c++] = 1.0;
    row[c++] = d;
    for (std::size_t k = 0; k < f.count; ++k) {
        const double phase = navlo::kTwoPi * f.cyclesPerDay[k] * d;
        row[c++] = std::cos(phase);
        row[c++] = std::sin(phase);
    }
    if (f.omegaRadiansPerDay != 0.0) {
        row[c++] = std::sin(f.omegaRadiansPerDay * d);
        row[c++] = std::cos(f.omegaRadiansPerDay * d);
    }
}

FittedAxisCoefficients coefficientsOf(const FittedAxisFrequencies& f, double t0, const std::vector<double>& x) {
    FittedAxisCoefficients c{};
    c.referenceMjd = t0;
    int k = 0;
    c.c0 = x[k++];
    c.c1 = x[k++];
    for (std::size_t j = 0; j < f.count; ++j) {
        c.cosine[j] = x[k++];
        c.sine[j] = x[k++];
    }
    if (f.omegaRadiansPerDay != 0.0) {
        c.p = x[k++];
        c.q = x[k++];
    }
    return c;
}

struct Residuals {
    double maxKm = 0.0, sumSquares = 0.0, maxArcsec = 0.0;
    long samples = 0;
    void add(const double* fitted, const double* reference) {
        double d2 = 0.0, r2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            d2 += (fitted[k] - reference[k]) * (fitted[k] - reference[k]);
            r2 += reference[k] * reference[k];
        }
        maxKm = std::max(maxKm, std::sqrt(d2));
        maxArcsec = std::max(maxArcsec, std::sqrt(d2 / r2) * 206264.80624709636);
        sumSquares += d2;
        ++samples;
    }
    void print(const char* what) const {
        std::printf("%s: %ld samples, largest %.1f km, RMS %.1f km, largest angle %.1f arcsec\n", what, samples,
                    maxKm, std::sqrt(sumSquares / samples), maxArcsec);
    }
};

// Geocentric positions (km) of `body` at the sample epochs of one interval.
std::vector<navlo::Vec3> samplePositions(int body, const std::vector<double>& mjds) {
    std::vector<navlo::Vec3> out;
    out.reserve(mjds.size());
    for (double mjd : mjds) {
        navlo::State6 s{};
        navlo::bodyRelativeStateTwoPart(navlo::kMjdToJd, mjd, body, 3, s);
        out.push_back({s[0], s[1], s[2]});
    }
    return out;
}

FittedSeriesTable fitBody(int body, const std::array<FittedAxisFrequencies, 3>& frequencies, const char* name) {
    FittedSeriesTable table{};
    Residuals residuals;
    for (std::size_t i = 0; i < navlo::kFittedSeriesIntervals; ++i) {
        const double start = navlo::kFittedSeriesFirstMjd + navlo::kFittedSeriesIntervalDays * i;
        const double t0 = start + navlo::kFittedSeriesIntervalDays / 2.0;
        std::vector<double> mjds;
        for (int j = 0; start + j * kSampleStepDays <= start + navlo::kFittedSeriesIntervalDays; ++j)
            mjds.push_back(start + j * kSampleStepDays);
        const std::vector<navlo::Vec3> reference = samplePositions(body, mjds);
        const int m = static_cast<int>(mjds.size());
        for (int axis = 0; axis < 3; ++axis) {
            const FittedAxisFrequencies& f = frequencies[axis];
            const int n = unknownCount(f);
            std::vector<double> a(static_cast<std::size_t>(m) * n), b(m);
            for (int r = 0; r < m; ++r) {
                designRow(f, mjds[r] - t0, &a[static_cast<std::size_t>(r) * n]);
                b[r] = reference[r][axis];
            }
            table[i][axis] = coefficientsOf(f, t0, solveLeastSquares(a, b, m, n));
        }
        for (int r = 0; r < m; ++r) {
            double fitted[3];
            for (int axis = 0; axis < 3; ++axis)
                fitted[axis] = navlo::evaluateFittedAxis(frequencies[axis], table[i][axis], mjds[r]);
            residuals.add(fitted, reference[r].data());
        }
    }
    residuals.print(name);
    return table;
}

void writeNumber(std::ostream& out, double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    out << buf;
}

void writeTable(std::ostream& out, const char* name, const FittedSeriesTable& table) {
    out << "const FittedSeriesTable " << name << " = {{\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        out << "    {{  // MJD " << navlo::kFittedSeriesFirstMjd + navlo::kFittedSeriesIntervalDays * i << " to "
            << navlo::kFittedSeriesFirstMjd + navlo::kFittedSeriesIntervalDays * (i + 1) << "\n";
        for (const FittedAxisCoefficients& c : table[i]) {
            out << "        {";
            writeNumber(out, c.referenceMjd);
            out << ", ";
            writeNumber(out, c.c0);
            out << ", ";
            writeNumber(out, c.c1);
            for (const auto* list : {&c.cosine, &c.sine}) {
                out << ",\n         {";
                for (std::size_t k = 0; k < list->size(); ++k) {
                    if (k) out << ", ";
                    writeNumber(out, (*list)[k]);
                }
                out << "}";
            }
            out << ",\n         ";
            writeNumber(out, c.p);
            out << ", ";
            writeNumber(out, c.q);
            out << "},\n";
        }
        out << "    }},\n";
    }
    out << "}};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: body_series_fit JPL_FILE OUTPUT_CPP\n";
        return 2;
    }
    try {
        navlo::setJplEphemerisFile(argv[1]);
        navlo::jplEphemeris().kmUnits = true;
        const FittedSeriesTable sun = fitBody(11, navlo::kFittedSunFrequencies, "Sun fit residuals");
        const FittedSeriesTable moon = fitBody(10, navlo::kFittedMoonFrequencies, "Moon fit residuals");

        std::ofstream out(argv[2], std::ios::trunc);
        out << "// Coefficients of the \"fitspec\" Sun and Moon series (km, km/day; see\n"
               "// celestial_bodies_series.hpp), written by tools/body_series_fit: a least-squares\n"
               "// fit to the library's default JPL file (ERFA eraEpv00 and eraMoon98 fitted in\n"
               "// the DE440 layout) sampled every 0.05 day. Each axis: t0, c0, c1, then\n"
               "// A_1..A_7, B_1..B_7 (zeros beyond the axis's frequencies), then P, Q.\n"
               "// Generated file: refit with the tool instead of editing it.\n"
               "#include \"ephemeris/celestial_bodies_series.hpp\"\n\nnamespace navlo {\n\n";
        writeTable(out, "kFittedSunSeries", sun);
        out << "\n";
        writeTable(out, "kFittedMoonSeries", moon);
        out << "\n}  // namespace navlo\n";
        out.close();
        if (!out) {
            std::cerr << "body_series_fit: cannot write " << argv[2] << "\n";
            return 1;
        }
        std::cout << "body_series_fit: wrote " << argv[2] << "\n";
    } catch (const navlo::RunStop& stop) {
        std::cerr << "body_series_fit: " << stop.what() << "\n";
        return 1;
    }
    return 0;
}
