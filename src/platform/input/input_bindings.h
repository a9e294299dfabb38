#pragma once
// What each control of an input device does in the game: a binding ties one
// action of the action format to one control (a key, a button, an axis or a
// hat) of one device. Every device kind gets its bindings from the actions'
// semantics at first; the player changes them on the configuration screen,
// and the changed ones are kept in the bindings file in the settings folder,
// by device identity, so the same keyboard or the same kind of controller
// comes back with them.
//
// A control serves one action per device at most. Actions that want an
// axis (the axis and hat semantics) take axes and hats; the others take
// keys and buttons.

#include <cstddef>
#include <cstdint>

#include "platform/input/input_action_format.h"

enum class InputDeviceKind : uint8_t {
    keyboard,
    mouse,
    gameController,  // a pad SDL knows the layout of
    joystick,        // any other stick, wheel or pad: numbered axes, buttons and hats
};

enum class InputObjectKind : uint8_t {
    none,
    key,     // index: SDL scancode
    button,  // index: SDL mouse button (1 left, 2 middle, 3 right, 4, 5), controller or joystick button
    axis,    // index: controller axis (SDL_GameControllerAxis) or joystick axis
    hat,     // index: joystick hat; a controller's direction pad is hat 0
};

struct InputObject {
    InputObjectKind kind = InputObjectKind::none;
    uint16_t index = 0;
};

constexpr bool sameInputObject(InputObject a, InputObject b) { return a.kind == b.kind && a.index == b.index; }
// The object as it appears in event data (InputDeviceData::objectCode).
constexpr uint32_t inputObjectCode(InputObject object) {
    return (static_cast<uint32_t>(object.kind) << 16) | object.index;
}

// Controls a device kind has, as limits on the index.
inline constexpr int maxKeyIndex = 512;
inline constexpr int maxButtonIndex = 32;
inline constexpr int maxAxisIndex = 16;
inline constexpr int maxHatIndex = 4;

// The bound control of every action, by the action's place in the format.
struct InputBindings {
    InputObject objects[maxInputActions];
};

// True for the semantics of axis actions (axes and the hat).
bool actionTakesAxis(uint32_t semantic);
// True when the control may serve the action on a device of this kind.
bool objectFitsAction(InputDeviceKind kind, InputObject object, uint32_t semantic);

// The bindings a device of this kind starts with: keyboard semantics on the
// keyboard; the axes and the hat on controllers and joysticks; nothing on
// the mouse (its buttons can be bound on the screen).
void makeDefaultBindings(InputDeviceKind kind, const InputActionFormat& format, InputBindings& bindings);

// Binds the action to the control and takes the control from any other
// action of the device that had it. A control that does not fit the action
// is refused (false).
bool bindInputObject(InputDeviceKind kind, const InputActionFormat& format, InputBindings& bindings,
                     int actionIndex, InputObject object);

// A short text for the screen: "Up", "Left button", "Button 3", "Left stick X", "Hat 0".
void describeInputObject(InputDeviceKind kind, InputObject object, char* out, size_t capacity);

// ---- The bindings file --------------------------------------------------
//
// One line per bound action: "<device identity> <action value> <control>",
// the control as "key 82", "button 3", "axis 0", "hat 0" or "none". Lines
// that do not read as one of these are skipped. Actions a device's lines do
// not name keep their defaults.

inline constexpr int deviceIdentityCapacity = 64;
inline constexpr int storedDeviceCapacity = 32;

struct StoredBindings {
    char identity[deviceIdentityCapacity];
    int count;
    uint32_t applicationValues[maxInputActions];
    InputObject objects[maxInputActions];
};

struct BindingsFile {
    int deviceCount = 0;
    StoredBindings devices[storedDeviceCapacity];
};

// A missing file reads as an empty one (true); false when the file exists
// but cannot be read.
bool readBindingsFile(const char* path, BindingsFile& file);
// Written beside the file and renamed over it, so a crash leaves the old
// file or the new one. False when it could not be written.
bool writeBindingsFile(const char* path, const BindingsFile& file);

const StoredBindings* findStoredBindings(const BindingsFile& file, const char* identity);
// Keeps every action's binding under the identity, replacing what was kept.
// False when the file's table is full.
bool storeBindings(BindingsFile& file, const char* identity, const InputActionFormat& format,
                   const InputBindings& bindings);
// Puts the kept bindings over the ones given (the defaults).
void restoreBindings(const StoredBindings& stored, InputDeviceKind kind, const InputActionFormat& format,
                     InputBindings& bindings);

// The bindings file's path: "input.ini" beside the settings file. False when
// no settings folder is known.
bool inputBindingsFilePath(char* out, size_t capacity);
