#pragma once
// The pictures the meshes name in their TextureFilename entries. Chip
// textures are light (the game tints material 0 with the chip's colour, so
// white shows the colour as it is); effect textures are soft white or
// tinted blobs whose alpha fades to the edge; land textures keep alpha of
// at least 204 everywhere (the land is drawn at material alpha 0.5 with an
// alpha test at 102, so a lower texel would be cut out).

#include <string>

#include "image_canvas.h"

// The picture of a texture file name used by the meshes ("chip.png", ...).
// An unknown name gives an empty 0 x 0 canvas.
ImageCanvas makeMeshTexture(const std::string& name);
