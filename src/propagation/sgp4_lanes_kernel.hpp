// Body of the SGP4/SDP4 lane kernel, shared by the AVX2 and AVX-512
// translation units. Each includes it inside a namespace of its own (so that
// nothing compiled for one instruction set is shared with another) after
// defining (directly, or for two vectors at once by sgp4_lanes_pair.hpp):
//   kWidth                 lanes per vector
//   V, I                   vectors of kWidth doubles and of kWidth 64-bit integers
//   vsqrt, vround, vtrunc  square root, round to nearest, round towards zero
//   vfma                   a * b + c with one rounding
//   vmin, vmax             lane minimum / maximum; a NaN in the second operand
//                          is returned (as minpd / maxpd do)
//   anyOf, allOf           whether any / every lane of a comparison is true
//   select, selectI        mask ? a : b lane by lane, for V and for I
// The steps follow the scalar model (sgp4.cpp); the branches of the scalar code
// become lane masks, and a branch is only computed when one lane takes it. Where
// only rounding changes (series by Horner's rule with fused multiply-adds, one
// reciprocal of r for three divisions) the vector code takes the shorter form;
// the residual of Kepler's equation keeps the scalar order, since it decides
// when the iteration stops.
//
// No header of the standard library may be included here: its inline functions
// would be compiled for this instruction set and could be merged with the
// baseline ones at link time.
// NOLINTBEGIN(readability-identifier-naming)

inline V splat(double x) { return V{} + x; }
inline I splatI(long long x) { return I{} + x; }
inline V load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
inline V vabs(V x) { return (V)((I)x & splatI(0x7fffffffffffffffLL)); }

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kZns = 1.19459e-5;
constexpr double kZes = 0.01675;
constexpr double kZnl = 1.5835218e-4;
constexpr double kZel = 0.05490;
constexpr double kRptim = 4.37526908801129966e-3;
// Largest argument the vector sine and cosine take (the reduction by pi/2 is
// exact below 2^20 quarter turns); larger ones leave the lane to the scalar model.
constexpr double kSinCosLimit = 1.0e6;
// Coefficients of the series of the small turns: sin d and cos d to d^7 and
// d^6 (the scalar model's nested form, written out for Horner's rule).
constexpr double kSin3 = -1.0 / 6.0, kSin5 = 1.0 / 120.0, kSin7 = -1.0 / 5040.0;
constexpr double kCos2 = -1.0 / 2.0, kCos4 = 1.0 / 24.0, kCos6 = -1.0 / 720.0;

// fmod(x, 2 pi) as in the scalar model (exact for |x| < 4e8; larger arguments
// are flagged in `outOfRange`). The remainder of |x| takes the sign of x, as
// the scalar model's does (its steps are symmetric in the sign); the products
// of k with the head and tail of 2 pi are exact, so the fused forms round
// as the scalar subtractions do.
inline V reduceTwoPi(V x, I& outOfRange) {
    constexpr double head = 0x1.921fb5p+2;
    constexpr double tail = 0x1.110b46p-24;
    constexpr double inverse = 1.0 / kTwoPi;
    const V ax = vabs(x);
    outOfRange |= !(ax < splat(4.0e8));
    const V k = vtrunc(ax * inverse);
    V r = vfma(-k, splat(tail), vfma(-k, splat(head), ax));
    r = select(r < splat(0.0), r + kTwoPi, select(r >= splat(kTwoPi), r - kTwoPi, r));
    return (V)((I)r ^ ((I)x & splatI(static_cast<long long>(0x8000000000000000ULL))));
}

// Sine and cosine: reduction by pi/2 in three parts, then the minimax
// polynomials of the sine and cosine on [-pi/4, pi/4] (error below one unit
// in the last place).
inline void vsincos(V x, V& s, V& c, I& outOfRange) {
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double pio2Part1 = 1.57079632673412561417e+00;  // first 33 bits of pi/2
    constexpr double pio2Part2 = 6.07710050630396597660e-11;  // next 33 bits
    constexpr double pio2Part3 = 2.02226624871116645580e-21;  // next 33 bits
    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
    constexpr double integerShift = 6755399441055744.0;  // 1.5 * 2^52
    outOfRange |= !(vabs(x) < splat(kSinCosLimit));
    const V k = vround(x * twoOverPi);
    V r = vfma(-k, splat(pio2Part1), x);
    r = vfma(-k, splat(pio2Part2), r);
    r = vfma(-k, splat(pio2Part3), r);
    const V z = r * r;
    const V sinPoly = vfma(z, vfma(z, vfma(z, vfma(z, splat(s6), splat(s5)), splat(s4)), splat(s3)), splat(s2));
    const V sinR = vfma(z * r, vfma(z, sinPoly, splat(s1)), r);
    const V cosPoly =
        z * vfma(z, vfma(z, vfma(z, vfma(z, vfma(z, splat(c6), splat(c5)), splat(c4)), splat(c3)), splat(c2)),
                 splat(c1));
    const V halfZ = 0.5 * z;
    const V w = 1.0 - halfZ;
    const V cosR = w + (((1.0 - w) - halfZ) + z * cosPoly);
    const I quadrant = (I)(k + integerShift);  // low bits: k mod 4
    const I odd = (quadrant & splatI(1)) != I{};
    const V sinAbs = select(odd, cosR, sinR);
    const V cosAbs = select(odd, sinR, cosR);
    s = (V)((I)sinAbs ^ ((quadrant & splatI(2)) << 62));
    c = (V)((I)cosAbs ^ (((quadrant + splatI(1)) & splatI(2)) << 62));
}

// Sine and cosine of a small turn d (|d| < 0.01) by the series, each a chain of
// three fused multiply-adds (the error stays below 1e-20, as the scalar form's).
inline void smallTurn(V d, V& sd, V& cd) {
    const V d2 = d * d;
    sd = vfma(d * d2, vfma(d2, vfma(d2, splat(kSin7), splat(kSin5)), splat(kSin3)), d);
    cd = vfma(d2, vfma(d2, vfma(d2, splat(kCos6), splat(kCos4)), splat(kCos2)), splat(1.0));
}

// Arc tangent: reduction to |x| <= 0.66 and a rational approximation
// (relative error about 2e-16).
inline V vatan(V x) {
    constexpr double tan3PiOver8 = 2.41421356237309504880;
    constexpr double moreBits = 6.123233995736765886130e-17;
    constexpr double p0 = -8.750608600031904122785e-01, p1 = -1.615753718733365076637e+01,
                     p2 = -7.500855792314704667340e+01, p3 = -1.228866684490136173410e+02,
                     p4 = -6.485021904942025371773e+01;
    constexpr double q0 = 2.485846490142306297962e+01, q1 = 1.650270098316988542046e+02,
                     q2 = 4.328810604912902668951e+02, q3 = 4.853903996359136964868e+02,
                     q4 = 1.945506571482613964425e+02;
    const I signBit = (I)x & splatI(static_cast<long long>(0x8000000000000000ULL));
    const V ax = vabs(x);
    const I big = ax > splat(tan3PiOver8);
    const I middle = ~big & (ax > splat(0.66));
    const V base = select(big, splat(kPi / 2.0), select(middle, splat(kPi / 4.0), splat(0.0)));
    const V extra = select(big, splat(moreBits), select(middle, splat(0.5 * moreBits), splat(0.0)));
    const V xr = select(big, -1.0 / ax, select(middle, (ax - 1.0) / (ax + 1.0), ax));
    const V z = xr * xr;
    const V p = vfma(vfma(vfma(vfma(splat(p0), z, splat(p1)), z, splat(p2)), z, splat(p3)), z, splat(p4));
    const V q = vfma(vfma(vfma(vfma(z + q0, z, splat(q1)), z, splat(q2)), z, splat(q3)), z, splat(q4));
    const V y = base + ((xr * (z * p / q) + xr) + extra);
    return (V)((I)y ^ signBit);
}

inline V vatan2(V y, V x) {
    const V t = vatan(y / x);
    const V turn = select(y >= splat(0.0), splat(kPi), splat(-kPi));
    return select(x < splat(0.0), t + turn, t);
}

// Sine and cosine of (the angle with sine s and cosine c) + d, as the scalar
// turnAngle: the series for |d| < 0.01, the full sine and cosine otherwise.
inline void turnAngle(V s, V c, V d, V& sOut, V& cOut, I& outOfRange) {
    V sd, cd;
    smallTurn(d, sd, cd);
    const I large = !(vabs(d) < splat(1e-2));
    if (anyOf(large)) {
        V sLarge, cLarge;
        vsincos(select(large, d, splat(0.0)), sLarge, cLarge, outOfRange);
        sd = select(large, sLarge, sd);
        cd = select(large, cLarge, cd);
    }
    sOut = vfma(s, cd, c * sd);
    cOut = vfma(c, cd, -(s * sd));
}

// (q)^(2/3) for q near 1: Newton steps without division on z = (q^2)^(-1/3),
// then q^2 z^2; lanes with q outside [0.9, 1.1] are flagged. From the start
// 1 - (q^2 - 1) / 3 the error is below 1e-2 and squares with every step, so
// four steps leave only rounding (a few units in the last place).
inline V twoThirdsPowerNearOne(V q, I& outOfRange) {
    constexpr double third = 1.0 / 3.0;
    outOfRange |= !(vabs(q - 1.0) < splat(0.1));
    const V square = q * q;
    V z = vfma(square - 1.0, splat(-third), splat(1.0));
    for (int step = 0; step < 4; ++step) {
        const V residual = vfma(-square * z, z * z, splat(1.0));  // 1 - q^2 z^3
        z = vfma(z * residual, splat(third), z);
    }
    return square * z * z;
}

inline void deepSecular(const double* b, V t, V& em, V& argpm, V& inclm, V& mm, V& nodem, V& nm,
                        I deepLanes, I& outOfRange) {
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330, g54 = 4.4108898;
    constexpr double stepp = 720.0, stepn = -720.0, step2 = 259200.0;
    auto c = [b](int row) { return load(b + row * kWidth); };

    const V theta = reduceTwoPi(c(kGsto) + t * kRptim, outOfRange);
    em = select(deepLanes, em + c(kDedt) * t, em);
    inclm = select(deepLanes, inclm + c(kDidt) * t, inclm);
    argpm = select(deepLanes, argpm + c(kDomdt) * t, argpm);
    nodem = select(deepLanes, nodem + c(kDnodt) * t, nodem);
    mm = select(deepLanes, mm + c(kDmdt) * t, mm);
    const V irez = c(kIrez);
    const I resonant = deepLanes & (irez != splat(0.0));
    if (!anyOf(resonant)) return;
    const I halfDay = resonant & (irez == splat(2.0));
    const I synchronous = resonant & (irez == splat(1.0));

    const V noUnkozai = c(kNoUnkozai);
    const V xfact = c(kXfact);
    V atime = splat(0.0);
    V xni = noUnkozai;
    V xli = c(kXlamo);
    const V delt = select(t > splat(0.0), splat(stepp), splat(stepn));
    V xndt{}, xldot{}, xnddt{}, ft{};
    I running = resonant;  // lanes still stepping
    for (;;) {
        V ndt = splat(0.0), nddt = splat(0.0);
        if (anyOf(running & synchronous)) {
            V s1, c1, s2, c2, s3, c3;
            vsincos(xli - fasx2, s1, c1, outOfRange);
            vsincos(2.0 * (xli - fasx4), s2, c2, outOfRange);
            vsincos(3.0 * (xli - fasx6), s3, c3, outOfRange);
            const V del1 = c(kDel1), del2 = c(kDel2), del3 = c(kDel3);
            const V n = del1 * s1 + del2 * s2 + del3 * s3;
            const V nn = del1 * c1 + 2.0 * del2 * c2 + 3.0 * del3 * c3;
            ndt = select(synchronous, n, ndt);
            nddt = select(synchronous, nn, nddt);
        }
        if (anyOf(running & halfDay)) {
            const V xomi = c(kArgpo) + c(kArgpdot) * atime;
            const V x2omi = xomi + xomi;
            const V x2li = xli + xli;
            V sa, ca, sb, cb, sc, cc, sd, cd, se, ce, sf, cf, sg, cg, sh, ch, si, ci, sj, cj;
            vsincos(x2omi + xli - g22, sa, ca, outOfRange);
            vsincos(xli - g22, sb, cb, outOfRange);
            vsincos(xomi + xli - g32, sc, cc, outOfRange);
            vsincos(-xomi + xli - g32, sd, cd, outOfRange);
            vsincos(x2omi + x2li - g44, se, ce, outOfRange);
            vsincos(x2li - g44, sf, cf, outOfRange);
            vsincos(xomi + xli - g52, sg, cg, outOfRange);
            vsincos(-xomi + xli - g52, sh, ch, outOfRange);
            vsincos(xomi + x2li - g54, si, ci, outOfRange);
            vsincos(-xomi + x2li - g54, sj, cj, outOfRange);
            const V d2201 = c(kD2201), d2211 = c(kD2211), d3210 = c(kD3210), d3222 = c(kD3222);
            const V d4410 = c(kD4410), d4422 = c(kD4422), d5220 = c(kD5220), d5232 = c(kD5232);
            const V d5421 = c(kD5421), d5433 = c(kD5433);
            const V n = d2201 * sa + d2211 * sb + d3210 * sc + d3222 * sd + d4410 * se + d4422 * sf +
                        d5220 * sg + d5232 * sh + d5421 * si + d5433 * sj;
            const V nn = d2201 * ca + d2211 * cb + d3210 * cc + d3222 * cd + d5220 * cg + d5232 * ch +
                         2.0 * (d4410 * ce + d4422 * cf + d5421 * ci + d5433 * cj);
            ndt = select(halfDay, n, ndt);
            nddt = select(halfDay, nn, nddt);
        }
        const V ldot = xni + xfact;
        nddt = nddt * ldot;
        xndt = select(running, ndt, xndt);
        xldot = select(running, ldot, xldot);
        xnddt = select(running, nddt, xnddt);
        const I arrived = running & (vabs(t - atime) < splat(stepp));
        ft = select(arrived, t - atime, ft);
        running = running & ~arrived;
        if (!anyOf(running)) break;
        xli = select(running, xli + ldot * delt + ndt * step2, xli);
        xni = select(running, xni + ndt * delt + nddt * step2, xni);
        atime = select(running, atime + delt, atime);
    }

    V n = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const V xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    const V m = select(synchronous, xl - nodem - argpm + theta, xl - 2.0 * nodem + 2.0 * theta);
    mm = select(resonant, m, mm);
    const V dndt = n - noUnkozai;
    n = noUnkozai + dndt;
    nm = select(resonant, n, nm);
}

inline void deepPeriodics(const double* b, V t, V& ep, V& inclp, V& nodep, V& argpp, V& mp, I& outOfRange) {
    auto c = [b](int row) { return load(b + row * kWidth); };
    // Solar terms.
    V zm = c(kZmos) + kZns * t;
    V sinZm, cosZm, sinzf, coszf;
    vsincos(zm, sinZm, cosZm, outOfRange);
    V zf = zm + 2.0 * kZes * sinZm;
    vsincos(zf, sinzf, coszf, outOfRange);
    V f2 = 0.5 * sinzf * sinzf - 0.25;
    V f3 = -0.5 * sinzf * coszf;
    const V ses = c(kSe2) * f2 + c(kSe3) * f3;
    const V sis = c(kSi2) * f2 + c(kSi3) * f3;
    const V sls = c(kSl2) * f2 + c(kSl3) * f3 + c(kSl4) * sinzf;
    const V sghs = c(kSgh2) * f2 + c(kSgh3) * f3 + c(kSgh4) * sinzf;
    const V shs = c(kSh2) * f2 + c(kSh3) * f3;
    // Lunar terms.
    zm = c(kZmol) + kZnl * t;
    vsincos(zm, sinZm, cosZm, outOfRange);
    zf = zm + 2.0 * kZel * sinZm;
    vsincos(zf, sinzf, coszf, outOfRange);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * coszf;
    const V sel = c(kEe2) * f2 + c(kE3) * f3;
    const V sil = c(kXi2) * f2 + c(kXi3) * f3;
    const V sll = c(kXl2) * f2 + c(kXl3) * f3 + c(kXl4) * sinzf;
    const V sghl = c(kXgh2) * f2 + c(kXgh3) * f3 + c(kXgh4) * sinzf;
    const V shll = c(kXh2) * f2 + c(kXh3) * f3;

    const V pe = ses + sel - c(kPeo);
    const V pinc = sis + sil - c(kPinco);
    const V pl = sls + sll - c(kPlo);
    V pgh = sghs + sghl - c(kPgho);
    V ph = shs + shll - c(kPho);
    inclp = inclp + pinc;
    ep = ep + pe;
    V sinip, cosip;
    vsincos(inclp, sinip, cosip, outOfRange);

    const I direct = inclp >= splat(0.2);
    // Periodics applied directly.
    const V phDirect = ph / sinip;
    const V argppDirect = argpp + (pgh - cosip * phDirect);
    const V nodepDirect = nodep + phDirect;
    if (!allOf(direct)) {
        // Lyddane's modification for low inclinations.
        const I afspc = c(kAfspcMode) != splat(0.0);
        V sinop, cosop;
        vsincos(nodep, sinop, cosop, outOfRange);
        V alfdp = sinip * sinop;
        V betdp = sinip * cosop;
        const V dalf = ph * cosop + pinc * cosip * sinop;
        const V dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        V node = reduceTwoPi(nodep, outOfRange);
        node = select((node < splat(0.0)) & afspc, node + kTwoPi, node);
        V xls = mp + argpp + cosip * node;
        const V dls = pl + pgh - pinc * node * sinip;
        xls = xls + dls;
        xls = reduceTwoPi(xls, outOfRange);
        const V xnoh = node;
        node = vatan2(alfdp, betdp);
        node = select((node < splat(0.0)) & afspc, node + kTwoPi, node);
        const I wrapped = vabs(xnoh - node) > splat(kPi);
        node = select(wrapped & (node < xnoh), node + kTwoPi, select(wrapped, node - kTwoPi, node));
        const V mpLyddane = mp + pl;
        const V argppLyddane = xls - mpLyddane - cosip * node;
        argpp = select(direct, argppDirect, argppLyddane);
        nodep = select(direct, nodepDirect, node);
    } else {
        argpp = argppDirect;
        nodep = nodepDirect;
    }
    mp = mp + pl;
}

// Propagates one block; see propagateBlockAvx2 in sgp4_lanes.hpp.
inline unsigned propagateBlock(const double* b, const double* minutes, double* states, int* codes) {
    auto c = [b](int row) { return load(b + row * kWidth); };
    const V t = load(minutes);
    const V radiusEarthKm = c(kRadiusEarthKm);
    const V xke = c(kXke);
    const V j2 = c(kJ2);
    const V j3oj2 = c(kJ3oj2);
    const V vkmpersec = radiusEarthKm * xke / 60.0;
    const I deep = c(kDeepSpace) != splat(0.0);
    const I full = c(kSimplified) == splat(0.0);
    I outOfRange = I{};
    I code = I{};  // first error of each lane, 0 when none
    auto fail = [&code](I condition, long long value) {
        code = selectI((code == I{}) & condition, splatI(value), code);
    };

    // Secular gravity and atmospheric drag.
    const V bstar = c(kBstar);
    const V noUnkozai = c(kNoUnkozai);
    const V xmdf = c(kMo) + c(kMdot) * t;
    const V argpdf = c(kArgpo) + c(kArgpdot) * t;
    const V nodedf = c(kNodeo) + c(kNodedot) * t;
    V argpm = argpdf;
    V mm = xmdf;
    const V t2 = t * t;
    V nodem = nodedf + c(kNodecf) * t2;
    V tempa = 1.0 - c(kCc1) * t;
    V tempe = bstar * c(kCc4) * t;
    V templ = c(kT2cof) * t2;
    if (anyOf(full)) {
        const V delomg = c(kOmgcof) * t;
        V sinXmdf, cosXmdf;
        vsincos(xmdf, sinXmdf, cosXmdf, outOfRange);
        const V delmBase = 1.0 + c(kEta) * cosXmdf;
        const V delm = c(kXmcof) * (delmBase * delmBase * delmBase - c(kDelmo));
        const V temp = delomg + delm;
        const V t3 = t2 * t;
        const V t4 = t3 * t;
        V sinMm, cosMm;
        turnAngle(sinXmdf, cosXmdf, temp, sinMm, cosMm, outOfRange);
        mm = select(full, xmdf + temp, mm);
        argpm = select(full, argpdf - temp, argpm);
        tempa = select(full, tempa - c(kD2) * t2 - c(kD3) * t3 - c(kD4) * t4, tempa);
        tempe = select(full, tempe + bstar * c(kCc5) * (sinMm - c(kSinmao)), tempe);
        templ = select(full, templ + c(kT3cof) * t3 + t4 * (c(kT4cof) + t * c(kT5cof)), templ);
    }

    V nm = noUnkozai;
    V em = c(kEcco);
    V inclm = c(kInclo);
    const bool anyDeep = anyOf(deep);
    if (anyDeep) deepSecular(b, t, em, argpm, inclm, mm, nodem, nm, deep, outOfRange);

    fail(nm <= splat(0.0), 2);
    V aOfN = c(kAOfMeanMotion);
    if (anyDeep) aOfN = select(deep, aOfN * twoThirdsPowerNearOne(noUnkozai / nm, outOfRange), aOfN);
    const V am = aOfN * tempa * tempa;
    nm = xke / (am * vsqrt(am));
    em = em - tempe;
    fail((em >= splat(1.0)) | (em < splat(-0.001)), 1);
    em = select(em < splat(1.0e-6), splat(1.0e-6), em);
    mm = mm + noUnkozai * templ;
    V xlm = mm + argpm + nodem;
    nodem = reduceTwoPi(nodem, outOfRange);
    argpm = reduceTwoPi(argpm, outOfRange);
    xlm = reduceTwoPi(xlm, outOfRange);
    mm = reduceTwoPi(xlm - argpm - nodem, outOfRange);

    // Lunar-solar periodics.
    V ep = em;
    V xincp = inclm;
    V argpp = argpm;
    V nodep = nodem;
    V mp = mm;
    V sinip = c(kSinio);
    V cosip = c(kCosio);
    V aycof = c(kAycof);
    V xlcof = c(kXlcof);
    V con41 = c(kCon41);
    V x1mth2 = c(kX1mth2);
    V x7thm1 = c(kX7thm1);
    if (anyDeep) {
        V dEp = ep, dIncl = xincp, dNode = nodep, dArgp = argpp, dM = mp;
        deepPeriodics(b, t, dEp, dIncl, dNode, dArgp, dM, outOfRange);
        const I negative = dIncl < splat(0.0);
        dIncl = select(negative, -dIncl, dIncl);
        dNode = select(negative, dNode + kPi, dNode);
        dArgp = select(negative, dArgp - kPi, dArgp);
        fail(deep & ((dEp < splat(0.0)) | (dEp > splat(1.0))), 3);
        V dSin, dCos;
        vsincos(dIncl, dSin, dCos, outOfRange);
        const V onePlusCos = select(vabs(dCos + 1.0) > splat(1.5e-12), 1.0 + dCos, splat(1.5e-12));
        const V cosisq = dCos * dCos;
        ep = select(deep, dEp, ep);
        xincp = select(deep, dIncl, xincp);
        nodep = select(deep, dNode, nodep);
        argpp = select(deep, dArgp, argpp);
        mp = select(deep, dM, mp);
        sinip = select(deep, dSin, sinip);
        cosip = select(deep, dCos, cosip);
        aycof = select(deep, -0.5 * j3oj2 * dSin, aycof);
        xlcof = select(deep, -0.25 * j3oj2 * dSin * (3.0 + 5.0 * dCos) / onePlusCos, xlcof);
        con41 = select(deep, 3.0 * cosisq - 1.0, con41);
        x1mth2 = select(deep, 1.0 - cosisq, x1mth2);
        x7thm1 = select(deep, 7.0 * cosisq - 1.0, x7thm1);
    }

    // Long-period periodics.
    V sinArgpp, cosArgpp;
    vsincos(argpp, sinArgpp, cosArgpp, outOfRange);
    const V axnl = ep * cosArgpp;
    V temp = 1.0 / (am * (1.0 - ep * ep));
    const V aynl = ep * sinArgpp + temp * aycof;
    const V xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the equinoctial variables.
    const V u = reduceTwoPi(xl - nodep, outOfRange);
    V eo1 = u;
    V tem5 = splat(9999.9);
    V sineo1, coseo1;
    vsincos(eo1, sineo1, coseo1, outOfRange);
    I iterating = I{} == I{};
    for (int ktr = 1; ktr <= 10; ++ktr) {
        iterating = iterating & (vabs(tem5) >= splat(1.0e-12));
        if (!anyOf(iterating)) break;
        if (ktr > 1) {
            // A small step turns the sine and cosine by the series; after a
            // large one the scalar model takes the full sine and cosine of eo1.
            V sd, cd;
            smallTurn(tem5, sd, cd);
            V sNew = vfma(sineo1, cd, coseo1 * sd);
            V cNew = vfma(coseo1, cd, -(sineo1 * sd));
            const I large = !(vabs(tem5) < splat(1e-2));
            if (anyOf(iterating & large)) {
                V sFull, cFull;
                vsincos(eo1, sFull, cFull, outOfRange);
                sNew = select(large, sFull, sNew);
                cNew = select(large, cFull, cNew);
            }
            sineo1 = select(iterating, sNew, sineo1);
            coseo1 = select(iterating, cNew, coseo1);
        }
        const V slope = vfma(-sineo1, aynl, vfma(-coseo1, axnl, splat(1.0)));
        // The residual in the scalar model's order: its rounding decides when
        // the iteration stops, and one step more or less moves the state by up
        // to 1e-12 of the radius.
        V step = (u - aynl * coseo1 + axnl * sineo1 - eo1) / slope;
        // The scalar model's limit of |step| to 0.95 (a NaN passes, as there).
        step = vmin(splat(0.95), vmax(splat(-0.95), step));
        tem5 = select(iterating, step, tem5);
        eo1 = select(iterating, eo1 + step, eo1);
    }

    // Short-period preliminary quantities.
    const V ecose = axnl * coseo1 + aynl * sineo1;
    const V esine = axnl * sineo1 - aynl * coseo1;
    const V el2 = axnl * axnl + aynl * aynl;
    const V pl = am * (1.0 - el2);
    fail(pl < splat(0.0), 4);
    const V rl = am * (1.0 - ecose);
    // One division by rl and one square root fewer than the scalar model's
    // expressions (sqrt(pl) = sqrt(am) betal); they differ by rounding only.
    const V inverseRl = 1.0 / rl;
    const V sqrtAm = vsqrt(am);
    const V betal = vsqrt(1.0 - el2);
    const V rdotl = sqrtAm * esine * inverseRl;
    const V rvdotl = sqrtAm * betal * inverseRl;
    temp = esine / (1.0 + betal);
    const V amOverRl = am * inverseRl;
    const V sinu = amOverRl * (sineo1 - aynl - axnl * temp);
    const V cosu = amOverRl * (coseo1 - axnl + aynl * temp);
    const V unitU = 1.0 / vsqrt(sinu * sinu + cosu * cosu);
    const V sin2u = (cosu + cosu) * sinu;
    const V cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const V temp1 = 0.5 * j2 * temp;
    const V temp2 = temp1 * temp;

    // Short-period periodics.
    const V mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    const V dsu = -0.25 * temp2 * x7thm1 * sin2u;
    const V xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const V dinc = 1.5 * temp2 * cosip * sinip * cos2u;
    const V inverseXke = 1.0 / xke;
    const V mvt = rdotl - nm * temp1 * x1mth2 * sin2u * inverseXke;
    const V rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) * inverseXke;

    // Orientation vectors.
    V sinsu, cossu, sini, cosi, snod, cnod;
    turnAngle(sinu * unitU, cosu * unitU, dsu, sinsu, cossu, outOfRange);
    turnAngle(sinip, cosip, dinc, sini, cosi, outOfRange);
    vsincos(xnode, snod, cnod, outOfRange);
    const V xmx = -snod * cosi;
    const V xmy = cnod * cosi;
    const V ux = xmx * sinsu + cnod * cossu;
    const V uy = xmy * sinsu + snod * cossu;
    const V uz = sini * sinsu;
    const V vx = xmx * cossu - cnod * sinsu;
    const V vy = xmy * cossu - snod * sinsu;
    const V vz = sini * cossu;
    fail(mrt < splat(1.0), 6);

    store(states + 0 * kWidth, mrt * ux * radiusEarthKm);
    store(states + 1 * kWidth, mrt * uy * radiusEarthKm);
    store(states + 2 * kWidth, mrt * uz * radiusEarthKm);
    store(states + 3 * kWidth, (mvt * ux + rvdot * vx) * vkmpersec);
    store(states + 4 * kWidth, (mvt * uy + rvdot * vy) * vkmpersec);
    store(states + 5 * kWidth, (mvt * uz + rvdot * vz) * vkmpersec);
    long long codeLanes[kWidth];
    long long rangeLanes[kWidth];
    __builtin_memcpy(codeLanes, &code, sizeof code);
    __builtin_memcpy(rangeLanes, &outOfRange, sizeof outOfRange);
    unsigned scalarLanes = 0;
    for (int lane = 0; lane < kWidth; ++lane) {
        codes[lane] = static_cast<int>(codeLanes[lane]);
        if (rangeLanes[lane] != 0) scalarLanes |= 1u << lane;
    }
    return scalarLanes;
}

// NOLINTEND(readability-identifier-naming)
