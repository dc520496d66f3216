// Two native vectors as one: the lane kernel (sgp4_lanes_kernel.hpp) run on
// a pair propagates two blocks' worth of lanes in one pass, so that the long
// serial chains of the model (the Kepler iteration, the divisions, the sine
// and cosine reductions) of the two halves overlap in the processor instead of
// following one another. Every operation acts on each half exactly as on a
// native vector, so the results are those of the native kernel lane by lane.
//
// Included by a kernel translation unit inside its own namespace, after
// defining:
//   kNativeWidth           lanes of a native vector
//   Vn, In                 native vectors of doubles and of 64-bit integers
//   nativeFma, nativeSqrt, nativeRound, nativeTrunc, nativeMin, nativeMax,
//   nativeAny, nativeAll,
//   nativeSelect, nativeSelectI  the kernel's helpers (see sgp4_lanes_kernel.hpp) on Vn / In
// It defines kWidth, V, I and those helpers for the pair. As the kernel, it
// includes no header of the standard library.
// NOLINTBEGIN(readability-identifier-naming)

#define NAVLO_PAIR_INLINE inline __attribute__((always_inline))

constexpr int kWidth = 2 * kNativeWidth;

struct I;
struct V {
    Vn lo, hi;
    V() = default;  // V{} is zero
    NAVLO_PAIR_INLINE V(Vn l, Vn h) : lo(l), hi(h) {}
    NAVLO_PAIR_INLINE explicit V(I bits);  // the same bits as doubles
};
struct I {
    In lo, hi;
    I() = default;  // I{} is zero
    NAVLO_PAIR_INLINE I(In l, In h) : lo(l), hi(h) {}
    NAVLO_PAIR_INLINE explicit I(V x) : lo((In)x.lo), hi((In)x.hi) {}  // the same bits as integers
};
NAVLO_PAIR_INLINE V::V(I bits) : lo((Vn)bits.lo), hi((Vn)bits.hi) {}

#define NAVLO_PAIR_BINARY(R, A, B, op, left, right) \
    NAVLO_PAIR_INLINE R operator op(A a, B b) { return R(left(lo) op right(lo), left(hi) op right(hi)); }
#define NAVLO_PAIR_HALF(h) a.h
#define NAVLO_PAIR_HALF_B(h) b.h
#define NAVLO_PAIR_SCALAR_A(h) a
#define NAVLO_PAIR_SCALAR_B(h) b
#define NAVLO_PAIR_ARITHMETIC(op)                                                  \
    NAVLO_PAIR_BINARY(V, V, V, op, NAVLO_PAIR_HALF, NAVLO_PAIR_HALF_B)             \
    NAVLO_PAIR_BINARY(V, V, double, op, NAVLO_PAIR_HALF, NAVLO_PAIR_SCALAR_B)      \
    NAVLO_PAIR_BINARY(V, double, V, op, NAVLO_PAIR_SCALAR_A, NAVLO_PAIR_HALF_B)
NAVLO_PAIR_ARITHMETIC(+)
NAVLO_PAIR_ARITHMETIC(-)
NAVLO_PAIR_ARITHMETIC(*)
NAVLO_PAIR_ARITHMETIC(/)
#define NAVLO_PAIR_COMPARE(op) NAVLO_PAIR_BINARY(I, V, V, op, NAVLO_PAIR_HALF, NAVLO_PAIR_HALF_B)
NAVLO_PAIR_COMPARE(<)
NAVLO_PAIR_COMPARE(<=)
NAVLO_PAIR_COMPARE(>)
NAVLO_PAIR_COMPARE(>=)
NAVLO_PAIR_COMPARE(==)
NAVLO_PAIR_COMPARE(!=)
#define NAVLO_PAIR_INTEGER(op)                                                     \
    NAVLO_PAIR_BINARY(I, I, I, op, NAVLO_PAIR_HALF, NAVLO_PAIR_HALF_B)             \
    NAVLO_PAIR_BINARY(I, I, long long, op, NAVLO_PAIR_HALF, NAVLO_PAIR_SCALAR_B)
NAVLO_PAIR_INTEGER(&)
NAVLO_PAIR_INTEGER(|)
NAVLO_PAIR_INTEGER(^)
NAVLO_PAIR_INTEGER(+)
NAVLO_PAIR_INTEGER(==)
NAVLO_PAIR_INTEGER(!=)
NAVLO_PAIR_BINARY(I, I, int, <<, NAVLO_PAIR_HALF, NAVLO_PAIR_SCALAR_B)
#undef NAVLO_PAIR_INTEGER
#undef NAVLO_PAIR_COMPARE
#undef NAVLO_PAIR_ARITHMETIC
#undef NAVLO_PAIR_SCALAR_B
#undef NAVLO_PAIR_SCALAR_A
#undef NAVLO_PAIR_HALF_B
#undef NAVLO_PAIR_HALF
#undef NAVLO_PAIR_BINARY

NAVLO_PAIR_INLINE V operator-(V a) { return V(-a.lo, -a.hi); }
NAVLO_PAIR_INLINE I operator~(I a) { return I(~a.lo, ~a.hi); }
NAVLO_PAIR_INLINE I operator!(I a) { return I(!a.lo, !a.hi); }
NAVLO_PAIR_INLINE I& operator|=(I& a, I b) { return a = a | b; }
NAVLO_PAIR_INLINE I& operator&=(I& a, I b) { return a = a & b; }

NAVLO_PAIR_INLINE V select(I mask, V a, V b) { return V(nativeSelect(mask.lo, a.lo, b.lo), nativeSelect(mask.hi, a.hi, b.hi)); }
NAVLO_PAIR_INLINE I selectI(I mask, I a, I b) {
    return I(nativeSelectI(mask.lo, a.lo, b.lo), nativeSelectI(mask.hi, a.hi, b.hi));
}
NAVLO_PAIR_INLINE V vfma(V a, V b, V c) { return V(nativeFma(a.lo, b.lo, c.lo), nativeFma(a.hi, b.hi, c.hi)); }
NAVLO_PAIR_INLINE V vsqrt(V x) { return V(nativeSqrt(x.lo), nativeSqrt(x.hi)); }
NAVLO_PAIR_INLINE V vround(V x) { return V(nativeRound(x.lo), nativeRound(x.hi)); }
NAVLO_PAIR_INLINE V vtrunc(V x) { return V(nativeTrunc(x.lo), nativeTrunc(x.hi)); }
NAVLO_PAIR_INLINE V vmin(V a, V b) { return V(nativeMin(a.lo, b.lo), nativeMin(a.hi, b.hi)); }
NAVLO_PAIR_INLINE V vmax(V a, V b) { return V(nativeMax(a.lo, b.lo), nativeMax(a.hi, b.hi)); }
NAVLO_PAIR_INLINE bool anyOf(I m) { return nativeAny(m.lo | m.hi); }
NAVLO_PAIR_INLINE bool allOf(I m) { return nativeAll(m.lo & m.hi); }

#undef NAVLO_PAIR_INLINE

// NOLINTEND(readability-identifier-naming)
