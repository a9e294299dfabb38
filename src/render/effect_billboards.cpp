/*
 * Draws dust, splashes, impacts and bullet trails as billboard meshes turned to face the camera,
 * and reports the loudness of the dust through a MIDI message. drawEffects resets the Bound cache
 * and computes the billboard basis once per frame. It then copies each pool's live particles into
 * the shared effectDrawList and draws them; each pool overwrites the list. drawBillboard binds
 * buffers and textures only when they differ from Bound, so anything that changes the vertex
 * format must clear bound.mesh, as blendStates does. The function ends by restoring culling,
 * blending and the lit states.
 */
#include "render/effect_billboards.h"

#include <algorithm>
#include <cmath>

#include "common/number_convert.h"
#include "physics/world.h"
#include "render/camera_state.h"

EffectDrawEntry effectDrawList[effectDrawListCapacity];
// This is the last loudness sent. An unchanged value is not sent again, and 0 is kept after the
// stop message.
int dustLoudnessSent = 0;

namespace {

constexpr uint32_t viewAmbient = 0x000F0F0F;

// The billboard's turn: by angle about the view axis, scaled, faced to the
// camera.
Mat4 billboardTurn(const Mat4& basis, float angle, float scale) {
    // The angle spins the quad about the view axis, the scale is the same on every axis, and the
    // basis turns it to face the camera.
    return Mat4::scaled(Mat4::rotatedZ(Mat4(), angle), Vec3(scale, scale, scale)) * basis;
}

// The turn placed at the position.
Mat4 placedBillboard(const Mat4& turn, const Mat4& identityWorld, const Vec3& position) {
    return Mat4::translated(turn, position) * identityWorld;
}

// The billboard's world matrix: turned, placed.
Mat4 billboard(const Mat4& basis, const Mat4& identityWorld, float angle, float scale, const Vec3& position) {
    return placedBillboard(billboardTurn(basis, angle, scale), identityWorld, position);
}

void setAlpha(MeshAsset* mesh, float alpha) {
    // Material 0 is shared by every billboard of the mesh, so each draw sets its own alpha just
    // before drawing.
    if (mesh && mesh->materialCount() > 0) mesh->material(0).diffuse[3] = alpha;
}

void setAmbient(MeshAsset* mesh, const Vec3& colour) {
    if (mesh && mesh->materialCount() > 0) {
        float* a = mesh->material(0).ambient;
        a[0] = colour.x;
        a[1] = colour.y;
        a[2] = colour.z;
    }
}

// What the billboards last bound. A billboard is drawn as the mesh draws
// itself (opaque subsets, then translucent ones, each with its material and
// texture), but the buffers and textures are bound only when they change:
// the same texture bound again costs the OpenGL device a texture update
// per draw, and a pool draws thousands of billboards of one mesh. With the
// effect volume every textured subset shows the one volume texture, through
// the mesh's copy of its vertices for that subset.
struct Bound {
    const MeshAsset* mesh = nullptr;
    bool textureKnown = false;
    TextureHandle texture;
    uint32_t baseVertex = 0;
};
Bound bound;

void bindTexture(RenderDevice& device, TextureHandle texture) {
    // Binding the same texture again is skipped. After the per-frame reset, the first bind always
    // happens.
    if (bound.textureKnown && bound.texture == texture) return;
    device.SetTexture(0, texture);
    bound.texture = texture;
    bound.textureKnown = true;
}

void drawBillboard(RenderDevice& device, const EffectVolume* volume, MeshAsset* mesh, const Mat4& world) {
    // The transform is set even for a mesh with invalid buffers, which then draws nothing.
    device.SetTransform(D3DTS_WORLD, world.m);
    if (!mesh || !mesh->vertexBuffer.valid() || !mesh->indexBuffer.valid()) return;
    const EffectVolumeMesh* inVolume = volume ? volume->find(mesh) : nullptr;
    // When the mesh changes, its buffers are bound with base vertex 0, and bound.baseVertex is
    // reset to match.
    if (bound.mesh != mesh) {
        if (inVolume) {
            device.SetStreamSource(0, inVolume->vertices, sizeof(VolumeMeshVertex));
            device.SetVertexShader(fvfVolumeMesh);
        } else {
            device.SetStreamSource(0, mesh->vertexBuffer, sizeof(XMeshVertex));
            device.SetVertexShader(fvfMesh);
        }
        device.SetIndices(mesh->indexBuffer, 0);
        bound.mesh = mesh;
        bound.baseVertex = 0;
    }
    // Pass 0 draws the subsets whose material alpha is exactly 1. Pass 1 draws the translucent
    // rest over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t r = 0; r < mesh->attributeTable.size(); ++r) {
            const AttributeRange& range = mesh->attributeTable[r];
            const MeshMaterial& material = mesh->data.materials[range.material];
            if ((material.diffuse[3] == 1.0f) != (pass == 0)) continue;
            device.SetMaterial(deviceMaterial(material));
            if (inVolume) {
                // The subset's own copy of the vertices.
                const uint32_t base = static_cast<uint32_t>(r) * mesh->vertexCount();
                // For example, subset 2 of a 24-vertex mesh uses base 48. A bound base of 48 is
                // kept for the next billboard of that subset.
                if (bound.baseVertex != base) {
                    device.SetIndices(mesh->indexBuffer, base);
                    bound.baseVertex = base;
                }
                bindTexture(device, inVolume->textured[r] ? volume->texture : TextureHandle{});
            } else {
                // A material with no entry in the texture list is drawn untextured.
                bindTexture(device, range.material < mesh->textures.size() ? mesh->textures[range.material]
                                                                           : TextureHandle{});
            }
            device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, mesh->vertexCount(), range.firstFace * 3,
                                        range.faceCount);
        }
    }
}

void blendStates(RenderDevice& device, uint32_t ambient) {
    bound.mesh = nullptr;  // the line format replaces the mesh's
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Dust uses a dim grey ambient, while splashes, impacts and bullets use white.
    device.SetRenderState(D3DRS_AMBIENT, ambient);
    device.SetVertexShader(fvfLine);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
}

void litStates(RenderDevice& device) {
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device.SetRenderState(D3DRS_AMBIENT, viewAmbient);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.LightEnable(0, true);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

bool drawable(const Particle& p, bool sizeChecked) {
    // This test also rejects a NaN life.
    if (!(p.life > 0.0f)) return false;
    if (!isFiniteVec3(p.position) || !std::isfinite(p.size) || !std::isfinite(p.life)) return false;
    // The positive-size check applies only when sizeChecked is set, which copyPool does for
    // impacts.
    return !sizeChecked || p.size > 0.0f;
}

// Copies the live particles of a pool into the draw list; returns the count.
int copyPool(const ParticlePool& pool, bool impacts) {
    int n = 0;
    // Copying stops when the list is full. The pool slot i is stored and later used as the spin
    // angle.
    for (int i = 0; i < pool.capacity && n < effectDrawListCapacity; ++i) {
        const Particle& p = pool.items[i];
        if (!drawable(p, impacts)) continue;
        // Impacts store life squared, so they fade faster. For example, life 0.5 is stored as
        // 0.25, giving alpha 0.075.
        effectDrawList[n++] = {p.kind, p.position, p.size, impacts ? p.life * p.life : p.life, p.colour, i};
    }
    return n;
}

void sendDustVolume(const EffectDrawContext& context, bool found, float largestLife) {
    // Nothing is sent, and dustLoudnessSent is left unchanged, without a callback or with sound
    // off.
    if (!context.sendMidiShortMessage || !context.soundEnabled) return;
    if (found) {
        // The largest life above 0.6 sets the value. For example, life 1.6 gives 79.
        const int v = toInt((largestLife - 0.6f) * 79.0f);
        if (v != dustLoudnessSent) {
            context.sendMidiShortMessage(dustVolumeMessage(v));
            dustLoudnessSent = v;
        }
    } else {
        // With no dust above life 0.6, this fixed message is sent on every call, and the stored
        // loudness drops to 0.
        context.sendMidiShortMessage(0x000007B1u);
        dustLoudnessSent = 0;
    }
}

void drawDustAndSplashes(const EffectDrawContext& context, const ParticlePool& dust, const ParticlePool& splashes,
                         const Mat4& basis, const Mat4& identityWorld) {
    RenderDevice& device = *context.device;
    int n = copyPool(dust, false);
    bool found = false;
    // Starting at 0.6 keeps the loudness at 0 or above once any dust counts.
    float largest = 0.6f;
    for (int i = 0; i < n; ++i) {
        const float life = effectDrawList[i].life;
        if (life > 0.6f) {
            found = true;
            largest = std::max(largest, life);
        }
    }
    sendDustVolume(context, found, largest);
    if (n > 0) {
        blendStates(device, 0x00444444u);
        // The diffuse colour is zeroed and the ambient set to the light colour on all three
        // meshes, so they take their colour from the ambient alone.
        for (MeshAsset* mesh : {context.dust, context.splash, context.jetEffect}) {
            if (!mesh || mesh->materialCount() == 0) continue;
            MeshMaterial& material = mesh->material(0);
            setAmbient(mesh, context.lightColor);
            material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = 0.0f;
        }
        for (int i = 0; i < n; ++i) {
            const EffectDrawEntry& e = effectDrawList[i];
            // Alpha is 0.3 × life, so life 1 gives 0.3.
            setAlpha(context.dust, e.life * 0.3f);
            drawBillboard(device, context.volume, context.dust,
                          billboard(basis, identityWorld, static_cast<float>(e.index) + 2.0f * e.life, e.size,
                                    e.position));
        }
    }
    // The splashes overwrite the dust entries in the shared list.
    n = copyPool(splashes, false);
    if (n > 0) {
        blendStates(device, 0xFFFFFFFFu);
        for (int i = 0; i < n; ++i) {
            const EffectDrawEntry& e = effectDrawList[i];
            setAlpha(context.splash, e.life * 0.3f);
            const Mat4 world = billboard(basis, identityWorld, static_cast<float>(e.index), e.size, e.position);
            // Each splash is tinted by its own particle's colour.
            setAmbient(context.splash, e.colour);
            drawBillboard(device, context.volume, context.splash, world);
        }
    }
}

void drawImpacts(const EffectDrawContext& context, const ParticlePool& impacts, const Mat4& basis,
                 const Mat4& identityWorld) {
    RenderDevice& device = *context.device;
    const int n = copyPool(impacts, true);
    if (n == 0) return;
    blendStates(device, 0xFFFFFFFFu);
    for (int i = 0; i < n; ++i) {
        const EffectDrawEntry& e = effectDrawList[i];
        MeshAsset* mesh;
        if (e.kind == 0) {
            // Kind-0 impacts are hidden when dust is off. Above the water they use the jet effect
            // mesh, and below it the splash mesh.
            if (!context.showDust) continue;
            mesh = e.position.y > waterLevel ? context.jetEffect : context.splash;
        } else if (e.kind == 1) {
            mesh = context.explosion;
        } else {
            // Every kind other than 0 and 1 uses explosion2.
            mesh = context.explosion2;
        }
        setAmbient(mesh, e.colour);
        setAlpha(mesh, e.life * 0.3f);
        drawBillboard(device, context.volume, mesh, billboard(basis, identityWorld, static_cast<float>(e.index), e.size, e.position));
    }
}

void drawBullets(const EffectDrawContext& context, const BulletPool& shots, const Mat4& basis,
                 const Mat4& identityWorld) {
    RenderDevice& device = *context.device;
    const Vec3 eye = cameraState.eye;
    for (int i = 0; i < shots.capacity; ++i) {
        const Bullet& b = shots.items[i];
        // A bullet added in this frame's update still has its full energy:
        // it is drawn from the next frame on.
        if (!(b.energy > 0.0f) || b.energy == bulletStartEnergy) continue;
        if (!isFiniteVec3(b.position) || !isFiniteVec3(b.velocity)) continue;
        const Vec3 v = b.velocity;
        // m is half a step back along the path. c is |cos| of the angle between the velocity and
        // the line from the eye to m: about 0 when seen side-on and about 1 when seen head-on.
        const Vec3 m = b.position - v / 2.0f;
        const float c = std::fabs(dot(Vec3::normalized(v), Vec3::normalized(m - eye)));
        const int n = bulletTrailCount(c, b.splashSize);
        if (n <= 0) continue;
        const float speed = v.length();
        // The trail runs from one step behind the bullet up to just short of its position.
        const Vec3 tail = b.position - v;
        // Every element of a trail has the bullet's turn and size.
        const Mat4 turn = billboardTurn(basis, static_cast<float>(i), b.splashSize);
        for (int j = 0; j < n; ++j) {
            const float fj = static_cast<float>(j);
            const float fn = static_cast<float>(n);
            // Element j sits j/n of the way from the tail, and its alpha is j/n. With n = 4 the
            // alphas are 0, 0.25, 0.5 and 0.75.
            const Vec3 q = tail + v * fj / fn;
            // The part beyond the end of the bullet's range stays invisible.
            const float alpha = speed + b.rangeLeft - fj * speed / fn > 0.0f ? fj / fn : 0.0f;
            setAlpha(context.bullet, alpha);
            drawBillboard(device, context.volume, context.bullet, placedBillboard(turn, identityWorld, q));
        }
    }
}

}  // namespace

int bulletTrailCount(float c, float splashSize) {
    if (!std::isfinite(c) || !std::isfinite(splashSize) || !(splashSize > 0.0f)) return 0;
    // Seen side-on (c = 0), k is −15, and a splash size of 1 gives 19 elements. Seen head-on, k is
    // 0, which gives 4. The count is capped at bulletTrailLimit.
    const int k = toInt((1.0f - c * c) * -15.0f);
    if (k < -15 || k > 0) return 0;
    const double quotient = static_cast<double>(4 - k) / static_cast<double>(splashSize);
    if (quotient >= bulletTrailLimit) return bulletTrailLimit;
    return toInt(quotient);
}

Mat4 billboardBasis(const Mat4& viewMatrix) {
    // The inverse view holds the camera's turn. With its translation zeroed, the basis only turns
    // each billboard toward the camera.
    Mat4 basis = Mat4::inverse(viewMatrix);
    basis.m[12] = basis.m[13] = basis.m[14] = 0.0f;
    return basis;
}

void drawEffects(const EffectDrawContext& context, const ParticlePool& dust, const ParticlePool& splashes,
                 const ParticlePool& impacts, const BulletPool& shots) {
    if (!context.device) return;
    RenderDevice& device = *context.device;
    // The cache is cleared so the first billboard of the frame binds its mesh and texture in full.
    bound = Bound{};
    // One inverse for the frame: the view does not change between items.
    const Mat4 basis = billboardBasis(cameraState.viewMatrix);
    const Mat4 identityWorld = contextIdentityWorld(context);

    // showDust gates dust and splashes. Impacts are always drawn, apart from kind 0, which
    // drawImpacts filters.
    if (context.showDust) drawDustAndSplashes(context, dust, splashes, basis, identityWorld);
    drawImpacts(context, impacts, basis, identityWorld);

    // litStates and then blendStates leave blending on and depth writes off. Lighting, no culling,
    // no specular and the additive blend are then set for the bullet trails.
    litStates(device);
    blendStates(device, 0xFFFFFFFFu);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRS_SPECULARENABLE, 0);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    drawBullets(context, shots, basis, identityWorld);

    // Culling, the blend and the lit states are restored for whatever is drawn next.
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    litStates(device);
}
