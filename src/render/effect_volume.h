#pragma once
// The effect meshes' images in one volume texture, so that a frame's
// billboards draw without switching textures whichever mesh each one is: the
// impacts alternate meshes in their pool order, which they must keep because
// they blend, and on the software renderer every texture switch stores a new
// drawing state for the next draw.
//
// Each image goes into the volume twice, as two equal slices, and each mesh
// gets a copy of its vertices for every subset whose third texture
// coordinate lies half-way between its image's two slices. Filtering across
// the slices then blends two equal texels, whatever rounding the coordinate
// takes on its way across a triangle, so every pixel is the one the image's
// own texture gives. The slices keep the images' size, so the first two
// coordinates address the same texels as before.
//
// The images must share one size, and a mesh may have at most
// effectVolumeRangeCapacity subsets; otherwise (or when the device cannot
// make what is needed) the volume is not made and the billboards draw with
// the meshes' own textures.

#include <cstdint>

#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/render_device.h"

inline constexpr int effectVolumeMeshCapacity = 8;
inline constexpr int effectVolumeRangeCapacity = 8;

struct EffectVolumeMesh {
    const MeshAsset* mesh = nullptr;
    // One copy of the mesh's vertices per subset (attribute range), in the
    // order of its attribute table.
    VertexBufferHandle vertices;
    bool textured[effectVolumeRangeCapacity] = {};  // the subset's material has an image
};

struct EffectVolume {
    RenderDevice* device = nullptr;
    TextureHandle texture;
    int meshCount = 0;
    EffectVolumeMesh meshes[effectVolumeMeshCapacity];

    bool made() const { return texture.valid(); }
    // The mesh's entry, or null when the volume does not draw it.
    const EffectVolumeMesh* find(const MeshAsset* mesh) const;
};

// Makes the volume for the meshes (null entries are skipped) from their
// loaded textures and device copies; false leaves it empty.
bool makeEffectVolume(EffectVolume& volume, RenderDevice& device, MeshAsset* const* meshes, int count);
void releaseEffectVolume(EffectVolume& volume);
