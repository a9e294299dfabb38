// The input poll: once per frame every device's buffered events (at most
// eventsPerPoll of them) go into the ControlState, then the axes are merged
// over all devices by magnitude, the hat by the last device whose hat is
// not centred.

#include <cmath>

#include "app/game_app.h"
#include "app/input_action_map.h"
#include "common/number_convert.h"

namespace {

// Where the axis action with this id lands in ControlState::axes: up/down
// first, then left/right, then the rest in id order.
int axisSlotOf(uint32_t id) {
    switch (id) {
    case 1: return 1;
    case 2: return 0;
    default: return static_cast<int>(id) - 1;
    }
}

// The game actions keep the order of the action table, where Y Force (id
// 15) comes last: ids 10..14 are Init .. Zoom-out, 16..20 Reset View ..
// Turn Right.
constexpr int hatSlot = 6;

int gameActionIndexOf(uint32_t id) {
    if (id == yForceActionId) return actionYForce;
    return static_cast<int>(id < yForceActionId ? id - firstGameActionId : id - firstGameActionId - 1);
}

// The pair of levels an id belongs to: the frame's and the device's own,
// with the frame's edge. False for ids that are no button.
bool findButton(uint32_t id, ControlState& controls, InputDeviceState& device, int*& level, int*& edge,
                int*& deviceLevel) {
    if (id >= firstGameActionId && id < firstGameActionId + gameActionCount) {
        int k = gameActionIndexOf(id);
        level = &controls.actionDown[k];
        edge = &controls.actionPressed[k];
        deviceLevel = &device.actionDown[k];
        return true;
    }
    if (id >= firstModelKeyActionId && id < firstModelKeyActionId + modelKeyCount) {
        int k = static_cast<int>(id - firstModelKeyActionId);
        level = &controls.keyDown[k];
        edge = &controls.keyPressed[k];
        deviceLevel = &device.keyDown[k];
        return true;
    }
    if (id >= firstSystemActionId && id < firstSystemActionId + systemButtonCount) {
        int k = static_cast<int>(id - firstSystemActionId);
        level = &controls.systemDown[k];
        edge = &controls.systemPressed[k];
        deviceLevel = &device.systemDown[k];
        return true;
    }
    return false;
}

// The device's axis for an event: negated, the hat's too. A centred hat's
// data (all bits set) is -1 as a signed number and so reads 1, which a
// script tells apart from up (0) and the other directions (-100 per degree).
float axisValueOf(uint32_t data) { return -static_cast<float>(static_cast<int32_t>(data)); }

// After the levels were cleared: every button that a device holds down now
// (the last change it reported) is held again, without an edge, as the
// device's own level already says.
void takeHeldLevels(InputDeviceSet& set, ControlState& state) {
    state.levelsCleared = 0;
    const InputActionFormat* format = set.format();
    if (!format) return;
    InputDevice* devices = nullptr;
    const int count = set.listDevices(devices);
    InputDeviceState scratch{};
    for (int d = 0; d < count; ++d) {
        for (uint32_t a = 0; a < format->actionCount && a < static_cast<uint32_t>(maxInputActions); ++a) {
            if (devices[d].reported[a] != buttonPressed) continue;
            int* level = nullptr;
            int* edge = nullptr;
            int* deviceLevel = nullptr;
            if (findButton(format->actions[a].applicationValue, state, scratch, level, edge, deviceLevel)) *level = 1;
        }
    }
}

}  // namespace

void GameApp::pollControls(ControlState& state) {
    if (!inputDevices) return;
    InputDevice* devices = nullptr;
    int count = inputDevices->listDevices(devices);

    for (int i = 0; i < modelKeyCount; ++i) state.keyPressed[i] = 0;
    for (int i = 0; i < systemButtonCount; ++i) state.systemPressed[i] = 0;
    for (int i = 0; i < gameActionCount; ++i) state.actionPressed[i] = 0;
    if (count == 0) return;

    InputDeviceData events[eventsPerPoll];
    for (int d = 0; d < count; ++d) {
        InputDevice& device = devices[d];
        if (!device.state) continue;
        acquireInputDevice(device);
        pollInputDevice(device);
        int taken = eventsPerPoll;
        if (failed(readInputDeviceData(device, events, taken))) continue;
        InputDeviceState& block = *device.state;
        for (int e = 0; e < taken; ++e) {
            uint32_t id = events[e].applicationValue;
            uint32_t data = events[e].data;
            if (id >= firstAxisActionId && id <= hatActionId) {
                int slot = axisSlotOf(id);
                block.axes[slot] = axisValueOf(data);
                state.axes[slot] = 0.0f;  // rebuilt from every device below
                continue;
            }
            int* level = nullptr;
            int* edge = nullptr;
            int* deviceLevel = nullptr;
            if (!findButton(id, state, block, level, edge, deviceLevel)) continue;
            int pressed = data == buttonPressed ? 1 : 0;
            if (*deviceLevel == 0 && pressed) *edge = 1;
            *level = pressed;
            *deviceLevel = pressed;
        }
    }

    if (state.levelsCleared) takeHeldLevels(*inputDevices, state);

    for (int d = 0; d < count; ++d) {
        if (!devices[d].state) continue;
        const InputDeviceState& block = *devices[d].state;
        for (int k = 0; k < controlAxisCount; ++k) {
            if (k == hatSlot) continue;
            if (std::fabs(block.axes[k]) > std::fabs(state.axes[k])) state.axes[k] = block.axes[k];
        }
    }
    // A hat's directions are no magnitudes (up is 0, centred 1): a centred
    // hat must not hide another device's up.
    state.axes[hatSlot] = centredHatAxis;
    for (int d = 0; d < count; ++d) {
        if (devices[d].state && devices[d].state->axes[hatSlot] != centredHatAxis) {
            state.axes[hatSlot] = devices[d].state->axes[hatSlot];
        }
    }
    analogAxes[0] = toInt(state.axes[1]);
    analogAxes[1] = toInt(state.axes[0]);
    for (int k = 2; k < analogAxisCount; ++k) analogAxes[k] = toInt(state.axes[k]);
    hatValue = toInt(state.axes[6]);
}

void GameApp::setPaused(bool pause) {
    // No key stays down across a pause: after it, a key still held gives a
    // new edge at its next event.
    if (inputDevices) {
        InputDevice* devices = nullptr;
        int count = inputDevices->listDevices(devices);
        for (int i = 0; i < count; ++i) {
            if (devices[i].state) *devices[i].state = InputDeviceState{};
        }
    }
    // Nothing steps while paused: the engine note would hold on.
    if (pause) silenceEngine();
    AppShell::setPaused(pause);
}
