/*
 * Converts orbit states between the time systems and frames that exchange files use and the
 * satellite store's form: UTC epochs, J2000 vectors and canonical units. Epochs travel as
 * DaySeconds and are kept normalised by normalisedDaySeconds. utcFromTimeSystem and
 * timeSystemFromUtc pass through TAI and take leap seconds from taiMinusUtcOfDate. frameToJ2000
 * and j2000ToFrame apply the fixed frame bias for GCRF and ICRF, and send the ITRF and of-date
 * frames through the rotation chain at the UTC epoch. loadSegmentsIntoSatellite reads
 * velocityKmPerS as it stands, so states read without velocities go through
 * deriveMissingVelocities first, as the SP3 reader does.
 */
#include "formats/orbit_states.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "earth/earth_rotation.hpp"
#include "earth/standard_cells.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/interpolation.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/calendar.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Milliarcseconds to radians, for the three bias angles in gcrfToJ2000Bias.
constexpr double kMasToRad = 4.84813681109536e-9;
// GPS time trails TAI by a fixed amount, so utcFromTimeSystem reaches TAI by subtracting this
// value, which adds 19 s.
constexpr double kGpsMinusTaiSeconds = -19.0;

// Pairs a CCSDS frame name with its enum, so that several realisation names can share one frame.
struct NamedFrame {
    std::string_view name;
    OrbitFrame frame;
};
// Searched in order by orbitFrameNamed. J2000 is an alias of EME2000 and every ITRF realisation
// maps to ITRF, so a name does not survive a round trip: ITRF2014 is read as ITRF and
// orbitFrameName writes it back as ITRF.
constexpr std::array<NamedFrame, 15> kFrameNames{{
    {"EME2000", OrbitFrame::EME2000}, {"J2000", OrbitFrame::EME2000}, {"GCRF", OrbitFrame::GCRF},
    {"ICRF", OrbitFrame::ICRF},       {"ITRF", OrbitFrame::ITRF},     {"ITRF2000", OrbitFrame::ITRF},
    {"ITRF2005", OrbitFrame::ITRF},   {"ITRF2008", OrbitFrame::ITRF}, {"ITRF2014", OrbitFrame::ITRF},
    {"ITRF2020", OrbitFrame::ITRF},   {"ITRF-93", OrbitFrame::ITRF},  {"ITRF-97", OrbitFrame::ITRF},
    {"TEME", OrbitFrame::TEME},       {"TOD", OrbitFrame::TOD},       {"MOD", OrbitFrame::MOD},
}};

// Fractional MJD of an instant in whatever scale it holds, not only UTC: day 60000 with 43200 s
// gives 60000.5.
double utcMjd(const DaySeconds& utc) { return static_cast<double>(utc.day) + utc.seconds / kSecondsPerDay; }

// The rotation chain's frame of an Earth-fixed or of-date frame.
std::int32_t chainFrameCode(OrbitFrame frame) {
    // Any frame not listed falls through to J2000. Both callers handle EME2000, GCRF and ICRF
    // before this, so only ITRF, TEME, TOD and MOD arrive here.
    switch (frame) {
        case OrbitFrame::ITRF: return kFrameWGS84;
        case OrbitFrame::TEME: return kFrameTEMEofDate;
        case OrbitFrame::TOD: return kFrameCelestTrueOfDate;
        case OrbitFrame::MOD: return kFrameMeanOfDate;
        default: return kFrameJ2000;
    }
}

}  // namespace

// Exact, case-sensitive match, so "utc" gives nullopt.
std::optional<OrbitTimeSystem> orbitTimeSystemNamed(std::string_view name) {
    if (name == "UTC") return OrbitTimeSystem::UTC;
    if (name == "TAI") return OrbitTimeSystem::TAI;
    if (name == "TT") return OrbitTimeSystem::TT;
    if (name == "GPS") return OrbitTimeSystem::GPS;
    if (name == "TDB") return OrbitTimeSystem::TDB;
    return std::nullopt;
}

std::optional<OrbitFrame> orbitFrameNamed(std::string_view name) {
    for (const NamedFrame& entry : kFrameNames) {
        if (entry.name == name) return entry.frame;
    }
    return std::nullopt;
}

std::string orbitTimeSystemName(OrbitTimeSystem system) {
    switch (system) {
        case OrbitTimeSystem::UTC: return "UTC";
        case OrbitTimeSystem::TAI: return "TAI";
        case OrbitTimeSystem::TT: return "TT";
        case OrbitTimeSystem::GPS: return "GPS";
        case OrbitTimeSystem::TDB: return "TDB";
    }
    // Reached only when the value lies outside the enumerators; the switch covers each of them.
    return "UTC";
}

std::string orbitFrameName(OrbitFrame frame) {
    switch (frame) {
        case OrbitFrame::EME2000: return "EME2000";
        case OrbitFrame::GCRF: return "GCRF";
        case OrbitFrame::ICRF: return "ICRF";
        case OrbitFrame::ITRF: return "ITRF";
        case OrbitFrame::TEME: return "TEME";
        case OrbitFrame::TOD: return "TOD";
        case OrbitFrame::MOD: return "MOD";
    }
    return "EME2000";
}

// Carries whole days out of the seconds in either direction. Day 10 with -3600 s gives day 9 with
// 82800 s, and day 10 with 90000 s gives day 11 with 3600 s.
DaySeconds normalisedDaySeconds(std::int64_t day, double seconds) {
    const double whole = std::floor(seconds / kSecondsPerDay);
    DaySeconds result{day + static_cast<std::int64_t>(whole), seconds - whole * kSecondsPerDay};
    if (result.seconds >= kSecondsPerDay) {  // rounding of a value just below a day boundary
        result.seconds -= kSecondsPerDay;
        ++result.day;
    }
    return result;
}

// Goes to TAI first, then subtracts TAI - UTC. The leap-second count depends on the UTC date,
// which is known only after a first subtraction, and near a leap second that date can differ from
// the TAI date.
DaySeconds utcFromTimeSystem(OrbitTimeSystem system, const DaySeconds& instant) {
    if (system == OrbitTimeSystem::UTC) return instant;
    // Every other system runs at TAI's rate: first the offset from TAI.
    double taiSeconds = instant.seconds;
    switch (system) {
        case OrbitTimeSystem::TAI: break;
        case OrbitTimeSystem::GPS: taiSeconds -= kGpsMinusTaiSeconds; break;
        case OrbitTimeSystem::TT: taiSeconds -= kTtMinusTai; break;
        case OrbitTimeSystem::TDB: {
            // The periodic term is evaluated at the TDB instant itself, because the TT instant is
            // what is being computed.
            const double mjdTdb = static_cast<double>(instant.day) + instant.seconds / kSecondsPerDay;
            const double ttSeconds = instant.seconds - tdbMinusTt(mjdTdb);
            taiSeconds = ttSeconds - kTtMinusTai;
            break;
        }
        // Already handled by the early return; kept so the switch names every enumerator.
        case OrbitTimeSystem::UTC: break;
    }
    const DaySeconds tai = normalisedDaySeconds(instant.day, taiSeconds);
    // TAI - UTC of the UTC date: first guess from the TAI date, then again.
    double step = taiMinusUtcOfDate(utcMjd(tai));
    DaySeconds utc = normalisedDaySeconds(tai.day, tai.seconds - step);
    // A second lookup at the UTC date estimated above; there is no further iteration.
    step = taiMinusUtcOfDate(utcMjd(utc));
    return normalisedDaySeconds(tai.day, tai.seconds - step);
}

// The UTC date is known here, so one lookup suffices: TAI = UTC + (TAI - UTC of that date), then
// the fixed offsets. TDB adds its periodic term evaluated at the TT instant.
DaySeconds timeSystemFromUtc(OrbitTimeSystem system, const DaySeconds& utc) {
    if (system == OrbitTimeSystem::UTC) return utc;
    const double taiSeconds = utc.seconds + taiMinusUtcOfDate(utcMjd(utc));
    switch (system) {
        case OrbitTimeSystem::TAI: return normalisedDaySeconds(utc.day, taiSeconds);
        case OrbitTimeSystem::GPS: return normalisedDaySeconds(utc.day, taiSeconds + kGpsMinusTaiSeconds);
        case OrbitTimeSystem::TT: return normalisedDaySeconds(utc.day, taiSeconds + kTtMinusTai);
        case OrbitTimeSystem::TDB: {
            const DaySeconds tt = normalisedDaySeconds(utc.day, taiSeconds + kTtMinusTai);
            return normalisedDaySeconds(tt.day, tt.seconds + tdbMinusTt(utcMjd(tt)));
        }
        case OrbitTimeSystem::UTC: break;
    }
    return utc;
}

// Builds Rx(-eta0) · Ry(xi0) · Rz(dalpha0), so Rz acts on the vector first. The angles are
// constants, so every call returns the same matrix.
Mat3 gcrfToJ2000Bias() {
    constexpr double dalpha0 = -14.6 * kMasToRad;
    constexpr double xi0 = -16.617 * kMasToRad;
    constexpr double eta0 = -6.8192 * kMasToRad;
    return multiply(rotationX(-eta0), multiply(rotationY(xi0), rotationZ(dalpha0)));
}

// Changes the vectors in place. GCRF and ICRF share the bias and need no epoch. The other frames
// go through convertState at the UTC epoch.
void frameToJ2000(OrbitFrame frame, const DaySeconds& utc, Vec3& positionKm, Vec3& velocityKmPerS) {
    switch (frame) {
        case OrbitFrame::EME2000: return;
        case OrbitFrame::GCRF:
        case OrbitFrame::ICRF: {
            const Mat3 bias = gcrfToJ2000Bias();
            positionKm = multiply(bias, positionKm);
            velocityKmPerS = multiply(bias, velocityKmPerS);
            return;
        }
        default: {
            const PositionVelocity pv = convertState(epochFromUtc(utcMjd(utc)), standardFrame(chainFrameCode(frame)),
                                                     standardFrame(kFrameJ2000), positionKm, velocityKmPerS);
            positionKm = pv.r;
            velocityKmPerS = pv.v;
        }
    }
}

// Inverse of frameToJ2000. The bias is applied transposed, which inverts a rotation, and the chain
// runs from J2000 to the frame.
void j2000ToFrame(OrbitFrame frame, const DaySeconds& utc, Vec3& positionKm, Vec3& velocityKmPerS) {
    switch (frame) {
        case OrbitFrame::EME2000: return;
        case OrbitFrame::GCRF:
        case OrbitFrame::ICRF: {
            const Mat3 bias = gcrfToJ2000Bias();
            positionKm = multiplyTransposed(bias, positionKm);
            velocityKmPerS = multiplyTransposed(bias, velocityKmPerS);
            return;
        }
        default: {
            const PositionVelocity pv = convertState(epochFromUtc(utcMjd(utc)), standardFrame(kFrameJ2000),
                                                     standardFrame(chainFrameCode(frame)), positionKm, velocityKmPerS);
            positionKm = pv.r;
            velocityKmPerS = pv.v;
        }
    }
}

// Changes only samples whose hasVelocity is false, each from count = min(points, n) positions in a
// window around it, and then marks every sample as having a velocity. With fewer than two samples
// or points it changes nothing and leaves the flags as they were. count must not exceed
// kMaxInterpolationPoints, the size of x.
void deriveMissingVelocities(std::vector<OrbitSample>& samples, std::int32_t points) {
    const auto n = static_cast<std::int32_t>(samples.size());
    const std::int32_t count = std::min(points, n);
    if (count < 2) return;
    std::array<double, kMaxInterpolationPoints> x{};
    for (std::int32_t k = 0; k < n; ++k) {
        OrbitSample& sample = samples[k];
        if (sample.hasVelocity) continue;
        // Centres the window on k where possible and shifts it to fit at the ends. With n = 10 and
        // count = 4: k = 0 gives start 0, k = 5 gives 3, and k = 9 gives clamp(7, 0, 6) = 6.
        const std::int32_t start = std::clamp<std::int32_t>(k - count / 2, 0, n - count);
        // Abscissae in seconds from the sample itself; the derivative of the
        // Lagrange basis at 0: sum over m != l of prod over j != l, m of (0 - x_j),
        // divided by prod over j != l of (x_l - x_j).
        for (std::int32_t l = 0; l < count; ++l) {
            const OrbitSample& node = samples[start + l];
            // Days and seconds are differenced separately, so large MJD values do not cost
            // precision in the abscissae.
            x[l] = static_cast<double>(node.epoch.day - sample.epoch.day) * kSecondsPerDay +
                   (node.epoch.seconds - sample.epoch.seconds);
        }
        Vec3 velocity{};
        // Worked case: with count = 2 and nodes at -60 s and +60 s, the weights are -1/120 and
        // +1/120. The velocity is then (r1 - r0) / 120 s, the central difference.
        for (std::int32_t l = 0; l < count; ++l) {
            double denominator = 1.0;
            for (std::int32_t j = 0; j < count; ++j) {
                if (j != l) denominator *= x[l] - x[j];
            }
            double numerator = 0.0;
            for (std::int32_t m = 0; m < count; ++m) {
                if (m == l) continue;
                double product = 1.0;
                for (std::int32_t j = 0; j < count; ++j) {
                    if (j != l && j != m) product *= -x[j];
                }
                numerator += product;
            }
            const double weight = numerator / denominator;
            for (int c = 0; c < 3; ++c) velocity[c] += weight * samples[start + l].positionKm[c];
        }
        sample.velocityKmPerS = velocity;
    }
    for (OrbitSample& sample : samples) sample.hasVelocity = true;
}

// Builds one flat table of eight doubles per record: MJD day, seconds of day, then position and
// velocity in canonical units, each converted to UTC and J2000 first. setEph receives the number
// of records kept.
void loadSegmentsIntoSatellite(const std::vector<OrbitSegment>& segments, std::int32_t interpolationPoints,
                               TYPE_SATELLITE& sat) {
    std::vector<double> table;
    std::int32_t count = 0;
    for (const OrbitSegment& segment : segments) {
        for (const OrbitSample& sample : segment.samples) {
            const DaySeconds utc = utcFromTimeSystem(segment.timeSystem, sample.epoch);
            Vec3 r = sample.positionKm;
            Vec3 v = sample.velocityKmPerS;
            frameToJ2000(segment.frame, utc, r, v);
            // A record equal in UTC day and seconds to the previous one replaces it, so the state
            // from the later segment wins. Only the immediately previous record is compared.
            if (count > 0) {
                const double* last = table.data() + (table.size() - 8);
                if (last[0] == static_cast<double>(utc.day) && last[1] == utc.seconds) {
                    table.resize(table.size() - 8);  // a segment starting where the last one ended
                    --count;
                }
            }
            table.insert(table.end(), {static_cast<double>(utc.day), utc.seconds, r[0] * kInverseDU,
                                       r[1] * kInverseDU, r[2] * kInverseDU, v[0] * kInverseVU, v[1] * kInverseVU,
                                       v[2] * kInverseVU});
            ++count;
        }
    }
    sat.setEph(kEleCartesian, count, table);
    sat.interpolationPoints = interpolationPoints;
}

}  // namespace navlo
