/*
 * Decodes PNG bytes through stb_image into a PixelImage of 0xAARRGGBB pixels. decodePngFile reads
 * a regular file of at most pngMaxFileBytes and hands the bytes to decodePngMemory. Both reset the
 * image first, so any failure leaves it empty.
 */
#include "platform/media/png_image.h"

#include <stb_image.h>

#include <string>

#include "common/regular_file.h"

bool decodePngMemory(const uint8_t* bytes, size_t size, PixelImage& image) {
    image = PixelImage{};
    // stb_image takes the length as an int, so a buffer past 0x7FFFFFFF bytes is refused rather
    // than truncated.
    if (!bytes || size == 0 || size > 0x7FFFFFFF) return false;
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    // Check the size first: a huge header must not cost a huge allocation.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) return false;
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > pngMaxSide ||
        static_cast<uint32_t>(height) > pngMaxSide)
        return false;
    // Asking for 4 channels makes stb expand grey, grey-alpha and RGB input to RGBA, so the loop
    // below can always step 4 bytes.
    unsigned char* rgba = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!rgba) return false;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        // stb gives R, G, B, A bytes; they are repacked with alpha in the top byte and blue in the
        // low byte.
        image.pixels[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                          static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

bool decodePngFile(const char* path, PixelImage& image) {
    image = PixelImage{};
    std::string bytes;
    if (!readRegularFile(path, pngMaxFileBytes, bytes)) return false;
    return decodePngMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image);
}
