#pragma once
// Drawing the bodies of the physics world: every chip with the mesh of its
// type, turned by its direction code and tinted with its own colour; the
// free ball objects; and the land body, which carries the visible land.
// Shared chip meshes get the chip's colour written into their first material
// right before each draw, so one mesh serves chips of every colour.

#include "physics/math3d.h"

struct Chip;
struct PhysicsWorld;

// Every chip in list order, every ball object, the land body; then the
// shadows of the chips and balls.
void drawWorldBodies(PhysicsWorld& world);
// The chips whose root is not the world's first chip: other models and the
// pieces cut off the first one, as the small camera on chip 0 sees them.
void drawOtherModelsChips(PhysicsWorld& world);
// Every ball object.
void drawWorldObjects(PhysicsWorld& world);
// The jet flames and muzzle flashes of every chip.
void drawChipFlames(PhysicsWorld& world);
// One chip, or the land when given the land body.
void drawChip(const Chip& chip);
// One ball object.
void drawObjectBall(const Chip& object);

// The mesh slot drawChip picks for a chip (the wheel blur, the cowl's and
// the jet's options), or -1 for the land body.
int chipDrawSlot(const Chip& chip);
// The scaling of the tyre drawn around a wheel chip; false when none is
// drawn.
bool tyreScaling(const Chip& chip, Vec3& scaling);
// The scale of a jet drawn as Jet2: 0.2 × |power|^(1/3), at least 0.5.
float jet2Scale(float power);
