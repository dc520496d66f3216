/*
 * Holds a normalised spherical-harmonic field and evaluates its acceleration in the body-fixed
 * frame. `allocate` sizes the coefficient arrays and precomputes the column-recursion factors a, b
 * and the sectoral seeds. A loader fills C and S, and `finishLoading` repacks them into per-group
 * lane records and sets `loaded`, so it must come last. `sphericalHarmonicAcceleration` runs, for
 * each order m, a recursion over degree and sums the weighted terms. It does this either in scalar
 * code two orders at a time or with a vector kernel over a group of orders, and both paths combine
 * the columns through `addColumn`. The Earth field is one function-local static shared through
 * `gravityField()`.
 */
#include "propagation/gravity_field.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "io/data_folder.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/processor_features.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"
#include "propagation/gravity_lanes.hpp"

namespace navlo {

namespace {

// Reached only through `gravityField` and `resetGravityField`.
GravityField& earthField() {
    static GravityField field;
    return field;
}

// A line of 0 reports a fault with the whole file; `stopRun` ends the run.
[[noreturn]] void fieldFileFault(std::string_view fileName, std::int64_t line, const std::string& detail) {
    std::string text = " Error reading the gravity field file " + std::string(fileName);
    if (line > 0) text += ", line " + std::to_string(line);
    writeText(text + ": " + detail);
    stopRun(kExitRunError, "gravity field file unreadable");
}

// Reads the coefficient pair of one record: two leading fields skipped, then
// C and S. False when the record has fewer fields or they are not numbers.
bool readCoefficientPair(std::string_view line, double& C, double& S) {
    // The two leading fields are skipped unread, so records are matched to (n, m) by their
    // position alone.
    FreeFormatScanner scanner(line);
    for (int skipped = 0; skipped < 2; ++skipped) {
        if (!scanner.next()) return false;
    }
    const auto cText = scanner.next();
    const auto sText = scanner.next();
    if (!cText || !sText) return false;
    const auto c = parseFreeFormatReal(*cText);
    const auto s = parseFreeFormatReal(*sText);
    if (!c || !s) return false;
    C = *c;
    S = *s;
    return true;
}

}  // namespace

void GravityField::allocate(std::int32_t degree) {
    // A negative degree is clamped to 0.
    maxDegree = std::max(degree, 0);
    const std::size_t size = index(maxDegree, maxDegree) + 1;
    C.assign(size, 0.0);
    S.assign(size, 0.0);
    a.assign(size, 0.0);
    b.assign(size, 0.0);
    sectoral.assign(static_cast<std::size_t>(maxDegree) + 1, 0.0);
    // The lane arrays are cleared and `loaded` is reset, so a reallocated field has no stale lane
    // data until `finishLoading`.
    loaded = false;
    laneRecords.clear();
    laneGroupStart.clear();
    laneSectoral.clear();
    // H_mm = sqrt((2m + 1) / (2m)) H_{m-1,m-1}, H_00 = 1, H_11 = sqrt(3).
    sectoral[0] = 1.0;
    if (maxDegree >= 1) sectoral[1] = std::sqrt(3.0);
    // For example, H_22 = sqrt(5/4) sqrt(3) = sqrt(3.75), about 1.936.
    for (std::int32_t m = 2; m <= maxDegree; ++m) {
        sectoral[m] = std::sqrt((2.0 * m + 1.0) / (2.0 * m)) * sectoral[m - 1];
    }
    for (std::int32_t m = 0; m <= maxDegree; ++m) {
        if (m + 1 <= maxDegree) a[index(m + 1, m)] = std::sqrt(2.0 * m + 3.0);  // H_{m+1,m} = sqrt(2m+3) t H_mm
        // b stays 0 at n = m + 1, so the first step of each column uses only a. For m = 0, n = 2:
        // nm = 4, a = sqrt(15/4), about 1.936, and b = sqrt(5/4), about 1.118.
        for (std::int32_t n = m + 2; n <= maxDegree; ++n) {
            const double nm = static_cast<double>(n - m) * static_cast<double>(n + m);
            a[index(n, m)] = std::sqrt((2.0 * n + 1.0) * (2.0 * n - 1.0) / nm);
            b[index(n, m)] = std::sqrt((2.0 * n + 1.0) * (n + m - 1.0) * (n - m - 1.0) / (nm * (2.0 * n - 3.0)));
        }
    }
}

void GravityField::finishLoading() {
    using gravity_lanes::kGroupLanes;
    using gravity_lanes::kRecordDoubles;
    // Group g covers orders g L to g L + L - 1 (L = `kGroupLanes`) and holds one record per degree
    // from g L to maxDegree. With L = 4 and maxDegree 10, that gives 3 groups of 11, 7 and 3
    // records.
    const std::int32_t groups = maxDegree / kGroupLanes + 1;
    laneGroupStart.assign(static_cast<std::size_t>(groups), 0);
    std::size_t records = 0;
    for (std::int32_t g = 0; g < groups; ++g) {
        // The offset is in doubles, ready to index `laneRecords`.
        laneGroupStart[g] = records * kRecordDoubles;
        records += static_cast<std::size_t>(maxDegree - g * kGroupLanes + 1);
    }
    laneRecords.assign(records * kRecordDoubles, 0.0);
    // Padded to whole groups; lanes past maxDegree stay 0.
    laneSectoral.assign(static_cast<std::size_t>(groups) * kGroupLanes, 0.0);
    for (std::int32_t m = 0; m <= maxDegree; ++m) laneSectoral[m] = sectoral[m];
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t m0 = g * kGroupLanes;
        for (std::int32_t n = m0; n <= maxDegree; ++n) {
            // A record holds a, b, C and S, each `kGroupLanes` wide. Lanes whose order exceeds n
            // are left at 0.
            double* record = laneRecords.data() + laneGroupStart[g] + static_cast<std::size_t>(n - m0) * kRecordDoubles;
            for (std::int32_t lane = 0; lane < kGroupLanes && m0 + lane <= n; ++lane) {
                const std::size_t k = index(n, m0 + lane);
                record[lane] = a[k];
                record[kGroupLanes + lane] = b[k];
                record[2 * kGroupLanes + lane] = C[k];
                record[3 * kGroupLanes + lane] = S[k];
            }
        }
    }
    // The only place that sets `loaded`; `selectedField` and the Earth loader's callers rely on
    // it.
    loaded = true;
}

GravityField& gravityField() { return earthField(); }

void resetGravityField() { earthField() = GravityField{}; }

void loadGravityField(GravityField& field, std::string_view givenFileName, std::int32_t maxDegree) {
    // Tags this load in the diagnostic call chain.
    CallScope scope("lgrf");
    const std::string resolvedFileName = dataFilePath(givenFileName);
    const std::string_view fileName = resolvedFileName;
    std::ifstream in{resolvedFileName, std::ios::binary};
    if (!in) fieldFileFault(fileName, 0, "file not found or not readable");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    // Allocated before parsing; maxDegree caps the degrees read, and degrees 0 and 1 stay zero.
    field.allocate(maxDegree);
    std::size_t pos = 0;
    std::int64_t lineNumber = 0;
    for (std::int32_t n = 2; n <= maxDegree; ++n) {
        for (std::int32_t m = 0; m <= n; ++m) {
            // The text is exhausted before the record is found.
            if (pos >= text.size()) {
                fieldFileFault(fileName, lineNumber + 1,
                               "file ends before degree " + std::to_string(n) + " order " + std::to_string(m));
            }
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            double C = 0.0, S = 0.0;
            if (!readCoefficientPair(line, C, S)) {
                fieldFileFault(fileName, lineNumber,
                               "expected degree, order, C and S of degree " + std::to_string(n) + " order " +
                                   std::to_string(m));
            }
            field.C[field.index(n, m)] = C;
            field.S[field.index(n, m)] = S;
        }
    }
    field.finishLoading();
}

namespace {

// Running state of one order m of the sum: the last two H_nm and H'_nm of the
// column recursion and the column's weighted sums of C and S.
struct Column {
    double H1 = 0.0, dH1 = 0.0;  // H_{n,m}, H'_{n,m} of the current degree
    double H2 = 0.0, dH2 = 0.0;  // of the degree before
    double hC = 0.0, hS = 0.0;   // sum w_n H C, sum w_n H S
    double dC = 0.0, dS = 0.0;   // sum w_n H' C, ...
    double kC = 0.0, kS = 0.0;   // sum w_n (n + m + 1) H C, ...

    // H_{n} = a t H_{n-1} - b H_{n-2}; H'_{n} = a t H'_{n-1} + (a H_{n-1} - b H'_{n-2}).
    void advance(double a, double b, double t) {
        const double at = a * t;
        const double H = at * H1 - b * H2;
        const double dH = at * dH1 + (a * H1 - b * dH2);
        H2 = H1;
        dH2 = dH1;
        H1 = H;
        dH1 = dH;
    }
    // All six sums use the current H1 and dH1, so each `accumulate` follows the `advance` for its
    // degree; k is n + m + 1.
    void accumulate(double w, double k, double C, double S) {
        const double wH = w * H1, wdH = w * dH1, wkH = k * wH;
        hC += wH * C;
        hS += wH * S;
        dC += wdH * C;
        dS += wdH * S;
        kC += wkH * C;
        kS += wkH * S;
    }
};

}  // namespace

bool gravityKernelSupported(GravityKernel kernel) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Only on x86-64 with GCC or Clang are the vector kernels reported, from the processor's
    // features; AVX-512 also needs AVX2.
    const ProcessorFeatures& has = processorFeatures();
    switch (kernel) {
        case GravityKernel::scalar: return true;
        case GravityKernel::avx2: return has.avx2;
        case GravityKernel::avx512: return has.avx512f && has.avx2;
    }
    return false;
#else
    return kernel == GravityKernel::scalar;
#endif
}

GravityKernel bestGravityKernel() {
    // Chosen once per process on first call.
    static const GravityKernel best = [] {
        if (gravityKernelSupported(GravityKernel::avx512)) return GravityKernel::avx512;
        if (gravityKernelSupported(GravityKernel::avx2)) return GravityKernel::avx2;
        return GravityKernel::scalar;
    }();
    return best;
}

Vec3 sphericalHarmonicAcceleration(const GravityField& field, const Vec3& rFixed, std::int32_t degree,
                                   bool tesseral) {
    // The lanes pay from a full group of orders on.
    const bool lanes = tesseral && std::min(degree, field.maxDegree) >= gravity_lanes::kGroupLanes;
    return sphericalHarmonicAcceleration(field, rFixed, degree, tesseral,
                                         lanes ? bestGravityKernel() : GravityKernel::scalar);
}

Vec3 sphericalHarmonicAcceleration(const GravityField& field, const Vec3& rFixed, std::int32_t degree,
                                   bool tesseral, GravityKernel kernel) {
    // N is clamped to the request, the loaded field and the bound of the local arrays.
    const std::int32_t N = std::min({degree, field.maxDegree, kMaxGravityDegree});
    if (N < 2) return {0.0, 0.0, 0.0};
    const double r = std::sqrt(rFixed[0] * rFixed[0] + rFixed[1] * rFixed[1] + rFixed[2] * rFixed[2]);
    const double invR = 1.0 / r;
    const double s = rFixed[0] * invR, t = rFixed[1] * invR, u = rFixed[2] * invR;
    const std::int32_t mMax = tesseral ? N : 0;

    // w_n = r^-(n+2) and the powers ((x + iy)/r)^m = re_m + i im_m.
    std::array<double, kMaxGravityDegree + 2> w, re, im;
    // w_0 = r^-2, so w_n = r^-(n+2).
    w[0] = invR * invR;
    for (std::int32_t n = 1; n <= N; ++n) w[n] = w[n - 1] * invR;
    re[0] = 1.0;
    im[0] = 0.0;
    for (std::int32_t m = 1; m <= mMax; ++m) {
        // Complex multiplication by (s + i t) raises the power by one.
        re[m] = re[m - 1] * s - im[m - 1] * t;
        im[m] = re[m - 1] * t + im[m - 1] * s;
    }

    // Each term r^-(n+1) H_nm(u) (C Re + S Im)((x + iy)/r)^m contributes, over
    // r^(n+2): to x, y: m H (C, S).((Re, Im) and (Im, -Re) of the power m-1);
    // to z: H' D; along r^: -((n+m+1) H + u H') D, with D = C Re_m + S Im_m.
    double ax = 0.0, ay = 0.0, az = 0.0, ar = 0.0;
    const auto addColumn = [&](const Column& c, std::int32_t m) {
        az += c.dC * re[m] + c.dS * im[m];
        ar -= (c.kC + u * c.dC) * re[m] + (c.kS + u * c.dS) * im[m];
        if (m > 0) {
            ax += m * (c.hC * re[m - 1] + c.hS * im[m - 1]);
            ay += m * (c.hS * re[m - 1] - c.hC * im[m - 1]);
        }
    };
#if defined(__x86_64__)
    // Falls back to scalar code when the lane records were never built or the processor lacks the
    // kernel.
    if (kernel != GravityKernel::scalar && !field.laneRecords.empty() && gravityKernelSupported(kernel)) {
        using gravity_lanes::kGroupLanes;
        const auto groupSums = kernel == GravityKernel::avx512 ? gravity_lanes::columnGroupSumsAvx512
                                                               : gravity_lanes::columnGroupSumsAvx2;
        // The columns are added in the scalar code's order: m + 1, then m.
        std::array<double, gravity_lanes::kColumnSums * kGroupLanes> sums;
        for (std::int32_t m0 = 0; m0 <= mMax; m0 += kGroupLanes) {
            // The group of m0 starts at record offset `laneGroupStart[m0 / kGroupLanes]`, and its
            // sectoral seeds start at m0.
            groupSums(field.laneRecords.data() + field.laneGroupStart[m0 / kGroupLanes],
                      field.laneSectoral.data() + m0, m0, N, u, w.data(), sums.data());
            const auto column = [&](std::int32_t lane) {
                Column c;
                c.hC = sums[0 * kGroupLanes + lane];
                c.hS = sums[1 * kGroupLanes + lane];
                c.dC = sums[2 * kGroupLanes + lane];
                c.dS = sums[3 * kGroupLanes + lane];
                c.kC = sums[4 * kGroupLanes + lane];
                c.kS = sums[5 * kGroupLanes + lane];
                return c;
            };
            for (std::int32_t lane = 0; lane < kGroupLanes && m0 + lane <= mMax; lane += 2) {
                const std::int32_t m = m0 + lane;
                if (m + 1 <= mMax) addColumn(column(lane + 1), m + 1);
                addColumn(column(lane), m);
            }
        }
        // ar is the coefficient along r^ = (s, t, u).
        return {ax + ar * s, ay + ar * t, az + ar * u};
    }
#endif
    const double* C = field.C.data();
    const double* S = field.S.data();
    const double* a = field.a.data();
    const double* b = field.b.data();
    // Orders are taken two at a time (m and m + 1) so that the two independent
    // recursions overlap; degrees 0 and 1 carry no terms.
    for (std::int32_t m = 0; m <= mMax; m += 2) {
        const bool pair = m + 1 <= mMax;
        // With ka, the entry for degree n of order m is ka + n.
        const std::size_t ka = field.index(m, m) - static_cast<std::size_t>(m);  // + n: index of (n, m)
        const std::size_t kb = pair ? field.index(m + 1, m + 1) - static_cast<std::size_t>(m + 1) : 0;
        Column A, B;
        // Each column starts from its sectoral value H_mm.
        A.H1 = field.sectoral[m];
        // The degree-m term is summed only from degree 2 on; its k is n + m + 1 = 2m + 1.
        if (m >= 2) A.accumulate(w[m], 2.0 * m + 1.0, C[ka + m], S[ka + m]);
        // At n = m + 1, A takes its first step (b is 0), and B starts from H_{m+1,m+1} with k = n
        // + (m + 1) + 1.
        if (m + 1 <= N) {
            const std::int32_t n = m + 1;
            A.advance(a[ka + n], b[ka + n], u);
            if (n >= 2) A.accumulate(w[n], n + m + 1.0, C[ka + n], S[ka + n]);
            if (pair) {
                B.H1 = field.sectoral[m + 1];
                if (n >= 2) B.accumulate(w[n], n + m + 2.0, C[kb + n], S[kb + n]);
            }
        }
        if (pair) {
            // From m + 2, both columns advance in step, one degree at a time.
            for (std::int32_t n = m + 2; n <= N; ++n) {
                A.advance(a[ka + n], b[ka + n], u);
                B.advance(a[kb + n], b[kb + n], u);
                A.accumulate(w[n], n + m + 1.0, C[ka + n], S[ka + n]);
                B.accumulate(w[n], n + m + 2.0, C[kb + n], S[kb + n]);
            }
            // B (order m + 1) is added before A (order m), the order the lane path also keeps.
            addColumn(B, m + 1);
        } else {
            for (std::int32_t n = m + 2; n <= N; ++n) {
                A.advance(a[ka + n], b[ka + n], u);
                A.accumulate(w[n], n + m + 1.0, C[ka + n], S[ka + n]);
            }
        }
        addColumn(A, m);
    }
    return {ax + ar * s, ay + ar * t, az + ar * u};
}

}  // namespace navlo
