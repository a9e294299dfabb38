#include "platform/input/async_key_state.h"

#include <SDL.h>

namespace {

enum AsyncKey : int { keyLeft, keyRight, keyMiddle, keyControl, keyEscape, asyncKeyCount };

struct AsyncKeys {
    bool down[asyncKeyCount] = {};
    // Went down since the key was last asked about.
    bool pressedSinceRead[asyncKeyCount] = {};
    // The two Ctrl keys are one key to the game: down while either is.
    bool leftControl = false;
    bool rightControl = false;
    int cursorX = 0;
    int cursorY = 0;
};

AsyncKeys keys;

int slotOf(int virtualKey) {
    switch (virtualKey) {
    case vkLeftButton: return keyLeft;
    case vkRightButton: return keyRight;
    case vkMiddleButton: return keyMiddle;
    case vkControl: return keyControl;
    case vkEscape: return keyEscape;
    default: return -1;
    }
}

void setDown(int slot, bool down) {
    if (down && !keys.down[slot]) keys.pressedSinceRead[slot] = true;
    keys.down[slot] = down;
}

int buttonSlot(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return keyLeft;
    case SDL_BUTTON_RIGHT: return keyRight;
    case SDL_BUTTON_MIDDLE: return keyMiddle;
    default: return -1;
    }
}

}  // namespace

int asyncKeyState(int virtualKey) {
    int slot = slotOf(virtualKey);
    if (slot < 0) return 0;
    bool result = keys.down[slot] || keys.pressedSinceRead[slot];
    keys.pressedSinceRead[slot] = false;
    return result ? 1 : 0;
}

void asyncCursorPosition(int& x, int& y) {
    x = keys.cursorX;
    y = keys.cursorY;
}

void noteAsyncKeyEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (event.key.repeat) return;
        bool down = event.type == SDL_KEYDOWN;
        switch (event.key.keysym.scancode) {
        case SDL_SCANCODE_LCTRL: keys.leftControl = down; break;
        case SDL_SCANCODE_RCTRL: keys.rightControl = down; break;
        case SDL_SCANCODE_ESCAPE: setDown(keyEscape, down); return;
        default: return;
        }
        setDown(keyControl, keys.leftControl || keys.rightControl);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) return;
        keys.cursorX = event.button.x;
        keys.cursorY = event.button.y;
        int slot = buttonSlot(event.button.button);
        if (slot >= 0) setDown(slot, event.type == SDL_MOUSEBUTTONDOWN);
        return;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) return;
        keys.cursorX = event.motion.x;
        keys.cursorY = event.motion.y;
        return;
    default: return;
    }
}

void resetAsyncKeyState() { keys = AsyncKeys{}; }

bool escapeDownNow() {
    // A wait outside the message loop takes no events, so the state above
    // stands still (or holds a press from long before). SDL reads the devices
    // here and keeps their events queued for the loop.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_PumpEvents();
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return keys != nullptr && keys[SDL_SCANCODE_ESCAPE] != 0;
}
