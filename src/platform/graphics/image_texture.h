#pragma once
// PNG files turned into managed textures of the device, with their sizes.

#include <cstdint>

#include "platform/graphics/render_device.h"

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
