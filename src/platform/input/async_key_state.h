#pragma once
// The few keys and buttons the game asks about outside its action map, at
// any moment: Ctrl and the three mouse buttons for the scripts' mouse, Esc
// for the connect wait. A key reads non-zero while it is down, and also once
// after it went down since the last question, so that a click that began
// and ended between two frames is still seen by the next frame.
//
// The framework notes every event it takes from SDL here (before the
// accelerators see it), so the state follows the events in the order they
// happened; tests feed events the same way.

#include <cstdint>

union SDL_Event;

// The key numbers the game asks with.
inline constexpr int vkLeftButton = 0x01;
inline constexpr int vkRightButton = 0x02;
inline constexpr int vkMiddleButton = 0x04;
inline constexpr int vkControl = 0x11;
inline constexpr int vkEscape = 0x1B;

// Non-zero while the key is down or when it went down since the last call
// for it; 0 otherwise, and for every key number not listed above.
int asyncKeyState(int virtualKey);

// Whether Esc is down at this very moment, for waits that run outside the
// message loop (the loop's own events stay queued for it).
bool escapeDownNow();

// The cursor's last known place in window pixels (the menu bar included).
void asyncCursorPosition(int& x, int& y);

// Takes note of one event: key and button changes, cursor motion.
void noteAsyncKeyEvent(const SDL_Event& event);

// Everything up, no press pending, the cursor at the origin.
void resetAsyncKeyState();
