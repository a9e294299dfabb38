#pragma once
// An RGBA picture being painted by the media generators, with a few
// anti-aliased shapes (coverage from the distance to the shape's edge) and
// block text from stb_easy_font. Colours are straight (not premultiplied)
// RGBA floats 0..1; painting blends "over" what is there.

#include <string>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

struct ImageCanvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // row by row, row 0 at the top

    ImageCanvas(int w, int h, Rgba fill = {});

    Rgba& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // Blends colour c with the given coverage (0..1) over pixel (x, y);
    // pixels outside the picture are ignored.
    void blend(int x, int y, Rgba c, float coverage);

    void fillRect(float x0, float y0, float x1, float y1, Rgba c);
    // A disc, or with inner > 0 a ring, centred at (cx, cy) in pixel units
    // (pixel centres sit at +0.5).
    void fillRing(float cx, float cy, float outer, float inner, Rgba c);
    // A rectangle with rounded corners of the given radius.
    void fillRoundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c);
    // A thick segment with round ends.
    void drawLine(float x0, float y0, float x1, float y1, float width, Rgba c);
    // A filled triangle.
    void fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c);
    // Block text with its top-left corner at (x, y), each font unit `scale`
    // pixels.
    void drawText(float x, float y, const char* text, float scale, Rgba c);
    // Width in pixels of that text.
    static float textWidth(const char* text, float scale);
};

// The PNG bytes of the picture (8-bit RGBA), by stb_image_write.
std::string encodePng(const ImageCanvas& image);
