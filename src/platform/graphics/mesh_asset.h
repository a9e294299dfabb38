#pragma once
// A mesh loaded from a ".x" file: what the game draws (subsets by material,
// opaque ones first), what it rewrites (the materials, to tint chips and make
// the land translucent) and what it reads on the CPU (the land's collision
// mesh, the gun's aiming ray and the height query of scripts).
//
// The CPU copy keeps the vertices in file order and the triangles in two
// orders: as read, and stably sorted by material with one attribute range
// per material that has faces. The sorted order is also the order in which
// the device copy draws.
//
// On the device a mesh holds one texture per material (none where the file
// names none or the image cannot be found or decoded: the subset is drawn
// untextured and the mesh still loads) and, between acquireDeviceCopy and
// releaseDeviceCopy, a vertex and an index buffer.

#include <cstdint>
#include <vector>

#include "platform/graphics/render_device.h"
#include "platform/media/x_file_reader.h"

// A run of faces of one material in the sorted triangle list.
struct AttributeRange {
    uint32_t material;
    uint32_t firstFace;
    uint32_t faceCount;
};

inline constexpr size_t meshErrorCapacity = xErrorCapacity + 64;

// Sorts the faces of `data` stably by material: `sortedIndices` receives
// three indices per face, `table` one range per material with faces, in
// ascending material order.
void sortFacesByMaterial(const XMeshData& data, std::vector<uint16_t>& sortedIndices,
                         std::vector<AttributeRange>& table);

// The nearest hit at a ray parameter t >= 0 of origin + t * direction
// against every triangle, whichever way it faces. False on a miss.
bool intersectTriangles(const XMeshData& data, const float origin[3], const float direction[3],
                        float& distance);

// The material as the device takes it.
D3DMATERIAL8 deviceMaterial(const MeshMaterial& material);

// The pixels all of a mesh's textures may hold together (256 MB as RGBA):
// far more than a land's few textures take, and a land whose materials name
// ever more images has the rest drawn untextured.
inline constexpr uint64_t meshTexturePixelBudget = uint64_t{64} << 20;

struct MeshAsset {
    XMeshData data;                          // vertices, faces as read, materials
    std::vector<uint16_t> sortedIndices;     // faces sorted by material
    std::vector<AttributeRange> attributeTable;
    char lastError[meshErrorCapacity] = {};  // why the last load failed
    bool loaded = false;
    RenderDevice* device = nullptr;          // the device of load
    std::vector<TextureHandle> textures;     // one per material; materials naming one file share it
    std::vector<TextureHandle> ownTextures;  // each texture made, once
    VertexBufferHandle vertexBuffer;
    IndexBufferHandle indexBuffer;

    // Reads the file and loads the materials' textures, found beside the
    // file. 0, or E_FAIL with nothing loaded.
    HRESULT load(RenderDevice* device, const char* path);
    // The vertex and index buffers (sorted faces). 0, or E_FAIL.
    HRESULT acquireDeviceCopy();
    void releaseDeviceCopy();
    // Releases everything, textures and CPU copy included.
    void unload();
    // Subsets whose material's diffuse alpha is exactly 1 when `opaque`, then
    // the others when `translucent`, each with its material and texture.
    // Nothing without a device copy.
    HRESULT draw(bool opaque, bool translucent);

    // Reads the file into the CPU copy (no device work). On failure the
    // asset is left empty and `lastError` says why.
    bool readFile(const char* path);

    uint32_t vertexCount() const { return static_cast<uint32_t>(data.vertices.size()); }
    uint32_t faceCount() const { return static_cast<uint32_t>(data.faceMaterials.size()); }
    uint32_t materialCount() const { return static_cast<uint32_t>(data.materials.size()); }
    MeshMaterial& material(uint32_t index) { return data.materials[index]; }

    // `distance` is the ray parameter of the nearest hit (the distance itself
    // for a unit direction).
    bool intersect(const float origin[3], const float direction[3], float& distance) const {
        return intersectTriangles(data, origin, direction, distance);
    }
};
