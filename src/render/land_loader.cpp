#include "render/land_loader.h"

#include <unistd.h>

#include <cstring>

#include "physics/land_mesh.h"
#include "physics/world.h"
#include "render/scene_assets.h"

int landFaceCount = 0;
uint64_t landChecksum = 0;

namespace {

// FNV-1a over the bytes of each value, in the order the loader reads them.
struct Digest {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(const void* bytes, size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 0x100000001B3ull;
        }
    }
    void add(float f) { add(&f, sizeof f); }
    void add(uint32_t u) { add(&u, sizeof u); }
};

bool enterFolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return true;
    char folder[4096];
    size_t length = static_cast<size_t>(slash - path);
    if (length == 0) length = 1;  // the root folder itself
    if (length >= sizeof folder) return false;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return chdir(folder) == 0;
}

// The folder given entered again; false when there is one and it cannot be.
bool enterFolderAfter(const char* folderAfter) { return !folderAfter || !folderAfter[0] || chdir(folderAfter) == 0; }

// The load itself, in the land's folder.
HRESULT loadLandHere(RenderDevice* device, const char* path, PhysicsWorld* world) {
    auto* mesh = new MeshAsset;
    if (mesh->load(device, path) != 0 || mesh->faceCount() == 0) {
        mesh->unload();
        delete mesh;
        return E_FAIL;
    }
    // The land is drawn half transparent.
    for (MeshMaterial& material : mesh->data.materials) material.diffuse[3] = 0.5f;

    LandMeshData data;
    Digest digest;
    data.positions.reserve(mesh->vertexCount());
    for (const XMeshVertex& v : mesh->data.vertices) {
        data.positions.push_back(Vec3{v.position[0], v.position[1], v.position[2]});
        for (float c : v.position) digest.add(c);
    }
    for (const MeshMaterial& material : mesh->data.materials) {
        data.materialEmissive.push_back(Vec3{material.emissive[0], material.emissive[1], material.emissive[2]});
        for (int c = 0; c < 3; ++c) digest.add(material.emissive[c]);
    }
    // The faces in the display's order: grouped by material. Each takes its
    // range's own material (not the range's place in the table, which
    // differs once a material has no faces).
    data.triangles.reserve(mesh->faceCount());
    for (const AttributeRange& range : mesh->attributeTable) {
        for (uint32_t f = range.firstFace; f < range.firstFace + range.faceCount; ++f) {
            LandTriangle t{};
            for (int k = 0; k < 3; ++k) {
                t.vertexIndices[k] = mesh->sortedIndices[3 * f + k];
                digest.add(t.vertexIndices[k]);
            }
            t.material = static_cast<int>(range.material);
            digest.add(range.material);
            data.triangles.push_back(t);
        }
    }
    if (!world->createLand(data)) {
        mesh->unload();
        delete mesh;
        return E_FAIL;
    }
    // The surface coding is not drawn.
    for (MeshMaterial& material : mesh->data.materials) {
        for (int c = 0; c < 3; ++c) material.emissive[c] = 0.0f;
    }
    if (landDisplayMesh) landDisplayMesh->unload();
    delete landDisplayMesh;
    landDisplayMesh = mesh;
    if (device) mesh->acquireDeviceCopy();
    landFaceCount = static_cast<int>(mesh->faceCount());
    landChecksum = digest.value;
    world->landCheckFrame = -1;
    return 0;
}

}  // namespace

HRESULT loadLand(RenderDevice* device, const char* path, PhysicsWorld* world, const char* folderAfter) {
    if (!path || !world) return E_FAIL;
    // A folder that cannot be entered has left the current folder as it was.
    if (!enterFolderOf(path)) return E_FAIL;
    const HRESULT result = loadLandHere(device, path, world);
    if (!enterFolderAfter(folderAfter)) return E_FAIL;
    return result;
}

HRESULT loadGameLand(const char* path, const char* folderAfter) {
    return loadLand(renderDevice, path, physicsWorld, folderAfter);
}
