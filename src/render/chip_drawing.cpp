/*
 * Draws the physics world's chips, object balls and land through the render device. Each body's
 * world matrix is the product of a local adjustment (a turn, a scale or the land's offset), the
 * body's worldMatrix and identityWorld, and it is set before the mesh is drawn. A chip's mesh is
 * picked by chipDrawSlot and painted in the chip's colour by rewriting the mesh's material. Wheels
 * may also get a scaled tyre mesh drawn with them.
 */
#include "render/chip_drawing.h"

#include <cmath>

#include "common/number_convert.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/effect_scene.h"
#include "render/scene_assets.h"

namespace {

constexpr float pi = 3.14159265358979f;

// The chip's 0xRRGGBB colour as a material colour; red is not masked, so a
// value above 0xFFFFFF gives red above 1.
D3DCOLORVALUE chipColour(float color) {
    // Example: 0xFF8000 gives (1, 0.502, 0).
    const int c = toInt(color);
    return D3DCOLORVALUE{static_cast<float>(c >> 16) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
                         static_cast<float>(c & 255) / 255.0f, 1.0f};
}

void paint(MeshMaterial& material, const D3DCOLORVALUE& colour) {
    material.diffuse[0] = material.ambient[0] = colour.r;
    material.diffuse[1] = material.ambient[1] = colour.g;
    material.diffuse[2] = material.ambient[2] = colour.b;
    material.diffuse[3] = material.ambient[3] = colour.a;
}

bool hiddenBySettings(const Chip& chip) {
    if (chip.meshKind == meshType0 && !displaySettings.showCowl) return true;
    if (chip.ghost >= 1 && !displaySettings.showGhost) return true;
    return false;
}

// Only options of exactly 1 or 2 count.
bool isJet2(const Chip& chip) { return chip.meshKind == meshJet && (chip.option == 1.0f || chip.option == 2.0f); }

void drawLand(const Mat4& world) {
    RenderDevice* device = renderDevice;
    MeshAsset* land = landDisplayMesh;
    if (!device || !land) return;
    device->SetTransform(D3DTS_WORLD, world.m);
    // Texels with alpha below 0x66 are dropped.
    if (displaySettings.textureAlpha) {
        device->SetRenderState(D3DRS_ALPHAREF, 0x66);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    land->draw(true, true);
    // A second pass with clockwise culling draws the back faces, blended and without depth writes.
    if (displaySettings.showBackFaces) {
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        land->draw(true, true);
    }
    // Both are turned off whichever passes ran.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
}

}  // namespace

float jet2Scale(float power) {
    float k = 0.2f * std::cbrt(std::fabs(power));
    // The negated test also catches NaN. Power 1000 gives 2, and any power below 15.625 gives the
    // floor of 0.5.
    if (!(k >= 0.5f)) k = 0.5f;
    return k;
}

int chipDrawSlot(const Chip& chip) {
    if (chip.meshKind < 0) return -1;
    int slot = chip.meshKind;
    // A wheel spinning faster than a sixth of a turn per frame gets its second mesh; at frameTime
    // 1/30 that means above about 31.4 radians per second. The speed is the length of the
    // component-wise product of the angular velocity and the world axis.
    if ((slot == meshWheel || slot == meshNWheel) && chip.ownLink && chip.world) {
        const Vec3 a = transformVector(chip.ownLink->axis, chip.orientation);
        const float s = Vec3::mulComponents(chip.angularVelocity, a).length();
        if (s > (pi / 3.0f) / chip.world->frameTime) slot = slot == meshWheel ? meshWheel2 : meshNWheel2;
    } else if (slot == meshType0) {
        // Options of exactly 1 to 5 pick a variant slot. Other values keep the base mesh.
        for (int k = 1; k <= 5; ++k) {
            if (chip.option == static_cast<float>(k)) slot = meshType0 + k;
        }
    } else if (isJet2(chip)) {
        slot = meshJet2;
    }
    return slot;
}

bool tyreScaling(const Chip& chip, Vec3& scaling) {
    if (chip.meshKind != meshWheel && chip.meshKind != meshNWheel) return false;
    float e = chip.effect;
    // The effect is clamped to 1 to 10, and NaN becomes 1.
    if (!(e >= 1.0f)) e = 1.0f;
    if (e > 10.0f) e = 10.0f;
    if (chip.option == 1.0f) {
        scaling = Vec3{0.75f, e, 0.75f};
    } else if (chip.option == 2.0f) {
        scaling = Vec3{1.0f, e, 1.0f};
    } else if (e > 1.0f) {
        scaling = chip.option == 0.0f ? Vec3{0.51f, e, 0.51f} : Vec3{1.0f, 1.0f, 1.0f};
    } else {
        return false;
    }
    return true;
}

void drawChip(const Chip& chip) {
    RenderDevice* device = renderDevice;
    if (!device || hiddenBySettings(chip)) return;
    if (chip.meshKind < 0) {
        // A negative mesh kind is the land, drawn 0.01 lower.
        drawLand(Mat4::translated(Mat4::identity(), Vec3{0.0f, -0.01f, 0.0f}) * chip.worldMatrix * identityWorld);
        return;
    }
    const int slot = chipDrawSlot(chip);
    MeshAsset* mesh = meshForSlot(slot);
    // dir values 1 to 3 are quarter turns about y. Any other value leaves the chip unturned.
    const float turn = chip.dir == 1 ? pi / 2.0f : chip.dir == 2 ? pi : chip.dir == 3 ? 3.0f * pi / 2.0f : 0.0f;
    const Mat4 world = Mat4::rotatedY(Mat4::identity(), turn) * chip.worldMatrix * identityWorld;
    if (mesh) {
        device->SetTransform(D3DTS_WORLD, world.m);
        // The colour is written into the mesh's first material just before the draw, so that
        // material keeps the last painted colour afterwards.
        if (mesh->materialCount() > 0) paint(mesh->material(0), chipColour(chip.color));
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        if (slot == meshJet2) {
            const float k = jet2Scale(chip.power);
            // The scale comes first, so it works in the jet's own axes before the turn and
            // placement.
            const Mat4 scaled = Mat4::scaled(Mat4::identity(), Vec3{k, k, k}) * world;
            device->SetTransform(D3DTS_WORLD, scaled.m);
        }
        mesh->draw(true, true);
    }
    Vec3 scaling;
    MeshAsset* tyre = meshForSlot(meshWheelT);
    // The tyre is drawn even when the chip's own mesh is missing.
    if (tyre && tyreScaling(chip, scaling)) {
        const Mat4 tyreWorld = Mat4::scaled(Mat4::identity(), scaling) * world;
        device->SetTransform(D3DTS_WORLD, tyreWorld.m);
        tyre->draw(true, true);
    }
}

void drawObjectBall(const Chip& object) {
    RenderDevice* device = renderDevice;
    MeshAsset* mesh = meshForSlot(meshBall);
    if (!device || !mesh) return;
    const float r = object.size.x;
    // The ball is scaled evenly on all three axes by size.x.
    const Mat4 world = Mat4::scaled(Mat4::identity(), Vec3{r, r, r}) * object.worldMatrix * identityWorld;
    device->SetTransform(D3DTS_WORLD, world.m);
    const D3DCOLORVALUE colour = chipColour(object.color);
    // Material 1 takes the full colour and material 0 half of it.
    if (mesh->materialCount() > 1) paint(mesh->material(1), colour);
    if (mesh->materialCount() > 0) {
        paint(mesh->material(0), D3DCOLORVALUE{colour.r * 0.5f, colour.g * 0.5f, colour.b * 0.5f, 1.0f});
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    mesh->draw(true, true);
}

void drawWorldBodies(PhysicsWorld& world) {
    // Every body is drawn before any shadow, and the land gets no shadow.
    for (int i = 0; i < world.chipCount; ++i) {
        if (world.chips[i]) drawChip(*world.chips[i]);
    }
    for (int i = 0; i < world.objectCount; ++i) {
        if (world.objects[i]) drawObjectBall(*world.objects[i]);
    }
    if (world.landBody) drawChip(*world.landBody);
    for (int i = 0; i < world.chipCount; ++i) {
        if (world.chips[i]) drawChipShadow(*world.chips[i]);
    }
    for (int i = 0; i < world.objectCount; ++i) {
        if (world.objects[i]) drawChipShadow(*world.objects[i]);
    }
}

void drawOtherModelsChips(PhysicsWorld& world) {
    const Chip* first = world.chipCount > 0 ? world.chips[0] : nullptr;
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip* chip = world.chips[i];
        // Skips every chip whose root is the first chip, so the first chip's model is left out.
        if (chip && chip->root != first) drawChip(*chip);
    }
}

void drawWorldObjects(PhysicsWorld& world) {
    for (int i = 0; i < world.objectCount; ++i) {
        if (world.objects[i]) drawObjectBall(*world.objects[i]);
    }
}

void drawChipFlames(PhysicsWorld& world) {
    for (int i = 0; i < world.chipCount; ++i) {
        if (world.chips[i]) drawChipFlame(*world.chips[i]);
    }
}
