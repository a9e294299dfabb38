// The guard on the result bits of the physics step.
//
// A few scenes run from gameSrand(0) for a few hundred frames, and at fixed
// frames a hash of every chip's and object's whole motion state (position,
// orientation matrix and quaternion, momenta, velocities, inertia tensors in
// world axes, link load, which tree it belongs to) and of the random
// generator's state is compared with constants recorded from the step as it
// stood before any speed work. Any change of a single result bit anywhere in
// the step (a reordered sum, a +0.0 that turns -0.0 into +0.0, a skipped face
// that could have given a contact, one random draw more or less) shows up
// here, at the first checkpoint after it happened.
//
// The build compiles without fused multiply-adds and with SSE floats, so the
// bits are the same at every optimisation level: the normal and the
// sanitizer build must both match.
//
// Re-recording is a deliberate act, for a change that is meant to alter the
// simulation's results (and so every recorded log): on a mismatch the failure
// prints the scene's current checkpoints as the initializer to paste into
// kScenes below; paste it only once the new results are understood.
//
// The scenes (lands and models of tests/physics/generated_*.h, the fixture
// through the model reader, which is why this test lives with the model):
//   car_into_lake    the 17-chip car launched down the slope into the lake,
//                    with links allowed to break: wheel rims on a slope,
//                    splashes, buoyancy, under-water drag;
//   mat_balls_wind   a 48-chip mat on the plain, three balls of different
//                    sizes and densities dropped onto it, a wind blowing:
//                    chips against balls, balls against each other, link
//                    alignment of a heavy model, wind drag;
//   fixture_hills    the every-chip model fixture, loaded and reset as an
//                    opener does it, on the rolling hills, turned, with a
//                    ball in the lake: every chip kind on faces that bend;
//   mat512           the benchmark's 512-chip mat falling onto the plain
//                    (50 frames only: it is the slowest scene);
//   mat_rows_break   a 72-chip mat flung with its spine's links weak: whole
//                    rows break off in the link passes, each with links of
//                    its own that the passes after go on solving.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "golden_hash.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "model_test_world.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

void addBody(StateHash& hash, const Chip& body) {
    hash.add(body.position);
    hash.add(body.orientation);
    hash.add(body.orientationQuat);
    hash.add(body.momentum);
    hash.add(body.angularMomentum);
    hash.add(body.velocity);
    hash.add(body.angularVelocity);
    hash.add(body.previousVelocity);
    hash.add(body.worldInverseInertia);
    hash.add(body.worldInertia);
    hash.add(body.linkLoad);
    hash.add(static_cast<int32_t>(body.root ? body.root->index : -1));
    hash.add(static_cast<int32_t>(body.contactCount));
}

uint64_t worldHash(const PhysicsWorld& world) {
    StateHash hash;
    hash.add(static_cast<int32_t>(world.chipCount));
    for (int i = 0; i < world.chipCount; ++i) addBody(hash, *world.chips[i]);
    hash.add(static_cast<int32_t>(world.objectCount));
    for (int i = 0; i < world.objectCount; ++i)
        if (world.objects[i]) addBody(hash, *world.objects[i]);
    hash.add(gameRandState());
    return hash.h;
}

// ---------------------------------------------------------------------------
// Scenes. Each starts from a fresh world with the generated land; what it
// leaves in the globals the fixture puts back.

void freshWorld() {
    delete physicsWorld;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
    physicsWorld->createLand(generated_land::makeLand());
}

Chip* dropBall(Vec3 size, float densityFactor, Vec3 at) {
    Chip* ball = physicsWorld->addObject(ChipShape::ball, 0, size.x, size.y, size.z, densityFactor, 0.0f, 0.0f, 0.0f);
    if (!ball) return nullptr;
    ball->position = at;
    ball->updateDerivedState();
    ball->computeModelAggregates();
    return ball;
}

bool setUpCarIntoLake() {
    freshWorld();
    generated_models::buildCar(*physicsWorld);
    generated_models::putDown(*physicsWorld, 38.0f, 3.0f);
    // Launched down the slope at 8 m/s: it reaches the water at speed.
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* chip = physicsWorld->chips[i];
        chip->momentum = Vec3(8.0f, 0.0f, 1.0f) * chip->mass;
    }
    physicsWorld->linkBreaking = 1;
    gameSrand(0);
    return physicsWorld->chipCount == 17;
}

bool setUpMatBallsWind() {
    freshWorld();
    generated_models::buildMat(*physicsWorld, 4, 5, 4);
    generated_models::putDown(*physicsWorld, generated_land::plainX, generated_land::plainZ);
    windVelocity = Vec3(6.0f, 0.0f, -3.0f);
    const bool balls = dropBall(Vec3(1.0f, 1.0f, 1.0f), 1.0f, Vec3(0.5f, 4.0f, 0.3f)) &&
                       dropBall(Vec3(0.8f, 0.8f, 0.8f), 2.0f, Vec3(0.9f, 6.0f, 0.6f)) &&
                       dropBall(Vec3(1.5f, 1.0f, 1.2f), 0.5f, Vec3(-1.5f, 3.0f, -0.5f));
    gameSrand(0);
    return balls && physicsWorld->chipCount == 48;
}

bool setUpFixtureHills() {
    freshWorld();
    const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_basic.txt";
    if (loadModelFile(path.c_str(), true) != 0 || loadModelFile(path.c_str(), false) != 0 || chipTableCount < 10)
        return false;
    const float x = -60.0f, z = 10.0f;
    chipTable[0]->position = Vec3(x, physicsWorld->land->heightAt(x, z), z);
    resetModel(0, 0.7f);  // lifts it clear of the land and seeds the generator with 0
    return dropBall(Vec3(1.0f, 1.0f, 1.0f), 1.0f, Vec3(generated_land::lakeX, 3.0f, generated_land::lakeZ)) !=
           nullptr;
}

bool setUpMat512() {
    freshWorld();
    generated_models::buildMat(*physicsWorld);
    generated_models::putDown(*physicsWorld, generated_land::plainX, generated_land::plainZ);
    gameSrand(0);
    return physicsWorld->chipCount == 512;
}

bool setUpMatRowsBreak() {
    freshWorld();
    // Rows of 5 + 4 chips and a wheel; the spine's links between rows are
    // weak, so rows break off whole, each with its own links below.
    generated_models::buildMat(*physicsWorld, 6, 5, 4);
    generated_models::putDown(*physicsWorld, generated_land::plainX, generated_land::plainZ);
    Chip* spine = physicsWorld->chips[0];
    while (spine) {
        Chip* next = nullptr;
        for (int k = 0; k < spine->linkCount; ++k) {
            ChipLink& link = spine->links[k];
            if (link.child && link.anchorInParent.z < 0.0f) {
                link.breakLoad = 0.4f;
                next = link.child;
            }
        }
        spine = next;
    }
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* chip = physicsWorld->chips[i];
        chip->momentum = Vec3(6.0f, 9.0f, -4.0f) * chip->mass;
        chip->angularMomentum = Vec3(0.0f, 40.0f, 10.0f);
    }
    physicsWorld->linkBreaking = 1;
    gameSrand(0);
    return physicsWorld->chipCount == 72;
}

struct Scene {
    const char* name;
    bool (*setUp)();
    std::vector<Checkpoint> golden;  // in frame order; the last one ends the run
};

// Recorded from the step before its speed work; see the top of the file
// before changing any of these. The two scenes with cowls were recorded
// again when a massless chip's inertia became a unit tensor instead of NaN:
// no chip reads it, and with the cowls' tensors left out of the hash both
// recordings give the same bits at every checkpoint.
const Scene kScenes[] = {
    {"car_into_lake", setUpCarIntoLake,
     {{1, 0xbd9641f1b353940bull}, {2, 0xf5b3262e80629530ull}, {5, 0x70d55ddba7dcb40cull},
      {10, 0x60c5a7072e00a7b2ull}, {20, 0x92274b11fdd2fb96ull}, {30, 0xc909ef5037eb28ceull},
      {50, 0xd43961c7c4b598e7ull}, {100, 0x7eb06ecf825ae757ull}, {200, 0x38e78a6f92193034ull},
      {300, 0x3f3feebaabae95efull}}},
    {"mat_balls_wind", setUpMatBallsWind,
     {{1, 0x93882fd212d0643bull}, {2, 0x70a29ad4789b41beull}, {5, 0xa476f830a8316f75ull},
      {10, 0xb3b853705b621bbaull}, {20, 0xd95c142733e8dc02ull}, {30, 0x5de61c9a150bdcf5ull},
      {50, 0xbd60c29309502463ull}, {100, 0x050ff08ae8fee588ull}, {200, 0x6926c8877792f276ull},
      {300, 0x9e956874f98de6b2ull}}},
    {"fixture_hills", setUpFixtureHills,
     {{1, 0x261ce7a7b98d2482ull}, {2, 0xd85518f674e816a8ull}, {5, 0x988baf59e5f04441ull},
      {10, 0x50570670884bb4b7ull}, {20, 0x86447f5ed64c906eull}, {30, 0x1e0c32f10fe7d77cull},
      {50, 0x6a3a55a840358b41ull}, {100, 0xfb0b7db8a811c7e7ull}, {200, 0xe8dc3cc4305c95d1ull},
      {300, 0xc15d208b7423309cull}}},
    // 50 frames: the fall of 1 m and the landing of all 512 chips.
    {"mat512", setUpMat512,
     {{1, 0x1fcfd5b9bfe4ac72ull}, {2, 0xdb8d1270be930ff9ull}, {5, 0xad6f07e867c8e47dull},
      {10, 0x129788f6d796934aull}, {20, 0xc4f596902910075eull}, {30, 0x67f81c28431e54a1ull},
      {50, 0x434b106f952a4727ull}}},
    // Recorded with the link passes as they stood before they kept a list
    // of the roots.
    {"mat_rows_break", setUpMatRowsBreak,
     {{1, 0x8f9693758e530a61ull}, {2, 0xd4077a046557bd98ull}, {5, 0x3d099a8e60c68c34ull},
      {10, 0x4f7b77d8e177fbcdull}, {20, 0x7ba12ae9ce49da8dull}, {30, 0x29abd77de07af3d4ull},
      {50, 0x33d9bd26c0dbef5dull}, {100, 0xad06f7eaea331c39ull}, {200, 0x0df7d94b25a07bc6ull},
      {300, 0xb2e4053e15543597ull}}},
};

// The frames recorded for a new scene: checkpoints close together at first,
// where a change shows up soonest.
constexpr int kRecordFrames[] = {1, 2, 5, 10, 20, 30, 50, 100, 200, 300};

class StepGoldenTest : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        savedAirRule = readAirResistanceRule;
        readAirResistanceRule = nullptr;
        windVelocity = Vec3();
        clearPools();
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;
    }
    void TearDown() override {
        tearDownModelWorld();
        clearPools();
        windVelocity = Vec3();
        readAirResistanceRule = savedAirRule;
    }
    // The pools' updates draw random numbers for live particles, so particles
    // left by another test would shift the sequence.
    static void clearPools() {
        dustParticles.clear();
        splashParticles.clear();
        explosionParticles.clear();
        bullets.clear();
    }
    bool (*savedAirRule)() = nullptr;
};

TEST_P(StepGoldenTest, EveryCheckpointMatchesTheRecordedBits) {
    const Scene& scene = GetParam();
    ASSERT_TRUE(scene.setUp()) << "the scene could not be built";

    std::vector<int> frames;
    if (scene.golden.empty()) {
        frames.assign(std::begin(kRecordFrames), std::end(kRecordFrames));
    } else {
        for (const Checkpoint& c : scene.golden) frames.push_back(c.frame);
    }

    std::vector<Checkpoint> actual;
    int frame = 0;
    for (int until : frames) {
        while (frame < until) {
            physicsWorld->step(false);
            ++frame;
        }
        actual.push_back({frame, worldHash(*physicsWorld)});
    }

    expectCheckpoints(scene.name, scene.golden, actual);
}

INSTANTIATE_TEST_SUITE_P(Scenes, StepGoldenTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
