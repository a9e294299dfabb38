// Feeds arbitrary bytes to the PNG reader: small pictures of the media
// generator as seeds. A successful read must give an image within the size
// cap whose pixels fill it exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/media/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PixelImage image;
    if (!decodePngMemory(data, size, image)) {
        if (image.width != 0 || image.height != 0 || !image.pixels.empty()) std::abort();
        return 0;
    }
    if (image.width == 0 || image.height == 0 || image.width > pngMaxSide || image.height > pngMaxSide) std::abort();
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height) std::abort();
    return 0;
}
