// The input device set: axis scaling with its dead zone, the buffered
// events of each device (changes only, key repeats ignored, a full ring
// losing its oldest event, reads of at most so many), a controller's
// direction pad as a hat, and the keyboard focus of the window deciding
// whether the devices are read at all.

#include <SDL.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/input_device_set.h"
#include "platform/sdl_test_events.h"
#include "test_action_format.h"

namespace {

struct ScaleCase {
    const char* name;
    int raw;
    int deadZone;
    int32_t expected;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class AxisScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(AxisScaleTest, RawValueLandsInTheRange) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(scaleAxisValue(c.raw, c.deadZone, -1000, 1000), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AxisScaleTest,
    ::testing::Values(ScaleCase{"CentreIsZero", 0, 500, 0},
                      // 5 % of 32767 is 1638: up to there the stick reads centred.
                      ScaleCase{"EdgeOfTheDeadZone", 1638, 500, 0},
                      ScaleCase{"NegativeEdgeOfTheDeadZone", -1638, 500, 0},
                      // Beyond it the rest of the travel spreads over the range.
                      ScaleCase{"HalfWay", 16384, 500, 473},
                      ScaleCase{"HalfWayBack", -16384, 500, -473},
                      ScaleCase{"FullRight", 32767, 500, 1000},
                      ScaleCase{"FullLeft", -32768, 500, -1000},
                      ScaleCase{"NoDeadZone", 16384, 0, 500},
                      ScaleCase{"NoDeadZoneFullLeft", -32768, 0, -1000},
                      ScaleCase{"AllDeadZone", 32767, 10000, 0},
                      ScaleCase{"NegativeDeadZoneIsNone", 32767, -5, 1000}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

struct Taken {
    uint32_t id;
    uint32_t data;
    bool operator==(const Taken& other) const { return id == other.id && data == other.data; }
};

void PrintTo(const Taken& t, std::ostream* out) { *out << "{" << t.id << ", " << static_cast<int32_t>(t.data) << "}"; }

std::vector<Taken> readAll(InputDevice& device, int room = inputEventRingCapacity) {
    InputDeviceData data[inputEventRingCapacity];
    int count = room;
    std::vector<Taken> taken;
    if (failed(readInputDeviceData(device, data, count))) return taken;
    for (int i = 0; i < count; ++i) taken.push_back({data[i].applicationValue, data[i].data});
    return taken;
}

class InputDeviceSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        format = makeTestFormat();
        set.setBindingsFile("");
        ASSERT_EQ(set.open(nullptr, nullptr, format, countFound, &foundCount), S_OK);
    }
    static void countFound(InputDevice& device, void* context) {
        ++*static_cast<int*>(context);
        setInputDeviceDeadZone(device, 500);
    }
    InputActionFormat format;
    InputDeviceSet set;
    int foundCount = 0;
};

TEST_F(InputDeviceSetTest, KeysAreBufferedAsChangesWithTheirActions) {
    int keyboard = set.addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
    ASSERT_EQ(keyboard, 0);
    EXPECT_EQ(foundCount, 1);
    set.feedEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP));
    set.feedEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP, 1));  // held: a repeat is no event
    set.feedEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_P));      // serves no action
    set.feedEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_U));
    set.feedEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_UP));
    EXPECT_EQ(readAll(set.device(keyboard)),
              (std::vector<Taken>{{21, buttonPressed}, {10, buttonPressed}, {21, buttonReleased}}));
    EXPECT_TRUE(readAll(set.device(keyboard)).empty());
    EXPECT_FALSE(set.pushObjectEvent(keyboard, {InputObjectKind::key, SDL_SCANCODE_P}, buttonPressed));
}

TEST_F(InputDeviceSetTest, FullRingLosesItsOldestEventsAndReadsTakeAtMostTheirRoom) {
    int keyboard = set.addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
    // 40 changes of one key: the ring keeps the last 32.
    for (int i = 0; i < 40; ++i) set.feedEvent(keyEvent(i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_Z));
    InputDevice& device = set.device(keyboard);
    EXPECT_EQ(device.ringCount, inputEventRingCapacity);
    std::vector<Taken> first = readAll(device, 10);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0], (Taken{22, buttonPressed}));  // event 8 of 40, a press
    EXPECT_EQ(readAll(device, 10).size(), 10u);
    EXPECT_EQ(readAll(device, 10).size(), 10u);
    std::vector<Taken> last = readAll(device, 10);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[1], (Taken{22, buttonReleased}));  // the key's final state is never lost
}

TEST_F(InputDeviceSetTest, ControllerDirectionPadIsAHatAndItsSticksAreScaled) {
    const int instance = 7;
    int pad = set.addDevice(InputDeviceKind::gameController, "Pad", "controller:test", instance);
    ASSERT_GE(pad, 0);
    set.feedEvent(padButton(SDL_CONTROLLERBUTTONDOWN, instance, SDL_CONTROLLER_BUTTON_DPAD_UP));
    set.feedEvent(padButton(SDL_CONTROLLERBUTTONDOWN, instance, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    set.feedEvent(padButton(SDL_CONTROLLERBUTTONUP, instance, SDL_CONTROLLER_BUTTON_DPAD_UP));
    set.feedEvent(padButton(SDL_CONTROLLERBUTTONUP, instance, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    set.feedEvent(padAxis(instance, SDL_CONTROLLER_AXIS_LEFTX, 32767));
    set.feedEvent(padAxis(instance, SDL_CONTROLLER_AXIS_LEFTX, 800));  // inside the dead zone
    set.feedEvent(padAxis(instance, SDL_CONTROLLER_AXIS_LEFTX, 300));  // still centred: no change
    set.feedEvent(padAxis(instance + 1, SDL_CONTROLLER_AXIS_LEFTX, 32767));  // another pad's
    SDL_Event joystickTwin{};
    joystickTwin.type = SDL_JOYAXISMOTION;  // the same stick seen as a joystick is not read twice
    joystickTwin.jaxis.which = instance;
    joystickTwin.jaxis.value = 20000;
    set.feedEvent(joystickTwin);
    EXPECT_EQ(readAll(set.device(pad)), (std::vector<Taken>{{7, 0},
                                                            {7, 4500},
                                                            {7, 9000},
                                                            {7, hatCentred},
                                                            {1, 1000},
                                                            {1, 0}}));
}

TEST_F(InputDeviceSetTest, JoystickHatAndAxesByNumber) {
    const int instance = 3;
    int stick = set.addDevice(InputDeviceKind::joystick, "Stick", "joystick:test", instance);
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.which = instance;
    event.jhat.value = SDL_HAT_LEFTDOWN;
    set.feedEvent(event);
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.which = instance;
    event.jaxis.axis = 1;
    event.jaxis.value = -32768;
    set.feedEvent(event);
    EXPECT_EQ(readAll(set.device(stick)),
              (std::vector<Taken>{{7, 22500}, {2, static_cast<uint32_t>(-1000)}}));
}

TEST_F(InputDeviceSetTest, AnnouncedAgainEveryDeviceStartsAfresh) {
    int keyboard = set.addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
    set.addDevice(InputDeviceKind::mouse, "Mouse", "mouse");
    set.feedEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP));
    EXPECT_EQ(foundCount, 2);
    set.announceDevicesAgain();
    EXPECT_EQ(foundCount, 4);
    EXPECT_TRUE(readAll(set.device(keyboard)).empty());
    // Nothing counts as held any more: the key's next press is an event.
    set.feedEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP));
    EXPECT_EQ(readAll(set.device(keyboard)), (std::vector<Taken>{{21, buttonPressed}}));
}

TEST_F(InputDeviceSetTest, SetIsFullAtItsCapacity) {
    for (int i = 0; i < maxInputDevices; ++i) {
        EXPECT_EQ(set.addDevice(InputDeviceKind::joystick, "Stick", "joystick:x", i), i);
    }
    EXPECT_EQ(set.addDevice(InputDeviceKind::joystick, "Stick", "joystick:x", 99), -1);
}

TEST(InputDeviceSetOpen, FormatLargerThanADeviceCanHoldIsRefused) {
    InputActionFormat format = makeTestFormat();
    InputDeviceSet set;
    format.bufferSize = inputEventRingCapacity + 1;
    EXPECT_TRUE(failed(set.open(nullptr, nullptr, format, nullptr, nullptr)));
    format = makeTestFormat();
    format.actionCount = maxInputActions + 1;
    EXPECT_TRUE(failed(set.open(nullptr, nullptr, format, nullptr, nullptr)));
}

// On a real (offscreen) window: events reach the devices through SDL's
// queue, and only while the window holds the keyboard focus.
class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window = SDL_CreateWindow("input", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        format = makeTestFormat();
        set.setBindingsFile("");
        ASSERT_EQ(set.open(window, nullptr, format, nullptr, nullptr), S_OK);
    }
    void TearDown() override {
        set.close();
        SDL_ResetKeyboard();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    void pushFocus(Uint8 change) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = change;
        event.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&event);
    }
    void pushKey(Uint32 type, SDL_Scancode key) {
        SDL_Event event = keyEvent(type, key);
        SDL_PushEvent(&event);
    }
    SDL_Window* window = nullptr;
    InputActionFormat format;
    InputDeviceSet set;
};

TEST_F(WindowInputTest, DevicesAreReadOnlyWithTheFocusAndLetGoWhenItGoes) {
    InputDevice* devices = nullptr;
    ASSERT_GE(set.listDevices(devices), 2);
    EXPECT_EQ(devices[0].kind, InputDeviceKind::keyboard);
    EXPECT_EQ(devices[1].kind, InputDeviceKind::mouse);
    InputDevice& keyboard = devices[0];

    pushKey(SDL_KEYDOWN, SDL_SCANCODE_Z);  // the window has no focus yet
    pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_UP);
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_U);
    pushKey(SDL_KEYUP, SDL_SCANCODE_U);
    pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    pushKey(SDL_KEYUP, SDL_SCANCODE_UP);  // unseen: the release was buffered already
    // The message loop need not have taken the events: they were read as
    // they entered SDL's queue.
    EXPECT_EQ(readAll(keyboard), (std::vector<Taken>{{21, buttonPressed},
                                                     {10, buttonPressed},
                                                     {10, buttonReleased},
                                                     {21, buttonReleased}}));
}

TEST_F(WindowInputTest, KeysStillHeldWhenTheFocusComesBackArePressedAgain) {
    InputDevice* devices = nullptr;
    ASSERT_GE(set.listDevices(devices), 1);
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    keys[SDL_SCANCODE_UP] = 1;
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_UP);
    pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    // Z goes down away from the window; no event of the keyboard says what
    // is held when the focus comes back.
    keys[SDL_SCANCODE_Z] = 1;
    pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(readAll(devices[0]), (std::vector<Taken>{{21, buttonPressed},
                                                       {21, buttonReleased},
                                                       {21, buttonPressed},
                                                       {22, buttonPressed}}));
}

}  // namespace
