#pragma once
// One link at a time with each body's vectors in a register: the row form of
// the float link solvers (motion_math.h) for the links of a long chain.
//
// A chain has a wave per link, and its links are solved one after the other
// (link_waves.cpp, applyOneByOne): lanes across links do not apply. But a
// packed body keeps every vector as a row of four floats (x, y, z and a spare
// w), which one SSE register holds as it lies. Here the three components of
// each vector are worked side by side: every component gets exactly the
// operations, in exactly the order, of the float form (a matrix product adds
// its three products left to right, a cross product is the same two products
// and difference, a length sums its squares as lengthOf), and SSE rounds each
// as the scalar instructions do, so every bit agrees with the float form.
// The w lanes are ignored while a link is solved (only x, y and z are read;
// they start as zeros, but a non-finite input can leave a NaN there, as an
// infinity times zero does) and get their own values back when a body is
// stored.

#include "physics/lanes.h"

#if defined(QV_SSE_LANES)

#include "physics/packed_bodies.h"

namespace row_motion {

// What one link solve reads and changes of a body, as rows (w ignored).
struct Body {
    __m128 momentum;
    __m128 angularMomentum;
    __m128 frameImpulse;
    __m128 frameAngularImpulse;
    __m128 inverseInertia[3];  // the world inverse inertia's rows
    __m128 inverseMass;        // in every lane
    __m128 spareW;             // the momentum row's w (the inverse mass), in w alone
    float linkLoad;
};

// A point joint's preparation (JointPrep): its vectors, and the rows of the
// symmetric inverse q.
struct Joint {
    __m128 leverP, leverC, storedHalf, pull;
    __m128 q[3];
};

inline __m128 xyzMask() { return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)); }
inline __m128 wMask() { return _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1)); }
inline __m128 xyzOf(__m128 row) { return _mm_and_ps(row, xyzMask()); }

template <int i>
__m128 splat(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}
inline float wOf(__m128 v) { return _mm_cvtss_f32(splat<3>(v)); }

// The row vector v times the rows a: x a0 + y a1 + z a2, as transformVector.
inline __m128 transformVector(__m128 v, const __m128 a[3]) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(splat<0>(v), a[0]), _mm_mul_ps(splat<1>(v), a[1])),
                      _mm_mul_ps(splat<2>(v), a[2]));
}

// As crossOf: (ay bz - az by, az bx - ax bz, ax by - ay bx).
inline __m128 crossOf(__m128 a, __m128 b) {
    const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// As lengthOf: the root of (x x + y y) + z z.
inline float lengthOf(__m128 v) {
    const __m128 s = _mm_mul_ps(v, v);
    const __m128 sum = _mm_add_ss(_mm_add_ss(s, splat<1>(s)), _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_sqrt_ss(sum));
}

// Whether x, y and z are finite (neither infinite nor NaN).
inline bool allFinite(__m128 v) {
    return (_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps())) & 7) == 7;
}

// The sign bits flipped, as the float negation does.
inline __m128 negated(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

inline Body loadBody(const PackedBody& b) {
    Body r;
    const __m128 momentum = _mm_load_ps(b.momentum);
    const __m128 angularMomentum = _mm_load_ps(b.angularMomentum);
    r.momentum = xyzOf(momentum);
    r.inverseMass = splat<3>(momentum);
    r.spareW = _mm_and_ps(momentum, wMask());
    r.angularMomentum = xyzOf(angularMomentum);
    r.linkLoad = wOf(angularMomentum);
    // The frame sums' and the inertia rows' w are zeros already.
    r.frameImpulse = _mm_load_ps(b.frameImpulse);
    r.frameAngularImpulse = _mm_load_ps(b.frameAngularImpulse);
    for (int k = 0; k < 3; ++k) r.inverseInertia[k] = _mm_load_ps(b.worldInverseInertia + 4 * k);
    return r;
}

// What storeLinkMotion writes: the momenta with the inverse mass and the link
// load in w, the frame sums with zero.
inline void storeBody(const Body& r, PackedBody& b) {
    _mm_store_ps(b.momentum, _mm_or_ps(xyzOf(r.momentum), r.spareW));
    _mm_store_ps(b.angularMomentum,
                 _mm_or_ps(xyzOf(r.angularMomentum), _mm_and_ps(_mm_set1_ps(r.linkLoad), wMask())));
    _mm_store_ps(b.frameImpulse, xyzOf(r.frameImpulse));
    _mm_store_ps(b.frameAngularImpulse, xyzOf(r.frameAngularImpulse));
}

// PackedJointPrep's rows: lever in the parent and qxx, lever in the child
// and qxy, storedHalf and qxz, pull and qyy, then qyz, qzz and two zeros.
inline Joint loadJoint(const PackedJointPrep& prep) {
    const __m128 r0 = _mm_load_ps(prep.rows[0]), r1 = _mm_load_ps(prep.rows[1]);
    const __m128 r2 = _mm_load_ps(prep.rows[2]), r3 = _mm_load_ps(prep.rows[3]);
    const __m128 r4 = xyzOf(_mm_load_ps(prep.rows[4]));  // qyz, qzz, 0, 0
    Joint j;
    j.leverP = xyzOf(r0);
    j.leverC = xyzOf(r1);
    j.storedHalf = xyzOf(r2);
    j.pull = xyzOf(r3);
    const __m128 w01 = _mm_unpackhi_ps(r0, r1);                          // _, _, qxx, qxy
    const __m128 w2 = _mm_shuffle_ps(r2, r4, _MM_SHUFFLE(2, 2, 3, 3));  // qxz, qxz, 0, 0
    j.q[0] = _mm_shuffle_ps(w01, w2, _MM_SHUFFLE(2, 0, 3, 2));          // qxx, qxy, qxz, 0
    const __m128 w13 = _mm_unpackhi_ps(r1, r3);                          // _, _, qxy, qyy
    j.q[1] = _mm_shuffle_ps(w13, r4, _MM_SHUFFLE(2, 0, 3, 2));          // qxy, qyy, qyz, 0
    const __m128 w24 = _mm_shuffle_ps(r2, r4, _MM_SHUFFLE(0, 0, 3, 3));  // qxz, qxz, qyz, qyz
    j.q[2] = _mm_shuffle_ps(w24, r4, _MM_SHUFFLE(2, 1, 2, 0));          // qxz, qyz, qzz, 0
    return j;
}

// The angular velocity from the current angular momentum (currentSpin).
inline __m128 spinOf(const Body& b) { return transformVector(b.angularMomentum, b.inverseInertia); }

// addImpulseWithLever.
inline void addImpulseWithLever(Body& b, __m128 impulse, __m128 lever) {
    const __m128 angular = crossOf(lever, impulse);
    b.momentum = _mm_add_ps(b.momentum, impulse);
    b.angularMomentum = _mm_add_ps(b.angularMomentum, angular);
    b.frameImpulse = _mm_add_ps(b.frameImpulse, impulse);
    b.frameAngularImpulse = _mm_add_ps(b.frameAngularImpulse, angular);
}

// applyJoint: the joint's impulse on both bodies; the load is its length.
inline float applyJoint(Body& p, Body& c, const Joint& j) {
    const __m128 spinP = spinOf(p);
    const __m128 spinC = spinOf(c);
    const __m128 atC = _mm_add_ps(_mm_mul_ps(c.momentum, c.inverseMass), crossOf(spinC, j.leverC));
    const __m128 atP = _mm_add_ps(_mm_mul_ps(p.momentum, p.inverseMass), crossOf(spinP, j.leverP));
    const __m128 wanted = _mm_add_ps(_mm_add_ps(_mm_sub_ps(atC, atP), j.storedHalf), j.pull);
    const __m128 impulse = transformVector(wanted, j.q);
    addImpulseWithLever(p, impulse, j.leverP);
    addImpulseWithLever(c, negated(impulse), j.leverC);
    return lengthOf(impulse);
}

// applyFreeHinge, from PackedHingePrep's row (the brake's weights and
// brake * dt).
inline void applyFreeHinge(Body& p, Body& c, const PackedHingePrep& h) {
    const __m128 row = _mm_load_ps(h.row);
    const __m128 relativeSpin = _mm_mul_ps(xyzOf(row), _mm_sub_ps(spinOf(p), spinOf(c)));
    __m128 applied;
    if (h.row[3] == 0.0f && allFinite(relativeSpin)) {
        // No brake, as on most wheels' axles. The brake impulse is then the
        // normalized relative spin, finite and of the relative spin's signs
        // (its reciprocal length is positive), times a zero: zeros whose
        // signs are the products' signs; and no spin is shorter than that.
        // The same bits without the root and the division, which would
        // stand in a chain's long line of dependent operations.
        const __m128 sign = _mm_set1_ps(-0.0f);
        applied = _mm_xor_ps(_mm_and_ps(relativeSpin, sign), _mm_and_ps(splat<3>(row), sign));
    } else {
        // normalizedOf, then times the impulse.
        const float len = lengthOf(relativeSpin);
        const float r = 1.0f / len;
        const __m128 normalized = len > 0.0001f ? _mm_mul_ps(relativeSpin, _mm_set1_ps(r)) : relativeSpin;
        const __m128 brakeImpulse = _mm_mul_ps(normalized, splat<3>(row));
        applied = len < lengthOf(brakeImpulse) ? relativeSpin : brakeImpulse;
    }
    p.angularMomentum = _mm_sub_ps(p.angularMomentum, applied);
    c.angularMomentum = _mm_add_ps(c.angularMomentum, applied);
}

// applyDrivenHinge, from PackedHingePrep's row (the axis and the spring's
// impulse).
inline void applyDrivenHinge(Body& p, Body& c, const PackedHingePrep& h, float damperGain) {
    const __m128 row = _mm_load_ps(h.row);
    const __m128 axis = xyzOf(row);
    const __m128 absAxis = _mm_and_ps(axis, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 exchange =
        _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(p.angularMomentum, c.angularMomentum), absAxis),
                              _mm_set1_ps(damperGain)),
                   _mm_mul_ps(axis, splat<3>(row)));
    p.angularMomentum = _mm_sub_ps(p.angularMomentum, exchange);
    c.angularMomentum = _mm_add_ps(c.angularMomentum, exchange);
}

}  // namespace row_motion

#endif
