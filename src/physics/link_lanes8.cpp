// The link stage eight lanes wide. This unit alone is built for AVX (the
// build gives it -mavx, and only it); link_waves.cpp calls in here only
// where lanes8::available(). All that is compiled here works on Lanes8, so
// the inline functions and template instantiations this unit emits are its
// own: none of them can stand in for a copy the rest of the program calls.

#include "physics/link_lanes8.h"

#include "physics/chip.h"

#if defined(QV_AVX_LANES)

namespace lanes8 {
namespace {

using L = Lanes8;
using V = LaneVec3<L>;
constexpr int width = L::width;

using Row = float (PackedBody::*)[4];
using Rows = float (PackedBody::*)[12];

// Eight bodies by pointer. The copies in and out are inlined, so that each
// field's place in a body is a constant of the instructions.
struct Bodies {
    PackedBody* b[width];
    const float* row(Row f, int i) const { return b[i]->*f; }
};

[[gnu::always_inline]] inline void loadRows(const Bodies& b, Row f, V& v, L& w) {
    const float* r[width];
    for (int i = 0; i < width; ++i) r[i] = b.row(f, i);
    transposeRows8(r, v.x, v.y, v.z, w);
}
[[gnu::always_inline]] inline void storeRows(const V& v, L w, const Bodies& b, Row f) {
    float* r[width];
    for (int i = 0; i < width; ++i) r[i] = b.b[i]->*f;
    transposeColumns8(v.x, v.y, v.z, w, r);
}
[[gnu::always_inline]] inline void loadMatRows(const Bodies& b, Rows f, LaneMat3<L>& a) {
    L unused;
    for (int k = 0; k < 3; ++k) {
        const float* r[width];
        for (int i = 0; i < width; ++i) r[i] = (b.b[i]->*f) + 4 * k;
        transposeRows8(r, a.m[3 * k], a.m[3 * k + 1], a.m[3 * k + 2], unused);
    }
}
[[gnu::always_inline]] inline void loadOrientation(const Bodies& b, LaneMat3<L>& a) {
    L unused;
    for (int k = 0; k < 3; ++k) {
        const float* r[width];
        for (int i = 0; i < width; ++i) r[i] = b.b[i]->orientation + 4 * k;
        transposeRows8(r, a.m[3 * k], a.m[3 * k + 1], a.m[3 * k + 2], unused);
    }
}
[[gnu::always_inline]] inline void storeMatRows(const LaneMat3<L>& a, const Bodies& b, Rows f) {
    for (int k = 0; k < 3; ++k) {
        float* r[width];
        for (int i = 0; i < width; ++i) r[i] = (b.b[i]->*f) + 4 * k;
        transposeColumns8(a.m[3 * k], a.m[3 * k + 1], a.m[3 * k + 2], L(0.0f), r);
    }
}

// As loadPoseMotion, loadMomentumMotion and storeLinkMotion (packed_bodies.h).
[[gnu::always_inline]] inline void loadPose(const Bodies& b, bool withInertia, MotionBody<L>& m) {
    L unused;
    loadRows(b, &PackedBody::position, m.position, m.inverseMass);
    loadRows(b, &PackedBody::velocity, m.velocity, m.mass);
    loadRows(b, &PackedBody::angularVelocity, m.angularVelocity, unused);
    loadOrientation(b, m.orientation);
    loadMatRows(b, &PackedBody::worldInverseInertia, m.worldInverseInertia);
    if (withInertia) loadMatRows(b, &PackedBody::worldInertia, m.worldInertia);
}
[[gnu::always_inline]] inline void loadMomentum(const Bodies& b, MotionBody<L>& m) {
    L unused;
    loadRows(b, &PackedBody::momentum, m.momentum, m.inverseMass);
    loadRows(b, &PackedBody::angularMomentum, m.angularMomentum, m.linkLoad);
    loadRows(b, &PackedBody::frameImpulse, m.frameImpulse, unused);
    loadRows(b, &PackedBody::frameAngularImpulse, m.frameAngularImpulse, unused);
}
[[gnu::always_inline]] inline void storeLink(const MotionBody<L>& m, const Bodies& b) {
    storeRows(m.momentum, m.inverseMass, b, &PackedBody::momentum);
    storeRows(m.angularMomentum, m.linkLoad, b, &PackedBody::angularMomentum);
    storeRows(m.frameImpulse, L(0.0f), b, &PackedBody::frameImpulse);
    storeRows(m.frameAngularImpulse, L(0.0f), b, &PackedBody::frameAngularImpulse);
}

// Four lanes of each of two batches' values: the first's low, the second's high.
[[gnu::always_inline]] inline L pairOf(const float* lo, const float* hi) {
    return L(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(lo)), _mm_load_ps(hi), 1));
}
[[gnu::always_inline]] inline V pairOf(const float lo[3][laneCount], const float hi[3][laneCount]) {
    return {pairOf(lo[0], hi[0]), pairOf(lo[1], hi[1]), pairOf(lo[2], hi[2])};
}

}  // namespace

[[gnu::flatten]] void solveWholePair(PackedLinkPasses& s, const LinkLaneGroup& g0, const LinkBatch& b0, const LinkLaneGroup& g1,
                    const LinkBatch& b1, int minusFirstBits, float loadScale, float dt, float load[8],
                    float linkLoad[8]) {
    static_assert(laneCount * 2 == width);
    Bodies parents, children;
    for (int i = 0; i < laneCount; ++i) {
        parents.b[i] = &s.bodies[g0.parent[i]], parents.b[laneCount + i] = &s.bodies[g1.parent[i]];
        children.b[i] = &s.bodies[g0.child[i]], children.b[laneCount + i] = &s.bodies[g1.child[i]];
    }
    const bool driven = g0.kind == ChipLinkKind::drivenHinge;
    MotionBody<L> p, c;
    loadPose(parents, driven, p);
    loadPose(children, driven, c);
    loadMomentum(parents, p);
    loadMomentum(children, c);
    const L step(dt);

    // A hinge's parts in the order of the pooled links': what the poses give
    // first (its own impulse and both ends' joints), then the impulses. No
    // impulse changes what a preparation reads, so the bits are those of
    // turnDrivenHinge or brakeHinge and solveHingeEnds; but the processor
    // finds the preparations side by side rather than between the impulses.
    L loads;
    const V parentMinus = pairOf(b0.parentMinus, b1.parentMinus), childMinus = pairOf(b0.childMinus, b1.childMinus);
    if (g0.kind == ChipLinkKind::point) {
        loads = applyJoint(p, c, prepareJoint(p, c, parentMinus, childMinus, step));
    } else {
        const V axis = pairOf(b0.axis, b1.axis);
        const L gain = pairOf(b0.gain, b1.gain);
        const HingePrep<L> hinge =
            driven ? prepareDrivenHinge(p, c, axis, pairOf(b0.reference, b1.reference),
                                        pairOf(b0.targetReference, b1.targetReference), gain, step)
                   : prepareFreeHinge(p, axis, gain, step);
        const V parentPlus = pairOf(b0.parentPlus, b1.parentPlus), childPlus = pairOf(b0.childPlus, b1.childPlus);
        const LaneMask8 minusFirst = LaneMask8::ofBits(minusFirstBits);
        const JointPrep<L> first = prepareJoint(p, c, selectVec(minusFirst, parentMinus, parentPlus),
                                                selectVec(minusFirst, childMinus, childPlus), step);
        const JointPrep<L> second = prepareJoint(p, c, selectVec(minusFirst, parentPlus, parentMinus),
                                                 selectVec(minusFirst, childPlus, childMinus), step);
        if (driven)
            applyDrivenHinge(p, c, hinge, pairOf(b0.damperGain, b1.damperGain));
        else
            applyFreeHinge(p, c, hinge);
        const L firstLoad = applyJoint(p, c, first);
        loads = firstLoad + applyJoint(p, c, second);
    }
    loads = loads * L(loadScale);
    c.linkLoad = (L(4.0f) * c.linkLoad + loads) * L(0.2f);
    storeLink(p, parents);
    storeLink(c, children);
    loads.store(load);
    c.linkLoad.store(linkLoad);
}

[[gnu::flatten]] void integrateChips(PackedLinkPasses& s, const int* order, int count, float dt, bool lastPass) {
    Bodies b;
    for (int i = 0; i < width; ++i) b.b[i] = &s.bodies[i < count ? order[i] : PackedLinkPasses::stillBody];
    MotionBody<L> m;
    L unused;
    loadRows(b, &PackedBody::position, m.position, m.inverseMass);
    loadRows(b, &PackedBody::velocity, m.velocity, m.mass);
    loadRows(b, &PackedBody::angularVelocity, m.angularVelocity, m.speedLimit);
    loadRows(b, &PackedBody::momentum, m.momentum, unused);
    loadRows(b, &PackedBody::angularMomentum, m.angularMomentum, m.linkLoad);
    loadMatRows(b, &PackedBody::worldInverseInertia, m.worldInverseInertia);
    loadMatRows(b, &PackedBody::bodyInverseInertia, m.bodyInverseInertia);
    V q;
    loadRows(b, &PackedBody::quat, q, m.quat[3]);
    m.quat[0] = q.x, m.quat[1] = q.y, m.quat[2] = q.z;

    const bool limited =
        integrateBody(m, L(dt), [&b](MotionBody<L>& body) { loadMatRows(b, &PackedBody::worldInertia, body.worldInertia); });

    for (int i = count; i < width; ++i) b.b[i] = &s.bodies[PackedLinkPasses::scratchBody];
    storeRows(m.position, m.inverseMass, b, &PackedBody::position);
    storeRows(m.velocity, m.mass, b, &PackedBody::velocity);
    storeRows(m.angularVelocity, m.speedLimit, b, &PackedBody::angularVelocity);
    if (limited) {
        storeRows(m.momentum, m.inverseMass, b, &PackedBody::momentum);
        storeRows(m.angularMomentum, m.linkLoad, b, &PackedBody::angularMomentum);
    }
    if (lastPass) {
        storeRows(m.previousVelocity, L(0.0f), b, &PackedBody::previousVelocity);
        storeRows(m.previousAngularVelocity, L(0.0f), b, &PackedBody::previousAngularVelocity);
    }
    storeRows({m.quat[0], m.quat[1], m.quat[2]}, m.quat[3], b, &PackedBody::quat);
    // The orientation as an integration leaves it: the rotation block and the
    // rest of the identity (Mat4::fromMat3).
    for (int k = 0; k < 3; ++k) {
        float* r[width];
        for (int i = 0; i < width; ++i) r[i] = b.b[i]->orientation + 4 * k;
        transposeColumns8(m.orientation.m[3 * k], m.orientation.m[3 * k + 1], m.orientation.m[3 * k + 2], L(0.0f), r);
    }
    const __m128 lastRow = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < width; ++i) _mm_store_ps(b.b[i]->orientation + 12, lastRow);
    storeMatRows(m.worldInverseInertia, b, &PackedBody::worldInverseInertia);
    storeMatRows(m.worldInertia, b, &PackedBody::worldInertia);
}

}  // namespace lanes8

LaneMat3<Lanes8> worldTensorOf(const LaneMat3<Lanes8>& R, const LaneMat3<Lanes8>& I) {
    return worldTensorInLanes(R, I);
}

#endif
