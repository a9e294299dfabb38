#pragma once
// Jet flames and muzzle flashes: small meshes drawn with additive blending,
// stretched by the chip's power and spun about their axis by a random angle
// every frame so that they flicker.
//
// Every flame drawn takes one number from the game's random generator (the
// one the simulation draws from), so the number of flames drawn changes the
// sequence the next steps see. The additive states are set before anything
// else, drawn or not, and the inverse-source-alpha blend is put back after.

#include "physics/chip.h"
#include "render/effect_draw_context.h"

// The jet flame's length: |power| × 0.0005 at most 2.5, from the frozen
// detachedPower for a piece cut off (by a script or broken off) the world's
// first model.
float jetFlameLength(const Chip& chip);
// The muzzle flash's size: √|armMaxCharge × 0.000008| at most 2.5.
float muzzleFlashSize(float armMaxCharge);

// The chip's jet flame or muzzle flash, if it has one this frame.
void drawChipFlame(const EffectDrawContext& context, const Chip& chip);

// The twin for other players' models: kind 0 a jet flame of signed length
// `size` (negative mirrors it), kind 1 a muzzle flash of `size` turned by the
// direction code, placed by `world`; any other kind nothing.
void drawFlame(const EffectDrawContext& context, int kind, const Mat4& world, float size, int dir);
