/*
 * Loads a mesh file, regroups its faces by material, loads the textures its materials name, and
 * draws it through the render device. load reads the file with readFile, sorts the triangles so
 * each material's faces are contiguous and recorded in attributeTable, then maps each material to
 * a texture handle. acquireDeviceCopy must follow before draw, which needs both buffers; it
 * uploads the vertices and the sorted indices. unload releases the buffers and the textures this
 * asset created, and load calls it first, so an asset can be loaded again.
 */
#include "platform/graphics/mesh_asset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>

#include "platform/media/file_lookup.h"
#include "platform/graphics/image_texture.h"

// The stable sort keeps the file's face order within each material, and the table gets one range
// per run of equal material. Example: faceMaterials {1, 0, 1} gives order {1, 0, 2}, so the ranges
// are {material 0, first 0, count 1} and {material 1, first 1, count 2}.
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

// Möller–Trumbore test of the ray against every face; returns the smallest t ≥ 0, measured in
// lengths of direction, so it is a true distance only for a unit direction. Hits behind the origin
// are ignored.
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
        if (t >= 0 && t < best) best = t;
    }
    // With no hit, distance is left unchanged.
    if (!(best < INFINITY)) return false;
    distance = static_cast<float>(best);
    return true;
}

// Everything is emptied first, so a failed read leaves an unloaded asset; the reader's message is
// copied, truncated to fit lastError.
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
    sortFacesByMaterial(data, sortedIndices, attributeTable);
    lastError[0] = 0;
    loaded = true;
    return true;
}

D3DMATERIAL8 deviceMaterial(const MeshMaterial& m) {
    D3DMATERIAL8 out;
    out.diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
    out.ambient = {m.ambient[0], m.ambient[1], m.ambient[2], m.ambient[3]};
    out.specular = {m.specular[0], m.specular[1], m.specular[2], m.specular[3]};
    out.emissive = {m.emissive[0], m.emissive[1], m.emissive[2], m.emissive[3]};
    out.power = m.power;
    return out;
}

// With no device, only the file is read and every material gets an empty handle. Texture names are
// resolved in the mesh file's folder, or in the current one when the path has no slash.
HRESULT MeshAsset::load(RenderDevice* target, const char* path) {
    unload();
    if (!readFile(path)) return E_FAIL;
    device = target;
    textures.assign(data.materials.size(), TextureHandle{});
    if (!device) return 0;
    std::string folder = path;
    size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    // Each file is looked for and decoded once, however many materials name
    // it (a land may name one large image from a million materials), and
    // the textures together keep within the budget.
    std::unordered_map<std::string, TextureHandle> byName;
    std::unordered_map<std::string, TextureHandle> byFile;
    uint64_t pixels = 0;
    for (size_t i = 0; i < data.materials.size(); ++i) {
        const char* name = data.materials[i].textureName;
        if (!name[0]) continue;
        const auto named = byName.find(name);
        if (named != byName.end()) {
            textures[i] = named->second;
            continue;
        }
        TextureHandle handle;
        std::string file;
        if (findFileIgnoringCase(folder, name, file)) {
            const auto known = byFile.find(file);
            if (known != byFile.end()) {
                handle = known->second;
            } else {
                ImageTexture image;
                // The budget is checked before decoding and again with the new image counted. An
                // image that passes it is released, yet its pixels stay counted, so no later file
                // is loaded either.
                if (pixels < meshTexturePixelBudget && createTextureFromFile(*device, file.c_str(), &image) == 0) {
                    pixels += uint64_t{image.width} * image.height;
                    if (pixels <= meshTexturePixelBudget) {
                        handle = image.handle;
                        ownTextures.push_back(handle);
                    } else {
                        device->ReleaseTexture(image.handle);
                    }
                }
                // Cached even when empty, so a missing, failed or over-budget file is not tried
                // again.
                byFile.emplace(file, handle);
            }
        }
        // Names with no matching file are cached too, as an empty handle.
        byName.emplace(name, handle);
        textures[i] = handle;
    }
    return 0;
}

// Needs a load with a device. Copies the vertices and sorted indices into managed buffers, and on
// any failure releases what was created, leaving both handles empty.
HRESULT MeshAsset::acquireDeviceCopy() {
    releaseDeviceCopy();
    if (!device || !loaded || data.vertices.empty() || sortedIndices.empty()) return E_FAIL;
    static_assert(sizeof(XMeshVertex) == sizeof(MeshVertex), "one vertex layout for the file and the device");
    const uint32_t vertexBytes = static_cast<uint32_t>(data.vertices.size() * sizeof(XMeshVertex));
    const uint32_t indexBytes = static_cast<uint32_t>(sortedIndices.size() * sizeof(uint16_t));
    void* memory = nullptr;
    if (device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, fvfMesh, D3DPOOL_MANAGED, &vertexBuffer) != 0 ||
        device->Lock(vertexBuffer, 0, 0, &memory, 0) != 0) {
        releaseDeviceCopy();
        return E_FAIL;
    }
    memcpy(memory, data.vertices.data(), vertexBytes);
    device->Unlock(vertexBuffer);
    if (device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, &indexBuffer) != 0 ||
        device->Lock(indexBuffer, 0, 0, &memory, 0) != 0) {
        releaseDeviceCopy();
        return E_FAIL;
    }
    memcpy(memory, sortedIndices.data(), indexBytes);
    device->Unlock(indexBuffer);
    return 0;
}

// The handles are emptied even with no device, so later calls see no buffers.
void MeshAsset::releaseDeviceCopy() {
    if (device && vertexBuffer.valid()) device->ReleaseVertexBuffer(vertexBuffer);
    if (device && indexBuffer.valid()) device->ReleaseIndexBuffer(indexBuffer);
    vertexBuffer = VertexBufferHandle{};
    indexBuffer = IndexBufferHandle{};
}

// Only ownTextures are released: textures holds the same handles, repeated for shared files, so
// releasing it would free one texture several times.
void MeshAsset::unload() {
    releaseDeviceCopy();
    if (device)
        for (TextureHandle texture : ownTextures)
            if (texture.valid()) device->ReleaseTexture(texture);
    textures.clear();
    ownTextures.clear();
    device = nullptr;
    data = XMeshData{};
    sortedIndices.clear();
    attributeTable.clear();
    loaded = false;
}

// Draws opaque materials (diffuse alpha exactly 1.0) in the first pass and the others in the
// second. A failing draw does not stop the rest, and the last failure's code is returned.
HRESULT MeshAsset::draw(bool opaque, bool translucent) {
    if (!device || !vertexBuffer.valid() || !indexBuffer.valid()) return E_FAIL;
    device->SetStreamSource(0, vertexBuffer, sizeof(XMeshVertex));
    device->SetVertexShader(fvfMesh);
    device->SetIndices(indexBuffer, 0);
    HRESULT result = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !opaque) || (pass == 1 && !translucent)) continue;
        for (const AttributeRange& range : attributeTable) {
            const MeshMaterial& material = data.materials[range.material];
            if ((material.diffuse[3] == 1.0f) != (pass == 0)) continue;
            device->SetMaterial(deviceMaterial(material));
            device->SetTexture(0, range.material < textures.size() ? textures[range.material] : TextureHandle{});
            // Each range's indices start three per face after the faces sorted before it.
            HRESULT drawn = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount(), range.firstFace * 3,
                                                         range.faceCount);
            if (drawn != 0) result = drawn;
        }
    }
    return result;
}
