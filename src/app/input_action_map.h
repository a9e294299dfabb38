#pragma once
// The game's input actions and what each input device keeps of them.
//
// inputActionTable declares the 39 actions in the action format: the seven
// axes (ids 1 to 7, the hat last), the eleven game actions (ids 10 to 20),
// the 17 model keys "Button 0" .. "Button 16" (ids 21 to 37) and the four
// system buttons (ids 38 to 41), with the keys or controls they take by
// default. Every device the input layer finds gets a state block: its own
// last axes and levels, which the poll compares against (an edge is a
// device's own change from up to down) and merges over all devices.
//
// The device set lives from the one-time initialisation (setUpInput) to the
// final clean-up (releaseInput).

#include <cstdint>

#include "app/control_state.h"
#include "platform/input/input_action_format.h"
#include "platform/input/input_device_set.h"

class GameApp;
struct SDL_Window;

inline constexpr int inputActionCount = 39;

// Application values of the actions, by group.
inline constexpr uint32_t firstAxisActionId = 1;     // 1..7: axes, the hat last
inline constexpr uint32_t hatActionId = 7;
inline constexpr uint32_t firstGameActionId = 10;    // 10..20: the game actions; Y Force is 15
inline constexpr uint32_t yForceActionId = 15;
inline constexpr uint32_t firstModelKeyActionId = 21;  // 21..37: Button 0 .. Button 16
inline constexpr uint32_t firstSystemActionId = 38;    // 38..41: System 0 .. System 3

extern const InputAction inputActionTable[inputActionCount];

// The game's own identity, for its action map and for its network sessions.
inline constexpr InputGuid actionMapApplicationGuid = {
    {0x5A, 0x3C, 0x91, 0x0E, 0x7D, 0x42, 0x4B, 0x6F, 0xA1, 0x58, 0x2E, 0x93, 0xC4, 0x07, 0xB6, 0xD2}};

// The state block of one device: its last axes (negated as the poll keeps
// them) and its levels, in the orders of ControlState.
struct InputDeviceState {
    float axes[controlAxisCount] = {0, 0, 0, 0, 0, 0, centredHatAxis};  // the hat centred until it moves
    int keyDown[modelKeyCount];
    int systemDown[systemButtonCount];
    int actionDown[gameActionCount];
};
static_assert(sizeof(InputDeviceState) == 156, "the action format states the block's size");

// The dead zone every device gets: 5 % of an axis's travel reads as centred.
inline constexpr int inputDeadZone = 500;
// Events read from each device in one poll; the rest wait for the next.
inline constexpr int eventsPerPoll = 10;

// Fills the action format: the table, the game's identity, the genre, a
// buffer of 32 events and the axis range -1000 .. 1000.
void fillActionFormat(InputActionFormat& format);

// Fills the application's action format, creates the device set and opens it
// for the window. The open's failure code, else 0.
HRESULT setUpInput(GameApp& app, SDL_Window* window);
// The open's callback: every device found is added.
void onInputDeviceFound(InputDevice& device, void* context);
// Sets the device's dead zone and gives it a zeroed state block.
HRESULT onInputDeviceAdded(InputDevice& device);
// Draws the game behind the configuration screen in full screen.
void onConfigureDevicesDraw(void* surface, void* context);
// Frees every device's state block, then the device set.
void releaseInput(GameApp& app);

// The configure-input request's work: pause, free the state blocks, show the
// configuration screen in edit mode (over the game's picture in full
// screen), which gives every device a new block, and resume.
void runInputConfiguration(GameApp& app);

// State blocks are taken from a fixed pool, one per possible device.
InputDeviceState* takeInputDeviceState();
void freeInputDeviceState(InputDeviceState* state);
