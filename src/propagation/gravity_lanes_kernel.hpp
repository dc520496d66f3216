// Body of the spherical-harmonic column kernel, shared by the AVX2 and AVX-512
// translation units. Each includes it inside a namespace of its own after
// defining kWidth (lanes per vector) and V, I (vectors of kWidth doubles and of
// kWidth 64-bit integers). Every lane repeats the scalar Column::advance and
// Column::accumulate (gravity_field.cpp) operation for operation; the files are
// built with -ffp-contract=off so that no product is fused into a sum.
//
// No header of the standard library may be included here: its inline functions
// would be compiled for this instruction set and could be merged with the
// baseline ones at link time.
// NOLINTBEGIN(readability-identifier-naming)

constexpr int kVectors = kGroupLanes / kWidth;

inline V splat(double x) { return V{} + x; }
inline V load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
inline V select(I mask, V a, V b) { return mask ? a : b; }

// The running state of kWidth columns (as the scalar Column).
struct Lanes {
    V H1, dH1, H2, dH2;
    V hC, hS, dC, dS, kC, kS;
    V order;  // m of each lane
};

struct Step {
    V H, dH;
};

inline Step advanced(const Lanes& c, V a, V b, V t) {
    const V at = a * t;
    const V H = at * c.H1 - b * c.H2;
    const V dH = at * c.dH1 + (a * c.H1 - b * c.dH2);
    return {H, dH};
}

inline void take(Lanes& c, const Step& s) {
    c.H2 = c.H1;
    c.dH2 = c.dH1;
    c.H1 = s.H;
    c.dH1 = s.dH;
}

inline void accumulate(Lanes& c, V w, V k, V C, V S) {
    const V wH = w * c.H1, wdH = w * c.dH1, wkH = k * wH;
    c.hC = c.hC + wH * C;
    c.hS = c.hS + wH * S;
    c.dC = c.dC + wdH * C;
    c.dS = c.dS + wdH * S;
    c.kC = c.kC + wkH * C;
    c.kS = c.kS + wkH * S;
}

inline void columnGroupSums(const double* records, const double* sectoral, int m0, int N, double tValue,
                            const double* w, double* sums) {
    const V t = splat(tValue);
    Lanes c[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        c[v] = Lanes{};
        c[v].H1 = load(sectoral + v * kWidth);
        double orders[kWidth];
        for (int l = 0; l < kWidth; ++l) orders[l] = static_cast<double>(m0 + v * kWidth + l);
        c[v].order = load(orders);
    }
    int n = m0;
    // Start-up: lane m joins at degree m (its sectoral term), before it only
    // waits; a lane advances from degree m + 1 on.
    for (; n <= N && n < m0 + kGroupLanes; ++n) {
        const double* record = records + (n - m0) * kRecordDoubles;
        const V degree = splat(static_cast<double>(n));
        const V wn = splat(w[n]);
        for (int v = 0; v < kVectors; ++v) {
            const int lane = v * kWidth;
            Lanes& lanes = c[v];
            const I advancing = lanes.order < degree;
            const Step s = advanced(lanes, load(record + lane), load(record + kGroupLanes + lane), t);
            lanes.H2 = select(advancing, lanes.H1, lanes.H2);
            lanes.dH2 = select(advancing, lanes.dH1, lanes.dH2);
            lanes.H1 = select(advancing, s.H, lanes.H1);
            lanes.dH1 = select(advancing, s.dH, lanes.dH1);
            if (n >= 2) {
                const I started = lanes.order <= degree;
                Lanes next = lanes;
                accumulate(next, wn, (degree + lanes.order) + 1.0, load(record + 2 * kGroupLanes + lane),
                           load(record + 3 * kGroupLanes + lane));
                lanes.hC = select(started, next.hC, lanes.hC);
                lanes.hS = select(started, next.hS, lanes.hS);
                lanes.dC = select(started, next.dC, lanes.dC);
                lanes.dS = select(started, next.dS, lanes.dS);
                lanes.kC = select(started, next.kC, lanes.kC);
                lanes.kS = select(started, next.kS, lanes.kS);
            }
        }
    }
    // Every lane under way (n >= 8 here).
    for (; n <= N; ++n) {
        const double* record = records + (n - m0) * kRecordDoubles;
        const V degree = splat(static_cast<double>(n));
        const V wn = splat(w[n]);
        for (int v = 0; v < kVectors; ++v) {
            const int lane = v * kWidth;
            Lanes& lanes = c[v];
            take(lanes, advanced(lanes, load(record + lane), load(record + kGroupLanes + lane), t));
            accumulate(lanes, wn, (degree + lanes.order) + 1.0, load(record + 2 * kGroupLanes + lane),
                       load(record + 3 * kGroupLanes + lane));
        }
    }
    for (int v = 0; v < kVectors; ++v) {
        const int lane = v * kWidth;
        store(sums + 0 * kGroupLanes + lane, c[v].hC);
        store(sums + 1 * kGroupLanes + lane, c[v].hS);
        store(sums + 2 * kGroupLanes + lane, c[v].dC);
        store(sums + 3 * kGroupLanes + lane, c[v].dS);
        store(sums + 4 * kGroupLanes + lane, c[v].kC);
        store(sums + 5 * kGroupLanes + lane, c[v].kS);
    }
}

// NOLINTEND(readability-identifier-naming)
