#include "access/pass_prediction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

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

// Scan grid of [a, b]: a, a + step, ..., b.
std::vector<double> scanGrid(double a, double b, double step) {
    std::vector<double> grid;
    const auto count = static_cast<std::int64_t>(std::ceil((b - a) / step));
    grid.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)) + 2);
    for (std::int64_t k = 0; k < count; ++k) grid.push_back(a + static_cast<double>(k) * step);
    grid.push_back(b);
    return grid;
}

// The samples with the extremes that hide between them inserted: a local
// maximum of three negative samples (a brief excursion above zero) and a
// local minimum of three non-negative samples (a brief dip below zero).
std::vector<Sample> withHiddenExtremes(const Function& f, const std::vector<Sample>& samples, double tol) {
    std::vector<Sample> points;
    points.reserve(samples.size() + 8);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        points.push_back(samples[i]);
        if (i == 0 || i + 1 >= samples.size()) continue;
        const Sample& l = samples[i - 1];
        const Sample& m = samples[i];
        const Sample& r = samples[i + 1];
        const bool hiddenMax = l.v < m.v && m.v >= r.v && l.v < 0.0 && m.v < 0.0 && r.v < 0.0;
        const bool hiddenMin = l.v > m.v && m.v <= r.v && l.v >= 0.0 && m.v >= 0.0 && r.v >= 0.0;
        if (!hiddenMax && !hiddenMin) continue;
        const Sample extreme = goldenExtreme(f, l.t, r.t, hiddenMax ? 1.0 : -1.0, tol);
        if ((extreme.v >= 0.0) == hiddenMax) points.push_back(extreme);
    }
    std::sort(points.begin(), points.end(), [](const Sample& x, const Sample& y) { return x.t < y.t; });
    return points;
}

// The parts of [points.front().t, points.back().t] where f >= 0, from points
// between which f changes sign at most once.
std::vector<TimeInterval> nonNegativeParts(const Function& f, const std::vector<Sample>& points, double tol) {
    std::vector<TimeInterval> parts;
    if (points.empty()) return parts;
    bool inside = points.front().v >= 0.0;
    double begin = points.front().t;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Sample& l = points[i - 1];
        const Sample& r = points[i];
        const bool rightInside = r.v >= 0.0;
        if (rightInside == inside) continue;
        const double root = brentRoot(f, l.t, r.t, l.v, r.v, tol);
        if (rightInside) {
            begin = root;
        } else {
            parts.push_back({begin, root});
        }
        inside = rightInside;
    }
    if (inside) parts.push_back({begin, points.back().t});
    return parts;
}

std::vector<TimeInterval> nonNegativeParts(const Function& f, double a, double b, double step, double tol) {
    std::vector<Sample> samples;
    for (const double t : scanGrid(a, b, step)) samples.push_back({t, f(t)});
    return nonNegativeParts(f, withHiddenExtremes(f, samples, tol), tol);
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

    std::vector<Pass> run() {
        std::vector<Pass> passes = findTimes(nullptr);
        complete(passes);
        return passes;
    }

    // Rise, culmination and set of every pass (the elevation only).
    std::vector<Pass> findTimes(const std::vector<TimeInterval>* screen) {
        scan(screen);
        std::vector<Pass> passes;
        const Function margin = [this](double s) { return g_.elevationMargin(s); };
        for (const TimeInterval& part : nonNegativeParts(margin, points_, search_.tolerance)) {
            Pass pass;
            pass.number = static_cast<std::int32_t>(passes.size()) + 1;
            pass.rise = part.begin;
            pass.set = part.end;
            pass.cutAtStart = part.begin <= 0.0;
            pass.cutAtEnd = part.end >= span_;
            culminate(pass);
            passes.push_back(std::move(pass));
        }
        return passes;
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

    // Elevation margin at the scan grid, the peaks between its samples and the
    // dips hidden between samples above the limit. With a screen, only the
    // runs of samples whose neighbourhood (two steps either side) meets a
    // screen interval: elsewhere the margin stays below zero by more than any
    // search can use, and the samples left out would add neither a sign change
    // nor a peak.
    void scan(const std::vector<TimeInterval>* screen) {
        const std::vector<double> grid = scanGrid(0.0, span_, search_.scanStep);
        const Function margin = [this](double s) { return g_.elevationMargin(s); };
        peaks_.clear();
        points_.clear();
        std::size_t begin = 0;
        while (begin < grid.size()) {
            std::size_t end = grid.size();  // the run is [begin, end)
            if (screen != nullptr) {
                while (begin < grid.size() && !nearScreen(grid, begin, *screen)) ++begin;
                end = begin;
                while (end < grid.size() && nearScreen(grid, end, *screen)) ++end;
                if (begin == end) break;
            }
            samples_.clear();
            for (std::size_t k = begin; k < end; ++k) samples_.push_back({grid[k], g_.elevationMargin(grid[k])});
            for (std::size_t i = 1; i + 1 < samples_.size(); ++i) {
                const Sample& l = samples_[i - 1];
                const Sample& m = samples_[i];
                const Sample& r = samples_[i + 1];
                if (l.v < m.v && m.v >= r.v) peaks_.push_back(peak(l.t, r.t));
            }
            const std::vector<Sample> points = withHiddenExtremes(margin, samples_, search_.tolerance);
            points_.insert(points_.end(), points.begin(), points.end());
            begin = end;
        }
        // Peaks above the limit between samples below it.
        for (const Sample& p : peaks_) {
            if (p.v >= 0.0) points_.push_back(p);
        }
        std::sort(points_.begin(), points_.end(), [](const Sample& x, const Sample& y) { return x.t < y.t; });
    }

    // Whether [grid[k - 2], grid[k + 2]] meets an interval of the screen.
    static bool nearScreen(const std::vector<double>& grid, std::size_t k, const std::vector<TimeInterval>& screen) {
        const double from = grid[k >= 2 ? k - 2 : 0];
        const double to = grid[std::min(k + 2, grid.size() - 1)];
        const auto after = std::lower_bound(screen.begin(), screen.end(), from,
                                            [](const TimeInterval& part, double t) { return part.end < t; });
        return after != screen.end() && after->begin <= to;
    }

    void culminate(Pass& pass) const {
        Sample best{pass.rise, g_.elevationMargin(pass.rise)};
        const Sample atSet{pass.set, g_.elevationMargin(pass.set)};
        if (atSet.v > best.v) best = atSet;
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
            return nonNegativeParts(f, pass.rise, pass.set, search_.scanStep, search_.tolerance);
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
    // of each part (its ends and a grid within it), refined by a golden-section
    // search between the samples around it.
    void brighten(Pass& pass) const {
        const Function brightness = [this](double s) { return -std::min(g_.magnitude(s), 1.0e3); };
        for (const TimeInterval& part : pass.observable) {
            const std::vector<double> grid = scanGrid(part.begin, part.end, search_.scanStep);
            std::vector<Sample> samples;
            for (const double t : grid) samples.push_back({t, brightness(t)});
            std::size_t best = 0;
            for (std::size_t k = 1; k < samples.size(); ++k) {
                if (samples[k].v > samples[best].v) best = k;
            }
            Sample brightest = samples[best];
            if (best > 0 && best + 1 < samples.size()) {
                const Sample refined =
                    goldenExtreme(brightness, samples[best - 1].t, samples[best + 1].t, 1.0, search_.tolerance);
                if (refined.v > brightest.v) brightest = refined;
            }
            const double magnitude = -brightest.v;
            if (!pass.brightestMagnitude || magnitude < *pass.brightestMagnitude) {
                pass.brightestMagnitude = magnitude;
                pass.brightestTime = brightest.t;
            }
        }
    }

    void trace(Pass& pass) const {
        std::vector<double> times{pass.rise, pass.culmination, pass.set};
        for (double t = pass.rise + search_.trackStep; t < pass.set; t += search_.trackStep) times.push_back(t);
        // Whole minutes of UTC, for the ticks of the plots.
        const double firstMinute = std::ceil((startSeconds_ + pass.rise) / 60.0) * 60.0 - startSeconds_;
        std::vector<double> minutes;
        for (double t = firstMinute; t <= pass.set; t += 60.0) minutes.push_back(t);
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
    std::vector<Sample> samples_;
    std::vector<Sample> peaks_;
    std::vector<Sample> points_;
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
    return nonNegativeParts(margin, 0.0, spanSeconds, 600.0, search.tolerance);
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
