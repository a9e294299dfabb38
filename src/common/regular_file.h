#pragma once
// Opening a file that a player chose or passed on (a model, a log, a game
// file, a land or its textures) for reading. Only a regular file is opened:
// a name may stand for a pipe that never delivers, a device that never ends
// (/dev/zero) or a folder, and reading any of them would hang the game or
// fill its memory. Such a name opens as "not there". The pipe is never
// waited for: the file is opened without blocking and asked what it is
// before a byte is read, so a file swapped for a pipe between the two steps
// is refused too.

#include <cstddef>
#include <cstdio>
#include <string>

// The file for binary reading, or null when it is not a regular file or
// cannot be opened.
std::FILE* openRegularFile(const char* path);

// True when path names a regular file now (a link is followed).
bool isRegularFile(const char* path);

// The whole of a regular file into bytes. False (bytes empty) when it cannot
// be opened as one, cannot be read, or holds more than maxBytes; a larger
// file is refused by its size before anything is read.
bool readRegularFile(const char* path, size_t maxBytes, std::string& bytes);
