// Feeds arbitrary bytes to the ".x" reader: text and binary seeds in the
// corpus. A successful read must give a mesh whose indices and material
// numbers all point inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/graphics/mesh_asset.h"
#include "platform/media/x_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XMeshData mesh;
    XReadError error;
    if (!readXFileFromMemory(data, size, "fuzz.x", mesh, error)) return 0;
    if (mesh.vertices.empty() || mesh.vertices.size() > xMaxVertices || mesh.materials.empty()) abort();
    if (mesh.indices.size() != mesh.faceMaterials.size() * 3) abort();
    for (uint16_t i : mesh.indices)
        if (i >= mesh.vertices.size()) abort();
    for (uint32_t m : mesh.faceMaterials)
        if (m >= mesh.materials.size()) abort();
    std::vector<uint16_t> sorted;
    std::vector<AttributeRange> table;
    sortFacesByMaterial(mesh, sorted, table);
    const float origin[3] = {0, 100, 0}, direction[3] = {0, -1, 0};
    float distance;
    intersectTriangles(mesh, origin, direction, distance);
    return 0;
}
