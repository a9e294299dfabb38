/*
 * Connects the game's scene to the effect drawers that take a context. makeSceneEffectVolume
 * builds the shared volume from the six billboard meshes. Each wrapper without a context builds a
 * fresh EffectDrawContext from the scene globals and forwards to the matching overload. Because
 * the context is rebuilt on every call, a change to a display switch, the jet rule, the light
 * colour or the sound hook takes effect at the next draw with no refresh step. The script line
 * forms only reinterpret the colour and go through the same line wrappers.
 */
#include "render/effect_scene.h"

#include <iterator>

#include "common/regulation_flags.h"
#include "physics/particles.h"
#include "render/camera_state.h"
#include "render/chip_flames.h"
#include "render/chip_shadows.h"
#include "render/display_settings.h"
#include "render/effect_billboards.h"
#include "render/render_hooks.h"
#include "render/scene_assets.h"
#include "render/script_lines.h"

EffectVolume sceneEffectVolume;

void makeSceneEffectVolume(RenderDevice& device) {
    // The two flame meshes are left out; only these six go into the volume.
    MeshAsset* const meshes[] = {meshForSlot(meshDust),   meshForSlot(meshSplash),    meshForSlot(meshJetEffect),
                                 meshForSlot(meshBullet), meshForSlot(meshExplosion), meshForSlot(meshExplosion2)};
    makeEffectVolume(sceneEffectVolume, device, meshes, static_cast<int>(std::size(meshes)));
}

EffectDrawContext sceneEffectContext() {
    EffectDrawContext c;
    c.device = renderDevice;
    c.lineVertexBuffer = lineVertexBuffer;
    c.identityWorld = &identityWorld;
    c.fire = meshForSlot(meshFire);
    c.fire2 = meshForSlot(meshFire2);
    c.dust = meshForSlot(meshDust);
    c.splash = meshForSlot(meshSplash);
    c.jetEffect = meshForSlot(meshJetEffect);
    c.bullet = meshForSlot(meshBullet);
    c.explosion = meshForSlot(meshExplosion);
    c.explosion2 = meshForSlot(meshExplosion2);
    // Set even when the volume was never made: find() then returns null for every mesh, so each
    // mesh draws with its own textures.
    c.volume = &sceneEffectVolume;
    c.showShadow = displaySettings.showShadow != 0;
    c.fastShadow = displaySettings.fastShadow != 0;
    c.showCowl = displaySettings.showCowl != 0;
    c.showGhost = displaySettings.showGhost != 0;
    c.showDust = displaySettings.showDust != 0;
    c.jetRule = regulationFlags.jet != 0;
    c.lightColor = lightColor;
    // The dust volume goes out only while sound is on and an output is open.
    c.sendMidiShortMessage = renderHooks.sendMidiMessage;
    c.soundEnabled = hookSoundOn();
    return c;
}

void drawChipShadow(Chip& chip) { drawChipShadow(sceneEffectContext(), chip); }

void drawChipFlame(const Chip& chip) { drawChipFlame(sceneEffectContext(), chip); }

void drawFlame(int kind, const Mat4& world, float size, int dir) {
    drawFlame(sceneEffectContext(), kind, world, size, dir);
}

void drawEffects() {
    drawEffects(sceneEffectContext(), dustParticles, splashParticles, explosionParticles, bullets);
}

void drawLine3d(const Vec3* from, const Vec3* to, uint32_t colour) {
    drawLine3d(sceneEffectContext(), from, to, colour);
}

void drawOverlayLine(float x1, float y1, float x2, float y2, uint32_t colour) {
    drawOverlayLine(sceneEffectContext(), x1, y1, x2, y2, colour);
}

// The script's int colour is reinterpreted bit for bit, so 0xRRGGBB passes through with its top
// byte left 0.
void drawScriptLine3d(const Vec3& from, const Vec3& to, int colour) {
    drawLine3d(&from, &to, static_cast<uint32_t>(colour));
}

void drawScriptLine2d(float x1, float y1, float x2, float y2, int colour) {
    drawOverlayLine(x1, y1, x2, y2, static_cast<uint32_t>(colour));
}
