/*
 * Tests the model reset routines against a small model loaded in SetUp: a core, a chip north of it
 * bound to the negated STEER variable, and a wheel whose power follows SPEED. The full reset and
 * the soft reset are checked side by side on what each restores: the random sequence, the frame
 * counter, the camera zoom hook, the lift and the model aggregates. Remembering and restoring
 * variable values are checked as a pair, including the land lists that restoring rebuilds. The
 * last tests cover stopping motion, a model with no chips, pushing a variable to its bound targets
 * and the frame counter hook.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/game_random.h"
#include "model/model_reset.h"
#include "model_test_world.h"
#include "physics/land_mesh.h"

namespace {

// A core with a chip on its north side bound to STEER negated, and a wheel
// whose power follows SPEED.
const char* resetModelText =
    "VAL{STEER(DEFAULT=30,MIN=-30,MAX=30) SPEED(DEFAULT=5) SAME(DEFAULT=1) SAME(DEFAULT=2)}KEY{}"
    "BODY{CORE(){N:CHIP(ANGLE=-STEER){} S:WHEEL(POWER=SPEED){}}}";

// Counts calls of the camera zoom hook. It is a global so the captureless lambda installed in
// SetUp can reach it, and SetUp zeroes it for each test.
int zoomResets = 0;

class ModelResetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // ASSERT stops the test when either parser pass fails, so the chip() accessors below never
        // index an empty table.
        ASSERT_EQ(load(resetModelText), 0);
        zoomResets = 0;
        modelHooks.resetCameraZoom = [] { ++zoomResets; };
        // The counter starts at a nonzero value so a reset that zeroes it can be seen.
        tickCounter = 77;
    }
    // Table indexes follow the reader's order for this model: 0 is the core, 1 the chip on its
    // north side, and 2 the chip the tests treat as the wheel's holder, which hangs 0.6 south (+z)
    // of the core.
    Chip* core() { return chip(0); }
    Chip* north() { return chip(1); }
    Chip* holder() { return chip(2); }
};

}  // namespace

// Lookup is case-sensitive and matches the whole name: "steer", the prefix "STEE" and the empty
// name all give -1. The duplicated SAME at indexes 2 and 3 resolves to 2.
TEST_F(ModelResetTest, FindVariableIsExactAndGivesTheFirstOfTwins) {
    EXPECT_EQ(findVariable("STEER"), 0);
    EXPECT_EQ(findVariable("steer"), -1);
    EXPECT_EQ(findVariable("STEE"), -1);
    EXPECT_EQ(findVariable("SAME"), 2);
    EXPECT_EQ(findVariable(""), -1);
}

// Every field set here is one the full reset must clear or replace. The generator is seeded and
// advanced five draws, so only a restart can bring back the first value.
TEST_F(ModelResetTest, FullResetTurnsLiftsAndRestartsTheModel) {
    core()->position = Vec3(3.0f, 1.0f, 4.0f);
    core()->energy = 12.0f;
    core()->hitCounts[2] = 5;
    core()->modelPush = Vec3(1, 1, 1);
    core()->power = 9.0f;
    core()->initialPower = 8.0f;
    core()->detachedPower = 7.0f;
    core()->armCharge = 6.0f;
    core()->contactCount = 3;
    core()->contactPush = Vec3(0, 2, 0);
    linkBreakGrace = -4;
    physicsWorld->linkBreaking = 1;
    physicsWorld->landCheckFrame = 12;
    gameSrand(0);
    for (int i = 0; i < 5; ++i) gameRand();

    const float quarter = 1.5707964f;
    // The quarter is π/2 as a float, so the model turns 90° about the vertical.
    resetModel(0, quarter);

    // The random sequence starts again, and so does the frame count.
    EXPECT_EQ(gameRand(), 38);
    EXPECT_EQ(tickCounter, 0);
    EXPECT_EQ(zoomResets, 1);
    // Every variable is back at its default and pushed: the north chip's
    // hinge, bound as -STEER, stands at -30.
    EXPECT_FLOAT_EQ(variableTable[0].value, 30.0f);
    EXPECT_FLOAT_EQ(north()->ownLink->angle, -30.0f);
    // A quarter turn about the vertical: the core's x axis points along -z,
    // and the wheel holder that hung south of it (+z) now hangs at +x.
    EXPECT_NEAR(core()->orientation.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(core()->orientation.m[2], -1.0f, 1e-6f);
    EXPECT_NEAR(holder()->position.x - core()->position.x, 0.6f, 1e-5f);
    EXPECT_NEAR(holder()->position.z - core()->position.z, 0.0f, 1e-5f);
    EXPECT_NEAR(holder()->position.y, core()->position.y, 1e-5f);
    // Lifted by the model's radius and half a metre; x and z stay.
    EXPECT_GT(core()->modelRadius, 1.0f);
    EXPECT_FLOAT_EQ(core()->position.y, 1.0f + core()->modelRadius + 0.5f);
    EXPECT_FLOAT_EQ(core()->position.x, 3.0f);
    EXPECT_FLOAT_EQ(core()->position.z, 4.0f);
    // The core starts whole and still.
    EXPECT_EQ(core()->energy, 10000.0f);
    EXPECT_EQ(core()->power, 0.0f);
    EXPECT_EQ(core()->initialPower, 0.0f);
    EXPECT_EQ(core()->detachedPower, 0.0f);
    EXPECT_EQ(core()->armCharge, 0.0f);
    EXPECT_EQ(core()->contactCount, 0);
    EXPECT_EQ(core()->contactPush.y, 0.0f);
    EXPECT_EQ(core()->hitCounts[2], 0);
    EXPECT_EQ(core()->modelPush.x, 0.0f);
    // The grace value is set to 90 whatever it held before (-4 here); it is not counted on from
    // the old value.
    EXPECT_EQ(linkBreakGrace, 90);
    EXPECT_EQ(physicsWorld->linkBreaking, 0);
    EXPECT_EQ(physicsWorld->landCheckFrame, 0);
}

// The soft reset is set against the full one. The random state read after one draw must be
// unchanged afterwards, and the zoom hook must not fire. The height of 7 stays, and so do the hit
// counts and the radius set to 123, since only the full reset clears or recomputes them.
TEST_F(ModelResetTest, SoftResetKeepsHeightAndTheRandomSequence) {
    core()->position = Vec3(0.0f, 7.0f, 0.0f);
    core()->hitCounts[0] = 3;
    core()->power = 4.0f;
    core()->modelRadius = 123.0f;
    physicsWorld->linkBreaking = 1;
    physicsWorld->landCheckFrame = 12;
    linkBreakGrace = 0;
    // Moving STEER off its default to -12 shows that the soft reset also restores defaults: the
    // hinge ends at -30, not at 12.
    variableTable[0].value = -12.0f;
    gameSrand(0);
    gameRand();
    const uint32_t state = gameRandState();

    softResetModel(0, 0.0f);

    EXPECT_EQ(gameRandState(), state);
    EXPECT_EQ(tickCounter, 0);
    EXPECT_EQ(zoomResets, 0);
    EXPECT_FLOAT_EQ(core()->position.y, 7.0f);  // no lift
    EXPECT_EQ(core()->hitCounts[0], 3);          // what only the full reset clears stays
    EXPECT_EQ(core()->modelRadius, 123.0f);      // no aggregates
    EXPECT_EQ(core()->power, 0.0f);
    EXPECT_FLOAT_EQ(north()->ownLink->angle, -30.0f);
    // With no turn (angle 0) and no lift, the holder keeps its plain offset: z = 0.6, at the
    // core's height y = 7.
    EXPECT_NEAR(holder()->position.z, 0.6f, 1e-5f);
    EXPECT_NEAR(holder()->position.y, 7.0f, 1e-5f);
    EXPECT_EQ(linkBreakGrace, 90);
    EXPECT_EQ(physicsWorld->linkBreaking, 0);
    EXPECT_EQ(physicsWorld->landCheckFrame, 0);
}

// Remembering copies the values and the tick without pushing them, and later edits must not reach
// the copy. Restoring writes both back and pushes the values, so STEER 10 reaches the north hinge
// as -10 and SPEED 3 becomes the power of chip 3.
TEST_F(ModelResetTest, RestoreBringsBackValuesAndTick) {
    variableTable[0].value = 10.0f;
    variableTable[1].value = 3.0f;
    tickCounter = 42;
    rememberVariableValues();
    EXPECT_EQ(rememberedTick, 42);
    // Nothing is pushed by remembering, and later changes leave the copy.
    EXPECT_FLOAT_EQ(north()->ownLink->angle, 0.0f);
    variableTable[0].value = -20.0f;
    tickCounter = 400;
    EXPECT_FLOAT_EQ(variableTable[0].rememberedValue, 10.0f);

    restoreRememberedValues();
    EXPECT_EQ(tickCounter, 42);
    EXPECT_FLOAT_EQ(variableTable[0].value, 10.0f);
    EXPECT_FLOAT_EQ(variableTable[1].value, 3.0f);
    EXPECT_FLOAT_EQ(north()->ownLink->angle, -10.0f);
    EXPECT_FLOAT_EQ(chip(3)->power, 3.0f);
}

// After a reset with no turn the model stands over the first square, whose triangles are 0 and 1.
// The far square's triangles 2 and 3 must stay out of the lists.
TEST_F(ModelResetTest, RestoreRebuildsTheLandListsAroundTheModels) {
    // Two flat squares: one under the model, one 5 km away.
    LandMeshData land;
    land.positions = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50},
                      {4950, 0, -50}, {5050, 0, -50}, {5050, 0, 50}, {4950, 0, 50}};
    land.triangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}, {{4, 6, 5}, 0}, {{4, 7, 6}, 0}};
    land.materialEmissive = {{0, 0, 0}};
    ASSERT_NE(physicsWorld->createLand(land), nullptr);
    resetModel(0, 0.0f);
    LandCollisionMesh& mesh = *physicsWorld->land;
    // Zeroing the counts after the reset means any entries seen later were written by
    // restoreRememberedValues.
    mesh.broadCount = 0;
    mesh.frameCount = 0;

    restoreRememberedValues();
    EXPECT_EQ(mesh.broadCount, 2);
    EXPECT_EQ(mesh.frameCount, 2);
    // Every listed triangle index is below 2, so only the near square's triangles made the list.
    for (int k = 0; k < mesh.frameCount; ++k) EXPECT_LT(mesh.frameList[k], 2);
}

// Every motion field is set nonzero and each chip gets its own x position, so the test can tell
// which fields stopChipMotion clears and which it keeps.
TEST_F(ModelResetTest, StopChipMotionKeepsThePoses) {
    for (int i = 0; i < chipTableCount; ++i) {
        Chip* c = chip(i);
        c->momentum = Vec3(1, 2, 3);
        c->angularMomentum = Vec3(4, 5, 6);
        c->velocity = Vec3(1, 0, 0);
        c->previousVelocity = Vec3(0, 1, 0);
        c->angularVelocity = Vec3(0, 0, 1);
        c->frameImpulse = Vec3(1, 1, 1);
        c->frameAngularImpulse = Vec3(2, 2, 2);
        c->previousAngularVelocity = Vec3(3, 3, 3);
        c->position = Vec3(static_cast<float>(i), 2, 3);
    }
    const Mat4 turned = Mat4::rotatedY(Mat4::identity(), 0.5f);
    core()->orientation = turned;

    stopChipMotion();
    for (int i = 0; i < chipTableCount; ++i) {
        const Chip* c = chip(i);
        EXPECT_EQ(c->momentum.y, 0.0f);
        EXPECT_EQ(c->angularMomentum.z, 0.0f);
        EXPECT_EQ(c->velocity.x, 0.0f);
        EXPECT_EQ(c->previousVelocity.y, 0.0f);
        EXPECT_EQ(c->angularVelocity.z, 0.0f);
        EXPECT_EQ(c->frameImpulse.x, 0.0f);
        EXPECT_EQ(c->frameAngularImpulse.x, 0.0f);
        // previousAngularVelocity is not among the cleared fields: it keeps its 3 while the others
        // go to zero.
        EXPECT_EQ(c->previousAngularVelocity.x, 3.0f);
        EXPECT_EQ(c->position.x, static_cast<float>(i));
    }
    // The core's 0.5 radian turn about y must survive bit for bit.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(core()->orientation.m[k], turned.m[k]);
}

// An empty body leaves the chip table with no entries. Every routine must still reset the
// variables and the random sequence, and resetModel must tolerate the out-of-range indexes -1 and
// chipTableCapacity.
TEST_F(ModelResetTest, NoChipsNoCrash) {
    ASSERT_EQ(load("VAL{A(DEFAULT=2)}KEY{}BODY MODELEND"), 0);
    ASSERT_EQ(chipTableCount, 0);
    resetModel(0, 1.0f);
    softResetModel(0, 1.0f);
    rememberVariableValues();
    restoreRememberedValues();
    stopChipMotion();
    EXPECT_FLOAT_EQ(variableTable[0].value, 2.0f);
    // This is the same first draw the full reset test expects, so the sequence restarted even with
    // no chips.
    EXPECT_EQ(gameRand(), 38);
    resetModel(-1, 0.0f);
    resetModel(chipTableCapacity, 0.0f);
}

// Each bindVariable call adds a target with its sign, and pushVariable writes the value or its
// negation to the first targetCount targets. Cutting the count to 1 therefore leaves b at its old
// -30, and c, never bound, stays at 0.
TEST(ModelVariables, PushWritesEveryCountedTargetWithItsSign) {
    ModelVariable v{};
    float a = 0, b = 0, c = 0;
    v.value = 30.0f;
    bindVariable(v, &a, false);
    bindVariable(v, &b, true);
    pushVariable(v);
    EXPECT_EQ(a, 30.0f);
    EXPECT_EQ(b, -30.0f);
    v.targetCount = 1;  // only counted targets receive it
    v.value = 5.0f;
    pushVariable(v);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(b, -30.0f);
    EXPECT_EQ(c, 0.0f);
}

// The hook must already be set when the test starts. tickCounter is a global, so the test puts it
// back to 0 for the tests that follow.
TEST(ModelTick, ThePhysicsReadsTheFrameCounterThroughItsHook) {
    ASSERT_NE(readTickCounter, nullptr);
    tickCounter = 151;
    EXPECT_EQ(readTickCounter(), 151);
    tickCounter = 0;
}
