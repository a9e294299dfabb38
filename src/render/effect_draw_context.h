#pragma once
// What the shadows, the flames, the effect billboards and the script lines
// draw with: the device, the shared line vertex buffer, the meshes they use,
// the display switches and the sound output of the dust. The game fills it
// from its scene assets and settings (effect_scene.h); the functions take
// the record explicitly so that tests hand them a recording device and
// meshes of their own.
//
// An empty slot draws nothing: no device or buffer, no lines or shadows; a
// null mesh, no billboard or flame of that mesh (the random spins are still
// drawn, so the sequence does not depend on the media); no sound output, no
// dust message.

#include <cstdint>

#include "physics/math3d.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/render_device.h"
#include "render/effect_volume.h"
#include "render/scene_assets.h"

struct EffectDrawContext {
    RenderDevice* device = nullptr;
    VertexBufferHandle lineVertexBuffer;
    // The shared identity world the camera rewrites each frame; null reads
    // as the identity.
    const Mat4* identityWorld = nullptr;

    // Meshes by their use.
    MeshAsset* fire = nullptr;        // jet flame
    MeshAsset* fire2 = nullptr;       // muzzle flash
    MeshAsset* dust = nullptr;        // dust particle
    MeshAsset* splash = nullptr;      // splash, and smoke under water
    MeshAsset* jetEffect = nullptr;   // smoke puff above water
    MeshAsset* bullet = nullptr;      // bullet trail element
    MeshAsset* explosion = nullptr;   // crush impact
    MeshAsset* explosion2 = nullptr;  // hit impact
    // The billboard meshes' images in one texture; null or not made: each
    // mesh draws with its own textures (the same pictures, more switches).
    const EffectVolume* volume = nullptr;

    // Display switches and the jet rule.
    bool showShadow = true;
    bool fastShadow = true;
    bool showCowl = true;
    bool showGhost = false;
    bool showDust = true;
    bool jetRule = true;

    // The scene light's colour, tinted under water by the camera.
    Vec3 lightColor{1.0f, 1.0f, 1.0f};

    // The dust loudness goes out as a MIDI short message; null: no output
    // (nothing sent). soundEnabled is the sound switch of the settings.
    void (*sendMidiShortMessage)(uint32_t message) = nullptr;
    bool soundEnabled = true;
};

// The world matrix the context's drawings end with.
inline Mat4 contextIdentityWorld(const EffectDrawContext& context) {
    return context.identityWorld ? *context.identityWorld : Mat4();
}

// All three coordinates finite.
inline bool isFiniteVec3(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
