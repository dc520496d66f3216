// Celestial-body ephemeris models: the body-state service of the force models.
//
// ceph returns the state of one body relative to another for a named model:
//   "jplde", "jpleph"  the JPL development ephemeris (through epde, which needs
//                      the JPL set-up of inde or ide2); any body with a model;
//   "secular"          mean Keplerian elements: the Sun and the Moon;
//   "periodic"         the low-precision lunar series of Montenbruck and Gill
//                      (Satellite Orbits, 2000, sect. 3.3.2): the Moon;
//   "fitspec"          fitted sinusoid series over MJD 55197-62757 (2010-01-01
//                      to 2030-09-13): the Sun and the Moon (the Moon also
//                      accepts "specfit" and "spectrum").
// Names are compared over the length of the key, so "jpldeXX" selects
// "jplde". Body codes: 1 Mercury, 2 Venus, 3 Earth, 4 Mars, 5 Jupiter,
// 6 Saturn, 10 Moon, 11 Sun (7, 8 and 9 are accepted codes without a model).
// States are six doubles, km and km/s. Axes: those of the JPL file for
// "jplde"; the fitted series are fitted in the same axes (J2000); the
// "periodic" Moon is referred to the J2000 ecliptic and equinox and rotated by
// the J2000 obliquity (J2000 equator); the "secular" Sun's elements refer to
// the J2000 equinox and the "secular" Moon's to the ecliptic and equinox of
// date (rotated by the J2000 obliquity).
//
// Accuracy against DE440 (2000, 2007 and 2023, geocentric direction): "secular"
// Sun 26" (0.007 deg) and 8e-5 in distance; "secular" Moon 2.6 deg and 2% (mean
// elements, no periodic terms); "periodic" Moon 0.09 deg and 0.13% in
// distance; "fitspec" within its fit residuals (celestial_bodies_series.hpp).
//
// Failures raise catalogue errors through the call-chain tracker: 3014 a body
// code outside 1..11, 3015 a model name the body does not have, 2 a body or a
// model that has no implementation ("secular" planets, codes 7-9), 4017 a JPL
// request before the set-up, 4010-4016 and 4021 a bad set-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::int32_t kBodyMercury = 1;
inline constexpr std::int32_t kBodyVenus = 2;
inline constexpr std::int32_t kBodyEarth = 3;
inline constexpr std::int32_t kBodyMars = 4;
inline constexpr std::int32_t kBodyJupiter = 5;
inline constexpr std::int32_t kBodySaturn = 6;
inline constexpr std::int32_t kBodyMoon = 10;
inline constexpr std::int32_t kBodySun = 11;

// Longest JPL file name of the set-up.
inline constexpr std::size_t kJplSetupNameLength = 80;

// Process-wide JPL set-up and once-per-run warning flags.
struct CelestialBodiesState {
    // JPL set-up (inde): gates every JPL request of ceph and epde. The JPL
    // reader keeps its own file settings.
    std::string jplFileName;
    std::int32_t recordLengthUnit = 0;  // 1 or 4
    std::int32_t ksize = 0;             // 652, 1456 or 2036; 0 when not given
    std::int32_t fsizerVersion = 3;     // 1..3
    bool jplInitialised = false;

    bool julianDateWarned = false;      // "processed as Julian day" printed
    bool solarVelocityWarned = false;   // fitted Sun has no velocity
    bool lunarVelocityWarned = false;   // "periodic" and fitted Moon have no velocity (one flag)
};

CelestialBodiesState& celestialBodiesState();
void resetCelestialBodies();  // tests only

// State of `target` relative to `centre` (km, km/s) for `model` at epoch
// tdb: an MJD, or a Julian date when above 2400000.5. Target equal to centre
// warns and gives zeros. On a raised error `state` holds zeros.
void ceph(std::string_view model, double tdb, std::int32_t target, std::int32_t centre, State6& state);

// Geocentric states (km, km/s) of one body at MJD mjdTdb for `model`.
void ep10(std::string_view model, double mjdTdb, State6& state);  // Mercury
void ep20(std::string_view model, double mjdTdb, State6& state);  // Venus
void ep40(std::string_view model, double mjdTdb, State6& state);  // Mars
void ep50(std::string_view model, double mjdTdb, State6& state);  // Jupiter
void ep60(std::string_view model, double mjdTdb, State6& state);  // Saturn
void eps0(std::string_view model, double mjdTdb, State6& state);  // Sun
void epl0(std::string_view model, double mjdTdb, State6& state);  // Moon

// Validates and stores the JPL set-up: file name (at most 80 characters
// without trailing blanks, must exist), record-length unit (1 or 4), KSIZE
// (652, 1456 or 2036) and FSIZER version (1..3, default 3; version 3 needs
// KSIZE). At least one of KSIZE and FSIZER must be given.
void inde(std::string_view fileName, std::int32_t recordLengthUnit, std::optional<std::int32_t> ksize = std::nullopt,
          std::optional<std::int32_t> fsizerVersion = std::nullopt);

// inde with record-length unit 4, FSIZER version 3 and the KSIZE of DE
// `deNumber`: 405, 430 and 440 (2036) or 406 (1456).
void ide2(std::int32_t deNumber, std::string_view fileName);

// Output units of the JPL reader: km and km/s (true) or AU and AU/day.
void setKmUnits(bool kmUnits);

// bodyRelativeState of the JPL reader at Julian date jd (TDB) once the set-up
// is done; raises 4017 before it.
void epde(double jd, std::int32_t target, std::int32_t centre, State6& state);

// Low-precision geocentric Moon of Montenbruck and Gill, J2000 equator, km.
Vec3 periodicMoonKm(double mjdTdb);

// Fitted series (Sun or Moon) at mjdTdb, km; false outside MJD 55197-62757.
bool fittedSunKm(double mjdTdb, Vec3& position);
bool fittedMoonKm(double mjdTdb, Vec3& position);

}  // namespace navlo
