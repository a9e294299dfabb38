/*
 * Turns SDL input into a ring of events per device, in the shape the action format asks for. open
 * adds the keyboard, the mouse and each joystick SDL lists, then installs an event watch that
 * passes each SDL event to takeSystemEvent. decodeEvent maps an event to a device, a control and a
 * value. queueObjectEvent keeps it only when the control is bound and its value changed, and
 * stamps it with the action's application value and a sequence number shared by the whole set.
 * readInputDeviceData drains a ring oldest first. Focus changes release held controls or re-read
 * them, and controller plugging is only flagged in the watch and handled at listDevices.
 */
#include "platform/input/input_device_set.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/gui/gui_layer.h"

namespace {

// Hat directions by the held directions (bit 0 up, 1 right, 2 down, 3 left,
// as SDL numbers a hat's bits): opposite directions together cancel out.
constexpr uint32_t hatDirections[16] = {
    hatCentred, 0, 9000, 4500, 18000, hatCentred, 13500, 9000,
    27000, 31500, hatCentred, 0, 22500, 27000, 18000, hatCentred,
};

// Maps a direction-pad button to its bit in the same order that hatDirections uses. It returns 0
// for every other button, which is how callers tell direction buttons from the rest.
uint8_t padDirectionBit(uint8_t button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 1;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 2;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 4;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 8;
    default: return 0;
    }
}

// Runs as SDL adds each event to its queue, which can be during SDL's own event pumping. That is
// why device changes are only flagged from here.
int watchEvents(void* set, SDL_Event* event) {
    static_cast<InputDeviceSet*>(set)->takeSystemEvent(*event);
    return 0;
}

// Where a control rests: hats centred, everything else at 0 (released).
uint32_t restingData(InputObject object) { return object.kind == InputObjectKind::hat ? hatCentred : 0u; }

// Empties the ring and takes every bound control as resting, so the next real change of each
// control becomes an event.
void startAfresh(InputDevice& device) {
    device.ringStart = 0;
    device.ringCount = 0;
    device.padDirections = 0;
    for (int i = 0; i < maxInputActions; ++i) device.reported[i] = restingData(device.bindings.objects[i]);
}

}  // namespace

// ---- Device operations -------------------------------------------------------

HRESULT acquireInputDevice(InputDevice& device) { return device.attached || device.ringCount > 0 ? S_OK : E_FAIL; }

// Events arrive through the watch, so polling only tells whether the device can be read.
HRESULT pollInputDevice(InputDevice& device) { return acquireInputDevice(device); }

HRESULT readInputDeviceData(InputDevice& device, InputDeviceData* data, int& count) {
    // A detached device stays readable until its ring is empty, so the releases queued when it was
    // unplugged still reach the game.
    if (failed(acquireInputDevice(device))) {
        count = 0;
        return E_FAIL;
    }
    // count comes in as the room in data and goes out as the number of entries copied, oldest
    // first. An empty ring gives 0 and S_OK.
    int taken = 0;
    while (taken < count && device.ringCount > 0) {
        data[taken++] = device.ring[device.ringStart];
        device.ringStart = (device.ringStart + 1) % inputEventRingCapacity;
        --device.ringCount;
    }
    count = taken;
    return S_OK;
}

void setInputDeviceDeadZone(InputDevice& device, int deadZone) {
    // The dead zone is in ten-thousandths of the full travel and is clamped to 0..10000.
    device.deadZone = deadZone < 0 ? 0 : deadZone > 10000 ? 10000 : deadZone;
}

int32_t scaleAxisValue(int raw, int deadZone, int32_t axisMin, int32_t axisMax) {
    if (deadZone < 0) deadZone = 0;
    if (deadZone > 10000) deadZone = 10000;
    int64_t centre = (static_cast<int64_t>(axisMin) + axisMax) / 2;
    bool negative = raw < 0;
    // SDL axes run from -32768 to 32767, so each side scales by its own full travel and both
    // extremes reach the format's limits.
    int64_t full = negative ? 32768 : 32767;
    int64_t magnitude = negative ? -static_cast<int64_t>(raw) : raw;
    if (magnitude > full) magnitude = full;
    // dead is the travel the dead zone swallows, and the rest is stretched over the side's span.
    // With a range of -1000..1000 and deadZone 1000, raw 16384 gives dead 3276 and
    // (16384-3276)*1000/(32767-3276) = 444, while raw -32768 gives -1000. With deadZone 10000,
    // dead equals full, so every value returns centre before the division is reached.
    int64_t dead = full * deadZone / 10000;
    if (magnitude <= dead) return static_cast<int32_t>(centre);
    int64_t span = negative ? centre - axisMin : axisMax - centre;
    int64_t value = (magnitude - dead) * span / (full - dead);
    return static_cast<int32_t>(negative ? centre - value : centre + value);
}

// ---- The set -------------------------------------------------------------------

InputDeviceSet::~InputDeviceSet() { close(); }

HRESULT InputDeviceSet::open(SDL_Window* window, const char*, const InputActionFormat& format,
                             InputDeviceFoundCallback found, void* context) {
    // Any earlier session is closed first, so open can be called again on the same set.
    close();
    // Refused before any state is taken: more actions than a bindings table holds, no action
    // table, or a buffer larger than the ring.
    if (format.actionCount > maxInputActions || !format.actions ||
        format.bufferSize > static_cast<uint32_t>(inputEventRingCapacity)) {
        return E_FAIL;
    }
    format_ = &format;
    found_ = found;
    foundContext_ = context;
    window_ = window;
    // The default path is looked up only with a window, and only when setBindingsFile did not
    // choose one. An empty path means bindings are neither read nor saved.
    if (window_ && !bindingsPathSet_ && !inputBindingsFilePath(bindingsPath_, sizeof bindingsPath_)) {
        bindingsPath_[0] = '\0';
    }
    // A missing path or an unreadable file leaves an empty table, so every device starts on its
    // defaults.
    if (bindingsPath_[0] == '\0' || !readBindingsFile(bindingsPath_, storedBindings_)) {
        storedBindings_.deviceCount = 0;
    }
    // Without a window, no device is added and no watch is installed.
    if (!window_) return S_OK;

    windowFocused_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    foreground_ = windowFocused_;
    // The keyboard and mouse are added first and so take the first two places.
    addDevice(InputDeviceKind::keyboard, "Keyboard", "keyboard");
    addDevice(InputDeviceKind::mouse, "Mouse", "mouse");
    // Without a controller subsystem the game still has its keyboard.
    controllersStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (controllersStarted_) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) attachController(i);
    }
    // The watch is installed last, after every device already present has been added.
    SDL_AddEventWatch(watchEvents, this);
    watching_ = true;
    return S_OK;
}

void InputDeviceSet::close() {
    // Removing the watch first stops events from reaching devices that are being torn down. The
    // bindings path is kept for the next open.
    if (watching_) {
        SDL_DelEventWatch(watchEvents, this);
        watching_ = false;
    }
    for (int i = 0; i < deviceCount_; ++i) {
        InputDevice& device = devices_[i];
        // Only controllers and joysticks carry a handle, and the kind decides which SDL close call
        // it takes.
        if (device.handle) {
            if (device.kind == InputDeviceKind::gameController) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(device.handle));
            } else {
                SDL_JoystickClose(static_cast<SDL_Joystick*>(device.handle));
            }
            device.handle = nullptr;
        }
    }
    if (controllersStarted_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        controllersStarted_ = false;
    }
    deviceCount_ = 0;
    window_ = nullptr;
    format_ = nullptr;
    found_ = nullptr;
    foundContext_ = nullptr;
    configuring_ = false;
    foreground_ = true;
}

int InputDeviceSet::listDevices(InputDevice*& devices) {
    // Pending plug changes and focus changes are applied before the array is handed out. The
    // pointer points into the set's own storage.
    refreshControllers();
    refreshForeground();
    devices = devices_;
    return deviceCount_;
}

int InputDeviceSet::addDevice(InputDeviceKind kind, const char* name, const char* identity, int32_t instanceId) {
    // -1 without a format, or once maxInputDevices places are taken.
    if (!format_ || deviceCount_ >= maxInputDevices) return -1;
    int index = deviceCount_++;
    InputDevice& device = devices_[index];
    // The place is reset whole so nothing of an earlier device survives in it.
    device = InputDevice{};
    device.kind = kind;
    std::snprintf(device.name, sizeof device.name, "%s", name ? name : "");
    std::snprintf(device.identity, sizeof device.identity, "%s", identity ? identity : "");
    device.instanceId = instanceId;
    // Defaults come first, then the stored lines are laid over them, so actions the file does not
    // name keep their defaults.
    makeDefaultBindings(kind, *format_, device.bindings);
    if (const StoredBindings* stored = findStoredBindings(storedBindings_, device.identity)) {
        restoreBindings(*stored, kind, *format_, device.bindings);
    }
    // Announcing resets the ring and reported states, then tells the found callback about the
    // device.
    announce(device);
    return index;
}

void InputDeviceSet::announce(InputDevice& device) {
    startAfresh(device);
    if (found_) found_(device, foundContext_);
}

void InputDeviceSet::announceDevicesAgain() {
    // Used after the configuration screen: every device restarts with an empty ring and resting
    // states, and the game is told about each one again.
    for (int i = 0; i < deviceCount_; ++i) announce(devices_[i]);
}

int InputDeviceSet::findDevice(InputDeviceKind kind) const {
    for (int i = 0; i < deviceCount_; ++i) {
        // Returns the first device of the kind, so the keyboard and mouse events go to the ones
        // open added.
        if (devices_[i].kind == kind) return i;
    }
    return -1;
}

int InputDeviceSet::findInstance(int32_t instanceId) const {
    for (int i = 0; i < deviceCount_; ++i) {
        // Only attached controllers and joysticks match, so the instance ID of an unplugged device
        // never catches a new device's events.
        if (devices_[i].instanceId == instanceId && devices_[i].attached &&
            (devices_[i].kind == InputDeviceKind::gameController || devices_[i].kind == InputDeviceKind::joystick)) {
            return i;
        }
    }
    return -1;
}

void InputDeviceSet::setBindingsFile(const char* path) {
    // An explicit path stops open from looking one up; an empty path turns saving off.
    std::snprintf(bindingsPath_, sizeof bindingsPath_, "%s", path ? path : "");
    bindingsPathSet_ = true;
}

bool InputDeviceSet::saveBindings() {
    if (!format_ || bindingsPath_[0] == '\0') return false;
    for (int i = 0; i < deviceCount_; ++i) {
        // Each device's current bindings replace its entry in the table. Entries of devices not
        // plugged in now stay and are written too.
        storeBindings(storedBindings_, devices_[i].identity, *format_, devices_[i].bindings);
    }
    return writeBindingsFile(bindingsPath_, storedBindings_);
}

// ---- Controllers -----------------------------------------------------------------

void InputDeviceSet::attachController(int joystickIndex) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(joystickIndex);
    // Skips indexes SDL gives no instance for and joysticks already attached, so
    // refreshControllers can call this for every index.
    if (instance < 0 || findInstance(instance) >= 0) return;
    // 33 bytes hold SDL's 32 hex-digit GUID string and its terminator.
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(joystickIndex), guid, sizeof guid);
    bool pad = SDL_IsGameController(joystickIndex);
    void* handle = pad ? static_cast<void*>(SDL_GameControllerOpen(joystickIndex))
                       : static_cast<void*>(SDL_JoystickOpen(joystickIndex));
    // If the device cannot be opened, nothing is added.
    if (!handle) return;
    InputDeviceKind kind = pad ? InputDeviceKind::gameController : InputDeviceKind::joystick;
    const char* name = pad ? SDL_GameControllerName(static_cast<SDL_GameController*>(handle))
                           : SDL_JoystickName(static_cast<SDL_Joystick*>(handle));
    char identity[deviceIdentityCapacity];
    // The identity is the kind word, a colon and the GUID, so devices of one model share an
    // identity and their stored bindings.
    std::snprintf(identity, sizeof identity, "%s:%s", pad ? "controller" : "joystick", guid);

    // A controller plugged in again takes its old place (and the game's block).
    for (int i = 0; i < deviceCount_; ++i) {
        InputDevice& device = devices_[i];
        // Only a detached device of the same kind and identity is reused. With two pads of one
        // model, the first free place is taken.
        if (!device.attached && device.kind == kind && std::strcmp(device.identity, identity) == 0) {
            device.handle = handle;
            device.instanceId = instance;
            device.attached = true;
            // A reused place keeps its bindings but starts with an empty ring and resting states.
            startAfresh(device);
            return;
        }
    }
    int index = addDevice(kind, name ? name : "Controller", identity, instance);
    // With no place left, the handle is closed again here.
    if (index < 0) {
        if (pad) {
            SDL_GameControllerClose(static_cast<SDL_GameController*>(handle));
        } else {
            SDL_JoystickClose(static_cast<SDL_Joystick*>(handle));
        }
        return;
    }
    // The handle is set after addDevice, which announced the device before it had one.
    devices_[index].handle = handle;
}

void InputDeviceSet::detachController(InputDevice& device) {
    // What was held is let go; the game reads that before the device fails.
    releaseHeldControls(device);
    if (device.kind == InputDeviceKind::gameController) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(device.handle));
    } else {
        SDL_JoystickClose(static_cast<SDL_Joystick*>(device.handle));
    }
    device.handle = nullptr;
    // Once detached, the device can still be read until its ring is empty; see acquireInputDevice.
    device.attached = false;
}

void InputDeviceSet::refreshControllers() {
    // Runs only after takeSystemEvent flagged a device change. The flag is cleared first, so a
    // change during this pass flags again.
    if (!controllersChanged_ || !controllersStarted_) return;
    controllersChanged_ = false;
    for (int i = 0; i < deviceCount_; ++i) {
        InputDevice& device = devices_[i];
        if (!device.attached || !device.handle) continue;
        bool present = device.kind == InputDeviceKind::gameController
                           ? SDL_GameControllerGetAttached(static_cast<SDL_GameController*>(device.handle))
                           : SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(device.handle));
        // Unplugged devices are detached before the attach pass, so a pad unplugged and plugged
        // back in between two passes can take its old place.
        if (!present) detachController(device);
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) attachController(i);
}

// ---- Events ------------------------------------------------------------------------

// A dialog of the menu layer holding the keyboard, or an open menu owning
// it, takes it from the game as another window would.
bool InputDeviceSet::windowHasFocus() const { return windowFocused_ && !guiDialogHasFocus() && !guiMenuOpen(); }

void InputDeviceSet::refreshForeground() {
    // While the configuration screen runs, focus is left alone; the screen ends with
    // announceDevicesAgain instead.
    if (!window_ || configuring_) return;
    bool now = windowHasFocus();
    if (foreground_ && !now) {
        // Losing the foreground queues a release for every held control, so nothing stays held
        // while the game cannot see the keys.
        for (int i = 0; i < deviceCount_; ++i) releaseHeldControls(devices_[i]);
    }
    if (!foreground_ && now) {
        // Regaining the foreground reads every control from SDL, because no event was fed for what
        // changed meanwhile.
        for (int i = 0; i < deviceCount_; ++i) takeHeldControls(devices_[i]);
    }
    foreground_ = now;
}

void InputDeviceSet::takeSystemEvent(const SDL_Event& event) {
    // Called from the event watch for every SDL event.
    switch (event.type) {
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        // Opened at the next poll, outside SDL's own event pumping.
        controllersChanged_ = true;
        return;
    case SDL_WINDOWEVENT:
        if (window_ && event.window.windowID == SDL_GetWindowID(window_)) {
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) windowFocused_ = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) windowFocused_ = false;
        }
        // Focus is acted on at once on a window event, so losing focus releases controls before
        // any further input arrives.
        refreshForeground();
        return;
    default: break;
    }
    // While configuring, events reach the screen through the modal loop and never the rings.
    if (configuring_) return;
    refreshForeground();
    // Events that arrive while the game is in the background are dropped; regaining focus re-reads
    // the state instead.
    if (foreground_) feedEvent(event);
}

bool InputDeviceSet::decodeEvent(const SDL_Event& event, int& deviceIndex, InputObject& object,
                                 uint32_t& data) const {
    // Only reports the device, control and value; it changes neither rings nor pad state. False
    // for events of no known device, and for kinds it does not handle.
    if (!format_) return false;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Key repeats are not new presses and are dropped.
        if (event.key.repeat) return false;
        deviceIndex = findDevice(InputDeviceKind::keyboard);
        object = {InputObjectKind::key, static_cast<uint16_t>(event.key.keysym.scancode)};
        data = event.type == SDL_KEYDOWN ? buttonPressed : buttonReleased;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Mouse events that SDL makes from touches are dropped.
        if (event.button.which == SDL_TOUCH_MOUSEID) return false;
        deviceIndex = findDevice(InputDeviceKind::mouse);
        object = {InputObjectKind::button, event.button.button};
        data = event.type == SDL_MOUSEBUTTONDOWN ? buttonPressed : buttonReleased;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        deviceIndex = findInstance(event.cbutton.which);
        if (deviceIndex < 0 || devices_[deviceIndex].kind != InputDeviceKind::gameController) return false;
        // The pad's four direction buttons become hat 0. The new held mask is worked out from the
        // stored one without being stored (feedEvent stores it). For example, up held (1) and
        // right pressed gives mask 3.
        uint8_t bit = padDirectionBit(event.cbutton.button);
        if (bit) {
            uint8_t held = devices_[deviceIndex].padDirections;
            held = event.type == SDL_CONTROLLERBUTTONDOWN ? static_cast<uint8_t>(held | bit)
                                                         : static_cast<uint8_t>(held & ~bit);
            object = {InputObjectKind::hat, 0};
            data = hatDirections[held & 15];
        } else {
            object = {InputObjectKind::button, event.cbutton.button};
            data = event.type == SDL_CONTROLLERBUTTONDOWN ? buttonPressed : buttonReleased;
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        deviceIndex = findInstance(event.caxis.which);
        if (deviceIndex < 0 || devices_[deviceIndex].kind != InputDeviceKind::gameController) return false;
        object = {InputObjectKind::axis, event.caxis.axis};
        // The axis value is scaled into the format's range and carried as the bits of an unsigned
        // word.
        data = static_cast<uint32_t>(
            scaleAxisValue(event.caxis.value, devices_[deviceIndex].deadZone, format_->axisMin, format_->axisMax));
        break;
    case SDL_JOYAXISMOTION:
        deviceIndex = findInstance(event.jaxis.which);
        if (deviceIndex < 0 || devices_[deviceIndex].kind != InputDeviceKind::joystick) return false;
        object = {InputObjectKind::axis, event.jaxis.axis};
        data = static_cast<uint32_t>(
            scaleAxisValue(event.jaxis.value, devices_[deviceIndex].deadZone, format_->axisMin, format_->axisMax));
        break;
    case SDL_JOYHATMOTION:
        deviceIndex = findInstance(event.jhat.which);
        if (deviceIndex < 0 || devices_[deviceIndex].kind != InputDeviceKind::joystick) return false;
        object = {InputObjectKind::hat, event.jhat.hat};
        // Masking to four bits keeps the index inside the table.
        data = hatDirections[event.jhat.value & 15];
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        deviceIndex = findInstance(event.jbutton.which);
        if (deviceIndex < 0 || devices_[deviceIndex].kind != InputDeviceKind::joystick) return false;
        object = {InputObjectKind::button, event.jbutton.button};
        data = event.type == SDL_JOYBUTTONDOWN ? buttonPressed : buttonReleased;
        break;
    default: return false;
    }
    // When the keyboard or mouse was not added, deviceIndex is -1 and the event is refused here.
    return deviceIndex >= 0;
}

void InputDeviceSet::feedEvent(const SDL_Event& event) {
    int deviceIndex = -1;
    InputObject object;
    uint32_t data = 0;
    if (!decodeEvent(event, deviceIndex, object, data)) return;
    InputDevice& device = devices_[deviceIndex];
    // The pad bit is stored only after decoding, so decodeEvent saw the old mask. For other
    // buttons the bit is 0 and the mask stays as it is.
    if (event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP) {
        uint8_t bit = padDirectionBit(event.cbutton.button);
        if (event.type == SDL_CONTROLLERBUTTONDOWN) {
            device.padDirections = static_cast<uint8_t>(device.padDirections | bit);
        } else {
            device.padDirections = static_cast<uint8_t>(device.padDirections & ~bit);
        }
    }
    // Stamped with SDL's event timestamp.
    queueObjectEvent(device, object, data, event.common.timestamp);
}

bool InputDeviceSet::pushObjectEvent(int deviceIndex, InputObject object, uint32_t data) {
    // Queues a value for a control only if it is bound on the device, stamped with the current
    // tick. It is true even when the value matched the last report and nothing was queued.
    if (deviceIndex < 0 || deviceIndex >= deviceCount_) return false;
    InputDevice& device = devices_[deviceIndex];
    for (int i = 0; format_ && i < static_cast<int>(format_->actionCount); ++i) {
        if (sameInputObject(device.bindings.objects[i], object)) {
            queueObjectEvent(device, object, data, SDL_GetTicks());
            return true;
        }
    }
    return false;
}

void InputDeviceSet::queueObjectEvent(InputDevice& device, InputObject object, uint32_t data, uint32_t timeStamp) {
    if (!format_ || object.kind == InputObjectKind::none) return;
    int action = -1;
    // Each control serves at most one action per device, so at most one action matches.
    for (int i = 0; i < static_cast<int>(format_->actionCount); ++i) {
        if (sameInputObject(device.bindings.objects[i], object)) action = i;
    }
    // Only changes are events: an axis resting in its dead zone, or a
    // button the device already reported down, says nothing new.
    if (action < 0 || device.reported[action] == data) return;
    // reported is updated before the ring is touched, so a dropped oldest entry never makes the
    // same value come again.
    device.reported[action] = data;
    if (device.ringCount == inputEventRingCapacity) {
        // A full ring loses its oldest event: the latest state of every
        // control is what the game must not miss.
        device.ringStart = (device.ringStart + 1) % inputEventRingCapacity;
        --device.ringCount;
    }
    InputDeviceData& entry = device.ring[(device.ringStart + device.ringCount) % inputEventRingCapacity];
    entry.objectCode = inputObjectCode(object);
    entry.data = data;
    entry.timeStamp = timeStamp;
    // The sequence counts across all devices of the set, so events of different rings can be put
    // in order.
    entry.sequence = ++sequence_;
    entry.applicationValue = format_->actions[action].applicationValue;
    ++device.ringCount;
}

void InputDeviceSet::releaseHeldControls(InputDevice& device) {
    if (!format_) return;
    uint32_t now = SDL_GetTicks();
    for (int i = 0; i < static_cast<int>(format_->actionCount); ++i) {
        InputObject object = device.bindings.objects[i];
        // Controls already resting produce nothing, because queueObjectEvent drops unchanged
        // values.
        if (object.kind != InputObjectKind::none) queueObjectEvent(device, object, restingData(object), now);
    }
    // The mask is cleared so the next direction press starts from nothing held.
    device.padDirections = 0;
}

// How the control stands now, by SDL's state of the device; false for a
// control SDL cannot tell of (none bound, a device without its handle).
bool InputDeviceSet::readControlNow(const InputDevice& device, InputObject object, uint32_t& data) const {
    // A control starts out resting, so a released key or a centred hat needs no further work.
    data = restingData(object);
    const bool button = object.kind == InputObjectKind::button;
    switch (device.kind) {
    case InputDeviceKind::keyboard:
        // The scancode must index inside SDL's keyboard state array.
        if (object.kind != InputObjectKind::key || object.index >= SDL_NUM_SCANCODES) return false;
        if (SDL_GetKeyboardState(nullptr)[object.index]) data = buttonPressed;
        return true;
    case InputDeviceKind::mouse:
        // SDL_BUTTON's mask covers buttons 1 to 32 only.
        if (!button || object.index < 1 || object.index > 32) return false;
        if (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(object.index)) data = buttonPressed;
        return true;
    case InputDeviceKind::gameController: {
        auto* pad = static_cast<SDL_GameController*>(device.handle);
        if (!pad || object.kind == InputObjectKind::none) return false;
        if (button) {
            const auto which = static_cast<SDL_GameControllerButton>(object.index);
            if (SDL_GameControllerGetButton(pad, which)) data = buttonPressed;
        } else if (object.kind == InputObjectKind::hat) {
            // A controller's hat is read from padDirections, which takeHeldControls has just
            // rebuilt from SDL.
            data = hatDirections[device.padDirections & 15];
        } else {
            const int raw = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(object.index));
            data = static_cast<uint32_t>(scaleAxisValue(raw, device.deadZone, format_->axisMin, format_->axisMax));
        }
        return true;
    }
    case InputDeviceKind::joystick: {
        auto* stick = static_cast<SDL_Joystick*>(device.handle);
        if (!stick || object.kind == InputObjectKind::none) return false;
        if (button) {
            if (SDL_JoystickGetButton(stick, object.index)) data = buttonPressed;
        } else if (object.kind == InputObjectKind::hat) {
            data = hatDirections[SDL_JoystickGetHat(stick, object.index) & 15];
        } else {
            const int raw = SDL_JoystickGetAxis(stick, object.index);
            data = static_cast<uint32_t>(scaleAxisValue(raw, device.deadZone, format_->axisMin, format_->axisMax));
        }
        return true;
    }
    }
    return false;
}

// Every control as SDL says it stands now, wherever the device's last event
// says otherwise: no event tells of a key held down while the game did not
// see the keys.
void InputDeviceSet::takeHeldControls(InputDevice& device) {
    // A detached device has no SDL state to read; it keeps whatever releases were queued when it
    // was unplugged.
    if (!format_ || !device.attached) return;
    if (device.kind == InputDeviceKind::gameController && device.handle) {
        auto* pad = static_cast<SDL_GameController*>(device.handle);
        // Rebuilt from SDL, since direction presses made in the background were never fed.
        device.padDirections = 0;
        constexpr SDL_GameControllerButton directions[] = {
            SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
            SDL_CONTROLLER_BUTTON_DPAD_LEFT};
        for (SDL_GameControllerButton direction : directions) {
            if (SDL_GameControllerGetButton(pad, direction)) {
                device.padDirections = static_cast<uint8_t>(device.padDirections | padDirectionBit(direction));
            }
        }
    }
    const uint32_t now = SDL_GetTicks();
    for (int i = 0; i < static_cast<int>(format_->actionCount); ++i) {
        const InputObject object = device.bindings.objects[i];
        uint32_t data = 0;
        // Only controls whose current state differs from the last report become events.
        if (readControlNow(device, object, data)) queueObjectEvent(device, object, data, now);
    }
}
