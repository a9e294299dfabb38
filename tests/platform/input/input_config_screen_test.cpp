// The input configuration screen: waiting for the control of an action,
// what counts as the player's choice, OK keeping the bindings in the file
// for the next run, and the screen's modal loop on a real window.

#include <SDL.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/input/input_config_screen.h"
#include "platform/sdl_test_events.h"
#include "platform/slot_recorder.h"
#include "test_action_format.h"

namespace fs = std::filesystem;

namespace {

class InputConfigScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_config_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        bindingsPath = root / "input.ini";
        format = makeTestFormat();
        set.setBindingsFile(bindingsPath.c_str());
        ASSERT_EQ(set.open(nullptr, nullptr, format, nullptr, nullptr), S_OK);
        keyboard = set.addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
        pad = set.addDevice(InputDeviceKind::gameController, "Pad", "controller:test", padInstance);
        setInputDeviceDeadZone(set.device(pad), 500);
    }
    void TearDown() override { fs::remove_all(root); }

    static constexpr int padInstance = 4;
    fs::path root;
    fs::path bindingsPath;
    InputActionFormat format;
    InputDeviceSet set;
    int keyboard = -1;
    int pad = -1;
    InputConfigScreen screen;
};

TEST_F(InputConfigScreenTest, AwaitedKeyOfTheShownDeviceBindsTheAction) {
    beginInputConfiguration(screen, set, configureEdit);
    screen.shownDevice = keyboard;
    startBindingCapture(screen, testButton0);
    // The pad is not the device shown: its button is no answer.
    EXPECT_FALSE(
        takeInputConfigurationEvent(screen, padButton(SDL_CONTROLLERBUTTONDOWN, padInstance, SDL_CONTROLLER_BUTTON_A)));
    EXPECT_EQ(screen.captureAction, testButton0);
    EXPECT_TRUE(takeInputConfigurationEvent(screen, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W)));
    EXPECT_EQ(screen.captureAction, -1);
    EXPECT_TRUE(sameInputObject(screen.edited[keyboard].objects[testButton0], {InputObjectKind::key, SDL_SCANCODE_W}));
    // The device itself keeps its bindings until OK.
    EXPECT_TRUE(sameInputObject(set.device(keyboard).bindings.objects[testButton0],
                                {InputObjectKind::key, SDL_SCANCODE_UP}));

    // Esc gives up waiting and changes nothing.
    startBindingCapture(screen, testInit);
    EXPECT_TRUE(takeInputConfigurationEvent(screen, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
    EXPECT_EQ(screen.captureAction, -1);
    EXPECT_TRUE(sameInputObject(screen.edited[keyboard].objects[testInit], {InputObjectKind::key, SDL_SCANCODE_U}));
    // Not waiting, the screen leaves every event to the layer.
    EXPECT_FALSE(takeInputConfigurationEvent(screen, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q)));
}

TEST_F(InputConfigScreenTest, AxisActionWaitsForAStickMovedWellOffCentre) {
    beginInputConfiguration(screen, set, configureEdit);
    screen.shownDevice = pad;
    startBindingCapture(screen, testMove);
    // A button does not suit an axis, and a stick nudged a little is noise.
    EXPECT_TRUE(
        takeInputConfigurationEvent(screen, padButton(SDL_CONTROLLERBUTTONDOWN, padInstance, SDL_CONTROLLER_BUTTON_B)));
    EXPECT_TRUE(takeInputConfigurationEvent(screen, padAxis(padInstance, SDL_CONTROLLER_AXIS_RIGHTY, 9000)));
    EXPECT_EQ(screen.captureAction, testMove);
    EXPECT_TRUE(takeInputConfigurationEvent(screen, padAxis(padInstance, SDL_CONTROLLER_AXIS_RIGHTY, -30000)));
    EXPECT_EQ(screen.captureAction, -1);
    EXPECT_TRUE(sameInputObject(screen.edited[pad].objects[testMove],
                                {InputObjectKind::axis, SDL_CONTROLLER_AXIS_RIGHTY}));
}

TEST_F(InputConfigScreenTest, ScreenThatOnlyShowsChangesNothing) {
    beginInputConfiguration(screen, set, 0);
    startBindingCapture(screen, testButton0);
    EXPECT_EQ(screen.captureAction, -1);
    applyInputConfiguration(screen);
    EXPECT_FALSE(fs::exists(bindingsPath));
}

TEST_F(InputConfigScreenTest, OkKeepsTheBindingsForTheNextRun) {
    beginInputConfiguration(screen, set, configureEdit);
    screen.shownDevice = keyboard;
    startBindingCapture(screen, testButton0);
    takeInputConfigurationEvent(screen, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
    applyInputConfiguration(screen);
    EXPECT_TRUE(sameInputObject(set.device(keyboard).bindings.objects[testButton0],
                                {InputObjectKind::key, SDL_SCANCODE_W}));
    ASSERT_TRUE(fs::exists(bindingsPath));

    InputDeviceSet next;
    next.setBindingsFile(bindingsPath.c_str());
    ASSERT_EQ(next.open(nullptr, nullptr, format, nullptr, nullptr), S_OK);
    int again = next.addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
    EXPECT_TRUE(sameInputObject(next.device(again).bindings.objects[testButton0],
                                {InputObjectKind::key, SDL_SCANCODE_W}));
    EXPECT_TRUE(sameInputObject(next.device(again).bindings.objects[testInit],
                                {InputObjectKind::key, SDL_SCANCODE_U}));
}

// The screen's own loop on a real window: Esc or closing the window ends it
// without a change, and afterwards every device is announced afresh.
class ConfigurationLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_config_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
        format = makeTestFormat();
        set.setBindingsFile((root / "input.ini").c_str());
        ASSERT_EQ(set.open(app.window, nullptr, format, countFound, &found), S_OK);
        found = 0;
    }
    void TearDown() override {
        set.close();
        app.closeMainWindow();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        fs::remove_all(root);
    }
    static void countFound(InputDevice&, void* context) { ++*static_cast<int*>(context); }

    RecordingErrorBox errorBox;
    FakeClock clock;
    SlotRecorder app{errorBox, clock};
    fs::path root;
    InputActionFormat format;
    InputDeviceSet set;
    int found = 0;
};

TEST_F(ConfigurationLoopTest, EscapeLeavesTheScreenWithoutAChange) {
    SDL_Event key = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    SDL_PushEvent(&key);
    EXPECT_EQ(set.showConfiguration(configureEdit, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(found, set.deviceCount());
    EXPECT_FALSE(fs::exists(root / "input.ini"));
    EXPECT_NE(app.window, nullptr);
}

TEST_F(ConfigurationLoopTest, ClosingTheWindowLeavesTheScreenAndTheQuitForTheLoop) {
    SlotRecorder::pushQuit();
    EXPECT_EQ(set.showConfiguration(configureEdit, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(found, set.deviceCount());
    // SDL may hand out its queue in rounds: look a few times.
    bool quitWaits = false;
    SDL_Event event;
    for (int look = 0; look < 4 && !quitWaits; ++look) {
        while (SDL_PollEvent(&event)) quitWaits = quitWaits || event.type == SDL_QUIT;
    }
    EXPECT_TRUE(quitWaits);
}

}  // namespace
