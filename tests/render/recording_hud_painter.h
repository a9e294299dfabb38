/*
 * Implements HudPainter by storing each drawText and drawImage call as a value in texts or images
 * and counting begin and end calls, so a test compares the display against tables of expected
 * calls. textWidth is the only override that returns data, and the display's centring and right
 * alignment are computed from it. clear() empties both lists but keeps the counters, while textsOf
 * and imagesOf filter the calls in drawing order.
 */
#pragma once
// A painter that writes down every image and text the display asks for, so
// that a test states the display as a table. Text widths are 7 pixels per
// byte (14 in the big font), which keeps centred and right-aligned positions
// easy to work out.

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "render/hud_painter.h"

struct TextCall {
    HudFont font;
    float x, y;
    D3DCOLOR colour;
    std::string text;
    // Defaulted equality compares all five fields exactly, floats included, so expected positions
    // must be exact.
    friend bool operator==(const TextCall&, const TextCall&) = default;
};

// gtest finds these PrintTo overloads to print a failed comparison readably.
inline void PrintTo(const TextCall& c, std::ostream* out) {
    *out << "{font " << int(c.font) << ", " << c.x << ", " << c.y << ", 0x" << std::hex << c.colour << std::dec
         << ", \"" << c.text << "\"}";
}

struct ImageCall {
    HudImage image;
    // Each optional records whether the caller passed a null pointer or a value.
    std::optional<SpriteRect> source;
    std::optional<SpriteVector> scaling;
    std::optional<SpriteVector> centre;
    float rotation;  // radians
    SpriteVector at;
    D3DCOLOR colour;
    // 0.017453292 is pi / 180, so the radians are shown as degrees when printed.
    float degrees() const { return rotation / 0.017453292f; }
};

inline void PrintTo(const ImageCall& c, std::ostream* out) {
    *out << "{" << hudImageFileNames[c.image] << " at " << c.at.x << "," << c.at.y << " turn " << c.degrees()
         << " colour 0x" << std::hex << c.colour << std::dec << "}";
}

class RecordingHudPainter : public HudPainter {
public:
    std::vector<TextCall> texts;
    std::vector<ImageCall> images;
    int imageBegins = 0, imageEnds = 0, textBegins = 0, textEnds = 0;

    void beginImages() override { ++imageBegins; }
    void endImages() override { ++imageEnds; }
    void drawImage(HudImage image, const SpriteRect* source, const SpriteVector* scaling, const SpriteVector* centre,
                   float rotation, SpriteVector at, D3DCOLOR colour) override {
        // The pointed-to values are copied into the optionals, so a record does not depend on the
        // caller's storage.
        ImageCall c{image, {}, {}, {}, rotation, at, colour};
        if (source) c.source = *source;
        if (scaling) c.scaling = *scaling;
        if (centre) c.centre = *centre;
        images.push_back(c);
    }
    void beginText() override { ++textBegins; }
    void endText() override { ++textEnds; }
    void drawText(HudFont font, float x, float y, D3DCOLOR colour, const char* text) override {
        // The text is copied into a std::string at once, so later changes to the caller's buffer
        // do not alter the record.
        texts.push_back({font, x, y, colour, text});
    }
    int textWidth(HudFont font, const char* text) override {
        // Big-font text is twice as wide, 14 pixels a byte against 7 for the others: "READY" is 35
        // pixels.
        return static_cast<int>(std::strlen(text)) * (font == HudFont::bigHud ? 14 : 7);
    }

    void clear() {
        texts.clear();
        images.clear();
    }
    // The calls that draw this text, in order.
    std::vector<TextCall> textsOf(const std::string& text) const {
        std::vector<TextCall> out;
        for (const TextCall& c : texts)
            if (c.text == text) out.push_back(c);
        return out;
    }
    std::vector<ImageCall> imagesOf(HudImage image) const {
        std::vector<ImageCall> out;
        for (const ImageCall& c : images)
            if (c.image == image) out.push_back(c);
        return out;
    }
};
