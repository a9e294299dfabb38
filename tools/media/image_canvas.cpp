/*
 * Keeps a picture as straight (non-premultiplied) float RGBA pixels and draws antialiased shapes
 * into it. Each shape routine walks its bounding box grown by a margin, finds the signed distance
 * from each pixel centre to the shape's edge, turns it into a coverage with coverageAt and
 * composites through blend, so overlapping draws layer in call order. Text becomes stb_easy_font's
 * quads filled with fillRect, and encodePng turns the floats into 8-bit RGBA and a PNG held in a
 * string.
 */
#include "image_canvas.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

ImageCanvas::ImageCanvas(int w, int h, Rgba fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

// Straight-alpha over; pixels off the canvas are ignored, so shapes may run past the edges. On a
// clear pixel, colour c at alpha 1 with coverage 0.5 gives alpha 0.5 with c's colour unchanged,
// not darkened by the clear ground.
void ImageCanvas::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    Rgba& d = at(x, y);
    float outA = a + d.a * (1 - a);
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

namespace {

// Coverage of a pixel whose centre lies at signed distance d outside a shape.
float coverageAt(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

}  // namespace

// The distance is the larger of the two per-axis outside distances, and the loops reach one pixel
// past the bounds for the soft edge; with x0 = 2.25 the pixel at x = 2 (centre 2.5), well inside
// vertically, is 0.25 inside and gets coverage 0.75.
void ImageCanvas::fillRect(float x0, float y0, float x1, float y1, Rgba c) {
    for (int y = std::max(0, int(std::floor(y0)) - 1); y < std::min(height, int(std::ceil(y1)) + 1); ++y) {
        for (int x = std::max(0, int(std::floor(x0)) - 1); x < std::min(width, int(std::ceil(x1)) + 1); ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float dx = std::max(x0 - px, px - x1), dy = std::max(y0 - py, py - y1);
            blend(x, y, c, coverageAt(std::max(dx, dy)));
        }
    }
}

void ImageCanvas::fillRoundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    for (int y = std::max(0, int(y0) - 1); y < std::min(height, int(y1) + 2); ++y) {
        for (int x = std::max(0, int(x0) - 1); x < std::min(width, int(x1) + 2); ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Distance to the rectangle shrunk by the radius, minus the radius.
            float qx = std::max({x0 + radius - px, px - (x1 - radius), 0.0f});
            float qy = std::max({y0 + radius - py, py - (y1 - radius), 0.0f});
            float inside = std::min(std::max(x0 + radius - px, px - (x1 - radius)),
                                    std::max(y0 + radius - py, py - (y1 - radius)));
            // Past the shrunk rectangle on either axis, the distance to it less the radius rounds
            // the corners: with radius 5, a centre 3 across and 4 down from the shrunk corner
            // gives 0, the rim, coverage 0.5.
            float d = (qx > 0 || qy > 0) ? std::sqrt(qx * qx + qy * qy) - radius : std::max(inside, -radius) - radius;
            blend(x, y, c, coverageAt(d));
        }
    }
}

// Inner 0 gives a full disc; otherwise the larger of the outer and inner distances keeps only the
// band between them: outer 63, inner 60 and a centre at radius 61.5 give -1.5, full coverage.
void ImageCanvas::fillRing(float cx, float cy, float outer, float inner, Rgba c) {
    for (int y = std::max(0, int(cy - outer) - 2); y < std::min(height, int(cy + outer) + 2); ++y) {
        for (int x = std::max(0, int(cx - outer) - 2); x < std::min(width, int(cx + outer) + 2); ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float r = std::sqrt(dx * dx + dy * dy);
            float d = r - outer;
            if (inner > 0) d = std::max(d, inner - r);
            blend(x, y, c, coverageAt(d));
        }
    }
}

// The distance to the segment comes from clamping the projection t to 0..1, so the ends are
// rounded caps; a zero-length line draws a dot of the line's width.
void ImageCanvas::drawLine(float x0, float y0, float x1, float y1, float lineWidth, Rgba c) {
    float half = lineWidth * 0.5f;
    float minX = std::min(x0, x1) - half - 1, maxX = std::max(x0, x1) + half + 1;
    float minY = std::min(y0, y1) - half - 1, maxY = std::max(y0, y1) + half + 1;
    float vx = x1 - x0, vy = y1 - y0;
    float len2 = vx * vx + vy * vy;
    for (int y = std::max(0, int(minY)); y < std::min(height, int(maxY) + 1); ++y) {
        for (int x = std::max(0, int(minX)); x < std::min(width, int(maxX) + 1); ++x) {
            float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
            float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f) : 0.0f;
            float dx = px - t * vx, dy = py - t * vy;
            blend(x, y, c, coverageAt(std::sqrt(dx * dx + dy * dy) - half));
        }
    }
}

// The distance is the largest outward distance over the three edges; the sign of the area flips
// the edge normals so both windings fill, and zero-length edges are skipped.
void ImageCanvas::fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c) {
    float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    float sign = area < 0 ? -1.0f : 1.0f;
    int minX = std::max(0, int(std::min({x0, x1, x2})) - 1), maxX = std::min(width, int(std::max({x0, x1, x2})) + 2);
    int minY = std::max(0, int(std::min({y0, y1, y2})) - 1), maxY = std::min(height, int(std::max({y0, y1, y2})) + 2);
    for (int y = minY; y < maxY; ++y) {
        for (int x = minX; x < maxX; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float d = -1e9f;
            for (int e = 0; e < 3; ++e) {
                float ax = xs[e], ay = ys[e], bx = xs[(e + 1) % 3], by = ys[(e + 1) % 3];
                float ex = bx - ax, ey = by - ay;
                float len = std::sqrt(ex * ex + ey * ey);
                if (len <= 0) continue;
                // Outward distance from this edge.
                float dist = -sign * (ex * (py - ay) - ey * (px - ax)) / len;
                d = std::max(d, dist);
            }
            blend(x, y, c, coverageAt(d));
        }
    }
}

// stb_easy_font lays the text out at the origin in font units into a buffer shared by every call,
// whose size limits the quads returned; each quad is then scaled, moved to (x, y) and filled in c,
// ignoring the font's own colour.
void ImageCanvas::drawText(float x, float y, const char* text, float scale, Rgba c) {
    static char buffer[60000];
    int quads = stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        // Each vertex: x, y, z and a 4-byte colour (16 bytes); four per quad.
        const float* p0 = v + q * 16;
        // Vertex 2 is the corner opposite vertex 0, so these two span the quad.
        const float* p2 = v + q * 16 + 8;
        fillRect(x + p0[0] * scale, y + p0[1] * scale, x + p2[0] * scale, y + p2[1] * scale, c);
    }
}

// Font units times scale, matching drawText's layout.
float ImageCanvas::textWidth(const char* text, float scale) {
    return float(stb_easy_font_width(const_cast<char*>(text))) * scale;
}

namespace {

// stb calls this once per chunk of output; it appends to the string passed as context.
void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Rounds to nearest after clamping: 0.5 gives 128.
uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::string encodePng(const ImageCanvas& image) {
    std::vector<uint8_t> bytes(image.pixels.size() * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba& p = image.pixels[i];
        // A fully clear pixel carries no colour: zero it so equal pictures
        // give equal files.
        bool clear = toByte(p.a) == 0;
        bytes[i * 4 + 0] = clear ? 0 : toByte(p.r);
        bytes[i * 4 + 1] = clear ? 0 : toByte(p.g);
        bytes[i * 4 + 2] = clear ? 0 : toByte(p.b);
        bytes[i * 4 + 3] = toByte(p.a);
    }
    std::string out;
    stbi_write_png_to_func(appendBytes, &out, image.width, image.height, 4, bytes.data(), image.width * 4);
    return out;
}
