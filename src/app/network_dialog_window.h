#pragma once
// The Network dialog on screen: a window of the menu layer over the game
// that shows the dialog's record (net/network_dialog.h) and turns the
// player's clicks, typing, Enter and Tab into the dialog's commands. Its
// layout is fixed, so a scripted pointer finds every control at the same
// place.
//
// Drawn once per frame of the layer, paused or not, while the dialog is
// shown.

// One frame of the window, inside a frame of the layer.
void drawNetworkDialogWindow();
// The window forgets what it knew of the dialog, which is gone: a dialog
// made anew (in another run of the game) starts with the focus on its input.
void forgetNetworkDialogWindow();

// Fixed layout, in pixels of the window's client area.
inline constexpr float networkWindowX = 8.0f;
inline constexpr float networkWindowY = 28.0f;
inline constexpr float networkWindowWidth = 624.0f;
inline constexpr float networkWindowHeight = 440.0f;
