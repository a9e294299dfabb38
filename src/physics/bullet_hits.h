#pragma once
// What the bullets of the BulletPool do to the world they fly through, once
// per frame before the pools move: strike the free ball objects, strike the
// chips (costing them energy and crushing them), and leave smoke puffs where
// their range runs out and splashes where they cross the water.
//
// A hit on a chip writes a line to the event log of the network pane, which
// lives far above the physics; the line goes through `appendBulletEventLog`,
// set by the application at start-up. While it is null the line is dropped.
//
// The impacts' sizes come from the cube root of the shot's power over 15000;
// all random draws (the size draw of each impact, then the draw inside the
// pool's spawn; the 70 % pass-through draws of FRAME-like chips during the
// search) go through gameRand() in the order a replay expects.

struct PhysicsWorld;

// Receives "X << Crush " or "X << Hit " with the shooter's player id (-1 for
// the local player's own shots).
extern void (*appendBulletEventLog)(const char* text, int playerId);

// The energy factor of a hit: energy lost is power / mass times this (a
// quarter of it for WEIGHT chips). Kept in double like the rest of the hit
// arithmetic.
inline constexpr double bulletEnergyFactor = 2.52;
// The radius of every chip as a bullet target.
inline constexpr float bulletChipHitRadius = 0.3f;
// A chip whose energy falls below this is crushed.
inline constexpr float crushEnergy = 1.0f;

// Every live bullet against every ball object on its path this frame; a
// bullet may strike several objects in one frame.
void hitObjectsWithBullets(PhysicsWorld& world);

// Every live bullet against the nearest chip on its path this frame. The
// step calls this only while bulletsMayHitChips holds.
void hitChipsWithBullets(PhysicsWorld& world);

// Smoke puffs of bullets whose range ran out in the last update, and
// splashes of those crossing height 0 this frame.
void spawnBulletPuffsAndSplashes(PhysicsWorld& world);
