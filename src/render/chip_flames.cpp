/*
 * Draws jet flames and muzzle flashes, for the player's own chips and for other players' models,
 * as small meshes added onto the picture. Both drawChipFlame and drawFlame set the additive states
 * first, choose which flame to draw (from the chip's data, or from the given kind), and build a
 * local matrix from an offset, a stretch and a random spin. That matrix is multiplied by the
 * placing world matrix, and drawMesh then multiplies in the context's identity world. Every flame
 * drawn calls spinAngle once. Both functions put the destination blend back to inverse source
 * alpha at the end.
 */
#include "render/chip_flames.h"

#include <algorithm>
#include <cmath>

#include "common/game_random.h"
#include "physics/world.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr int jetMeshKind = 10;

Mat4 translation(float x, float y, float z) { return Mat4::translated(Mat4(), Vec3(x, y, z)); }
Mat4 scaling(float x, float y, float z) { return Mat4::scaled(Mat4(), Vec3(x, y, z)); }

// One random number per flame drawn.
float spinAngle() { return static_cast<float>(gameRand() % 100) * 2.0f * pi / 100.0f; }

// Source alpha is added onto what is already drawn, and depth writes are off, so flames glow
// through each other and hide nothing behind them. Culling is off so both sides of the mesh show.
void additiveStates(RenderDevice& device) {
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRS_SPECULARENABLE, 0);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// A null mesh still gets its world transform set but draws nothing.
void drawMesh(const EffectDrawContext& context, MeshAsset* mesh, const Mat4& world) {
    const Mat4 placed = world * contextIdentityWorld(context);
    context.device->SetTransform(D3DTS_WORLD, placed.m);
    if (mesh) mesh->draw(true, true);
}

// The jet flame's matrix up to the chip's (or the player's) world matrix.
Mat4 jetFlameLocal(float length) {
    // Combines an offset of 0.32 down Y, a stretch to `length` along Y at half width, and a random
    // spin about Y. For example, power 2000 gives length 1.
    return translation(0.0f, -0.32f, 0.0f) * scaling(0.5f, length, 0.5f) * Mat4::rotatedY(Mat4(), spinAngle());
}

// The flash is pushed 0.3 along Z, made 0.6·s wide and 2·s long, and spun about Z. It is then
// turned about Y by dir quarter turns, so dir 1 gives 90° and dir 2 gives 180°.
Mat4 muzzleFlashLocal(float s, int dir) {
    const Mat4 spun = translation(0.0f, 0.0f, 0.3f) * scaling(0.6f * s, 0.6f * s, 2.0f * s) *
                      Mat4::rotatedZ(Mat4(), spinAngle());
    return Mat4::rotatedY(spun, static_cast<float>(dir) * pi / 2.0f);
}

}  // namespace

float jetFlameLength(const Chip& chip) {
    float power = chip.power;
    const Chip* root = chip.root;
    // firstChip is null when the chip has no world or the world has no chips. In that case no root
    // counts as the first one.
    const Chip* firstChip = chip.world && chip.world->chipCount > 0 ? chip.world->chips[0] : nullptr;
    // Only a root with detachState 1 or 2 switches the flame to detachedPower. Any other state
    // keeps using the live power.
    if (root && root != firstChip && (root->detachState == 1 || root->detachState == 2)) power = chip.detachedPower;
    // Power −3000 gives a length of 1.5. Power 6000 would give 3, which is capped at 2.5.
    return std::min(std::fabs(power) * 0.0005f, 2.5f);
}

// armMaxCharge 100000 gives √0.8 ≈ 0.89. A charge of 781250 or more reaches the cap of 2.5.
float muzzleFlashSize(float armMaxCharge) { return std::min(std::sqrt(std::fabs(armMaxCharge * 0.000008f)), 2.5f); }

void drawChipFlame(const EffectDrawContext& context, const Chip& chip) {
    if (!context.device) return;
    RenderDevice& device = *context.device;
    additiveStates(device);
    // A jet flame needs jetRule, the jet mesh kind, option 0 and nonzero power. Only when these
    // are not all met can an arm with nonzero power and a charge of at most 0.1 show a flash.
    if (context.jetRule && chip.meshKind == jetMeshKind && chip.power != 0.0f && chip.option == 0.0f) {
        Mat4 local = jetFlameLocal(jetFlameLength(chip));
        // Negative power flips the flame half a turn about X, so it points the other way.
        if (chip.power < 0.0f) local = Mat4::rotatedX(local, pi);
        drawMesh(context, context.fire, local * chip.worldMatrix);
    } else if (chip.type == ChipType::arm && chip.power != 0.0f && chip.armCharge <= 0.1f) {
        drawMesh(context, context.fire2, muzzleFlashLocal(muzzleFlashSize(chip.armMaxCharge), chip.dir) * chip.worldMatrix);
    }
    // Only the blend is put back. Lighting, culling, specular and depth writes stay as
    // additiveStates left them.
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void drawFlame(const EffectDrawContext& context, int kind, const Mat4& world, float size, int dir) {
    if (!context.device) return;
    RenderDevice& device = *context.device;
    additiveStates(device);
    // A peer's size arrives unchecked: a non-finite one draws nothing.
    if (std::isfinite(size) && size != 0.0f) {
        if (kind == 0 && context.jetRule) {
            drawMesh(context, context.fire, jetFlameLocal(size) * world);
        } else if (kind == 1) {
            drawMesh(context, context.fire2, muzzleFlashLocal(size, dir) * world);
        }
    }
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}
