// The input poll: how the buffered events of every device become the
// frame's levels, edges and axes. Events are put straight into the devices'
// rings, so each case states exactly what the poll reads.

#include <SDL.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/input_action_map.h"
#include "app_test_support.h"

namespace {

// One event as the test buffers it: device is the index addDevice returned, id goes into the
// entry's applicationValue, and data carries either the press or release flag or an axis or hat
// value.
struct Event {
    int device;
    uint32_t id;
    uint32_t data;
};

constexpr uint32_t press = buttonPressed;
constexpr uint32_t release = buttonReleased;
// Keeps the signed value's bits in the unsigned data field, so value(-500) is stored as
// 4294966796; the poll's own reading of that field decides the sign the controls see.
constexpr uint32_t value(int32_t v) { return static_cast<uint32_t>(v); }

class ControlPollTest : public AppTest {
protected:
    // The action format is filled before open, because open is handed it, and an empty bindings
    // file name is set first. A failed ASSERT here stops the test before any case runs.
    void SetUp() override {
        AppTest::SetUp();
        app = makeApp();
        fillActionFormat(app->actionFormat);
        app->inputDevices = new InputDeviceSet;
        app->inputDevices->setBindingsFile("");
        ASSERT_EQ(app->inputDevices->open(nullptr, nullptr, app->actionFormat, onInputDeviceFound, app.get()), S_OK);
    }
    // hatValue is a global the poll writes, so it is put back to centred after each test. Without
    // this, a case such as HatRestsCentredBeforeItMoves would read the previous test's hat.
    void TearDown() override {
        app.reset();
        hatValue = static_cast<int>(centredHatAxis);
        AppTest::TearDown();
    }
    // Asserts that devices receive the indices 0, 1, 2 … in the order they are added, which is
    // what the device field of each Event relies on.
    void addDevices(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(app->inputDevices->addDevice(InputDeviceKind::joystick, "Stick", "joystick:test", 100 + i), i);
        }
    }
    // Appends at the slot just past the last buffered event, wrapping modulo the ring capacity,
    // and asserts the ring is not already full. The entry is reset first so no field from an
    // earlier use of the slot leaks into the poll.
    void queue(const Event& e) {
        InputDevice& device = app->inputDevices->device(e.device);
        ASSERT_LT(device.ringCount, inputEventRingCapacity);
        InputDeviceData& entry = device.ring[(device.ringStart + device.ringCount) % inputEventRingCapacity];
        entry = InputDeviceData{};
        entry.applicationValue = e.id;
        entry.data = e.data;
        ++device.ringCount;
    }
    // Every event of the frame is buffered before a single poll reads them. An empty list still
    // polls, which is how a frame with no input is simulated.
    void frame(const std::vector<Event>& events) {
        for (const Event& e : events) queue(e);
        app->pollControls(app->controls);
    }

    std::unique_ptr<GameApp> app;
};

// frames holds one event list per poll, in order, and check inspects the controls only after the
// last of them.
struct PollCase {
    const char* name;
    int devices;
    std::vector<std::vector<Event>> frames;
    std::function<void(const ControlState&)> check;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

class PollMergeTest : public ControlPollTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollMergeTest, EventsMergeIntoTheControls) {
    const PollCase& c = GetParam();
    addDevices(c.devices);
    for (const auto& events : c.frames) frame(events);
    c.check(app->controls);
}

INSTANTIATE_TEST_SUITE_P(
    Merge, PollMergeTest,
    ::testing::Values(
        PollCase{"PressAndReleaseInOneFrame", 1, {{{0, 21, press}, {0, 21, release}}},
                 [](const ControlState& s) {
                     // Ids 21, 22 and 23 are key levels 0, 1 and 2. A press and release in one
                     // frame leave the key up but keep the press edge.
                     EXPECT_EQ(s.keyDown[0], 0);
                     EXPECT_EQ(s.keyPressed[0], 1);
                 }},
        PollCase{"LastDeviceReadDecidesTheLevel", 2, {{{0, 22, press}, {1, 22, press}, {1, 22, release}}},
                 [](const ControlState& s) {
                     // Device 1 is read after device 0, so its release sets the level even though
                     // device 0 still holds the key.
                     EXPECT_EQ(s.keyDown[1], 0);
                     EXPECT_EQ(s.keyPressed[1], 1);
                 }},
        PollCase{"FirstDeviceReleasingDoesNotOutvoteTheSecond", 2,
                 {{{1, 22, press}, {0, 22, press}, {0, 22, release}}},
                 [](const ControlState& s) { EXPECT_EQ(s.keyDown[1], 1); }},
        PollCase{"HeldOnTwoReleasedOnOne", 2, {{{0, 23, press}, {1, 23, press}}, {{0, 23, release}}},
                 [](const ControlState& s) {
                     EXPECT_EQ(s.keyDown[2], 0);  // the last event read
                     EXPECT_EQ(s.keyPressed[2], 0);
                 }},
        PollCase{"SecondDevicePressingAHeldKeyRaisesItsOwnEdge", 2, {{{0, 10, press}}, {{1, 10, press}}},
                 [](const ControlState& s) {
                     // Device 0 pressed id 10 in the first frame; device 1's press in the second
                     // frame still raises the edge, because edges are tracked per device.
                     EXPECT_EQ(s.actionDown[actionInit], 1);
                     EXPECT_EQ(s.actionPressed[actionInit], 1);
                 }},
        PollCase{"SystemThreeHasItsOwnEdge", 1, {{{0, 41, press}}, {{0, 38, press}}},
                 [](const ControlState& s) {
                     // Id 41 is system level 3 and id 38 is system level 0.
                     EXPECT_EQ(s.systemDown[3], 1);
                     EXPECT_EQ(s.systemPressed[3], 0);  // went down in the frame before
                     EXPECT_EQ(s.systemPressed[0], 1);
                 }},
        PollCase{"GameActionsInTheirOrder", 1, {{{0, 15, press}, {0, 20, press}, {0, 16, press}}},
                 [](const ControlState& s) {
                     // Ids 15, 20 and 16 map to these three actions; actionShowAbout checks that
                     // no other action was raised.
                     EXPECT_EQ(s.actionPressed[actionYForce], 1);
                     EXPECT_EQ(s.actionPressed[actionTurnRight], 1);
                     EXPECT_EQ(s.actionPressed[actionResetView], 1);
                     EXPECT_EQ(s.actionPressed[actionShowAbout], 0);
                 }},
        PollCase{"LargerMagnitudeWinsNegated", 2, {{{0, 1, value(300)}, {1, 1, value(-500)}}},
                 [](const ControlState& s) {
                     // With 300 and -500 on id 1, the larger magnitude (500) wins and is stored
                     // negated, in both axes[1] and analogAxes[0].
                     EXPECT_EQ(s.axes[1], 500.0f);
                     EXPECT_EQ(analogAxes[0], 500);
                 }},
        PollCase{"UpDownIsAxisZeroAndScriptAxisOne", 1, {{{0, 2, value(-250)}, {0, 3, value(999)}}},
                 [](const ControlState& s) {
                     // Id 2 feeds axes[0] and analogAxes[1]; id 3 feeds axes[2] and analogAxes[2].
                     // Both are negated: -250 becomes 250 and 999 becomes -999.
                     EXPECT_EQ(s.axes[0], 250.0f);
                     EXPECT_EQ(analogAxes[1], 250);
                     EXPECT_EQ(s.axes[2], -999.0f);
                     EXPECT_EQ(analogAxes[2], -999);
                 }},
        PollCase{"AxisEventRebuildsFromEveryDevice", 2,
                 {{{0, 1, value(300)}, {1, 1, value(-500)}}, {{1, 1, value(0)}}},
                 [](const ControlState& s) {
                     // In the second frame only device 1 reports 0, yet the axis is rebuilt from
                     // each device's last value, so device 0's earlier 300 gives -300.
                     EXPECT_EQ(s.axes[1], -300.0f);
                     EXPECT_EQ(analogAxes[0], -300);
                 }},
        PollCase{"HatPointsOrIsCentred", 2, {{{0, 7, 9000}, {1, 7, hatCentred}}},
                 [](const ControlState& s) {
                     // Id 7 is the hat. Device 1 is centred, so device 0's 9000 is used and
                     // negated to -9000.
                     EXPECT_EQ(s.axes[6], -9000.0f);
                     EXPECT_EQ(hatValue, -9000);
                 }},
        PollCase{"CentredHatReadsOne", 1, {{{0, 7, 27000}}, {{0, 7, hatCentred}}},
                 [](const ControlState& s) {
                     // A centred hat reads 1, not 0.
                     EXPECT_EQ(s.axes[6], 1.0f);
                     EXPECT_EQ(hatValue, 1);
                 }},
        PollCase{"HatUpReadsZeroNotCentred", 1, {{{0, 7, hatCentred}}, {{0, 7, 0}}},
                 [](const ControlState& s) {
                     // Pointing up (data 0) reads 0, which is distinct from centred.
                     EXPECT_EQ(s.axes[6], 0.0f);
                     EXPECT_EQ(hatValue, 0);
                 }},
        PollCase{"HatRestsCentredBeforeItMoves", 2, {{{0, 21, press}}},
                 [](const ControlState& s) {
                     // No hat event has arrived yet, so the hat reads as centred.
                     EXPECT_EQ(s.axes[6], 1.0f);
                     EXPECT_EQ(hatValue, 1);
                 }},
        PollCase{"ACentredHatDoesNotHideAnothersUp", 2, {{{0, 7, 0}, {1, 7, hatCentred}}},
                 [](const ControlState& s) {
                     // A centred device read later does not replace an earlier device's up.
                     EXPECT_EQ(s.axes[6], 0.0f);
                     EXPECT_EQ(hatValue, 0);
                 }},
        PollCase{"TheLastDeviceNotCentredGivesTheHat", 3, {{{0, 7, 9000}, {1, 7, 0}, {2, 7, hatCentred}}},
                 [](const ControlState& s) {
                     // Device 1 is the last device that is not centred, so its 0 beats device 0's
                     // 9000.
                     EXPECT_EQ(s.axes[6], 0.0f);
                     EXPECT_EQ(hatValue, 0);
                 }},
        PollCase{"UnknownIdsDoNothing", 1, {{{0, 8, press}, {0, 42, press}, {0, 0, press}}},
                 [](const ControlState& s) {
                     // Ids 8, 42 and 0 map to nothing, so the controls must equal a default
                     // ControlState byte for byte.
                     ControlState untouched;
                     EXPECT_EQ(std::memcmp(&s, &untouched, sizeof s), 0);
                 }}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

// Ids 21 to 31 give eleven presses. Only ten are taken in the first frame; the eleventh arrives in
// the next frame with its own edge, while key 0's edge from the first frame has been cleared.
TEST_F(ControlPollTest, EleventhEventWaitsForTheNextFrame) {
    addDevices(1);
    std::vector<Event> presses;
    for (uint32_t id = 21; id <= 31; ++id) presses.push_back({0, id, press});
    frame(presses);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(app->controls.keyDown[k], 1) << "key " << k;
    EXPECT_EQ(app->controls.keyDown[10], 0);
    frame({});
    EXPECT_EQ(app->controls.keyDown[10], 1);
    EXPECT_EQ(app->controls.keyPressed[10], 1);
    EXPECT_EQ(app->controls.keyPressed[0], 0);
}

// Pausing and resuming makes the device forget what it held: the same press raises a new edge, and
// the hat returns to rest.
TEST_F(ControlPollTest, PauseForgetsWhatTheDevicesHeld) {
    addDevices(1);
    frame({{0, 21, press}});
    EXPECT_EQ(app->controls.keyPressed[0], 1);
    frame({{0, 21, press}});  // the device still had it down: no new edge
    EXPECT_EQ(app->controls.keyPressed[0], 0);
    frame({{0, 7, 0}});
    EXPECT_EQ(hatValue, 0);
    app->setPaused(true);
    app->setPaused(false);
    frame({{0, 21, press}});
    EXPECT_EQ(app->controls.keyPressed[0], 1);
    EXPECT_EQ(app->controls.axes[6], 1.0f);  // the hat at rest again
    EXPECT_EQ(hatValue, 1);
    EXPECT_EQ(app->ready, 0);  // no window: nothing was ever ready
}

// No devices are added here. The poll still clears every edge but leaves levels and axes as they
// were.
TEST_F(ControlPollTest, NoDevicesClearsTheEdgesAndKeepsTheLevels) {
    app->controls.keyDown[3] = 1;
    app->controls.keyPressed[3] = 1;
    app->controls.systemPressed[1] = 1;
    app->controls.actionPressed[actionReset] = 1;
    app->controls.axes[2] = 400.0f;
    frame({});
    EXPECT_EQ(app->controls.keyDown[3], 1);
    EXPECT_EQ(app->controls.keyPressed[3], 0);
    EXPECT_EQ(app->controls.systemPressed[1], 0);
    EXPECT_EQ(app->controls.actionPressed[actionReset], 0);
    EXPECT_EQ(app->controls.axes[2], 400.0f);
}

// The freshly made app has no device set, so the poll changes nothing, not even the edges.
TEST_F(ControlPollTest, NoDeviceSetLeavesEverything) {
    app.reset();
    app = makeApp();
    app->controls.keyPressed[3] = 1;
    app->pollControls(app->controls);
    EXPECT_EQ(app->controls.keyPressed[3], 1);
}

// The keyboard is fed SDL key-down events through feedEvent, and each scancode is checked against
// the level it should set.
TEST_F(ControlPollTest, KeyboardKeysReachTheirActions) {
    int keyboard = app->inputDevices->addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
    ASSERT_GE(keyboard, 0);
    const struct {
        SDL_Scancode key;
        const int* level;
    } keys[] = {
        {SDL_SCANCODE_UP, &app->controls.keyDown[0]},     {SDL_SCANCODE_E, &app->controls.keyDown[16]},
        {SDL_SCANCODE_H, &app->controls.systemDown[0]},   {SDL_SCANCODE_M, &app->controls.systemDown[3]},
        {SDL_SCANCODE_U, &app->controls.actionDown[actionInit]},
        {SDL_SCANCODE_Y, &app->controls.actionDown[actionYForce]},
        {SDL_SCANCODE_COMMA, &app->controls.actionDown[actionTurnLeft]},
    };
    for (const auto& k : keys) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = k.key;
        app->inputDevices->feedEvent(event);
    }
    app->pollControls(app->controls);
    for (const auto& k : keys) EXPECT_EQ(*k.level, 1) << SDL_GetScancodeName(k.key);
    // The device's own block follows, and its axes are those of the poll.
    EXPECT_EQ(app->inputDevices->device(keyboard).state->keyDown[0], 1);
}

// The -700 from id 1 becomes 700 in axes[1]. After clearing, everything else must be zero except
// levelsCleared.
TEST_F(ControlPollTest, ClearingKeepsOnlyTheAxes) {
    addDevices(1);
    frame({{0, 21, press}, {0, 1, value(-700)}, {0, 38, press}});
    clearControlState(app->controls);
    ControlState expected;
    expected.axes[1] = 700.0f;
    expected.levelsCleared = 1;  // the next poll takes the held levels again
    EXPECT_EQ(std::memcmp(&app->controls, &expected, sizeof expected), 0);
}

}  // namespace
