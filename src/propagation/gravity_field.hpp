// The Earth's gravity field in fully normalised spherical harmonics and its
// acceleration in the Earth-fixed frame.
//
// Field file (GGM03C.txt layout): one text record per coefficient pair, degrees
// n = 2 ... 360 and for each degree the orders m = 0 ... n in increasing order;
// a record holds the degree and the order (read as text and ignored), then
// C_nm and S_nm (fully normalised, 4 pi convention); further fields are
// ignored. Reference radius 1 DU (6378.1363 km) and gravitational parameter
// 1 (398600.4415 km^3/s^2), those of the canonical units.
//
// The acceleration is the gradient of
//   U = sum_{n=2..N} (1/r)^(n+1) sum_m Pnm(sin phi) (Cnm cos m lambda + Snm sin m lambda)
// evaluated without polar singularity: Pnm(sin phi) = cos^m(phi) Hnm(z/r), where
// Hnm are the normalised Legendre functions with the cos^m factor taken out
// (polynomials in z/r; the column recursion seeded with H00 = 1, H11 = sqrt(3)),
// and cos^m(phi) e^(i m lambda) = ((x + i y)/r)^m.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::string_view kGravityFieldFile = "NAVLO/files//GGM03C.txt";
inline constexpr std::int32_t kMaxGravityDegree = 360;

// Coefficients and recursion factors of one field, up to maxDegree. Arrays are
// laid out order by order (column m holds n = m ... maxDegree), the order in
// which the recursion runs: index(n, m) = m (2 N + 3 - m) / 2 + n - m.
struct GravityField {
    std::int32_t maxDegree = 0;
    std::vector<double> C, S;     // fully normalised, zero for n < 2
    std::vector<double> a, b;     // H_nm = a_nm t H_{n-1,m} - b_nm H_{n-2,m}
    std::vector<double> sectoral;  // H_mm, m = 0 ... maxDegree
    bool loaded = false;
    // Lane copy of a, b, C, S and the sectoral values for the SIMD column
    // kernels (layout in gravity_lanes.hpp), made by finishLoading: C and S are
    // not changed after it. Empty until then (the scalar sum is used).
    std::vector<double> laneRecords;
    std::vector<std::size_t> laneGroupStart;  // index of each group's first record
    std::vector<double> laneSectoral;         // H_mm, padded to whole groups

    std::size_t index(std::int32_t n, std::int32_t m) const {
        return static_cast<std::size_t>(m) * (2 * maxDegree + 3 - m) / 2 + static_cast<std::size_t>(n - m);
    }
    // Sizes the arrays for maxDegree and computes the recursion factors; the
    // coefficients are zero.
    void allocate(std::int32_t degree);
    // After the coefficients are set: makes the lane copy and marks the field loaded.
    void finishLoading();
};

// The process-wide Earth field (gravityModel 1), loaded on first use.
GravityField& gravityField();
void resetGravityField();  // tests only

// Reads a field file of the layout above, degrees 2 ... maxDegree. A missing
// file, a short file or a record whose coefficients are not numbers ends the
// run with a message naming the file and the line.
void loadGravityField(GravityField& field, std::string_view fileName, std::int32_t maxDegree = kMaxGravityDegree);

// Acceleration (canonical units, Earth-fixed axes) of the field's terms of
// degree 2 ... degree at rFixed (DU): orders 0 ... n when tesseral is true,
// the zonal terms only otherwise. degree is clipped to the field's maxDegree;
// below 2 the result is zero.
Vec3 sphericalHarmonicAcceleration(const GravityField& field, const Vec3& rFixed, std::int32_t degree,
                                   bool tesseral);

// The ways of running the sum's column recursions: one or two orders at a time
// in scalar code, or eight orders in SIMD lanes (AVX2, AVX-512). All give the
// same result bit for bit; the call above takes the best one the processor
// has (scalar for the zonal sum, low degrees and fields without a lane copy).
enum class GravityKernel { scalar, avx2, avx512 };
bool gravityKernelSupported(GravityKernel kernel);
GravityKernel bestGravityKernel();
// The sum with a given kernel (tests and benchmarks); an unsupported kernel or
// a field without a lane copy takes the scalar one.
Vec3 sphericalHarmonicAcceleration(const GravityField& field, const Vec3& rFixed, std::int32_t degree,
                                   bool tesseral, GravityKernel kernel);

}  // namespace navlo
