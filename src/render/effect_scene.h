#pragma once
// The shadows, flames, effects and script lines on the game's own scene:
// each takes its context from the scene assets (device, meshes, line
// buffer), the display switches, the jet rule, the camera's light and
// identity world, and the render hooks' sound output. These are the forms
// the frame drawing, the other players' models and the scripts call.

#include <cstdint>

#include "physics/chip.h"
#include "render/effect_draw_context.h"

// The billboard meshes' volume texture (effect_volume.h), made after the
// meshes' device copies and released before them.
extern EffectVolume sceneEffectVolume;
void makeSceneEffectVolume(RenderDevice& device);

// The context as the scene stands now (null device before the first frame:
// everything then draws nothing).
EffectDrawContext sceneEffectContext();

void drawChipShadow(Chip& chip);
void drawChipFlame(const Chip& chip);
// The other players' flames (kind 0 jet, 1 muzzle flash), placed by `world`.
void drawFlame(int kind, const Mat4& world, float size, int dir);
// The three particle pools and the bullets of the game.
void drawEffects();
void drawLine3d(const Vec3* from, const Vec3* to, uint32_t colour);
void drawOverlayLine(float x1, float y1, float x2, float y2, uint32_t colour);

// The two lines shaped as the scripts' line slots take them
// (scriptHooks.drawLine3d and drawLine2d), colour 0xRRGGBB.
void drawScriptLine3d(const Vec3& from, const Vec3& to, int colour);
void drawScriptLine2d(float x1, float y1, float x2, float y2, int colour);
