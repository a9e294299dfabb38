// The step's link stage on packed bodies in lanes against the same stage on
// the chip records, one link and one chip at a time: the solvers' and the
// integrator's lane form against their float form on the same inputs, lane
// by lane, and whole steps of models whose links break, weld and spin.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/land_mesh.h"
#include "physics/link_lanes8.h"
#include "physics/link_waves.h"
#include "physics/motion_lanes_cases.h"
#include "physics/motion_math.h"
#include "physics/particles.h"
#include "physics/row_motion.h"
#include "physics/state_hash.h"
#include "physics/world.h"

namespace {

// ---------------------------------------------------------------------------
// Lanes against floats

#if defined(QV_SSE_LANES)

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Bodies of every kind of value the solvers meet: turned and still, light
// and heavy, slow and far beyond the speed and spin limits, and a few with a
// zero quaternion, an infinite or a NaN orientation.
struct BodyMaker {
    std::mt19937 random{20240611};

    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }
    LaneVec3<float> vec(float scale) {
        return {uniform(-scale, scale), uniform(-scale, scale), uniform(-scale, scale)};
    }

    MotionBody<float> make(int variant) {
        MotionBody<float> m{};
        m.position = vec(50.0f);
        m.mass = uniform(0.5f, 400.0f);
        m.inverseMass = 1.0f / m.mass;
        m.velocity = vec(variant % 5 == 1 ? 300.0f : 20.0f);
        m.angularVelocity = vec(variant % 5 == 2 ? 5000.0f : 30.0f);
        m.momentum = m.velocity * m.mass;
        m.angularMomentum = vec(variant % 5 == 2 ? 1e5f : 50.0f);
        m.frameImpulse = vec(10.0f);
        m.frameAngularImpulse = vec(10.0f);
        m.previousVelocity = vec(10.0f);
        m.previousAngularVelocity = vec(10.0f);
        m.linkLoad = uniform(0.0f, 300.0f);
        m.speedLimit = variant % 2 ? mainTreeSpeedLimit : otherTreeSpeedLimit;
        for (float& q : m.quat) q = uniform(-1.0f, 1.0f);
        if (variant % 7 == 3) m.quat[0] = m.quat[1] = m.quat[2] = m.quat[3] = 0.0f;
        normalizeQuat(m.quat);
        m.orientation = rotationOfQuat(m.quat);
        LaneMat3<float> body{};
        for (int k = 0; k < 3; ++k) body.m[4 * k] = 1.0f / uniform(0.01f, 20.0f);
        m.bodyInverseInertia = body;
        m.worldInverseInertia = worldTensorOf(m.orientation, body);
        m.worldInertia = inverseOf(m.worldInverseInertia);
        if (variant % 11 == 4) m.orientation.m[4] = inf;
        if (variant % 13 == 5) m.orientation.m[2] = nan;
        if (variant % 17 == 6) m.angularMomentum = {0.0f, 0.0f, 0.0f};
        if (variant % 19 == 7) m.velocity = m.momentum = {0.0f, 0.0f, 0.0f};
        return m;
    }
};

using namespace motion_lanes_cases;

// The lane forms of this build and processor: four lanes, and eight where
// the processor has AVX.
std::vector<LaneForm> laneForms() {
    std::vector<LaneForm> forms{
        {"four lanes", Lanes::width, solveInLanes<Lanes>, integrateInLanes<Lanes>, anglesInLanes<Lanes>}};
#if defined(QV_LANES8_UNIT)
    if (__builtin_cpu_supports("avx")) forms.push_back({"eight lanes", 8, motion_lanes_cases::lanes8::solve, motion_lanes_cases::lanes8::integrate,
                         motion_lanes_cases::lanes8::angles});
#endif
    return forms;
}

// The same bits; any NaN matches any NaN. Which of two NaNs an operation
// passes on depends on the order the compiler gave its operands, in the
// float code as in the lanes: a NaN's sign says nothing of the run.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

void expectSameBody(MotionBody<float>& inLane, MotionBody<float>& alone, int i, int round) {
    int field = 0;
    visitFields(inLane, alone, [&](float& l, float& x) {
        EXPECT_TRUE(sameBits(l, x)) << "round " << round << " lane " << i << " field " << field << ": " << l
                                    << " in lanes, " << x << " alone";
        ++field;
    });
}


class MotionLanes : public ::testing::TestWithParam<Solve> {};

// Both parts of each solver, and the joint's second part after its first
// was prepared in other lanes (as a pooled group's are).
TEST_P(MotionLanes, EveryLaneGetsTheBitsOfTheFloatSolve) {
    for (const LaneForm& form : laneForms()) {
        SCOPED_TRACE(form.name);
        const int n = form.width;
        BodyMaker maker;
        for (int round = 0; round < 400; ++round) {
            LinkInputs in;
            for (int i = 0; i < n; ++i) {
                in.parents[i] = maker.make(round * 2 * n + i);
                in.children[i] = maker.make(round * 2 * n + n + i);
                in.anchorP[i] = round % 9 == 0 ? LaneVec3<float>{0, 0, 0} : maker.vec(0.5f);
                in.anchorC[i] = maker.vec(0.5f);
                in.axis[i] = normalizedOf(maker.vec(1.0f));
                in.reference[i] = normalizedOf(maker.vec(1.0f));
                in.target[i] = round % 7 == 1 ? in.reference[i] : normalizedOf(maker.vec(1.0f));
                in.gain[i] = maker.uniform(0.0f, 1.0f);
                in.brake[i] = round % 6 == 2 ? 1e6f : maker.uniform(0.0f, 100.0f);
                in.minusP[i] = in.anchorP[i] - in.axis[i], in.minusC[i] = in.anchorC[i] - in.axis[i];
                in.plusP[i] = in.anchorP[i] + in.axis[i], in.plusC[i] = in.anchorC[i] + in.axis[i];
            }
            for (int i = 0; i < n; ++i) in.damperGain[i] = in.gain[(i + 1) % n];
            in.dt = round % 4 == 3 ? 1.0f / 150.0f : 1.0f / 300.0f;
            in.minusFirstBits = round & ((1 << n) - 1);

            MotionBody<float> parents[maxWidth], children[maxWidth];
            float loadsAlone[maxWidth];
            for (int i = 0; i < n; ++i) {
                MotionBody<float>& pi = parents[i] = in.parents[i];
                MotionBody<float>& ci = children[i] = in.children[i];
                const bool minusFirst = (in.minusFirstBits >> i & 1) != 0;
                const float dt = in.dt;
                switch (GetParam()) {
                    case Solve::point:
                        loadsAlone[i] = solvePointJoint(pi, ci, in.anchorP[i], in.anchorC[i], dt);
                        break;
                    case Solve::freeHinge:
                        brakeHinge(pi, ci, in.axis[i], in.brake[i], dt);
                        loadsAlone[i] = solveHingeEnds(pi, ci, minusFirst, in.minusP[i], in.minusC[i], in.plusP[i],
                                                       in.plusC[i], dt);
                        break;
                    case Solve::drivenHinge:
                        turnDrivenHinge(pi, ci, in.axis[i], in.reference[i], in.target[i], in.gain[i],
                                        in.damperGain[i], dt);
                        loadsAlone[i] = solveHingeEnds(pi, ci, minusFirst, in.minusP[i], in.minusC[i], in.plusP[i],
                                                       in.plusC[i], dt);
                        break;
                }
            }
            LinkResults out;
            form.solve(GetParam(), in, out);

            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(sameBits(out.loads[i], loadsAlone[i])) << "round " << round << " lane " << i << ": "
                                                                   << out.loads[i] << " in lanes, " << loadsAlone[i]
                                                                   << " alone";
                ASSERT_TRUE(sameBits(out.pooledLoads[i], loadsAlone[i])) << "pooled, round " << round << " lane " << i;
                expectSameBody(out.parents[i], parents[i], i, round);
                expectSameBody(out.children[i], children[i], i, round);
                expectSameBody(out.pooledParents[i], parents[i], i, round);
                expectSameBody(out.pooledChildren[i], children[i], i, round);
            }
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Solvers, MotionLanes,
                         ::testing::Values(Solve::point, Solve::freeHinge, Solve::drivenHinge),
                         [](const ::testing::TestParamInfo<Solve>& info) {
                             switch (info.param) {
                                 case Solve::point:
                                     return "PointJoint";
                                 case Solve::freeHinge:
                                     return "FreeHinge";
                                 default:
                                     return "DrivenHinge";
                             }
                         });

// The row form (row_motion.h) of a pooled link's second part against the
// float form on the same packed bodies and preparations, as applyOneByOne
// runs either: every byte the two store into the packed bodies, the spare w
// floats included, and the loads.
TEST_P(MotionLanes, TheRowFormStoresTheBytesOfTheFloatForm) {
    BodyMaker maker;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float wild[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e20f, -1e20f};
    int unbrakedWildSpins = 0;
    for (int round = 0; round < 1600; ++round) {
        MotionBody<float> parent = maker.make(round * 2), child = maker.make(round * 2 + 1);
        // Still bodies with zeros of either sign, whose sums show the signs
        // of the zeros added to them.
        if (round % 20 == 5 || round % 20 == 6) parent.angularMomentum = {-0.0f, -0.0f, -0.0f};
        if (round % 10 == 5 || round % 10 == 6) child.angularMomentum = {0.0f, 0.0f, -0.0f};
        const LaneVec3<float> anchorP = round % 9 == 0 ? LaneVec3<float>{0, 0, 0} : maker.vec(0.5f);
        const LaneVec3<float> anchorC = maker.vec(0.5f);
        const LaneVec3<float> axis = normalizedOf(maker.vec(1.0f));
        const LaneVec3<float> reference = normalizedOf(maker.vec(1.0f));
        const LaneVec3<float> target = round % 7 == 1 ? reference : normalizedOf(maker.vec(1.0f));
        const float gain = maker.uniform(0.0f, 1.0f), damperGain = maker.uniform(0.0f, 1.0f);
        // No brake (either zero) as well as a brake, weak or strong.
        const float brake = round % 5 == 0   ? 0.0f
                            : round % 5 == 1 ? -0.0f
                            : round % 6 == 2 ? 1e6f
                                             : maker.uniform(0.0f, 100.0f);
        const float dt = round % 4 == 3 ? 1.0f / 150.0f : 1.0f / 300.0f;
        const bool minusFirst = round % 2 == 0;

        PackedJointPrep joints[2];
        PackedHingePrep hinge;
        if (GetParam() == Solve::point) {
            storeJointPrep(prepareJoint(parent, child, anchorP, anchorC, dt), joints[0]);
        } else {
            storeJointPrep(prepareJoint(parent, child, anchorP - axis, anchorC - axis, dt), joints[minusFirst ? 0 : 1]);
            storeJointPrep(prepareJoint(parent, child, anchorP + axis, anchorC + axis, dt), joints[minusFirst ? 1 : 0]);
            storeHingePrep(GetParam() == Solve::freeHinge
                               ? prepareFreeHinge(parent, axis, brake, dt)
                               : prepareDrivenHinge(parent, child, axis, reference, target, gain, dt),
                           hinge);
        }
        PackedBody floatBodies[2], rowBodies[2];
        storeIntegratedMotion(parent, floatBodies[0]);
        storeIntegratedMotion(child, floatBodies[1]);
        // Every eighth round one body's angular momentum or world inverse
        // inertia (after the preparations, as a body gone wild in the stage)
        // holds an infinity, a NaN or a huge value whose products overflow:
        // a relative spin that is not finite, braked or not.
        if (round % 8 == 3) {
            const int m = round / 8;
            PackedBody& b = floatBodies[m % 2];
            float* at = (m / 3) % 2 == 0 ? &b.angularMomentum[m % 3] : &b.worldInverseInertia[4 * (m % 3) + (m / 7) % 3];
            *at = wild[(m / 5) % 5];
        }
        rowBodies[0] = floatBodies[0], rowBodies[1] = floatBodies[1];

        MotionBody<float> p = momentumMotionOf(floatBodies[0]), c = momentumMotionOf(floatBodies[1]);
        row_motion::Body rp = row_motion::loadBody(rowBodies[0]), rc = row_motion::loadBody(rowBodies[1]);
        // Every byte both forms would store, here and at the end.
        const auto expectSameStores = [&](const char* stage) {
            PackedBody asFloats[2] = {floatBodies[0], floatBodies[1]}, asRows[2] = {rowBodies[0], rowBodies[1]};
            storeLinkMotion(p, asFloats[0]);
            storeLinkMotion(c, asFloats[1]);
            row_motion::storeBody(rp, asRows[0]);
            row_motion::storeBody(rc, asRows[1]);
            // NaN as NaN: which NaN (payload and sign) comes out is not
            // promised, only that a NaN does (sameBits).
            for (int b = 0; b < 2; ++b) {
                const auto* f = reinterpret_cast<const float*>(&asFloats[b]);
                const auto* r = reinterpret_cast<const float*>(&asRows[b]);
                for (size_t k = 0; k < sizeof(PackedBody) / sizeof(float); ++k)
                    ASSERT_TRUE(sameBits(r[k], f[k])) << stage << ", round " << round << " body " << b << " float "
                                                      << k << ": " << r[k] << " as rows, " << f[k];
            }
        };
        float load = 0.0f, rowLoad = 0.0f;
        if (GetParam() == Solve::point) {
            load = applyJoint(p, c, jointPrepOf(joints[0]));
            rowLoad = row_motion::applyJoint(rp, rc, row_motion::loadJoint(joints[0]));
        } else {
            if (GetParam() == Solve::freeHinge) {
                const LaneVec3<float> relativeSpin = mulComponents(hingePrepOf(hinge).axis, currentSpin(p) - currentSpin(c));
                if (hinge.row[3] == 0.0f && !std::isfinite(relativeSpin.x + relativeSpin.y + relativeSpin.z))
                    ++unbrakedWildSpins;
                applyFreeHinge(p, c, hingePrepOf(hinge));
                row_motion::applyFreeHinge(rp, rc, hinge);
            } else {
                applyDrivenHinge(p, c, hingePrepOf(hinge), damperGain);
                row_motion::applyDrivenHinge(rp, rc, hinge, damperGain);
            }
            expectSameStores("after the hinge");
            if (HasFatalFailure()) return;
            load = applyJoint(p, c, jointPrepOf(joints[0]));
            load = load + applyJoint(p, c, jointPrepOf(joints[1]));
            rowLoad = row_motion::applyJoint(rp, rc, row_motion::loadJoint(joints[0]));
            rowLoad = rowLoad + row_motion::applyJoint(rp, rc, row_motion::loadJoint(joints[1]));
        }
        c.linkLoad = (4.0f * c.linkLoad + load) * 0.2f;
        rc.linkLoad = (4.0f * rc.linkLoad + rowLoad) * 0.2f;
        ASSERT_TRUE(sameBits(rowLoad, load)) << "round " << round << ": " << rowLoad << " as rows, " << load;
        expectSameStores("after the link");
        if (HasFatalFailure()) return;
    }
    // The free hinge without brake took its slow way on spins out of range.
    if (GetParam() == Solve::freeHinge) {
        EXPECT_GT(unbrakedWildSpins, 20);
    }
}

TEST(MotionLanesIntegration, EveryLaneGetsTheBitsOfTheFloatIntegration) {
    for (const LaneForm& form : laneForms()) {
        SCOPED_TRACE(form.name);
        const int n = form.width;
        BodyMaker maker;
        int clippedSpeeds = 0, clippedTurns = 0;
        for (int round = 0; round < 400; ++round) {
            MotionBody<float> alone[maxWidth], inLanes[maxWidth];
            for (int i = 0; i < n; ++i) alone[i] = maker.make(round * n + i);
            const float dt = round % 3 == 0 ? 1.0f / 2400.0f : 1.0f / 300.0f;
            form.integrate(alone, dt, inLanes);
            for (int i = 0; i < n; ++i) {
                MotionBody<float>& b = alone[i];
                clippedSpeeds += lengthOf(b.momentum * b.inverseMass) > b.speedLimit;
                const float spin = lengthOf(transformVector(b.angularMomentum, b.worldInverseInertia));
                clippedTurns += exceedsQuarterTurn(spin * dt);
                integrateBody(b, dt);
                expectSameBody(inLanes[i], b, i, round);
            }
            if (HasFailure()) return;
        }
        // The limits were met, not only the plain way.
        EXPECT_GT(clippedSpeeds, 50);
        EXPECT_GT(clippedTurns, 50);
    }
}

// The driven hinges' angle, lane by lane: cosines at and beyond the ends of
// the range (a hinge at rest mostly has one of 1 or above), within it, and
// not a number. All lanes at 1 or above, and some.
TEST(MotionLanesAngle, EachLanesCosineGivesTheFloatFormsAngle) {
    const float one = 1.0f, above = std::nextafter(1.0f, 2.0f), below = std::nextafter(1.0f, 0.0f);
    const float cosines[][maxWidth] = {
        {one, above, 2.0f, inf, one, one, above, one},
        {one, below, -1.0f, std::nextafter(-1.0f, -2.0f), 0.5f, nan, -inf, 0.0f},
        {-0.0f, one, 0.25f, above, -0.5f, below, one, 1e-20f},
    };
    for (const LaneForm& form : laneForms()) {
        for (const auto& row : cosines) {
            float out[maxWidth];
            form.angles(row, out);
            for (int i = 0; i < form.width; ++i)
                EXPECT_TRUE(sameBits(out[i], angleOfUnitCosine(row[i])))
                    << form.name << ": the cosine " << row[i] << " gives " << out[i];
        }
    }
}

TEST(MotionLanesIntegration, AQuarterTurnIsExceededFromTheFirstFloatAboveHalfPi) {
    const float below = largestFloatBelowQuarterTurn;
    const float above = std::nextafter(below, 2.0f);
    const Lanes turns = lanesOf(below, above, std::nextafter(below, 0.0f), nan);
    const int bits = laneBits(exceedsQuarterTurn(turns));
    EXPECT_EQ(bits, 0b0010);
    EXPECT_FALSE(exceedsQuarterTurn(below));
    EXPECT_TRUE(exceedsQuarterTurn(above));
    EXPECT_FALSE(exceedsQuarterTurn(nan));
}

#endif

// ---------------------------------------------------------------------------
// Whole steps, packed against the chip records

// Every field the link stage may change, of every chip, and the random state.
uint64_t stateHash(const PhysicsWorld& world) {
    // Seeded as these runs have always been, so their printed hashes stay comparable.
    StateHash hash{1469598103934665603ull};
    const auto add = [&hash](const void* data, size_t size) { hash.bytes(data, size); };
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& c = *world.chips[i];
        add(&c.position, sizeof c.position);
        add(c.orientation.m, sizeof c.orientation.m);
        add(c.orientationTransposed.m, sizeof c.orientationTransposed.m);
        add(&c.orientationQuat, sizeof c.orientationQuat);
        add(c.worldMatrix.m, sizeof c.worldMatrix.m);
        add(&c.momentum, sizeof c.momentum);
        add(&c.angularMomentum, sizeof c.angularMomentum);
        add(&c.frameImpulse, sizeof c.frameImpulse);
        add(&c.frameAngularImpulse, sizeof c.frameAngularImpulse);
        add(&c.velocity, sizeof c.velocity);
        add(&c.previousVelocity, sizeof c.previousVelocity);
        add(&c.angularVelocity, sizeof c.angularVelocity);
        add(&c.previousAngularVelocity, sizeof c.previousAngularVelocity);
        add(c.worldInverseInertia.m, sizeof c.worldInverseInertia.m);
        add(c.worldInertia.m, sizeof c.worldInertia.m);
        add(&c.linkLoad, sizeof c.linkLoad);
        add(&c.contactCount, sizeof c.contactCount);
        add(&c.detachState, sizeof c.detachState);
        const int root = c.root->index;
        add(&root, sizeof root);
    }
    const uint32_t draws = gameRandState();
    add(&draws, sizeof draws);
    return hash.h;
}

struct StageRun {
    std::vector<uint64_t> hashes;
    int broken = 0;
};

// A model dropped onto the plain with breaking on, `frames` frames, the link
// stage packed or on the records. `weaken` makes links break; `pointLinks`
// turns every fourth driven hinge into a point link.
StageRun dropModel(void (*build)(PhysicsWorld&), bool packed, int frames, bool pointLinks) {
    dustParticles.clear();
    splashParticles.clear();
    explosionParticles.clear();
    bullets.clear();
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    world.packLinkStage = packed ? 1 : 0;
    world.createLand(generated_land::makeLand());
    build(world);
    generated_models::putDown(world, generated_land::plainX, generated_land::plainZ);
    int n = 0;
    for (int i = 0; i < world.chipCount; ++i) {
        for (int k = 0; k < world.chips[i]->linkCount; ++k) {
            ChipLink& link = world.chips[i]->links[k];
            if (++n % 5 == 0) link.breakLoad = 0.05f;
            if (pointLinks && n % 4 == 1 && link.kind == ChipLinkKind::drivenHinge) link.kind = ChipLinkKind::point;
        }
    }
    world.linkBreaking = 1;
    // A push and a spin, so that the wheels turn and the speed limits bite.
    world.chips[0]->momentum = Vec3(4000.0f, 2000.0f, 0.0f);
    world.chips[0]->angularMomentum = Vec3(0.0f, 300.0f, 50.0f);
    gameSrand(0);
    StageRun run;
    for (int frame = 0; frame < frames; ++frame) {
        world.step(false);
        run.hashes.push_back(stateHash(world));
    }
    for (int i = 0; i < world.chipCount; ++i) run.broken += world.chips[i]->detachState == 2 ? 1 : 0;
    physicsWorld = nullptr;
    return run;
}

struct StageScene {
    const char* name;
    void (*build)(PhysicsWorld&);
    int frames;
    bool pointLinks;
    int minBroken;
};

void PrintTo(const StageScene& scene, std::ostream* out) { *out << scene.name; }

class PackedLinkStage : public ::testing::TestWithParam<StageScene> {};

TEST_P(PackedLinkStage, GivesTheBitsOfTheChipRecordsWhileLinksBreak) {
    const StageScene& scene = GetParam();
    const StageRun records = dropModel(scene.build, false, scene.frames, scene.pointLinks);
    const StageRun packed = dropModel(scene.build, true, scene.frames, scene.pointLinks);
    EXPECT_GE(records.broken, scene.minBroken);
    EXPECT_EQ(packed.broken, records.broken);
    for (size_t f = 0; f < records.hashes.size(); ++f)
        ASSERT_EQ(packed.hashes[f], records.hashes[f]) << "frame " << f + 1;
}

// The eight-lane form (AVX) against the four-lane form, in one program: the
// same frames of the same models, every break included.
TEST_P(PackedLinkStage, EightLanesGiveTheBitsOfFourWhileLinksBreak) {
#if defined(QV_LANES8_UNIT) && !defined(QV_NO_LANES)
    // Every x86-64 build has the form; only the processor may lack it.
    if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "the processor has no AVX";
    ASSERT_TRUE(::lanes8::available());
#else
    ASSERT_FALSE(::lanes8::available());
    GTEST_SKIP() << "no eight-lane form in this build";
#endif
    const StageScene& scene = GetParam();
    ::lanes8::allow(false);
    const StageRun four = dropModel(scene.build, true, scene.frames, scene.pointLinks);
    ::lanes8::allow(true);
    const StageRun eight = dropModel(scene.build, true, scene.frames, scene.pointLinks);
    EXPECT_GE(four.broken, scene.minBroken);
    EXPECT_EQ(eight.broken, four.broken);
    for (size_t f = 0; f < four.hashes.size(); ++f) ASSERT_EQ(eight.hashes[f], four.hashes[f]) << "frame " << f + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Models, PackedLinkStage,
    ::testing::Values(StageScene{"weak_mat", [](PhysicsWorld& w) { generated_models::buildMat(w, 5); }, 30, false, 10},
                      StageScene{"weak_mat_with_point_links",
                                 [](PhysicsWorld& w) { generated_models::buildMat(w, 5); }, 30, true, 10},
                      StageScene{"weak_car", [](PhysicsWorld& w) { generated_models::buildCar(w); }, 60, false, 1}),
    [](const ::testing::TestParamInfo<StageScene>& info) { return std::string(info.param.name); });

// A break after which the trees cannot all be planned again. No step can
// make one today (the tables hold every tree a world's chips can form), so
// the stage is run here as the step runs it, and a chip of the second car
// stops answering to its index once the stage has begun: the break in the
// first car then leaves the second car without a plan. The stage must hand
// over to the chip records, which solve the second car's links too, and end
// with the bits of a stage run on the records throughout.
struct LinkStageRun {
    uint64_t hash = 0;
    bool handedOver = false;
    int broken = 0;
};

LinkStageRun linkStageWithUnplannableBreak(bool packed) {
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    world.packLinkStage = packed ? 1 : 0;
    generated_models::buildCar(world);
    const int second = world.chipCount;
    generated_models::buildCar(world);
    Chip* firstCore = world.chips[0];
    Chip* secondCore = world.chips[second];
    secondCore->position = Vec3(5.0f, 0.0f, 0.0f);
    world.resetTreePose(firstCore, firstCore);
    world.resetTreePose(secondCore, secondCore);
    for (int i = 0; i < world.chipCount; ++i) world.chips[i]->momentum = Vec3(0.0f, 0.5f * i, 0.0f);
    for (ChipLink& link : firstCore->links)
        if (link.child) link.breakLoad = -1.0f;  // every load is above it
    world.linkBreaking = 1;
    gameSrand(0);

    // runLinkStage (world_step.cpp) for the first substep of a step.
    const float h = world.frameTime / static_cast<float>(world.substeps);
    const float saved = h;
    world.substepTime = h;
    PackedLinkPasses* stage = packed ? world.packedLinkPasses : nullptr;
    if (stage && !beginPackedLinkStage(*stage, world, true)) stage = nullptr;
    Chip* spoiled = world.chips[second + 1];
    const int index = spoiled->index;
    if (stage) spoiled->index = -1;
    LinkStageRun run;
    for (int it = 0; it < linkIterationSetting; ++it) {
        world.substepTime = h;
        for (int k = 0; k < world.chipCount; ++k) {
            Chip* chip = world.chips[world.chipOrder[k]];
            if (chip->parent) continue;
            if (!stage) {
                world.solveLinks(chip);
            } else if (!solvePackedTreeLinks(*stage, world, chip)) {
                endPackedLinkStage(*stage, world);
                stage = nullptr;
                run.handedOver = true;
            }
        }
        world.substepTime = h / static_cast<float>(linkIterationSetting);
        if (stage)
            integratePackedChips(*stage, world, it == linkIterationSetting - 1);
        else
            for (int k = 0; k < world.chipCount; ++k) world.chips[world.chipOrder[k]]->integrate();
        world.substepTime = saved;
    }
    if (stage) endPackedLinkStage(*stage, world);
    spoiled->index = index;
    run.hash = stateHash(world);
    for (int i = 0; i < world.chipCount; ++i) run.broken += world.chips[i]->detachState == 2 ? 1 : 0;
    physicsWorld = nullptr;
    return run;
}

TEST(PackedLinkStage, ABreakThatCannotBePlannedHandsTheStageToTheChipRecords) {
    const LinkStageRun records = linkStageWithUnplannableBreak(false);
    const LinkStageRun packed = linkStageWithUnplannableBreak(true);
    EXPECT_GE(records.broken, 1);
    EXPECT_TRUE(packed.handedOver);
    EXPECT_EQ(packed.broken, records.broken);
    EXPECT_EQ(packed.hash, records.hash);
}

}  // namespace
