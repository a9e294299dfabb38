#pragma once
// Computing the camera once per drawn frame: the eye, look-at and up of the
// current view type from the chip it follows, the player's turn offsets, the
// view and projection handed to the device, and then the sky box drawn
// behind everything (with the light tinted by the eye's depth under water).
//
// The pose is computed apart from the device (advanceCameraPose) so that the
// views can be checked without drawing.

#include "physics/math3d.h"
#include "platform/graphics/render_device.h"

// Steps the camera's pose for the current view type and returns the eye to
// look from this frame (turned by the offsets; View H unturned). Without
// chips it changes nothing and returns the last eye. A target outside the
// chip table becomes chip 0.
Vec3 advanceCameraPose();

// The whole update: pose, projection (aspect width / height, far plane the
// fog level), cameraState.viewMatrix (kept when the look-at is degenerate:
// eye on the target, or looking along up), identityWorld, and the sky. The
// caller clears cameraPending. Always 0.
int updateCamera(RenderDevice* device, int backBufferWidth, int backBufferHeight);

// The depth tint and the sky box; called at the end of updateCamera.
void drawSky(RenderDevice* device);

// The light factors for an eye at height y: 1 at -3 and above, fading with
// depth below (red first, then blue, then green), never below 0.
Vec3 depthTint(float eyeY);

// The View menu's step when the current view is chosen again: the next root
// chip after the current target in chip-table order whose detach state is
// not 2 (broken off) becomes the target; none: chip 0.
void stepTargetChip();

// A full model reset puts the small camera's zoom back.
void resetCameraZoom();
