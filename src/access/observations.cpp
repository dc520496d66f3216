#include "access/observations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "earth/earth_rotation.hpp"
#include "measurements/observation_model.hpp"
#include "ephemeris/planets.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"

namespace navlo {

namespace {

// Quick horizon pre-check: the elevation seen along the station's geocentric
// radius, from inertial positions, differs from the geodetic elevation by the
// angle between the radius and the ellipsoid normal (at most 0.193 deg) plus
// the station's interpolation error over the range. An epoch whose quick
// elevation lies more than 1 deg below the limit is rejected without the
// Earth-rotation evaluation; every other epoch is decided by the full test,
// so the accepted epochs and their values are exactly those of the full test.
constexpr double kPrecheckMargin = 1.0 * kRadiansPerDegree;
constexpr double kPrecheckMinRange = 100.0 * kInverseDU;  // closer targets always take the full test
constexpr double kHalfPi = 1.5707963267948966;

// Body codes of the Sun and Moon service.
constexpr std::int32_t kBodyMoon = 10;
constexpr std::int32_t kBodySun = 11;

using Row = std::array<double, 6>;

Vec3 positionOf(const State6& s) { return {s[0], s[1], s[2]}; }
Vec3 velocityOf(const State6& s) { return {s[3], s[4], s[5]}; }

// Geocentric J2000 position (DU) of the Sun or the Moon at a TT epoch (MJD),
// from the grid of the Sun and Moon service (within 1e-10 rad of the
// ephemeris: the visibility tests only compare angles with their limits).
Vec3 bodyPositionDu(double mjdTt, std::int32_t body) {
    const Vec3 km = geocentricPositionOnGrid(mjdTt, body);
    return {km[0] * kInverseDU, km[1] * kInverseDU, km[2] * kInverseDU};
}

// Right ascension in [0, 2 pi) and declination of a direction d of length rho.
void raDec(const Vec3& d, double rho, Row& row) {
    const double q = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    row[0] = angleFromCos(d[1] / q, d[0] / q);
    row[1] = std::asin(d[2] / rho);
}

// Empties the access's table and sizes it once for up to `capacity` rows
// (storage already there is kept: a long run computes one block of epochs
// after another into the same table).
void startTable(TYPE_ACCESS& access, std::size_t capacity) {
    access.time.clear();
    access.data.clear();
    access.nData = 0;
    if (const auto count = componentCount(access.obsType)) access.nPe = *count;
    access.time.reserve(capacity);
    access.data.reserve(capacity * static_cast<std::size_t>(std::max(access.nPe, 0)));
}

// Appends one observation: its epoch and the first nPe values of `row`.
void appendRow(TYPE_ACCESS& access, const TYPE_T& epoch, const Row& row) {
    access.time.push_back(epoch);
    const auto columns = static_cast<std::size_t>(std::max(access.nPe, 0));
    const std::size_t filled = std::min(columns, row.size());
    access.data.insert(access.data.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(filled));
    access.data.resize(access.data.size() + (columns - filled), 0.0);
}

void finishTable(TYPE_ACCESS& access) { access.nData = static_cast<std::int32_t>(access.time.size()); }

// The access's noise and bias added to a row (its noise stream started on
// the first row that needs it).
void perturbRow(TYPE_ACCESS& access, Row& row) {
    const MeasurementEffects& e = access.effects;
    if (!e.noise.any() && !e.bias.any()) return;
    if (!access.noiseStream) access.noiseStream.emplace(e.seedOrDefault(), static_cast<std::uint64_t>(access.number));
    addNoiseAndBias(access.obsType, e, *access.noiseStream, row);
}

// The satellite's J2000 state (km, km/s) `secondsBefore` seconds before
// epoch t: from its ephemeris store where the store covers that epoch,
// otherwise from its state at t to second order under the central gravity
// (within 1 um for the light times of near-Earth orbits).
State6 satelliteKmBefore(const TYPE_SATELLITE& sat, const TYPE_T& t, const State6& atEpoch, double secondsBefore) {
    State6 s = atEpoch;
    const TYPE_T earlier = timeAdd(t, 0.0, -secondsBefore);
    if (secondsBefore != 0.0) {
        if (!sat.ephemeris.empty() && timeDiff(earlier, sat.ephemeris.front().t) >= 0.0 &&
            timeDiff(sat.ephemeris.back().t, earlier) >= 0.0) {
            s = sat.getCartesianPV(earlier);
        } else {
            const double dt = -secondsBefore * kInverseTU;
            const double r = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            const double k = -1.0 / (r * r * r);  // GM = 1
            s = {atEpoch[0] + atEpoch[3] * dt + 0.5 * k * atEpoch[0] * dt * dt,
                 atEpoch[1] + atEpoch[4] * dt + 0.5 * k * atEpoch[1] * dt * dt,
                 atEpoch[2] + atEpoch[5] * dt + 0.5 * k * atEpoch[2] * dt * dt,
                 atEpoch[3] + k * atEpoch[0] * dt, atEpoch[4] + k * atEpoch[1] * dt, atEpoch[5] + k * atEpoch[2] * dt};
        }
    }
    return {s[0] * kDU, s[1] * kDU, s[2] * kDU, s[3] * kVU, s[4] * kVU, s[5] * kVU};
}

void invalidTypeLines(std::string_view routine, std::int32_t obsType) {
    writeList({routine});
    writeList({"invalid obsType, obsType = ", obsType});
}

// Azimuth (from north towards east, [0, 2 pi)) and elevation of the
// satellite seen from the station, from Earth-fixed positions.
struct Topocentric {
    double azimuth;
    double elevation;
};

class StationView {
public:
    explicit StationView(const TYPE_STATION& station)
        : posEcef_{station.posECEF[0], station.posECEF[1], station.posECEF[2]},
          neu_(neuMatrix(station.longitude * kRadiansPerDegree, station.latitude * kRadiansPerDegree)) {}

    Topocentric look(double mjdUtc, const Vec3& satJ2000) const {
        return lookWith(j2000ToItrfMatrix(mjdUtc), satJ2000);
    }

    // The same with the J2000 -> ITRF matrix of the epoch given.
    Topocentric lookWith(const Mat3& j2000ToItrf, const Vec3& satJ2000) const {
        const Vec3 dEcef = subtract(multiply(j2000ToItrf, satJ2000), posEcef_);
        const Vec3 neu = multiply(neu_, dEcef);  // north, east, up
        const double h = std::sqrt(neu[0] * neu[0] + neu[1] * neu[1]);
        return {angleFromCos(neu[1] / h, neu[0] / h), elevationOf(neu, dEcef)};
    }
    // The elevation of lookWith alone (the same operations).
    double elevationWith(const Mat3& j2000ToItrf, const Vec3& satJ2000) const {
        const Vec3 dEcef = subtract(multiply(j2000ToItrf, satJ2000), posEcef_);
        return elevationOf(multiply(neu_, dEcef), dEcef);
    }

private:
    static double elevationOf(const Vec3& neu, const Vec3& dEcef) { return std::asin(neu[2] / norm3(dEcef)); }

    Vec3 posEcef_;
    Mat3 neu_;  // rows: local north, east, up in Earth-fixed axes
};

}  // namespace

namespace {

// The station's inertial state at an epoch of the series, taken from its
// table (station_getPV, which stops the run outside the table).
class StationTable {
public:
    explicit StationTable(const TYPE_STATION& station) : station_(station) {}
    static constexpr bool kNeedsStateForEveryEpoch = true;
    State6 state(const TYPE_T& t) const { return station_.station_getPV(t); }
    Topocentric look(const StationView& view, const TYPE_T& t, const Vec3& satJ2000) const {
        return view.look(t.mjd, satJ2000);
    }
    Vec3 screeningPosition(const TYPE_T&, const State6& stationState) const { return positionOf(stationState); }

private:
    const TYPE_STATION& station_;
};

// The station's inertial state computed at the epoch from its Earth-fixed
// position (the values its table over the series would hold), only for the
// epochs that need it; the horizon screening takes a sketch of its position.
// One J2000 -> ITRF matrix per epoch serves the look angles and the station's
// position. Its rate (a second matrix 0.1 s later) is formed only when the
// observation holds the station's velocity (a range rate); then the matrix is
// the chain's own, to the bit, as that difference needs. Otherwise the matrix
// takes its nutation-precession product from the grid (within a unit or two
// in the last place).
class StationDirect {
public:
    StationDirect(const TYPE_STATION& station, bool velocityNeeded)
        : posEcef_{station.posECEF[0], station.posECEF[1], station.posECEF[2]}, velocityNeeded_(velocityNeeded) {}
    static constexpr bool kNeedsStateForEveryEpoch = false;
    // The matrix (and rate) of epoch t, for state() and look() of that epoch.
    void takeFrame(const TYPE_T& t) {
        if (velocityNeeded_) {
            j2000ToItrfMatrixAndRate(t.mjd, m_, mDot_);
        } else {
            m_ = j2000ToItrfMatrixOnGrid(t.mjd);
        }
    }
    // The sums of itrfToJ2000State: r = M^T p, v = Mdot^T p + M^T 0.
    State6 state(const TYPE_T&) const {
        const Vec3 r = multiplyTransposed(m_, posEcef_);
        if (!velocityNeeded_) return {r[0], r[1], r[2], 0.0, 0.0, 0.0};
        const Vec3 frameRate = multiplyTransposed(mDot_, posEcef_);
        const Vec3 velocity = multiplyTransposed(m_, Vec3{0.0, 0.0, 0.0});
        return {r[0], r[1], r[2], frameRate[0] + velocity[0], frameRate[1] + velocity[1], frameRate[2] + velocity[2]};
    }
    Topocentric look(const StationView& view, const TYPE_T&, const Vec3& satJ2000) const {
        return view.lookWith(m_, satJ2000);
    }
    double elevation(const StationView& view, const Vec3& satJ2000) const { return view.elevationWith(m_, satJ2000); }
    Vec3 screeningPosition(const TYPE_T& t, const State6&) {
        keepSketchCurrent(t);
        return sketch_.at(t.mjd);
    }
    // A fresh reference every three hours keeps the sketch within 1e-7 rad.
    // The references are taken at the same epochs whether or not the records
    // are screened (every epoch passes here), so that the Earth-orientation
    // lookups, and their messages, come at the same epochs.
    void keepSketchCurrent(const TYPE_T& t) {
        if (!sketchReady_ || std::fabs(t.mjd - sketch_.referenceMjd()) > 0.125) {
            sketch_ = SiteInertialSketch(posEcef_, t.mjd);
            sketchReady_ = true;
        }
    }
    Vec3 sketchAt(double mjdUtc) const { return sketch_.at(mjdUtc); }
    // Later epochs up to this one keep the current sketch.
    double sketchKeptUntilMjd() const { return sketch_.referenceMjd() + 0.125; }

private:
    Vec3 posEcef_;
    bool velocityNeeded_;
    Mat3 m_{};
    Mat3 mDot_{};
    SiteInertialSketch sketch_;
    bool sketchReady_ = false;
};

// Screening of whole ephemeris records: the epochs between two records of the
// store are passed over together when every position the store can give
// between them is certainly more than the pre-check margin below the horizon,
// so that neither the satellite nor the station is computed for them (the
// per-epoch pre-check below would reject each of them).
//
// The bound: a position between records o and o + 1 is the cubic through four
// records around them (the store's own files: equally spaced records, four
// per window), a sum of those records with Lagrange weights whose absolute
// values add up to at most 1.632 anywhere inside the window (the Lebesgue
// constant of four equally spaced nodes). Around the midpoint c of the span's
// end records every such position lies within 1.75 times the largest distance
// from c of the records any of those windows can take. The station moves by
// at most the Earth's rotation over half the span from its sketched position
// at the midpoint, and its vertical turns by that angle; seen from there, the
// ball's highest point is at most asin(radius / distance) above c. The
// station is the pre-check's own sketch, so that an epoch passed over here is
// one the pre-check rejects: the epochs computed, and so the Earth-orientation
// lookups and their messages, are the same as without this screen.
class RecordHorizonScreen {
public:
    RecordHorizonScreen(const TYPE_SATELLITE& sat, double precheckAngle)
        : sat_(sat), precheckAngle_(precheckAngle), n_(sat.nEph_),
          usable_(sat.eleType == kEleCartesian && sat.interpolationPoints == 4 &&
                  sat.spacing_ == TYPE_SATELLITE::Spacing::Equal && sat.nEph_ >= 4 &&
                  static_cast<std::int32_t>(sat.ephemeris.size()) >= sat.nEph_ &&
                  timeDiff(sat.ephemeris[1].t, sat.ephemeris[0].t) > 0.0) {}

    bool usable() const { return usable_; }

    // After certainlyBelow(t) was true: epochs after t up to this one (MJD of
    // the records' scale) are below too.
    double belowUntilMjd() const { return decidedUntil_.day + decidedUntil_.sec / kSecondsPerDay; }

    // True when epoch t is certainly below: it lies in a span already found
    // below, or in the span starting at its record, now found below.
    template <typename SketchAt>
    bool certainlyBelow(const TYPE_T& t, SketchAt&& sketchAt) {
        if (decided_ && timeDiff(t, decidedUntil_) <= 0.0) return below_;
        const auto o = recordBefore(t);
        decided_ = true;
        below_ = false;
        if (!o) {
            decidedUntil_ = t;
            return false;
        }
        const std::int32_t wide = std::min(*o + kGroupRecords, n_ - 1);
        for (const std::int32_t last : {wide, *o + 1}) {
            if (spanBelow(*o, last, sketchAt)) {
                below_ = true;
                decidedUntil_ = record(last).t;
                return true;
            }
            if (last == *o + 1) break;
        }
        decidedUntil_ = record(*o + 1).t;
        return false;
    }

private:
    static constexpr std::int32_t kGroupRecords = 8;
    static constexpr double kLebesgueBound = 1.75;
    static constexpr double kEarthRadiansPerDay = 6.300388098984891;

    const TYPE_EPHEMERIS& record(std::int32_t k) const { return sat_.ephemeris[static_cast<std::size_t>(k)]; }
    Vec3 positionOfRecord(std::int32_t k) const {
        const State6& s = record(k).state;
        return {s[0], s[1], s[2]};
    }

    // The record o with t in [t_o, t_o+1], or none outside the store.
    std::optional<std::int32_t> recordBefore(const TYPE_T& t) const {
        const TYPE_T& first = record(0).t;
        if (timeDiff(t, first) < 0.0 || timeDiff(t, record(n_ - 1).t) > 0.0) return std::nullopt;
        const double m = timeDiff(t, first) / timeDiff(record(1).t, first);
        auto o = static_cast<std::int32_t>(std::clamp(std::floor(m), 0.0, static_cast<double>(n_ - 2)));
        while (o > 0 && timeDiff(t, record(o).t) < 0.0) --o;
        while (o < n_ - 2 && timeDiff(t, record(o + 1).t) > 0.0) ++o;
        return o;
    }

    template <typename SketchAt>
    bool spanBelow(std::int32_t a, std::int32_t b, SketchAt&& sketchAt) const {
        const Vec3 ra = positionOfRecord(a), rb = positionOfRecord(b);
        const Vec3 c{0.5 * (ra[0] + rb[0]), 0.5 * (ra[1] + rb[1]), 0.5 * (ra[2] + rb[2])};
        double farthest = 0.0;
        for (std::int32_t k = std::max(a - 3, 0); k <= std::min(b + 3, n_ - 1); ++k) {
            farthest = std::max(farthest, norm3(subtract(positionOfRecord(k), c)));
        }
        const double halfSpanDays = 0.5 * timeDiff(record(b).t, record(a).t);
        // rad, with the sketch's own error and the change of its reference
        // within the span (the per-epoch pre-check would take the new one).
        const double turn = kEarthRadiansPerDay * halfSpanDays + 1e-6;
        const Vec3 site = sketchAt(record(a).t.mjd + halfSpanDays);
        const double siteRadius = norm3(site);
        const double radius = kLebesgueBound * farthest * (1.0 + 1e-9) + turn * siteRadius + 1e-9;
        const Vec3 d = subtract(c, site);
        const double distance = norm3(d);
        if (!(distance - radius >= kPrecheckMinRange)) return false;
        const double elevation = std::asin(std::clamp(dot3(site, d) / (siteRadius * distance), -1.0, 1.0));
        return elevation + std::asin(radius / distance) + turn < precheckAngle_ - 1e-9;
    }

    const TYPE_SATELLITE& sat_;
    double precheckAngle_;
    std::int32_t n_;
    bool usable_;
    bool decided_ = false;
    bool below_ = false;
    TYPE_T decidedUntil_{};
};

// The epochs of a series' list, and of a run made as they are asked for.
// lastIndexClearlyBefore(i, mjd): the last index from i on whose epoch lies
// before mjd by far more than any rounding of the epochs (at least i), for
// passing over epochs whose outcome is known.
struct ListedEpochs {
    const TYPE_TIMESERIES& series;
    std::int32_t count() const { return series.n; }
    const TYPE_T& at(std::int32_t i) const { return series.epochs[static_cast<std::size_t>(i)]; }
    std::int32_t lastIndexClearlyBefore(std::int32_t i, double) const { return i; }
};
struct MadeEpochs {
    const SeriesEpochRun& run;
    std::int32_t count() const { return run.count; }
    TYPE_T at(std::int32_t i) const { return seriesEpoch(run.start, run.stepSeconds, run.firstIndex + i); }
    std::int32_t lastIndexClearlyBefore(std::int32_t i, double mjd) const {
        // 1e-6 day (86 ms): the epochs' own rounding is below 1e-10 day.
        constexpr double kMarginDays = 1e-6;
        if (!(run.stepSeconds > 0.0)) return i;
        const double startMjd = run.start.day + run.start.sec / kSecondsPerDay;
        const double steps = std::floor((mjd - kMarginDays - startMjd) * kSecondsPerDay / run.stepSeconds);
        const double last = steps - static_cast<double>(run.firstIndex);
        if (!(last > i)) return i;
        return static_cast<std::int32_t>(std::min(last, static_cast<double>(count() - 1)));
    }
};

template <typename Epochs, typename StationStates>
void observeFromStation(const Epochs& epochs, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                        StationStates stations, TYPE_ACCESS& access, bool noLimits) {
    const std::int32_t n = epochs.count();
    startTable(access, static_cast<std::size_t>(std::max(n, 0)));
    if (n < 1) return;

    const std::int32_t obsType = access.obsType;
    const bool gnssType = obsType == OBS_GNSS_PV || obsType == OBS_GNSS_POS;
    const bool testLimits = !noLimits && !gnssType;
    const bool lookInRow = obsType == OBS_RADAR || obsType == OBS_AH;
    const bool needLook = testLimits || lookInRow;
    const double minElevation = access.minEle * kRadiansPerDegree;
    // No elevation lies below -90 degrees: at that limit the test passes every epoch.
    const bool elevationTested = testLimits && minElevation > -kHalfPi;
    const bool sunTest = access.solarDistance > 0.0;
    const bool moonTest = access.lunarDistance > 0.0;
    const double cosSolar = std::cos(access.solarDistance * kRadiansPerDegree);
    const double cosLunar = std::cos(access.lunarDistance * kRadiansPerDegree);
    const StationView view(station);
    const double precheckAngle = minElevation - kPrecheckMargin;
    const bool precheck = testLimits && precheckAngle > -kHalfPi;
    const double sinPrecheck = std::sin(std::min(precheckAngle, kHalfPi));
    // Types 14 and 15 hold the satellite's own state and test nothing: the
    // station is not needed unless its table must be consulted anyway.
    const bool needStation = StationStates::kNeedsStateForEveryEpoch || !gnssType;
    // With measurement effects the values come from the measurement models
    // (the visibility tests stay geometric, so the kept epochs do not change).
    const bool modelled = access.effects.any() && !gnssType;
    const StationSite site{{station.posECEF[0], station.posECEF[1], station.posECEF[2]},
                           station.longitude * kRadiansPerDegree, station.latitude * kRadiansPerDegree,
                           station.altitude};

    // Whole records are screened where the station is computed per epoch (its
    // table would be consulted at every epoch otherwise).
    RecordHorizonScreen recordScreen(sat, precheckAngle);
    const bool screenRecords =
        !StationStates::kNeedsStateForEveryEpoch && precheck && recordScreen.usable();
    const auto sketchAt = [&stations](double mjdUtc) {
        if constexpr (StationStates::kNeedsStateForEveryEpoch) {
            return Vec3{mjdUtc, 0.0, 0.0};  // not used
        } else {
            return stations.sketchAt(mjdUtc);
        }
    };

    for (std::int32_t i = 0; i < n; ++i) {
        const auto& t = epochs.at(i);  // a reference to a listed epoch, or one made now
        if constexpr (!StationStates::kNeedsStateForEveryEpoch) {
            if (screenRecords) {
                stations.keepSketchCurrent(t);
                if (recordScreen.certainlyBelow(t, sketchAt)) {
                    // The epochs after it that lie in the same span below and
                    // keep the same sketch would each come back here: passed
                    // over at once.
                    i = epochs.lastIndexClearlyBefore(
                        i, std::min(recordScreen.belowUntilMjd(), stations.sketchKeptUntilMjd()));
                    continue;
                }
            }
        }
        const State6 satState = sat.getCartesianPV(t);
        State6 stationState{};
        if constexpr (StationStates::kNeedsStateForEveryEpoch) stationState = stations.state(t);
        if (errorPending()) break;
        const Vec3 rs = positionOf(satState);

        if (precheck) {
            const Vec3 roSketch = stations.screeningPosition(t, stationState);
            const Vec3 d = subtract(rs, roSketch);
            const double range = norm3(d);
            if (range >= kPrecheckMinRange && dot3(roSketch, d) < sinPrecheck * norm3(roSketch) * range) continue;
        }
        if constexpr (!StationStates::kNeedsStateForEveryEpoch) {
            if (needStation || needLook) stations.takeFrame(t);
            if (needStation) stationState = stations.state(t);
        }
        const Vec3 ro = positionOf(stationState);
        Topocentric look{0.0, 0.0};
        if constexpr (StationStates::kNeedsStateForEveryEpoch) {
            if (needLook) look = stations.look(view, t, rs);  // the chain's lookups at this epoch
        } else {
            // The frame is taken above: the azimuth only where the row holds it.
            if (lookInRow) {
                look = stations.look(view, t, rs);
            } else if (elevationTested) {
                look.elevation = stations.elevation(view, rs);
            }
        }
        if (testLimits) {
            if (elevationTested && minElevation > look.elevation) continue;
            if (sunTest || moonTest || access.sunlitRequired) {
                TYPE_T tt = t;
                tt.toTDT();
                const Vec3 toSat = subtract(rs, ro);
                Vec3 sun{};
                bool sunKnown = false;
                if (sunTest) {
                    sun = bodyPositionDu(tt.mjd, kBodySun);
                    sunKnown = true;
                    const Vec3 toSun = subtract(sun, ro);
                    if (dot3(toSat, toSun) / (norm3(toSat) * norm3(toSun)) > cosSolar) continue;
                }
                if (moonTest) {
                    const Vec3 toMoon = subtract(bodyPositionDu(tt.mjd, kBodyMoon), ro);
                    if (dot3(toSat, toMoon) / (norm3(toSat) * norm3(toMoon)) > cosLunar) continue;
                }
                if (access.sunlitRequired) {
                    // The same Sun as above when the Sun test ran (the service
                    // would answer that request from its cache).
                    if (!sunKnown) sun = bodyPositionDu(tt.mjd, kBodySun);
                    if (inEarthShadow(rs, sun)) continue;
                }
                if (errorPending()) break;
            }
        }

        if (modelled) {
            const StationInstant instant = stationInstant(site, t.mjd);
            Row row = modelledObservation(obsType, access.effects, site, instant, t.mjd, [&](double before) {
                return satelliteKmBefore(sat, t, satState, before);
            });
            if (errorPending()) break;
            perturbRow(access, row);
            appendRow(access, t, row);
            continue;
        }

        // The range where the type holds it.
        const Vec3 d = subtract(rs, ro);
        const auto range = [&d] { return norm3(d); };
        const auto rangeRate = [&](double rho) {
            return dot3(subtract(velocityOf(satState), velocityOf(stationState)), d) / rho;
        };
        Row row{};
        switch (obsType) {
            case OBS_RADEC: raDec(d, range(), row); break;
            case OBS_RADAR: {
                const double rho = range();
                row = {look.azimuth, look.elevation, rho, rangeRate(rho)};
                break;
            }
            case OBS_RANGE: row[0] = range(); break;
            case OBS_GNSS_PV: row = satState; break;
            case OBS_GNSS_POS: row = {rs[0], rs[1], rs[2]}; break;
            case OBS_AH: row = {look.azimuth, look.elevation}; break;
            case OBS_RANGE_RATE: {
                const double rho = range();
                row = {rho, rangeRate(rho)};
                break;
            }
            default: invalidTypeLines("error @subroutine calObsData1.", obsType); break;
        }
        appendRow(access, t, row);
    }
    finishTable(access);
}

}  // namespace

void calObsData1(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                 TYPE_ACCESS& access, bool noLimits) {
    CallScope scope("cod1");
    observeFromStation(ListedEpochs{series}, sat, station, StationTable(station), access, noLimits);
}

namespace {

// The station's states computed as the access needs them: its velocity enters
// the range rates of types 12 and 17 (with measurement effects the models
// compute their own).
StationDirect directStationFor(const TYPE_STATION& station, const TYPE_ACCESS& access) {
    const bool rangeRate = access.obsType == OBS_RADAR || access.obsType == OBS_RANGE_RATE;
    return StationDirect(station, rangeRate && !access.effects.any());
}

}  // namespace

void calObsData1Direct(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                       TYPE_ACCESS& access, bool noLimits) {
    CallScope scope("cod1");
    observeFromStation(ListedEpochs{series}, sat, station, directStationFor(station, access), access, noLimits);
}

void calObsData1Direct(const SeriesEpochRun& epochs, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                       TYPE_ACCESS& access, bool noLimits) {
    CallScope scope("cod1");
    observeFromStation(MadeEpochs{epochs}, sat, station, directStationFor(station, access), access, noLimits);
}

void calObsData2(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& target, const TYPE_SATELLITE& observer,
                 TYPE_ACCESS& access, bool /*noLimits: the line-of-sight test always runs*/) {
    CallScope scope("cod2");
    if (access.obsType == OBS_AH) {
        writeList({"warning @calObsData2"});
        writeList({"the Ah-type data is invalid in sat-sat access!"});
        return;
    }
    const std::int32_t n = series.n;
    startTable(access, static_cast<std::size_t>(std::max(n, 0)));
    if (n < 1) return;

    const std::int32_t obsType = access.obsType;
    for (std::int32_t i = 0; i < n; ++i) {
        const TYPE_T& t = series.epochs[static_cast<std::size_t>(i)];
        const State6 targetState = target.getCartesianPV(t);
        const State6 observerState = observer.getCartesianPV(t);
        if (errorPending()) break;
        const Vec3 rT = positionOf(targetState);
        const Vec3 rO = positionOf(observerState);
        const Vec3 d = subtract(rT, rO);
        const double rho = norm3(d);
        // Distance of the Earth's centre from the line through both satellites.
        if (norm3(cross(rT, rO)) / rho < kLineOfSightRadius) continue;

        const auto rangeRate = [&] {
            return dot3(subtract(velocityOf(targetState), velocityOf(observerState)), d) / rho;
        };
        Row row{};
        TYPE_T epoch = t;
        switch (obsType) {
            case OBS_RADEC: raDec(d, rho, row); break;
            case OBS_RADAR: row = {0.0, 0.0, rho, rangeRate()}; break;
            case OBS_RANGE: row[0] = rho; break;
            case OBS_GNSS_PV: row = targetState; break;
            case OBS_GNSS_POS: row = {rT[0], rT[1], rT[2]}; break;
            case OBS_RANGE_RATE: row = {rho, rangeRate()}; break;
            default:
                invalidTypeLines("error @subroutine calObsData2.", obsType);
                epoch = TYPE_T{};  // the row counts but keeps the initial time value
                break;
        }
        perturbRow(access, row);
        appendRow(access, epoch, row);
    }
    finishTable(access);
}

void calObsData3(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& sat, TYPE_ACCESS& access,
                 bool /*noLimits: nothing is tested*/) {
    CallScope scope("cod3");
    const std::int32_t n = series.n;
    startTable(access, static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 0; i < n; ++i) {
        const TYPE_T& t = series.epochs[static_cast<std::size_t>(i)];
        const State6 state = sat.getCartesianPV(t);
        if (errorPending()) break;
        Row row{};
        TYPE_T epoch = t;
        if (access.obsType == OBS_GNSS_PV) {
            row = state;
        } else if (access.obsType == OBS_GNSS_POS) {
            row = {state[0], state[1], state[2]};
        } else {
            invalidTypeLines("error @subroutine calObsData1.", access.obsType);
            epoch = TYPE_T{};
        }
        appendRow(access, epoch, row);
    }
    finishTable(access);
}

}  // namespace navlo
