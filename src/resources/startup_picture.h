#pragma once
// The start-up picture, resource 202: 320 x 200,
// shown while the game starts. It is kept as data: a 16-colour palette of
// 0xAARRGGBB values and run-length pairs (count 1..255, palette index),
// rows from the top. startup_picture_data.cpp is written by tools/media.

#include <cstdint>

inline constexpr int startupPictureWidth = 320;
inline constexpr int startupPictureHeight = 200;

extern const uint32_t startupPicturePalette[16];
extern const uint8_t startupPictureRuns[];
// Pairs in startupPictureRuns (two bytes each).
extern const int startupPictureRunCount;

// Expands the picture into `pixels` (startupPictureWidth x
// startupPictureHeight values, 0xAARRGGBB, row 0 at the top). Returns false,
// leaving the rest of the buffer cleared, when the runs do not fill the
// picture exactly or name a colour outside the palette.
bool decodeStartupPicture(uint32_t* pixels);
