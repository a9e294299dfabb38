// The framework's slots over a real window's life (offscreen SDL video and a
// real OpenGL context), with a recording error box and a fake clock.

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell/app_shell.h"
#include "platform/graphics/recording_render_device.h"
#include "platform/graphics/render_device.h"
#include "platform/slot_recorder.h"

namespace {

class AppShellTest : public ::testing::Test {
protected:
    RecordingErrorBox errorBox;
    FakeClock clock;
};

TEST_F(AppShellTest, WindowLifeCallsTheSlotsInOrderAndPacesFrames) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    EXPECT_EQ(app.slots, (std::vector<int>{2, 0, 3, 4}));
    EXPECT_EQ(app.ready, 1);
    EXPECT_EQ(app.active, 1);

    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.slots, (std::vector<int>{2, 0, 3, 4, 5, 6, 5, 6, 7, 8, 9}));
    // Frames start one interval apart; the loop slept in between.
    EXPECT_EQ(app.frameTimes, (std::vector<uint32_t>{33, 66}));
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(app.ready, 0);
    EXPECT_EQ(errorBox.shownCount, 0);
}

TEST_F(AppShellTest, WindowHasTheTitleAndTheViewBelowTheMenuBar) {
    SlotRecorder app(errorBox, clock);
    std::snprintf(app.windowTitle, sizeof app.windowTitle, "%s", "Shell Title");
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    ASSERT_NE(app.window, nullptr);
    ASSERT_NE(app.glContext, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Shell Title");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(app.window, &width, &height);
    // A line of the menu's text and its frame fit above the view.
    EXPECT_GE(app.menuBarHeightPx(), 13 + 2 * 3);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480 + app.menuBarHeightPx());
    EXPECT_EQ(app.clientRect.right, 640);
    EXPECT_EQ(app.clientRect.bottom, 480);
    EXPECT_EQ(app.backBufferWidth, 640);
    EXPECT_EQ(app.backBufferHeight, 480);
    app.closeMainWindow();
    EXPECT_EQ(app.window, nullptr);
}

struct LaunchFailureCase {
    const char* name;
    int failingSlot;
    bool launchFails;
    std::vector<int> slots;  // the whole life, up to the closed window
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const LaunchFailureCase& c, std::ostream* out) { *out << c.name; }


class LaunchFailureTest : public AppShellTest, public ::testing::WithParamInterface<LaunchFailureCase> {};

TEST_P(LaunchFailureTest, FailureClosesWhatWasOpened) {
    const LaunchFailureCase& c = GetParam();
    SlotRecorder app(errorBox, clock);
    app.failingSlot = c.failingSlot;
    HRESULT launched = app.launch();
    if (c.launchFails) {
        EXPECT_TRUE(failed(launched));
        // The error box tells why, once; the window is gone when launch returns.
        EXPECT_EQ(errorBox.shownCount, 1);
        EXPECT_STREQ(errorBox.lastCaption, app.windowTitle);
        EXPECT_EQ(app.window, nullptr);
    } else {
        ASSERT_EQ(launched, S_OK);
        EXPECT_EQ(app.runMessageLoop(), 0);
        EXPECT_EQ(errorBox.shownCount, 0);
    }
    EXPECT_EQ(app.slots, c.slots);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, LaunchFailureTest,
    ::testing::Values(LaunchFailureCase{"initializeGame", 2, true, {2, 9}},
                      LaunchFailureCase{"createSceneAssets", 3, true, {2, 0, 3, 7, 8, 9}},
                      LaunchFailureCase{"acquireRenderResources", 4, true, {2, 0, 3, 4, 7, 8, 9}},
                      // A failed frame update closes the window without a box.
                      LaunchFailureCase{"advanceFrame", 5, false, {2, 0, 3, 4, 5, 7, 8, 9}}),
    [](const ::testing::TestParamInfo<LaunchFailureCase>& info) { return std::string(info.param.name); });

struct FitCase {
    const char* name;
    int width, height;              // asked for
    int usableWidth, usableHeight;  // the desktop; 0 when unknown
    int fittedWidth, fittedHeight;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class CreationSizeTest : public ::testing::TestWithParam<FitCase> {};

// A menu bar of 19 pixels above the view.
TEST_P(CreationSizeTest, ViewFitsTheDesktopWithItsMenuBar) {
    const FitCase& c = GetParam();
    int width = c.width;
    int height = c.height;
    fitCreationSize(width, height, 19, c.usableWidth, c.usableHeight);
    EXPECT_EQ(width, c.fittedWidth);
    EXPECT_EQ(height, c.fittedHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CreationSizeTest,
    ::testing::Values(FitCase{"FitsAsAsked", 640, 480, 1024, 768, 640, 480},
                      FitCase{"WholeDesktopStays", 1024, 749, 1024, 768, 1024, 749},
                      FitCase{"HugeIsCutToTheDesktop", 100000, INT_MAX, 1024, 768, 1024, 749},
                      // No desktop known: still no larger than SDL makes a window.
                      FitCase{"HugeWithoutADesktop", 100000, INT_MAX, 0, 0, 16384, 16384 - 19},
                      FitCase{"UsableOnlyWhenTallerThanTheBar", 100000, 100000, 800, 10, 16384, 16384 - 19},
                      FitCase{"TinyIsTheSmallestWindow", 5, -7, 0, 0, 100, 100}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(AppShellTest, HugeCreationSizeStillOpensAWindowOnTheDesktop) {
    SlotRecorder app(errorBox, clock);
    app.creationWidth = 100000;
    app.creationHeight = INT_MAX;
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &desktop), 0);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(app.window, &width, &height);
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);
    EXPECT_EQ(app.clientRect.bottom, desktop.h - app.menuBarHeightPx());
    app.closeMainWindow();
}

class DeviceRejecter : public SlotRecorder {
public:
    using SlotRecorder::SlotRecorder;
    HRESULT acceptDevice(const DeviceDescription& device) override {
        offeredMajor = device.glMajorVersion;
        return E_FAIL;
    }
    int offeredMajor = 0;
};

TEST_F(AppShellTest, RejectedDeviceEndsTheLaunchBeforeTheGameStarts) {
    DeviceRejecter app(errorBox, clock);
    EXPECT_TRUE(failed(app.launch()));
    EXPECT_GE(app.offeredMajor, 2);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_TRUE(app.slots.empty());  // neither slot 2 nor slot 9
    EXPECT_EQ(app.window, nullptr);
}

TEST_F(AppShellTest, PausesNestAndOnlyTheLastResumeMakesTheAppReady) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    app.setPaused(true);
    app.setPaused(true);
    EXPECT_EQ(app.ready, 0);
    app.setPaused(false);
    EXPECT_EQ(app.ready, 0);
    app.setPaused(false);
    EXPECT_EQ(app.ready, 1);
    app.closeMainWindow();
}

TEST_F(AppShellTest, TimerStandsStillWhilePaused) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    uint32_t start = app.applicationTimeMs();
    clock.now += 100;
    app.setPaused(true);
    clock.now += 5000;
    app.setPaused(false);
    clock.now += 50;
    EXPECT_EQ(app.applicationTimeMs() - start, 150u);
    app.closeMainWindow();
}

TEST_F(AppShellTest, ExitCommandAndFocusMessagesReachTheFramework) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    app.sendMessage(WindowMessageKind::setFocus);
    EXPECT_EQ(app.mainWindowHasKeyboardFocus, 1);
    app.sendMessage(WindowMessageKind::killFocus);
    EXPECT_EQ(app.mainWindowHasKeyboardFocus, 0);
    app.sendMessage(WindowMessageKind::size, sizeMinimized);
    EXPECT_EQ(app.active, 0);
    app.sendMessage(WindowMessageKind::size, sizeRestored);
    EXPECT_EQ(app.active, 1);
    app.sendMessage(WindowMessageKind::command, commandExit);
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(app.slots, (std::vector<int>{2, 0, 3, 4, 7, 8, 9}));
    EXPECT_EQ(app.runMessageLoop(), 0);  // the quit message is already there
}

}  // namespace

namespace {

// The rendering device follows the device side: made at launch for the view,
// reset with it (refusing while a default-pool buffer lives, so a buffer
// kept across slot 7 shows), gone with the window.
TEST(AppShellDevice, DeviceFollowsTheDeviceSide) {
    RecordingErrorBox errorBox;
    FakeClock clock;
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    ASSERT_NE(app.device, nullptr);
    EXPECT_EQ(app.device->backBufferWidth(), 640u);
    EXPECT_EQ(app.device->backBufferHeight(), 480u);

    VertexBufferHandle lines;
    ASSERT_EQ(app.device->CreateVertexBuffer(1600, D3DUSAGE_POINTS, fvfLine, D3DPOOL_DEFAULT, &lines), S_OK);
    app.slots.clear();
    EXPECT_TRUE(failed(app.resetDevice()));
    EXPECT_EQ(app.slots, (std::vector<int>{7}));
    EXPECT_EQ(app.device->ReleaseVertexBuffer(lines), S_OK);
    EXPECT_EQ(app.resetDevice(), S_OK);

    app.closeMainWindow();
    EXPECT_EQ(app.device, nullptr);
}

}  // namespace

namespace {

// The headless game draws on the recording device: the framework takes it,
// fits it to the view, resets it with the view and leaves it alive.
TEST(AppShellDevice, ReplacementDeviceIsUsedAndReset) {
    RecordingErrorBox errorBox;
    FakeClock clock;
    RecordingRenderDevice recording(32, 32);
    {
        SlotRecorder app(errorBox, clock);
        app.replacementDevice = &recording;
        ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
        EXPECT_EQ(app.device, &recording);
        EXPECT_EQ(recording.backBufferWidth(), 640u);
        recording.clearLog();
        EXPECT_EQ(app.resetDevice(), S_OK);
        EXPECT_EQ(recording.calls, (std::vector<CallRecord>{CallRecord::of(DeviceCall::reset, 640, 480)}));
        app.closeMainWindow();
        EXPECT_EQ(app.device, nullptr);
    }
    EXPECT_EQ(recording.backBufferHeight(), 480u);
}

}  // namespace
