#pragma once
// Soft shadows of chips and ball objects on the land and on the water.
//
// A chip's outline (its collision points round the edge) is carried along
// the light direction L onto each nearby land triangle, clipped to that
// triangle and drawn as a dark translucent fan whose alpha fades with the
// chip's height over the triangle; a second outline is carried onto the water
// plane. The fast setting looks only at the triangles near the chip's own
// model and fades out within a shorter distance.
//
// The work polygons are fixed arrays: nothing is allocated per call. The
// vertices go into the shared line vertex buffer, filled anew per polygon.

#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "render/effect_draw_context.h"

// From the ground toward the light: unit(0, 1, 0.5).
extern const Vec3 shadowLightDirection;

inline constexpr int shadowPolygonCapacity = 1024;  // the projected outline and the clipped result
inline constexpr int shadowClipCapacity = 128;      // each of clipPolygonToLandFace's own polygons
// An outline longer than this is not clipped (a chip has at most 12).
inline constexpr int shadowOutlineLimit = 16;

// The fade value of the smallest light parameter: -1 (faded out) to 0.
float shadowFade(float minT, bool fast);
// 0x00111111 with alpha trunc(136 × (1 − a²)).
D3DCOLOR shadowColour(float fade);

// The part of polygon[0..count) above land face `faceIndex`: clipped by the
// face's three leaning edge planes, keeping the face's side. Returns the
// number of points written to `out` (room for shadowClipCapacity); 0 for an
// outline above shadowOutlineLimit points or a face out of range.
int clipPolygonToLandFace(const LandCollisionMesh& land, const Vec3* polygon, int count, int faceIndex, Vec3* out);

// Draws the chip's land and water shadows (a ball object: land only), and
// leaves culling counter-clockwise, depth test LESSEQUAL, blending off and
// depth writes on. A hidden cowl or ghost is skipped without touching any
// state. No land: water shadows only.
void drawChipShadow(const EffectDrawContext& context, Chip& chip);
