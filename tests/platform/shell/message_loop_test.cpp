// The message loop on a real (offscreen) window with a fake clock: frame
// pacing with its exact sleeps, messages before frames, the accelerator
// table picked by the keyboard focus, pauses around menus and sizing, the
// device reset after a resize, and the framework's own commands.

#include <SDL.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/render_device.h"
#include "platform/shell/app_shell.h"
#include "resources/accelerator_tables.h"
#include "platform/slot_recorder.h"

namespace {

class MessageLoopTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing a test pushed may reach the next test's window.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    RecordingErrorBox errorBox;
    FakeClock clock;
};

void pushKey(SDL_Scancode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

void pushUserEvent(int code) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    SDL_PushEvent(&event);
}

// Every event waiting now goes through the framework's dispatch.
void dispatchWaiting(AppShell& app) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) app.dispatchEvent(event);
}

struct PacingCase {
    const char* name;
    int intervalMs;
    uint32_t startMs;
    uint32_t frameCostMs;
    std::vector<uint32_t> frameTimes;
    std::vector<uint32_t> sleeps;
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.name; }

class PacingTest : public MessageLoopTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(PacingTest, FramesStartOneIntervalApartAndTheLoopSleepsTheRest) {
    const PacingCase& c = GetParam();
    clock.now = c.startMs;
    SlotRecorder app(errorBox, clock);
    app.frameIntervalMs = c.intervalMs;
    app.frameCostMs = c.frameCostMs;
    app.framesBeforeQuit = 3;
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.frameTimes, c.frameTimes);
    std::vector<uint32_t> sleeps(clock.sleeps, clock.sleeps + clock.sleepCount);
    EXPECT_EQ(sleeps, c.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, PacingTest,
    ::testing::Values(
        // The first frame waits one interval from the clock's start; each
        // frame costs 10 ms, so the loop sleeps the other 23 (or 56).
        PacingCase{"Every33", 33, 0, 10, {33, 66, 99}, {33, 23, 23}},
        PacingCase{"Every66", 66, 0, 10, {66, 132, 198}, {66, 56, 56}},
        // No pacing: a frame whenever the queue is empty, never a sleep.
        PacingCase{"NoPacing", 0, 0, 10, {0, 10, 20}, {}},
        // A frame slower than the interval is followed at once.
        PacingCase{"LateFrameIsFollowedAtOnce", 33, 0, 40, {33, 73, 113}, {33}},
        // Across the clock's wrap the unsigned difference keeps the pace:
        // 16 ms before the wrap, then 17 and 50 after it.
        PacingCase{"AcrossTheWrap", 33, 0xFFFFFFF0u, 10, {0xFFFFFFF0u, 17, 50}, {23, 23}}),
    [](const ::testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST_F(MessageLoopTest, FloodOfMessagesDelaysFramesButDropsNone) {
    SlotRecorder app(errorBox, clock);
    app.framesBeforeQuit = 2;
    std::vector<int> seen;
    // Each message takes 5 ms to handle.
    app.onUserEvent = [&](SlotRecorder& shell, const SDL_Event& event) {
        seen.push_back(event.user.code);
        shell.fakeClock.now += 5;
    };
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    const int flood = 100;
    for (int i = 0; i < flood; ++i) pushUserEvent(i);
    EXPECT_EQ(app.runMessageLoop(), 0);
    ASSERT_EQ(seen.size(), static_cast<size_t>(flood));
    for (int i = 0; i < flood; ++i) EXPECT_EQ(seen[i], i);
    // The first frame had to wait for all of them: 500 ms instead of 33.
    EXPECT_EQ(app.frameTimes, (std::vector<uint32_t>{500, 533}));
}

TEST_F(MessageLoopTest, MinimisedWindowWaitsForMessagesAndRendersNothing) {
    SlotRecorder app(errorBox, clock);
    app.framesBeforeQuit = 1;
    int framesWhileMinimised = -1;
    app.onUserEvent = [&](SlotRecorder& shell, const SDL_Event& event) {
        if (event.user.code == 0) {
            framesWhileMinimised = shell.frames + shell.stillPictureCount;
            shell.fakeClock.now += 100;  // the time the window lay minimised
        } else {
            shell.sendMessage(WindowMessageKind::size, sizeRestored);
        }
    };
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    app.sendMessage(WindowMessageKind::size, sizeMinimized);
    EXPECT_EQ(app.active, 0);
    pushUserEvent(0);
    pushUserEvent(1);
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(framesWhileMinimised, 0);
    // No sleep while minimised: the loop blocked on the queue instead, and
    // the first frame after the restore came at once.
    EXPECT_EQ(clock.sleepCount, 0);
    EXPECT_EQ(app.frameTimes, (std::vector<uint32_t>{100}));
}

struct FocusCase {
    const char* name;
    bool focused;
    std::vector<std::pair<SDL_Scancode, Uint16>> keys;
    std::vector<int> commands;         // what reached the window procedure as commands
    std::vector<int> keysDispatched;   // what reached it as plain keys
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class AcceleratorFocusTest : public MessageLoopTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(AcceleratorFocusTest, TheFocusPicksTheTable) {
    const FocusCase& c = GetParam();
    SlotRecorder app(errorBox, clock);
    app.acceleratorTables = programAcceleratorTables;
    app.acceleratorTableCount = programAcceleratorTableCount;
    app.framesBeforeQuit = 1;
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    app.sendMessage(c.focused ? WindowMessageKind::setFocus : WindowMessageKind::killFocus);
    for (const auto& [key, mod] : c.keys) pushKey(key, mod);
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.commands, c.commands);
    EXPECT_EQ(app.keysDispatched, c.keysDispatched);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AcceleratorFocusTest,
    ::testing::Values(
        FocusCase{"MainWindowKeysAreCommands",
                  true,
                  {{SDL_SCANCODE_F8, KMOD_NONE},
                   {SDL_SCANCODE_F8, KMOD_LCTRL},
                   {SDL_SCANCODE_TAB, KMOD_NONE},
                   {SDL_SCANCODE_RETURN, KMOD_LALT},
                   {SDL_SCANCODE_F7, KMOD_LCTRL},  // Show Backfaces has no key
                   {SDL_SCANCODE_RETURN, KMOD_NONE},
                   {SDL_SCANCODE_Z, KMOD_NONE}},
                  {40030, 40051, 40151, 40003},
                  {SDL_SCANCODE_F7, SDL_SCANCODE_RETURN, SDL_SCANCODE_Z}},
        FocusCase{"DialogTakesTabAndEnterOnly",
                  false,
                  {{SDL_SCANCODE_TAB, KMOD_NONE},
                   {SDL_SCANCODE_RETURN, KMOD_NONE},
                   {SDL_SCANCODE_KP_ENTER, KMOD_NONE},
                   {SDL_SCANCODE_F1, KMOD_NONE},
                   {SDL_SCANCODE_F8, KMOD_NONE},
                   {SDL_SCANCODE_1, KMOD_NONE},
                   {SDL_SCANCODE_ESCAPE, KMOD_NONE}},
                  {1002, 1052, 1052},
                  {SDL_SCANCODE_F1, SDL_SCANCODE_F8, SDL_SCANCODE_1, SDL_SCANCODE_ESCAPE}}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

TEST_F(MessageLoopTest, EscapeWithTheFocusClosesTheWindowThroughTheExitCommand) {
    SlotRecorder app(errorBox, clock);
    app.acceleratorTables = programAcceleratorTables;
    app.acceleratorTableCount = programAcceleratorTableCount;
    app.framesBeforeQuit = 1000;
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    app.sendMessage(WindowMessageKind::setFocus);
    pushKey(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.commands, (std::vector<int>{40006}));
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(app.slots, (std::vector<int>{2, 0, 3, 4, 7, 8, 9}));
}

TEST_F(MessageLoopTest, FocusMessagesOfTheWindowFollowTheDesktop) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(app.window);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    app.dispatchEvent(event);
    EXPECT_EQ(app.mainWindowHasKeyboardFocus, 1);
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    app.dispatchEvent(event);
    EXPECT_EQ(app.mainWindowHasKeyboardFocus, 0);
    app.closeMainWindow();
}

TEST_F(MessageLoopTest, PausesNestAroundMenusAndSizingAndTheGameStandsStill) {
    SlotRecorder app(errorBox, clock);
    app.framesBeforeQuit = 1;
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    app.sendMessage(WindowMessageKind::enterMenuLoop);
    EXPECT_EQ(app.ready, 0);
    app.sendMessage(WindowMessageKind::enterSizeMove);
    app.sendMessage(WindowMessageKind::exitSizeMove);
    EXPECT_EQ(app.ready, 0);  // the menu still holds its pause
    uint32_t timeBefore = app.applicationTimeMs();
    // While the menu is open the window is painted from the kept picture,
    // without moving or drawing the game; the third picture closes the menu.
    app.onLoopPass = [](SlotRecorder& shell) {
        if (shell.stillPictureCount == 3 && shell.ready == 0) shell.sendMessage(WindowMessageKind::exitMenuLoop);
    };
    app.slots.clear();
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.slots, (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(app.stillFrames, 0);
    EXPECT_EQ(app.stillPictureCount, 3);
    // Three paced pictures passed while paused; the framework's timer stood
    // still through them.
    EXPECT_EQ(app.frameTimes, (std::vector<uint32_t>{132}));
    EXPECT_EQ(app.applicationTimeMs(), timeBefore + 33u);
}

TEST_F(MessageLoopTest, ExposedWindowIsRepaintedOnlyWhileTheGameStandsStillInAWindow) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.windowID = SDL_GetWindowID(app.window);
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    app.slots.clear();

    // Ready: the next frame paints it.
    app.dispatchEvent(exposed);
    EXPECT_TRUE(app.slots.empty());
    // Paused in a window: the kept picture, neither moving nor drawing the
    // game.
    app.setPaused(true);
    const int pictures = app.stillPictureCount;
    app.dispatchEvent(exposed);
    EXPECT_TRUE(app.slots.empty());
    EXPECT_EQ(app.stillPictureCount, pictures + 1);
    app.setPaused(false);

    // Paused in full screen: nothing.
    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    ASSERT_EQ(app.windowed, 0);
    app.slots.clear();
    app.setPaused(true);
    app.dispatchEvent(exposed);
    EXPECT_TRUE(app.slots.empty());
    EXPECT_EQ(app.stillPictureCount, pictures + 1);
    app.setPaused(false);
    app.closeMainWindow();
}

TEST_F(MessageLoopTest, ResizedWindowResetsTheDeviceSide) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.slots.clear();

    SDL_SetWindowSize(app.window, 800, 600 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 4}));
    EXPECT_EQ(app.clientRect.right, 800);
    EXPECT_EQ(app.clientRect.bottom, 600);
    EXPECT_EQ(app.backBufferWidth, 800);
    EXPECT_EQ(app.backBufferHeight, 600);
    EXPECT_EQ(app.ready, 1);

    // The end of a sizing loop that changed nothing resets nothing.
    app.sendMessage(WindowMessageKind::enterSizeMove);
    app.sendMessage(WindowMessageKind::exitSizeMove);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 4}));
    EXPECT_EQ(app.ready, 1);
    EXPECT_EQ(errorBox.shownCount, 0);
    app.closeMainWindow();
}

TEST_F(MessageLoopTest, MaximisedWindowResizesTheViewButKeepsItsOwnSize) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.slots.clear();
    SDL_Event state{};
    state.type = SDL_WINDOWEVENT;
    state.window.windowID = SDL_GetWindowID(app.window);

    // The offscreen desktop cannot maximise: its events are given by hand.
    state.window.event = SDL_WINDOWEVENT_MAXIMIZED;
    app.dispatchEvent(state);
    SDL_SetWindowSize(app.window, 1000, 700 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 4}));
    EXPECT_EQ(app.backBufferWidth, 1000);
    EXPECT_EQ(app.backBufferHeight, 700);
    EXPECT_EQ(app.clientRect.right, 640);
    EXPECT_EQ(app.clientRect.bottom, 480);
    EXPECT_EQ(app.ready, 1);

    state.window.event = SDL_WINDOWEVENT_RESTORED;
    app.dispatchEvent(state);
    SDL_SetWindowSize(app.window, 640, 480 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 4, 7, 4}));
    EXPECT_EQ(app.backBufferWidth, 640);
    // Sized by the player again, the window's size is taken.
    SDL_SetWindowSize(app.window, 720, 540 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(app.clientRect.right, 720);
    EXPECT_EQ(app.clientRect.bottom, 540);
    app.closeMainWindow();
}

TEST_F(MessageLoopTest, FailedResetAfterAResizeEndsTheProgram) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.slots.clear();
    app.failingSlot = 4;
    SDL_SetWindowSize(app.window, 700, 500 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 4, 7, 8, 9}));
    EXPECT_EQ(app.runMessageLoop(), 0);
}

TEST_F(MessageLoopTest, FullScreenCommandSwitchesModesOnlyWhileReady) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.slots.clear();

    app.setPaused(true);
    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    EXPECT_EQ(app.windowed, 1);  // nothing happens while paused
    app.setPaused(false);

    SDL_SetWindowPosition(app.window, 30, 40);
    dispatchWaiting(app);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(app.window, &x, &y);
    SDL_GetWindowSize(app.window, &width, &height);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(app.window), &display), 0);
    ASSERT_NE(display.w, width) << "the test's window is the display's size";

    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    EXPECT_EQ(app.windowed, 0);
    EXPECT_EQ(app.slots, (std::vector<int>{0, 7, 4}));
    // The window itself covers the display (its border and sizing are the
    // X server's, seen in tests/app/xvfb_full_screen_test.sh); the game view
    // is the window below the menu bar, and the device's back buffer is its size.
    int fullX = -1, fullY = -1, fullWidth = 0, fullHeight = 0, drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowPosition(app.window, &fullX, &fullY);
    SDL_GetWindowSize(app.window, &fullWidth, &fullHeight);
    SDL_GL_GetDrawableSize(app.window, &drawableWidth, &drawableHeight);
    EXPECT_EQ(fullX, display.x);
    EXPECT_EQ(fullY, display.y);
    EXPECT_EQ(fullWidth, display.w);
    EXPECT_EQ(fullHeight, display.h);
    EXPECT_EQ(app.backBufferWidth, drawableWidth);
    EXPECT_EQ(app.backBufferHeight, drawableHeight - app.menuBarHeightPx());
    EXPECT_EQ(app.device->backBufferWidth(), static_cast<uint32_t>(drawableWidth));
    EXPECT_EQ(app.device->backBufferHeight(), static_cast<uint32_t>(drawableHeight - app.menuBarHeightPx()));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(app.ready, 1);
    dispatchWaiting(app);
    EXPECT_EQ(app.backBufferWidth, drawableWidth);
    // The window's own size is kept for the way back.
    EXPECT_EQ(app.clientRect.right, 640);
    EXPECT_EQ(app.clientRect.bottom, 480);

    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    dispatchWaiting(app);
    EXPECT_EQ(app.windowed, 1);
    EXPECT_NE(SDL_GetWindowFlags(app.window) & SDL_WINDOW_RESIZABLE, 0u);
    // Back at its old place and size, and the device with it.
    int backX = 0, backY = 0, backWidth = 0, backHeight = 0;
    SDL_GetWindowPosition(app.window, &backX, &backY);
    SDL_GetWindowSize(app.window, &backWidth, &backHeight);
    EXPECT_EQ(backX, x);
    EXPECT_EQ(backY, y);
    EXPECT_EQ(backWidth, width);
    EXPECT_EQ(backHeight, height);
    EXPECT_EQ(app.backBufferWidth, 640);
    EXPECT_EQ(app.backBufferHeight, 480);
    EXPECT_EQ(app.device->backBufferWidth(), 640u);
    EXPECT_EQ(app.device->backBufferHeight(), 480u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(errorBox.shownCount, 0);
    app.closeMainWindow();
}

// The display's size changes while the game is full screen (the window
// follows it): the device is reset for the new size as in a window, and the
// window's own size stays kept for the way back.
TEST_F(MessageLoopTest, ASizeChangeInFullScreenResetsTheDevice) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    dispatchWaiting(app);
    ASSERT_EQ(app.windowed, 0);
    app.slots.clear();
    SDL_SetWindowSize(app.window, 900, 650 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 4}));
    EXPECT_EQ(app.backBufferWidth, 900);
    EXPECT_EQ(app.backBufferHeight, 650);
    EXPECT_EQ(app.device->backBufferWidth(), 900u);
    EXPECT_EQ(app.device->backBufferHeight(), 650u);
    EXPECT_EQ(app.clientRect.right, 640);
    EXPECT_EQ(app.clientRect.bottom, 480);
    EXPECT_EQ(app.ready, 1);
    EXPECT_EQ(errorBox.shownCount, 0);
    app.closeMainWindow();
}

// Full screen from a maximised window: the way back leads to the size the
// player gave the window (to be maximised again by the desktop where it can),
// not to the maximised size, and the window is no longer taken as maximised
// while full screen.
TEST_F(MessageLoopTest, FullScreenFromAMaximisedWindowReturnsToItsOwnSize) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    SDL_Event state{};
    state.type = SDL_WINDOWEVENT;
    state.window.windowID = SDL_GetWindowID(app.window);
    // The offscreen desktop cannot maximise: its events are given by hand.
    state.window.event = SDL_WINDOWEVENT_MAXIMIZED;
    app.dispatchEvent(state);
    SDL_SetWindowSize(app.window, 1000, 700 + app.menuBarHeightPx());
    dispatchWaiting(app);

    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    dispatchWaiting(app);
    app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
    dispatchWaiting(app);
    int width = 0, height = 0;
    SDL_GetWindowSize(app.window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480 + app.menuBarHeightPx());
    EXPECT_EQ(app.backBufferWidth, 640);
    EXPECT_EQ(app.backBufferHeight, 480);
    EXPECT_EQ(app.device->backBufferWidth(), 640u);
    EXPECT_EQ(app.clientRect.right, 640);
    EXPECT_EQ(app.clientRect.bottom, 480);
    // Sized by the player again, the size is the settings' size.
    SDL_SetWindowSize(app.window, 720, 540 + app.menuBarHeightPx());
    dispatchWaiting(app);
    EXPECT_EQ(app.clientRect.right, 720);
    EXPECT_EQ(app.clientRect.bottom, 540);
    EXPECT_EQ(errorBox.shownCount, 0);
    app.closeMainWindow();
}

TEST_F(MessageLoopTest, SelectDeviceMakesTheDeviceSideAnewOnlyOnOk) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.slots.clear();

    pushKey(SDL_SCANCODE_ESCAPE);
    app.sendMessage(WindowMessageKind::command, commandChangeDevice);
    EXPECT_TRUE(app.slots.empty());
    EXPECT_EQ(app.ready, 1);

    pushKey(SDL_SCANCODE_RETURN);
    app.sendMessage(WindowMessageKind::command, commandChangeDevice);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 8, 0, 3, 4}));
    EXPECT_EQ(app.ready, 1);
    EXPECT_EQ(app.windowed, 1);
    EXPECT_EQ(errorBox.shownCount, 0);
    app.closeMainWindow();
    EXPECT_EQ(app.slots, (std::vector<int>{7, 8, 0, 3, 4, 7, 8, 9}));
}

TEST_F(MessageLoopTest, ClosingTheWindowDuringADialogCancelsItAndStillCloses) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(app);
    app.slots.clear();
    SlotRecorder::pushQuit();
    app.sendMessage(WindowMessageKind::command, commandChangeDevice);
    EXPECT_TRUE(app.slots.empty());
    // The quit message waits for the loop.
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.slots, (std::vector<int>{7, 8, 9}));
}

}  // namespace
