#include "propagation/atmosphere.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "io/data_folder.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

AtmosphereState& state() {
    static AtmosphereState atmosphere;
    return atmosphere;
}

// Equatorial bulge of the reference shell (1 + 5.37 km / DU) and the
// flattening 1/297 of its latitude term.
constexpr double kShellEquatorFactor = 1.000842459983151;
constexpr double kShellFlattening = 0.003367003367003367;
// Growth of the scale height with height above the shell (km per km).
constexpr double kScaleHeightGradient = 0.05;
// Diurnal bulge: amplitude, and its lead of 30 degrees east of the Sun.
constexpr double kBulgeAmplitude = 0.3;
constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;

[[noreturn]] void densityTableFault(const std::string& fileName, std::int32_t line, const std::string& detail) {
    std::string text = " Error reading the density table " + fileName;
    if (line > 0) text += ", line " + std::to_string(line);
    writeText(text + ": " + detail);
    stopRun(kExitRunError, "density table unreadable");
}

}  // namespace

AtmosphereState& atmosphereState() { return state(); }

void resetAtmosphere() { state() = AtmosphereState{}; }

std::string densityTableName(std::int32_t apClass, std::int32_t f107Class) {
    char name[64];
    std::snprintf(name, sizeof name, "Ap=%02d_F10.7=%03d.txt", static_cast<int>(apClass), static_cast<int>(f107Class));
    return dataFilePath(std::string(kDensityTableFolder) + name);
}

std::int32_t apClassOf(double Ap) {
    if (Ap == 5.0 || Ap == 10.0 || Ap == 15.0) return static_cast<std::int32_t>(Ap);
    writeList({"Ap value error, which should be 5, 10 or 15."});
    return 15;
}

std::int32_t f107ClassOf(double F107) {
    if (F107 < 60.0 || F107 > 240.0 || std::isnan(F107)) {
        writeList({"F10.7 value error, which should be between 60 and 240."});
        return F107 > 240.0 ? 230 : 70;
    }
    if (F107 >= 240.0) return 230;
    return 20 * static_cast<std::int32_t>(std::floor(0.05 * F107)) + 10;
}

void prepareAtmosphere(double heightKm, double F107, double Ap) {
    AtmosphereState& atmosphere = state();
    if (atmosphere.prepared) return;
    CallScope scope("ppat");
    const std::int32_t apClass = apClassOf(Ap);
    const std::int32_t f107Class = f107ClassOf(F107);
    // Shell k lies 10 k km up; the tables start at 30 km (k = 3), which also
    // serves every lower height.
    // (A height that is not a number takes the lowest shell.)
    const double shell = std::floor(0.1 * std::min(heightKm, kTableTopHeightKm));
    const std::int32_t k = shell >= 3.0 ? static_cast<std::int32_t>(shell) : 3;
    const std::int32_t record = k - 3;  // 0-based record of the height 10 k km

    const std::string fileName = densityTableName(apClass, f107Class);
    std::ifstream in(fileName);
    if (!in) densityTableFault(fileName, 0, "file not found or not readable");
    std::string line;
    for (std::int32_t i = 0; i <= record; ++i) {
        if (!std::getline(in, line)) {
            densityTableFault(fileName, i + 1, "file ends before the record of " + std::to_string(10 * k) + " km");
        }
    }
    // 10-character label, then density (kg/m^3) and scale height (km).
    double values[2] = {0.0, 0.0};
    const std::string_view fields = line.size() > 10 ? std::string_view(line).substr(10) : std::string_view();
    if (readFreeFormatReals(fields, values, 2) != 2 || !(values[0] > 0.0) || !(values[1] > 0.0)) {
        densityTableFault(fileName, record + 1, "expected a label, a positive density and a positive scale height");
    }
    atmosphere.apClass = apClass;
    atmosphere.f107Class = f107Class;
    atmosphere.shell = k;
    atmosphere.R0 = 1.0 + kTableHeightStepKm * kInverseDU * k;
    atmosphere.rho0 = values[0] * kDensityKeptPerKgM3;
    atmosphere.H = values[1] * kInverseDU;
    atmosphere.prepared = true;
}

double densityAt(const Vec3& rDu, const Vec3& sunDu) {
    const AtmosphereState& atmosphere = state();
    const double rho = std::sqrt(rDu[0] * rDu[0] + rDu[1] * rDu[1] + rDu[2] * rDu[2]);
    // Diurnal bulge: the Sun's direction turned 30 degrees east about z.
    Vec3 bulge = {kCos30 * sunDu[0] - kSin30 * sunDu[1], kCos30 * sunDu[1] + kSin30 * sunDu[0], sunDu[2]};
    const double bulgeNorm = std::sqrt(bulge[0] * bulge[0] + bulge[1] * bulge[1] + bulge[2] * bulge[2]);
    const double cosPsi = (rDu[0] * bulge[0] + rDu[1] * bulge[1] + rDu[2] * bulge[2]) / (rho * bulgeNorm);
    const double sinLat = rDu[2] / rho;
    const double shellRadius = atmosphere.R0 * kShellEquatorFactor * (1.0 - kShellFlattening * sinLat * sinLat);
    // Scale height growing with height above the shell; far below the shell it
    // is held at half the shell's value rather than shrinking through zero.
    const double scaleHeight =
        std::max(kScaleHeightGradient * (rho - atmosphere.R0) + atmosphere.H, 0.5 * atmosphere.H);
    return atmosphere.rho0 * std::exp((shellRadius - rho) / scaleHeight) * (1.0 + kBulgeAmplitude * cosPsi);
}

}  // namespace navlo
