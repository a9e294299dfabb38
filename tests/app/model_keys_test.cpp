// The model keys, the system buttons and the return of the variables toward
// their defaults, on an application that is made but not launched: the keys
// read only the polled controls, the key bindings and the variables, which
// each test sets up by hand.

#include <vector>

#include "app_test_support.h"
#include "model/model_variables.h"
#include "script/scenario_state.h"

namespace {

class ModelKeysTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app = makeApp();
        clearModelVariables();
        for (KeyBinding& key : keyBindings) key = KeyBinding{};
        // A: the variable keys 0 and 1 step; B: step 0, never returns.
        variableTable[0] = ModelVariable{};
        variableTable[0].minValue = -100.0f;
        variableTable[0].maxValue = 100.0f;
        variableTable[0].step = 0.25f;
        variableTable[0].targets[0] = &targetA;
        variableTable[0].targetCount = 1;
        variableTable[1] = ModelVariable{};
        variableTable[1].maxValue = 100.0f;
        variableTable[1].value = 5.0f;
        variableCount = 2;
        // Key 0 steps A by 1 and has an entry naming no declared variable.
        keyBindings[0].variableIndex[0] = -1;
        keyBindings[0].step[0] = 50.0f;
        keyBindings[0].variableIndex[1] = 0;
        keyBindings[0].step[1] = 1.0f;
        keyBindings[0].entryCount = 2;
        // Key 1 steps A down by 1000 a frame: the bound stops it.
        keyBindings[1].variableIndex[0] = 0;
        keyBindings[1].step[0] = -1000.0f;
        keyBindings[1].entryCount = 1;
    }
    void TearDown() override {
        clearModelVariables();
        for (KeyBinding& key : keyBindings) key = KeyBinding{};
        baseFrameRate = 30;
        app.reset();
        AppTest::TearDown();
    }

    // The key part of one frame with key k's level; the drawing's clearing
    // of the marks closes it.
    void frame(int k, int level) {
        app->controls.keyDown[k] = level;
        app->runModelKeys();
        app->returnVariablesToDefaults();
        for (int i = 0; i < variableCount; ++i) variableTable[i].changed = 0;
    }

    float targetA = 0.0f;
    std::unique_ptr<GameApp> app;
};

class SecondOfAKeyTest : public ModelKeysTest, public ::testing::WithParamInterface<int> {};

TEST_P(SecondOfAKeyTest, MovesThirtyStepsAtEitherFrameRate) {
    baseFrameRate = GetParam();
    for (int f = 0; f < baseFrameRate; ++f) frame(0, 1);
    EXPECT_FLOAT_EQ(variableTable[0].value, 30.0f);
    EXPECT_FLOAT_EQ(targetA, 30.0f);
    // The entry naming no variable moved nothing else.
    EXPECT_EQ(variableTable[1].value, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Keys, SecondOfAKeyTest, ::testing::Values(30, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "fps";
                         });

TEST_F(ModelKeysTest, AVariableReturnsFromTheNextKeylessFrameAndAZeroStepNeverDoes) {
    for (int f = 0; f < 4; ++f) frame(0, 1);
    ASSERT_FLOAT_EQ(variableTable[0].value, 4.0f);
    frame(0, 0);
    EXPECT_FLOAT_EQ(variableTable[0].value, 3.75f);
    EXPECT_FLOAT_EQ(targetA, 3.75f);
    for (int f = 0; f < 40; ++f) frame(0, 0);
    EXPECT_EQ(variableTable[0].value, 0.0f);  // lands on the default, no overshoot
    EXPECT_EQ(variableTable[1].value, 5.0f);
    // From below the default it comes back up, and the lower bound held.
    frame(1, 1);
    EXPECT_EQ(variableTable[0].value, -100.0f);
    frame(1, 0);
    EXPECT_FLOAT_EQ(variableTable[0].value, -99.75f);
}

TEST_F(ModelKeysTest, TheViewsOfAKeyFollowItsLevelAndTheLock) {
    struct Step {
        int level;
        int locked;
        int down, pressed, released;          // the model's view
        int rawDown, rawPressed, rawReleased;  // the scenario's view
        float value;
    };
    const std::vector<Step> steps = {
        {1, 0, 1, 1, 0, 1, 1, 0, 1.0f},
        {1, 0, 1, 0, 0, 1, 0, 0, 2.0f},
        {0, 0, 0, 0, 1, 0, 0, 1, 1.75f},
        // Locked: up for the model, its variables stand (and return), the
        // scenario still sees it.
        {1, 1, 0, 0, 0, 1, 1, 0, 1.5f},
        {1, 1, 0, 0, 0, 1, 0, 0, 1.25f},
        // Unlocked while held: the model sees a fresh press.
        {1, 0, 1, 1, 0, 1, 0, 0, 2.25f},
        // Locked while the model held it: no release for the model.
        {1, 1, 0, 0, 0, 1, 0, 0, 2.0f},
    };
    KeyBinding& key = keyBindings[0];
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        key.locked = s.locked;
        frame(0, s.level);
        EXPECT_EQ(key.down, s.down) << "frame " << i;
        EXPECT_EQ(key.pressed, s.pressed) << "frame " << i;
        EXPECT_EQ(key.released, s.released) << "frame " << i;
        EXPECT_EQ(key.rawDown, s.rawDown) << "frame " << i;
        EXPECT_EQ(key.rawPressed, s.rawPressed) << "frame " << i;
        EXPECT_EQ(key.rawReleased, s.rawReleased) << "frame " << i;
        EXPECT_FLOAT_EQ(variableTable[0].value, s.value) << "frame " << i;
    }
}

TEST_F(ModelKeysTest, SystemButtonsGiveTheirEdgesOnce) {
    const int levels[] = {0, 1, 1, 0, 0, 1};
    const int pressed[] = {0, 1, 0, 0, 0, 1};
    const int released[] = {0, 0, 0, 1, 0, 0};
    for (int f = 0; f < 6; ++f) {
        app->controls.systemDown[3] = levels[f];
        app->runSystemButtons();
        EXPECT_EQ(systemKeyDown[3], levels[f]) << "frame " << f;
        EXPECT_EQ(systemKeyPressed[3], pressed[f]) << "frame " << f;
        EXPECT_EQ(systemKeyReleased[3], released[f]) << "frame " << f;
        EXPECT_EQ(systemKeyDown[0] + systemKeyPressed[0] + systemKeyReleased[0], 0);
    }
}

TEST_F(ModelKeysTest, KeyEntriesBeyondTheTablesAreSkipped) {
    // A binding that names a variable slot the model never filled, and an
    // entry count beyond the entries kept.
    keyBindings[2].variableIndex[0] = 7;
    keyBindings[2].step[0] = 1.0f;
    keyBindings[2].entryCount = maxKeyEntries + 10;
    for (int j = 1; j < maxKeyEntries; ++j) keyBindings[2].variableIndex[j] = -1;
    const float unfilled = variableTable[7].value;
    frame(2, 1);
    EXPECT_EQ(variableTable[7].value, unfilled);
    EXPECT_EQ(variableTable[0].value, 0.0f);
}

}  // namespace
