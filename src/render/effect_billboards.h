#pragma once
// The effect particles and the bullets, drawn as camera-facing billboards:
// dust, water splashes and impacts from the three particle pools, and every
// flying bullet as a trail of billboards along its last motion that fades in
// from its tail. The dust also sets the loudness of the dust sound.
//
// Each pool is copied into `effectDrawList` (at most 10,000 entries, reused
// by the pools in turn) before it is drawn. Particles and bullets from other
// players arrive unchecked: a non-finite position, velocity or size, or an
// impact or bullet size of 0 or less, draws nothing.

#include <cstdint>

#include "physics/particles.h"
#include "render/effect_draw_context.h"

inline constexpr int effectDrawListCapacity = 10000;
inline constexpr int bulletTrailLimit = 50;

// One particle as it is drawn.
struct EffectDrawEntry {
    int kind;
    Vec3 position;
    float size;
    float life;  // for impacts, life²
    Vec3 colour;
    int index;   // its slot in the pool
};

extern EffectDrawEntry effectDrawList[effectDrawListCapacity];
// The last dust volume (controller 7 of MIDI channel 1) sent; 0 at start.
extern int dustLoudnessSent;

// The dust volume short message for a loudness 0 to 127.
inline uint32_t dustVolumeMessage(int loudness) {
    return 0xB1u | 7u << 8 | (static_cast<uint32_t>(loudness) & 0xFFu) << 16;
}

// The number of billboards of a bullet's trail: k = trunc((1 − c²) × −15)
// for c how nearly the camera looks along the shot (0 side-on, 1 end-on),
// n = trunc((4 − k) / size) taken in double, at most 50; 0 or less draws
// nothing. A non-finite or non-positive size gives 0.
int bulletTrailCount(float c, float splashSize);

// The billboard's turn: the view's inverse without its translation.
Mat4 billboardBasis(const Mat4& viewMatrix);

// Dust, splashes and the dust sound (when dust is shown), impacts, then the
// bullets; ends with culling counter-clockwise, inverse-source-alpha
// blending selected but off, depth writes on, ambient 0x000F0F0F, lighting
// on and light 0 enabled. The camera's eye and view matrix come from
// `cameraState`.
void drawEffects(const EffectDrawContext& context, const ParticlePool& dust, const ParticlePool& splashes,
                 const ParticlePool& impacts, const BulletPool& shots);
