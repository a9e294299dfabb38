#pragma once
// PNG images for the device: decoded by stb_image into 0xAARRGGBB pixels,
// rows from the top, and turned into managed textures. No colour key: what
// the file says about alpha is what the texture gets.
//
// A file that does not decode, or whose width or height exceeds 4,096, is
// refused before any pixel memory is taken for it.

#include <cstdint>
#include <vector>

#include "platform/graphics/render_device.h"

inline constexpr uint32_t pngMaxSide = 4096;

struct PixelImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, width * height, rows from the top
};

bool decodePngMemory(const uint8_t* bytes, size_t size, PixelImage& image);
bool decodePngFile(const char* path, PixelImage& image);

// A texture with the size of its image, as the sprite needs it.
struct ImageTexture {
    TextureHandle handle;
    uint32_t width = 0;
    uint32_t height = 0;
};

// D3DXCreateTextureFromFileA: 0 and a texture, or E_FAIL and none.
HRESULT createTextureFromFile(RenderDevice& device, const char* path, ImageTexture* texture);
// Releases the texture (if any) and empties the record.
void releaseImageTexture(RenderDevice& device, ImageTexture& texture);
