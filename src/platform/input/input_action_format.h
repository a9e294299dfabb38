#pragma once
// The action format: what a game tells the input layer about the actions it
// wants, in the shape of an action-mapped input API. Each action carries the
// game's own value for it (returned with every event of the action), a
// semantic that says what kind of control suits it by default (a key of the
// keyboard, an axis, a hat), and a name shown on the configuration screen.
// The format adds the event buffer's size and the range axes report in.
//
// Semantics keep their numeric form: a keyboard semantic is
// keyboardSemanticBase plus the key's scan code (see dik_codes.h); the
// others are the seven controls of the 3-D control genre below.

#include <cstdint>

// The game's identity for its action map (and for its network sessions).
struct InputGuid {
    uint8_t bytes[16];
};

struct InputAction {
    uint32_t applicationValue;  // handed back with every event of the action
    uint32_t semantic;          // the kind of control it binds to by default
    uint32_t flags;             // none are used
    const char* name;           // shown on the configuration screen
};

inline constexpr int inputActionNameCapacity = 64;
inline constexpr int maxInputActions = 64;

struct InputActionFormat {
    uint32_t size = 0;        // the record sizes of the original format, kept as stated
    uint32_t actionSize = 0;
    uint32_t dataSize = 0;    // bytes of the game's per-device state block
    uint32_t actionCount = 0;
    const InputAction* actions = nullptr;
    InputGuid actionMapGuid = {};
    uint32_t genre = 0;
    uint32_t bufferSize = 0;  // events each device keeps between reads
    int32_t axisMin = 0;      // axes report in axisMin .. axisMax
    int32_t axisMax = 0;
    char actionMapName[inputActionNameCapacity] = {};
};

// Keyboard semantics: the base plus a scan code.
inline constexpr uint32_t keyboardSemanticBase = 0x81000400u;
constexpr uint32_t keyboardSemantic(uint8_t scanCode) { return keyboardSemanticBase + scanCode; }
constexpr bool isKeyboardSemantic(uint32_t semantic) { return (semantic & 0xFFFFFF00u) == keyboardSemanticBase; }
constexpr uint8_t keyboardSemanticScanCode(uint32_t semantic) { return static_cast<uint8_t>(semantic & 0xFFu); }

// The 3-D control genre and its axes and hat.
inline constexpr uint32_t genre3dControl = 0x24000000u;
inline constexpr uint32_t semanticLateral = 0x24008201u;    // left/right
inline constexpr uint32_t semanticMove = 0x24010202u;       // up/down
inline constexpr uint32_t semanticInOut = 0x24018203u;      // in/out
inline constexpr uint32_t semanticRotateX = 0x24034204u;
inline constexpr uint32_t semanticRotateY = 0x2402C205u;
inline constexpr uint32_t semanticRotateZ = 0x24024206u;
inline constexpr uint32_t semanticHatSwitch = 0x24004601u;

// Event data of a hat: the direction in hundredths of a degree, clockwise
// from up (0 .. 35999), or this value when the hat is centred.
inline constexpr uint32_t hatCentred = 0xFFFFFFFFu;
// Event data of a key or button: pressed or released.
inline constexpr uint32_t buttonPressed = 0x80u;
inline constexpr uint32_t buttonReleased = 0u;

// One buffered event as a device hands it out.
struct InputDeviceData {
    uint32_t objectCode;        // which control (see input_bindings.h)
    uint32_t data;              // axis value (a signed number in its bits), hat direction, or button state
    uint32_t timeStamp;         // ms, when it happened
    uint32_t sequence;          // order across all devices
    uint32_t applicationValue;  // the action's value
};
