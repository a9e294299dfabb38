#pragma once
// Air and water forces: what Chip::applyFluidForces (fluid_forces.cpp) needs
// beyond the chip and the world.
//
// The air-resistance rule is one of the game's rule switches, which belong to
// the application. The physics reads it through this hook, which the
// application sets at start-up. While it is null the rule reads as on, as
// every rule is when the program starts. With the rule off no air or water
// force acts at all: no drag, no wind, no buoyancy, no splash.

#include "physics/world.h"

extern bool (*readAirResistanceRule)();

// Whether a chip at height y is within the band around the water surface
// where Chip::applyFluidForces throws up splashes, and so draws a random
// number (for a chip the air forces act on at all). The step reads it to
// know whether a substep's fluid forces draw.
inline bool withinSplashBand(float y) {
    // Half the height of the band.
    constexpr float splashBand = 0.3f;
    return waterLevel - splashBand <= y && y <= waterLevel + splashBand;
}
