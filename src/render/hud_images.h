#pragma once
// The display images of the heads-up display: the screen corners, the
// backgrounds of the rule letters, view letter and log state, the course
// sign, the speed, altitude and acceleration meters with their needles, the
// compass rose with the bearing and elevation of the next target, the frame
// of the small camera image and the fading title. And drawCompass, the small
// 3-D compass model in its own viewport.
//
// The needle angles are free functions so that the tests can work them out
// without a painter.

#include "physics/math3d.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/render_device.h"
#include "render/hud_frame.h"
#include "render/hud_painter.h"
#include "render/hud_memory.h"

// Rotation centres and the dials' scaling, in image pixels.
inline constexpr SpriteVector hudCentreC1{32.0f, 20.0f};
inline constexpr SpriteVector hudCentreC2{24.0f, 15.0f};
inline constexpr SpriteVector hudCentreC3{24.0f, 0.0f};
inline constexpr SpriteVector hudCentreC4{48.0f, 48.0f};
inline constexpr SpriteVector hudScalingK{0.75f, 0.75f};
inline constexpr float hudDegreesToRadians = 0.017453292f;

// Needle angles in degrees.
// Turn rate: advances the smoothing by one frame and returns A1.
float advanceYawRateNeedle(HudMemory& state, const Vec3& angularVelocity);
// Speed: A2.
float speedNeedleAngle(const Vec3& velocity);
// Altitude: A3 (coarse) and A4 (fine).
float coarseAltitudeNeedleAngle(float height);
float fineAltitudeNeedleAngle(float height);
// Acceleration: advances the smoothing by one frame of substep time dt and
// returns A5.
float advanceAccelerationNeedle(HudMemory& state, const Vec3& velocity, float dt);
// Engine: A6.
float engineNeedleAngle(float engineLoudness);
// The rose's turn Hd: what keeps the rose's N on world -z whichever way
// the core faces.
float compassHeadingAngle(const Mat4& orientation);

// The point the compass points at: the next checkpoint of the course while
// one remains to be passed, else the scenario's target when it set one.
// False: nothing to point at.
bool compassTargetPoint(const HudFrame& frame, Vec3& target);
// Bearing A7 in degrees and elevation P in pixels of the target seen from
// the core's position, for the rose turned by Hd.
float bearingAngle(const Vec3& corePosition, const Vec3& target, float headingDegrees);
float elevationOffset(const Vec3& corePosition, const Vec3& target);

// One frame of the title overlay's fade: in while shown, out while not.
void advanceTitleOverlay(HudMemory& state, bool shown);

// All display images, in drawing order, between beginImages and endImages.
void drawHudImages(HudPainter& painter, const HudFrame& frame, HudMemory& state);

// The compass model "Compus.X" in the compass viewport (W - 395, H - 71,
// 64 x 64), half size, turned like the core and seen from behind its
// horizontal heading, without depth test. The caller turns depth testing
// back on and resets the world afterwards. Nothing without a core.
void drawCompass(RenderDevice& device, MeshAsset& compassMesh, const HudFrame& frame, const Mat4& identityWorld,
                 float fogLevel, HudMemory& state);
