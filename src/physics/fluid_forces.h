#pragma once
// Air and water forces: what Chip::applyFluidForces (fluid_forces.cpp) needs
// beyond the chip and the world.
//
// The air-resistance rule is one of the game's rule switches, which belong to
// the application. The physics reads it through this hook, which the
// application sets at start-up. While it is null the rule reads as on, as
// every rule is when the program starts. With the rule off no air or water
// force acts at all: no drag, no wind, no buoyancy, no splash.

extern bool (*readAirResistanceRule)();
