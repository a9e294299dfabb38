#pragma once
// Lines that scripts (and the external-force display) draw straight into the
// frame being built: one segment of two vertices written at the start of the
// shared line vertex buffer and drawn at once; nothing is queued or kept.
//
// The colour is 0xRRGGBB; its top byte is replaced by 0xFF, so every line is
// opaque. Both routines leave lighting on, ambient 0x000F0F0F and
// counter-clockwise culling; the overlay line also puts the view transform
// back to the camera's view matrix. A line with a non-finite end, a missing
// buffer or a failed lock draws nothing (a line outside a frame is refused
// by the device).

#include <cstdint>

#include "physics/math3d.h"
#include "render/effect_draw_context.h"

// A line between two world points, through the world, view and projection
// transforms in force.
void drawLine3d(const EffectDrawContext& context, const Vec3* from, const Vec3* to, uint32_t colour);

// A line between two points of the view in the camera's units: y = 1 is the
// top edge and y = -1 the bottom edge, x the same unit (±width/height are the
// sides), (0, 0) the centre. In View H the small camera's field of view sets
// the scale, as it sets View H's projection.
void drawOverlayLine(const EffectDrawContext& context, float x1, float y1, float x2, float y2, uint32_t colour);
