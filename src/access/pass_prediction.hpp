// Pass prediction: every pass of a satellite over a ground station in a span,
// with the same geometry and visibility tests as the station-to-satellite
// observations (observations.cpp): Earth-fixed azimuth and elevation from the
// Earth-rotation chain, the Sun and Moon distances seen from the station in
// J2000, and the Earth's cylindrical shadow.
//
// Events are found on the interpolated ephemeris, not by stepping: a coarse
// scan brackets each event (a sign change of the event function, or a local
// extreme between two samples that may hide a pair of crossings), then Brent's
// method refines it to PassSearch::tolerance. Rise and set are the crossings
// of the minimum elevation; the culmination is the zero of the elevation rate
// (a central difference of the elevation); the observable parts are where the
// satellite is above the minimum elevation, outside the shadow and at least
// the Sun and Moon distances away from them.
//
// Times are seconds from the span's start (a UTC epoch). Every evaluation at
// time s uses the UTC epoch mjd2t(start.mjd + s / 86400), so that the
// satellite's interpolation and the Earth rotation see the same instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "objects/satellite.hpp"
#include "objects/station.hpp"
#include "time/time_value.hpp"

namespace navlo {

// Visibility limits, degrees, as for an access, and the observer's limits:
// darkness at the station and the satellite's brightness.
struct PassLimits {
    double minEle = 10.0;
    double solarDistance = 0.0;  // <= 0: no Sun test
    double lunarDistance = 0.0;  // <= 0: no Moon test
    bool sunlitRequired = true;
    // Observable only while the Sun's elevation at the station (degrees) is
    // at or below this value (-6 civil, -12 nautical, -18 astronomical dusk).
    std::optional<double> darkSunElevationDeg;
    // Standard magnitude (at 1000 km range and 90 deg phase angle): the
    // brightness model is on and each pass gets its brightest magnitude.
    std::optional<double> standardMagnitude;
    // Observable only while the magnitude is at or below this value (needs
    // standardMagnitude).
    std::optional<double> maxMagnitude;
};

struct PassSearch {
    double scanStep = 20.0;    // s, spacing of the bracketing scan
    double tolerance = 1e-4;   // s, width of a refined event's bracket
    double rateStep = 0.05;    // s, half step of the elevation-rate difference
    double trackStep = 10.0;   // s, spacing of the plotted track
    bool keepTrack = true;     // false: no track (nothing to plot)
    // Samples of a scan held in memory at once: a span of any length is
    // scanned a chunk at a time (the result does not depend on the chunk).
    std::int64_t chunkSamples = 4096;
};

// Track points of one pass beyond which its track is traced more sparsely.
inline constexpr double kMaxTrackPoints = 100000.0;

// Interval of seconds from the span's start.
struct TimeInterval {
    double begin = 0.0;
    double end = 0.0;
};

// A point of a pass's track in the station's sky, degrees.
struct SkyPoint {
    double time = 0.0;       // s from the span's start
    double azimuth = 0.0;    // from north towards east, [0, 360)
    double elevation = 0.0;
    bool observable = false;  // the track from this point to the next one is observable
    bool minuteTick = false;  // a whole minute of UTC
};

struct Pass {
    std::int32_t number = 0;
    double rise = 0.0;         // s from the span's start (the span's start when cut there)
    double culmination = 0.0;  // highest elevation within the span
    double set = 0.0;          // the span's end when cut there
    double maxElevation = 0.0;        // degrees
    double culminationAzimuth = 0.0;  // degrees
    bool cutAtStart = false;
    bool cutAtEnd = false;
    std::vector<TimeInterval> observable;
    std::vector<SkyPoint> track;
    // Parts of [rise, set] in the Earth's shadow (found when the shadow test is on).
    std::vector<TimeInterval> eclipses;
    // With the brightness model: the brightest magnitude within the observable
    // parts and its time (none when nothing is observable).
    std::optional<double> brightestMagnitude;
    double brightestTime = 0.0;
    // The object, in a run over an element-set catalogue (number 0 otherwise).
    std::int64_t objectNumber = 0;
    std::string objectName;
    double duration() const { return set - rise; }
};

// An object of a catalogue whose passes could not be predicted.
struct ObjectFailure {
    std::int64_t objectNumber = 0;
    std::string objectName;
    std::string reason;
};

struct PassPrediction {
    TYPE_T start;              // UTC
    double spanSeconds = 0.0;
    PassLimits limits;
    std::vector<Pass> passes;
    // With a darkness limit: the parts of the span where the Sun is at or
    // below it at the station.
    std::vector<TimeInterval> darkness;
    // A run over an element-set catalogue: passes of every object in time
    // order, each naming its object, and the objects that failed.
    bool catalogue = false;
    std::vector<ObjectFailure> failures;
};

// The Sun seen from a station: the elevation of its centre in the apparent
// direction (the geometric geocentric direction with the annual aberration
// of the Earth's velocity), topocentric, without refraction; the quantity of
// the civil, nautical and astronomical twilight limits.
class StationSun {
public:
    StationSun(const TYPE_STATION& station, const TYPE_T& start);
    // Radians, at s seconds from the start.
    double elevation(double s) const;

private:
    Vec3 stationEcef_;
    Mat3 neu_;
    double startMjd_;
};

// The parts of [0, spanSeconds] where the Sun's elevation at the station is
// at or below limitDeg, their ends found by root finding.
std::vector<TimeInterval> sunBelowIntervals(const TYPE_STATION& station, const TYPE_T& start, double spanSeconds,
                                            double limitDeg, const PassSearch& search = {});

// Approximate visual magnitude of a diffusely reflecting sphere of standard
// magnitude standardMag (at 1000 km and 90 deg phase angle):
//   m = standardMag + 5 log10(rangeKm / 1000) - 2.5 log10(sin p + (pi - p) cos p),
// p the phase angle (radians, satellite-Sun to satellite-observer). A fully
// back-lit sphere (p = pi) gives +infinity.
double diffuseSphereMagnitude(double standardMag, double rangeKm, double phaseAngleRad);

// Geometry of one satellite seen from one station at any time of a span.
class PassGeometry {
public:
    PassGeometry(const TYPE_SATELLITE& sat, const TYPE_STATION& station, const TYPE_T& start, const PassLimits& limits);

    TYPE_T epochAt(double s) const;
    // Azimuth and elevation (radians) as the station-to-satellite observations
    // compute them.
    void look(double s, double& azimuth, double& elevation) const;
    double elevation(double s) const;
    // Elevation minus the minimum elevation, radians.
    double elevationMargin(double s) const;
    // Angle from the Sun (Moon) seen from the station minus its limit, radians.
    double sunMargin(double s) const;
    double moonMargin(double s) const;
    // Distance from the shadow cylinder's axis minus one Earth radius on the
    // night side, distance from the Earth's centre minus one Earth radius on
    // the day side (DU): negative exactly in the shadow.
    double shadowMargin(double s) const;
    // The visibility decision of the observations at s.
    bool visible(double s) const;
    // Sun's elevation at the station (radians), see StationSun.
    double sunElevation(double s) const;
    // Darkness limit minus the Sun's elevation, radians (1 without the limit).
    double darkMargin(double s) const;
    // Phase angle (radians) and range (km) of the satellite seen from the station.
    void phaseAndRange(double s, double& phaseAngleRad, double& rangeKm) const;
    // Magnitude by the diffuse-sphere model (needs limits().standardMagnitude).
    double magnitude(double s) const;
    // Magnitude limit minus the magnitude (1 without the limit).
    double magnitudeMargin(double s) const;

    const PassLimits& limits() const { return limits_; }

private:
    // Angle between the satellite and a body seen from the station minus a
    // limit in degrees, radians.
    double bodyMargin(double s, std::int32_t body, double limitDegrees) const;

    const TYPE_SATELLITE& sat_;
    Vec3 stationEcef_;
    Mat3 neu_;
    double startMjd_;
    PassLimits limits_;
    double minEleRad_;
    StationSun sun_;
};

// All passes in [start, start + spanSeconds]. The satellite's ephemeris must
// cover the span: otherwise a message and a stop of the run (status 1).
// With a darkness limit, `darkness` may hold sunBelowIntervals of the same
// station and span (a catalogue run finds them once for all objects);
// otherwise they are found here.
PassPrediction predictPasses(const TYPE_SATELLITE& sat, const TYPE_STATION& station, const TYPE_T& start,
                             double spanSeconds, const PassLimits& limits, const PassSearch& search = {},
                             const std::vector<TimeInterval>* darkness = nullptr);

// The two halves of predictPasses' search, for runs over many objects.
// findPassTimes gives every pass's rise, culmination and set, from the
// elevation alone (the satellite and the Earth-rotation chain); with a
// `screen` (ordered, disjoint intervals of seconds from the start outside
// which the elevation is known to stay at least kPassScreenMarginDeg below the
// minimum) it samples only near the screen's intervals and finds the same
// passes. completePasses then adds the observable parts, eclipses, magnitudes
// and tracks (the Sun and the Moon as well), as predictPasses does; with a
// darkness limit, `darkness` holds sunBelowIntervals of the station and span.
inline constexpr double kPassScreenMarginDeg = 0.1;
std::vector<Pass> findPassTimes(const PassGeometry& geometry, const TYPE_T& start, double spanSeconds,
                                const PassSearch& search, const std::vector<TimeInterval>* screen);
void completePasses(const PassGeometry& geometry, const TYPE_T& start, double spanSeconds, const PassSearch& search,
                    const std::vector<TimeInterval>* darkness, std::vector<Pass>& passes);

// "YYYY-MM-DDThh:mm:ss.sssZ" of the instant `seconds` after `start` (UTC),
// rounded to the millisecond.
std::string isoTimeText(const TYPE_T& start, double seconds);

// "start", "end", "both" or "".
std::string cutText(const Pass& pass);

// What "observable" means under the limits, for the console and the plots:
// "elevation at or above 10.000 deg, sunlit, Sun at or below -6.000 deg at
// the station, ...".
std::string observableMeaning(const PassLimits& limits);

// The table of passes as CSV: a header row, then one row per pass. A
// catalogue run puts the columns norad and name first; the brightness model
// adds brightest_magnitude and brightest_time last.
std::string passesCsv(const PassPrediction& prediction);

// One console line per pass (or one line when there is none): rise,
// culmination, set, duration, observable parts and whether the span cuts it;
// with the observer's limits or a catalogue, a line saying what observable
// means; in a catalogue run each line names the object, and the objects that
// failed follow with their reasons.
void writePasses(const PassPrediction& prediction);

}  // namespace navlo
