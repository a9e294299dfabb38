// What the display reads from the game's state: each input arrives in its
// field, and the empty hooks and a world without chips read as neutral.

#include <gtest/gtest.h>

#include "model/chip_factory.h"
#include "model/course_state.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/hud_frame.h"
#include "render/land_loader.h"
#include "render/render_hooks.h"

namespace {

TEST(HudFrameGather, ReadsTheGameStateAndKeepsWhatTheCallerAdds) {
    // gatherHudFrame reads process-wide globals, so the hooks, the display settings and the world
    // pointer are saved here and put back at the end, where later tests would otherwise see this
    // test's values.
    const RenderHooks savedHooks = renderHooks;
    const DisplaySettings savedSettings = displaySettings;
    PhysicsWorld* const savedWorld = physicsWorld;
    // The first argument is what the gathered frame reports as frameTime, checked below against
    // 1/15.
    PhysicsWorld world(1.0f / 15.0f, 10);
    physicsWorld = &world;

    HudFrame frame;
    // This first gather runs with an empty chip table and the default hooks, so each field read
    // here is the neutral value a frame gets before the game starts.
    gatherHudFrame(frame);
    EXPECT_EQ(frame.core, nullptr);  // no chips yet
    EXPECT_EQ(frame.logState, hudLogIdle);
    EXPECT_EQ(frame.engineLoudness, 0.0f);
    EXPECT_FALSE(frame.aboutOverlayShown);

    Chip* core = world.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    ASSERT_NE(core, nullptr);
    // The test expects the frame's core to come from the first slot of chipTable once
    // chipTableCount is one.
    chipTable[0] = core;
    chipTableCount = 1;
    world.stopped = 1;
    displaySettings.showMeter = 0;
    displaySettings.showVariable = 0;
    // The raw value 2 from this hook is expected back as hudLogPlaying, not as the number itself,
    // while logFrame below is copied through unchanged.
    renderHooks.logState = [] { return 2; };
    renderHooks.logFrame = [] { return 99; };
    renderHooks.engineLoudness = [] { return 12.5f; };
    renderHooks.aboutOverlayShown = [] { return true; };
    cameraState.viewType = -3;
    currentCourse = 2;
    courseTimer = 40;
    startCountdown = 7;
    nextCheckpoint = 1;
    gatherHudFrame(frame);
    EXPECT_EQ(frame.core, core);
    EXPECT_TRUE(frame.worldStopped);
    EXPECT_FLOAT_EQ(frame.frameTime, 1.0f / 15.0f);
    EXPECT_FALSE(frame.showMeter);
    EXPECT_FALSE(frame.showVariable);
    EXPECT_TRUE(frame.showMessage);
    EXPECT_EQ(frame.logState, hudLogPlaying);
    EXPECT_EQ(frame.logFrame, 99);
    EXPECT_EQ(frame.engineLoudness, 12.5f);
    EXPECT_TRUE(frame.aboutOverlayShown);
    EXPECT_EQ(frame.viewType, -3);
    EXPECT_EQ(frame.currentCourse, 2);
    EXPECT_EQ(frame.courseTimer, 40);
    EXPECT_EQ(frame.startCountdown, 7);
    EXPECT_EQ(frame.nextCheckpoint, 1);
    EXPECT_EQ(frame.courses, courseTable);
    EXPECT_EQ(frame.variables, variableTable);
    EXPECT_EQ(frame.modelConsole, &modelConsole);
    EXPECT_EQ(frame.scenarioConsole, &scenarioConsole);
    EXPECT_EQ(frame.compassTarget.y, noCompassTargetY);
    // landChecksum is read on every gather: a third gather after setting it shows the new value.
    landChecksum = 1234;
    gatherHudFrame(frame);
    EXPECT_EQ(frame.landChecksum, 1234u);
    landChecksum = 0;

    // These globals go back to fixed values, not saved ones, so this test leaves the view type,
    // course, timer, countdown and checkpoint at 0, 0, -1, 0 and 0 whatever they held before.
    chipTableCount = 0;
    chipTable[0] = nullptr;
    physicsWorld = savedWorld;
    renderHooks = savedHooks;
    displaySettings = savedSettings;
    cameraState.viewType = 0;
    currentCourse = 0;
    courseTimer = -1;
    startCountdown = 0;
    nextCheckpoint = 0;
}

}  // namespace
