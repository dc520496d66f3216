// Exponential atmosphere of the drag model: one density shell chosen once per
// run from the tabulated profiles, with an oblateness term, a scale height that
// grows with height and a diurnal bulge 30 degrees east of the Sun.
//
// Density tables: "NAVLO/files//nrlmsise00_tarvo/Ap=AA_F10.7=FFF.txt", one per
// Ap class AA (05, 10, 15) and F10.7 class FFF (070, 090, ..., 230). Each record
// holds a 10-character label, the density (kg/m^3) and the scale height (km);
// the first record is for 30 km and each next one 10 km higher.
//
// Units kept: the reference density in kg/m^3 x 4.3430982058260494e-5, the
// reference radius and the scale height in DU. In that density unit the drag
// -1/2 rho Cd (A/m) |v| v is -73428414437.46367 Cd (A/m) rho |v| v in DU/TU^2
// for v in VU and A/m in m^2/kg.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::string_view kDensityTableFolder = "NAVLO/files//nrlmsise00_tarvo/";
// Kept density per kg/m^3.
inline constexpr double kDensityKeptPerKgM3 = 4.3430982058260494e-5;
// Drag factor: a = -kDragFactor Cd (A/m) rho_kept |v| v, in DU/TU^2 for v in VU.
inline constexpr double kDragFactor = 73428414437.46367;
inline constexpr double kTableBaseHeightKm = 30.0;
inline constexpr double kTableHeightStepKm = 10.0;
inline constexpr double kTableTopHeightKm = 1500.0;

// The shell chosen by prepareAtmosphere.
struct AtmosphereState {
    bool prepared = false;
    std::int32_t apClass = 0;
    std::int32_t f107Class = 0;
    std::int32_t shell = 0;  // k: the shell lies 10 k km up
    double R0 = 0.0;         // DU
    double rho0 = 0.0;       // kg/m^3 x kDensityKeptPerKgM3
    double H = 0.0;          // DU
};

AtmosphereState& atmosphereState();
void resetAtmosphere();  // tests only

// Table file name of an Ap class and an F10.7 class, e.g. (15, 130) ->
// "NAVLO/files//nrlmsise00_tarvo/Ap=15_F10.7=130.txt".
std::string densityTableName(std::int32_t apClass, std::int32_t f107Class);

// The Ap class (5, 10, 15) and F10.7 class (70, 90, ..., 230) of the indices;
// values outside the classes write their warning line and fall back.
std::int32_t apClassOf(double Ap);
std::int32_t f107ClassOf(double F107);

// Chooses the density shell for a height (km) once per run; later calls return
// at once. A missing or short table ends the run with a message naming it.
void prepareAtmosphere(double heightKm, double F107, double Ap);

// Density (kept unit) at r (DU, J2000) with the Sun at sunDu (DU, geocentric):
//   rho0 exp((R0 1.000842459983151 (1 - (z/r)^2/297) - r) / (0.05 (r - R0) + H)) (1 + 0.3 cos psi),
// psi the angle between r and the Sun's direction turned 30 degrees east
// about z. The scale height 0.05 (r - R0) + H is held at H/2 or more, so that
// the density stays finite and monotonic more than ten scale heights below
// the shell, where the linear law would run through zero.
double densityAt(const Vec3& rDu, const Vec3& sunDu);

}  // namespace navlo
