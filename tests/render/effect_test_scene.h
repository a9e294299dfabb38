#pragma once
// What the shadow, flame, effect and line tests draw with: a device with the
// shared line vertex buffer and a scene begun, one small quad mesh per use
// (each its own buffer, so a draw tells which mesh it drew), a flat square
// land at a chosen height, and a world to put chips on.

#include <cstring>
#include <memory>

#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/recording_render_device.h"
#include "render/effect_draw_context.h"

namespace effect_test {

// A unit quad in the xy plane facing -z, one material of the given colour.
inline bool makeQuadMesh(RenderDevice* device, MeshAsset& mesh, float r, float g, float b) {
    mesh.data = {};
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (const auto& c : corners) mesh.data.vertices.push_back({{c[0], c[1], 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f}});
    mesh.data.indices = {0, 1, 2, 0, 2, 3};
    mesh.data.faceMaterials = {0, 0};
    MeshMaterial material{};
    const float colour[4] = {r, g, b, 1.0f};
    std::memcpy(material.diffuse, colour, sizeof colour);
    std::memcpy(material.ambient, colour, sizeof colour);
    mesh.data.materials = {material};
    sortFacesByMaterial(mesh.data, mesh.sortedIndices, mesh.attributeTable);
    mesh.textures = {TextureHandle{}};
    mesh.device = device;
    mesh.loaded = true;
    return mesh.acquireDeviceCopy() == 0;
}

// A square of two triangles from (-half, y, -half) to (half, y, half),
// normal up.
inline LandMeshData flatLand(float y, float half) {
    LandMeshData data;
    data.positions = {{-half, y, -half}, {-half, y, half}, {half, y, -half}, {half, y, half}};
    data.triangles = {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}};
    data.materialEmissive = {Vec3()};
    return data;
}

// The land's frame list (what the full shadows look at) about a point, as
// the world step builds it.
inline void listFacesNear(LandCollisionMesh& land, const Vec3& point, float radius) {
    land.resetBroadList();
    land.markFacesNear(point, radius);
    land.resetFrameList();
    land.markListedFacesNear(point, radius);
}

enum MeshUse { fire, fire2, dust, splash, jetEffect, bullet, explosion, explosion2, meshUseCount };

struct Scene {
    std::unique_ptr<RenderDevice> ownedDevice;
    RenderDevice* device = nullptr;
    MeshAsset meshes[meshUseCount];
    EffectDrawContext context;
    PhysicsWorld world{1.0f / 30.0f, 10};

    // A recording device unless one is given.
    explicit Scene(RenderDevice* given = nullptr) {
        if (!given) ownedDevice = std::make_unique<RecordingRenderDevice>();
        device = given ? given : ownedDevice.get();
        context.device = device;
        device->CreateVertexBuffer(1600, D3DUSAGE_POINTS, fvfLine, D3DPOOL_DEFAULT, &context.lineVertexBuffer);
        for (int i = 0; i < meshUseCount; ++i) makeQuadMesh(device, meshes[i], 1.0f, 1.0f, 1.0f);
        MeshAsset** slots[meshUseCount] = {&context.fire,   &context.fire2,  &context.dust,      &context.splash,
                                           &context.jetEffect, &context.bullet, &context.explosion, &context.explosion2};
        for (int i = 0; i < meshUseCount; ++i) *slots[i] = &meshes[i];
        device->BeginScene();
    }
    ~Scene() {
        for (MeshAsset& mesh : meshes) mesh.releaseDeviceCopy();
        if (context.lineVertexBuffer.valid()) device->ReleaseVertexBuffer(context.lineVertexBuffer);
    }
    RecordingRenderDevice& recording() { return static_cast<RecordingRenderDevice&>(*device); }

    // Which mesh a draw drew, or -1 for none of them.
    int meshOf(const DrawRecord& draw) const {
        for (int i = 0; i < meshUseCount; ++i)
            if (draw.state.streamSource == meshes[i].vertexBuffer) return i;
        return -1;
    }

    void setLand(float y, float half = 20.0f) { world.createLand(flatLand(y, half)); }

    // A chip at rest at a position, unturned.
    Chip* addChip(int shape, const Vec3& position, float sx = 0.6f, float sy = 0.1f, float sz = 0.6f) {
        Chip* chip = world.addChip(shape, 0, sx, sy, sz, 0.0f, 0.0f, 0.0f);
        chip->position = position;
        chip->updateDerivedState();
        chip->computeModelAggregates();
        // The land's frame list about it, as the step would leave it.
        if (world.land) listFacesNear(*world.land, position, 50.0f);
        return chip;
    }
};

// The vertices of a line-format draw.
inline std::vector<LineVertex> lineVertices(const DrawRecord& draw) {
    std::vector<LineVertex> out(draw.vertices.size() / sizeof(LineVertex));
    std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(LineVertex));
    return out;
}

}  // namespace effect_test
