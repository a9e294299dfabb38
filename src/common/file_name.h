#pragma once
// Names that scripts hand to the game to make a file with. A script may only
// name a file inside the folder the game chose for it, so its name must be a
// bare file name: one path component, which cannot climb out of the folder,
// name the folder itself or hide control bytes in a name the player sees.

#include <cstddef>

// The longest name a folder entry may have on the file systems we run on.
inline constexpr size_t maxBareFileNameLength = 255;

// True for a name that is not empty, not "." or "..", holds no "/" or "\"
// and no control byte (below 32, or 127), and has at most 255 bytes.
bool isBareFileName(const char* name);

// folder + "/" + name into out (capacity bytes with the terminator). False,
// with out empty, when the name is not bare or the joined path does not fit.
bool joinFolderAndName(const char* folder, const char* name, char* out, size_t capacity);

// The bare file name a file names another file by: "\" read as "/", every
// folder before the last "/" dropped. False, with out empty, when what is
// left is no bare file name or does not fit out (capacity bytes with the
// terminator).
bool bareFileNameOf(const char* text, char* out, size_t capacity);
