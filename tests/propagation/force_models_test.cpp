// Force models: each acceleration against its closed form evaluated
// independently in SI units with published constants (GM of the Earth, the
// Moon and the Sun, the speed of light, the solar pressure 4.56e-6 N/m^2 at
// 1 AU), the field's frame against ERFA's IAU 1976/1980 pole and sidereal
// time with GeographicLib's sum, the solid tide against the numerical gradient
// of its potential, and the dispatch of perturbation() over the switches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ephemeris/planets.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "propagation/atmosphere.hpp"
#include "propagation/force_models.hpp"
#include "propagation/gravity_field.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif
#ifdef NAVLO_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;

constexpr double kEpoch = 58849.25;  // 2020-01-01 06:00 UTC, inside the EOP and ephemeris spans
constexpr double kTtOffsetDays = 69.184 / 86400.0;
constexpr double kGmEarth = 3.986004415e14;  // m^3/s^2
constexpr double kGmMoon = 4.9028001e12;     // m^3/s^2 (DE440: 4902.800118 km^3/s^2)
constexpr double kGmSun = 1.32712440041e20;  // m^3/s^2 (DE440)
constexpr double kLightSpeed = 299792458.0;  // m/s

Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }
Vec3 added(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Expects a and b to agree to rel times |b| (and abs when b is zero).
void expectVecNear(const Vec3& a, const Vec3& b, double rel, const std::string& what, double abs = 0.0) {
    const double tolerance = std::max(rel * norm3(b), abs);
    EXPECT_LE(norm3(subtract(a, b)), tolerance) << what << ": (" << a[0] << ", " << a[1] << ", " << a[2]
                                                << ") against (" << b[0] << ", " << b[1] << ", " << b[2] << ")";
}

// Geocentric position of a body from the ephemeris service, in metres, at a UTC epoch.
Vec3 bodyMetres(double mjdUtc, std::int32_t body) {
    State6 s{};
    planetsPV(mjdUtc + kTtOffsetDays, 3, body, s);
    return {s[0] * 1000.0, s[1] * 1000.0, s[2] * 1000.0};
}

// Orbits used throughout: a 400 km LEO (inclined, polar, retrograde) and GEO, km and km/s.
struct Orbit {
    const char* name;
    Vec3 rKm, vKmS;
};
const std::vector<Orbit>& orbits() {
    static const std::vector<Orbit> list = {
        {"LEO 51.6 deg", {6778.0, 0.0, 0.0}, {0.0, 7.6686 * std::cos(0.9006), 7.6686 * std::sin(0.9006)}},
        {"LEO polar", {-1200.0, 3000.0, 5950.0}, {1.2, -6.7, 3.6}},
        {"LEO retrograde", {0.0, -6778.0, 0.0}, {7.3, 0.0, 2.0}},
        {"GEO", {42164.0, 0.0, 0.0}, {0.0, 3.0747, 0.0}},
    };
    return list;
}

class ForceModels : public test::DiagnosticsFixture {
protected:
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetForceModels();
        resetPlanets();
    }
    void TearDown() override {
        resetForceModels();
        resetPlanets();
        test::DiagnosticsFixture::TearDown();
    }
};

// ---- perturbation(): which models act ----

TEST_F(ForceModels, PerturbationSumsExactlyTheSwitchedOnModelsInCanonicalUnits) {
    const Orbit& o = orbits()[0];
    const State6 y = {o.rKm[0] / kDU, o.rKm[1] / kDU, o.rKm[2] / kDU,
                      o.vKmS[0] / kVU, o.vKmS[1] / kVU, o.vKmS[2] / kVU};
    const Vec3 zero = {0.0, 0.0, 0.0};
    const auto moon = [&](int tides) { return thirdBodyAcceleration(kEpoch, o.rKm, 1, tides, 0, 0); };
    const auto sun = [&](int tides) { return thirdBodyAcceleration(kEpoch, o.rKm, 0, 0, 1, tides); };
    const auto srp = [&] { return srpAcceleration(kEpoch, o.rKm, 0.3, 0.015); };
    const auto drag = [&] { return atmospherical_drag_perturbation(kEpoch, o.rKm, o.vKmS, 2.1, 0.01, 150.0, 10.0); };
    const auto field = [&](int n, int tesseral) { return aspherical_perturbation(kEpoch, o.rKm, n, tesseral); };
    const auto pn = [&] { return postNewtonAcceleration(o.rKm, o.vKmS); };
    struct Case {
        const char* name;
        std::array<std::int32_t, 8> switches;  // tesseral moonG moonT sunG sunT SRP drag PN
        std::int32_t gravityOrder;
        std::function<Vec3()> expected;  // m/s^2
    };
    const std::vector<Case> cases = {
        {"nothing, order 1", {1, 0, 0, 0, 0, 0, 0, 0}, 1, [&] { return zero; }},
        {"nothing, order 0", {0, 0, 0, 0, 0, 0, 0, 0}, 0, [&] { return zero; }},
        {"tides without gravity act not", {0, 0, 1, 0, 1, 0, 0, 0}, 0, [&] { return zero; }},
        {"switch value 2 is off", {2, 2, 2, 2, 2, 2, 2, 2}, 0, [&] { return zero; }},
        {"J2", {0, 0, 0, 0, 0, 0, 0, 0}, 2, [&] { return field(2, 0); }},
        {"8x8", {1, 0, 0, 0, 0, 0, 0, 0}, 8, [&] { return field(8, 1); }},
        {"Moon", {0, 1, 0, 0, 0, 0, 0, 0}, 0, [&] { return moon(0); }},
        {"Moon and its tide", {0, 1, 1, 0, 0, 0, 0, 0}, 0, [&] { return moon(1); }},
        {"Sun and its tide", {0, 0, 0, 1, 1, 0, 0, 0}, 0, [&] { return sun(1); }},
        {"radiation pressure", {0, 0, 0, 0, 0, 1, 0, 0}, 0, srp},
        {"drag", {0, 0, 0, 0, 0, 0, 1, 0}, 0, drag},
        {"post-Newtonian", {0, 0, 0, 0, 0, 0, 0, 1}, 0, pn},
        {"everything", {1, 1, 1, 1, 1, 1, 1, 1}, 20, [&] {
             return added(added(added(field(20, 1), srp()), added(drag(), pn())),
                          thirdBodyAcceleration(kEpoch, o.rKm, 1, 1, 1, 1));
         }},
    };
    for (const Case& c : cases) {
        ForceConfiguration& config = forceConfiguration();
        config.switches = c.switches;
        config.gravityOrder = c.gravityOrder;
        config.Cd = 2.1;
        config.areaMassDrag = 0.01;
        config.F107 = 150.0;
        config.Ap = 10.0;
        config.reflectivity = 0.3;
        config.areaMassSRP = 0.015;
        const Vec3 expected = scaled(c.expected(), 1.0 / 9.79828762253515);
        expectVecNear(perturbation(kEpoch, y), expected, 1e-14, c.name, 1e-300);
    }
    // The tide really adds something, so the tide cases above are not vacuous.
    EXPECT_GT(norm3(subtract(moon(1), moon(0))), 1e-4 * norm3(moon(0)));
}

// ---- gravity field ----

#ifdef NAVLO_HAVE_ERFA
// ITRF (without polar motion, UT1 = UTC) from J2000 by ERFA's IAU 1976/1980
// precession-nutation and the 1994 Greenwich apparent sidereal time.
void erfaEarthFixed(double mjdUtc, double m[3][3]) {
    eraPnm80(2400000.5, mjdUtc + kTtOffsetDays, m);
    eraRz(eraGst94(2400000.5, mjdUtc), m);
}

TEST_F(ForceModels, J2IsEvaluatedAboutThePoleOfDate) {
    // The pole of 2020 stands 0.28 deg from the J2000 axis; a field evaluated in
    // the wrong frame misses by about 1e-2 of the J2 acceleration.
    double m[3][3];
    erfaEarthFixed(kEpoch, m);
    const Vec3 pole = {m[2][0], m[2][1], m[2][2]};  // Earth's axis in J2000
    const double J2 = 1.0826358191967e-3;  // -sqrt(5) C20 of the data folder's field (EGM96 scaled)
    for (const Orbit& o : orbits()) {
        const Vec3 r = scaled(o.rKm, 1000.0);
        const double R = 6378136.3, rn = norm3(r), sinLat = dot3(r, pole) / rn;
        // a = -(3/2) J2 GM R^2 / r^4 [(1 - 5 sin^2) r^ + 2 sin p^].
        const double f = -1.5 * J2 * kGmEarth * R * R / (rn * rn * rn * rn);
        const Vec3 expected = added(scaled(r, f * (1.0 - 5.0 * sinLat * sinLat) / rn), scaled(pole, 2.0 * f * sinLat));
        // Polar motion (0.3") and the truncated nutation (2e-7 rad) of the
        // library's chain stay below 1e-5 of the J2 acceleration.
        expectVecNear(aspherical_perturbation(kEpoch, o.rKm, 2, 0), expected, 1e-5, o.name);
    }
}

#ifdef NAVLO_HAVE_GEOGRAPHICLIB
TEST_F(ForceModels, TesseralFieldTurnsWithTheEarth) {
    // GeographicLib's sum of the data folder's field at degree 8 in the
    // Earth-fixed frame of ERFA. UT1 - UTC (< 0.9 s) and polar motion left out
    // of the reference shift the tesseral part by < 1e-4 rad: 1e-6 of the whole.
    GravityField field;
    loadGravityField(field, kGravityFieldFile, 8);
    std::vector<double> C(GeographicLib::SphericalEngine::coeff::Csize(8, 8), 0.0);
    std::vector<double> S(GeographicLib::SphericalEngine::coeff::Ssize(8, 8), 0.0);
    for (int m = 0; m <= 8; ++m) {
        for (int n = std::max(m, 2); n <= 8; ++n) {
            C[m * 8 - m * (m - 1) / 2 + n] = field.C[field.index(n, m)];
            if (m > 0) S[m * 8 - m * (m - 1) / 2 + n - 9] = field.S[field.index(n, m)];
        }
    }
    const GeographicLib::SphericalHarmonic sum(C, S, 8, 6378136.3, GeographicLib::SphericalHarmonic::FULL);
    double m[3][3];
    for (double mjd : {kEpoch, kEpoch + 0.3, kEpoch + 700.7}) {
        erfaEarthFixed(mjd, m);
        for (const Orbit& o : orbits()) {
            double r[3] = {o.rKm[0] * 1000.0, o.rKm[1] * 1000.0, o.rKm[2] * 1000.0}, rf[3], g[3], gi[3];
            eraRxp(m, r, rf);
            sum(rf[0], rf[1], rf[2], g[0], g[1], g[2]);
            eraTrxp(m, g, gi);
            const Vec3 expected = scaled({gi[0], gi[1], gi[2]}, kGmEarth / 6378136.3);  // GM/a of V = sum (a/r)^(n+1)
            expectVecNear(aspherical_perturbation(mjd, o.rKm, 8, 1), expected, 1e-5, o.name);
            // Zonal-only differs from the full field by the tesseral terms.
            EXPECT_GT(norm3(subtract(aspherical_perturbation(mjd, o.rKm, 8, 0), expected)), 1e-5 * norm3(expected));
        }
    }
}
#endif
#endif

TEST_F(ForceModels, UnknownGravityModelWritesItsLinesAndLoadsNothing) {
    forceModelSettings().gravityModel = 3;
    ConsoleCapture console;
    EXPECT_EQ(aspherical_perturbation(kEpoch, orbits()[0].rKm, 8, 1), (Vec3{0.0, 0.0, 0.0}));
    EXPECT_NE(console.text().find("Invalid gravity model @ subroutine aspherical_perturbation"), std::string::npos);
    EXPECT_NE(console.text().find("gravityModel = "), std::string::npos);
    EXPECT_NE(console.text().find("           3"), std::string::npos) << console.text();
    EXPECT_FALSE(gravityField().loaded);
}

TEST_F(ForceModels, SecondFieldModelReadsZonalAndTesseralFilesIntoTheSameTerms) {
    // Files of gravityModel 2 holding the Earth's degree-2 terms must give the
    // same acceleration as the Earth field truncated at degree 2.
    const Vec3 r = orbits()[1].rKm;
    const Vec3 earth = aspherical_perturbation(kEpoch, r, 2, 1);
    const GravityField& f = gravityField();
    test::TempDir dir;
    std::filesystem::create_directories(dir / "NAVLO/files");
    char line[128];
    std::snprintf(line, sizeof line, "%.17e", f.C[f.index(2, 0)]);
    std::string zonal = "0.0\n" + std::string(line);
    for (int n = 3; n <= 50; ++n) zonal += " 0.0";
    test::writeFile(dir / "NAVLO/files/GL01.dat", zonal + "\n");
    std::string tesseral = "0.0 0.0\n";  // n = 1, m = 1
    for (int m = 1; m <= 2; ++m) {
        std::snprintf(line, sizeof line, "%.17e %.17e\n", f.C[f.index(2, m)], f.S[f.index(2, m)]);
        tesseral += line;
    }
    for (int n = 3; n <= 50; ++n) {
        for (int m = 1; m <= n; ++m) tesseral += "0 0\n";
    }
    test::writeFile(dir / "NAVLO/files/GLM1.dat", tesseral);
    test::WorkingFolder folder(dir.path());
    forceModelSettings().gravityModel = 2;
    const Vec3 second = aspherical_perturbation(kEpoch, r, 2, 1);
    expectVecNear(second, earth, 1e-14, "degree 2 from the second model's files");
    expectVecNear(aspherical_perturbation(kEpoch, r, 50, 1), second, 1e-15, "higher degrees are zero");
}

TEST_F(ForceModels, SecondFieldModelWithoutItsFilesStopsNamingThem) {
    test::TempDir dir;
    test::WorkingFolder folder(dir.path());
    forceModelSettings().gravityModel = 2;
    const std::string console = test::consoleOfStop([] { aspherical_perturbation(kEpoch, {7000.0, 0.0, 0.0}, 4, 1); });
    EXPECT_NE(console.find("NAVLO/files//GL01.dat: file not found"), std::string::npos) << console;
}

// ---- third bodies and their tides ----

TEST_F(ForceModels, MoonAndSunAttractionMatchTheIndirectFormInSI) {
    // Epochs in turn (and back), so that positions kept from an earlier epoch would show.
    for (double mjd : {kEpoch, kEpoch + 0.5, kEpoch + 0.5 + 1e-4, kEpoch}) {
        for (const Orbit& o : orbits()) {
            const Vec3 r = scaled(o.rKm, 1000.0);
            for (const auto& [body, gm] : {std::pair{10, kGmMoon}, std::pair{11, kGmSun}}) {
                const Vec3 s = bodyMetres(mjd, body);
                const Vec3 d = subtract(s, r);
                const double dn = norm3(d), sn = norm3(s);
                // a = GM [(s - r)/|s - r|^3 - s/|s|^3]; the mass ratios of the
                // library reproduce DE440's GM to 5e-8.
                const Vec3 expected = subtract(scaled(d, gm / (dn * dn * dn)), scaled(s, gm / (sn * sn * sn)));
                const Vec3 a = body == 10 ? thirdBodyAcceleration(mjd, o.rKm, 1, 0, 0, 0)
                                          : thirdBodyAcceleration(mjd, o.rKm, 0, 0, 1, 0);
                expectVecNear(a, expected, 2e-7, std::string(o.name) + (body == 10 ? " Moon" : " Sun"));
            }
            // Both together are the sum.
            expectVecNear(thirdBodyAcceleration(mjd, o.rKm, 1, 0, 1, 0),
                          added(thirdBodyAcceleration(mjd, o.rKm, 1, 0, 0, 0),
                                thirdBodyAcceleration(mjd, o.rKm, 0, 0, 1, 0)),
                          1e-14, o.name);
        }
    }
}

TEST_F(ForceModels, SunAndMoonOfAnOpenStepAreInterpolatedFromItsEndsAtTwoRequestsPerEnd) {
    // Over steps of 2 and 5 minutes, at the stages of the integrator (fractions
    // 0 ... 1), the third-body acceleration and the radiation pressure with
    // interpolated bodies against the ephemeris asked at each epoch (DE440's
    // Moon moves 1 km/s: a wrong velocity scale would show at once).
    const std::vector<double> fractions = {0.0, 0.25, 1.0 / 12.0, 0.125, 0.4, 0.5, 6.0 / 7.0, 1.0 / 7.0, 2.0 / 3.0,
                                           2.0 / 7.0, 1.0, 1.0 / 3.0};
    for (const double stepSeconds : {120.0, 300.0}) {
        const double end = kEpoch + stepSeconds / 86400.0;
        for (const Orbit& o : orbits()) {
            std::vector<Vec3> direct;
            for (const double f : fractions) {
                const double t = kEpoch + f * (end - kEpoch);
                direct.push_back(added(thirdBodyAcceleration(t, o.rKm, 1, 1, 1, 1), srpAcceleration(t, o.rKm, 0.3, 0.02)));
            }
            const std::int64_t before = sunMoonEphemerisRequests();
            openSunMoonStep(kEpoch, end);
            for (std::size_t k = 0; k < fractions.size(); ++k) {
                const double t = kEpoch + fractions[k] * (end - kEpoch);
                const Vec3 a = added(thirdBodyAcceleration(t, o.rKm, 1, 1, 1, 1), srpAcceleration(t, o.rKm, 0.3, 0.02));
                expectVecNear(a, direct[k], 1e-9, std::string(o.name) + " at " + std::to_string(fractions[k]));
            }
            EXPECT_EQ(sunMoonEphemerisRequests() - before, 4) << o.name;  // Sun and Moon at both ends
            // The next step starts where this one ended: only its end is asked.
            openSunMoonStep(end, end + stepSeconds / 86400.0);
            thirdBodyAcceleration(end + 0.5 * stepSeconds / 86400.0, o.rKm, 1, 0, 1, 0);
            EXPECT_EQ(sunMoonEphemerisRequests() - before, 6) << o.name;
            closeSunMoonStep();
        }
    }
}

// Degree-2 potential of the tide: k2 mu / (|s|^3 |r|^3) P2(r^.b^), b^ the bulge axis.
double tidePotential(const Vec3& r, const Vec3& b, double sNorm, double mu) {
    const double rn = norm3(r), c = dot3(r, b) / rn;
    return 0.299 * mu / (sNorm * sNorm * sNorm * rn * rn * rn) * 0.5 * (3.0 * c * c - 1.0);
}

TEST_F(ForceModels, SolidTideIsTheGradientOfTheLoveNumberPotentialWithTheBulgeTurnedEast) {
    const double lag = 0.0436, mu = 0.0123;
    const Vec3 s = {45.0, 38.0, 12.0};  // DU, about the Moon's distance
    const double sn = norm3(s);
    // Bulge axis: s turned eastward (about +z) by the lag.
    const Vec3 b = {(std::cos(lag) * s[0] - std::sin(lag) * s[1]) / sn, (std::sin(lag) * s[0] + std::cos(lag) * s[1]) / sn,
                    s[2] / sn};
    for (const Vec3& r : {Vec3{1.06, 0.0, 0.0}, Vec3{0.3, -0.9, 0.5}, Vec3{4.0, 5.0, -1.0}}) {
        const double h = 1e-5;
        Vec3 gradient{};
        for (int i = 0; i < 3; ++i) {
            Vec3 up = r, down = r;
            up[i] += h;
            down[i] -= h;
            gradient[i] = (tidePotential(up, b, sn, mu) - tidePotential(down, b, sn, mu)) / (2.0 * h);
        }
        expectVecNear(solidTide(r, s, mu), gradient, 1e-8, "tide gradient");
    }
    // Straight above the bulge the tide pulls straight down: -3 k2 mu / (|s|^3 r^4).
    const Vec3 above = scaled(b, 1.1);
    const double down = -3.0 * 0.299 * mu / (sn * sn * sn * std::pow(1.1, 4));
    expectVecNear(solidTide(above, s, mu), scaled(b, down), 1e-14, "under the bulge");
}

// ---- radiation pressure ----

TEST_F(ForceModels, RadiationPressureMatchesTheCannonballFormInSI) {
    // a = P (1 + reflectivity) (A/m) (AU/d)^2 d^ with P = 4.56e-6 N/m^2 and the
    // IAU AU; the library's AU for this term is 1 DU (6378 km) shorter than the
    // IAU's, which the 2e-4 tolerance covers (8.5e-5 in the result).
    const double au = 149597870700.0;
    for (const Orbit& o : orbits()) {
        const Vec3 sun = bodyMetres(kEpoch, 11);
        const Vec3 r = scaled(o.rKm, 1000.0);
        for (const auto& [reflectivity, areaMass] : {std::pair{0.0, 0.02}, std::pair{0.3, 0.005}}) {
            const Vec3 d = subtract(r, sun);
            const double dn = norm3(d);
            const Vec3 expected = scaled(d, 4.56e-6 * (1.0 + reflectivity) * areaMass * au * au / (dn * dn * dn));
            const Vec3 a = srpAcceleration(kEpoch, o.rKm, reflectivity, areaMass);
            if (inEarthShadow(scaled(o.rKm, 1.0 / kDU), scaled(sun, 1.0 / (kDU * 1000.0)))) {
                EXPECT_EQ(a, (Vec3{0.0, 0.0, 0.0})) << o.name;
            } else {
                expectVecNear(a, expected, 2e-4, o.name);
            }
        }
    }
}

TEST_F(ForceModels, NoRadiationPressureInTheEarthsShadowUnlessTheTestIsOff) {
    const Vec3 sun = bodyMetres(kEpoch, 11);
    const Vec3 night = scaled(sun, -2.0 * kDU / norm3(sun));  // 2 DU on the night side, km
    EXPECT_EQ(srpAcceleration(kEpoch, night, 0.2, 0.02), (Vec3{0.0, 0.0, 0.0}));
    const Vec3 day = scaled(night, -1.0);
    EXPECT_GT(norm3(srpAcceleration(kEpoch, day, 0.2, 0.02)), 5e-8);  // about 1.1e-7 m/s^2
    forceModelSettings().shadowTest = 0;
    const Vec3 a = srpAcceleration(kEpoch, night, 0.2, 0.02);
    EXPECT_GT(norm3(a), 5e-8);
    EXPECT_LT(dot3(a, sun), 0.0);  // pushed away from the Sun
}

// ---- drag ----

TEST_F(ForceModels, DragIsHalfRhoCdAOverMTimesRelativeSpeedSquaredAgainstTheRelativeVelocity) {
    const double cd = 2.2, areaMass = 0.02;
    for (const Orbit& o : orbits()) {
        resetAtmosphere();
        const Vec3 a = atmospherical_drag_perturbation(kEpoch, o.rKm, o.vKmS, cd, areaMass, 150.0, 15.0);
        // SI: rho in kg/m^3 from the shell, atmosphere turning at the library's
        // rate 0.05867295099825763 rad/TU = 2 pi / 86400 rad/s.
        const double rho = densityAt(scaled(o.rKm, 1.0 / kDU), scaled(bodyMetres(kEpoch, 11), 1e-3 / kDU)) /
                           kDensityKeptPerKgM3;
        const double omega = 2.0 * 3.141592653589793 / 86400.0;
        const Vec3 r = scaled(o.rKm, 1000.0), v = scaled(o.vKmS, 1000.0);
        const Vec3 vRel = {v[0] + omega * r[1], v[1] - omega * r[0], v[2]};
        const Vec3 expected = scaled(vRel, -0.5 * rho * cd * areaMass * norm3(vRel));
        expectVecNear(a, expected, 1e-12, o.name);
        // Drag takes energy: the rate of the specific orbital energy v.a is negative.
        EXPECT_LT(dot3(v, a), 0.0) << o.name;
    }
}

TEST_F(ForceModels, DragPreparesTheAtmosphereAtTheCurrentHeightWhenNothingElseDid) {
    const Vec3 r = {6378.1363 + 405.0, 0.0, 0.0};
    atmospherical_drag_perturbation(kEpoch, r, {0.0, 7.67, 0.0}, 2.2, 0.02, 59.0, 7.0);
    const AtmosphereState& s = atmosphereState();
    EXPECT_TRUE(s.prepared);
    EXPECT_EQ(s.shell, 40);
    EXPECT_EQ(s.f107Class, 70);
    EXPECT_EQ(s.apClass, 15);
}

TEST_F(ForceModels, DragAboveTheTablesUsesThe1500KmShell) {
    const Vec3 r = {0.0, 6378.1363 + 2000.0, 0.0};
    const Vec3 a = atmospherical_drag_perturbation(kEpoch, r, {-6.9, 0.0, 0.0}, 2.2, 0.02, 130.0, 15.0);
    EXPECT_EQ(atmosphereState().shell, 150);
    // rho(2000 km) ~ 1e-16 kg/m^3: 1/2 rho Cd (A/m) (6.3 km/s)^2 ~ 1e-10 m/s^2.
    EXPECT_GT(norm3(a), 2e-11);
    EXPECT_LT(norm3(a), 2e-10);
}

TEST_F(ForceModels, SecondAtmosphereModelUsesTheTablesAndUnknownModelsDragNothing) {
    const Orbit& o = orbits()[0];
    const Vec3 tables = atmospherical_drag_perturbation(kEpoch, o.rKm, o.vKmS, 2.2, 0.02, 130.0, 15.0);
    forceModelSettings().atmosphereModel = 2;
    {
        ConsoleCapture console;
        EXPECT_EQ(atmospherical_drag_perturbation(kEpoch, o.rKm, o.vKmS, 2.2, 0.02, 130.0, 15.0), tables);
        EXPECT_EQ(console.text(), "");
    }
    forceModelSettings().atmosphereModel = 0;
    ConsoleCapture console;
    EXPECT_EQ(atmospherical_drag_perturbation(kEpoch, o.rKm, o.vKmS, 2.2, 0.02, 130.0, 15.0), (Vec3{0.0, 0.0, 0.0}));
    EXPECT_NE(console.text().find("Invalid atmospherical model@subroutine atmospherical_drag_perturbation"),
              std::string::npos);
    EXPECT_NE(console.text().find("atmosphereModel = "), std::string::npos) << console.text();
}

// ---- post-Newtonian term ----

TEST_F(ForceModels, PostNewtonianTermMatchesTheSchwarzschildFormInSI) {
    for (const Orbit& o : orbits()) {
        const Vec3 r = scaled(o.rKm, 1000.0), v = scaled(o.vKmS, 1000.0);
        const double rn = norm3(r), f = kGmEarth / (kLightSpeed * kLightSpeed * rn * rn * rn);
        const Vec3 expected =
            added(scaled(r, f * (4.0 * kGmEarth / rn - dot3(v, v))), scaled(v, 4.0 * f * dot3(r, v)));
        expectVecNear(postNewtonAcceleration(o.rKm, o.vKmS), expected, 1e-12, o.name);
    }
    // About 1e-8 m/s^2 in LEO, pointing outward on a circular orbit... of size
    // 3 GM^2/(c^2 r^3) for v^2 = GM/r.
    const Orbit& leo = orbits()[0];
    const double rn = 6778e3;
    EXPECT_NEAR(norm3(postNewtonAcceleration(leo.rKm, {0.0, std::sqrt(kGmEarth / rn) * 1e-3, 0.0})),
                3.0 * kGmEarth * kGmEarth / (kLightSpeed * kLightSpeed * rn * rn * rn), 1e-20);
}

}  // namespace
}  // namespace navlo
