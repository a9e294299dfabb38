#pragma once
// What the local model looks like to the other players: one ChipStateRecord
// per chip of the world's chip list, in that order, each root's record
// preceded by a RootPositionRecord with the root's position. Offsets and
// turns travel in hundredths, colours in 5 bits a channel, and a byte of
// option code tells the receiver what to draw for a wheel, a jet, an arm or
// a frame.

#include <cstdint>

#include "net/game_records.h"

struct Chip;
struct PhysicsWorld;

// The record of one chip. frameTime (seconds) sets the speed above which a
// wheel counts as spinning.
ChipStateRecord chipStateRecordOf(const Chip& chip, float frameTime);

// The 0xRRGGBB colour (as the model gives it, a float) in RGB555.
uint16_t rgb555(float color);

// The modelState message of the whole chip list into `out`, which holds
// maxModelStateBytes. Returns its size: 2 + 16 per chip and per root.
int buildModelState(const PhysicsWorld& world, uint8_t* out);
