#pragma once
// The start-up title: the 320 x 200 picture shown in the game view while the
// game loads, centred across and four fifths of the way down the free space.

struct SDL_Window;

// Paints the picture into the window's game view (width x height pixels,
// below the menu bar) on a black ground and, given a window, shows it. Needs
// the window's OpenGL context current; false when the picture does not
// decode.
bool paintStartupTitle(SDL_Window* window, int width, int height);

// Where the picture's top-left corner lies in the game view.
int startupTitleLeft(int width);
int startupTitleTop(int height);
