// Satellite TYPE_SATELLITE with its ephemeris store.
//
// A satellite holds its identity, initial epoch and state, the parameters and
// switches of its force model, and an ordered store of TYPE_EPHEMERIS records
// (epoch plus six-element state in the satellite's representation eleType:
// 1 Keplerian, 2 cartesian, 3 non-singular, 4 equinoctial; canonical units
// DU, VU, rad; frame J2000). Queries (getPV) interpolate the store with
// four-point Lagrange interpolation: the record is located arithmetically from
// the spacing of the first two records when the store is equally spaced, by
// binary search otherwise.
//
// Ephemeris file (readEph): one record per line, eight numbers separated by
// blanks or commas: MJD day (UTC), seconds of day, x y z (km, J2000),
// vx vy vz (km/s). At least four records with strictly increasing epochs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/vector_types.hpp"
#include "objects/ephemeris_file.hpp"
#include "propagation/tle_catalogue.hpp"
#include "time/time_value.hpp"

namespace navlo {

inline constexpr std::int32_t kEleKeplerian = 1;
inline constexpr std::int32_t kEleCartesian = 2;
inline constexpr std::int32_t kEleNonSingular = 3;
inline constexpr std::int32_t kEleEquinoctial = 4;

inline constexpr std::size_t kObjectNameLength = 100;
inline constexpr std::int32_t kMaxInterpolationPoints = 16;
inline constexpr std::size_t kPropagatorNameLength = 10;

// Mean motion factor of the two-body propagation: n = kMeanMotionPerDay / a^1.5
// rad/day with a in DU; 86400 * sqrt(GM / DU^3), GM = 398600.4415 km^3/s^2.
inline constexpr double kMeanMotionPerDay = 107.08827833401756;

// Told the number of records done and the total during a long ephemeris generation.
using EphemerisProgress = std::function<void(std::int32_t done, std::int32_t total)>;

// One record of an ephemeris store.
struct TYPE_EPHEMERIS {
    TYPE_T t;
    State6 state{};
};

// Optional arguments of sat_init: each one present overwrites its field.
struct SatInitOptions {
    std::optional<std::int32_t> number = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::int32_t> eleType = std::nullopt;
    std::optional<std::string> propagator = std::nullopt;
    std::optional<double> Cd = std::nullopt;
    std::optional<double> areaMassDrag = std::nullopt;
    std::optional<double> F107 = std::nullopt;
    std::optional<double> Ap = std::nullopt;
    std::optional<double> reflectivity = std::nullopt;
    std::optional<double> areaMassSRP = std::nullopt;
    std::optional<std::int32_t> gravityOrder = std::nullopt;
    // tesseral, moonGravity, moonTides, sunGravity, sunTides, SRP, drag, postNewton
    std::optional<std::array<std::int32_t, 8>> switches = std::nullopt;
};

struct TYPE_SATELLITE {
    std::int32_t number = 0;
    std::string name = std::string(kObjectNameLength, ' ');  // blank padded
    TYPE_T epoch;                                            // initial epoch (UTC)
    State6 state{};                                          // initial state, representation eleType
    double Cd = 2.2;                                         // drag coefficient
    double areaMassDrag = 0.02;                              // m^2/kg
    double F107 = 130.0;                                     // solar flux index F10.7
    double Ap = 15.0;                                        // geomagnetic index
    double reflectivity = 0.0;                               // radiation-pressure coefficient - 1
    double areaMassSRP = 0.02;                               // m^2/kg
    std::int32_t gravityOrder = 2;                           // degree and order of the gravity field
    // Force-model switches (1 = on), one block of eight in this order.
    std::int32_t tesseral = 0;
    std::int32_t moonGravity = 0;
    std::int32_t moonTides = 0;
    std::int32_t sunGravity = 0;
    std::int32_t sunTides = 0;
    std::int32_t SRP = 0;
    std::int32_t drag = 0;
    std::int32_t postNewton = 0;
    std::int32_t eleType = kEleNonSingular;
    std::vector<TYPE_EPHEMERIS> ephemeris;  // the store; empty = not allocated
    std::int32_t nEph_ = 0;                  // number of records in the store
    std::string propagator = "numerical ";  // blank padded to 10 characters
    // The element set of a satellite predicted with SGP4 (propagator "SGP4");
    // empty for the others.
    std::optional<TYPE_TLE> elementSet;
    // The loaded ephemeris file of a satellite whose states come from a file
    // (propagator "ephemeris"): its store holds the file's records in J2000
    // with the file form's own interpolation; empty for the others.
    std::shared_ptr<const TYPE_SATELLITE> fileEphemeris;
    std::string fileEphemerisName;  // that file, for the console

    // Identity and initial state. `elements` are Keplerian in external units
    // (a km, e, i, RAAN, omega, M in degrees); they are stored converted to
    // eleType (1 Keplerian, 2 cartesian, 3 non-singular; any other code warns
    // and leaves `state` as it was). Empties the store.
    void sat_init(const TYPE_T& initialEpoch, const State6& elements, const SatInitOptions& options = {});

    // Fills the store with one record per epoch of `times` by the method named
    // in `propagator`: "numerical" (generateEphemerisNumerical), "two-body"
    // (analytic Kepler motion of every record from (epoch, state)), "SGP4"
    // (the element set's SGP4 states in J2000, see generateEphemerisSgp4; a
    // line and no store without an element set), "ephemeris" (the states
    // interpolated from fileEphemeris, see generateEphemerisFromFile); other
    // names: nothing.
    // `progress`, when given, is told the records done after each numerical
    // record.
    void generateEphemeris(const std::vector<TYPE_T>& times, const EphemerisProgress& progress = {});

    // The numerical propagator in non-singular elements (mode 3) under this
    // satellite's force model, chained from (epoch, state) through the epochs
    // of `times` in order; each record is stored in eleType. An eleType outside
    // 1..4 ends the run. Once the orbit has fallen to the low-orbit limit the
    // propagator's zero state fills the remaining records.
    void generateEphemerisNumerical(const std::vector<TYPE_T>& times, const EphemerisProgress& progress = {});

    // The element set's SGP4 states at `times` (UTC), turned from TEME of
    // date into J2000 through the frame cells, each record stored in eleType.
    // Once the model fails (a decayed orbit, say; its messages are on the
    // console) zero states fill the remaining records, as after a fall of the
    // numerical propagator. Returns false when the store could not be filled
    // (no element set, an error pending from the frame conversion).
    bool generateEphemerisSgp4(const std::vector<TYPE_T>& times);

    // The states of fileEphemeris at `times` (UTC, inside its span), each
    // record stored in eleType. Without a loaded file the store is left as it
    // was and false is returned.
    bool generateEphemerisFromFile(const std::vector<TYPE_T>& times);

    // Writes the store to fileName in representation `kind` (1 Keplerian,
    // 2 cartesian, 3 non-singular); empties the store afterwards unless
    // freeAfter is false. A file that cannot be opened ends the run.
    void saveEph(std::int32_t kind, std::string_view fileName, std::optional<bool> freeAfter = std::nullopt);

    // Loads an ephemeris file into the store (eleType becomes 2). A missing
    // or malformed file, fewer than four records or epochs that do not
    // strictly increase end the run with a message naming the file.
    void readEph(std::string_view fileName);
    // The same from records already read from file `fileName` (all of it or a
    // window of it, see readEphemerisFileWindow).
    void setEphFromFile(EphemerisFileRecords records, const std::string& fileName);
    // Loads only the records of file `fileName` that the span from spanFirst
    // to spanLast needs (readEphemerisFileWindow with `margin`), each read
    // straight into the store; the store then holds the values setEphFromFile
    // would give. False, with the store empty, where the windowed read gives
    // nothing (the caller then reads the whole file).
    bool readEphWindow(const std::string& fileName, const EpochOfRecord& spanFirst, const EpochOfRecord& spanLast,
                       std::int32_t margin);

    // Replaces the store with n records from an n x 8 row-major table: day,
    // seconds, six state components in canonical units of representation
    // eleType (n < 0 counts as 0).
    void setEph(std::int32_t eleType, std::int32_t n, const std::vector<double>& data);

    // State at t in the representation eleType, interpolated from the store.
    // A query on an empty store or outside its span ends the run.
    State6 getPV(const TYPE_T& t) const;
    // A state of the store's representation eleType as J2000 position and
    // velocity (a code without a conversion is taken as cartesian).
    State6 cartesianOf(const State6& pv) const;
    // Position (DU) and velocity (VU) in J2000 at t.
    State6 getCartesianPV(const TYPE_T& t) const {
        const State6 pv = getPV(t);
        return eleType == kEleCartesian ? pv : cartesianOf(pv);
    }

    // Writes a description to the console.
    void show() const;

    std::array<std::int32_t, 8> switchBlock() const;
    void setSwitchBlock(const std::array<std::int32_t, 8>& switches);

    // Records in each interpolation window of getPV: 4 (the default, the
    // project's own ephemeris files) or 2 to kMaxInterpolationPoints for
    // stores loaded from other ephemeris formats, whose header or record
    // spacing asks for another order.
    std::int32_t interpolationPoints = 4;

    // How the store's records are spaced; worked out by setEph.
    enum class Spacing { Equal, Increasing, Disordered };
    Spacing spacing_ = Spacing::Equal;

private:
    // Room for `count` records, the pages of a fresh store taken at once.
    void reserveStore(std::size_t count);
};

}  // namespace navlo
