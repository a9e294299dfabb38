#pragma once
// The polled input of one frame: the analogue axes, the 17 model keys, the
// four system buttons and the eleven game actions, each with its level
// (held down) and its edge (went down in this poll). The input poll fills it
// once per frame; the model keys, the actions and the scripts read it.
// Levels last from poll to poll; only the edges are cleared by each poll.

inline constexpr int controlAxisCount = 7;
inline constexpr int modelKeyCount = 17;
inline constexpr int systemButtonCount = 4;
inline constexpr int gameActionCount = 11;

struct ControlState {
    // [0] up/down, [1] left/right, [2] in/out, [3]..[5] rotations X, Y, Z,
    // [6] the hat; each the value of largest magnitude over all devices.
    float axes[controlAxisCount] = {};
    int keyDown[modelKeyCount] = {};
    int keyPressed[modelKeyCount] = {};
    int systemDown[systemButtonCount] = {};
    int systemPressed[systemButtonCount] = {};
    // Init, Reset, Show About, Zoom-in, Zoom-out, Reset View, Turn Up,
    // Turn Down, Turn Left, Turn Right, Y Force.
    int actionDown[gameActionCount] = {};
    int actionPressed[gameActionCount] = {};
};
