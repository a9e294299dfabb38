/*
 * Decodes a PNG file into a device texture and keeps the image's size with it, and releases such
 * textures. On any failure the record is left empty, so callers never see a handle that was not
 * made.
 */
#include "platform/graphics/image_texture.h"

#include "platform/media/png_image.h"

HRESULT createTextureFromFile(RenderDevice& device, const char* path, ImageTexture* texture) {
    if (!texture) return E_FAIL;
    *texture = ImageTexture{};
    PixelImage image;
    if (!decodePngFile(path, image)) return E_FAIL;
    if (device.CreateTexture(image.width, image.height, image.pixels.data(), &texture->handle) != 0) {
        *texture = ImageTexture{};
        return E_FAIL;
    }
    texture->width = image.width;
    texture->height = image.height;
    return 0;
}

void releaseImageTexture(RenderDevice& device, ImageTexture& texture) {
    if (texture.handle.valid()) device.ReleaseTexture(texture.handle);
    texture = ImageTexture{};
}
