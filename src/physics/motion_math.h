#pragma once
// The arithmetic of the link solvers and of the integrator, written once for
// one body (T = float) and for four bodies side by side (T = Lanes, lanes.h).
//
// MotionBody holds what these read and change of one body. The world step
// moves the chips' values into packed records for the link passes and the
// integrations of a substep (packed_bodies.h) and runs these templates on
// four links or four chips at a time; the solvers' and the integrator's
// entry points on single chips (link_solver.cpp, Chip::integrate) run the
// float form on a chip's own values. Both forms perform each operation of
// the original formulas in the original order, so they agree to the bit.

#include <bit>
#include <cstdint>

#include "physics/lanes.h"
#include "physics/math3d.h"

template <class T>
struct MotionBody {
    LaneVec3<T> position;
    LaneVec3<T> velocity;
    LaneVec3<T> angularVelocity;
    LaneVec3<T> momentum;
    LaneVec3<T> angularMomentum;
    LaneVec3<T> frameImpulse;
    LaneVec3<T> frameAngularImpulse;
    T inverseMass;
    T mass;
    T linkLoad;  // the smoothed load of the link that holds the body
    LaneMat3<T> orientation;  // the rotation block of the orientation matrix
    LaneMat3<T> worldInverseInertia;
    LaneMat3<T> worldInertia;
    // The integrator's own.
    LaneVec3<T> previousVelocity;
    LaneVec3<T> previousAngularVelocity;
    T quat[4];  // x, y, z, w
    LaneMat3<T> bodyInverseInertia;
    T speedLimit;  // the speed above which the integration clips
};

inline LaneVec3<float> laneVec(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 vec3Of(const LaneVec3<float>& v) { return {v.x, v.y, v.z}; }

// The speed above which a body's integration clips it: the tree of the first
// chip (or of the first object) is held to a lower one than anything cut off.
inline constexpr float mainTreeSpeedLimit = 140.0f;
inline constexpr float otherTreeSpeedLimit = 175.0f;

// ---------------------------------------------------------------------------
// Link solvers. A hinge is two point joints one unit apart along its axis,
// plus an angular impulse about the axis: a brake on a free hinge, a spring
// and a damper towards the target angle on a driven one.

template <class T>
[[gnu::always_inline]] inline void addImpulseWithLever(MotionBody<T>& b, const LaneVec3<T>& impulse,
                                                       const LaneVec3<T>& lever) {
    const LaneVec3<T> angular = crossOf(lever, impulse);
    b.momentum += impulse;
    b.angularMomentum += angular;
    b.frameImpulse += impulse;
    b.frameAngularImpulse += angular;
}

// The angular velocity from the current angular momentum.
template <class T>
LaneVec3<T> currentSpin(const MotionBody<T>& b) {
    return transformVector(b.angularMomentum, b.worldInverseInertia);
}

// Chip::responseTerms: the six distinct entries of K = (1/m) E - [r]x I^-1 [r]x.
template <class T>
struct ResponseTerms {
    T xx, xy, xz, yy, yz, zz;
};

template <class T>
[[gnu::always_inline]] inline ResponseTerms<T> responseTermsOf(const MotionBody<T>& b, const LaneVec3<T>& lever) {
    const T x = lever.x, y = lever.y, z = lever.z;
    const T* w = b.worldInverseInertia.m;
    const T a00 = w[0], a01 = w[1], a02 = w[2], a11 = w[4], a12 = w[5], a22 = w[8];
    const T t01 = a02 * x - a00 * z;
    const T t02 = a00 * y - a01 * x;
    const T t10 = a11 * z - a12 * y;
    const T t11 = a12 * x - a01 * z;
    const T t12 = a01 * y - a11 * x;
    const T t20 = a12 * z - a22 * y;
    const T t21 = a22 * x - a02 * z;
    const T t22 = a02 * y - a12 * x;
    const T s00 = y * t20 - z * t10;
    const T s01 = y * t21 - z * t11;
    const T s02 = y * t22 - z * t12;
    const T s11 = z * t01 - x * t21;
    const T s12 = z * t02 - x * t22;
    const T s22 = x * t12 - y * t02;
    const T im = b.inverseMass;
    return {im - s00, -s01, -s02, im - s11, -s12, im - s22};
}

// A point joint in two parts. The first needs only what the joint's own
// impulses leave alone (poses, stored velocities, inverse inertias), so the
// two ends of a hinge may be prepared together; the second works with the
// momenta as the impulses before it left them.
template <class T>
struct JointPrep {
    LaneVec3<T> leverP, leverC;
    LaneVec3<T> storedHalf;  // half the anchors' relative velocity as the last integration left it
    LaneVec3<T> pull;        // what closes the anchors' gap
    T qxx, qxy, qxz, qyy, qyz, qzz;  // the inverse of the summed response matrices
};

template <class T>
JointPrep<T> prepareJoint(const MotionBody<T>& p, const MotionBody<T>& c, const LaneVec3<T>& anchorInParent,
                          const LaneVec3<T>& anchorInChild, T dt) {
    using V = LaneVec3<T>;
    JointPrep<T> j;
    j.leverP = transformVector(anchorInParent, p.orientation);
    j.leverC = transformVector(anchorInChild, c.orientation);
    const V pointP = p.position + j.leverP;
    const V pointC = c.position + j.leverC;

    const V storedRelative =
        (c.velocity + crossOf(c.angularVelocity, j.leverC)) - (p.velocity + crossOf(p.angularVelocity, j.leverP));
    j.storedHalf = storedRelative * T(0.5f);

    // Mat3::inverse of the sum, written for the symmetric matrices: each
    // mirrored pair of entries is the same float.
    const ResponseTerms<T> kP = responseTermsOf(p, j.leverP);
    const ResponseTerms<T> kC = responseTermsOf(c, j.leverC);
    const T xx = kP.xx + kC.xx, xy = kP.xy + kC.xy, xz = kP.xz + kC.xz;
    const T yy = kP.yy + kC.yy, yz = kP.yz + kC.yz, zz = kP.zz + kC.zz;
    const T c00 = yy * zz - yz * yz;
    const T c01 = yz * xz - xy * zz;
    const T c02 = xy * yz - yy * xz;
    const T r = T(1.0f) / (xx * c00 + xy * c01 + xz * c02);
    j.qxx = c00 * r, j.qxy = c01 * r, j.qxz = c02 * r;
    j.qyy = (xx * zz - xz * xz) * r;
    j.qyz = (xz * xy - xx * yz) * r;
    j.qzz = (xx * yy - xy * xy) * r;

    // The pull closing the gap grows with its square root, so small gaps
    // close firmly without large ones exploding.
    const V separation = pointC - pointP;
    const T gap = lengthOf(separation);
    j.pull = separation * (T(10.0f) * sqrtOf(gap) / dt);
    return j;
}

// The joint's impulse on both bodies; the load is the impulse's length.
template <class T>
T applyJoint(MotionBody<T>& p, MotionBody<T>& c, const JointPrep<T>& j) {
    using V = LaneVec3<T>;
    // The anchors' relative velocity as the impulses of this pass have
    // already changed it, with half the stored one and the pull added: the
    // impulse is what stops that.
    const V spinP = currentSpin(p);
    const V spinC = currentSpin(c);
    const V currentRelative = (c.momentum * c.inverseMass + crossOf(spinC, j.leverC)) -
                              (p.momentum * p.inverseMass + crossOf(spinP, j.leverP));
    const V wanted = currentRelative + j.storedHalf + j.pull;
    const V impulse{wanted.x * j.qxx + wanted.y * j.qxy + wanted.z * j.qxz,
                    wanted.x * j.qxy + wanted.y * j.qyy + wanted.z * j.qyz,
                    wanted.x * j.qxz + wanted.y * j.qyz + wanted.z * j.qzz};
    addImpulseWithLever(p, impulse, j.leverP);
    addImpulseWithLever(c, -impulse, j.leverC);
    return lengthOf(impulse);
}

// One point joint between the bodies; the load is the impulse's length.
template <class T>
T solvePointJoint(MotionBody<T>& p, MotionBody<T>& c, const LaneVec3<T>& anchorInParent,
                  const LaneVec3<T>& anchorInChild, T dt) {
    return applyJoint(p, c, prepareJoint(p, c, anchorInParent, anchorInChild, dt));
}

// The two point joints of a hinge, one unit either way along its axis, the
// minus pair first where `minusFirst` holds; the sum of their loads.
template <class T, class Mask>
T solveHingeEnds(MotionBody<T>& p, MotionBody<T>& c, Mask minusFirst, const LaneVec3<T>& parentMinus,
                 const LaneVec3<T>& childMinus, const LaneVec3<T>& parentPlus, const LaneVec3<T>& childPlus, T dt) {
    const T first = solvePointJoint(p, c, selectVec(minusFirst, parentMinus, parentPlus),
                                    selectVec(minusFirst, childMinus, childPlus), dt);
    return first + solvePointJoint(p, c, selectVec(minusFirst, parentPlus, parentMinus),
                                   selectVec(minusFirst, childPlus, childMinus), dt);
}

// A hinge's own angular impulse in two parts, as a joint's: what the poses
// give, then the exchange of angular momentum between the bodies.
template <class T>
struct HingePrep {
    LaneVec3<T> axis;  // driven: the hinge axis in world axes; free: the brake's weights
    T impulse;         // driven: the spring's angular impulse; free: brake * dt
};

// The angle between unit vectors from their cosine (angleBetweenUnit): acos
// has no exact lane form, so lanes take it one at a time.
inline float angleOfUnitCosine(float c) { return angleOfCosine(c); }
#if defined(QV_SSE_LANES)
// A cosine of 1 or above has the angle +0 (angleOfCosine's, and acos(1) is
// +0): most hinges at rest sit there, and their lanes skip the call.
template <class L>
L angleOfUnitCosineInLanes(L c) {
    const int atOne = laneBits(c >= L(1.0f));
    if (atOne == (1 << L::width) - 1) return L(0.0f);
    alignas(32) float v[L::width];
    c.store(v);
    for (int i = 0; i < L::width; ++i) v[i] = atOne >> i & 1 ? 0.0f : angleOfCosine(v[i]);
    return L::load(v);
}
inline Lanes angleOfUnitCosine(Lanes c) { return angleOfUnitCosineInLanes(c); }
#endif
#if defined(QV_AVX_LANES)
inline Lanes8 angleOfUnitCosine(Lanes8 c) { return angleOfUnitCosineInLanes(c); }
#endif

// The free hinge's brake acts on the relative spin, weighted towards the
// axis's world direction.
template <class T>
HingePrep<T> prepareFreeHinge(const MotionBody<T>& p, const LaneVec3<T>& axis, T brake, T dt) {
    const LaneVec3<T> weight = absComponents(transformVector(axis, p.orientation));
    return {mulComponents(weight, weight), brake * dt};
}

// A fixed braking impulse, never more than stops the relative spin.
template <class T>
void applyFreeHinge(MotionBody<T>& p, MotionBody<T>& c, const HingePrep<T>& h) {
    using V = LaneVec3<T>;
    const V relativeSpin = mulComponents(h.axis, currentSpin(p) - currentSpin(c));
    const V brakeImpulse = normalizedOf(relativeSpin) * h.impulse;
    const V applied = selectVec(lengthOf(relativeSpin) < lengthOf(brakeImpulse), relativeSpin, brakeImpulse);
    p.angularMomentum -= applied;
    c.angularMomentum += applied;
}

// The driven hinge's spring: the angle error between the parent's reference
// and where the child's would lie at the target, in units of ten degrees;
// the impulse about the axis is scaled by how hard each body is to turn
// about it and shared by their masses.
template <class T>
HingePrep<T> prepareDrivenHinge(const MotionBody<T>& p, const MotionBody<T>& c, const LaneVec3<T>& axis,
                                const LaneVec3<T>& reference, const LaneVec3<T>& targetReference, T springGain, T dt) {
    using V = LaneVec3<T>;
    constexpr float radiansToTenDegrees = 5.729578f;
    const V axisP = transformVector(axis, p.orientation);
    const V axisC = transformVector(axis, c.orientation);
    const V referenceP = transformVector(reference, p.orientation);
    const V referenceTarget = transformVector(targetReference, c.orientation);

    const T angle = angleOfUnitCosine(dotOf(referenceP, referenceTarget)) * radiansToTenDegrees;
    const T error = select(dotOf(crossOf(referenceP, axisP), referenceTarget) >= T(0.0f), -angle, angle);

    const T pull = T(0.5f) * error * (springGain * springGain);
    const T inertiaP = lengthOf(transformVector(axisP, p.worldInertia));
    const T inertiaC = lengthOf(transformVector(axisC, c.worldInertia));
    return {axisP, ((inertiaP * c.mass + inertiaC * p.mass) * pull / (p.mass + c.mass)) / dt};
}

// The spring's impulse and the damper on the relative spin about the axis.
template <class T>
void applyDrivenHinge(MotionBody<T>& p, MotionBody<T>& c, const HingePrep<T>& h, T damperGain) {
    const LaneVec3<T> exchange =
        mulComponents(p.angularMomentum - c.angularMomentum, absComponents(h.axis)) * damperGain - h.axis * h.impulse;
    p.angularMomentum -= exchange;
    c.angularMomentum += exchange;
}

// Both parts at once.
template <class T>
void brakeHinge(MotionBody<T>& p, MotionBody<T>& c, const LaneVec3<T>& axis, T brake, T dt) {
    applyFreeHinge(p, c, prepareFreeHinge(p, axis, brake, dt));
}
template <class T>
void turnDrivenHinge(MotionBody<T>& p, MotionBody<T>& c, const LaneVec3<T>& axis, const LaneVec3<T>& reference,
                     const LaneVec3<T>& targetReference, T springGain, T damperGain, T dt) {
    applyDrivenHinge(p, c, prepareDrivenHinge(p, c, axis, reference, targetReference, springGain, dt), damperGain);
}

// ---------------------------------------------------------------------------
// The integrator (Chip::integrate).

// Whether a turn exceeds a quarter turn, compared as the double pi/2 as the
// float code does. Converting a float to double is exact, so the double test
// holds exactly for the floats above the largest float below pi/2.
inline constexpr float largestFloatBelowQuarterTurn = 1.57079625f;
static_assert(static_cast<double>(largestFloatBelowQuarterTurn) < 1.5707963267948966 &&
              static_cast<double>(std::bit_cast<float>(std::bit_cast<uint32_t>(largestFloatBelowQuarterTurn) + 1)) >
                  1.5707963267948966);
inline bool exceedsQuarterTurn(float turn) { return static_cast<double>(turn) > 1.5707963267948966; }
#if defined(QV_SSE_LANES)
inline LaneMask exceedsQuarterTurn(Lanes turn) { return turn > Lanes(largestFloatBelowQuarterTurn); }
#endif
#if defined(QV_AVX_LANES)
inline LaneMask8 exceedsQuarterTurn(Lanes8 turn) { return turn > Lanes8(largestFloatBelowQuarterTurn); }
#endif

// Quat::normalized: the zero quaternion stays as it is.
template <class T>
void normalizeQuat(T q[4]) {
    const T len = sqrtOf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const T r = T(1.0f) / len;
    const auto keep = len == T(0.0f);
    for (int i = 0; i < 4; ++i) q[i] = select(keep, q[i], q[i] * r);
}

// The rotation block of a quaternion (math3d_detail::quatToRotation).
template <class T>
LaneMat3<T> rotationOfQuat(const T q[4]) {
    const T sum = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const T s = select(sum == T(0.0f), T(1.0f), T(2.0f) / sum);
    const T xx = q[0] * q[0], yy = q[1] * q[1], zz = q[2] * q[2];
    const T xy = q[0] * q[1], xz = q[0] * q[2], yz = q[1] * q[2];
    const T wx = q[3] * q[0], wy = q[3] * q[1], wz = q[3] * q[2];
    return {{T(1.0f) - s * (yy + zz), s * (xy + wz), s * (xz - wy),  //
             s * (xy - wz), T(1.0f) - s * (xx + zz), s * (yz + wx),  //
             s * (xz + wy), s * (yz - wx), T(1.0f) - s * (xx + yy)}};
}

// rotatedTensor(Rt, I, R) for an orientation R built from a quaternion (the
// last row and column of the identity around it): Rt * I * R.
LaneMat3<float> worldTensorOf(const LaneMat3<float>& R, const LaneMat3<float>& I);
#if defined(QV_SSE_LANES)
LaneMat3<Lanes> worldTensorOf(const LaneMat3<Lanes>& R, const LaneMat3<Lanes>& I);
#endif
#if defined(QV_AVX_LANES)
LaneMat3<Lanes8> worldTensorOf(const LaneMat3<Lanes8>& R, const LaneMat3<Lanes8>& I);
#endif

// The lanes' form of worldTensorOf, for Lanes and Lanes8 alike.
template <class L>
LaneMat3<L> worldTensorInLanes(const LaneMat3<L>& R, const LaneMat3<L>& I) {
    // rotatedTensor's products written out for Rt * I * R, with the + 0.0f
    // its 4x4 form leaves in every sum (see there). They hold where every
    // element of R is finite; a lane with an infinity or NaN takes
    // rotatedTensor's general products instead.
    const L* r = R.m;
    const L* y = I.m;
    L p[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p[3 * i + j] = r[i] * y[j] + r[3 + i] * y[3 + j] + r[6 + i] * y[6 + j];
    LaneMat3<L> out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[3 * i + j] = p[3 * i] * r[j] + p[3 * i + 1] * r[3 + j] + p[3 * i + 2] * r[6 + j] + L(0.0f);

    // x - x is 0 exactly for a finite x, NaN for an infinity or NaN.
    auto finite = (r[0] - r[0]) == L(0.0f);
    for (int k = 1; k < 9; ++k) finite = finite & ((r[k] - r[k]) == L(0.0f));
    const int general = ~laneBits(finite) & ((1 << L::width) - 1);
    if (general == 0) return out;
    alignas(32) float rs[9][L::width], is[9][L::width], outs[9][L::width];
    for (int k = 0; k < 9; ++k) R.m[k].store(rs[k]), I.m[k].store(is[k]), out.m[k].store(outs[k]);
    for (int lane = 0; lane < L::width; ++lane) {
        if (!(general >> lane & 1)) continue;
        LaneMat3<float> one, tensor;
        for (int k = 0; k < 9; ++k) one.m[k] = rs[k][lane], tensor.m[k] = is[k][lane];
        const LaneMat3<float> w = worldTensorOf(one, tensor);
        for (int k = 0; k < 9; ++k) outs[k][lane] = w.m[k];
    }
    for (int k = 0; k < 9; ++k) out.m[k] = L::load(outs[k]);
    return out;
}

// Returns whether a limit changed the momenta. The world inertia is read
// only where the turn is held, after loadWorldInertia(b) has had the chance
// to fetch it.
template <class T, class LoadWorldInertia>
bool integrateBody(MotionBody<T>& b, T dt, LoadWorldInertia&& loadWorldInertia) {
    using V = LaneVec3<T>;
    b.previousVelocity = b.velocity;
    b.velocity = b.momentum * b.inverseMass;

    // Speeds above the body's limit are clipped to it. The limits are met
    // rarely: lanes work them out only when one of them meets one.
    const T speed = lengthOf(b.velocity);
    const auto tooFast = speed > b.speedLimit;
    if (anyOf(tooFast)) {
        const V held = b.velocity / speed * b.speedLimit;
        b.velocity = selectVec(tooFast, held, b.velocity);
        b.momentum = selectVec(tooFast, held * b.mass, b.momentum);
    }

    b.previousAngularVelocity = b.angularVelocity;
    b.angularVelocity = transformVector(b.angularMomentum, b.worldInverseInertia);

    // More than a quarter turn per step and the explicit integration would
    // run away after a violent collision: such a spin is held at exactly a
    // quarter turn.
    const T turn = lengthOf(b.angularVelocity) * dt;
    const auto tooQuick = exceedsQuarterTurn(turn);
    if (anyOf(tooQuick)) {
        loadWorldInertia(b);
        const V quarter = b.angularVelocity / turn * T(3.1415927f) * T(0.5f);
        b.angularVelocity = selectVec(tooQuick, quarter, b.angularVelocity);
        b.angularMomentum = selectVec(tooQuick, transformVector(quarter, b.worldInertia), b.angularMomentum);
    }

    b.position += (b.previousVelocity + b.velocity) * dt * T(0.5f);

    // q += ((w, 0) (x) q) * dt / 2, then back to unit length. The products
    // of the zero part stay: they carry a sign or an infinity as in Quat's
    // Hamilton product.
    const T zero(0.0f);
    const T wx = b.angularVelocity.x, wy = b.angularVelocity.y, wz = b.angularVelocity.z;
    T* q = b.quat;
    const T dx = zero * q[0] + wx * q[3] + wy * q[2] - wz * q[1];
    const T dy = zero * q[1] - wx * q[2] + wy * q[3] + wz * q[0];
    const T dz = zero * q[2] + wx * q[1] - wy * q[0] + wz * q[3];
    const T dw = zero * q[3] - wx * q[0] - wy * q[1] - wz * q[2];
    q[0] = q[0] + dx * T(0.5f) * dt;
    q[1] = q[1] + dy * T(0.5f) * dt;
    q[2] = q[2] + dz * T(0.5f) * dt;
    q[3] = q[3] + dw * T(0.5f) * dt;
    normalizeQuat(q);

    b.orientation = rotationOfQuat(q);
    b.worldInverseInertia = worldTensorOf(b.orientation, b.bodyInverseInertia);
    b.worldInertia = inverseOf(b.worldInverseInertia);
    return anyOf(tooFast) || anyOf(tooQuick);
}

template <class T>
bool integrateBody(MotionBody<T>& b, T dt) {
    return integrateBody(b, dt, [](MotionBody<T>&) {});
}
