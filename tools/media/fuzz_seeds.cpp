// Seeds of the PNG reader's fuzz target: a few small pictures of the kinds
// the game's images are (clear and opaque pixels, soft edges), kept small so
// that the fuzzer works on the chunks and not on the pixels.

#include "image_canvas.h"
#include "media_files.h"

void makeFuzzSeeds(MediaFileList& out) {
    const std::string folder = "tests/fuzz/corpus/platform_png_reader_fuzz/";
    ImageCanvas ring(8, 8);
    ring.fillRing(4.0f, 4.0f, 3.5f, 1.5f, Rgba{1.0f, 0.6f, 0.1f, 1.0f});
    out.push_back({folder + "ring.png", encodePng(ring)});

    ImageCanvas bar(16, 4, Rgba{0.0f, 0.0f, 0.0f, 0.5f});
    bar.fillRect(2.0f, 1.0f, 14.0f, 3.0f, Rgba{0.2f, 0.9f, 0.3f, 1.0f});
    out.push_back({folder + "bar.png", encodePng(bar)});

    ImageCanvas dot(1, 1, Rgba{0.3f, 0.3f, 1.0f, 1.0f});
    out.push_back({folder + "dot.png", encodePng(dot)});
}
