/*
 * Propagates two-line-element mean elements with the SGP4 analytic theory, plus its deep-space
 * branch, to a position in km and a velocity in km/s at t minutes from the epoch. Sgp4Model::init
 * resets the model, derives the gravity constants, the Brouwer mean motion, the sidereal angle at
 * the epoch and the drag and secular coefficients, and picks method 'n' or, for periods of 225
 * minutes or more, 'd' with initDeepSpace. propagate only reads what init stored: it applies the
 * secular and drag terms, then deepSecular and deepPeriodics for method 'd', then the long-period
 * terms, Kepler's equation and the short-period terms. init must run before propagate, and it ends
 * by propagating to t = 0, so an element set that fails there returns its error code at once.
 * Error codes are nonzero and sgp4ErrorText gives their text.
 */
#include "propagation/sgp4.hpp"

#include <cmath>

namespace navlo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kTwoThirds = 2.0 / 3.0;
// Divisor that replaces 1 + cos(i) for an inclination of 180 degrees.
constexpr double kRetrogradeDivisor = 1.5e-12;

// Solar and lunar perturbation constants (mean motions in rad/min,
// eccentricities of the solar and lunar orbits).
constexpr double kZns = 1.19459e-5;
constexpr double kZes = 0.01675;
constexpr double kZnl = 1.5835218e-4;
constexpr double kZel = 0.05490;
// Earth rotation rate in rad/min (7.29211514668855e-5 rad/s).
constexpr double kRptim = 4.37526908801129966e-3;

// fmod(x, kTwoPi), exactly, without the library's slow remainder loop: 2 pi
// (the double) is split into a 26-bit head and its exact tail, so that k times
// each part is exact for |k| < 2^26 and the two subtractions give the exact
// remainder (representable, as every fmod result is). Larger |x| falls back
// to std::fmod.
inline double reduceTwoPi(double x) {
    constexpr double head = 0x1.921fb5p+2;    // upper 26 bits of kTwoPi
    constexpr double tail = 0x1.110b46p-24;   // kTwoPi - head, exact
    constexpr double inverse = 1.0 / kTwoPi;
    // The negated test also sends NaN and infinities to std::fmod. The bound keeps |k| below 2^26:
    // 4e8 / 2 pi is about 6.37e7, under 2^26 = 67108864, so each k * head is exact.
    if (!(std::fabs(x) < 4.0e8)) return std::fmod(x, kTwoPi);
    // trunc rounds toward zero, so r keeps the sign of x as fmod does: x = -7.0 gives k = -1 and r
    // = -7.0 + 2 pi, about -0.717.
    const double k = std::trunc(x * inverse);
    // The head product is subtracted first because it cancels most of x exactly; the tail then
    // removes the small remainder of k times 2 pi.
    double r = (x - k * head) - k * tail;
    // k may be one off near a multiple of 2 pi; the fmod result keeps x's sign.
    if (x >= 0.0) {
        // Rounding in x * inverse can make k one too large, leaving r slightly negative; adding
        // one turn restores the fmod result.
        if (r < 0.0) r += kTwoPi;
        else if (r >= kTwoPi) r -= kTwoPi;
    } else {
        if (r > 0.0) r -= kTwoPi;
        else if (r <= -kTwoPi) r += kTwoPi;
    }
    return r;
}

// Sine and cosine of (the angle whose sine is s and cosine c) + d; a small d
// takes the Taylor series of sin d and cos d (error below 1e-20 for
// |d| < 0.01), so that no library call is made.
inline void turnAngle(double s, double c, double d, double& sOut, double& cOut) {
    double sd = 0.0, cd = 0.0;
    // Below 0.01 the series are cut after the d^7 term for the sine (d - d^3/6 + d^5/120 -
    // d^7/5040) and the d^6 term for the cosine (1 - d^2/2 + d^4/24 - d^6/720), nested for Horner
    // evaluation.
    if (std::fabs(d) < 1e-2) {
        const double d2 = d * d;
        sd = d * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0 * (1.0 - d2 / 42.0)));
        cd = 1.0 - d2 / 2.0 * (1.0 - d2 / 12.0 * (1.0 - d2 / 30.0));
    } else {
        sd = std::sin(d);
        cd = std::cos(d);
    }
    // Angle addition formulas. The results go to temporaries before the writes, so sOut and cOut
    // may be the same variables as s and c; propagate's Kepler loop relies on that.
    const double sNew = s * cd + c * sd;
    const double cNew = c * cd - s * sd;
    sOut = sNew;
    cOut = cNew;
}

}  // namespace

Sgp4Constants sgp4Constants(Sgp4Gravity gravity) {
    // Value-initialised, so a field that a case does not set stays zero.
    Sgp4Constants k{};
    switch (gravity) {
        case Sgp4Gravity::wgs72old:
            k.mu = 398600.79964;
            k.radiusEarthKm = 6378.135;
            k.xke = 0.0743669161;
            k.j2 = 0.001082616;
            k.j3 = -0.00000253881;
            k.j4 = -0.00000165597;
            break;
        case Sgp4Gravity::wgs72:
            k.mu = 398600.8;
            k.radiusEarthKm = 6378.135;
            // xke = 60 / sqrt(re^3 / mu) is the inverse of the canonical time unit in minutes;
            // with mu in km^3/s^2 the square root is that unit in seconds, and 60 turns it into
            // per minute.
            k.xke = 60.0 / std::sqrt(k.radiusEarthKm * k.radiusEarthKm * k.radiusEarthKm / k.mu);
            k.j2 = 0.001082616;
            k.j3 = -0.00000253881;
            k.j4 = -0.00000165597;
            break;
        case Sgp4Gravity::wgs84:
            k.mu = 398600.5;
            k.radiusEarthKm = 6378.137;
            k.xke = 60.0 / std::sqrt(k.radiusEarthKm * k.radiusEarthKm * k.radiusEarthKm / k.mu);
            k.j2 = 0.00108262998905;
            k.j3 = -0.00000253215306;
            k.j4 = -0.00000161098761;
            break;
    }
    // tumin is the time unit in minutes; with it (n * tumin)^(-2/3) equals (xke / n)^(2/3).
    k.tumin = 1.0 / k.xke;
    // Ratio read by cc3, xlcof and aycof in init and by propagate for the deep-space branch.
    k.j3oj2 = k.j3 / k.j2;
    return k;
}

// 0 is the success code that init and propagate return; any code not listed maps to the generic
// text.
std::string_view sgp4ErrorText(std::int32_t code) {
    switch (code) {
        case 0: return "no error";
        case kSgp4MeanEccentricity: return "mean eccentricity out of range";
        case kSgp4MeanMotion: return "mean motion not positive";
        case kSgp4PerturbedEccentricity: return "perturbed eccentricity out of range";
        case kSgp4SemiLatusRectum: return "semi-latus rectum negative";
        case kSgp4Decayed: return "orbit decayed below the Earth's surface";
        default: return "unknown model error";
    }
}

double sgp4SiderealTime(double jdUt1) {
    // IAU 1982 GMST polynomial in seconds of time; 1/240 turns seconds of time into degrees.
    const double tut1 = (jdUt1 - 2451545.0) / 36525.0;
    // The polynomial gives GMST in seconds of time as a function of tut1, Julian centuries of
    // 36525 days from Julian date 2451545.0.
    double seconds = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                     (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841;
    // 86400 seconds of time are one turn: 86400 / 240 = 360 degrees, then degrees to radians.
    double theta = reduceTwoPi(seconds * (kPi / 180.0) / 240.0);
    // reduceTwoPi keeps the sign of its argument, so a negative angle is moved into [0, 2 pi).
    if (theta < 0.0) theta += kTwoPi;
    return theta;
}

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

std::int32_t Sgp4Model::init(const Sgp4Elements& elements, Sgp4Gravity gravity, Sgp4Mode mode) {
    *this = Sgp4Model{};
    // The reset just above means every member not set below starts at zero, including all
    // deep-space and resonance coefficients.
    k_ = sgp4Constants(gravity);
    mode_ = mode;
    // Angles are used through sin and cos, so they are in radians; the mean motion is in radians
    // per minute, as the 225-minute period test below shows.
    bstar_ = elements.bstar;
    ecco_ = elements.eccentricity;
    argpo_ = elements.argPerigee;
    inclo_ = elements.inclination;
    mo_ = elements.meanAnomaly;
    nodeo_ = elements.raan;
    const double epoch = elements.epochDays;
    const double re = k_.radiusEarthKm;

    // Default atmosphere parameters in Earth radii: s = 1 + 78/re and q0 - s = (120 - 78)/re, kept
    // as its fourth power.
    const double ss = 78.0 / re + 1.0;
    const double qzms2tBase = (120.0 - 78.0) / re;
    const double qzms2t = qzms2tBase * qzms2tBase * qzms2tBase * qzms2tBase;

    // Auxiliary epoch quantities and the Brouwer ("un-Kozai'd") mean motion.
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    // Semi-major axis in Earth radii from the element-set mean motion by Kepler's third law in
    // units where xke plays the part of sqrt(GM).
    const double ak = std::pow(k_.xke / elements.meanMotion, kTwoThirds);
    const double d1 = 0.75 * k_.j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    // del is evaluated first with ak and again with the corrected adel; only the second value
    // divides the mean motion.
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    noUnkozai_ = elements.meanMotion / (1.0 + del);

    // Semi-major axis recomputed from the corrected mean motion; ao and po = ao(1 - e^2) feed all
    // the drag and secular coefficients below.
    const double ao = std::pow(k_.xke / noUnkozai_, kTwoThirds);
    const double sinio = std::sin(inclo_);
    sinio_ = sinio;
    cosio_ = cosio;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    // -(1 - 5c^2) - 2c^2 = 3c^2 - 1 with c = cos i, so con41_ is 3 cos^2 i - 1.
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    // Perigee radius in Earth radii; (rp - 1) * re below is the perigee height in km.
    const double rp = ao * (1.0 - ecco_);
    // Near-Earth method by default; switched to 'd' below for long periods.
    method_ = 'n';

    // The AFSPC mode computes the sidereal angle with its own day count and constants; the other
    // mode uses sgp4SiderealTime.
    if (mode_ == Sgp4Mode::afspc) {
        // Sidereal time from days since 1970-01-01, as in the operational code.
        const double ts70 = epoch - 7305.0;
        // The 1e-8 nudge counts an epoch a hair below a whole day as that day; tfrac is the
        // fraction of the day.
        const double ds70 = std::floor(ts70 + 1.0e-8);
        const double tfrac = ts70 - ds70;
        const double c1 = 1.72027916940703639e-2;
        const double thgr70 = 1.7321343856509374;
        const double fk5r = 5.07551419432269442e-15;
        const double c1p2p = c1 + kTwoPi;
        // The angle advances by c1 + 2 pi per day over the day's fraction and by c1 per whole day,
        // since whole turns drop out; fk5r adds a term quadratic in the day count.
        gsto_ = reduceTwoPi(thgr70 + c1 * ds70 + c1p2p * tfrac + ts70 * ts70 * fk5r);
        if (gsto_ < 0.0) gsto_ += kTwoPi;
    } else {
        gsto_ = sgp4SiderealTime(epoch + 2433281.5);
    }

    // a_ and aOfMeanMotion_ both equal (xke/n)^(2/3) up to rounding, since tumin = 1/xke;
    // propagate reads aOfMeanMotion_ in the near-Earth case.
    a_ = std::pow(noUnkozai_ * k_.tumin, -kTwoThirds);
    aOfMeanMotion_ = std::pow(k_.xke / noUnkozai_, kTwoThirds);

    if (omeosq >= 0.0 || noUnkozai_ >= 0.0) {
        // Perigee below 220 km takes the simplified drag model: propagate then skips the d2..d4
        // and t^3..t^5 terms.
        simplified_ = rp < (220.0 / re + 1.0);
        double sfour = ss;
        double qzms24 = qzms2t;
        const double perigeeKm = (rp - 1.0) * re;
        // Perigees below 156 km change the atmosphere parameters s and q0.
        if (perigeeKm < 156.0) {
            sfour = perigeeKm - 78.0;
            // Example: a 120 km perigee gives s = 42 km, so sfour = 1 + 42/re and q0 - s = 78/re;
            // below 98 km s stays at 20 km.
            if (perigeeKm < 98.0) sfour = 20.0;
            const double base = (120.0 - sfour) / re;
            qzms24 = base * base * base * base;
            sfour = sfour / re + 1.0;
        }
        const double pinvsq = 1.0 / posq;
        // tsi = 1/(ao - s); eta = ao e tsi scales every drag coefficient below.
        const double tsi = 1.0 / (ao - sfour);
        eta_ = ao * ecco_ * tsi;
        const double etasq = eta_ * eta_;
        const double eeta = ecco_ * eta_;
        const double psisq = std::fabs(1.0 - etasq);
        const double coef = qzms24 * std::pow(tsi, 4.0);
        const double coef1 = coef / std::pow(psisq, 3.5);
        const double cc2 = coef1 * noUnkozai_ *
                           (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                            0.375 * k_.j2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
        // cc1_ carries the B* drag term; propagate uses it in tempa = 1 - cc1 t and in the node
        // drag coefficient.
        cc1_ = bstar_ * cc2;
        double cc3 = 0.0;
        // cc3 divides by the eccentricity, so nearly circular orbits (e <= 1e-4) keep it at zero,
        // which also zeroes omgcof_.
        if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * k_.j3oj2 * noUnkozai_ * sinio / ecco_;
        x1mth2_ = 1.0 - cosio2;
        cc4_ = 2.0 * noUnkozai_ * coef1 * ao * omeosq *
               (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
                k_.j2 * tsi / (ao * psisq) *
                    (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                     0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
        cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
        const double cosio4 = cosio2 * cosio2;
        const double temp1 = 1.5 * k_.j2 * pinvsq * noUnkozai_;
        const double temp2 = 0.5 * temp1 * k_.j2 * pinvsq;
        const double temp3 = -0.46875 * k_.j4 * pinvsq * pinvsq * noUnkozai_;
        mdot_ = noUnkozai_ + 0.5 * temp1 * rteosq * con41_ +
                0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
        argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                   temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
        const double xhdot1 = -temp1 * cosio;
        nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
        const double xpidot = argpdot_ + nodedot_;
        omgcof_ = bstar_ * cc3 * std::cos(argpo_);
        xmcof_ = 0.0;
        // Same guard: xmcof_ divides by e * eta, and a zero xmcof_ makes delm vanish in propagate.
        if (ecco_ > 1.0e-4) xmcof_ = -kTwoThirds * coef * bstar_ / eeta;
        nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
        t2cof_ = 1.5 * cc1_;
        // At an inclination of 180 degrees 1 + cos i is zero; within 1.5e-12 of that it is
        // replaced so that xlcof_ stays finite.
        const double onePlusCos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : kRetrogradeDivisor;
        xlcof_ = -0.25 * k_.j3oj2 * sinio * (3.0 + 5.0 * cosio) / onePlusCos;
        aycof_ = -0.5 * k_.j3oj2 * sinio;
        // delmo_ = (1 + eta cos M0)^3 is subtracted in propagate so that the delm drag term is
        // zero at t = 0.
        const double delmoBase = 1.0 + eta_ * std::cos(mo_);
        delmo_ = delmoBase * delmoBase * delmoBase;
        // Baseline for tempe in propagate: at t = 0 the turned angle is M0, so sinMm - sinmao_ is
        // zero.
        sinmao_ = std::sin(mo_);
        x7thm1_ = 7.0 * cosio2 - 1.0;

        // Deep space: periods of 225 minutes or more.
        if (kTwoPi / noUnkozai_ >= 225.0) {
            method_ = 'd';
            // Deep space never uses the higher-order drag polynomial below.
            simplified_ = true;
            // Must come after gsto_, mdot_, argpdot_ and nodedot_ are set: the resonance terms
            // read them.
            initDeepSpace(epoch, eccsq, xpidot);
        }

        if (!simplified_) {
            const double cc1sq = cc1_ * cc1_;
            // Coefficients of the cubic and quartic terms in t for tempa and of the t^3..t^5 terms
            // for the mean longitude in propagate.
            d2_ = 4.0 * ao * tsi * cc1sq;
            const double temp = d2_ * tsi * cc1_ / 3.0;
            d3_ = (17.0 * ao + sfour) * temp;
            d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
            t3cof_ = d2_ + 2.0 * cc1sq;
            t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
            t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
        }
    }

    Sgp4State atEpoch;
    // Propagating to the epoch applies the eccentricity, semi-latus-rectum and decay checks to the
    // elements; the state is discarded and its code is init's result.
    return propagate(0.0, atEpoch);
}

// Lunar and solar coefficients (the published dscom) and the secular and
// resonance terms (dsinit), all at the epoch.
void Sgp4Model::initDeepSpace(double epoch, double eccsq, double xpidot) {
    // c1ss and c1l scale s3 in the solar and the lunar pass of the loop below.
    constexpr double c1ss = 2.9864797e-6;
    constexpr double c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416;
    constexpr double zcosis = 0.91744867;
    constexpr double zcosgs = 0.1945905;
    constexpr double zsings = -0.98088458;

    const double nm = noUnkozai_;
    const double em = ecco_;
    const double snodm = std::sin(nodeo_);
    const double cnodm = std::cos(nodeo_);
    const double sinomm = std::sin(argpo_);
    const double cosomm = std::cos(argpo_);
    const double sinim = std::sin(inclo_);
    const double cosim = std::cos(inclo_);
    double emsq = em * em;
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);

    // Lunar node and the Moon's orbit orientation at the epoch.
    peo_ = pinco_ = plo_ = pgho_ = pho_ = 0.0;
    const double day = epoch + 18261.5;  // days since 1900-01-00.5
    const double xnodce = reduceTwoPi(4.5236020 - 9.2422029e-4 * day);
    const double stem = std::sin(xnodce);
    const double ctem = std::cos(xnodce);
    // Cosine and sine of the Moon's orbit inclination and of its node angle, from the lunar node
    // xnodce.
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    // atan2 picks the quadrant of the lunar argument before gam and xnodce are applied.
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    const double zcosgl = std::cos(zx);
    const double zsingl = std::sin(zx);

    // First pass: the Sun; second pass: the Moon.
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis, zcosh = cnodm, zsinh = snodm;
    // Starts with the solar constant; pass 1 switches it to the lunar one.
    double cc = c1ss;
    const double xnoi = 1.0 / nm;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    double ss1 = 0, ss2 = 0, ss3 = 0, ss4 = 0, ss5 = 0, ss6 = 0, ss7 = 0;
    double z1 = 0, z2 = 0, z3 = 0, z11 = 0, z12 = 0, z13 = 0, z21 = 0, z22 = 0, z23 = 0, z31 = 0, z32 = 0, z33 = 0;
    double sz1 = 0, sz2 = 0, sz3 = 0, sz11 = 0, sz12 = 0, sz13 = 0, sz21 = 0, sz22 = 0, sz23 = 0, sz31 = 0,
           sz32 = 0, sz33 = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        // Products of the perturbing body's orbit angles (zcosg, zcosi, zcosh and sines) with the
        // satellite's inclination.
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;

        // The same quantities turned by the argument of perigee.
        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;

        z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        z1 = 3.0 * (a1 * a1 + a2 * a2) + z31 * emsq;
        z2 = 6.0 * (a1 * a3 + a2 * a4) + z32 * emsq;
        z3 = 3.0 * (a3 * a3 + a4 * a4) + z33 * emsq;
        z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        z12 = -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        z22 = 6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        // z1..z3 are doubled and then given the (1 - e^2) terms; this must follow the lines that
        // formed them with e^2.
        z1 = z1 + z1 + betasq * z31;
        z2 = z2 + z2 + betasq * z32;
        z3 = z3 + z3 + betasq * z33;
        // s3 = cc / n; s2 and s4 scale it by 1/sqrt(1 - e^2) and sqrt(1 - e^2).
        s3 = cc * xnoi;
        s2 = -0.5 * s3 / rtemsq;
        s4 = s3 * rtemsq;
        s1 = -15.0 * em * s4;
        s5 = x1 * x3 + x2 * x4;
        s6 = x2 * x3 + x1 * x4;
        s7 = x2 * x4 - x1 * x3;

        if (pass == 1) {
            ss1 = s1; ss2 = s2; ss3 = s3; ss4 = s4; ss5 = s5; ss6 = s6; ss7 = s7;
            sz1 = z1; sz2 = z2; sz3 = z3;
            sz11 = z11; sz12 = z12; sz13 = z13;
            sz21 = z21; sz22 = z22; sz23 = z23;
            sz31 = z31; sz32 = z32; sz33 = z33;
            // Pass 2 uses the Moon's angles; zcosh and zsinh become cos and sin of the satellite
            // node minus the lunar node angle, by the difference formulas.
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            zcosh = zcoshl * cnodm + zsinhl * snodm;
            zsinh = snodm * zcoshl - cnodm * zsinhl;
            cc = c1l;
        }
    }

    // Mean anomalies of the Moon and the Sun at the epoch; deepPeriodics advances them with kZnl
    // and kZns times t.
    zmol_ = reduceTwoPi(4.7199672 + 0.22997150 * day - gam);
    zmos_ = reduceTwoPi(6.2565837 + 0.017201977 * day);

    // Solar periodic coefficients.
    se2_ = 2.0 * ss1 * ss6;
    se3_ = 2.0 * ss1 * ss7;
    si2_ = 2.0 * ss2 * sz12;
    si3_ = 2.0 * ss2 * (sz13 - sz11);
    sl2_ = -2.0 * ss3 * sz2;
    sl3_ = -2.0 * ss3 * (sz3 - sz1);
    sl4_ = -2.0 * ss3 * (-21.0 - 9.0 * emsq) * kZes;
    sgh2_ = 2.0 * ss4 * sz32;
    sgh3_ = 2.0 * ss4 * (sz33 - sz31);
    sgh4_ = -18.0 * ss4 * kZes;
    sh2_ = -2.0 * ss2 * sz22;
    sh3_ = -2.0 * ss2 * (sz23 - sz21);
    // Lunar periodic coefficients.
    ee2_ = 2.0 * s1 * s6;
    e3_ = 2.0 * s1 * s7;
    xi2_ = 2.0 * s2 * z12;
    xi3_ = 2.0 * s2 * (z13 - z11);
    xl2_ = -2.0 * s3 * z2;
    xl3_ = -2.0 * s3 * (z3 - z1);
    xl4_ = -2.0 * s3 * (-21.0 - 9.0 * emsq) * kZel;
    xgh2_ = 2.0 * s4 * z32;
    xgh3_ = 2.0 * s4 * (z33 - z31);
    xgh4_ = -18.0 * s4 * kZel;
    xh2_ = -2.0 * s2 * z22;
    xh3_ = -2.0 * s2 * (z23 - z21);

    // Secular rates from the Sun and the Moon.
    constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
    constexpr double root22 = 1.7891679e-6, root44 = 7.3636953e-9, root54 = 2.1765803e-9;
    constexpr double root32 = 3.7393792e-7, root52 = 1.1428639e-7;

    irez_ = 0;
    // Mean motions between 0.0034906585 and 0.0052359877 rad/min are periods between 1800 and 1200
    // minutes.
    if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;          // 24-hour resonance
    // 8.26e-3 to 9.24e-3 rad/min is about 761 to 680 minutes, and only for e >= 0.5; the two
    // ranges do not overlap.
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;     // 12-hour resonance

    // Within 5.2359877e-2 rad (3 degrees) of 0 or 180 degrees the node rates are set to zero, and
    // a zero sin i skips the divisions.
    const bool nearEquatorial = inclo_ < 5.2359877e-2 || inclo_ > kPi - 5.2359877e-2;
    const double ses = ss1 * kZns * ss5;
    const double sis = ss2 * kZns * (sz11 + sz13);
    const double sls = -kZns * ss3 * (sz1 + sz3 - 14.0 - 6.0 * emsq);
    const double sghs = ss4 * kZns * (sz31 + sz33 - 6.0);
    double shs = -kZns * ss2 * (sz21 + sz23);
    if (nearEquatorial) shs = 0.0;
    if (sinim != 0.0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;

    // Secular rates per minute, solar part plus lunar part; deepSecular multiplies each by t.
    dedt_ = ses + s1 * kZnl * s5;
    didt_ = sis + s2 * kZnl * (z11 + z13);
    dmdt_ = sls - kZnl * s3 * (z1 + z3 - 14.0 - 6.0 * emsq);
    const double sghl = s4 * kZnl * (z31 + z33 - 6.0);
    double shll = -kZnl * s2 * (z21 + z23);
    if (nearEquatorial) shll = 0.0;
    domdt_ = sgs + sghl;
    dnodt_ = shs;
    if (sinim != 0.0) {
        domdt_ = domdt_ - cosim / sinim * shll;
        dnodt_ = dnodt_ + shll / sinim;
    }

    // Non-resonant orbits stop here, with every resonance coefficient still zero from the reset in
    // init.
    if (irez_ == 0) return;
    const double theta = reduceTwoPi(gsto_);
    // aonv = (n / xke)^(2/3), the inverse of the semi-major axis in Earth radii.
    const double aonv = std::pow(nm / k_.xke, kTwoThirds);

    if (irez_ == 2) {
        // Geopotential resonance of 12-hour orbits.
        const double cosisq = cosim * cosim;
        const double e = ecco_;
        emsq = eccsq;
        const double eoc = e * emsq;
        const double g201 = -0.306 - (e - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        // The g functions are piecewise polynomial fits in e, with breaks at e = 0.65, 0.7 and
        // 0.715.
        if (e <= 0.65) {
            g211 = 3.616 - 13.2470 * e + 16.2900 * emsq;
            g310 = -19.302 + 117.3900 * e - 228.4190 * emsq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e - 214.6334 * emsq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e - 471.0940 * emsq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e - 1629.014 * emsq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e - 5740.032 * emsq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e - 508.738 * emsq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e - 2415.925 * emsq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e - 2366.899 * emsq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e - 7193.992 * emsq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e - 24462.770 * emsq + 12422.520 * eoc;
            if (e > 0.715) g520 = -5149.66 + 29936.92 * e - 54087.36 * emsq + 31324.56 * eoc;
            else g520 = 1464.74 - 4664.75 * e + 3763.64 * emsq;
        }
        if (e < 0.7) {
            g533 = -919.22770 + 4988.6100 * e - 9064.7700 * emsq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e - 8491.4146 * emsq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e - 8624.7700 * emsq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e - 229838.20 * emsq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e - 309468.16 * emsq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e - 242699.48 * emsq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 = 9.84375 * sinim *
                            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                             0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        double temp1 = 3.0 * xno2 * ainv2;
        double temp = temp1 * root22;
        d2201_ = temp * f220 * g201;
        d2211_ = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d3210_ = temp * f321 * g310;
        d3222_ = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2.0 * temp1 * root44;
        d4410_ = temp * f441 * g410;
        d4422_ = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d5220_ = temp * f522 * g520;
        d5232_ = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d5421_ = temp * f542 * g521;
        d5433_ = temp * f543 * g533;
        // Resonance angle of the 12-hour case, M + 2 node - 2 theta; deepSecular integrates it
        // from this value.
        xlamo_ = reduceTwoPi(mo_ + nodeo_ + nodeo_ - theta - theta);
        // Rate of the resonance angle minus the mean motion, so that deepSecular's xldot = xni +
        // xfact_.
        xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - kRptim) - noUnkozai_;
    } else {
        // Synchronous (24-hour) resonance.
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        // del1_ first holds the common factor; del2_ and del3_ must use it before the next line
        // overwrites del1_ with its own coefficient.
        del1_ = 3.0 * nm * nm * aonv * aonv;
        del2_ = 2.0 * del1_ * f220 * g200 * q22;
        del3_ = 3.0 * del1_ * f330 * g300 * q33 * aonv;
        del1_ = del1_ * f311 * g310 * q31 * aonv;
        // Resonance angle of the 24-hour case, M + node + argument of perigee - theta.
        xlamo_ = reduceTwoPi(mo_ + nodeo_ + argpo_ - theta);
        xfact_ = mdot_ + xpidot - kRptim + dmdt_ + domdt_ + dnodt_ - noUnkozai_;
    }
}

// ---------------------------------------------------------------------------
// Deep-space terms during propagation
// ---------------------------------------------------------------------------

void Sgp4Model::deepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                            double& nm) const {
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330, g54 = 4.4108898;
    constexpr double stepp = 720.0, stepn = -720.0, step2 = 259200.0;

    // Sidereal angle at time t, turning at kRptim rad per minute from gsto_.
    const double theta = reduceTwoPi(gsto_ + t * kRptim);
    em = em + dedt_ * t;
    inclm = inclm + didt_ * t;
    argpm = argpm + domdt_ * t;
    nodem = nodem + dnodt_ * t;
    mm = mm + dmdt_ * t;
    if (irez_ == 0) return;

    // Resonance: Euler-Maclaurin integration in 720-minute steps from the epoch.
    double atime = 0.0;
    // The integration always restarts from the epoch, so its cost grows with |t|: ten days (14400
    // min) take 20 steps of 720 minutes.
    double xni = noUnkozai_;
    double xli = xlamo_;
    // The step follows the sign of t; at t = 0 the loop leaves at once with ft = 0.
    const double delt = t > 0.0 ? stepp : stepn;
    double xndt = 0.0, xldot = 0.0, xnddt = 0.0, ft = 0.0;
    for (;;) {
        if (irez_ != 2) {
            // Near-synchronous terms.
            xndt = del1_ * std::sin(xli - fasx2) + del2_ * std::sin(2.0 * (xli - fasx4)) +
                   del3_ * std::sin(3.0 * (xli - fasx6));
            xldot = xni + xfact_;
            xnddt = del1_ * std::cos(xli - fasx2) + 2.0 * del2_ * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * del3_ * std::cos(3.0 * (xli - fasx6));
            xnddt = xnddt * xldot;
        } else {
            // Near half-day terms.
            const double xomi = argpo_ + argpdot_ * atime;
            const double x2omi = xomi + xomi;
            const double x2li = xli + xli;
            xndt = d2201_ * std::sin(x2omi + xli - g22) + d2211_ * std::sin(xli - g22) +
                   d3210_ * std::sin(xomi + xli - g32) + d3222_ * std::sin(-xomi + xli - g32) +
                   d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
                   d5220_ * std::sin(xomi + xli - g52) + d5232_ * std::sin(-xomi + xli - g52) +
                   d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
            xldot = xni + xfact_;
            xnddt = d2201_ * std::cos(x2omi + xli - g22) + d2211_ * std::cos(xli - g22) +
                    d3210_ * std::cos(xomi + xli - g32) + d3222_ * std::cos(-xomi + xli - g32) +
                    d5220_ * std::cos(xomi + xli - g52) + d5232_ * std::cos(-xomi + xli - g52) +
                    2.0 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                           d5421_ * std::cos(xomi + x2li - g54) + d5433_ * std::cos(-xomi + x2li - g54));
            xnddt = xnddt * xldot;
        }
        // Ends when less than one step remains; ft is that remainder.
        if (std::fabs(t - atime) < stepp) {
            ft = t - atime;
            break;
        }
        // Second-order Taylor steps: step2 = 720^2 / 2 = 259200, and xndt and xnddt are the rates
        // of xli's and xni's derivatives.
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime = atime + delt;
    }

    // The last partial step of ft minutes uses the same second-order expansion.
    nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    // Inverts the resonance angle's definition from initDeepSpace to recover the mean anomaly.
    if (irez_ != 1) mm = xl - 2.0 * nodem + 2.0 * theta;
    else mm = xl - nodem - argpm + theta;
    const double dndt = nm - noUnkozai_;
    nm = noUnkozai_ + dndt;
}

void Sgp4Model::deepPeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                              double& mp) const {
    // Solar terms.
    double zm = zmos_ + kZns * t;
    // zf adds the first-order equation of the centre, 2 e sin M, to the mean anomaly.
    double zf = zm + 2.0 * kZes * std::sin(zm);
    double sinzf = std::sin(zf);
    // f2 and f3 are functions of that angle, shared by all the solar amplitudes.
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = se2_ * f2 + se3_ * f3;
    const double sis = si2_ * f2 + si3_ * f3;
    const double sls = sl2_ * f2 + sl3_ * f3 + sl4_ * sinzf;
    const double sghs = sgh2_ * f2 + sgh3_ * f3 + sgh4_ * sinzf;
    const double shs = sh2_ * f2 + sh3_ * f3;
    // Lunar terms.
    zm = zmol_ + kZnl * t;
    // The same for the Moon, with its own eccentricity.
    zf = zm + 2.0 * kZel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = ee2_ * f2 + e3_ * f3;
    const double sil = xi2_ * f2 + xi3_ * f3;
    const double sll = xl2_ * f2 + xl3_ * f3 + xl4_ * sinzf;
    const double sghl = xgh2_ * f2 + xgh3_ * f3 + xgh4_ * sinzf;
    const double shll = xh2_ * f2 + xh3_ * f3;

    // Offsets peo_..pho_ are the values initDeepSpace set to zero.
    const double pe = ses + sel - peo_;
    const double pinc = sis + sil - pinco_;
    const double pl = sls + sll - plo_;
    double pgh = sghs + sghl - pgho_;
    double ph = shs + shll - pho_;
    inclp = inclp + pinc;
    ep = ep + pe;
    const double sinip = std::sin(inclp);
    const double cosip = std::cos(inclp);

    // From 0.2 rad up the node and perigee corrections divide by sin i directly; below, Lyddane's
    // form avoids that division.
    if (inclp >= 0.2) {
        // Apply the periodics directly.
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        argpp = argpp + pgh;
        nodep = nodep + ph;
        mp = mp + pl;
    } else {
        // Lyddane's modification for low inclinations.
        const double sinop = std::sin(nodep);
        const double cosop = std::cos(nodep);
        // Perturbs sin i sin node and sin i cos node as a vector, whose atan2 is the new node.
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        nodep = reduceTwoPi(nodep);
        // The AFSPC mode keeps the reduced node non-negative.
        if (nodep < 0.0 && mode_ == Sgp4Mode::afspc) nodep = nodep + kTwoPi;
        double xls = mp + argpp + cosip * nodep;
        const double dls = pl + pgh - pinc * nodep * sinip;
        xls = xls + dls;
        xls = reduceTwoPi(xls);
        const double xnoh = nodep;
        nodep = std::atan2(alfdp, betdp);
        if (nodep < 0.0 && mode_ == Sgp4Mode::afspc) nodep = nodep + kTwoPi;
        // atan2 returns (-pi, pi]; the new node is moved by a turn so it stays within pi of the
        // old one.
        if (std::fabs(xnoh - nodep) > kPi) {
            if (nodep < xnoh) nodep = nodep + kTwoPi;
            else nodep = nodep - kTwoPi;
        }
        mp = mp + pl;
        // The argument of perigee follows from the perturbed mean longitude xls.
        argpp = xls - mp - cosip * nodep;
    }
}

// ---------------------------------------------------------------------------
// Propagation
// ---------------------------------------------------------------------------

std::int32_t Sgp4Model::propagate(double t, Sgp4State& state) const {
    // Converts Earth radii per time unit to km/s: re * xke is km per minute, divided by 60.
    const double vkmpersec = k_.radiusEarthKm * k_.xke / 60.0;

    // Secular gravity and atmospheric drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    // The node drifts quadratically in t through the drag coefficient nodecf_.
    double nodem = nodedf + nodecf_ * t2;
    // tempa scales the semi-major axis as tempa^2, tempe lowers the eccentricity and templ adds to
    // the mean anomaly through noUnkozai_ * templ.
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;

    if (!simplified_) {
        const double delomg = omgcof_ * t;
        const double sinXmdf = std::sin(xmdf);
        const double cosXmdf = std::cos(xmdf);
        const double delmBase = 1.0 + eta_ * cosXmdf;
        const double delm = xmcof_ * (delmBase * delmBase * delmBase - delmo_);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        double sinMm = 0.0, cosMm = 0.0;
        // Sine of xmdf + temp by turning xmdf's sine and cosine, avoiding another sin call for a
        // usually small temp.
        turnAngle(sinXmdf, cosXmdf, temp, sinMm, cosMm);
        tempe = tempe + bstar_ * cc5_ * (sinMm - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }

    double nm = noUnkozai_;
    double em = ecco_;
    double inclm = inclo_;
    // deepSecular adds the lunar-solar secular rates and, for resonant orbits, replaces nm and mm.
    if (method_ == 'd') deepSecular(t, em, argpm, inclm, mm, nodem, nm);

    // Checked before the power and square root that need a positive mean motion.
    if (nm <= 0.0) return kSgp4MeanMotion;
    // Near the Earth nm is the epoch's mean motion: its (xke/n)^(2/3) is kept.
    const double aOfN = method_ == 'd' ? std::pow(k_.xke / nm, kTwoThirds) : aOfMeanMotion_;
    const double am = aOfN * tempa * tempa;
    // Mean motion consistent with the decayed semi-major axis, by Kepler's third law.
    nm = k_.xke / (am * std::sqrt(am));
    em = em - tempe;
    if (em >= 1.0 || em < -0.001) return kSgp4MeanEccentricity;
    // Values in [-0.001, 1e-6) are raised to 1e-6.
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + noUnkozai_ * templ;
    double xlm = mm + argpm + nodem;

    nodem = reduceTwoPi(nodem);
    argpm = reduceTwoPi(argpm);
    xlm = reduceTwoPi(xlm);
    // The mean anomaly is rebuilt from the separately reduced angles, so all three stay within a
    // turn.
    mm = reduceTwoPi(xlm - argpm - nodem);

    // Lunar-solar periodics.
    double ep = em;
    double xincp = inclm;
    double argpp = argpm;
    double nodep = nodem;
    double mp = mm;
    // Near-Earth orbits use the epoch inclination's terms; the deep-space branch recomputes them
    // from the perturbed inclination.
    double sinip = sinio_;
    double cosip = cosio_;
    double aycof = aycof_;
    double xlcof = xlcof_;
    double con41 = con41_;
    double x1mth2 = x1mth2_;
    double x7thm1 = x7thm1_;
    if (method_ == 'd') {
        deepPeriodics(t, ep, xincp, nodep, argpp, mp);
        // A negative inclination is turned positive by adding pi to the node and subtracting pi
        // from the argument of perigee.
        if (xincp < 0.0) {
            xincp = -xincp;
            nodep = nodep + kPi;
            argpp = argpp - kPi;
        }
        if (ep < 0.0 || ep > 1.0) return kSgp4PerturbedEccentricity;
        sinip = std::sin(xincp);
        cosip = std::cos(xincp);
        aycof = -0.5 * k_.j3oj2 * sinip;
        const double onePlusCos = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : kRetrogradeDivisor;
        xlcof = -0.25 * k_.j3oj2 * sinip * (3.0 + 5.0 * cosip) / onePlusCos;
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }

    // Long-period periodics.
    const double axnl = ep * std::cos(argpp);
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the equinoctial variables.
    const double u = reduceTwoPi(xl - nodep);
    double eo1 = u;
    double tem5 = 9999.9;
    double sineo1 = std::sin(eo1);
    double coseo1 = std::cos(eo1);
    // At most 10 iterations, stopping when the correction is below 1e-12; each correction is
    // clipped to 0.95 rad.
    for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
        if (ktr > 1) {  // sine and cosine of eo1 after the step tem5
            if (std::fabs(tem5) < 1e-2) {
                // The last correction is small, so the sine and cosine are advanced by it instead
                // of recomputed.
                turnAngle(sineo1, coseo1, tem5, sineo1, coseo1);
            } else {
                sineo1 = std::sin(eo1);
                coseo1 = std::cos(eo1);
            }
        }
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
    }

    // Short-period preliminary quantities.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // A negative semi-latus rectum stops before the square roots below.
    if (pl < 0.0) return kSgp4SemiLatusRectum;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    // Sine and cosine of the argument of latitude; unitU renormalises them before they are turned.
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    const double unitU = 1.0 / std::sqrt(sinu * sinu + cosu * cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * k_.j2 * temp;
    const double temp2 = temp1 * temp;

    // Short-period periodics.
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    const double dsu = -0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double dinc = 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / k_.xke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / k_.xke;

    // Orientation vectors.
    // su = atan2(sinu, cosu) + dsu and xinc = xincp + dinc, by turning.
    double sinsu = 0.0, cossu = 0.0, sini = 0.0, cosi = 0.0;
    turnAngle(sinu * unitU, cosu * unitU, dsu, sinsu, cossu);
    turnAngle(sinip, cosip, dinc, sini, cosi);
    const double snod = std::sin(xnode);
    const double cnod = std::cos(xnode);
    // u is the unit position vector and v the unit vector along the track, from node, inclination
    // and argument of latitude.
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;

    // Position in km and velocity in km/s.
    const Vec3 r{mrt * ux * k_.radiusEarthKm, mrt * uy * k_.radiusEarthKm, mrt * uz * k_.radiusEarthKm};
    const Vec3 v{(mvt * ux + rvdot * vx) * vkmpersec, (mvt * uy + rvdot * vy) * vkmpersec,
                 (mvt * uz + rvdot * vz) * vkmpersec};
    // A radius below one Earth radius: the satellite has decayed.
    if (mrt < 1.0) return kSgp4Decayed;
    // state is written only on success; on any error it keeps its earlier contents.
    state.r = r;
    state.v = v;
    return 0;
}

}  // namespace navlo
