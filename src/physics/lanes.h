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
