// Writes the density tables of the drag model into a folder:
//   <folder>/Ap=AA_F10.7=FFF.txt  for Ap = 05, 10, 15 and F10.7 = 070, 090, ..., 230,
// one record per height from 30 km to 1500 km every 10 km: a 10-character
// label, the density (kg/m^3) and the density scale height (km).
//
// Model (global diurnal mean, no seasonal or semiannual terms):
//  * 30-80 km: U.S. Standard Atmosphere 1976 (temperature layers in
//    geopotential height, hydrostatic pressure, M = 28.9644);
//  * 90-1500 km: Jacchia (1971) static diffusion model, Smithsonian
//    Astrophysical Observatory Special Report 332:
//    - exospheric temperature: nighttime minimum Tc = 379 + 3.24 F10.7 K
//      (with the 81-day mean equal to the daily flux), taken at its diurnal
//      mean over the equator at equinox, Tc (1 + 0.3 * 4/(3 pi)), plus the
//      geomagnetic term 28 Kp + 0.03 exp(Kp) K, Kp from Ap by the standard
//      Kp-ap conversion table;
//    - temperature: 183 K at 90 km; inflection at 125 km with
//      Tx = 371.6678 + 0.0518806 Tinf - 294.3505 exp(-0.00216222 Tinf) and
//      gradient Gx = 1.9 (Tx - T0)/35 there; the quartic of the 90-125 km
//      layer with zero gradient at 90 km; Bates' profile above 125 km;
//    - 90-105 km: mixed atmosphere, 3.46e-6 kg/m^3 at 90 km, mean molecular
//      mass M(z) = sum a_k (z - 100)^k;
//    - above 105 km: diffusive equilibrium of N2, O2, O, Ar, He (thermal
//      diffusion factor -0.38) from the mixing ratios at 105 km (O2
//      dissociated so as to give M(105)); hydrogen above 500 km with
//      log10 n(H) = 73.13 - (39.4 - 5.5 log10 T500) log10 T500 per cm^3.
// The scale height is -1 / (d ln rho / dz) from the same profile.
//
// Usage: density_tables OUTPUT_FOLDER     (standard library only)
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kGravity0 = 9.80665;         // m/s^2
constexpr double kEarthRadiusKm = 6356.766;   // km, for gravity and geopotential height
constexpr double kGasConstant = 8314.32;      // J/(kmol K)
constexpr double kAvogadro = 6.022169e26;     // per kmol
constexpr double kPi = 3.141592653589793;

// ---------- U.S. Standard Atmosphere 1976 below 86 km ----------
struct Layer {
    double baseKm;  // geopotential km
    double lapse;   // K per geopotential km
    double baseT;   // K
};
constexpr std::array<Layer, 7> kLayers = {{{0.0, -6.5, 288.15},
                                           {11.0, 0.0, 216.65},
                                           {20.0, 1.0, 216.65},
                                           {32.0, 2.8, 228.65},
                                           {47.0, 0.0, 270.65},
                                           {51.0, -2.8, 270.65},
                                           {71.0, -2.0, 214.65}}};
constexpr double kSeaLevelPressure = 101325.0;  // Pa
constexpr double kAirMass = 28.9644;            // kg/kmol
// g0 M0 / R* in K per geopotential km.
constexpr double kHydrostaticConstant = kGravity0 * kAirMass / kGasConstant * 1000.0;

double pressureRatio(const Layer& layer, double dH) {
    if (layer.lapse == 0.0) return std::exp(-kHydrostaticConstant * dH / layer.baseT);
    return std::pow(layer.baseT / (layer.baseT + layer.lapse * dH), kHydrostaticConstant / layer.lapse);
}

double standardDensity(double zKm) {
    const double H = kEarthRadiusKm * zKm / (kEarthRadiusKm + zKm);
    double pressure = kSeaLevelPressure;
    std::size_t i = 0;
    while (i + 1 < kLayers.size() && H >= kLayers[i + 1].baseKm) {
        pressure *= pressureRatio(kLayers[i], kLayers[i + 1].baseKm - kLayers[i].baseKm);
        ++i;
    }
    const Layer& layer = kLayers[i];
    const double dH = H - layer.baseKm;
    pressure *= pressureRatio(layer, dH);
    const double T = layer.baseT + layer.lapse * dH;
    return pressure * kAirMass / (kGasConstant * T);
}

// ---------- Jacchia 1971 above 90 km ----------
constexpr double kT0 = 183.0;           // K at 90 km
constexpr double kRho90 = 3.46e-6;      // kg/m^3 at 90 km
constexpr double kSeaLevelMass = 28.960;
// Mean molecular mass 90-105 km, coefficients of (z - 100)^k.
constexpr std::array<double, 7> kMassCoefficients = {28.15204, -0.085586,   1.2840e-4, -1.0056e-5,
                                                     -1.0210e-5, 1.5044e-6, 9.9826e-8};
struct Species {
    double mass;      // kg/kmol
    double fraction;  // sea-level volume fraction
    double alpha;     // thermal diffusion factor
};
enum { kN2, kO2, kO, kAr, kHe, kSpeciesCount };
constexpr std::array<Species, kSpeciesCount> kSpecies = {{{28.0134, 0.78110, 0.0},
                                                          {31.9988, 0.20955, 0.0},
                                                          {15.9994, 0.0, 0.0},
                                                          {39.948, 0.009343, 0.0},
                                                          {4.0026, 1.289e-5, -0.38}}};
constexpr double kHydrogenMass = 1.00797;

// Kp of an Ap value through the standard Kp (thirds) - ap table, linearly.
double kpOfAp(double ap) {
    constexpr std::array<double, 28> apOfThird = {0,  2,  3,  4,  5,   6,   7,   9,   12,  15,  18,  22,  27,  32,
                                                  39, 48, 56, 67, 80,  94,  111, 132, 154, 179, 207, 236, 300, 400};
    for (std::size_t i = 1; i < apOfThird.size(); ++i) {
        if (ap <= apOfThird[i]) {
            const double f = (ap - apOfThird[i - 1]) / (apOfThird[i] - apOfThird[i - 1]);
            return (static_cast<double>(i - 1) + f) / 3.0;
        }
    }
    return 9.0;
}

double exosphericTemperature(double f107, double ap) {
    const double nightMinimum = 379.0 + 3.24 * f107;
    const double diurnalMean = nightMinimum * (1.0 + 0.3 * 4.0 / (3.0 * kPi));
    const double kp = kpOfAp(ap);
    return diurnalMean + 28.0 * kp + 0.03 * std::exp(kp);
}

struct Profile {
    double Tinf, Tx, Gx;
    double temperature(double z) const {
        if (z <= 125.0) {
            const double x = (z - 125.0) / 35.0;
            return Tx + (Tx - kT0) * (1.9 * x - 1.7 * x * x * x - 0.8 * x * x * x * x);
        }
        const double l = (z - 125.0) * (kEarthRadiusKm + 125.0) / (kEarthRadiusKm + z);
        return Tinf - (Tinf - Tx) * std::exp(-Gx / (Tinf - Tx) * l);
    }
};

Profile profileFor(double Tinf) {
    Profile p;
    p.Tinf = Tinf;
    p.Tx = 371.6678 + 0.0518806 * Tinf - 294.3505 * std::exp(-0.00216222 * Tinf);
    p.Gx = 1.9 * (p.Tx - kT0) / 35.0;
    return p;
}

double gravity(double z) {
    const double q = kEarthRadiusKm / (kEarthRadiusKm + z);
    return kGravity0 * q * q;
}

double meanMass(double z) {
    double m = 0.0, p = 1.0;
    for (double a : kMassCoefficients) {
        m += a * p;
        p *= z - 100.0;
    }
    return m;
}

// Densities (kg/m^3) on a grid of step dz from 90 km up to top.
std::vector<double> jacchiaDensities(double f107, double ap, double dz, double top) {
    const Profile p = profileFor(exosphericTemperature(f107, ap));
    const std::size_t count = static_cast<std::size_t>(std::lround((top - 90.0) / dz)) + 1;
    std::vector<double> rho(count);
    // Simpson's rule over one grid step.
    const auto simpson = [&](double a, auto f) { return dz / 6.0 * (f(a) + 4.0 * f(a + 0.5 * dz) + f(a + dz)); };
    const auto mixedIntegrand = [&](double z) { return meanMass(z) * gravity(z) * 1000.0 / (kGasConstant * p.temperature(z)); };
    const auto diffusionIntegrand = [&](double z) { return gravity(z) * 1000.0 / (kGasConstant * p.temperature(z)); };

    const double M90 = meanMass(90.0), T90 = p.temperature(90.0);
    double mixedIntegral = 0.0;  // int_90^z M g / (R T)
    std::size_t k = 0;
    const std::size_t k105 = static_cast<std::size_t>(std::lround(15.0 / dz));
    for (; k <= k105; ++k) {
        const double z = 90.0 + dz * static_cast<double>(k);
        rho[k] = kRho90 * meanMass(z) * T90 / (M90 * p.temperature(z)) * std::exp(-mixedIntegral);
        mixedIntegral += simpson(z, mixedIntegrand);
    }
    // Partial densities at 105 km: O2 dissociated into O to give M(105).
    const double rho105 = rho[k105];
    const double molesPerVolume = rho105 / kSeaLevelMass;  // kmol/m^3 of undissociated air
    const double dissociated = kSeaLevelMass / meanMass(105.0) - 1.0;
    std::array<double, kSpeciesCount> partial{};
    for (int i = 0; i < kSpeciesCount; ++i) partial[i] = kSpecies[i].fraction * molesPerVolume * kSpecies[i].mass;
    partial[kO2] = (kSpecies[kO2].fraction - dissociated) * molesPerVolume * kSpecies[kO2].mass;
    partial[kO] = 2.0 * dissociated * molesPerVolume * kSpecies[kO].mass;

    const double T105 = p.temperature(105.0);
    const double T500 = p.temperature(500.0);
    const double logT500 = std::log10(T500);
    const double hydrogen500 = std::pow(10.0, 73.13 - (39.4 - 5.5 * logT500) * logT500) * 1e6 / kAvogadro *
                               kHydrogenMass;  // kg/m^3
    double integral105 = 0.0, integral500 = 0.0;  // int g / (R T) from 105 / 500 km
    for (k = k105; k < count; ++k) {
        const double z = 90.0 + dz * static_cast<double>(k);
        const double T = p.temperature(z);
        double sum = 0.0;
        for (int i = 0; i < kSpeciesCount; ++i) {
            sum += partial[i] * std::pow(T105 / T, 1.0 + kSpecies[i].alpha) *
                   std::exp(-kSpecies[i].mass * integral105);
        }
        if (z >= 500.0 - 1e-9) {
            sum += hydrogen500 * (T500 / T) * std::exp(-kHydrogenMass * integral500);
            integral500 += simpson(z, diffusionIntegrand);
        }
        rho[k] = sum;
        integral105 += simpson(z, diffusionIntegrand);
    }
    return rho;
}

struct Record {
    double density, scaleHeight;
};

std::vector<Record> table(double f107, double ap) {
    constexpr double dz = 0.05, top = 1510.0;
    const std::vector<double> upper = jacchiaDensities(f107, ap, dz, top);
    const auto upperAt = [&](double z) { return upper[static_cast<std::size_t>(std::lround((z - 90.0) / dz))]; };
    std::vector<Record> records;
    for (int h = 30; h <= 1500; h += 10) {
        const double z = h;
        Record r{};
        if (h < 90) {
            r.density = standardDensity(z);
            r.scaleHeight = 2.0 / (std::log(standardDensity(z - 1.0)) - std::log(standardDensity(z + 1.0)));
        } else {
            r.density = upperAt(z);
            const double below = h == 90 ? z : z - 1.0, above = h == 90 ? z + 1.0 : z + 1.0;
            r.scaleHeight = (above - below) / (std::log(upperAt(below)) - std::log(upperAt(above)));
        }
        records.push_back(r);
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: density_tables OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    for (int ap : {5, 10, 15}) {
        for (int f107 = 70; f107 <= 230; f107 += 20) {
            char name[64];
            std::snprintf(name, sizeof name, "Ap=%02d_F10.7=%03d.txt", ap, f107);
            const std::filesystem::path path = folder / name;
            std::FILE* out = std::fopen(path.string().c_str(), "w");
            if (out == nullptr) {
                std::fprintf(stderr, "density_tables: cannot write %s\n", path.string().c_str());
                return 1;
            }
            int h = 30;
            for (const Record& r : table(f107, ap)) {
                std::fprintf(out, "%6d km %16.8E %12.4f\n", h, r.density, r.scaleHeight);
                h += 10;
            }
            std::fclose(out);
        }
    }
    return 0;
}
