#pragma once
// The kept picture: a copy of the game view as the last rendered frame left
// it, taken on the graphics side right after the frame drawing. While the
// game stands still (a menu or a sizing loop holds the pause) the window is
// repainted from this copy under the menu layer, so the picture stays
// without the game's drawing running again: no script callback, no random
// draw, no camera update happens in a frame the game did not advance.
//
// Both calls need the window's OpenGL context to be current.

#include <cstdint>

struct KeptPicture {
    uint32_t texture = 0;  // OpenGL texture name; 0 until the first copy
    int width = 0;         // the copied view's size in pixels
    int height = 0;
    bool valid = false;    // a picture has been copied since the last release
};

// Copies the lower-left width x height pixels of the back buffer (the game
// view) into the picture; the texture is made or resized as needed.
void keepPicture(KeptPicture& picture, int width, int height);

// Draws the picture over the whole viewport, untouched by the scene's state
// (lighting, fog, depth, blending); false, with nothing drawn, when no
// picture is kept.
bool showKeptPicture(const KeptPicture& picture);

// Deletes the texture; the picture is invalid until the next copy.
void releaseKeptPicture(KeptPicture& picture);
