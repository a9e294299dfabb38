// The display images as the drawing places and turns them: needles point
// down at rotation 0 from their pivots, the meters are marked where the
// needles rest, the corner image holds one bracket per quarter, the camera
// frame is clear inside.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <ostream>
#include <string>
#include <vector>

#include "media_paths.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    explicit Picture(const char* name) {
        int n = 0;
        unsigned char* pixels = stbi_load(resourcePath(name).c_str(), &width, &height, &n, 4);
        EXPECT_NE(pixels, nullptr) << name;
        if (pixels != nullptr) {
            rgba.assign(pixels, pixels + size_t(width) * height * 4);
            stbi_image_free(pixels);
        }
    }
    int alpha(int x, int y) const { return rgba.empty() ? 0 : rgba[(size_t(y) * width + x) * 4 + 3]; }
    int brightness(int x, int y) const {
        if (rgba.empty()) return 0;
        size_t i = (size_t(y) * width + x) * 4;
        return (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3;
    }
};

struct Probe {
    const char* image;
    int x, y;
    bool opaque;  // alpha >= 128, else alpha < 32
    const char* why;
};

const Probe probes[] = {
    // Needles 1 and 5 hang down from (32, 20); nothing above the short tail.
    {"Stick1.png", 32, 20, true, "hub on the pivot"},
    {"Stick1.png", 32, 50, true, "blade below the pivot"},
    {"Stick1.png", 32, 6, false, "no blade above"},
    {"Stick1.png", 12, 40, false, "thin"},
    {"Stick5.png", 32, 20, true, "hub on the pivot"},
    {"Stick5.png", 32, 40, true, "blade below the pivot"},
    {"Stick5.png", 32, 58, false, "shorter than needle 1"},
    {"Stick5.png", 32, 6, false, "no blade above"},
    // The pointer and the arrow hang from (32, 0).
    {"Stick3.png", 32, 56, true, "pointer tip toward the rim"},
    {"Stick3.png", 32, 10, false, "clear near the dial centre"},
    {"Stick7.png", 32, 4, true, "arrow starts at the pivot"},
    {"Stick7.png", 32, 56, true, "arrow head toward the rim"},
    {"Stick7.png", 10, 30, false, "thin"},
    // The elevation mark is centred on (32, 20).
    {"Stick9.png", 32, 20, true, "mark centre"},
    {"Stick9.png", 32, 40, false, "only a mark"},
    // Dial centres at (64, 64).
    {"Meter1.png", 64, 64, true, "dial centre"},
    {"Meter4.png", 64, 64, true, "dial centre"},
    // The four screen corners.
    {"Edge.png", 2, 2, true, "top-left bracket"},
    {"Edge.png", 29, 2, true, "top-right bracket"},
    {"Edge.png", 2, 29, true, "bottom-left bracket"},
    {"Edge.png", 29, 29, true, "bottom-right bracket"},
    {"Edge.png", 8, 8, false, "open inside"},
    {"Edge.png", 24, 24, false, "open inside"},
    // The camera frame: a border, clear where the small view shows.
    {"CCD.png", 0, 32, true, "frame"},
    {"CCD.png", 63, 20, true, "frame"},
    {"CCD.png", 32, 32, false, "clear inside"},
    {"CCD.png", 20, 45, false, "clear inside"},
};

void PrintTo(const Probe& p, std::ostream* os) { *os << p.image << " (" << p.x << ", " << p.y << ")"; }

class HudProbe : public ::testing::TestWithParam<Probe> {};

}  // namespace

TEST_P(HudProbe, PixelIsWhereThePlacementNeedsIt) {
    const Probe& p = GetParam();
    Picture picture(p.image);
    if (p.opaque) {
        EXPECT_GE(picture.alpha(p.x, p.y), 128) << p.image << ": " << p.why;
    } else {
        EXPECT_LT(picture.alpha(p.x, p.y), 32) << p.image << ": " << p.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, HudProbe, ::testing::ValuesIn(probes),
                         [](const ::testing::TestParamInfo<Probe>& info) {
                             std::string n = info.param.image;
                             n = n.substr(0, n.find('.')) + "_" + std::to_string(info.param.x) + "_" +
                                 std::to_string(info.param.y);
                             return n;
                         });

// Each shadow is its needle's shape in dark grey: the same coverage, dark
// colour, so drawn 1 to 3 pixels off it reads as a shadow.
TEST(HudImages, ShadowsMatchTheirNeedlesInShape) {
    const char* pairs[][2] = {{"Stick1.png", "Stick2.png"}, {"Stick3.png", "Stick4.png"},
                              {"Stick5.png", "Stick6.png"}, {"Stick7.png", "Stick8.png"},
                              {"Stick9.png", "Stick10.png"}};
    for (const auto& pair : pairs) {
        Picture needle(pair[0]), shadow(pair[1]);
        ASSERT_EQ(needle.rgba.size(), shadow.rgba.size());
        int covered = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(needle.alpha(x, y), shadow.alpha(x, y)) << pair[1] << " at " << x << "," << y;
                if (shadow.alpha(x, y) > 128) {
                    ++covered;
                    EXPECT_LT(shadow.brightness(x, y), 80) << pair[1];
                }
            }
        }
        EXPECT_GT(covered, 20) << pair[1];
    }
}

// The dials are marked where the needles rest: speed 0 at the bottom and
// turn 180 degrees at the top of meter 1; acceleration (90 degrees) at the
// left and the engine's rest (-90) at the right of meter 3. A mark is a
// light pixel on the dark face.
TEST(HudImages, DialsAreMarkedWhereTheNeedlesRest) {
    struct Mark {
        const char* image;
        int x, y;
        const char* why;
    };
    const Mark marks[] = {{"Meter1.png", 64, 64 + 54, "speed 0"},
                          {"Meter1.png", 64, 64 - 25, "turn rate 0"},
                          {"Meter2.png", 64, 64 + 54, "altitude 0"},
                          {"Meter3.png", 64 - 54, 64, "acceleration 0"},
                          {"Meter3.png", 64 + 54, 64, "engine at rest"},
                          {"Meter4.png", 64, 64 - 55, "heading mark under the pointer"}};
    for (const Mark& m : marks) {
        Picture picture(m.image);
        EXPECT_GE(picture.alpha(m.x, m.y), 200) << m.image << ": " << m.why;
        EXPECT_GE(picture.brightness(m.x, m.y), 150) << m.image << ": " << m.why;
    }
    // Between the marks the face is dark: the marks are not a light disc.
    Picture speed("Meter1.png");
    EXPECT_LT(speed.brightness(64 + 20, 64 + 20), 80);
}
