// Orbit prediction of two-line element catalogues with the SGP4/SDP4 model:
// ephemeris stores in TEME of date or in J2000 (converted through the frame
// cells), ephemeris and epoch-state files, and the fit of an element set to a
// reference ephemeris by differential correction.
//
// Stores hold rows of (MJD UTC, position DU, velocity VU); files use km and
// km/s. Times given to a prediction are MJD (UTC) when the first one exceeds
// 10000 in magnitude, and days since each object's epoch otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "propagation/sgp4.hpp"
#include "propagation/tle_catalogue.hpp"

namespace navlo {

// Frame kinds of a prediction: 1 fills the store in J2000, 2 in TEME of date;
// any other kind leaves the store unchanged.
inline constexpr std::int32_t kTleToInertial = 1;
inline constexpr std::int32_t kTleToTeme = 2;

// True when a time value is taken as an MJD (UTC), magnitude above 10000,
// rather than as days since an object's epoch.
bool isMjdTime(double value);

// States beyond these are taken as unreasonable and end an object's series.
inline constexpr double kTleMaxRadiusKm = 500000.0;
inline constexpr double kTleMaxSpeedKmPerSec = 80.0;

// A text progress bar: "title[####____] 50.00%", redrawn in place (carriage
// return) until the last update, which ends the line.
class CLS_CMD_PROGRESS {
public:
    explicit CLS_CMD_PROGRESS(std::int32_t total, std::int32_t width = 40, std::string_view title = "");
    void update(std::int32_t current);
    // The text one update writes (without the line end).
    std::string barText() const;

private:
    std::int32_t total_;
    std::int32_t width_;
    std::int32_t current_ = 0;
    char fill_ = '#';
    char empty_ = '_';
    std::string title_;
};
using CMD_PROGRESSBAR = CLS_CMD_PROGRESS;

// Propagates every object of the catalogue to `times` (see above) with the
// constant set `gravity` (WGS-84 unless told otherwise) and fills each store
// by `frameKind`. An element set the model cannot start ends the whole call;
// a model error or an unreasonable state ends that object's series (its store
// then holds the rows before it). Either failure sets tleStatus to 1101.
// With `save` each store is written by TLE_saveEph to
// "files/output/ephTLE/Eph_<5-digit number>.txt"; with `freeAfter` it is
// released afterwards. A progress bar line is written per object unless
// `showProgress` is false.
void TLE_orbitPrediction(std::vector<TYPE_TLE>& catalogue, const std::vector<double>& times, std::int32_t frameKind,
                         bool save, bool freeAfter, Sgp4Gravity gravity = Sgp4Gravity::wgs84,
                         bool showProgress = true);

// Writes the store, one line per row: MJD, calendar date and time (UTC, to
// the second), position km, velocity km/s. An empty store writes nothing but
// a warning.
void TLE_saveEph(const TYPE_TLE& entry, std::string_view fileName);
// Reads a file written by TLE_saveEph into the store.
void TLE_readEph(TYPE_TLE& entry, std::string_view fileName);

// Writes the store as an ephemeris file of the satellite reader: one record
// per line, MJD day and seconds of day (UTC), position km, velocity km/s,
// every number with the digits that give back its double. With
// `secondsSinceEpoch` (one value per row) the epochs are formed from the
// entry's epoch day and seconds instead of the rows' MJDs, which keeps them
// to 1e-11 s rather than to the 1e-6 s of an MJD.
void TLE_writeStateRecords(const TYPE_TLE& entry, std::string_view fileName,
                           const std::vector<double>* secondsSinceEpoch = nullptr);

// State of every object at its epoch into "files/output/TLEPV0.txt" (a failed
// state is written as zeros after a warning); each store becomes that one row.
void TLE_savePV0(std::vector<TYPE_TLE>& catalogue, std::int32_t frameKind);
// Osculating Keplerian elements at the epoch (in each store, DU and radians),
// optionally into "files/output/TLEkpl0.txt".
void TLE_saveKepler0(std::vector<TYPE_TLE>& catalogue, bool save);

// Differential correction of the entry's elements (mean motion, eccentricity,
// inclination, node, argument of perigee, mean anomaly, and B* when it is at
// least 1e-7) to a reference ephemeris in J2000: rows of (MJD UTC, position
// DU, velocity VU). At most eleven corrections. Returns the rms of the last
// residuals (DU and VU mixed, as the components come).
double TLE_fit(TYPE_TLE& entry, const std::vector<TleEphemerisRow>& reference);

}  // namespace navlo
