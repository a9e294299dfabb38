// The display images of the heads-up display. Where they go and how they
// turn is fixed by the drawing: meters are 128 x 128 with the dial centre
// at (64, 64); the needles are 64 x 64 and point down (+y) at rotation 0,
// turning clockwise on screen for a positive angle; needles 1 and 5 (and
// their shadows 2 and 6) pivot at (32, 20), the compass pointer 3 and the
// bearing arrow 7 (shadows 4 and 8) at (32, 0); mark 9 (shadow 10) is drawn
// unturned with (32, 20) on the dial centre, moved up by the elevation.

#include <cmath>
#include <cstdio>
#include <string>

#include "image_canvas.h"
#include "media_files.h"

namespace {

const float pi = 3.14159265f;
const Rgba white{1, 1, 1, 1};
const Rgba shadowGray{0.15f, 0.15f, 0.15f, 1};

// Unit direction on screen of a needle turned by `degrees` (clockwise
// positive, 0 pointing down).
void needleDirection(float degrees, float& dx, float& dy) {
    float a = degrees * pi / 180.0f;
    dx = -std::sin(a);
    dy = std::cos(a);
}

void tick(ImageCanvas& image, float degrees, float r0, float r1, float width, Rgba c) {
    float dx, dy;
    needleDirection(degrees, dx, dy);
    image.drawLine(64 + dx * r0, 64 + dy * r0, 64 + dx * r1, 64 + dy * r1, width, c);
}

void label(ImageCanvas& image, float degrees, float r, const char* text, float scale, Rgba c) {
    float dx, dy;
    needleDirection(degrees, dx, dy);
    float w = ImageCanvas::textWidth(text, scale);
    image.drawText(64 + dx * r - w * 0.5f, 64 + dy * r - 3.5f * scale, text, scale, c);
}

// The face every meter shares: a dark disc with a light rim.
ImageCanvas dialFace() {
    ImageCanvas image(128, 128);
    image.fillRing(64, 64, 63, 0, Rgba{0.05f, 0.07f, 0.1f, 0.85f});
    image.fillRing(64, 64, 63, 60, Rgba{0.85f, 0.85f, 0.9f, 1});
    image.fillRing(64, 64, 4, 0, Rgba{0.6f, 0.6f, 0.6f, 1});
    return image;
}

// Speed (long needle, -2.16 degrees per m/s: 0 at the bottom, rising
// anticlockwise) and turn rate (short needle, 180 degrees at rest: the top).
ImageCanvas meterSpeed() {
    ImageCanvas image = dialFace();
    for (int v = 0; v <= 150; v += 10) {
        float a = -2.16f * float(v);
        bool major = v % 30 == 0;
        tick(image, a, major ? 48 : 52, 58, major ? 2.5f : 1.5f, white);
        if (major) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", v);
            label(image, a, 39, text, 1.3f, white);
        }
    }
    for (int k = -4; k <= 4; ++k) {
        tick(image, 180 + 12.0f * float(k), k == 0 ? 18 : 22, 28, k == 0 ? 3 : 1.5f, Rgba{1, 0.75f, 0.2f, 1});
    }
    image.drawText(52, 84, "m/s", 1.2f, white);
    return image;
}

// Altitude: the long needle turns once per 100 m, the short one once per
// 10,000 m; both 0 at the bottom, rising anticlockwise: ten divisions.
ImageCanvas meterAltitude() {
    ImageCanvas image = dialFace();
    for (int k = 0; k < 50; ++k) {
        float a = -7.2f * float(k);
        bool major = k % 5 == 0;
        tick(image, a, major ? 48 : 53, 58, major ? 2.5f : 1.2f, white);
        if (major) {
            char text[4];
            std::snprintf(text, sizeof text, "%d", k / 5);
            label(image, a, 39, text, 1.6f, white);
        }
    }
    image.drawText(54, 80, "ALT", 1.2f, white);
    return image;
}

// Acceleration (short needle: 90 degrees at rest, the left, falling by one
// degree per unit toward the bottom; 1 g shows as 49) and engine (long
// needle: -90 at rest, the right, then -18 ln(1 + 0.01 loudness) further
// anticlockwise).
ImageCanvas meterAcceleration() {
    ImageCanvas image = dialFace();
    Rgba amber{1, 0.75f, 0.2f, 1};
    for (int k = 0; k <= 9; ++k) tick(image, 90 - 10.0f * float(k), k == 0 ? 46 : 52, 58, k == 0 ? 3 : 1.5f, amber);
    for (int g = 1; g <= 1; ++g) tick(image, 90 - 49.0f * float(g), 44, 58, 2.5f, white);
    label(image, 90 - 49, 36, "1G", 1.2f, white);
    const float loudness[] = {0, 100, 1000, 10000, 100000};
    for (float l : loudness) {
        float a = -18 * std::log(1 + 0.01f * l) - 90;
        tick(image, a, l == 0 ? 46 : 50, 58, l == 0 ? 3 : 2, white);
    }
    image.drawText(76, 80, "ENG", 1.2f, white);
    return image;
}

// The fixed ring of the compass: ticks every 30 degrees, a mark at the top
// under the fixed pointer.
ImageCanvas meterCompassRing() {
    ImageCanvas image = dialFace();
    for (int k = 0; k < 36; ++k) {
        bool major = k % 3 == 0;
        tick(image, 10.0f * float(k), major ? 50 : 54, 58, major ? 2.5f : 1.2f, white);
    }
    return image;
}

// The rose, turned by the heading: letters on a clear ground.
ImageCanvas meterCompassRose() {
    ImageCanvas image(128, 128);
    const char* letters[4] = {"N", "E", "S", "W"};
    for (int k = 0; k < 4; ++k) {
        // N at the top (180 degrees), then clockwise round the dial.
        float a = 180 + 90.0f * float(k);
        label(image, a, 36, letters[k], 2.2f, k == 0 ? Rgba{1, 0.3f, 0.25f, 1} : white);
        tick(image, a, 20, 28, 2, white);
    }
    return image;
}

// A needle pivoting at (32, 20): a short tail above, the blade down to the
// given length, a hub on the pivot.
ImageCanvas needle(float length, float width, Rgba blade, Rgba tip) {
    ImageCanvas image(64, 64);
    image.drawLine(32, 12, 32, 20 + length, width, blade);
    image.drawLine(32, 20 + length * 0.75f, 32, 20 + length, width, tip);
    image.fillRing(32, 20, width + 1.5f, 0, blade);
    return image;
}

// The compass's fixed pointer: a thin line from the dial's middle to a
// triangle at the rim, pivot (32, 0).
ImageCanvas compassPointer(Rgba c) {
    ImageCanvas image(64, 64);
    image.drawLine(32, 30, 32, 52, 2, c);
    image.fillTriangle(32, 62, 26, 50, 38, 50, c);
    return image;
}

// The bearing arrow: from the pivot (32, 0) to a head near the rim.
ImageCanvas bearingArrow(Rgba c) {
    ImageCanvas image(64, 64);
    image.drawLine(32, 2, 32, 48, 3, c);
    image.fillTriangle(32, 62, 24, 46, 40, 46, c);
    return image;
}

// The elevation mark: a short bar with a diamond centred on (32, 20).
ImageCanvas elevationMark(Rgba c) {
    ImageCanvas image(64, 64);
    image.drawLine(20, 20, 44, 20, 2, c);
    image.fillTriangle(32, 14, 38, 20, 26, 20, c);
    image.fillTriangle(32, 26, 26, 20, 38, 20, c);
    return image;
}

ImageCanvas roundedBox(int w, int h, Rgba fill, Rgba border) {
    ImageCanvas image(w, h);
    auto box = [&](float inset, Rgba c) {
        image.fillRoundedRect(inset, inset, float(w) - inset, float(h) - inset, 5, c);
    };
    box(1, border);
    box(2.5f, fill);
    return image;
}

ImageCanvas title() {
    ImageCanvas image(256, 64);
    image.fillRect(0, 6, 256, 58, Rgba{0.02f, 0.05f, 0.12f, 0.75f});
    image.fillRect(0, 6, 256, 8, Rgba{0.4f, 0.7f, 1, 1});
    image.fillRect(0, 56, 256, 58, Rgba{0.4f, 0.7f, 1, 1});
    const char* name = "QUORVELLANS";
    float scale = 3.2f;
    float w = ImageCanvas::textWidth(name, scale);
    image.drawText(128 - w * 0.5f + 2, 14 + 2, name, scale, Rgba{0, 0, 0, 0.8f});
    image.drawText(128 - w * 0.5f, 14, name, scale, Rgba{1, 0.85f, 0.35f, 1});
    const char* sub = "chips, hinges and a land to drive";
    float sw = ImageCanvas::textWidth(sub, 1.2f);
    image.drawText(128 - sw * 0.5f, 44, sub, 1.2f, Rgba{0.85f, 0.9f, 1, 1});
    return image;
}

// Corner brackets for the four screen corners: each 16 x 16 quarter holds
// the bracket of the corner it is drawn in.
ImageCanvas edges() {
    ImageCanvas image(32, 32);
    Rgba c{0.85f, 0.9f, 1, 0.9f};
    image.fillRect(1, 1, 14, 3, c);
    image.fillRect(1, 1, 3, 14, c);
    image.fillRect(18, 1, 31, 3, c);
    image.fillRect(29, 1, 31, 14, c);
    image.fillRect(1, 29, 14, 31, c);
    image.fillRect(1, 18, 3, 31, c);
    image.fillRect(18, 29, 31, 31, c);
    image.fillRect(29, 18, 31, 31, c);
    return image;
}

ImageCanvas ccdFrame() {
    ImageCanvas image(64, 64);
    Rgba c{0.85f, 0.9f, 1, 1};
    image.fillRect(0, 0, 64, 2, c);
    image.fillRect(0, 62, 64, 64, c);
    image.fillRect(0, 0, 2, 64, c);
    image.fillRect(62, 0, 64, 64, c);
    // Small ticks marking the middle of each side.
    image.fillRect(31, 2, 33, 6, c);
    image.fillRect(31, 58, 33, 62, c);
    image.fillRect(2, 31, 6, 33, c);
    image.fillRect(58, 31, 62, 33, c);
    return image;
}

ImageCanvas checkpointSign() {
    ImageCanvas image = roundedBox(128, 128, Rgba{0.05f, 0.1f, 0.25f, 0.85f}, Rgba{0.4f, 0.7f, 1, 1});
    image.fillRing(64, 54, 34, 26, Rgba{0.1f, 0.5f, 1, 1});
    image.fillRing(64, 54, 34, 31, Rgba{0.8f, 0.9f, 1, 1});
    image.drawLine(56, 40, 56, 72, 3, white);
    image.fillTriangle(56, 40, 78, 47, 56, 54, Rgba{1, 0.3f, 0.25f, 1});
    float w = ImageCanvas::textWidth("COURSE", 2);
    image.drawText(64 - w * 0.5f, 100, "COURSE", 2, white);
    return image;
}

}  // namespace

void makeHudImages(MediaFileList& out) {
    auto add = [&](const char* name, const ImageCanvas& image) {
        out.push_back({std::string("Resources/") + name, encodePng(image)});
    };
    Rgba red{1, 0.3f, 0.2f, 1};
    Rgba amber{1, 0.8f, 0.25f, 1};
    Rgba green{0.3f, 1, 0.4f, 1};
    Rgba cyan{0.3f, 0.9f, 1, 1};
    add("Meter1.png", meterSpeed());
    add("Meter2.png", meterAltitude());
    add("Meter3.png", meterAcceleration());
    add("Meter4.png", meterCompassRing());
    add("Meter5.png", meterCompassRose());
    add("Stick1.png", needle(40, 2.5f, white, red));
    add("Stick2.png", needle(40, 2.5f, shadowGray, shadowGray));
    add("Stick3.png", compassPointer(white));
    add("Stick4.png", compassPointer(shadowGray));
    add("Stick5.png", needle(28, 4, amber, amber));
    add("Stick6.png", needle(28, 4, shadowGray, shadowGray));
    add("Stick7.png", bearingArrow(green));
    add("Stick8.png", bearingArrow(shadowGray));
    add("Stick9.png", elevationMark(cyan));
    add("Stick10.png", elevationMark(shadowGray));
    add("Title.png", title());
    add("State.png", roundedBox(32, 32, Rgba{0.05f, 0.1f, 0.2f, 0.8f}, Rgba{0.5f, 0.7f, 1, 1}));
    add("State2.png", roundedBox(64, 32, Rgba{0.25f, 0.05f, 0.05f, 0.8f}, Rgba{1, 0.5f, 0.4f, 1}));
    add("ViewState.png", roundedBox(32, 32, Rgba{0.05f, 0.2f, 0.1f, 0.8f}, Rgba{0.5f, 1, 0.6f, 1}));
    add("Edge.png", edges());
    add("CCD.png", ccdFrame());
    add("CheckPoint.png", checkpointSign());
}
