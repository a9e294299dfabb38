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
#include <vector>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/land_mesh.h"
#include "physics/link_solver.h"
#include "physics/motion_math.h"
#include "physics/packed_bodies.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

// ---------------------------------------------------------------------------
// Lanes against floats

#if defined(QV_SSE_LANES)

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Packed bodies of every kind of value the solvers meet: turned and still,
// light and heavy, slow and far beyond the speed and spin limits, and a few
// with a zero quaternion, an infinite or a NaN orientation.
struct BodyMaker {
    std::mt19937 random{20240611};

    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }
    LaneVec3<float> vec(float scale) { return {uniform(-scale, scale), uniform(-scale, scale), uniform(-scale, scale)}; }

    PackedBody make(int variant) {
        MotionBody<float> m{};
        m.position = vec(50.0f);
        m.mass = uniform(0.5f, 400.0f);
        m.inverseMass = 1.0f / m.mass;
        const float speed = variant % 5 == 1 ? 300.0f : 20.0f;
        m.velocity = vec(speed);
        m.angularVelocity = vec(variant % 5 == 2 ? 5000.0f : 30.0f);
        m.momentum = m.velocity * m.mass;
        m.angularMomentum = vec(variant % 5 == 2 ? 1e5f : 50.0f);
        m.frameImpulse = vec(10.0f);
        m.frameAngularImpulse = vec(10.0f);
        m.linkLoad = uniform(0.0f, 300.0f);
        m.speedLimit = variant % 2 ? mainTreeSpeedLimit : otherTreeSpeedLimit;
        for (float& q : m.quat) q = uniform(-1.0f, 1.0f);
        if (variant % 7 == 3) m.quat[0] = m.quat[1] = m.quat[2] = m.quat[3] = 0.0f;
        normalizeQuat(m.quat);
        m.orientation = rotationOfQuat(m.quat);
        if (variant % 11 == 4) m.orientation.m[4] = inf;
        if (variant % 13 == 5) m.orientation.m[2] = nan;
        LaneMat3<float> body{};
        for (int k = 0; k < 3; ++k) body.m[4 * k] = 1.0f / uniform(0.01f, 20.0f);
        m.bodyInverseInertia = body;
        m.worldInverseInertia = worldTensorOf(rotationOfQuat(m.quat), body);
        m.worldInertia = inverseOf(m.worldInverseInertia);
        if (variant % 17 == 6) m.angularMomentum = {0.0f, 0.0f, 0.0f};
        if (variant % 19 == 7) m.velocity = m.momentum = {0.0f, 0.0f, 0.0f};
        PackedBody b = stillPackedBody();
        storeIntegratedMotion(m, b);
        for (int k = 0; k < 3; ++k) {
            b.frameImpulse[k] = (&m.frameImpulse.x)[k];
            b.frameAngularImpulse[k] = (&m.frameAngularImpulse.x)[k];
        }
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) b.bodyInverseInertia[4 * r + k] = body.m[3 * r + k];
        return b;
    }
};

// The four lanes' vectors of a link: anchors, axes and references, some of
// them zero.
LaneVec3<Lanes> lanesOf3(const LaneVec3<float> v[laneCount]) {
    return {lanesOf(v[0].x, v[1].x, v[2].x, v[3].x), lanesOf(v[0].y, v[1].y, v[2].y, v[3].y),
            lanesOf(v[0].z, v[1].z, v[2].z, v[3].z)};
}

// The same bits; any NaN matches any NaN. Which of two NaNs an operation
// passes on depends on the order the compiler gave its operands, in the
// float code as in the lanes: a NaN's sign says nothing of the run.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

void expectSameBodies(const PackedBody& lanes, const PackedBody& one, int round, int lane) {
    const auto* a = reinterpret_cast<const float*>(&lanes);
    const auto* b = reinterpret_cast<const float*>(&one);
    for (size_t k = 0; k < sizeof(PackedBody) / sizeof(float); ++k)
        ASSERT_TRUE(sameBits(a[k], b[k])) << "round " << round << " lane " << lane << " float " << k << ": " << a[k]
                                          << " in lanes, " << b[k] << " alone";
}

enum class Solve { point, freeHinge, drivenHinge };

class MotionLanes : public ::testing::TestWithParam<Solve> {};

TEST_P(MotionLanes, EveryLaneGetsTheBitsOfTheFloatSolve) {
    BodyMaker maker;
    for (int round = 0; round < 400; ++round) {
        PackedBody parentsInLanes[laneCount], childrenInLanes[laneCount];
        PackedBody parentsAlone[laneCount], childrenAlone[laneCount];
        LaneVec3<float> anchorP[laneCount], anchorC[laneCount], axis[laneCount], reference[laneCount],
            target[laneCount];
        float gain[laneCount], brake[laneCount];
        for (int i = 0; i < laneCount; ++i) {
            parentsInLanes[i] = parentsAlone[i] = maker.make(round * 8 + i);
            childrenInLanes[i] = childrenAlone[i] = maker.make(round * 8 + 4 + i);
            anchorP[i] = round % 9 == 0 ? LaneVec3<float>{0, 0, 0} : maker.vec(0.5f);
            anchorC[i] = maker.vec(0.5f);
            axis[i] = normalizedOf(maker.vec(1.0f));
            reference[i] = normalizedOf(maker.vec(1.0f));
            target[i] = round % 7 == 1 ? reference[i] : normalizedOf(maker.vec(1.0f));
            gain[i] = maker.uniform(0.0f, 1.0f);
            brake[i] = round % 6 == 2 ? 1e6f : maker.uniform(0.0f, 100.0f);
        }
        const float dt = round % 4 == 3 ? 1.0f / 150.0f : 1.0f / 300.0f;
        const int minusFirstBits = round & 15;

        // Alone, in float.
        float loadsAlone[laneCount];
        for (int i = 0; i < laneCount; ++i) {
            MotionBody<float> p = motionOf(parentsAlone[i]), c = motionOf(childrenAlone[i]);
            switch (GetParam()) {
                case Solve::point:
                    loadsAlone[i] = solvePointJoint(p, c, anchorP[i], anchorC[i], dt);
                    break;
                case Solve::freeHinge:
                    brakeHinge(p, c, axis[i], brake[i], dt);
                    loadsAlone[i] = solveHingeEnds(p, c, (minusFirstBits >> i & 1) != 0, anchorP[i] - axis[i],
                                                   anchorC[i] - axis[i], anchorP[i] + axis[i], anchorC[i] + axis[i], dt);
                    break;
                case Solve::drivenHinge:
                    turnDrivenHinge(p, c, axis[i], reference[i], target[i], gain[i], gain[(i + 1) % 4], dt);
                    loadsAlone[i] = solveHingeEnds(p, c, (minusFirstBits >> i & 1) != 0, anchorP[i] - axis[i],
                                                   anchorC[i] - axis[i], anchorP[i] + axis[i], anchorC[i] + axis[i], dt);
                    break;
            }
            storeLinkMotion(p, parentsAlone[i]);
            storeLinkMotion(c, childrenAlone[i]);
        }

        // In lanes.
        PackedBody* parents[laneCount];
        PackedBody* children[laneCount];
        for (int i = 0; i < laneCount; ++i) parents[i] = &parentsInLanes[i], children[i] = &childrenInLanes[i];
        MotionBody<Lanes> p, c;
        loadLinkMotion(parents, true, p);
        loadLinkMotion(children, true, c);
        LaneVec3<float> minusP[laneCount], minusC[laneCount], plusP[laneCount], plusC[laneCount];
        for (int i = 0; i < laneCount; ++i) {
            minusP[i] = anchorP[i] - axis[i], minusC[i] = anchorC[i] - axis[i];
            plusP[i] = anchorP[i] + axis[i], plusC[i] = anchorC[i] + axis[i];
        }
        Lanes loads;
        switch (GetParam()) {
            case Solve::point:
                loads = solvePointJoint(p, c, lanesOf3(anchorP), lanesOf3(anchorC), Lanes(dt));
                break;
            case Solve::freeHinge:
                brakeHinge(p, c, lanesOf3(axis), lanesOf(brake[0], brake[1], brake[2], brake[3]), Lanes(dt));
                loads = solveHingeEnds(p, c, maskOfBits(minusFirstBits), lanesOf3(minusP), lanesOf3(minusC),
                                       lanesOf3(plusP), lanesOf3(plusC), Lanes(dt));
                break;
            case Solve::drivenHinge:
                turnDrivenHinge(p, c, lanesOf3(axis), lanesOf3(reference), lanesOf3(target),
                                lanesOf(gain[0], gain[1], gain[2], gain[3]),
                                lanesOf(gain[1], gain[2], gain[3], gain[0]), Lanes(dt));
                loads = solveHingeEnds(p, c, maskOfBits(minusFirstBits), lanesOf3(minusP), lanesOf3(minusC),
                                       lanesOf3(plusP), lanesOf3(plusC), Lanes(dt));
                break;
        }
        storeLinkMotion(p, parents);
        storeLinkMotion(c, children);

        for (int i = 0; i < laneCount; ++i) {
            ASSERT_TRUE(sameBits(laneOf(loads, i), loadsAlone[i])) << "round " << round << " lane " << i << ": " << laneOf(loads, i) << " in lanes, " << loadsAlone[i] << " alone";
            expectSameBodies(parentsInLanes[i], parentsAlone[i], round, i);
            expectSameBodies(childrenInLanes[i], childrenAlone[i], round, i);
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

TEST(MotionLanesIntegration, EveryLaneGetsTheBitsOfTheFloatIntegration) {
    BodyMaker maker;
    int clippedSpeeds = 0, clippedTurns = 0;
    for (int round = 0; round < 400; ++round) {
        PackedBody inLanes[laneCount], alone[laneCount];
        for (int i = 0; i < laneCount; ++i) inLanes[i] = alone[i] = maker.make(round * 4 + i);
        const float dt = round % 3 == 0 ? 1.0f / 2400.0f : 1.0f / 300.0f;
        for (PackedBody& b : alone) {
            MotionBody<float> m = motionOf(b);
            const LaneVec3<float> v = m.momentum * m.inverseMass;
            clippedSpeeds += lengthOf(v) > m.speedLimit;
            clippedTurns += exceedsQuarterTurn(lengthOf(transformVector(m.angularMomentum, m.worldInverseInertia)) * dt);
            integrateBody(m, dt);
            storeIntegratedMotion(m, b);
        }
        PackedBody* bodies[laneCount];
        for (int i = 0; i < laneCount; ++i) bodies[i] = &inLanes[i];
        MotionBody<Lanes> m;
        loadIntegrationMotion(bodies, m);
        integrateBody(m, Lanes(dt));
        storeIntegratedMotion(m, bodies);
        for (int i = 0; i < laneCount; ++i) expectSameBodies(inLanes[i], alone[i], round, i);
    }
    // The limits were met, not only the plain way.
    EXPECT_GT(clippedSpeeds, 50);
    EXPECT_GT(clippedTurns, 50);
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
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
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
    return h;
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

class PackedLinkStage : public ::testing::TestWithParam<StageScene> {};

TEST_P(PackedLinkStage, GivesTheBitsOfTheChipRecordsWhileLinksBreak) {
    const StageScene& scene = GetParam();
    const StageRun records = dropModel(scene.build, false, scene.frames, scene.pointLinks);
    const StageRun packed = dropModel(scene.build, true, scene.frames, scene.pointLinks);
    EXPECT_GE(records.broken, scene.minBroken);
    EXPECT_EQ(packed.broken, records.broken);
    for (size_t f = 0; f < records.hashes.size(); ++f) ASSERT_EQ(packed.hashes[f], records.hashes[f]) << "frame " << f + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Models, PackedLinkStage,
    ::testing::Values(StageScene{"weak_mat", [](PhysicsWorld& w) { generated_models::buildMat(w, 5); }, 30, false, 10},
                      StageScene{"weak_mat_with_point_links",
                                 [](PhysicsWorld& w) { generated_models::buildMat(w, 5); }, 30, true, 10},
                      StageScene{"weak_car", [](PhysicsWorld& w) { generated_models::buildCar(w); }, 60, false, 1}),
    [](const ::testing::TestParamInfo<StageScene>& info) { return std::string(info.param.name); });

}  // namespace
