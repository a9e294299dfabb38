// The world's tables and body creation, and the frame step: stage order,
// substep split, visiting-order shuffles, land broadphase schedule, ARM
// charge, and the speed and turn limits of the integrator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

constexpr float kGravity = 9.807f;
constexpr float kPi = 3.14159265358979f;

// Saves and restores the globals a test may change, and empties the pools so
// that particles left by other suites draw nothing from the generator.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFrameRate = baseFrameRate;
        savedTickReader = readTickCounter;
        savedAirRule = readAirResistanceRule;
        readAirResistanceRule = nullptr;  // the air-resistance rule on, as at start
        dustParticles.clear();
        splashParticles.clear();
        explosionParticles.clear();
        bullets.clear();
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
    }
    void TearDown() override {
        world.reset();
        baseFrameRate = savedFrameRate;
        readTickCounter = savedTickReader;
        readAirResistanceRule = savedAirRule;
    }

    // A 0.6 x 0.1 x 0.6 panel placed at p.
    Chip* addPanelAt(const Vec3& p) {
        Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
        placeAt(chip, p);
        return chip;
    }
    // A ball of size 1 placed at p.
    Chip* addBallAt(const Vec3& p) {
        Chip* ball = world->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        placeAt(ball, p);
        return ball;
    }
    static void placeAt(Chip* body, const Vec3& p) {
        ASSERT_NE(body, nullptr);
        body->position = p;
        body->previousPosition = p;
        body->updateDerivedState();
        body->computeModelAggregates();
    }

    // A land of one large flat triangle at height y, around the origin.
    static LandMeshData flatLand(float y) {
        LandMeshData data;
        data.positions = {Vec3(-50.0f, y, -50.0f), Vec3(50.0f, y, -50.0f), Vec3(0.0f, y, 80.0f)};
        data.triangles = {LandTriangle{{0, 2, 1}, 0}};
        data.materialEmissive = {Vec3(0.0f, 0.0f, 0.0f)};
        return data;
    }

    std::unique_ptr<PhysicsWorld> world;
    int savedFrameRate = 30;
    int (*savedTickReader)() = nullptr;
    bool (*savedAirRule)() = nullptr;
};

// The turn of a body's orientation away from the identity, in radians.
float turnAngle(const Quat& q) {
    const float v = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    return 2.0f * std::atan2(v, std::fabs(q.w));
}

// The generator's state after `draws` draws from `seed`.
uint32_t stateAfterDraws(uint32_t seed, int draws) {
    gameSrand(seed);
    for (int i = 0; i < draws; ++i) gameRand();
    return gameRandState();
}

// ---------------------------------------------------------------------------
// The world record and body creation

TEST_F(WorldTest, FreshWorldHasItsStartingState) {
    EXPECT_FLOAT_EQ(world->frameTime, 1.0f / 30.0f);
    EXPECT_EQ(world->substeps, 10);
    EXPECT_FLOAT_EQ(world->substepTime, 1.0f / 300.0f);
    EXPECT_FLOAT_EQ(world->gravity.x, 0.0f);
    EXPECT_FLOAT_EQ(world->gravity.y, -9.807f);
    EXPECT_FLOAT_EQ(world->gravity.z, 0.0f);
    EXPECT_FLOAT_EQ(world->breakFactor, 0.3f);
    EXPECT_EQ(world->linkBreaking, 0);
    EXPECT_EQ(world->landCheckFrame, 0);
    EXPECT_EQ(world->chipCount, 0);
    EXPECT_EQ(world->objectCount, 0);
    EXPECT_EQ(world->land, nullptr);
    EXPECT_EQ(world->landBody, nullptr);
    for (int i = 0; i < maxWorldChips; ++i) {
        ASSERT_EQ(world->chipOrder[i], i);
        ASSERT_EQ(world->chips[i], nullptr);
        ASSERT_EQ(world->savedChips[i], nullptr);
    }
    EXPECT_EQ(substepSetting, 10);
    EXPECT_EQ(linkIterationSetting, 8);
    EXPECT_FLOAT_EQ(waterLevel, -0.45f);
}

TEST_F(WorldTest, SetFrameTimeCarriesTheSubstepTime) {
    world->setFrameTime(1.0f / 15.0f);
    EXPECT_FLOAT_EQ(world->frameTime, 1.0f / 15.0f);
    EXPECT_FLOAT_EQ(world->substepTime, 1.0f / 150.0f);
}

TEST_F(WorldTest, ChipAndObjectTablesRefuseBeyondTheirCapacity) {
    for (int i = 0; i < maxWorldChips; ++i) {
        Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
        ASSERT_NE(chip, nullptr);
        ASSERT_EQ(chip->index, i);
        ASSERT_EQ(chip->world, world.get());
        ASSERT_EQ(world->chips[i], chip);
    }
    EXPECT_EQ(world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(world->chipCount, maxWorldChips);

    for (int i = 0; i < maxWorldObjects; ++i) ASSERT_NE(addBallAt(Vec3(0, 5, 0)), nullptr);
    EXPECT_EQ(world->addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0), nullptr);
    EXPECT_EQ(world->objectCount, maxWorldObjects);
}

TEST_F(WorldTest, BuildAnglesTurnThePanelAndItsInertia) {
    Chip* flat = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
    Chip* turned = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 90.0f, 0.0f, 0.0f);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(turned, nullptr);

    // Turned about x by 90 degrees, the panel's points leave the xz plane for
    // the xy plane: with row vectors, z becomes -y.
    ASSERT_EQ(turned->collisionPoints.count, 9);
    for (int i = 0; i < turned->collisionPoints.count; ++i) {
        const Vec3& p = flat->collisionPoints.points[i];
        const Vec3& q = turned->collisionPoints.points[i];
        EXPECT_NEAR(q.x, p.x, 1e-6f) << i;
        EXPECT_NEAR(q.y, -p.z, 1e-6f) << i;
        EXPECT_NEAR(q.z, 0.0f, 1e-6f) << i;
    }
    // The inertia about y and about z swap places.
    EXPECT_NEAR(turned->bodyInertia(0, 0), flat->bodyInertia(0, 0), 1e-4f);
    EXPECT_NEAR(turned->bodyInertia(1, 1), flat->bodyInertia(2, 2), 1e-4f);
    EXPECT_NEAR(turned->bodyInertia(2, 2), flat->bodyInertia(1, 1), 1e-4f);
    EXPECT_NEAR(turned->initialRotation(1, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(turned->initialRotation(2, 1), -1.0f, 1e-6f);
}

TEST_F(WorldTest, AddObjectMakesAHeavierBallAtItsStartingPlace) {
    addBallAt(Vec3(0, 5, 0));
    Chip* ball = world->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(world->objects[1], ball);
    EXPECT_EQ(ball->index, 1);
    EXPECT_EQ(ball->type, ChipType::ball);
    EXPECT_EQ(ball->world, world.get());
    EXPECT_FLOAT_EQ(ball->density, 2000.0f);
    EXPECT_NEAR(ball->mass, 2000.0f * 4.0f / 3.0f * kPi * 0.125f, 0.05f);  // the mass follows the density
    const float expected[5] = {0.4f, 0.7f, 0.6f, 0.0f, 0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(ball->surfaceCoefficients[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(ball->position.x, 0.0f);
    EXPECT_FLOAT_EQ(ball->position.y, 5.0f);
    EXPECT_FLOAT_EQ(ball->position.z, 0.0f);
    EXPECT_FLOAT_EQ(ball->worldMatrix.m[13], 5.0f);  // its derived state follows the placement
}

TEST_F(WorldTest, AddObjectRefusesSizesAndDensitiesThatGiveNoMass) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float sx, sy, sz, density;
    };
    const Case cases[] = {
        {"zero size", 0.0f, 1.0f, 1.0f, 1.0f},   {"negative size", 1.0f, -1.0f, 1.0f, 1.0f},
        {"NaN size", 1.0f, 1.0f, nan, 1.0f},     {"infinite size", inf, 1.0f, 1.0f, 1.0f},
        {"zero density", 1.0f, 1.0f, 1.0f, 0.0f}, {"negative density", 1.0f, 1.0f, 1.0f, -2.0f},
        {"NaN density", 1.0f, 1.0f, 1.0f, nan},  {"infinite density", 1.0f, 1.0f, 1.0f, inf},
        // Each number fine, the product not: mass 0, or infinite, or an
        // inertia too small to invert.
        {"mass below the float range", 2e-20f, 2e-20f, 2e-20f, 1.0f},
        {"mass above the float range", 2e20f, 2e20f, 2e20f, 1.0f},
        {"density above the float range", 1.0f, 1.0f, 1.0f, 1e36f},
        {"inertia below the float range", 2e-9f, 2e-9f, 2e-9f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world->addObject(ChipShape::ball, 0, c.sx, c.sy, c.sz, c.density, 0, 0, 0), nullptr) << c.what;
        EXPECT_EQ(world->objectCount, 0) << c.what;
        EXPECT_EQ(world->objects[0], nullptr) << c.what;
    }
    // A small ball and a dense one are still ordinary bodies.
    Chip* pebble = world->addObject(ChipShape::ball, 0, 0.02f, 0.02f, 0.02f, 1.0f, 0, 0, 0);
    ASSERT_NE(pebble, nullptr);
    EXPECT_EQ(pebble->index, 0);
    Chip* lead = world->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 11.3f, 0, 0, 0);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->index, 1);
    EXPECT_EQ(world->objectCount, 2);
}

TEST_F(WorldTest, SetChipShapeRebuildsTheChipForItsNewShape) {
    Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(chip, nullptr);
    chip->ghost = 1;
    chip->position = Vec3(3, 4, 5);
    chip->momentum = Vec3(1, 2, 3);
    world->setChipShape(chip, ChipShape::disc, 1, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 90.0f);
    EXPECT_EQ(chip->shape, ChipShape::disc);
    EXPECT_EQ(chip->fixed, 1);
    EXPECT_EQ(chip->ghost, 0);
    EXPECT_NEAR(chip->mass, 1000.0f * kPi * 0.09f * 0.1f, 0.01f);
    EXPECT_FLOAT_EQ(chip->position.x, 0.0f);  // the reset puts it back at rest
    EXPECT_FLOAT_EQ(chip->momentum.y, 0.0f);
    // Turned about z by 90 degrees, the disc's rim lies in the yz plane.
    ASSERT_EQ(chip->collisionPoints.count, 13);
    for (int i = 0; i < chip->collisionPoints.count; ++i) EXPECT_NEAR(chip->collisionPoints.points[i].x, 0.0f, 1e-6f);
}

TEST_F(WorldTest, CreatingALandTwiceReplacesTheLandBody) {
    LandCollisionMesh* first = world->createLand(3, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(world->landBody, nullptr);
    world->landBody->position = Vec3(1, 2, 3);
    world->landBody->orientation = Mat4::rotatedY(Mat4(), 1.0f);
    world->landBody->surfaceCoefficients[0] = 0.2f;

    // The loader frees the previous mesh before it asks for the next one.
    first->release();
    delete first;
    world->land = nullptr;
    LandCollisionMesh* second = world->createLand(4, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(world->land, second);
    EXPECT_EQ(second->vertexCount, 4);
    EXPECT_EQ(second->faceCount, 2);

    const Chip* body = world->landBody;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->shape, ChipShape::land);
    EXPECT_EQ(body->fixed, 1);
    EXPECT_EQ(body->world, world.get());
    EXPECT_FLOAT_EQ(body->position.x, 0.0f);
    EXPECT_FLOAT_EQ(body->position.y, 0.0f);
    EXPECT_FLOAT_EQ(body->position.z, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(body->orientation.m[i], Mat4().m[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(body->surfaceCoefficients[i], 1.0f) << i;
}

TEST_F(WorldTest, ALandBuiltFromDataReplacesTheOldOneOnlyWhenAccepted) {
    ASSERT_NE(world->createLand(flatLand(-1.0f)), nullptr);
    LandCollisionMesh* good = world->land;
    Chip* goodBody = world->landBody;
    EXPECT_EQ(good->faceCount, 1);
    EXPECT_EQ(goodBody->meshKind, -1);

    LandMeshData bad = flatLand(-2.0f);
    bad.triangles[0].vertexIndices[1] = 7;  // past the three vertices
    EXPECT_EQ(world->createLand(bad), nullptr);
    EXPECT_EQ(world->land, good);
    EXPECT_EQ(world->landBody, goodBody);

    LandCollisionMesh* next = world->createLand(flatLand(-3.0f));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(world->land, next);
    EXPECT_FLOAT_EQ(next->faces[0].centroid.y, -3.0f);
}

TEST_F(WorldTest, RemoveAllChipsAndObjectsEmptyTheTables) {
    for (int i = 0; i < 25; ++i) addPanelAt(Vec3(static_cast<float>(i), 100.0f, 0.0f));
    addBallAt(Vec3(0, 50, 0));
    addBallAt(Vec3(5, 50, 0));
    world->savedChips[3] = new Chip(ChipShape::panel, 0, 1, 1, 1);
    world->savedObjects[1] = new Chip(ChipShape::ball, 0, 1, 1, 1);
    gameSrand(0);
    for (int i = 0; i < 3; ++i) world->step(false);
    bool shuffled = false;
    for (int i = 0; i < 25; ++i) shuffled |= world->chipOrder[i] != i;
    ASSERT_TRUE(shuffled);

    world->removeAllChips();
    EXPECT_EQ(world->chipCount, 0);
    for (int i = 0; i < maxWorldChips; ++i) {
        ASSERT_EQ(world->chipOrder[i], i);
        ASSERT_EQ(world->chips[i], nullptr);
        ASSERT_EQ(world->savedChips[i], nullptr);
    }
    world->removeAllObjects();
    EXPECT_EQ(world->objectCount, 0);
    EXPECT_EQ(world->objects[0], nullptr);
    EXPECT_EQ(world->savedObjects[1], nullptr);

    // The freed slots are used again from the start.
    Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->index, 0);
}

// A reload builds every chip in the record its slot had before, and the chip
// built there is byte for byte the one a fresh world builds: nothing of the
// old model (links, name, contacts, motion, damage) is left in it.
TEST_F(WorldTest, AReloadBuildsEachChipAfreshInTheRecordOfItsSlot) {
    struct Build {
        int shape;
        float sx, sy, sz, ax, ay, az;
    };
    const Build builds[] = {
        {ChipShape::panel, 0.6f, 0.1f, 0.6f, 0, 0, 0},
        {ChipShape::disc, 0.6f, 0.1f, 0.6f, 90, 0, 0},
        {ChipShape::panel, 0.6f, 0.05f, 0.6f, 0, 30, -45},
    };
    auto addAll = [&](PhysicsWorld& w) {
        for (const Build& b : builds) ASSERT_NE(w.addChip(b.shape, 0, b.sx, b.sy, b.sz, b.ax, b.ay, b.az), nullptr);
    };

    // The old model: a tree that has moved, collided, broken and been named.
    for (int i = 0; i < 3; ++i) addPanelAt(Vec3(static_cast<float>(i), 2.0f, 0.0f));
    Chip* old[3] = {world->chips[0], world->chips[1], world->chips[2]};
    ASSERT_NE(world->attachDrivenHinge(old[0], Vec3(0, 0, -0.3f), old[1], Vec3(0, 0, 0.3f), Vec3(-1, 0, 0), 20, 1,
                                       0.5f),
              nullptr);
    ASSERT_NE(world->attachWelded(old[1], Vec3(0.3f, 0, 0), old[2], Vec3(-0.3f, 0, 0), Vec3(0, 0, -1), 10), nullptr);
    world->detachChip(old[2]);
    for (Chip* chip : old) {
        std::strcpy(chip->name, "OLD");
        chip->contactCount = 7;
        chip->contacts[3].other = old[0];
        chip->linkLoad = 260.0f;
        chip->energy = 12.0f;
        chip->momentum = Vec3(1, 2, 3);
        chip->crushed = 1;
    }
    world->savedChips[1] = new Chip(ChipShape::panel, 0, 1, 1, 1);

    world->removeAllChips();
    addAll(*world);
    PhysicsWorld fresh(1.0f / 30.0f, substepSetting);
    addAll(fresh);

    ASSERT_EQ(world->chipCount, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("chip " + std::to_string(i));
        Chip* chip = world->chips[i];
        EXPECT_EQ(chip, old[i]);  // the same record: no page is touched anew
        EXPECT_EQ(world->savedChips[i], nullptr);
        // The fresh world's chip with this world's own pointers in it.
        std::vector<unsigned char> expected(sizeof(Chip));
        std::memcpy(expected.data(), fresh.chips[i], sizeof(Chip));
        Chip* pointers = reinterpret_cast<Chip*>(expected.data());
        std::memcpy(static_cast<void*>(&pointers->world), &chip->world, sizeof(chip->world));
        std::memcpy(static_cast<void*>(&pointers->root), &chip, sizeof(chip));
        EXPECT_EQ(chip->world, world.get());
        EXPECT_EQ(chip->root, chip);
        EXPECT_EQ(std::memcmp(chip, expected.data(), sizeof(Chip)), 0);
    }
}

// ---------------------------------------------------------------------------
// The step

TEST_F(WorldTest, APausedOrStoppedWorldIsLeftUntouched) {
    for (const char* which : {"paused", "stopped"}) {
        SCOPED_TRACE(which);
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        ASSERT_NE(world->createLand(flatLand(-1.0f)), nullptr);
        for (int i = 0; i < 25; ++i) addPanelAt(Vec3(static_cast<float>(i), 3.0f, 0.0f));
        Chip* ball = addBallAt(Vec3(0, 20, 0));
        Chip* arm = world->chips[4];
        arm->type = ChipType::arm;
        for (int i = 0; i < world->chipCount; ++i) {
            world->chips[i]->previousPosition = Vec3(-1, -1, -1);
            world->chips[i]->momentum = Vec3(1, 2, 3);
            world->chips[i]->hitCounts[0] = 2;
        }
        world->landCheckFrame = 5;
        world->substepTime = 0.5f;  // whatever a script last saw is replaced
        if (std::string(which) == "paused")
            world->paused = 1;
        else
            world->stopped = 1;
        gameSrand(77);

        world->step(false);

        EXPECT_EQ(world->landCheckFrame, 5);
        EXPECT_FLOAT_EQ(world->substepTime, world->frameTime / 10.0f);
        EXPECT_EQ(world->linkOrderToggle, 0);
        EXPECT_EQ(gameRandState(), stateAfterDraws(77, 0));
        for (int i = 0; i < world->chipCount; ++i) {
            const Chip* chip = world->chips[i];
            ASSERT_EQ(world->chipOrder[i], i);
            ASSERT_FLOAT_EQ(chip->position.y, 3.0f);
            ASSERT_FLOAT_EQ(chip->previousPosition.x, -1.0f);
            ASSERT_FLOAT_EQ(chip->momentum.z, 3.0f);
            ASSERT_EQ(chip->hitCounts[0], 2);
        }
        EXPECT_FLOAT_EQ(arm->armCharge, 0.0f);
        EXPECT_FLOAT_EQ(ball->position.y, 20.0f);
        EXPECT_FLOAT_EQ(ball->momentum.y, 0.0f);
    }
}

// A lone chip and a lone ball, high above everything, fall for one frame.
// Each spins about its body y axis, so the turn it makes counts its
// integrations: one step of dt turns it by 2 atan(w dt / 2).
TEST_F(WorldTest, FreeFallIntegratesChipsPerLinkPassAndObjectsPerSubstep) {
    Chip* chip = addPanelAt(Vec3(-50.0f, 20000.0f, 0.0f));
    Chip* ball = addBallAt(Vec3(50.0f, 20000.0f, 0.0f));
    const float spin = 60.0f;
    for (Chip* body : {chip, ball}) body->angularMomentum = transformVector(Vec3(0, spin, 0), body->worldInertia);

    world->step(false);

    const float h = 1.0f / 300.0f;
    for (Chip* body : {chip, ball}) {
        EXPECT_NEAR(body->velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(body->velocity.y, -kGravity / 30.0f, 1e-5f);
        EXPECT_NEAR(body->angularVelocity.y, spin, 1e-3f);
    }
    EXPECT_NEAR(turnAngle(chip->orientationQuat), 80.0f * 2.0f * std::atan(spin * h / 8.0f / 2.0f), 2e-4f);
    EXPECT_NEAR(turnAngle(ball->orientationQuat), 10.0f * 2.0f * std::atan(spin * h / 2.0f), 2e-4f);
    // A chip's last pass changed nothing, so its previous velocity is the
    // final one; the ball's last integration still took a whole substep of
    // gravity.
    EXPECT_NEAR(chip->previousVelocity.y, chip->velocity.y, 1e-6f);
    EXPECT_NEAR(ball->previousVelocity.y, ball->velocity.y + kGravity * h, 1e-5f);
    EXPECT_FLOAT_EQ(world->substepTime, h);  // restored after the link passes
}

TEST_F(WorldTest, AFixedBodyTakesNoGravityButStillMoves) {
    Chip* chip = world->addChip(ChipShape::panel, 1, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    placeAt(chip, Vec3(0, 100, 0));
    chip->momentum = Vec3(2.0f * chip->mass, 0.0f, 0.0f);
    chip->velocity = Vec3(2.0f, 0.0f, 0.0f);
    world->step(false);
    EXPECT_FLOAT_EQ(chip->velocity.y, 0.0f);
    EXPECT_NEAR(chip->position.x, 2.0f / 30.0f, 1e-5f);
    EXPECT_FLOAT_EQ(chip->position.y, 100.0f);
}

// Speeds are held at 140 m/s for the tree of index 0 (the first chip's or the
// first object's) and at 175 m/s for any other tree.
TEST_F(WorldTest, IntegrationHoldsSpeedsByTree) {
    Chip* core = addPanelAt(Vec3(0, 100, 0));
    Chip* cutOff = addPanelAt(Vec3(5, 100, 0));
    Chip* child = addPanelAt(Vec3(10, 100, 0));
    child->root = core;  // a chip of the first tree
    Chip* ball = addBallAt(Vec3(20, 100, 0));
    Chip* secondBall = addBallAt(Vec3(30, 100, 0));
    world->substepTime = 1.0f / 2400.0f;

    struct Case {
        const char* what;
        Chip* body;
        float speed;
        float expected;
    };
    const Case cases[] = {
        {"first tree, slow", core, 139.0f, 139.0f},
        {"first tree, fast", core, 150.0f, 140.0f},
        {"child of the first tree", child, 150.0f, 140.0f},
        {"other tree below its limit", cutOff, 150.0f, 150.0f},
        {"other tree above its limit", cutOff, 200.0f, 175.0f},
        {"first object", ball, 150.0f, 140.0f},
        {"second object", secondBall, 200.0f, 175.0f},
    };
    const Vec3 direction(1.0f / 3.0f, 2.0f / 3.0f, -2.0f / 3.0f);
    for (const Case& c : cases) {
        c.body->momentum = direction * (c.speed * c.body->mass);
        c.body->integrate();
        EXPECT_NEAR(c.body->velocity.length(), c.expected, 1e-3f) << c.what;
        EXPECT_NEAR(c.body->velocity.y / c.body->velocity.length(), direction.y, 1e-5f) << c.what;
        EXPECT_NEAR(c.body->momentum.length(), c.expected * c.body->mass, c.expected * c.body->mass * 1e-5f)
            << c.what;
    }
}

TEST_F(WorldTest, IntegrationHoldsATurnAtAQuarterPerStep) {
    Chip* chip = addPanelAt(Vec3(0, 100, 0));
    const float dt = 1.0f / 2400.0f;
    world->substepTime = dt;
    struct Case {
        float spin;
        float expectedTurn;
    };
    for (const Case& c : {Case{100.0f, 100.0f * dt}, Case{4000.0f, kPi / 2.0f}}) {
        SCOPED_TRACE(c.spin);
        chip->orientation = Mat4();
        chip->orientationQuat = Quat();
        chip->updateDerivedState();
        chip->angularMomentum = transformVector(Vec3(0, c.spin, 0), chip->worldInertia);
        chip->integrate();
        EXPECT_NEAR(chip->angularVelocity.length() * dt, c.expectedTurn, 1e-5f);
        EXPECT_NEAR(chip->angularVelocity.y * dt, c.expectedTurn, 1e-5f);
        // The momentum is brought in line with the held spin.
        const Vec3 w = transformVector(chip->angularMomentum, chip->worldInverseInertia);
        EXPECT_NEAR(w.y * dt, c.expectedTurn, 1e-4f);
        EXPECT_NEAR(turnAngle(chip->orientationQuat), 2.0f * std::atan(c.expectedTurn / 2.0f), 1e-5f);
    }
}

TEST_F(WorldTest, ACowlIsNotIntegrated) {
    Chip* cowl = addPanelAt(Vec3(0, 100, 0));
    cowl->meshKind = cowlMeshKind;
    cowl->momentum = Vec3(0, cowl->mass * 10.0f, 0);
    world->substepTime = 0.01f;
    cowl->integrate();
    EXPECT_FLOAT_EQ(cowl->position.y, 100.0f);
    EXPECT_FLOAT_EQ(cowl->velocity.y, 0.0f);
}

// Which of a run of steps rebuilt the wide land candidate list. Before each
// step the list is emptied by hand: only a wide pass fills it again.
std::vector<int> wideBroadphaseFrames(PhysicsWorld& world, int steps, int setMinusOneBefore = -1) {
    std::vector<int> frames;
    for (int frame = 1; frame <= steps; ++frame) {
        if (frame == setMinusOneBefore) world.landCheckFrame = -1;
        world.land->broadCount = 0;
        world.step(false);
        if (world.land->broadCount > 0) frames.push_back(frame);
    }
    return frames;
}

TEST_F(WorldTest, WideLandBroadphaseRunsOnceASecond) {
    struct Case {
        const char* what;
        int frameRate;
        int setMinusOneBefore;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"30 fps", 30, -1, {1, 31, 61}},
        {"15 fps", 15, -1, {1, 16, 31, 46, 61}},
        {"forced at 30 fps", 30, 10, {1, 10, 11, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        baseFrameRate = c.frameRate;
        world = std::make_unique<PhysicsWorld>(1.0f / static_cast<float>(c.frameRate), substepSetting);
        ASSERT_NE(world->createLand(flatLand(-100.0f)), nullptr);
        Chip* chip = addPanelAt(Vec3(0, 0, 0));
        chip->fixed = 1;  // stays where the land can see it
        EXPECT_EQ(wideBroadphaseFrames(*world, 62, c.setMinusOneBefore), c.frames);
        EXPECT_GE(world->landCheckFrame, 0);
        EXPECT_LT(world->landCheckFrame, c.frameRate);
    }
}

TEST_F(WorldTest, AWorldWithoutLandStillSteps) {
    Chip* chip = addPanelAt(Vec3(0, 100, 0));
    Chip* ball = addBallAt(Vec3(10, 100, 0));
    for (int i = 0; i < 3; ++i) world->step(false);
    EXPECT_LT(chip->position.y, 100.0f);
    EXPECT_LT(ball->position.y, 100.0f);
    EXPECT_EQ(world->landCheckFrame, 3);
}

// The whole chain of land stages: candidates, query, detection, response and
// push must hold a dropped chip and a dropped ball up on flat land.
TEST_F(WorldTest, DroppedBodiesComeToRestOnFlatLand) {
    ASSERT_NE(world->createLand(flatLand(0.0f)), nullptr);
    world->landCheckFrame = -1;
    Chip* chip = addPanelAt(Vec3(0, 1, 0));
    chip->contactPoints = chip->collisionPoints;  // as the model builder leaves a chip
    Chip* ball = addBallAt(Vec3(10, 2, 0));
    for (int i = 0; i < 80; ++i) world->step(false);
    const Vec3 chipBefore = chip->position;
    const Vec3 ballBefore = ball->position;
    for (int i = 0; i < 10; ++i) world->step(false);
    EXPECT_GT(chip->position.y, -0.1f);
    EXPECT_LT(chip->position.y, 0.2f);
    EXPECT_LT((chip->position - chipBefore).length(), 1e-3f);
    EXPECT_GT(ball->position.y, 0.3f);
    EXPECT_LT(ball->position.y, 0.7f);
    EXPECT_LT((ball->position - ballBefore).length(), 1e-3f);
    EXPECT_GT(chip->hitCounts[0] + ball->hitCounts[0], 0);
}

// A panel lying on flat land is held up by the push-out, which moves its
// position and leaves its momentum alone. Its velocity is what the response
// leaves of each substep's approach: nine equal contacts each stop only a
// share w^2 = 1/81 of it, so the velocity settles where that share of the
// approach equals one substep of gravity, near -0.507 m/s, while the panel
// itself stays where it is.
TEST_F(WorldTest, APanelRestingOnFlatLandKeepsTheVelocityTheResponseLeaves) {
    ASSERT_NE(world->createLand(flatLand(0.0f)), nullptr);
    world->landCheckFrame = -1;
    Chip* chip = addPanelAt(Vec3(0, 1, 0));
    chip->contactPoints = chip->collisionPoints;
    // The air would slow the approach as well; this is about contacts only.
    for (int i = 0; i < 80; ++i) world->step(true);
    const Vec3 before = chip->position;
    const float velocityBefore = chip->velocity.y;
    for (int i = 0; i < 10; ++i) world->step(true);

    EXPECT_LT((chip->position - before).length(), 1e-5f);
    EXPECT_NEAR(chip->velocity.y, velocityBefore, 1e-5f);
    EXPECT_NEAR(chip->velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(chip->velocity.z, 0.0f, 1e-5f);

    // The share of the approach the last substep's contacts took away:
    // sum of (1 + e)(1 + |depth|) w^2 / (k m), restitution 1 on both sides.
    ASSERT_EQ(chip->contactCount, 9);
    float depthSum = 0.0f;
    for (int i = 0; i < chip->contactCount; ++i) depthSum += chip->contacts[i].depth;
    double share = 0.0;
    for (int i = 0; i < chip->contactCount; ++i) {
        const Contact& c = chip->contacts[i];
        const Vec3 r = c.point - chip->position;
        const Vec3 turned = transformVector(Vec3::cross(r, c.normal), chip->worldInverseInertia);
        const float k = chip->inverseMass + dot(Vec3::cross(turned, r), c.normal);
        const float w = std::fabs(c.depth / depthSum);
        share += 2.0 * (1.0 + std::fabs(c.depth)) * w * w / (k * chip->mass);
    }
    const double expected = -kGravity / 300.0 / share;
    EXPECT_NEAR(chip->velocity.y, expected, 1e-3 * std::fabs(expected));
    EXPECT_NEAR(chip->velocity.y, -0.507f, 0.01f);
}

// With noChipFluidForces the chips fall as in a vacuum for that frame, while
// the objects still meet the air.
TEST_F(WorldTest, NoChipFluidForcesSparesOnlyTheChips) {
    struct Case {
        bool noChipFluidForces;
        bool chipFallsFreely;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.noChipFluidForces);
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        Chip* chip = addPanelAt(Vec3(0, 100, 0));
        Chip* ball = addBallAt(Vec3(10, 100, 0));
        world->step(c.noChipFluidForces);
        const float freeFall = -kGravity / 30.0f;
        if (c.chipFallsFreely) {
            EXPECT_NEAR(chip->velocity.y, freeFall, 1e-5f);
            EXPECT_FLOAT_EQ(chip->fluidForce.y, 0.0f);
        } else {
            EXPECT_GT(chip->velocity.y, freeFall + 1e-4f);
            EXPECT_GT(chip->fluidForce.y, 0.0f);
        }
        EXPECT_GT(ball->velocity.y, freeFall + 1e-4f);
        EXPECT_GT(ball->fluidForce.y, 0.0f);
    }
}

// The tick counter a script may set anywhere in the int range; read here
// through the hook the model side installs.
int gateTicks = 0;
int readGateTicks() { return gateTicks; }

TEST_F(WorldTest, BulletsHitChipsOnlyWithArmsAndAfterFiveSeconds) {
    readTickCounter = &readGateTicks;
    struct Case {
        const char* what;
        int armChips;
        int frameRate;
        int ticks;
        bool open;
    };
    const Case cases[] = {
        {"no ARM chip", 0, 30, 1000, false},
        {"150 ticks at 30 fps", 1, 30, 150, false},
        {"151 ticks at 30 fps", 1, 30, 151, true},
        {"75 ticks at 15 fps", 2, 15, 75, false},
        {"76 ticks at 15 fps", 2, 15, 76, true},
        {"a counter whose product passes 32 bits", 1, 30, 100000000, true},
        {"the largest counter at 15 fps", 1, 15, std::numeric_limits<int>::max(), true},
        {"a negative counter", 1, 30, -1000, false},
    };
    for (const Case& c : cases) {
        world->armChipCount = c.armChips;
        baseFrameRate = c.frameRate;
        gateTicks = c.ticks;
        EXPECT_EQ(bulletsMayHitChips(*world), c.open) << c.what;
    }
    readTickCounter = nullptr;
    world->armChipCount = 1;
    EXPECT_FALSE(bulletsMayHitChips(*world)) << "no counter connected";
}

TEST_F(WorldTest, ArmChargeGrowsPerFrameAndStopsAtItsMaximum) {
    struct Case {
        int frameRate;
        float perFrame;
    };
    for (const Case& c : {Case{30, 5000.0f}, Case{15, 10000.0f}}) {
        SCOPED_TRACE(c.frameRate);
        baseFrameRate = c.frameRate;
        world = std::make_unique<PhysicsWorld>(1.0f / static_cast<float>(c.frameRate), substepSetting);
        Chip* arm = addPanelAt(Vec3(0, 100, 0));
        arm->type = ChipType::arm;
        Chip* plain = addPanelAt(Vec3(5, 100, 0));
        ASSERT_FLOAT_EQ(arm->armMaxCharge, 250000.0f);

        world->step(false);
        EXPECT_FLOAT_EQ(arm->armCharge, c.perFrame);
        world->step(false);
        EXPECT_FLOAT_EQ(arm->armCharge, 2.0f * c.perFrame);
        EXPECT_FLOAT_EQ(plain->armCharge, 0.0f);

        arm->armCharge = 250000.0f - c.perFrame / 2.0f;
        world->step(false);
        EXPECT_FLOAT_EQ(arm->armCharge, 250000.0f);
        world->step(false);
        EXPECT_FLOAT_EQ(arm->armCharge, 250000.0f);
    }
}

// The visiting order gets chipCount/10 swaps per substep, two draws each, and
// nothing else in a plain frame draws from the generator.
TEST_F(WorldTest, VisitingOrderShufflesDrawAFixedNumberPerFrame) {
    struct Case {
        int chips;
        int drawsPerFrame;
    };
    for (const Case& c : {Case{9, 0}, Case{10, 20}, Case{25, 40}}) {
        SCOPED_TRACE(c.chips);
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        for (int i = 0; i < c.chips; ++i) addPanelAt(Vec3(2.0f * static_cast<float>(i), 100.0f, 0.0f));

        // The order the rule gives: a, then b, swapped, per swap.
        int expected[maxWorldChips];
        for (int i = 0; i < maxWorldChips; ++i) expected[i] = i;
        gameSrand(4321);
        for (int s = 0; s < substepSetting; ++s) {
            for (int k = 0; k < c.chips / 10; ++k) {
                const int a = gameRand() % c.chips;
                const int b = gameRand() % c.chips;
                std::swap(expected[a], expected[b]);
            }
        }

        gameSrand(4321);
        world->step(false);
        EXPECT_EQ(gameRandState(), stateAfterDraws(4321, c.drawsPerFrame));
        for (int i = 0; i < maxWorldChips; ++i) ASSERT_EQ(world->chipOrder[i], expected[i]) << i;
    }
}

TEST_F(WorldTest, LinkOrderToggleFlipsEverySubstep) {
    addPanelAt(Vec3(0, 100, 0));
    world->step(false);
    EXPECT_EQ(world->linkOrderToggle, 0);  // ten flips
    world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, 3);
    world->step(false);
    EXPECT_EQ(world->linkOrderToggle, 1);
}

}  // namespace
