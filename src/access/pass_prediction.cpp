#include "access/pass_prediction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "earth/earth_rotation.hpp"
#include "ephemeris/planets.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/calendar.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr std::int32_t kBodyEarth = 3;
constexpr std::int32_t kBodyMoon = 10;
constexpr std::int32_t kBodySun = 11;
constexpr double kSpeedOfLightKmPerSecond = 299792.458;
constexpr double kPi = 3.141592653589793;

Vec3 scale(const Vec3& v, double factor) { return {v[0] * factor, v[1] * factor, v[2] * factor}; }

using Function = std::function<double(double)>;

struct Sample {
    double t;
    double v;
};

// Brent's method on [a, b] with f(a) and f(b) of opposite signs (or one of
// them zero); the result lies within `tol` of a root.
double brentRoot(const Function& f, double a, double b, double fa, double fb, double tol) {
    if (fa == 0.0) return a;
    if (fb == 0.0) return b;
    double c = a;
    double fc = fa;
    double d = b - a;
    double e = d;
    for (int iteration = 0; iteration < 200; ++iteration) {
        if ((fb > 0.0) == (fc > 0.0)) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        if (std::abs(fc) < std::abs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * std::numeric_limits<double>::epsilon() * std::abs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::abs(xm) <= tol1 || fb == 0.0) return b;
        if (std::abs(e) >= tol1 && std::abs(fa) > std::abs(fb)) {
            const double s = fb / fa;
            double p = 0.0;
            double q = 0.0;
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc;
                const double r = fb / fc;
                p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0) {
                q = -q;
            } else {
                p = -p;
            }
            if (2.0 * p < std::min(3.0 * xm * q - std::abs(tol1 * q), std::abs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::abs(d) > tol1 ? d : std::copysign(tol1, xm);
        fb = f(b);
    }
    return b;
}

// Golden-section search for the extreme of f in [a, b] (maximum when sign is
// +1, minimum when -1), to within tol.
Sample goldenExtreme(const Function& f, double a, double b, double sign, double tol) {
    constexpr double kInvPhi = 0.6180339887498949;
    double x1 = b - kInvPhi * (b - a);
    double x2 = a + kInvPhi * (b - a);
    double f1 = sign * f(x1);
    double f2 = sign * f(x2);
    while (b - a > tol) {
        if (f1 > f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - kInvPhi * (b - a);
            f1 = sign * f(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + kInvPhi * (b - a);
            f2 = sign * f(x2);
        }
    }
    const double t = 0.5 * (a + b);
    return {t, f(t)};
}

// The scan grid a, a + step, ..., b (the last spacing may be shorter),
// walked a chunk of samples at a time so that a span of any length holds one
// chunk in memory. Each chunk owns the samples [ownedBegin, ownedEnd) and
// sees one sample on either side of them, so that every owned sample but the
// grid's first and last has both neighbours.
class ChunkedScan {
public:
    ChunkedScan(const Function& f, double a, double b, double step, std::int64_t chunkSamples)
        : f_(f),
          a_(a),
          b_(b),
          step_(step),
          steps_(std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil((b - a) / step)), 0)),
          chunk_(std::max<std::int64_t>(chunkSamples, 1)) {}

    // Moves to the next chunk; false after the last one.
    bool next() {
        if (ownedEnd_ > steps_) return false;
        ownedBegin_ = ownedEnd_;
        ownedEnd_ = std::min(ownedBegin_ + chunk_, steps_ + 1);
        // The previous chunk's last owned sample and its look-ahead (this
        // chunk's first) are kept; the rest is sampled.
        std::vector<Sample> kept;
        if (ownedBegin_ > 0) kept.assign(window_.end() - 2, window_.end());
        window_ = std::move(kept);
        const std::int64_t last = std::min(ownedEnd_, steps_);  // the look-ahead, when there is one
        for (std::int64_t k = ownedBegin_ + (ownedBegin_ > 0 ? 1 : 0); k <= last; ++k) {
            const double t = time(k);
            window_.push_back({t, f_(t)});
        }
        return true;
    }

    // The samples of the chunk with their neighbours, in time order.
    const std::vector<Sample>& window() const { return window_; }
    // Position of the first owned sample in window().
    std::size_t firstOwned() const { return ownedBegin_ > 0 ? 1 : 0; }
    std::size_t ownedCount() const { return static_cast<std::size_t>(ownedEnd_ - ownedBegin_); }
    bool lastChunk() const { return ownedEnd_ > steps_; }
    // Time of the chunk's last owned sample: no later chunk yields a point before it.
    double lastOwnedTime() const { return time(ownedEnd_ - 1); }

private:
    double time(std::int64_t k) const { return k < steps_ ? a_ + static_cast<double>(k) * step_ : b_; }

    const Function& f_;
    double a_;
    double b_;
    double step_;
    std::int64_t steps_;  // samples before b
    std::int64_t chunk_;
    std::int64_t ownedBegin_ = 0;
    std::int64_t ownedEnd_ = 0;
    std::vector<Sample> window_;
};

// The extreme hidden between the neighbours of window[i], if any: a local
// maximum of three negative samples (a brief excursion above zero) or a
// local minimum of three non-negative samples (a brief dip below zero).
std::optional<Sample> hiddenExtreme(const Function& f, const std::vector<Sample>& window, std::size_t i, double tol) {
    if (i == 0 || i + 1 >= window.size()) return std::nullopt;
    const Sample& l = window[i - 1];
    const Sample& m = window[i];
    const Sample& r = window[i + 1];
    const bool hiddenMax = l.v < m.v && m.v >= r.v && l.v < 0.0 && m.v < 0.0 && r.v < 0.0;
    const bool hiddenMin = l.v > m.v && m.v <= r.v && l.v >= 0.0 && m.v >= 0.0 && r.v >= 0.0;
    if (!hiddenMax && !hiddenMin) return std::nullopt;
    const Sample extreme = goldenExtreme(f, l.t, r.t, hiddenMax ? 1.0 : -1.0, tol);
    if ((extreme.v >= 0.0) != hiddenMax) return std::nullopt;
    return extreme;
}

// Points of a chunk in time order: those carried from the chunk before and
// the chunk's own, less those after its last owned sample, which are carried
// on (a later chunk's points all lie at or after that sample).
void orderChunkPoints(std::vector<Sample>& points, std::vector<Sample>& carried, const ChunkedScan& scan) {
    points.insert(points.end(), carried.begin(), carried.end());
    carried.clear();
    std::sort(points.begin(), points.end(), [](const Sample& x, const Sample& y) { return x.t < y.t; });
    if (scan.lastChunk()) return;
    const double last = scan.lastOwnedTime();
    const auto after = std::find_if(points.begin(), points.end(), [last](const Sample& p) { return p.t > last; });
    carried.assign(after, points.end());
    points.erase(after, points.end());
}

// The parts where f >= 0, from points given in time order between which f
// changes sign at most once.
class NonNegativeTracker {
public:
    NonNegativeTracker(const Function& f, double tol) : f_(f), tol_(tol) {}

    // Takes the next point; returns the part it ends, if any.
    std::optional<TimeInterval> add(const Sample& point) {
        if (!started_) {
            started_ = true;
            inside_ = point.v >= 0.0;
            begin_ = point.t;
            previous_ = point;
            return std::nullopt;
        }
        std::optional<TimeInterval> ended;
        const bool rightInside = point.v >= 0.0;
        if (rightInside != inside_) {
            const double root = brentRoot(f_, previous_.t, point.t, previous_.v, point.v, tol_);
            if (rightInside) {
                begin_ = root;
            } else {
                ended = TimeInterval{begin_, root};
            }
            inside_ = rightInside;
        }
        previous_ = point;
        return ended;
    }

    // The part still open at the last point, if any.
    std::optional<TimeInterval> finish() const {
        if (started_ && inside_) return TimeInterval{begin_, previous_.t};
        return std::nullopt;
    }

    bool inside() const { return started_ && inside_; }
    double begin() const { return begin_; }
    double lastTime() const { return previous_.t; }

private:
    const Function& f_;
    double tol_;
    bool started_ = false;
    bool inside_ = false;
    double begin_ = 0.0;
    Sample previous_{0.0, 0.0};
};

std::vector<TimeInterval> nonNegativeParts(const Function& f, double a, double b, double step, double tol,
                                           std::int64_t chunkSamples) {
    std::vector<TimeInterval> parts;
    ChunkedScan scan(f, a, b, step, chunkSamples);
    NonNegativeTracker tracker(f, tol);
    std::vector<Sample> points;
    std::vector<Sample> carried;
    while (scan.next()) {
        points.clear();
        const std::vector<Sample>& window = scan.window();
        for (std::size_t i = scan.firstOwned(); i < scan.firstOwned() + scan.ownedCount(); ++i) {
            points.push_back(window[i]);
            if (const auto extreme = hiddenExtreme(f, window, i, tol)) points.push_back(*extreme);
        }
        orderChunkPoints(points, carried, scan);
        for (const Sample& point : points) {
            if (const auto part = tracker.add(point)) parts.push_back(*part);
        }
    }
    if (const auto part = tracker.finish()) parts.push_back(*part);
    return parts;
}

std::vector<TimeInterval> intersect(const std::vector<TimeInterval>& x, const std::vector<TimeInterval>& y) {
    std::vector<TimeInterval> out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < x.size() && j < y.size()) {
        const double begin = std::max(x[i].begin, y[j].begin);
        const double end = std::min(x[i].end, y[j].end);
        if (begin <= end) out.push_back({begin, end});
        if (x[i].end < y[j].end) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

// The parts of [a, b] outside the ordered, disjoint parts.
std::vector<TimeInterval> complement(const std::vector<TimeInterval>& parts, double a, double b) {
    std::vector<TimeInterval> out;
    double begin = a;
    for (const TimeInterval& part : parts) {
        if (part.begin > begin) out.push_back({begin, part.begin});
        begin = std::max(begin, part.end);
    }
    if (begin < b) out.push_back({begin, b});
    return out;
}

// Angle between a and b (rad), accurate at small angles too.
double angleBetween(const Vec3& a, const Vec3& b) { return std::atan2(norm3(cross(a, b)), dot3(a, b)); }

Vec3 bodyPositionDu(double mjdTt, std::int32_t body) {
    State6 state{};
    planetsPV(mjdTt, kBodyEarth, body, state);
    return {state[0] * kInverseDU, state[1] * kInverseDU, state[2] * kInverseDU};
}

double degrees(double radians) { return radians * kDegreesPerRadian; }

// Azimuth in degrees within [0, 360).
double azimuthDegrees(double radians) {
    double a = degrees(radians);
    if (a >= 360.0) a -= 360.0;
    return a;
}

void checkCoverage(const TYPE_SATELLITE& sat, const TYPE_T& start, double spanSeconds) {
    if (sat.ephemeris.empty()) {
        writeList({"Error: The satellite ephemeris holds no record"});
        stopRun(kExitRunError, "empty ephemeris");
    }
    const double first = timeDiff(sat.ephemeris.front().t, start) * kSecondsPerDay;
    const double last = timeDiff(sat.ephemeris.back().t, start) * kSecondsPerDay;
    if (first > 0.0 || last < spanSeconds) {
        writeList({"Error: The time range is not covered by the satellite ephemeris, which runs from MJD",
                   sat.ephemeris.front().t.mjd, "to", sat.ephemeris.back().t.mjd});
        stopRun(kExitRunError, "span outside the ephemeris");
    }
}

}  // namespace

PassGeometry::PassGeometry(const TYPE_SATELLITE& sat, const TYPE_STATION& station, const TYPE_T& start,
                           const PassLimits& limits)
    : sat_(sat),
      stationEcef_{station.posECEF[0], station.posECEF[1], station.posECEF[2]},
      neu_(neuMatrix(station.longitude * kRadiansPerDegree, station.latitude * kRadiansPerDegree)),
      startMjd_(start.mjd),
      limits_(limits),
      minEleRad_(limits.minEle * kRadiansPerDegree),
      sun_(station, start) {}

TYPE_T PassGeometry::epochAt(double s) const { return mjd2t(startMjd_ + s / kSecondsPerDay); }

void PassGeometry::look(double s, double& azimuth, double& elevation) const {
    const TYPE_T t = epochAt(s);
    const State6 pv = sat_.getCartesianPV(t);
    const Vec3 d = subtract(j2000ToItrfPosition(t.mjd, {pv[0], pv[1], pv[2]}), stationEcef_);
    const Vec3 neu = multiply(neu_, d);
    const double h = std::sqrt(neu[0] * neu[0] + neu[1] * neu[1]);
    azimuth = angleFromCos(neu[1] / h, neu[0] / h);
    elevation = std::asin(neu[2] / norm3(d));
}

double PassGeometry::elevation(double s) const {
    double az = 0.0;
    double el = 0.0;
    look(s, az, el);
    return el;
}

double PassGeometry::elevationMargin(double s) const { return elevation(s) - minEleRad_; }

double PassGeometry::bodyMargin(double s, std::int32_t body, double limitDegrees) const {
    const TYPE_T t = epochAt(s);
    TYPE_T tt = t;
    tt.toTDT();
    const State6 pv = sat_.getCartesianPV(t);
    const Vec3 station = itrfToJ2000Position(t.mjd, stationEcef_);
    const Vec3 toSat = subtract({pv[0], pv[1], pv[2]}, station);
    const Vec3 toBody = subtract(bodyPositionDu(tt.mjd, body), station);
    return angleBetween(toSat, toBody) - limitDegrees * kRadiansPerDegree;
}

double PassGeometry::sunMargin(double s) const {
    if (limits_.solarDistance <= 0.0) return 1.0;
    return bodyMargin(s, kBodySun, limits_.solarDistance);
}

double PassGeometry::moonMargin(double s) const {
    if (limits_.lunarDistance <= 0.0) return 1.0;
    return bodyMargin(s, kBodyMoon, limits_.lunarDistance);
}

double PassGeometry::shadowMargin(double s) const {
    if (!limits_.sunlitRequired) return 1.0;
    const TYPE_T t = epochAt(s);
    TYPE_T tt = t;
    tt.toTDT();
    const State6 pv = sat_.getCartesianPV(t);
    const Vec3 r{pv[0], pv[1], pv[2]};
    const Vec3 sun = bodyPositionDu(tt.mjd, kBodySun);
    const double rNorm = norm3(r);
    if (dot3(r, sun) >= 0.0) return rNorm - 1.0;
    // Distance from the Earth-Sun axis.
    return norm3(cross(r, sun)) / norm3(sun) - 1.0;
}

bool PassGeometry::visible(double s) const {
    return elevationMargin(s) >= 0.0 && sunMargin(s) >= 0.0 && moonMargin(s) >= 0.0 && shadowMargin(s) >= 0.0;
}

double PassGeometry::sunElevation(double s) const { return sun_.elevation(s); }

double PassGeometry::darkMargin(double s) const {
    if (!limits_.darkSunElevationDeg) return 1.0;
    return *limits_.darkSunElevationDeg * kRadiansPerDegree - sun_.elevation(s);
}

void PassGeometry::phaseAndRange(double s, double& phaseAngleRad, double& rangeKm) const {
    const TYPE_T t = epochAt(s);
    TYPE_T tt = t;
    tt.toTDT();
    const State6 pv = sat_.getCartesianPV(t);
    const Vec3 satellite{pv[0], pv[1], pv[2]};
    const Vec3 toStation = subtract(itrfToJ2000Position(t.mjd, stationEcef_), satellite);
    const Vec3 toSun = subtract(bodyPositionDu(tt.mjd, kBodySun), satellite);
    phaseAngleRad = angleBetween(toSun, toStation);
    rangeKm = norm3(toStation) * kDU;
}

double PassGeometry::magnitude(double s) const {
    double phase = 0.0;
    double range = 0.0;
    phaseAndRange(s, phase, range);
    return diffuseSphereMagnitude(limits_.standardMagnitude.value_or(0.0), range, phase);
}

double PassGeometry::magnitudeMargin(double s) const {
    if (!limits_.maxMagnitude || !limits_.standardMagnitude) return 1.0;
    // Bounded so that a back-lit instant gives a finite value to the root finding.
    return std::max(*limits_.maxMagnitude - magnitude(s), -100.0);
}

StationSun::StationSun(const TYPE_STATION& station, const TYPE_T& start)
    : stationEcef_{station.posECEF[0], station.posECEF[1], station.posECEF[2]},
      neu_(neuMatrix(station.longitude * kRadiansPerDegree, station.latitude * kRadiansPerDegree)),
      startMjd_(start.mjd) {}

double StationSun::elevation(double s) const {
    const TYPE_T t = mjd2t(startMjd_ + s / kSecondsPerDay);
    TYPE_T tt = t;
    tt.toTDT();
    State6 state{};
    planetsPV(tt.mjd, kBodyEarth, kBodySun, state);  // km, km/s
    const Vec3 geometric{state[0], state[1], state[2]};
    const double distance = norm3(geometric);
    // Annual aberration to first order: the direction moves by the Earth's
    // velocity (the Sun's velocity relative to the Earth reversed) over c.
    const Vec3 u = scale(geometric, 1.0 / distance);
    const Vec3 beta{-state[3] / kSpeedOfLightKmPerSecond, -state[4] / kSpeedOfLightKmPerSecond,
                    -state[5] / kSpeedOfLightKmPerSecond};
    const double along = dot3(u, beta);
    Vec3 apparent{u[0] + beta[0] - along * u[0], u[1] + beta[1] - along * u[1], u[2] + beta[2] - along * u[2]};
    apparent = scale(apparent, distance * kInverseDU / norm3(apparent));
    const Vec3 d = subtract(j2000ToItrfPosition(t.mjd, apparent), stationEcef_);
    const Vec3 neu = multiply(neu_, d);
    return std::asin(neu[2] / norm3(d));
}

double diffuseSphereMagnitude(double standardMag, double rangeKm, double phaseAngleRad) {
    const double phase = std::clamp(phaseAngleRad, 0.0, kPi);
    const double reflected = std::sin(phase) + (kPi - phase) * std::cos(phase);
    if (!(reflected > 1e-12)) return std::numeric_limits<double>::infinity();
    return standardMag + 5.0 * std::log10(rangeKm / 1000.0) - 2.5 * std::log10(reflected);
}

namespace {

class PassFinder {
public:
    PassFinder(const PassGeometry& geometry, double span, double startSeconds, const PassSearch& search,
               const std::vector<TimeInterval>* darkness)
        : g_(geometry), span_(span), startSeconds_(startSeconds), search_(search), darkness_(darkness) {}

    // The elevation margin is scanned a chunk at a time: the samples, the
    // peaks between them and the dips hidden between samples above the limit
    // give the points in time order; each pass is finished (culmination,
    // observable parts, track) as soon as its set is found, so that only the
    // chunk, the open pass's best peak and the passes themselves are held.
    std::vector<Pass> run() {
        std::vector<Pass> passes;
        const Function margin = [this](double s) { return g_.elevationMargin(s); };
        // With a screen, samples far from its intervals are not evaluated: they
        // stand below every real margin, so that a triple holding one adds no
        // sign change, and a peak or extreme it starts lies where the margin is
        // below zero by more than any search uses (two steps either side of
        // such a sample), and so adds nothing to a pass.
        const Function screened = [this, &margin](double s) {
            return nearScreen(s) ? margin(s) : kUnsampledMargin;
        };
        ChunkedScan scan(screen_ != nullptr ? screened : margin, 0.0, span_, search_.scanStep, search_.chunkSamples);
        NonNegativeTracker tracker(margin, search_.tolerance);
        std::vector<Sample> points;
        std::vector<Sample> carried;
        while (scan.next()) {
            points.clear();
            const std::vector<Sample>& window = scan.window();
            const std::size_t first = scan.firstOwned();
            for (std::size_t i = first; i < first + scan.ownedCount(); ++i) {
                points.push_back(window[i]);
                if (i == 0 || i + 1 >= window.size()) continue;
                const Sample& l = window[i - 1];
                const Sample& m = window[i];
                const Sample& r = window[i + 1];
                if (l.v < m.v && m.v >= r.v) {
                    const Sample p = peak(l.t, r.t);
                    addPeak(p);
                    // Peaks above the limit between samples below it.
                    if (p.v >= 0.0) points.push_back(p);
                }
                if (const auto extreme = hiddenExtreme(margin, window, i, search_.tolerance)) {
                    points.push_back(*extreme);
                }
            }
            orderChunkPoints(points, carried, scan);
            for (const Sample& point : points) {
                const bool wasInside = tracker.inside();
                const auto part = tracker.add(point);
                if (!wasInside && tracker.inside()) openBest_.reset();  // a pass rises
                if (part) passes.push_back(finishPass(*part, static_cast<std::int32_t>(passes.size()) + 1));
            }
            if (!points.empty()) dropPeaksBefore(tracker.lastTime(), tracker.inside() ? tracker.begin() : span_);
        }
        if (const auto part = tracker.finish()) {
            passes.push_back(finishPass(*part, static_cast<std::int32_t>(passes.size()) + 1));
        }
        return passes;
    }

    // Rise, culmination and set of every pass (the elevation only); with a
    // screen, sampled only near its intervals.
    std::vector<Pass> findTimes(const std::vector<TimeInterval>* screen) {
        screen_ = screen;
        timesOnly_ = true;
        return run();
    }

    // Observable parts, eclipses, magnitudes and tracks of passes found by findTimes.
    void complete(std::vector<Pass>& passes) const {
        for (Pass& pass : passes) {
            observe(pass);
            if (search_.keepTrack) trace(pass);
        }
    }

private:
    double rate(double s) const {
        const double lo = std::max(0.0, s - search_.rateStep);
        const double hi = std::min(span_, s + search_.rateStep);
        return (g_.elevation(hi) - g_.elevation(lo)) / (hi - lo);
    }

    // Highest point between a and b, where the elevation rises and then falls.
    Sample peak(double a, double b) const {
        const Function rateFn = [this](double s) { return rate(s); };
        const double ra = rate(a);
        const double rb = rate(b);
        if (ra > 0.0 && rb < 0.0) {
            const double t = brentRoot(rateFn, a, b, ra, rb, search_.tolerance);
            return {t, g_.elevationMargin(t)};
        }
        const Function margin = [this](double s) { return g_.elevationMargin(s); };
        return goldenExtreme(margin, a, b, 1.0, search_.tolerance);
    }

    // Peaks are kept in time order while a pass may still need them.
    void addPeak(const Sample& p) {
        const auto at = std::upper_bound(peaks_.begin(), peaks_.end(), p.t,
                                         [](double t, const Sample& q) { return t < q.t; });
        peaks_.insert(at, p);
    }

    // No pass still to be finished needs a peak before `time` except the open
    // one (risen at `openRise`), whose best such peak is folded into openBest_.
    void dropPeaksBefore(double time, double openRise) {
        std::size_t k = 0;
        for (; k < peaks_.size() && peaks_[k].t < time; ++k) {
            const Sample& p = peaks_[k];
            if (p.t >= openRise && (!openBest_ || p.v > openBest_->v)) openBest_ = p;
        }
        peaks_.erase(peaks_.begin(), peaks_.begin() + static_cast<std::ptrdiff_t>(k));
    }

    Pass finishPass(const TimeInterval& part, std::int32_t number) {
        Pass pass;
        pass.number = number;
        pass.rise = part.begin;
        pass.set = part.end;
        pass.cutAtStart = part.begin <= 0.0;
        pass.cutAtEnd = part.end >= span_;
        culminate(pass);
        openBest_.reset();
        if (!timesOnly_) {
            observe(pass);
            if (search_.keepTrack) trace(pass);
        }
        return pass;
    }

    // Below any elevation margin (which is at least -pi).
    static constexpr double kUnsampledMargin = -10.0;

    // Whether the two scan steps either side of s meet an interval of the screen.
    bool nearScreen(double s) const {
        const double from = s - 2.0 * search_.scanStep;
        const double to = s + 2.0 * search_.scanStep;
        const auto after = std::lower_bound(screen_->begin(), screen_->end(), from,
                                            [](const TimeInterval& part, double t) { return part.end < t; });
        return after != screen_->end() && after->begin <= to;
    }

    void culminate(Pass& pass) const {
        Sample best{pass.rise, g_.elevationMargin(pass.rise)};
        const Sample atSet{pass.set, g_.elevationMargin(pass.set)};
        if (atSet.v > best.v) best = atSet;
        // The first highest peak in time order: those folded while the pass
        // was open come before those still held.
        if (openBest_ && openBest_->v > best.v) best = *openBest_;
        for (const Sample& p : peaks_) {
            if (p.t >= pass.rise && p.t <= pass.set && p.v > best.v) best = p;
        }
        // A pass between two samples of the scan and no peak found: search it.
        if (!pass.cutAtStart && !pass.cutAtEnd && best.t == pass.rise) best = peak(pass.rise, pass.set);
        double az = 0.0;
        double el = 0.0;
        g_.look(best.t, az, el);
        pass.culmination = best.t;
        pass.maxElevation = degrees(el);
        pass.culminationAzimuth = azimuthDegrees(az);
    }

    void observe(Pass& pass) const {
        std::vector<TimeInterval> parts{{pass.rise, pass.set}};
        const PassLimits& limits = g_.limits();
        const auto partsOf = [&](const Function& f) {
            return nonNegativeParts(f, pass.rise, pass.set, search_.scanStep, search_.tolerance, search_.chunkSamples);
        };
        const auto restrict = [&](const Function& f) { parts = intersect(parts, partsOf(f)); };
        if (limits.solarDistance > 0.0) restrict([this](double s) { return g_.sunMargin(s); });
        if (limits.lunarDistance > 0.0) restrict([this](double s) { return g_.moonMargin(s); });
        if (limits.sunlitRequired) {
            const std::vector<TimeInterval> sunlit = partsOf([this](double s) { return g_.shadowMargin(s); });
            parts = intersect(parts, sunlit);
            pass.eclipses = complement(sunlit, pass.rise, pass.set);
        }
        if (darkness_ != nullptr) parts = intersect(parts, *darkness_);
        if (limits.maxMagnitude && limits.standardMagnitude) restrict([this](double s) { return g_.magnitudeMargin(s); });
        pass.observable = parts;
        if (limits.standardMagnitude) brighten(pass);
    }

    // The brightest magnitude within the observable parts: the least sample
    // of each part (its ends and a grid within it, walked without keeping
    // it), refined by a golden-section search between the samples around it.
    void brighten(Pass& pass) const {
        const Function brightness = [this](double s) { return -std::min(g_.magnitude(s), 1.0e3); };
        for (const TimeInterval& part : pass.observable) {
            const auto steps = std::max<std::int64_t>(
                static_cast<std::int64_t>(std::ceil((part.end - part.begin) / search_.scanStep)), 0);
            const auto time = [&](std::int64_t k) {
                return k < steps ? part.begin + static_cast<double>(k) * search_.scanStep : part.end;
            };
            std::int64_t best = 0;
            Sample brightest{time(0), brightness(time(0))};
            for (std::int64_t k = 1; k <= steps; ++k) {
                const double t = time(k);
                const double v = brightness(t);
                if (v > brightest.v) {
                    best = k;
                    brightest = {t, v};
                }
            }
            if (best > 0 && best < steps) {
                const Sample refined =
                    goldenExtreme(brightness, time(best - 1), time(best + 1), 1.0, search_.tolerance);
                if (refined.v > brightest.v) brightest = refined;
            }
            const double magnitude = -brightest.v;
            if (!pass.brightestMagnitude || magnitude < *pass.brightestMagnitude) {
                pass.brightestMagnitude = magnitude;
                pass.brightestTime = brightest.t;
            }
        }
    }

    // The plotted track: every trackStep seconds and every whole minute of
    // UTC, with the rise, culmination, set and the ends of the observable
    // parts. A pass longer than kMaxTrackPoints track steps (an object that
    // never sets over a long span) is traced at a wider step and ticked at
    // whole minutes spaced as widely, so that its track stays bounded.
    void trace(Pass& pass) const {
        const double duration = pass.set - pass.rise;
        const double widening = std::max(1.0, std::ceil(duration / search_.trackStep / kMaxTrackPoints));
        const double trackStep = search_.trackStep * widening;
        const double minuteStep = 60.0 * std::max(1.0, std::ceil(duration / 60.0 / kMaxTrackPoints));
        std::vector<double> times{pass.rise, pass.culmination, pass.set};
        for (double t = pass.rise + trackStep; t < pass.set; t += trackStep) times.push_back(t);
        // Whole minutes of UTC, for the ticks of the plots.
        const double firstMinute = std::ceil((startSeconds_ + pass.rise) / minuteStep) * minuteStep - startSeconds_;
        std::vector<double> minutes;
        for (double t = firstMinute; t <= pass.set; t += minuteStep) minutes.push_back(t);
        times.insert(times.end(), minutes.begin(), minutes.end());
        for (const TimeInterval& part : pass.observable) {
            times.push_back(part.begin);
            times.push_back(part.end);
        }
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        const auto observableAt = [&pass](double t) {
            return std::any_of(pass.observable.begin(), pass.observable.end(),
                               [t](const TimeInterval& part) { return t >= part.begin && t <= part.end; });
        };
        pass.track.clear();
        for (std::size_t i = 0; i < times.size(); ++i) {
            double az = 0.0;
            double el = 0.0;
            g_.look(times[i], az, el);
            const bool observable = i + 1 < times.size() && observableAt(0.5 * (times[i] + times[i + 1]));
            const bool minute = std::binary_search(minutes.begin(), minutes.end(), times[i]);
            pass.track.push_back({times[i], azimuthDegrees(az), degrees(el), observable, minute});
        }
    }

    const PassGeometry& g_;
    double span_;
    double startSeconds_;  // UTC seconds of day of the span's start
    PassSearch search_;
    const std::vector<TimeInterval>* darkness_;
    std::vector<Sample> peaks_;      // in time order, from the open pass's rise (or the last point) on
    std::optional<Sample> openBest_;  // the open pass's best peak among those dropped from peaks_
    const std::vector<TimeInterval>* screen_ = nullptr;  // findTimes' screen
    bool timesOnly_ = false;                              // findTimes: no observable parts nor tracks yet
};

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Azimuth with 3 decimals, 359.9996 and above shown as 0.000.
std::string azimuthText(double degrees) {
    std::string text = fixed(degrees, 3);
    return text == "360.000" ? "0.000" : text;
}

}  // namespace

std::vector<TimeInterval> sunBelowIntervals(const TYPE_STATION& station, const TYPE_T& start, double spanSeconds,
                                            double limitDeg, const PassSearch& search) {
    const StationSun sun(station, start);
    const double limit = limitDeg * kRadiansPerDegree;
    const Function margin = [&](double s) { return limit - sun.elevation(s); };
    // The Sun's elevation changes by at most 0.25 deg a minute: a scan every
    // 10 minutes, with the extremes between samples searched, misses nothing.
    return nonNegativeParts(margin, 0.0, spanSeconds, 600.0, search.tolerance, search.chunkSamples);
}

PassPrediction predictPasses(const TYPE_SATELLITE& sat, const TYPE_STATION& station, const TYPE_T& start,
                             double spanSeconds, const PassLimits& limits, const PassSearch& search,
                             const std::vector<TimeInterval>* darkness) {
    CallScope scope("prps");
    checkCoverage(sat, start, spanSeconds);
    PassPrediction prediction;
    prediction.start = start;
    prediction.spanSeconds = spanSeconds;
    prediction.limits = limits;
    const PassGeometry geometry(sat, station, start, limits);
    if (limits.darkSunElevationDeg) {
        prediction.darkness =
            darkness != nullptr ? *darkness
                                : sunBelowIntervals(station, start, spanSeconds, *limits.darkSunElevationDeg, search);
    }
    prediction.passes =
        PassFinder(geometry, spanSeconds, start.sec, search, limits.darkSunElevationDeg ? &prediction.darkness : nullptr)
            .run();
    return prediction;
}

std::vector<Pass> findPassTimes(const PassGeometry& geometry, const TYPE_T& start, double spanSeconds,
                                const PassSearch& search, const std::vector<TimeInterval>* screen) {
    return PassFinder(geometry, spanSeconds, start.sec, search, nullptr).findTimes(screen);
}

void completePasses(const PassGeometry& geometry, const TYPE_T& start, double spanSeconds, const PassSearch& search,
                    const std::vector<TimeInterval>* darkness, std::vector<Pass>& passes) {
    PassFinder(geometry, spanSeconds, start.sec, search, darkness).complete(passes);
}

std::string isoTimeText(const TYPE_T& start, double seconds) {
    // Whole days and milliseconds of day, carried so that 86400.000 s never shows.
    const double total = start.sec + seconds;
    double day = start.day + std::floor(total / kSecondsPerDay);
    auto ms = static_cast<long long>(std::llround((total - std::floor(total / kSecondsPerDay) * kSecondsPerDay) * 1000.0));
    if (ms >= 86400000LL) {
        ms -= 86400000LL;
        day += 1.0;
    }
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t dayOfMonth = 0;
    double fraction = 0.0;
    jd2cal(2400000.5, day, year, month, dayOfMonth, fraction);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ", year, month, dayOfMonth,
                  ms / 3600000LL, ms / 60000LL % 60LL, ms / 1000LL % 60LL, ms % 1000LL);
    return text;
}

std::string cutText(const Pass& pass) {
    if (pass.cutAtStart && pass.cutAtEnd) return "both";
    if (pass.cutAtStart) return "start";
    if (pass.cutAtEnd) return "end";
    return "";
}

namespace {

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string objectText(const Pass& pass) {
    std::string text = std::to_string(pass.objectNumber);
    if (!pass.objectName.empty()) text += " " + pass.objectName;
    return text;
}

}  // namespace

std::string observableMeaning(const PassLimits& limits) {
    std::string text = "elevation at or above " + fixed(limits.minEle, 3) + " deg";
    if (limits.sunlitRequired) text += ", sunlit";
    if (limits.solarDistance > 0.0) text += ", at least " + fixed(limits.solarDistance, 3) + " deg from the Sun";
    if (limits.lunarDistance > 0.0) text += ", at least " + fixed(limits.lunarDistance, 3) + " deg from the Moon";
    if (limits.darkSunElevationDeg) {
        text += ", Sun at or below " + fixed(*limits.darkSunElevationDeg, 3) + " deg at the station";
    }
    if (limits.standardMagnitude && limits.maxMagnitude) {
        text += ", magnitude at or below " + fixed(*limits.maxMagnitude, 2);
    }
    return text;
}

std::string passesCsv(const PassPrediction& prediction) {
    const bool magnitudes = prediction.limits.standardMagnitude.has_value();
    std::string csv = prediction.catalogue ? "norad,name," : "";
    csv += "pass,rise,culmination,max_elevation_deg,culmination_azimuth_deg,set,duration_s,observable,cut";
    csv += magnitudes ? ",brightest_magnitude,brightest_time\n" : "\n";
    for (const Pass& pass : prediction.passes) {
        std::string observable;
        for (const TimeInterval& part : pass.observable) {
            if (!observable.empty()) observable += ';';
            observable += isoTimeText(prediction.start, part.begin) + "/" + isoTimeText(prediction.start, part.end);
        }
        if (prediction.catalogue) csv += std::to_string(pass.objectNumber) + "," + csvField(pass.objectName) + ",";
        csv += std::to_string(pass.number) + "," + isoTimeText(prediction.start, pass.rise) + "," +
               isoTimeText(prediction.start, pass.culmination) + "," + fixed(pass.maxElevation, 3) + "," +
               azimuthText(pass.culminationAzimuth) + "," + isoTimeText(prediction.start, pass.set) + "," +
               fixed(pass.duration(), 3) + "," + observable + "," + cutText(pass);
        if (magnitudes) {
            csv += pass.brightestMagnitude
                       ? "," + fixed(*pass.brightestMagnitude, 2) + "," + isoTimeText(prediction.start, pass.brightestTime)
                       : ",,";
        }
        csv += "\n";
    }
    return csv;
}

void writePasses(const PassPrediction& prediction) {
    const auto iso = [&](double s) { return isoTimeText(prediction.start, s); };
    const PassLimits& limits = prediction.limits;
    const bool observerLimits = limits.darkSunElevationDeg || limits.standardMagnitude;
    if (prediction.passes.empty()) {
        writeText("No pass above the minimum elevation of " + fixed(prediction.limits.minEle, 3) + " deg between " +
                  iso(0.0) + " and " + iso(prediction.spanSeconds));
    } else {
        writeText(std::to_string(prediction.passes.size()) + " pass(es) above the minimum elevation of " +
                  fixed(prediction.limits.minEle, 3) + " deg between " + iso(0.0) + " and " +
                  iso(prediction.spanSeconds));
    }
    if (observerLimits || prediction.catalogue) writeText("Observable: " + observableMeaning(limits));
    if (limits.standardMagnitude) {
        writeText("Magnitudes: diffuse sphere of standard magnitude " + fixed(*limits.standardMagnitude, 2) +
                  " (at 1000 km, 90 deg phase angle)");
    }
    for (const Pass& pass : prediction.passes) {
        std::string line = "Pass " + std::to_string(pass.number) + ": ";
        if (prediction.catalogue) line += objectText(pass) + ": ";
        line += "rise " + iso(pass.rise) + "  culmination " + iso(pass.culmination) + " elevation " +
                fixed(pass.maxElevation, 3) + " deg azimuth " + azimuthText(pass.culminationAzimuth) + " deg  set " +
                iso(pass.set) + "  duration " + fixed(pass.duration(), 3) + " s  observable";
        if (pass.observable.empty()) line += " none";
        for (std::size_t k = 0; k < pass.observable.size(); ++k) {
            line += (k == 0 ? " " : ", ") + iso(pass.observable[k].begin) + " to " + iso(pass.observable[k].end);
        }
        if (limits.standardMagnitude) {
            line += pass.brightestMagnitude
                        ? "  brightest magnitude " + fixed(*pass.brightestMagnitude, 2) + " at " + iso(pass.brightestTime)
                        : "  brightest magnitude none";
        }
        if (pass.cutAtStart && pass.cutAtEnd) {
            line += "  (cut by both ends of the span)";
        } else if (pass.cutAtStart) {
            line += "  (cut by the start of the span)";
        } else if (pass.cutAtEnd) {
            line += "  (cut by the end of the span)";
        }
        writeText(line);
    }
    for (const ObjectFailure& failure : prediction.failures) {
        writeText("Object " + std::to_string(failure.objectNumber) +
                  (failure.objectName.empty() ? "" : " " + failure.objectName) + ": no prediction, " + failure.reason);
    }
}

}  // namespace navlo
