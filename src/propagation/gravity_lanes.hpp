// The spherical-harmonic sum's column recursions in SIMD lanes. The orders m
// of the sum (its columns, n = m ... N) are independent recursions; only their
// final weighting adds across orders. A lane kernel runs a group of
// kGroupLanes consecutive orders at once, each lane doing the very operations
// of the scalar column (gravity_field.cpp) in the same order, so its sums are
// the scalar ones bit for bit; the caller adds the columns up as the scalar
// code does. The kernels live in translation units of their own built for
// AVX2 and for AVX-512 (without contraction into fused multiply-adds) and only
// run on processors that have those.
//
// Lane copy of a field (GravityField::lanes): for each group g (orders
// m0 = 8 g ... m0 + 7) and each degree n = m0 ... maxDegree one record of
// 4 x kGroupLanes doubles: a, b, C, S of the lane orders (zero where n < m
// or m > maxDegree).
#pragma once

#include <cstddef>
#include <cstdint>

namespace navlo::gravity_lanes {

inline constexpr int kGroupLanes = 8;
inline constexpr int kRecordDoubles = 4 * kGroupLanes;
// Sums of one column, in the order they are written: sum w H C, sum w H S,
// sum w H' C, sum w H' S, sum w k H C, sum w k H S (k = n + m + 1).
inline constexpr int kColumnSums = 6;

// Runs the columns m0 ... m0 + 7 of one group from degree m0 to N (degrees
// below 2 add nothing) at t = z / r, with w[n] = r^-(n+2). `records` points at
// the group's record of degree m0, `sectoral` at H_m0m0 ... (8 values).
// Writes sum q of lane l to sums[q * kGroupLanes + l].
void columnGroupSumsAvx2(const double* records, const double* sectoral, std::int32_t m0, std::int32_t N, double t,
                         const double* w, double* sums);
void columnGroupSumsAvx512(const double* records, const double* sectoral, std::int32_t m0, std::int32_t N,
                           double t, const double* w, double* sums);

}  // namespace navlo::gravity_lanes
