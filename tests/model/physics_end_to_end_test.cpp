// The physics road end to end: the every-chip model fixture is checked and
// loaded from its file, put down on a generated land of hills, plain and lake
// the way a restart does it, a ball is dropped into the lake, and the world
// steps for 3,000 frames (100 s). Nothing may become NaN or infinite, the
// model must come to rest on the land, the ball must float; and the same run
// repeated in the same process must end in the same bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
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

class PhysicsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRule = readAirResistanceRule;
        readAirResistanceRule = nullptr;
        windVelocity = Vec3();
    }
    void TearDown() override {
        tearDownWorld();
        readAirResistanceRule = savedRule;
    }

    void tearDownWorld() {
        delete physicsWorld;
        physicsWorld = nullptr;
        clearChipTable();
        clearModelVariables();
        modelHooks = ModelHooks{};
    }

    // A fresh world with the land, the fixture loaded as an opener loads it
    // (check pass, then real pass), the model seated on the plain and reset
    // there, and one ball over the lake.
    void startRun() {
        tearDownWorld();
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        dustParticles.clear();
        splashParticles.clear();
        explosionParticles.clear();
        bullets.clear();
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;

        ASSERT_NE(physicsWorld->createLand(generated_land::makeLand()), nullptr);
        const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_basic.txt";
        ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
        ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
        ASSERT_GT(chipTableCount, 10);

        Chip* core = chipTable[0];
        core->position = Vec3(generated_land::plainX,
                              physicsWorld->land->heightAt(generated_land::plainX, generated_land::plainZ),
                              generated_land::plainZ);
        resetModel(0, 0.0f);  // lifts it clear of the land and seeds the generator with 0

        ball = physicsWorld->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_NE(ball, nullptr);
        ball->position = Vec3(generated_land::lakeX, 3.0f, generated_land::lakeZ);
        ball->updateDerivedState();
        ball->computeModelAggregates();
        gameSrand(0);
    }

    // Steps the run, failing at the first frame that leaves a value that is
    // not finite.
    void stepRun() {
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame == kFrames - kRestFrames) {
                beforeRest = finalStates();
                ballLowest = ball->position.y;
                ballHighest = ball->position.y;
            }
            physicsWorld->step(false);
            if (frame >= kFrames - kRestFrames) {
                ballLowest = std::min(ballLowest, ball->position.y);
                ballHighest = std::max(ballHighest, ball->position.y);
            }
            if (frame % 100 != 99) continue;
            for (int i = 0; i < physicsWorld->chipCount; ++i)
                ASSERT_TRUE(allFinite(stateOf(*physicsWorld->chips[i]))) << "chip " << i << " frame " << frame;
            ASSERT_TRUE(allFinite(stateOf(*ball))) << "ball, frame " << frame;
        }
    }

    std::vector<BodyState> finalStates() const {
        std::vector<BodyState> states;
        for (int i = 0; i < physicsWorld->chipCount; ++i) states.push_back(stateOf(*physicsWorld->chips[i]));
        for (int i = 0; i < physicsWorld->objectCount; ++i) states.push_back(stateOf(*physicsWorld->objects[i]));
        return states;
    }

    std::vector<BodyState> beforeRest;
    float ballLowest = 0.0f;  // the ball's height range over the last 10 s
    float ballHighest = 0.0f;
    Chip* ball = nullptr;
    bool (*savedRule)() = nullptr;
};

TEST_F(PhysicsEndToEndTest, TheModelSettlesOnTheLandAndTheBallFloats) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_NO_FATAL_FAILURE(stepRun());

    const LandCollisionMesh& land = *physicsWorld->land;
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        const Chip& chip = *physicsWorld->chips[i];
        SCOPED_TRACE(testing::Message() << "chip " << i << " type " << chip.type);
        if (chip.meshKind == cowlMeshKind) continue;  // carried by its weld, never moved itself
        // At rest: over the last 10 s a creep of a few centimetres at most,
        // and no turning. (The velocity itself is no measure: a chip resting
        // on the land ends each step with the substep's gravity in it, which
        // the next contact response takes out again.)
        const BodyState& before = beforeRest[static_cast<size_t>(i)];
        const float moved = (chip.position - before.position).length();
        float turned = 0.0f;
        for (int k = 0; k < 9; ++k)
            turned = std::max(turned, std::fabs(chip.orientation.m[k / 3 * 4 + k % 3] - before.orientation[k / 3 * 4 + k % 3]));
        EXPECT_LT(moved, 0.1f);
        EXPECT_LT(turned, 0.05f);
        // On the land: near the ground under it, neither sunk into it nor
        // left in the air, and still on the dry plain.
        const float ground = land.heightAt(chip.position.x, chip.position.z);
        EXPECT_GT(chip.position.y, ground - 0.1f);
        EXPECT_LT(chip.position.y, ground + 2.0f);
        EXPECT_GT(chip.position.y, waterLevel);
    }

    // The ball (density 1000 against the water's 1100) floats: it bobs about
    // the surface, where its lift switches on and off, but over the last 10 s
    // it neither sinks towards the lake bottom nor leaves the water.
    EXPECT_GT(ballLowest, waterLevel - 0.5f);
    EXPECT_LT(ballHighest, waterLevel + 0.25f);
    EXPECT_LT(ballHighest - ballLowest, 0.5f);
}

TEST_F(PhysicsEndToEndTest, TheSameRunTwiceEndsInTheSameBits) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_NO_FATAL_FAILURE(stepRun());
    const std::vector<BodyState> first = finalStates();
    const uint32_t firstRandomState = gameRandState();

    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_NO_FATAL_FAILURE(stepRun());
    const std::vector<BodyState> second = finalStates();

    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof(BodyState)), 0) << "body " << i;
    EXPECT_EQ(gameRandState(), firstRandomState);
}

}  // namespace
