#pragma once
// The chip factory: every chip of a model is made here, with the body of its
// type (shape and size), the mesh that draws it, its density, shadow flag and
// surface coefficients, and later changed by its OPTION value. The chips are
// listed in chipTable in model-file order; that index is how scripts, logs
// and network records name a chip.
//
// chipTable holds the same pointers as the world's chip list. Entries at and
// beyond chipTableCount are null after a model load, so no entry ever points
// at a freed chip.

struct Chip;

inline constexpr int chipTableCapacity = 512;

extern Chip* chipTable[chipTableCapacity];
extern int chipTableCount;

// The model file's direction codes (Chip::dir).
namespace ChipDir {
inline constexpr int south = 0;
inline constexpr int west = 1;
inline constexpr int north = 2;
inline constexpr int east = 3;
}  // namespace ChipDir

// Makes one chip of the given ChipType in the world and stores it at
// chipTable[chipTableCount]; the caller counts it. Null, with nothing
// changed, when the world or the table is full or the type is not one the
// factory makes (ball objects and the writer-only codes 36 and 37 are not).
Chip* createChip(int type, int dir);

// Stores an OPTION value and applies what it means for the chip's type.
void applyChipOption(Chip* chip, float value);

// Empties the table (before a model load removes the world's chips).
void clearChipTable();
