#pragma once
// The polled input of one frame: the analogue axes, the 17 model keys, the
// four system buttons and the eleven game actions, each with its level
// (held down) and its edge (went down in this poll). The input poll
// (GameApp::pollControls) fills it once per frame; the model keys, the
// actions and the scripts read it. Levels last from poll to poll; only the
// edges are cleared by each poll.
//
// The scripts read the axes as whole numbers: analogAxes[k] is the axis of
// the action with id k + 1 (left/right first), hatValue the hat: 0 up,
// -9000 right, -18000 down, -27000 left, 1 centred.

#include "model/model_variables.h"

inline constexpr int controlAxisCount = 7;
// modelKeyCount (17) is the model's own: model/model_variables.h.
inline constexpr int systemButtonCount = 4;
inline constexpr int gameActionCount = 11;
inline constexpr int analogAxisCount = 6;
// The hat's axis at rest, centred: where it reads before it first moves,
// after a pause and with no hat at all.
inline constexpr float centredHatAxis = 1.0f;

struct ControlState {
    // [0] up/down, [1] left/right, [2] in/out, [3]..[5] rotations X, Y, Z,
    // [6] the hat; each the value of largest magnitude over all devices,
    // the hat that of the last device whose hat is not centred.
    float axes[controlAxisCount] = {0, 0, 0, 0, 0, 0, centredHatAxis};
    int keyDown[modelKeyCount] = {};
    int keyPressed[modelKeyCount] = {};
    int systemDown[systemButtonCount] = {};
    int systemPressed[systemButtonCount] = {};
    // Init, Reset, Show About, Zoom-in, Zoom-out, Reset View, Turn Up,
    // Turn Down, Turn Left, Turn Right, Y Force.
    int actionDown[gameActionCount] = {};
    int actionPressed[gameActionCount] = {};
    // The levels were cleared: the next poll takes them again from what the
    // devices hold now, so a key still held down reads as held (without a
    // new edge) although no event of it will come.
    int levelsCleared = 0;
};

// Indexes into actionDown and actionPressed.
enum GameAction : int {
    actionInit,
    actionReset,
    actionShowAbout,
    actionZoomIn,
    actionZoomOut,
    actionResetView,
    actionTurnUp,
    actionTurnDown,
    actionTurnLeft,
    actionTurnRight,
    actionYForce,
};

// Integer copies of the axes for the scripts, taken by every poll.
extern int analogAxes[analogAxisCount];
extern int hatValue;

// Zeroes every level and edge for the rest of the frame; the axes keep
// their values (a stick still held keeps its place), and the next poll
// reads the levels of the keys and buttons still held again.
void clearControlState(ControlState& controls);
