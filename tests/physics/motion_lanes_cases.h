#pragma once
// The lane forms of the link solvers and the integrator on given bodies, for
// the tests that hold them to the float form: the same code for Lanes and
// Lanes8, compiled for the four-lane form in the test unit itself and for the
// eight-lane one in motion_lanes8_cases.cpp, the test's one unit built for AVX
// (called only where the processor has it). Inputs and results are floats,
// link i or body i in lane i.

#include "physics/motion_math.h"

namespace motion_lanes_cases {

inline constexpr int maxWidth = 8;

enum class Solve { point, freeHinge, drivenHinge };

// What a lane form is given for each of its links.
struct LinkInputs {
    MotionBody<float> parents[maxWidth], children[maxWidth];
    LaneVec3<float> anchorP[maxWidth], anchorC[maxWidth], axis[maxWidth], reference[maxWidth], target[maxWidth];
    LaneVec3<float> minusP[maxWidth], minusC[maxWidth], plusP[maxWidth], plusC[maxWidth];
    float gain[maxWidth], damperGain[maxWidth], brake[maxWidth];
    float dt;
    int minusFirstBits;
};

// The bodies and loads after the link solved whole and after it was
// prepared first and then applied (as a pooled group's are).
struct LinkResults {
    MotionBody<float> parents[maxWidth], children[maxWidth];
    MotionBody<float> pooledParents[maxWidth], pooledChildren[maxWidth];
    float loads[maxWidth], pooledLoads[maxWidth];
};

// A lane form under test.
struct LaneForm {
    const char* name;
    int width;
    void (*solve)(Solve, const LinkInputs&, LinkResults&);
    void (*integrate)(const MotionBody<float>* bodies, float dt, MotionBody<float>* out);
    void (*angles)(const float* cosines, float* out);
};

// Every field of two bodies, in pairs.
template <class A, class B, class F>
void visitFields(A& a, B& b, F f) {
    const auto vec = [&](auto& u, auto& v) { f(u.x, v.x), f(u.y, v.y), f(u.z, v.z); };
    const auto mat = [&](auto& u, auto& v) {
        for (int k = 0; k < 9; ++k) f(u.m[k], v.m[k]);
    };
    vec(a.position, b.position), vec(a.velocity, b.velocity), vec(a.angularVelocity, b.angularVelocity);
    vec(a.momentum, b.momentum), vec(a.angularMomentum, b.angularMomentum);
    vec(a.frameImpulse, b.frameImpulse), vec(a.frameAngularImpulse, b.frameAngularImpulse);
    vec(a.previousVelocity, b.previousVelocity), vec(a.previousAngularVelocity, b.previousAngularVelocity);
    f(a.inverseMass, b.inverseMass), f(a.mass, b.mass), f(a.linkLoad, b.linkLoad), f(a.speedLimit, b.speedLimit);
    mat(a.orientation, b.orientation), mat(a.worldInverseInertia, b.worldInverseInertia);
    mat(a.worldInertia, b.worldInertia), mat(a.bodyInverseInertia, b.bodyInverseInertia);
    for (int k = 0; k < 4; ++k) f(a.quat[k], b.quat[k]);
}

template <class L>
L lanesOfFloats(const float* v) {
    alignas(32) float a[L::width];
    for (int i = 0; i < L::width; ++i) a[i] = v[i];
    return L::load(a);
}

template <class L>
void setLane(L& l, int i, float x) {
    alignas(32) float v[L::width];
    l.store(v);
    v[i] = x;
    l = L::load(v);
}

template <class L>
MotionBody<L> inLanes(const MotionBody<float>* bodies) {
    MotionBody<L> m{};
    for (int i = 0; i < L::width; ++i) {
        MotionBody<float> body = bodies[i];
        visitFields(m, body, [i](L& l, float& x) { setLane(l, i, x); });
    }
    return m;
}

template <class L>
void outOfLanes(MotionBody<L>& m, MotionBody<float>* bodies) {
    for (int i = 0; i < L::width; ++i)
        visitFields(m, bodies[i], [i](L& l, float& x) {
            alignas(32) float v[L::width];
            l.store(v);
            x = v[i];
        });
}

template <class L>
LaneVec3<L> lanesOf3(const LaneVec3<float>* v) {
    float x[L::width], y[L::width], z[L::width];
    for (int i = 0; i < L::width; ++i) x[i] = v[i].x, y[i] = v[i].y, z[i] = v[i].z;
    return {lanesOfFloats<L>(x), lanesOfFloats<L>(y), lanesOfFloats<L>(z)};
}

template <class L>
auto maskOf(int bits) {
    // The mask from all-ones or zero lanes: a float compare of 0 == 0.
    float v[L::width];
    for (int i = 0; i < L::width; ++i) v[i] = (bits >> i & 1) ? 0.0f : 1.0f;
    return lanesOfFloats<L>(v) == L(0.0f);
}

template <class L>
void solveInLanes(Solve solve, const LinkInputs& in, LinkResults& out) {
    constexpr int n = L::width;
    MotionBody<L> p = inLanes<L>(in.parents), c = inLanes<L>(in.children);
    MotionBody<L> pooledP = p, pooledC = c;
    const L step(in.dt);
    const auto minusFirst = maskOf<L>(in.minusFirstBits);
    const L gains = lanesOfFloats<L>(in.gain), damperGains = lanesOfFloats<L>(in.damperGain);
    const L brakes = lanesOfFloats<L>(in.brake);
    const auto v3 = [](const LaneVec3<float>* v) { return lanesOf3<L>(v); };

    // Solved whole in lanes.
    L loads;
    switch (solve) {
        case Solve::point:
            loads = solvePointJoint(p, c, v3(in.anchorP), v3(in.anchorC), step);
            break;
        case Solve::freeHinge:
            brakeHinge(p, c, v3(in.axis), brakes, step);
            loads = solveHingeEnds(p, c, minusFirst, v3(in.minusP), v3(in.minusC), v3(in.plusP), v3(in.plusC), step);
            break;
        case Solve::drivenHinge:
            turnDrivenHinge(p, c, v3(in.axis), v3(in.reference), v3(in.target), gains, damperGains, step);
            loads = solveHingeEnds(p, c, minusFirst, v3(in.minusP), v3(in.minusC), v3(in.plusP), v3(in.plusC), step);
            break;
    }

    // Pooled: both ends and the hinge prepared first, then applied.
    L pooledLoads;
    if (solve == Solve::point) {
        const JointPrep<L> j = prepareJoint(pooledP, pooledC, v3(in.anchorP), v3(in.anchorC), step);
        pooledLoads = applyJoint(pooledP, pooledC, j);
    } else {
        const JointPrep<L> minus = prepareJoint(pooledP, pooledC, v3(in.minusP), v3(in.minusC), step);
        const JointPrep<L> plus = prepareJoint(pooledP, pooledC, v3(in.plusP), v3(in.plusC), step);
        if (solve == Solve::freeHinge) {
            applyFreeHinge(pooledP, pooledC, prepareFreeHinge(pooledP, v3(in.axis), brakes, step));
        } else {
            const HingePrep<L> h =
                prepareDrivenHinge(pooledP, pooledC, v3(in.axis), v3(in.reference), v3(in.target), gains, step);
            applyDrivenHinge(pooledP, pooledC, h, damperGains);
        }
        // The lanes take their ends in their own order: each joint's
        // values, lane by lane, from the minus or the plus preparation.
        const auto pick = [](const JointPrep<L>& a, const JointPrep<L>& b, int aBits) {
            JointPrep<L> r = a;
            const auto m = maskOf<L>(aBits);
            const auto vec = [&](LaneVec3<L>& o, const LaneVec3<L>& x, const LaneVec3<L>& y) { o = selectVec(m, x, y); };
            vec(r.leverP, a.leverP, b.leverP), vec(r.leverC, a.leverC, b.leverC);
            vec(r.storedHalf, a.storedHalf, b.storedHalf), vec(r.pull, a.pull, b.pull);
            r.qxx = select(m, a.qxx, b.qxx), r.qxy = select(m, a.qxy, b.qxy), r.qxz = select(m, a.qxz, b.qxz);
            r.qyy = select(m, a.qyy, b.qyy), r.qyz = select(m, a.qyz, b.qyz), r.qzz = select(m, a.qzz, b.qzz);
            return r;
        };
        const int all = (1 << n) - 1;
        pooledLoads = applyJoint(pooledP, pooledC, pick(minus, plus, in.minusFirstBits));
        pooledLoads = pooledLoads + applyJoint(pooledP, pooledC, pick(minus, plus, ~in.minusFirstBits & all));
    }

    for (int i = 0; i < n; ++i) {
        out.parents[i] = in.parents[i], out.children[i] = in.children[i];
        out.pooledParents[i] = in.parents[i], out.pooledChildren[i] = in.children[i];
    }
    outOfLanes(p, out.parents), outOfLanes(c, out.children);
    outOfLanes(pooledP, out.pooledParents), outOfLanes(pooledC, out.pooledChildren);
    alignas(32) float v[n];
    loads.store(v);
    for (int i = 0; i < n; ++i) out.loads[i] = v[i];
    pooledLoads.store(v);
    for (int i = 0; i < n; ++i) out.pooledLoads[i] = v[i];
}

template <class L>
void integrateInLanes(const MotionBody<float>* bodies, float dt, MotionBody<float>* out) {
    MotionBody<L> m = inLanes<L>(bodies);
    integrateBody(m, L(dt));
    for (int i = 0; i < L::width; ++i) out[i] = bodies[i];
    outOfLanes(m, out);
}

template <class L>
void anglesInLanes(const float* cosines, float* out) {
    angleOfUnitCosine(lanesOfFloats<L>(cosines)).store(out);
}

// The eight-lane form, from the AVX unit.
namespace lanes8 {
void solve(Solve solve, const LinkInputs& in, LinkResults& out);
void integrate(const MotionBody<float>* bodies, float dt, MotionBody<float>* out);
void angles(const float* cosines, float* out);
}  // namespace lanes8

}  // namespace motion_lanes_cases
