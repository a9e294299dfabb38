#pragma once
// PNG images: decoded by stb_image into 0xAARRGGBB pixels, rows from the
// top. No colour key: what the file says about alpha is what the pixels get.
//
// A file that does not decode, or whose width or height exceeds 4,096, is
// refused before any pixel memory is taken for it. Only a regular file is
// read, and one larger than the largest image of that size can be (16-bit
// RGBA, stored without compression, with room for the chunks around it) is
// refused by its size, unread.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t pngMaxSide = 4096;
// 8 bytes a pixel and a filter byte a row, plus 1/64 for the framing of
// uncompressed deflate blocks, zlib and chunks.
inline constexpr size_t pngMaxRawBytes = size_t{pngMaxSide} * (size_t{pngMaxSide} * 8 + 1);
inline constexpr size_t pngMaxFileBytes = pngMaxRawBytes + pngMaxRawBytes / 64;

struct PixelImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, width * height, rows from the top
};

bool decodePngMemory(const uint8_t* bytes, size_t size, PixelImage& image);
bool decodePngFile(const char* path, PixelImage& image);
