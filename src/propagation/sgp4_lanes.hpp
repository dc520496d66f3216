// The SGP4/SDP4 model in SIMD lanes: the layout of the per-lane coefficient
// blocks and the kernels that propagate one block. Sgp4Batch (sgp4_batch.hpp)
// fills the blocks from started models and picks the kernel at run time; the
// kernels live in translation units of their own built for AVX2 + FMA and for
// AVX-512, and only run when the processor has those features.
//
// A block holds the coefficients of `width` lanes, coefficient c of lane l at
// block[c * width + l]; a lane is one model (several lanes may hold the same
// model, to propagate it to several times at once).
#pragma once

#include <cstdint>

namespace navlo::sgp4_lanes {

// Coefficient rows of a block, in the names of the scalar model.
enum Coefficient : int {
    // Constants of the gravity model and flags (1.0 or 0.0).
    kRadiusEarthKm, kXke, kJ2, kJ3oj2, kDeepSpace, kSimplified, kAfspcMode,
    // Mean elements at epoch and near-Earth coefficients.
    kBstar, kEcco, kArgpo, kInclo, kMo, kNoUnkozai, kNodeo, kAOfMeanMotion, kSinio, kCosio,
    kAycof, kCon41, kCc1, kCc4, kCc5, kD2, kD3, kD4, kDelmo, kEta, kArgpdot, kOmgcof, kSinmao,
    kT2cof, kT3cof, kT4cof, kT5cof, kX1mth2, kX7thm1, kMdot, kNodedot, kXlcof, kXmcof, kNodecf,
    // Deep-space coefficients; kIrez holds 0, 1 or 2.
    kGsto, kIrez, kD2201, kD2211, kD3210, kD3222, kD4410, kD4422, kD5220, kD5232, kD5421, kD5433,
    kDedt, kDel1, kDel2, kDel3, kDidt, kDmdt, kDnodt, kDomdt, kE3, kEe2, kPeo, kPgho, kPho, kPinco,
    kPlo, kSe2, kSe3, kSgh2, kSgh3, kSgh4, kSh2, kSh3, kSi2, kSi3, kSl2, kSl3, kSl4, kXfact, kXgh2,
    kXgh3, kXgh4, kXh2, kXh3, kXi2, kXi3, kXl2, kXl3, kXl4, kXlamo, kZmol, kZmos,
    kCoefficientCount
};

// Propagates the `width` lanes of one block to minutes[l] since each lane's
// epoch. Writes the TEME state of lane l to states[k * width + l] (k = 0..5:
// x, y, z in km, vx, vy, vz in km/s) and its error code (as the scalar model's)
// to codes[l]. Returns a bit mask of the lanes the kernel leaves to the scalar
// model (arguments beyond the vector sine's range); their outputs are unset.
std::uint32_t propagateBlockAvx2(const double* block, const double* minutes, double* states,
                                 std::int32_t* codes);    // width 4
std::uint32_t propagateBlockAvx512(const double* block, const double* minutes, double* states,
                                   std::int32_t* codes);  // width 16

}  // namespace navlo::sgp4_lanes
