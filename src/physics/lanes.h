#pragma once
// Four floats worked on side by side, one in each lane of an SSE register,
// and the small vector and matrix records the step's solvers are written with
// for one float or for four lanes alike.
//
// The link solvers and the integrator (motion_math.h) are templates over the
// number type: `float` solves one link or moves one body, `Lanes` four at
// once. SSE's add, subtract, multiply, divide and square root round as the
// scalar instructions do (IEEE single precision; -ffp-contract=off keeps every
// product unfused), and each template spells out the same operations in the
// same order for either type, so every lane ends with the bits the float
// code gives its body. Where the float code would branch, both forms compute
// each side and pick with select(); library functions with no exact lane form
// (acos) run per lane.
//
// Lanes exist where the processor has SSE2 (every x86-64 one); elsewhere the
// templates run with float only, one link or body at a time. Defining
// QV_NO_LANES builds that form on any processor, to check that it gives the
// same bits.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) && !defined(QV_NO_LANES)
#include <emmintrin.h>
#define QV_SSE_LANES 1
#endif

inline constexpr int laneCount = 4;
#if defined(QV_SSE_LANES)
inline constexpr bool haveLanes = true;
#else
inline constexpr bool haveLanes = false;
#endif

// ---------------------------------------------------------------------------
// Lanes and LaneMask

#if defined(QV_SSE_LANES)

struct Lanes {
    static constexpr int width = 4;
    __m128 v;
    Lanes() = default;
    // Implicit, so that the shared code can write its float constants as the
    // scalar code does: every lane gets the constant.
    Lanes(float s) : v(_mm_set1_ps(s)) {}  // NOLINT(google-explicit-constructor)
    explicit Lanes(__m128 x) : v(x) {}

    static Lanes load(const float* p) { return Lanes(_mm_loadu_ps(p)); }
    void store(float* p) const { _mm_storeu_ps(p, v); }
};

// A comparison's result: all bits set in the lanes where it holds.
struct LaneMask {
    __m128 m;
};

inline Lanes operator+(Lanes a, Lanes b) { return Lanes(_mm_add_ps(a.v, b.v)); }
inline Lanes operator-(Lanes a, Lanes b) { return Lanes(_mm_sub_ps(a.v, b.v)); }
inline Lanes operator*(Lanes a, Lanes b) { return Lanes(_mm_mul_ps(a.v, b.v)); }
inline Lanes operator/(Lanes a, Lanes b) { return Lanes(_mm_div_ps(a.v, b.v)); }
// Negation flips the sign bit, as the scalar negation does (NaN included).
inline Lanes operator-(Lanes a) { return Lanes(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))); }

inline LaneMask operator<(Lanes a, Lanes b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline LaneMask operator>(Lanes a, Lanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline LaneMask operator<=(Lanes a, Lanes b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline LaneMask operator>=(Lanes a, Lanes b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline LaneMask operator==(Lanes a, Lanes b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline LaneMask operator&(LaneMask a, LaneMask b) { return {_mm_and_ps(a.m, b.m)}; }
inline LaneMask operator|(LaneMask a, LaneMask b) { return {_mm_or_ps(a.m, b.m)}; }

inline Lanes select(LaneMask m, Lanes a, Lanes b) {
    return Lanes(_mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v)));
}
inline Lanes sqrtOf(Lanes a) { return Lanes(_mm_sqrt_ps(a.v)); }
// Clears the sign bit, as std::fabs does.
inline Lanes absOf(Lanes a) { return Lanes(_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))); }
inline bool anyOf(LaneMask m) { return _mm_movemask_ps(m.m) != 0; }
// Bit i set where lane i holds.
inline int laneBits(LaneMask m) { return _mm_movemask_ps(m.m); }
// The mask with lane i set where bit i of `bits` is.
inline LaneMask maskOfBits(int bits) {
    return {_mm_castsi128_ps(_mm_setr_epi32(bits & 1 ? -1 : 0, bits & 2 ? -1 : 0, bits & 4 ? -1 : 0,
                                            bits & 8 ? -1 : 0))};
}

// Four rows of four floats in, their columns out: lane i of column k is
// element k of row i. The step's bodies keep their vectors as rows of four.
inline void transposeRows(const float* r0, const float* r1, const float* r2, const float* r3, Lanes& c0, Lanes& c1,
                          Lanes& c2, Lanes& c3) {
    __m128 a = _mm_load_ps(r0), b = _mm_load_ps(r1), c = _mm_load_ps(r2), d = _mm_load_ps(r3);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    c0 = Lanes(a), c1 = Lanes(b), c2 = Lanes(c), c3 = Lanes(d);
}
inline void transposeColumns(Lanes c0, Lanes c1, Lanes c2, Lanes c3, float* r0, float* r1, float* r2,
                             float* r3) {
    __m128 a = c0.v, b = c1.v, c = c2.v, d = c3.v;
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_store_ps(r0, a), _mm_store_ps(r1, b), _mm_store_ps(r2, c), _mm_store_ps(r3, d);
}

// One lane's value, and a Lanes from four values.
inline float laneOf(Lanes a, int i) {
    alignas(16) float v[4];
    a.store(v);
    return v[i];
}
inline Lanes lanesOf(float a, float b, float c, float d) { return Lanes(_mm_setr_ps(a, b, c, d)); }

#endif

// ---------------------------------------------------------------------------
// Lanes8 and LaneMask8: eight floats in an AVX register, with the API of
// Lanes. They exist only in the translation unit built for AVX
// (link_lanes8.cpp), whose entry points run after the processor has been
// asked whether it has AVX; everything in that unit works on these types, so
// no inline function or template instantiation it compiles is one that the
// rest of the program shares (the linker could keep the VEX-encoded copy).
// AVX's arithmetic and comparisons round and compare as SSE's do.

#if defined(QV_SSE_LANES) && defined(__AVX__)
#include <immintrin.h>
#define QV_AVX_LANES 1

struct Lanes8 {
    static constexpr int width = 8;
    __m256 v;
    Lanes8() = default;
    Lanes8(float s) : v(_mm256_set1_ps(s)) {}  // NOLINT(google-explicit-constructor)
    explicit Lanes8(__m256 x) : v(x) {}

    static Lanes8 load(const float* p) { return Lanes8(_mm256_loadu_ps(p)); }
    void store(float* p) const { _mm256_storeu_ps(p, v); }
};

struct LaneMask8 {
    __m256 m;
    // The mask with lane i set where bit i of `bits` is.
    static LaneMask8 ofBits(int bits) {
        const auto on = [bits](int i) { return bits >> i & 1 ? -1 : 0; };
        return {_mm256_castsi256_ps(_mm256_setr_epi32(on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7)))};
    }
};

inline Lanes8 operator+(Lanes8 a, Lanes8 b) { return Lanes8(_mm256_add_ps(a.v, b.v)); }
inline Lanes8 operator-(Lanes8 a, Lanes8 b) { return Lanes8(_mm256_sub_ps(a.v, b.v)); }
inline Lanes8 operator*(Lanes8 a, Lanes8 b) { return Lanes8(_mm256_mul_ps(a.v, b.v)); }
inline Lanes8 operator/(Lanes8 a, Lanes8 b) { return Lanes8(_mm256_div_ps(a.v, b.v)); }
inline Lanes8 operator-(Lanes8 a) { return Lanes8(_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))); }

// The predicates of SSE's cmplt, cmpgt, cmple, cmpge and cmpeq: false
// where either side is a NaN.
inline LaneMask8 operator<(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline LaneMask8 operator>(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
inline LaneMask8 operator<=(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
inline LaneMask8 operator>=(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
inline LaneMask8 operator==(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
inline LaneMask8 operator&(LaneMask8 a, LaneMask8 b) { return {_mm256_and_ps(a.m, b.m)}; }
inline LaneMask8 operator|(LaneMask8 a, LaneMask8 b) { return {_mm256_or_ps(a.m, b.m)}; }

inline Lanes8 select(LaneMask8 m, Lanes8 a, Lanes8 b) { return Lanes8(_mm256_blendv_ps(b.v, a.v, m.m)); }
inline Lanes8 sqrtOf(Lanes8 a) { return Lanes8(_mm256_sqrt_ps(a.v)); }
inline Lanes8 absOf(Lanes8 a) {
    return Lanes8(_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))));
}
inline bool anyOf(LaneMask8 m) { return _mm256_movemask_ps(m.m) != 0; }
inline int laneBits(LaneMask8 m) { return _mm256_movemask_ps(m.m); }
// Eight rows of four floats in, their columns out: lane i of column k is
// element k of row i. Rows 0 to 3 fill the low halves, 4 to 7 the high.
inline void transposeRows8(const float* const r[8], Lanes8& c0, Lanes8& c1, Lanes8& c2, Lanes8& c3) {
    const auto pair = [](const float* lo, const float* hi) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(lo)), _mm_load_ps(hi), 1);
    };
    const __m256 a = pair(r[0], r[4]), b = pair(r[1], r[5]), c = pair(r[2], r[6]), d = pair(r[3], r[7]);
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
    const __m256 t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
    c0 = Lanes8(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)));
    c1 = Lanes8(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)));
    c2 = Lanes8(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    c3 = Lanes8(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2)));
}
inline void transposeColumns8(Lanes8 c0, Lanes8 c1, Lanes8 c2, Lanes8 c3, float* const r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(c0.v, c1.v), t1 = _mm256_unpacklo_ps(c2.v, c3.v);
    const __m256 t2 = _mm256_unpackhi_ps(c0.v, c1.v), t3 = _mm256_unpackhi_ps(c2.v, c3.v);
    const __m256 a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    _mm_store_ps(r[0], _mm256_castps256_ps128(a)), _mm_store_ps(r[4], _mm256_extractf128_ps(a, 1));
    _mm_store_ps(r[1], _mm256_castps256_ps128(b)), _mm_store_ps(r[5], _mm256_extractf128_ps(b, 1));
    _mm_store_ps(r[2], _mm256_castps256_ps128(c)), _mm_store_ps(r[6], _mm256_extractf128_ps(c, 1));
    _mm_store_ps(r[3], _mm256_castps256_ps128(d)), _mm_store_ps(r[7], _mm256_extractf128_ps(d, 1));
}

inline float laneOf(Lanes8 a, int i) {
    alignas(32) float v[8];
    a.store(v);
    return v[i];
}

#endif

// The float forms of the same helpers, so that the shared code reads alike.
inline float select(bool m, float a, float b) { return m ? a : b; }
inline bool anyOf(bool m) { return m; }
inline float sqrtOf(float a) { return std::sqrt(a); }
inline float absOf(float a) { return std::fabs(a); }

// ---------------------------------------------------------------------------
// LaneVec3 and LaneMat3: Vec3 and Mat3 over either number type, with Vec3's
// and Mat3's own formulas (math3d.h), term for term.

template <class T>
struct LaneVec3 {
    T x, y, z;
};

// The scalar argument takes its type from the vector, so that a float
// constant multiplies a vector of lanes as it does a vector of floats.
template <class T>
using Scalar = std::type_identity_t<T>;

template <class T>
LaneVec3<T> operator+(const LaneVec3<T>& a, const LaneVec3<T>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class T>
LaneVec3<T> operator-(const LaneVec3<T>& a, const LaneVec3<T>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class T>
LaneVec3<T> operator-(const LaneVec3<T>& a) {
    return {-a.x, -a.y, -a.z};
}
template <class T>
LaneVec3<T> operator*(const LaneVec3<T>& v, Scalar<T> s) {
    return {v.x * s, v.y * s, v.z * s};
}
// The reciprocal is formed once, as Vec3's operator/ does.
template <class T>
LaneVec3<T> operator/(const LaneVec3<T>& v, Scalar<T> s) {
    const T r = T(1.0f) / s;
    return {v.x * r, v.y * r, v.z * r};
}
template <class T>
LaneVec3<T>& operator+=(LaneVec3<T>& a, const LaneVec3<T>& b) {
    a = a + b;
    return a;
}
template <class T>
LaneVec3<T>& operator-=(LaneVec3<T>& a, const LaneVec3<T>& b) {
    a = a - b;
    return a;
}

template <class T>
T dotOf(const LaneVec3<T>& a, const LaneVec3<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <class T>
LaneVec3<T> crossOf(const LaneVec3<T>& a, const LaneVec3<T>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class T>
T lengthOf(const LaneVec3<T>& v) {
    return sqrtOf(v.x * v.x + v.y * v.y + v.z * v.z);
}
template <class T>
LaneVec3<T> mulComponents(const LaneVec3<T>& a, const LaneVec3<T>& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
template <class T>
LaneVec3<T> absComponents(const LaneVec3<T>& v) {
    return {absOf(v.x), absOf(v.y), absOf(v.z)};
}
template <class T, class M>
LaneVec3<T> selectVec(M mask, const LaneVec3<T>& a, const LaneVec3<T>& b) {
    return {select(mask, a.x, b.x), select(mask, a.y, b.y), select(mask, a.z, b.z)};
}
// Vec3::normalized: times 1/length above a length of 0.0001, else as it is.
template <class T>
LaneVec3<T> normalizedOf(const LaneVec3<T>& v) {
    const T len = lengthOf(v);
    const T r = T(1.0f) / len;
    return selectVec(len > T(0.0001f), v * r, v);
}

// Nine numbers, row by row: a Mat3, or the upper-left block of a Mat4.
template <class T>
struct LaneMat3 {
    T m[9];
};

// The row vector v times the matrix (transformVector of math3d.h).
template <class T>
LaneVec3<T> transformVector(const LaneVec3<T>& v, const LaneMat3<T>& a) {
    return {v.x * a.m[0] + v.y * a.m[3] + v.z * a.m[6], v.x * a.m[1] + v.y * a.m[4] + v.z * a.m[7],
            v.x * a.m[2] + v.y * a.m[5] + v.z * a.m[8]};
}

// Mat3::inverse, by the adjugate.
template <class T>
LaneMat3<T> inverseOf(const LaneMat3<T>& a) {
    const T* m = a.m;
    const T c00 = m[4] * m[8] - m[5] * m[7];
    const T c01 = m[5] * m[6] - m[3] * m[8];
    const T c02 = m[3] * m[7] - m[4] * m[6];
    const T det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    const T r = T(1.0f) / det;
    return {{c00 * r, (m[2] * m[7] - m[1] * m[8]) * r, (m[1] * m[5] - m[2] * m[4]) * r,  //
             c01 * r, (m[0] * m[8] - m[2] * m[6]) * r, (m[2] * m[3] - m[0] * m[5]) * r,  //
             c02 * r, (m[1] * m[6] - m[0] * m[7]) * r, (m[0] * m[4] - m[1] * m[3]) * r}};
}
