// The physics road end to end: the every-chip model fixture is checked and
// loaded from its file, put down on a generated land of hills, plain and lake
// the way a restart does it, a ball is dropped into the lake, and the world
// steps for 3,000 frames (100 s). Nothing may become NaN or infinite, the
// model must come to rest on the land, the ball must float; and the same run
// repeated in the same process must end in the same bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "model_test_world.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/generated_land.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

constexpr int kFrames = 3000;
// The last 10 s, over which a model at rest may only creep.
constexpr int kRestFrames = 300;

// What identifies a body's state to the bit.
struct BodyState {
    Vec3 position;
    float orientation[16];
    Vec3 momentum;
    Vec3 angularMomentum;
    Vec3 velocity;
    Vec3 angularVelocity;
};

BodyState stateOf(const Chip& chip) {
    BodyState s;
    s.position = chip.position;
    std::memcpy(s.orientation, chip.orientation.m, sizeof s.orientation);
    s.momentum = chip.momentum;
    s.angularMomentum = chip.angularMomentum;
    s.velocity = chip.velocity;
    s.angularVelocity = chip.angularVelocity;
    return s;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool allFinite(const BodyState& s) {
    if (!finite(s.position) || !finite(s.momentum) || !finite(s.angularMomentum) || !finite(s.velocity) ||
        !finite(s.angularVelocity))
        return false;
    for (float m : s.orientation)
        if (!std::isfinite(m)) return false;
    return true;
}

// What one run leaves behind: every body's final state (chips in slot order,
// then the ball), the states 10 s before the end, the ball's height range
// over those 10 s, the random generator's state, the chips' mesh kinds and
// heights of the land under them, and the first value that was not finite.
struct RunResult {
    std::vector<BodyState> finalStates;
    std::vector<BodyState> beforeRest;
    std::vector<int> meshKinds;
    std::vector<int> types;
    std::vector<float> groundBelow;
    float ballLowest = 0.0f;
    float ballHighest = 0.0f;
    uint32_t randomState = 0;
    std::string notFinite;  // empty when every value stayed finite
    std::string setupError;  // empty when the land and the model loaded
};

std::vector<BodyState> statesOf(const PhysicsWorld& world) {
    std::vector<BodyState> states;
    for (int i = 0; i < world.chipCount; ++i) states.push_back(stateOf(*world.chips[i]));
    for (int i = 0; i < world.objectCount; ++i) states.push_back(stateOf(*world.objects[i]));
    return states;
}

// A fresh world with the land, the fixture loaded as an opener loads it
// (check pass, then real pass), the model seated on the plain and reset there
// as a restart does it, one ball over the lake, and 3,000 frames.
RunResult run() {
    RunResult r;
    tearDownModelWorld();
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
    dustParticles.clear();
    splashParticles.clear();
    explosionParticles.clear();
    bullets.clear();
    modelScriptText[0] = '\0';
    modelScriptKind = ScriptKind::none;

    if (physicsWorld->createLand(generated_land::makeLand()) == nullptr) {
        r.setupError = "the generated land was refused";
        return r;
    }
    const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_basic.txt";
    if (loadModelFile(path.c_str(), true) != 0 || loadModelFile(path.c_str(), false) != 0 || chipTableCount < 10) {
        r.setupError = "the model fixture did not load";
        return r;
    }
    Chip* core = chipTable[0];
    const float ground = physicsWorld->land->heightAt(generated_land::plainX, generated_land::plainZ);
    core->position = Vec3(generated_land::plainX, ground, generated_land::plainZ);
    resetModel(0, 0.0f);  // lifts it clear of the land and seeds the generator with 0

    Chip* ball = physicsWorld->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    if (ball == nullptr) {
        r.setupError = "the ball was refused";
        return r;
    }
    ball->position = Vec3(generated_land::lakeX, 3.0f, generated_land::lakeZ);
    ball->updateDerivedState();
    ball->computeModelAggregates();
    gameSrand(0);

    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == kFrames - kRestFrames) {
            r.beforeRest = statesOf(*physicsWorld);
            r.ballLowest = ball->position.y;
            r.ballHighest = ball->position.y;
        }
        physicsWorld->step(false);
        if (frame >= kFrames - kRestFrames) {
            r.ballLowest = std::min(r.ballLowest, ball->position.y);
            r.ballHighest = std::max(r.ballHighest, ball->position.y);
        }
        if (frame % 100 != 99) continue;
        const std::vector<BodyState> states = statesOf(*physicsWorld);
        for (size_t i = 0; i < states.size(); ++i) {
            if (allFinite(states[i])) continue;
            r.notFinite = "body " + std::to_string(i) + " at frame " + std::to_string(frame);
            return r;
        }
    }
    r.finalStates = statesOf(*physicsWorld);
    r.randomState = gameRandState();
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        const Chip& chip = *physicsWorld->chips[i];
        r.meshKinds.push_back(chip.meshKind);
        r.types.push_back(chip.type);
        r.groundBelow.push_back(physicsWorld->land->heightAt(chip.position.x, chip.position.z));
    }
    tearDownModelWorld();
    return r;
}

class PhysicsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRule = readAirResistanceRule;
        readAirResistanceRule = nullptr;
        windVelocity = Vec3();
    }
    void TearDown() override {
        tearDownModelWorld();
        readAirResistanceRule = savedRule;
    }

    // The first run is shared by the tests: it takes a while under the
    // sanitizers.
    static const RunResult& firstRun() {
        static const RunResult result = run();
        return result;
    }

    static void expectComplete(const RunResult& r) {
        ASSERT_EQ(r.setupError, "");
        ASSERT_EQ(r.notFinite, "") << "a value became NaN or infinite";
    }

    bool (*savedRule)() = nullptr;
};

TEST_F(PhysicsEndToEndTest, TheModelSettlesOnTheLandAndTheBallFloats) {
    const RunResult& r = firstRun();
    ASSERT_NO_FATAL_FAILURE(expectComplete(r));

    const size_t chipCount = r.meshKinds.size();
    for (size_t i = 0; i < chipCount; ++i) {
        SCOPED_TRACE(testing::Message() << "chip " << i << " type " << r.types[i]);
        if (r.meshKinds[i] == cowlMeshKind) continue;  // carried by its weld, never moved itself
        const BodyState& now = r.finalStates[i];
        const BodyState& before = r.beforeRest[i];
        // At rest: over the last 10 s a creep of a few centimetres at most,
        // and no turning. (The velocity itself is no measure: a chip resting
        // on the land ends each step with the substep's gravity in it, which
        // the next contact response takes out again.)
        const float moved = (now.position - before.position).length();
        float turned = 0.0f;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                turned = std::max(turned, std::fabs(now.orientation[4 * row + col] - before.orientation[4 * row + col]));
        EXPECT_LT(moved, 0.1f);
        EXPECT_LT(turned, 0.05f);
        // On the land: near the ground under it, neither sunk into it nor
        // left in the air, and still on the dry plain.
        EXPECT_GT(now.position.y, r.groundBelow[i] - 0.1f);
        EXPECT_LT(now.position.y, r.groundBelow[i] + 2.0f);
        EXPECT_GT(now.position.y, waterLevel);
    }

    // The ball (density 1000 against the water's 1100) floats: it bobs about
    // the surface, where its lift switches on and off, but over the last 10 s
    // it neither sinks towards the lake bottom nor leaves the water.
    EXPECT_GT(r.ballLowest, waterLevel - 0.5f);
    EXPECT_LT(r.ballHighest, waterLevel + 0.25f);
    EXPECT_LT(r.ballHighest - r.ballLowest, 0.5f);
}

TEST_F(PhysicsEndToEndTest, TheSameRunTwiceEndsInTheSameBits) {
    const RunResult& first = firstRun();
    ASSERT_NO_FATAL_FAILURE(expectComplete(first));
    const RunResult second = run();
    ASSERT_NO_FATAL_FAILURE(expectComplete(second));

    ASSERT_EQ(first.finalStates.size(), second.finalStates.size());
    for (size_t i = 0; i < first.finalStates.size(); ++i)
        EXPECT_EQ(std::memcmp(&first.finalStates[i], &second.finalStates[i], sizeof(BodyState)), 0) << "body " << i;
    EXPECT_EQ(second.randomState, first.randomState);
}

}  // namespace
