/*
 * Paints each texture the mesh generators name, chosen by its file name: makeMeshTexture matches
 * the name against a fixed list and builds the picture from a few shared recipes (noisy panels,
 * wheels, soft puffs, tileable ground noise, the sky side), then draws per-name marks over it.
 * Every recipe that uses noise makes its own MediaRandom from a fixed seed, so a name gives the
 * same pixels on every run. A name outside the list gives an empty 0 x 0 canvas.
 */
#include "mesh_textures.h"

#include <algorithm>
#include <cmath>

#include "media_random.h"

namespace {

const float pi = 3.14159265f;

Rgba gray(float v, float a = 1) { return {v, v, v, a}; }

// A panel face: light field, a darker border, and a dark bar along the
// bottom rows, which the box mapping puts on the hinge edge (z = -0.3).
ImageCanvas panelTexture(float field, uint32_t seed) {
    ImageCanvas image(64, 64, gray(field));
    MediaRandom random(seed);
    // Random numbers are drawn row by row, one per pixel, so changing the loop order or the
    // picture size changes every pixel after that point.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            float n = random.range(-0.025f, 0.025f);
            Rgba& p = image.at(x, y);
            p.r = p.g = p.b = std::clamp(field + n, 0.0f, 1.0f);
        }
    }
    // The top, left and right borders are 3 pixels wide; the 8-row hinge bar is drawn last, so it
    // covers the bottom ends of the side borders.
    image.fillRect(0, 0, 64, 3, gray(0.55f));
    image.fillRect(0, 0, 3, 64, gray(0.55f));
    image.fillRect(61, 0, 64, 64, gray(0.55f));
    image.fillRect(0, 56, 64, 64, gray(0.35f));  // hinge edge
    return image;
}

// A wheel face: rim, tyre ring and spokes; `blurred` smears the spokes round
// the hub as a fast-turning wheel looks.
ImageCanvas wheelTexture(int spokes, bool blurred, float hub) {
    ImageCanvas image(64, 64, gray(0.2f));
    const float c = 32;
    // Each disc covers the one before it inside its radius: the tyre ring is what stays visible
    // between radius 24 and 32.
    image.fillRing(c, c, 32, 0, gray(0.15f));
    image.fillRing(c, c, 24, 0, gray(0.9f));
    // In the blurred band, alpha is 0.35 x spokes / 6, so 5 spokes give about 0.29 and 3 spokes
    // give 0.175.
    if (!blurred) {
        for (int s = 0; s < spokes; ++s) {
            // Spokes are evenly spaced (72 degrees apart for 5) and 22 long, so they stop inside
            // the rim disc of radius 24.
            float a = 2 * pi * float(s) / float(spokes);
            image.drawLine(c, c, c + 22 * std::cos(a), c + 22 * std::sin(a), 4.5f, gray(0.45f));
        }
    } else {
        // The spokes averaged over the angle: a grey band.
        image.fillRing(c, c, 22, 6, gray(0.45f, 0.35f * float(spokes) / 6.0f));
        image.fillRing(c, c, 23, 21, gray(0.6f, 0.6f));
    }
    // The hub is drawn after the spokes and covers their inner ends; its shade tells the two wheel
    // kinds apart (0.7 against 0.35).
    image.fillRing(c, c, 7, 0, gray(hub));
    image.fillRing(c, c, 2.5f, 0, gray(0.1f));
    return image;
}

// A soft round puff: alpha falls off from the centre; `grain` adds seeded
// speckle so it does not look flat.
ImageCanvas softPuff(Rgba centre, Rgba rim, float grain, uint32_t seed) {
    ImageCanvas image(64, 64);
    MediaRandom random(seed);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // dx and dy run from -1 to 1 across the picture, measured from pixel centres, so r
            // reaches 1 at the middle of each edge.
            float dx = (float(x) + 0.5f - 32) / 32, dy = (float(y) + 0.5f - 32) / 32;
            float r = std::sqrt(dx * dx + dy * dy);
            float t = std::clamp(r, 0.0f, 1.0f);
            // Pixels at r >= 1, such as the corners, get fall 0 and so stay fully clear.
            float fall = std::clamp(1 - r, 0.0f, 1.0f);
            // A number is drawn even when grain is 0, so every puff uses up the same part of its
            // sequence.
            float speckle = 1 + grain * random.range(-1, 1);
            Rgba& p = image.at(x, y);
            p.r = centre.r + (rim.r - centre.r) * t;
            p.g = centre.g + (rim.g - centre.g) * t;
            p.b = centre.b + (rim.b - centre.b) * t;
            // Alpha is the smoothstep of fall: at r = 0.5, fall is 0.5 and alpha is 0.5 x speckle
            // x centre.a. The rim colour's alpha is never read.
            p.a = std::clamp(fall * fall * (3 - 2 * fall) * speckle, 0.0f, 1.0f) * centre.a;
        }
    }
    return image;
}

// Land ground: seeded value noise over a base colour, alpha kept high.
ImageCanvas groundTexture(Rgba base, float variation, float alpha, uint32_t seed) {
    ImageCanvas image(128, 128);
    MediaRandom random(seed);
    float coarse[9][9];
    // All 81 coarse values are drawn first, which fixes where the per-pixel fine noise starts in
    // the sequence.
    for (auto& row : coarse) {
        for (float& v : row) v = random.range(-1, 1);
    }
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Tileable: the coarse grid wraps at 8 cells.
            float fx = float(x) / 16.0f, fy = float(y) / 16.0f;
            // fx runs from 0 to about 7.94 and the cell index wraps at 8. At x = 120, fx is 7.5,
            // which blends cells 7 and 0 equally, so the right edge meets the left edge.
            int ix = int(fx), iy = int(fy);
            float tx = fx - float(ix), ty = fy - float(iy);
            auto cell = [&](int i, int j) { return coarse[j % 8][i % 8]; };
            float v = (cell(ix, iy) * (1 - tx) + cell(ix + 1, iy) * tx) * (1 - ty) +
                      (cell(ix, iy + 1) * (1 - tx) + cell(ix + 1, iy + 1) * tx) * ty;
            float fine = random.range(-1, 1);
            // v and fine lie in [-1, 1), so k stays within 1 plus or minus variation. For grass
            // that is 0.75 to 1.25, and each channel is clamped afterwards.
            float k = 1 + variation * (0.7f * v + 0.3f * fine);
            image.at(x, y) = {std::clamp(base.r * k, 0.0f, 1.0f), std::clamp(base.g * k, 0.0f, 1.0f),
                              std::clamp(base.b * k, 0.0f, 1.0f), alpha};
        }
    }
    return image;
}

// One side of the sky: deep blue at the top to a pale horizon at the middle
// row, ground haze below it.
ImageCanvas skySide() {
    ImageCanvas image(128, 128);
    MediaRandom random(71);
    for (int y = 0; y < 128; ++y) {
        float t = (float(y) + 0.5f) / 128.0f;  // 0 top, 1 bottom
        Rgba c;
        // At the top row the colour is about (0.25, 0.45, 0.85), which is sky_top's fill, and at
        // the bottom it is about (0.45, 0.55, 0.5), which is sky_bottom's fill.
        if (t < 0.5f) {
            float k = t / 0.5f;
            c = {0.25f + 0.55f * k, 0.45f + 0.45f * k, 0.85f + 0.13f * k, 1};
        } else {
            float k = (t - 0.5f) / 0.5f;
            c = {0.8f - 0.35f * k, 0.88f - 0.33f * k, 0.95f - 0.45f * k, 1};
        }
        for (int x = 0; x < 128; ++x) image.at(x, y) = c;
    }
    // A few soft clouds above the horizon.
    for (int i = 0; i < 6; ++i) {
        // Cloud centres sit in rows 30 to 56, above the horizon at row 64. Each cloud is five
        // overlapping discs of alpha 0.35, so the overlaps come out whiter.
        float cx = random.range(8, 120), cy = random.range(30, 56);
        for (int k = 0; k < 5; ++k) {
            image.fillRing(cx + random.range(-10, 10), cy + random.range(-3, 3), random.range(4, 8), 0,
                           Rgba{1, 1, 1, 0.35f});
        }
    }
    return image;
}

}  // namespace

ImageCanvas makeMeshTexture(const std::string& name) {
    // Each panel kind has its own seed, so no two of them share a noise pattern.
    if (name == "chip.png") return panelTexture(0.92f, 11);
    if (name == "core.png") {
        ImageCanvas image = panelTexture(0.95f, 12);
        // A ring and a cross on top: the core stands out among the chips.
        image.fillRing(32, 30, 18, 14, gray(0.3f));
        image.drawLine(32, 16, 32, 44, 3, gray(0.3f));
        image.drawLine(18, 30, 46, 30, 3, gray(0.3f));
        return image;
    }
    if (name == "rudder.png") {
        ImageCanvas image = panelTexture(0.9f, 13);
        // Vertical hinge: an arrow swinging left and right.
        image.drawLine(12, 30, 52, 30, 3, gray(0.35f));
        image.fillTriangle(8, 30, 18, 23, 18, 37, gray(0.35f));
        image.fillTriangle(56, 30, 46, 23, 46, 37, gray(0.35f));
        return image;
    }
    if (name == "trim.png") {
        ImageCanvas image = panelTexture(0.9f, 14);
        // Outward hinge: stripes parallel to the hinge edge.
        for (int i = 0; i < 4; ++i) image.fillRect(8, 12 + 10 * float(i), 56, 15 + 10 * float(i), gray(0.5f));
        return image;
    }
    if (name == "weight.png") {
        ImageCanvas image = panelTexture(0.8f, 15);
        // Starting at i = -64 lets the diagonals cover the whole square; the parts that fall
        // outside the picture are ignored by blend.
        for (int i = -64; i < 64; i += 10) image.drawLine(float(i), 64, float(i) + 64, 0, 3, gray(0.35f));
        return image;
    }
    if (name == "arm.png") {
        ImageCanvas image = panelTexture(0.85f, 16);
        image.fillRing(32, 30, 16, 12, gray(0.25f));
        image.fillRing(32, 30, 4, 0, gray(0.25f));
        return image;
    }
    if (name == "cowl.png") {
        ImageCanvas image(64, 64, gray(0.97f));
        image.fillRect(0, 0, 64, 2, gray(0.8f));
        image.fillRect(0, 62, 64, 64, gray(0.8f));
        return image;
    }
    if (name == "frame.png") {
        ImageCanvas image(64, 64, gray(0.85f));
        // Stripes 2 wide every 8 pixels give eight stripes. The tyre below uses 3-wide dark
        // stripes on the same spacing.
        for (int i = 0; i < 64; i += 8) image.fillRect(float(i), 0, float(i) + 2, 64, gray(0.6f));
        return image;
    }
    if (name == "wheel.png") return wheelTexture(5, false, 0.7f);
    if (name == "wheel2.png") return wheelTexture(5, true, 0.7f);
    if (name == "nwheel.png") return wheelTexture(3, false, 0.35f);
    if (name == "nwheel2.png") return wheelTexture(3, true, 0.35f);
    if (name == "tyre.png") {
        ImageCanvas image(64, 64, gray(0.16f));
        for (int i = 0; i < 64; i += 8) image.fillRect(float(i), 0, float(i) + 3, 64, gray(0.08f));
        return image;
    }
    if (name == "jet.png") {
        ImageCanvas image(64, 64, gray(0.75f));
        image.fillRing(32, 32, 30, 26, gray(0.45f));
        image.fillRing(32, 32, 14, 0, gray(0.25f));
        for (int s = 0; s < 8; ++s) {
            float a = 2 * pi * float(s) / 8;
            image.drawLine(32 + 14 * std::cos(a), 32 + 14 * std::sin(a), 32 + 26 * std::cos(a),
                           32 + 26 * std::sin(a), 2, gray(0.4f));
        }
        return image;
    }
    if (name == "fire.png") return softPuff({1, 0.95f, 0.7f, 1}, {1, 0.4f, 0.05f, 1}, 0.15f, 21);
    if (name == "dust.png") return softPuff({0.75f, 0.65f, 0.5f, 1}, {0.6f, 0.5f, 0.4f, 1}, 0.35f, 22);
    if (name == "splash.png") return softPuff({1, 1, 1, 1}, {0.85f, 0.92f, 1, 1}, 0.5f, 23);
    if (name == "smoke.png") return softPuff({0.85f, 0.85f, 0.85f, 1}, {0.6f, 0.6f, 0.6f, 1}, 0.3f, 24);
    if (name == "explosion.png") return softPuff({1, 0.9f, 0.5f, 1}, {0.9f, 0.25f, 0.05f, 1}, 0.4f, 25);
    if (name == "explosion2.png") return softPuff({1, 1, 0.9f, 1}, {1, 0.7f, 0.2f, 1}, 0.6f, 26);
    if (name == "bullet.png") return softPuff({1, 1, 1, 1}, {1, 1, 1, 1}, 0.0f, 27);
    if (name == "water.png") {
        ImageCanvas image = groundTexture({0.55f, 0.7f, 0.85f, 1}, 0.12f, 1.0f, 31);
        return image;
    }
    if (name == "sky_side.png") return skySide();
    if (name == "sky_top.png") {
        ImageCanvas image(64, 64, Rgba{0.25f, 0.45f, 0.85f, 1});
        return image;
    }
    if (name == "sky_bottom.png") {
        ImageCanvas image(64, 64, Rgba{0.45f, 0.55f, 0.5f, 1});
        return image;
    }
    if (name == "land_grass.png") return groundTexture({0.42f, 0.62f, 0.3f, 1}, 0.25f, 1.0f, 41);
    if (name == "land_road.png") {
        ImageCanvas image = groundTexture({0.5f, 0.5f, 0.52f, 1}, 0.1f, 1.0f, 42);
        // Lane dashes every half tile.
        image.fillRect(61, 8, 67, 56, Rgba{0.95f, 0.95f, 0.85f, 1});
        image.fillRect(61, 72, 67, 120, Rgba{0.95f, 0.95f, 0.85f, 1});
        return image;
    }
    // Ice is the only ground texture whose alpha is below 1.
    if (name == "land_ice.png") return groundTexture({0.8f, 0.9f, 1.0f, 1}, 0.08f, 0.9f, 43);
    // An unknown name gives a 0 x 0 canvas rather than an error.
    return ImageCanvas(0, 0);
}
