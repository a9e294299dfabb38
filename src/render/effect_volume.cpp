/*
 * Packs the effect meshes' subset images into one volume texture and gives each mesh a vertex
 * buffer that addresses it. makeEffectVolume first records each subset's image index in a
 * deduplicated ImageList. readSlices then copies every image twice into one slice array, the
 * device makes the volume texture from it, and makeVertices writes each mesh's per-subset vertex
 * copies with the matching depth coordinate. Any failure after the images are gathered releases
 * everything, so there is never a texture without its vertices.
 */
#include "render/effect_volume.h"

#include <cstring>
#include <vector>

namespace {

constexpr int imageCapacity = effectVolumeMeshCapacity * effectVolumeRangeCapacity;

// The images the meshes' subsets show, each once, in order of first use.
struct ImageList {
    TextureHandle textures[imageCapacity];
    int count = 0;

    // Compares handles, so subsets that share a texture share one index; it returns -1 only when
    // the list is full.
    int add(TextureHandle texture) {
        for (int i = 0; i < count; ++i)
            if (textures[i] == texture) return i;
        if (count == imageCapacity) return -1;
        textures[count] = texture;
        return count++;
    }
};

TextureHandle subsetTexture(const MeshAsset& mesh, const AttributeRange& range) {
    // A material number past the mesh's texture list counts as no image and gives an invalid
    // handle.
    return range.material < mesh.textures.size() ? mesh.textures[range.material] : TextureHandle{};
}

// Both slices of every image, in list order; false when an image cannot be
// read or differs in size from the first.
bool readSlices(RenderDevice& device, const ImageList& images, D3DSURFACE_DESC& size, std::vector<uint32_t>& slices) {
    for (int i = 0; i < images.count; ++i) {
        D3DSURFACE_DESC desc;
        if (device.GetLevelDesc(images.textures[i], &desc) != 0) return false;
        if (i == 0) size = desc;
        if (desc.width != size.width || desc.height != size.height) return false;
        D3DLOCKED_RECT locked;
        if (device.LockRect(images.textures[i], &locked, nullptr, D3DLOCK_READONLY) != 0) return false;
        const size_t pixels = static_cast<size_t>(size.width) * size.height;
        // The two copies are appended back to back, making slices 2k and 2k + 1 for image k.
        for (int copy = 0; copy < 2; ++copy) {
            const size_t at = slices.size();
            slices.resize(at + pixels);
            std::memcpy(slices.data() + at, locked.bits, pixels * sizeof(uint32_t));
        }
        device.UnlockRect(images.textures[i]);
    }
    // An empty list is reported as failure, so a volume of depth zero is never requested.
    return images.count > 0;
}

// The mesh's vertices once per subset, each copy with the third coordinate
// of its subset's image (0 for a subset without one: it draws untextured).
bool makeVertices(RenderDevice& device, EffectVolumeMesh& entry, const int* imageOfRange, int imageCount) {
    const MeshAsset& mesh = *entry.mesh;
    const size_t ranges = mesh.attributeTable.size();
    const size_t count = mesh.data.vertices.size() * ranges;
    // Rejects a mesh with no vertices or no subsets, and a total too large for the 32-bit byte
    // size the device takes.
    if (count == 0 || count * sizeof(VolumeMeshVertex) > UINT32_MAX) return false;
    const uint32_t bytes = static_cast<uint32_t>(count * sizeof(VolumeMeshVertex));
    void* memory = nullptr;
    if (device.CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvfVolumeMesh, D3DPOOL_MANAGED, &entry.vertices) != 0)
        return false;
    if (device.Lock(entry.vertices, 0, 0, &memory, 0) != 0) return false;
    VolumeMeshVertex* out = static_cast<VolumeMeshVertex*>(memory);
    // Subsets are written in attribute-table order. Example: image k = 1 of N = 3 gives w = 3/6 =
    // 0.5, the centre of slices 2 and 3, which span 2/6 to 4/6 of the depth.
    for (size_t r = 0; r < ranges; ++r) {
        // Half-way between the image's two slices 2k and 2k + 1.
        const float w = imageOfRange[r] < 0 ? 0.0f
                                            : static_cast<float>(2 * imageOfRange[r] + 1) /
                                                  static_cast<float>(2 * imageCount);
        for (const XMeshVertex& v : mesh.data.vertices) {
            *out++ = {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2],
                      v.texCoord[0], v.texCoord[1], w};
        }
    }
    device.Unlock(entry.vertices);
    return true;
}

}  // namespace

const EffectVolumeMesh* EffectVolume::find(const MeshAsset* mesh) const {
    // A volume whose texture was never made answers null for every mesh.
    if (!made() || mesh == nullptr) return nullptr;
    for (int i = 0; i < meshCount; ++i)
        if (meshes[i].mesh == mesh) return &meshes[i];
    return nullptr;
}

bool makeEffectVolume(EffectVolume& volume, RenderDevice& device, MeshAsset* const* meshes, int count) {
    // Releasing first lets a volume that was already made be made again without leaking its
    // previous texture and buffers.
    releaseEffectVolume(volume);
    volume.device = &device;
    ImageList images;
    int imageOfRange[effectVolumeMeshCapacity][effectVolumeRangeCapacity];
    for (int i = 0; i < count; ++i) {
        const MeshAsset* mesh = meshes[i];
        if (mesh == nullptr || !mesh->vertexBuffer.valid() || !mesh->indexBuffer.valid()) continue;
        bool known = false;
        // The same mesh listed twice gets only one entry.
        for (int m = 0; m < volume.meshCount; ++m) known = known || volume.meshes[m].mesh == mesh;
        if (known) continue;
        // Exceeding either limit fails the whole volume; nothing has been created on the device at
        // this point.
        if (volume.meshCount == effectVolumeMeshCapacity ||
            mesh->attributeTable.size() > static_cast<size_t>(effectVolumeRangeCapacity))
            return false;
        EffectVolumeMesh& entry = volume.meshes[volume.meshCount];
        entry.mesh = mesh;
        for (size_t r = 0; r < mesh->attributeTable.size(); ++r) {
            const TextureHandle texture = subsetTexture(*mesh, mesh->attributeTable[r]);
            // Subsets without an image map to -1 and later draw untextured at depth 0.
            imageOfRange[volume.meshCount][r] = texture.valid() ? images.add(texture) : -1;
            entry.textured[r] = texture.valid();
        }
        ++volume.meshCount;
    }
    D3DSURFACE_DESC size;
    std::vector<uint32_t> slices;
    // The depth is twice the image count, two slices per image; for example, three images give
    // depth 6.
    if (!readSlices(device, images, size, slices) ||
        device.CreateVolumeTexture(size.width, size.height, static_cast<uint32_t>(2 * images.count), slices.data(),
                                   &volume.texture) != 0) {
        releaseEffectVolume(volume);
        return false;
    }
    // Vertices are written only after the texture exists, because their depth coordinates depend
    // on the final image count.
    for (int m = 0; m < volume.meshCount; ++m) {
        if (!makeVertices(device, volume.meshes[m], imageOfRange[m], images.count)) {
            releaseEffectVolume(volume);
            return false;
        }
    }
    return true;
}

void releaseEffectVolume(EffectVolume& volume) {
    if (volume.device) {
        // Handles are released only through the recorded device; a volume that never got a device
        // is just reset.
        if (volume.texture.valid()) volume.device->ReleaseTexture(volume.texture);
        for (int m = 0; m < volume.meshCount; ++m)
            if (volume.meshes[m].vertices.valid()) volume.device->ReleaseVertexBuffer(volume.meshes[m].vertices);
    }
    volume = EffectVolume{};
}
