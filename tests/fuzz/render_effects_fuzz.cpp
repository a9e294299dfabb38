// libFuzzer target for what other players send into the drawing: impacts
// and bullets with any bits in their positions, velocities, sizes, lives and
// ranges, a flame size and two line ends, drawn on the recording device.
// Nothing may read or write out of bounds, and every billboard drawn must
// stay within the draw list's and the trail's limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/recording_render_device.h"
#include "render/chip_flames.h"
#include "render/effect_billboards.h"
#include "render/script_lines.h"

namespace {

constexpr int poolSize = 16;

// Hands out the input as numbers. Once the bytes run out it yields zeros, so an input of any
// length still fills every field below.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    float number() {
        uint32_t bits = 0;
        // Takes four bytes, the first as the most significant, and reinterprets them as a float
        // through memcpy. The bytes 3F 80 00 00 give 1.0f, and NaN, infinities and denormals all
        // come through unchanged.
        for (int i = 0; i < 4; ++i) bits = bits << 8 | (at < size ? data[at++] : 0u);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    Vec3 vector() { return Vec3(number(), number(), number()); }
    // Returns one byte, from 0 to 255, or 0 when the input is used up.
    int small() { return at < size ? data[at++] : 0; }
};

// Builds a one-triangle mesh with a white material and one texture handle. It reports success only
// when acquireDeviceCopy returns 0.
bool quad(RenderDevice* device, MeshAsset& mesh) {
    mesh.data = {};
    mesh.data.vertices = {{{-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0}},
                          {{-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1}},
                          {{0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1}}};
    mesh.data.indices = {0, 1, 2};
    mesh.data.faceMaterials = {0};
    mesh.data.materials = {MeshMaterial{{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0, ""}};
    // Fills the sorted indices and the attribute table the mesh keeps beside its data.
    sortFacesByMaterial(mesh.data, mesh.sortedIndices, mesh.attributeTable);
    mesh.textures = {TextureHandle{}};
    mesh.device = device;
    mesh.loaded = true;
    return mesh.acquireDeviceCopy() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecordingRenderDevice device;
    static MeshAsset meshes[8];
    static EffectDrawContext context;
    static ParticlePool dust(poolSize), splashes(poolSize), impacts(poolSize);
    static BulletPool shots(poolSize);
    // Runs once through static initialisation. It gives false if any mesh or the scene start
    // fails, and from then on every input aborts.
    static bool ready = [] {
        context.device = &device;
        device.CreateVertexBuffer(1600, D3DUSAGE_POINTS, fvfLine, D3DPOOL_DEFAULT, &context.lineVertexBuffer);
        MeshAsset** slots[8] = {&context.fire,   &context.fire2,  &context.dust,      &context.splash,
                                &context.jetEffect, &context.bullet, &context.explosion, &context.explosion2};
        for (int i = 0; i < 8; ++i) {
            if (!quad(&device, meshes[i])) return false;
            *slots[i] = &meshes[i];
        }
        return device.BeginScene() == 0;
    }();
    if (!ready) abort();

    Reader in{data, size};
    for (ParticlePool* pool : {&dust, &splashes, &impacts}) {
        for (int i = 0; i < poolSize; ++i) {
            Particle& p = pool->items[i];
            // Maps the byte to a kind from -1 to 2.
            p.kind = in.small() % 4 - 1;
            p.position = in.vector();
            p.size = in.number();
            p.life = in.number();
            p.colour = in.vector();
        }
    }
    for (int i = 0; i < poolSize; ++i) {
        Bullet& b = shots.items[i];
        b.position = in.vector();
        b.velocity = in.vector();
        b.energy = in.number();
        b.splashSize = in.number();
        b.rangeLeft = in.number();
    }
    context.showDust = in.small() & 1;
    // Clears the log so that the draw count below covers only this drawEffects call.
    device.clearLog();
    drawEffects(context, dust, splashes, impacts, shots);
    // Allows one draw per particle in the three pools plus bulletTrailLimit per bullet: with 16
    // per pool, that is 48 + 16 × bulletTrailLimit.
    const size_t limit = 3 * poolSize + poolSize * bulletTrailLimit;
    if (device.draws.size() > limit) abort();

    Mat4 placed;
    // Only the translation's x element comes from the input; the rest of the matrix keeps its
    // default.
    placed.m[12] = in.number();
    drawFlame(context, in.small() % 3, placed, in.number(), in.small() % 4);
    const Vec3 from = in.vector(), to = in.vector();
    drawLine3d(context, &from, &to, 0xFFFFFF);
    drawOverlayLine(context, in.number(), in.number(), in.number(), in.number(), 0xFFFFFF);
    return 0;
}
