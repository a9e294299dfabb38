#pragma once
// The input device set: the keyboard, the mouse and every game controller or
// joystick the game reads through its action map. Each device keeps its own
// bindings (which control serves which action), its own ring of buffered
// events and a pointer to the game's state block for it; the game reads the
// events of every device once per frame, at most so many at a time, and the
// rest wait in the ring for the next frame.
//
// Events come from SDL. An open set with a window watches SDL's queue as
// events enter it, so every key, button and axis change is buffered in the
// order it happened, whether or not the message loop has taken the event
// yet; key repeats are no events of a device. The devices are read only
// while the window holds the keyboard focus (a dialog of the menu layer
// holding it, or an open menu, counts as not): when the focus goes, every
// held key and button is buffered as released and every axis as centred, so
// nothing stays down while the game does not see the keys; when it comes
// back, every control is buffered as it stands now (a key still held is
// pressed again), read from SDL's state of the keyboard, the mouse and the
// controllers, since no event will say so.
//
// A set opened without a window has no devices of its own: tests add
// devices and feed them events by hand.
//
// Everything here runs on the window's thread; SDL events pushed from another
// thread would reach the set on that thread, so the program pushes none.

#include <cstdint>

#include "common/result_code.h"
#include "platform/input/input_action_format.h"
#include "platform/input/input_bindings.h"

struct SDL_Window;
union SDL_Event;
// The game's own per-device block; the set keeps the pointer for the game.
struct InputDeviceState;

inline constexpr int maxInputDevices = 16;
inline constexpr int inputEventRingCapacity = 32;
inline constexpr int inputDeviceNameCapacity = 64;

struct InputDevice {
    InputDeviceKind kind = InputDeviceKind::keyboard;
    char name[inputDeviceNameCapacity] = {};
    char identity[deviceIdentityCapacity] = {};  // how the bindings file knows it
    int32_t instanceId = -1;             // SDL joystick instance of a controller or joystick
    void* handle = nullptr;              // its SDL_GameController or SDL_Joystick
    bool attached = true;                // false once unplugged
    InputDeviceState* state = nullptr;   // the game's block for this device
    int deadZone = 0;                    // ten-thousandths of an axis's half range that read as centred
    InputBindings bindings;
    uint32_t reported[maxInputActions] = {};  // the data last buffered for each action
    uint8_t padDirections = 0;           // a controller's direction-pad buttons held
    InputDeviceData ring[inputEventRingCapacity] = {};
    int ringStart = 0;
    int ringCount = 0;
};

// The device operations the game calls each frame. Acquiring fails for an
// unplugged device once its last events are read; polling does nothing
// (events arrive by themselves). A read takes up to `count` events, oldest
// first, sets `count` to the number taken and fails like acquiring.
HRESULT acquireInputDevice(InputDevice& device);
HRESULT pollInputDevice(InputDevice& device);
HRESULT readInputDeviceData(InputDevice& device, InputDeviceData* data, int& count);
// The dead zone in ten-thousandths of the half range (500 is 5 %), 0..10000.
void setInputDeviceDeadZone(InputDevice& device, int deadZone);

// An SDL axis value (-32768 .. 32767) in the format's range: within the dead
// zone it is 0, beyond it the rest of the travel spreads over the whole
// range, so full deflection still reaches axisMin or axisMax.
int32_t scaleAxisValue(int raw, int deadZone, int32_t axisMin, int32_t axisMax);

// Called for every device the set finds (at open, when a controller is
// plugged in, and again for every device after the configuration screen).
using InputDeviceFoundCallback = void (*)(InputDevice& device, void* context);
// Draws the game behind the configuration screen in full screen.
using InputConfigureDraw = void (*)(void* targetSurface, void* context);

// The configuration screen's flag that lets the player change bindings;
// without it the screen only shows them.
inline constexpr int configureEdit = 1;

class InputDeviceSet {
public:
    InputDeviceSet() = default;
    ~InputDeviceSet();
    InputDeviceSet(const InputDeviceSet&) = delete;
    InputDeviceSet& operator=(const InputDeviceSet&) = delete;

    // Opens the set for the window with the action format (which must live as
    // long as the set): the keyboard, the mouse and every controller attached
    // now, each with its bindings (the bindings file's, else the defaults),
    // each announced through `found`. Without a window the set starts empty.
    // The user name is not used: bindings belong to the player's account.
    // Fails when the format has more actions than a device can bind or asks
    // for a larger buffer than a device keeps.
    HRESULT open(SDL_Window* window, const char* userName, const InputActionFormat& format,
                 InputDeviceFoundCallback found, void* context);
    // Stops watching SDL and closes the controllers; the devices are gone.
    void close();

    // The devices in the order they were found; the count.
    int listDevices(InputDevice*& devices);
    int deviceCount() const { return deviceCount_; }
    InputDevice& device(int index) { return devices_[index]; }
    const InputActionFormat* format() const { return format_; }

    // Adds a device with the bindings the file keeps for its identity (else
    // the defaults) and announces it; its index, or -1 when the set is full.
    int addDevice(InputDeviceKind kind, const char* name, const char* identity, int32_t instanceId = -1);
    // Buffers what the event means for the device it belongs to (the first
    // keyboard for keys, the first mouse for buttons, the controller or
    // joystick of its instance). Events of unbound controls are dropped.
    void feedEvent(const SDL_Event& event);
    // Buffers one event of a control of a device as if it had come from SDL;
    // false when the control serves no action there.
    bool pushObjectEvent(int deviceIndex, InputObject object, uint32_t data);

    // The bindings file: set before open (open reads it). An empty path keeps
    // no bindings; a window set without one uses inputBindingsFilePath().
    void setBindingsFile(const char* path);
    const char* bindingsFile() const { return bindingsPath_; }
    // Keeps every device's bindings in the file; false when it could not be
    // written.
    bool saveBindings();

    // The configuration screen, modal: lists every action with the control
    // each device binds to it, and with configureEdit lets the player bind
    // another control, clear one or return to the defaults. OK keeps the
    // changes (also in the file), Cancel or Esc drops them. Afterwards every
    // device starts afresh (empty ring, nothing held) and is announced again.
    // `draw` paints the game behind the screen when given. Fails without a
    // window.
    HRESULT showConfiguration(int flags, void* targetSurface, InputConfigureDraw draw, void* context);
    // The devices start afresh and are announced again, as after the screen.
    void announceDevicesAgain();

    // Which device and control an SDL event belongs to, and its data (axes
    // scaled to the format's range): false for events of no device.
    bool decodeEvent(const SDL_Event& event, int& deviceIndex, InputObject& object, uint32_t& data) const;

    // Called for every event SDL queues while the set is open with a window.
    void takeSystemEvent(const SDL_Event& event);
    // Notices a change of the keyboard focus; when the window lost it, every
    // held control is buffered as let go, and when it got it back, every
    // control as it stands now.
    void refreshForeground();
    // Takes in the controllers plugged in and out since the last look.
    void refreshControllers();

private:
    int findDevice(InputDeviceKind kind) const;
    int findInstance(int32_t instanceId) const;
    void attachController(int joystickIndex);
    void detachController(InputDevice& device);
    void releaseHeldControls(InputDevice& device);
    void takeHeldControls(InputDevice& device);
    bool readControlNow(const InputDevice& device, InputObject object, uint32_t& data) const;
    void queueObjectEvent(InputDevice& device, InputObject object, uint32_t data, uint32_t timeStamp);
    void announce(InputDevice& device);
    bool windowHasFocus() const;

    SDL_Window* window_ = nullptr;
    const InputActionFormat* format_ = nullptr;
    InputDeviceFoundCallback found_ = nullptr;
    void* foundContext_ = nullptr;
    bool watching_ = false;
    bool controllersStarted_ = false;
    bool configuring_ = false;
    bool foreground_ = true;
    bool windowFocused_ = false;       // the window holds the keyboard focus of the desktop
    bool controllersChanged_ = false;  // a controller came or went since the last look
    uint32_t sequence_ = 0;
    int deviceCount_ = 0;
    InputDevice devices_[maxInputDevices];
    char bindingsPath_[4096] = {};
    bool bindingsPathSet_ = false;
    BindingsFile storedBindings_;
};
