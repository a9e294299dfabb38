/*
 * Loads a mesh with readXFile, then reorders its triangles so that faces of one material sit
 * together, and answers ray hits against the mesh. MeshAsset::readFile clears every earlier result
 * before reading, so a failed read leaves no mesh, no sorted indices and only the error text.
 * sortFacesByMaterial runs only after a successful read. intersectTriangles walks data.indices in
 * file order, not the sorted copy.
 */
#include "platform/mesh_asset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

// A stable sort keeps file order among faces of one material, and each table entry covers one run
// of equal materials. For example, faceMaterials {1,0,1,0} gives order {1,3,0,2} and table {0, 0,
// 2}, {1, 2, 2}.
void sortFacesByMaterial(const XMeshData& data, std::vector<uint16_t>& sortedIndices,
                         std::vector<AttributeRange>& table) {
    const uint32_t faces = static_cast<uint32_t>(data.faceMaterials.size());
    std::vector<uint32_t> order(faces);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return data.faceMaterials[a] < data.faceMaterials[b]; });
    sortedIndices.resize(static_cast<size_t>(faces) * 3);
    table.clear();
    for (uint32_t i = 0; i < faces; ++i) {
        uint32_t f = order[i];
        memcpy(&sortedIndices[static_cast<size_t>(i) * 3], &data.indices[static_cast<size_t>(f) * 3],
               3 * sizeof(uint16_t));
        uint32_t material = data.faceMaterials[f];
        if (table.empty() || table.back().material != material)
            table.push_back(AttributeRange{material, i, 0});
        ++table.back().faceCount;
    }
}

// Tests each triangle by the Möller–Trumbore method and keeps the nearest hit. t is measured in
// lengths of direction, so it is a true distance only when direction has unit length.
bool intersectTriangles(const XMeshData& data, const float origin[3], const float direction[3], float& distance) {
    // Double precision with inclusive bounds, so that a ray through an edge
    // or a corner shared by two triangles hits at least one of them.
    const double o[3] = {origin[0], origin[1], origin[2]};
    const double d[3] = {direction[0], direction[1], direction[2]};
    double best = INFINITY;
    const size_t faces = data.faceMaterials.size();
    for (size_t f = 0; f < faces; ++f) {
        const float* p0 = data.vertices[data.indices[f * 3]].position;
        const float* p1 = data.vertices[data.indices[f * 3 + 1]].position;
        const float* p2 = data.vertices[data.indices[f * 3 + 2]].position;
        double e1[3], e2[3], s[3];
        for (int j = 0; j < 3; ++j) {
            e1[j] = double(p1[j]) - p0[j];
            e2[j] = double(p2[j]) - p0[j];
            s[j] = o[j] - p0[j];
        }
        double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (det == 0) continue;  // parallel to the plane (or a degenerate triangle)
        double inv = 1.0 / det;
        double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
        if (u < 0 || u > 1) continue;
        double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
        if (v < 0 || u + v > 1) continue;
        double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
        // Hits behind the origin (t < 0) are ignored.
        if (t >= 0 && t < best) best = t;
    }
    // On a miss, distance is left as it was.
    if (!(best < INFINITY)) return false;
    distance = static_cast<float>(best);
    return true;
}

bool MeshAsset::readFile(const char* path) {
    data = XMeshData{};
    sortedIndices.clear();
    attributeTable.clear();
    loaded = false;
    XReadError error;
    if (!readXFile(path, data, error)) {
        snprintf(lastError, sizeof lastError, "%s", error.message);
        return false;
    }
    // The table indexes sortedIndices by face, three indices per face.
    sortFacesByMaterial(data, sortedIndices, attributeTable);
    lastError[0] = 0;
    loaded = true;
    return true;
}
