#pragma once
// The mouse as the scripts see it (_MX, _MY, _ML, _MR, _MM): written once per
// frame by the per-frame update, read by the script functions. All zero until
// the first frame.

struct MouseState {
    int x = 0;       // cursor position in the game view, pixels from its top-left corner
    int y = 0;
    int left = 0;    // 1 while the button is down, else 0
    int right = 0;
    int middle = 0;
    int ctrl = 0;    // 1 while a Ctrl key is down, else 0
};

extern MouseState mouseState;
