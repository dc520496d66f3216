/*
 * Checks how densely a satellite's ephemeris records cover a span of epochs, looking for intervals
 * too coarse for the configured interpolation order and for gaps much wider than the spacing
 * around them. warnOfEphemerisSpacing runs examineEphemerisSpacing to build the report, then
 * ephemerisSpacingWarning to turn it into one line of text, which is written only when it is
 * present. largestRecordSweepRad turns the order's error factor into the largest angle one record
 * interval may sweep. The records must be in time order, since they are searched by bisection.
 */
#include "objects/ephemeris_spacing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "diagnostics/console.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/iso_time.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// max |s (s-1) ... (s-n+1)| / n! over the middle interval of the window
// (where the interpolation puts its query), sampled finely.
double windowErrorFactor(std::int32_t points) {
    // The product is sampled over [left, left + 1], the middle node interval: [1, 2] for 4 points.
    // For 5 points it is also [1, 2], one of two middle intervals that mirror each other about
    // node 2.
    const std::int32_t left = (points - 2) / 2;
    double largest = 0.0;
    constexpr int kSamples = 256;
    // k runs to kSamples inclusive, so both ends of the interval are sampled (257 samples).
    for (int k = 0; k <= kSamples; ++k) {
        const double s = left + static_cast<double>(k) / kSamples;
        double product = 1.0;
        for (std::int32_t node = 0; node < points; ++node) product *= s - node;
        largest = std::max(largest, std::abs(product));
    }
    double factorial = 1.0;
    for (std::int32_t k = 2; k <= points; ++k) factorial *= k;
    return largest / factorial;
}

// Records stored as Keplerian, non-singular or equinoctial elements are converted to position and
// velocity; any other type is returned unchanged as already cartesian.
State6 cartesianRecord(const TYPE_SATELLITE& sat, const State6& state) {
    switch (sat.eleType) {
        case kEleKeplerian: return kep2cart(state);
        case kEleNonSingular: return ns2cart(state);
        case kEleEquinoctial: return eq2cart(state);
        default: return state;
    }
}

struct RecordMotion {
    double radiusKm = 0.0;
    double ratePerSecond = 0.0;         // |r x v| / r^2, rad/s
    double inverseSemiMajorAxis = 0.0;  // 1/a, 1/DU; not positive when not bound
    bool known = false;                 // a finite state away from the centre
};

// The orbital period, s; 0 when not bound. Only the worst interval's is
// reported, so it is worked out there and not for every record.
double periodSecondsOf(const RecordMotion& motion) {
    // 2 pi a^1.5 is the period in time units when GM = 1; kTU scales it to seconds.
    return motion.inverseSemiMajorAxis > 0.0 ? kTwoPi * std::pow(1.0 / motion.inverseSemiMajorAxis, 1.5) * kTU : 0.0;
}

RecordMotion motionOf(const TYPE_SATELLITE& sat, const TYPE_EPHEMERIS& record) {
    const State6 pv = cartesianRecord(sat, record.state);
    const Vec3 r{pv[0], pv[1], pv[2]};
    const Vec3 v{pv[3], pv[4], pv[5]};
    const double radius = norm3(r);  // DU
    RecordMotion motion;
    // A NaN or infinite state, or one at the centre, leaves known false and every other field 0.
    if (!std::isfinite(radius) || !(radius > 0.0) || !std::isfinite(norm3(v))) return motion;
    motion.known = true;
    motion.radiusKm = radius * kDU;
    // |r x v| / r^2 gives rad per time unit; kInverseTU turns it into rad/s.
    motion.ratePerSecond = norm3(cross(r, v)) / (radius * radius) * kInverseTU;
    // Vis-viva with GM = 1: 1/a = 2/r - v^2.
    motion.inverseSemiMajorAxis = 2.0 / radius - dot3(v, v);  // GM = 1
    return motion;
}

// Positive when b is later than a.
double secondsBetween(const TYPE_EPHEMERIS& a, const TYPE_EPHEMERIS& b) { return timeDiff(b.t, a.t) * kSecondsPerDay; }

// Index of the last record at or before t (0 when none is).
std::size_t recordAtOrBefore(const std::vector<TYPE_EPHEMERIS>& records, const TYPE_T& t) {
    // Bisection keeps records[lo] at or before t and records[hi] after it. With epochs 0, 10, 20
    // and t = 15 it returns 1; a t earlier than every record gives 0.
    std::size_t lo = 0;
    std::size_t hi = records.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (timeDiff(t, records[mid].t) >= 0.0) lo = mid;
        else hi = mid;
    }
    return lo;
}

std::string epochText(const TYPE_T& t) {
    // The day's fraction is moved into the seconds: day 100.25 with sec 0 becomes day 100 and
    // 21600 s.
    const double whole = std::floor(t.day);
    return formatIsoUtc({static_cast<std::int64_t>(whole), t.sec + (t.day - whole) * kSecondsPerDay}, 3);
}

std::string secondsText(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}

}  // namespace

// Largest angle theta with factor * theta^n no larger than kCoarseRelativeError, that is (error /
// factor)^(1/n).
double largestRecordSweepRad(std::int32_t points) {
    const std::int32_t n = std::clamp<std::int32_t>(points, 2, kMaxInterpolationPoints);
    return std::pow(kCoarseRelativeError / windowErrorFactor(n), 1.0 / n);
}

EphemerisSpacingReport examineEphemerisSpacing(const TYPE_SATELLITE& sat, const TYPE_T& from, const TYPE_T& to) {
    EphemerisSpacingReport report;
    const std::vector<TYPE_EPHEMERIS>& records = sat.ephemeris;
    // With fewer than two records or a store marked disordered, the report stays empty.
    if (records.size() < 2 || sat.spacing_ == TYPE_SATELLITE::Spacing::Disordered) return report;
    const std::int32_t points = std::clamp<std::int32_t>(sat.interpolationPoints, 2, kMaxInterpolationPoints);
    const double sweepLimit = largestRecordSweepRad(points);
    const double errorFactor = windowErrorFactor(points);
    // The records that serve [from, to]: those bracketing it and half a
    // window on either side.
    const std::size_t reach = static_cast<std::size_t>(points / 2);
    // The range runs from `reach` records before the one at or before `from` (0 at the start) to
    // `reach` records past the first one at or after `to`, clamped to the last index.
    const std::size_t before = recordAtOrBefore(records, from);
    const std::size_t first = before - std::min(before, reach);
    std::size_t last = recordAtOrBefore(records, to);
    if (timeDiff(to, records[last].t) > 0.0) ++last;
    last = std::min(records.size() - 1, last + reach);

    // A cartesian record's angular rate is at most |v| / |r| (|r x v| <= |r| |v|):
    // where that bound keeps an interval's sweep below the limit by far more
    // than the rounding of either form, the interval is not coarse, and the
    // records' motions need not be worked out for it.
    const bool cartesian = sat.eleType == kEleCartesian;
    // The 1e-9 leaves room for rounding, so a borderline interval is still worked out exactly.
    const double clearSweepSquared = sweepLimit * sweepLimit * (1.0 - 1e-9);
    const auto rateSquaredBound = [cartesian](const TYPE_EPHEMERIS& record) {
        // Elements give no cheap bound; infinity makes every interval get worked out.
        if (!cartesian) return std::numeric_limits<double>::infinity();
        const State6& s = record.state;
        return (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]) / (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) * kInverseTU *
               kInverseTU;  // 1/s^2; NaN or infinite for a state that is not finite or at the centre
    };

    double worstSweep = 0.0;
    RecordMotion left;
    bool leftWorkedOut = false;
    // spacing is the interval k to k + 1 and spacingBefore the one ending at k; both roll forward
    // at the end of each pass.
    double leftBound = rateSquaredBound(records[first]);
    double spacing = first < last ? secondsBetween(records[first], records[first + 1]) : 0.0;
    double spacingBefore = first > 0 ? secondsBetween(records[first - 1], records[first]) : 0.0;
    for (std::size_t k = first; k < last; ++k) {
        const double rightBound = rateSquaredBound(records[k + 1]);
        // A NaN bound fails the comparison too, so such intervals are worked out.
        const bool clearlyFine = std::max(leftBound, rightBound) * spacing * spacing < clearSweepSquared;
        if (!clearlyFine) {
            // left still holds records[k]'s motion when the previous interval was worked out, so
            // each record is converted at most once in a run of worked-out intervals.
            if (!leftWorkedOut) left = motionOf(sat, records[k]);
            const RecordMotion right = motionOf(sat, records[k + 1]);
            if (spacing > 0.0 && left.known && right.known) {
                const double sweep = std::max(left.ratePerSecond, right.ratePerSecond) * spacing;
                if (sweep > sweepLimit) {
                    // coarseFrom comes from the first coarse interval, and coarseTo moves on with
                    // each one, so together they run from the first coarse interval to the last.
                    if (report.coarseIntervals == 0) report.coarseFrom = records[k].t;
                    report.coarseTo = records[k + 1].t;
                    ++report.coarseIntervals;
                    if (sweep > worstSweep) {
                        worstSweep = sweep;
                        report.worstSpacingSeconds = spacing;
                        const double leftPeriod = periodSecondsOf(left), rightPeriod = periodSecondsOf(right);
                        report.worstPeriodSeconds =
                            leftPeriod > 0.0 && rightPeriod > 0.0 ? std::min(leftPeriod, rightPeriod) : 0.0;
                        // Error estimate: the larger radius times the window factor times
                        // sweep^points.
                        report.worstErrorKm =
                            std::max(left.radiusKm, right.radiusKm) * errorFactor * std::pow(sweep, points);
                    }
                }
            }
            left = right;
        }
        leftWorkedOut = !clearlyFine;
        leftBound = rightBound;
        // A gap: well beyond the spacings on both sides (the one side at the
        // store's ends).
        const double spacingAfter = k + 2 < records.size() ? secondsBetween(records[k + 1], records[k + 2]) : 0.0;
        // The neighbour is the larger spacing on either side, or the one side present at the
        // store's ends.
        double neighbour = 0.0;
        if (k > 0) neighbour = spacingBefore;
        if (k + 2 < records.size()) neighbour = std::max(neighbour, spacingAfter);
        // Every gap is counted, but only the first one's epochs and spacings are kept.
        if (neighbour > 0.0 && spacing >= kGapFactor * neighbour) {
            if (report.gaps == 0) {
                report.gapFrom = records[k].t;
                report.gapTo = records[k + 1].t;
                report.gapSeconds = spacing;
                report.gapNeighbourSeconds = neighbour;
            }
            ++report.gaps;
        }
        spacingBefore = spacing;
        spacing = spacingAfter;
    }
    return report;
}

std::optional<std::string> ephemerisSpacingWarning(const EphemerisSpacingReport& report, std::string_view fileName,
                                                   std::int32_t interpolationPoints) {
    if (!report.any()) return std::nullopt;
    std::string line = " Warning: ephemeris file " + std::string(fileName) + ":";
    if (report.coarseIntervals > 0) {
        line += " records too far apart for " + std::to_string(interpolationPoints) + "-point interpolation of its orbit from " +
                epochText(report.coarseFrom) + " to " + epochText(report.coarseTo) + " (up to " +
                secondsText(report.worstSpacingSeconds) + " s";
        if (report.worstPeriodSeconds > 0.0) {
            // The period over the spacing, rounded to one decimal: a period of 5400 s with 600 s
            // spacing gives "1/9".
            line += ", 1/" + secondsText(std::round(report.worstPeriodSeconds / report.worstSpacingSeconds * 10.0) / 10.0) +
                    " of the orbital period of " + secondsText(std::round(report.worstPeriodSeconds)) + " s";
        }
        char error[32];
        // Two significant digits are enough for an order of magnitude.
        std::snprintf(error, sizeof error, "%.2g", report.worstErrorKm);
        line += "; position errors of the order of " + std::string(error) + " km)";
    }
    if (report.gaps > 0) {
        // A semicolon separates the gap part when a coarse part precedes it.
        line += report.coarseIntervals > 0 ? ";" : "";
        line += report.gaps == 1 ? " a gap" : " " + std::to_string(report.gaps) + " gaps, the first";
        line += " of " + secondsText(report.gapSeconds) + " s from " + epochText(report.gapFrom) + " to " +
                epochText(report.gapTo) + " (records " + secondsText(report.gapNeighbourSeconds) +
                " s apart around it)";
    }
    return line + ".";
}

void warnOfEphemerisSpacing(const TYPE_SATELLITE& sat, std::string_view fileName, const TYPE_T& from,
                            const TYPE_T& to) {
    // Nothing is written when ephemerisSpacingWarning returns no line.
    const EphemerisSpacingReport report = examineEphemerisSpacing(sat, from, to);
    if (const auto line = ephemerisSpacingWarning(report, fileName, sat.interpolationPoints)) writeText(*line);
}

}  // namespace navlo
