#include "propagation/gravity_field.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"

namespace navlo {

namespace {

GravityField& earthField() {
    static GravityField field;
    return field;
}

[[noreturn]] void fieldFileFault(std::string_view fileName, std::int64_t line, const std::string& detail) {
    std::string text = " Error reading the gravity field file " + std::string(fileName);
    if (line > 0) text += ", line " + std::to_string(line);
    writeText(text + ": " + detail);
    stopRun(kExitRunError, "gravity field file unreadable");
}

// Reads the coefficient pair of one record: two leading fields skipped, then
// C and S. False when the record has fewer fields or they are not numbers.
bool readCoefficientPair(std::string_view line, double& C, double& S) {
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
    maxDegree = std::max(degree, 0);
    const std::size_t size = index(maxDegree, maxDegree) + 1;
    C.assign(size, 0.0);
    S.assign(size, 0.0);
    a.assign(size, 0.0);
    b.assign(size, 0.0);
    sectoral.assign(static_cast<std::size_t>(maxDegree) + 1, 0.0);
    loaded = false;
    // H_mm = sqrt((2m + 1) / (2m)) H_{m-1,m-1}, H_00 = 1, H_11 = sqrt(3).
    sectoral[0] = 1.0;
    if (maxDegree >= 1) sectoral[1] = std::sqrt(3.0);
    for (std::int32_t m = 2; m <= maxDegree; ++m) {
        sectoral[m] = std::sqrt((2.0 * m + 1.0) / (2.0 * m)) * sectoral[m - 1];
    }
    for (std::int32_t m = 0; m <= maxDegree; ++m) {
        if (m + 1 <= maxDegree) a[index(m + 1, m)] = std::sqrt(2.0 * m + 3.0);  // H_{m+1,m} = sqrt(2m+3) t H_mm
        for (std::int32_t n = m + 2; n <= maxDegree; ++n) {
            const double nm = static_cast<double>(n - m) * static_cast<double>(n + m);
            a[index(n, m)] = std::sqrt((2.0 * n + 1.0) * (2.0 * n - 1.0) / nm);
            b[index(n, m)] = std::sqrt((2.0 * n + 1.0) * (n + m - 1.0) * (n - m - 1.0) / (nm * (2.0 * n - 3.0)));
        }
    }
}

GravityField& gravityField() { return earthField(); }

void resetGravityField() { earthField() = GravityField{}; }

void loadGravityField(GravityField& field, std::string_view fileName, std::int32_t maxDegree) {
    CallScope scope("lgrf");
    std::ifstream in{std::string(fileName), std::ios::binary};
    if (!in) fieldFileFault(fileName, 0, "file not found or not readable");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    field.allocate(maxDegree);
    std::size_t pos = 0;
    std::int64_t lineNumber = 0;
    for (std::int32_t n = 2; n <= maxDegree; ++n) {
        for (std::int32_t m = 0; m <= n; ++m) {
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
    field.loaded = true;
}

Vec3 sphericalHarmonicAcceleration(const GravityField& field, const Vec3& rFixed, std::int32_t degree,
                                   bool tesseral) {
    const std::int32_t N = std::min(degree, field.maxDegree);
    if (N < 2) return {0.0, 0.0, 0.0};
    const double r = std::sqrt(rFixed[0] * rFixed[0] + rFixed[1] * rFixed[1] + rFixed[2] * rFixed[2]);
    const double invR = 1.0 / r;
    const double s = rFixed[0] * invR, t = rFixed[1] * invR, u = rFixed[2] * invR;

    // w_n = r^-(n+2).
    std::vector<double> w(static_cast<std::size_t>(N) + 1);
    w[0] = invR * invR;
    for (std::int32_t n = 1; n <= N; ++n) w[n] = w[n - 1] * invR;

    // Each term r^-(n+1) H_nm(u) (C Re + S Im)((x + iy)/r)^m contributes, over
    // r^(n+2): x, y: m H (C, S).((Re, Im) and (Im, -Re) of the power m-1);
    // z: H' D; along r^: -((n+m+1) H + u H') D, with D = C Re_m + S Im_m.
    double ax = 0.0, ay = 0.0, az = 0.0, ar = 0.0;
    double re = 1.0, im = 0.0;          // ((x + iy)/r)^m
    double rePrev = 0.0, imPrev = 0.0;  // ((x + iy)/r)^(m-1)
    const std::int32_t mMax = tesseral ? N : 0;
    for (std::int32_t m = 0; m <= mMax; ++m) {
        if (m > 0) {
            rePrev = re;
            imPrev = im;
            re = rePrev * s - imPrev * t;
            im = rePrev * t + imPrev * s;
        }
        double hC = 0.0, hS = 0.0, dC = 0.0, dS = 0.0, kC = 0.0, kS = 0.0;
        double H1 = field.sectoral[m], dH1 = 0.0;  // H_{n-1,m}, H'_{n-1,m}
        double H2 = 0.0, dH2 = 0.0;                // H_{n-2,m}, H'_{n-2,m}
        const std::size_t column = field.index(m, m);
        for (std::int32_t n = m; n <= N; ++n) {
            double H = H1, dH = dH1;
            if (n > m) {
                const double an = field.a[column + (n - m)], bn = field.b[column + (n - m)];
                H = an * u * H1 - bn * H2;
                dH = an * (H1 + u * dH1) - bn * dH2;
                H2 = H1;
                dH2 = dH1;
                H1 = H;
                dH1 = dH;
            }
            if (n < 2) continue;
            const double C = field.C[column + (n - m)], S = field.S[column + (n - m)];
            const double wH = w[n] * H, wdH = w[n] * dH, wkH = static_cast<double>(n + m + 1) * wH;
            hC += wH * C;
            hS += wH * S;
            dC += wdH * C;
            dS += wdH * S;
            kC += wkH * C;
            kS += wkH * S;
        }
        az += dC * re + dS * im;
        ar -= (kC + u * dC) * re + (kS + u * dS) * im;
        if (m > 0) {
            ax += m * (hC * rePrev + hS * imPrev);
            ay += m * (hS * rePrev - hC * imPrev);
        }
    }
    return {ax + ar * s, ay + ar * t, az + ar * u};
}

}  // namespace navlo
