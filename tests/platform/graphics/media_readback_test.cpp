// Meshes, the sprite and the fonts drawn by the OpenGL device on a real
// (offscreen) context and read back: the pixels the game's pictures depend on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl_test_window.h"
#include "platform/graphics/gl_render_device.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/image_texture.h"
#include "platform/graphics/sprite.h"
#include "platform/graphics/texture_font.h"

namespace {

constexpr int W = GlTestWindow::width;
constexpr int H = GlTestWindow::height;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[y * W + x]; }
};

Picture readBack(GlRenderDevice& device) {
    Picture picture;
    SurfaceHandle surface;
    D3DLOCKED_RECT locked;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return picture;
    if (device.LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = locked.bits + y * locked.pitch + x * 4;
                picture.pixels.push_back({p[2], p[1], p[0]});
            }
        device.UnlockRect(surface);
    }
    device.ReleaseSurface(surface);
    return picture;
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(Rgb c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

// The camera at the origin looking along +z, 90 degrees up and down, near
// plane 1, far plane 100; white ambient light and no light, so a mesh shows
// its material's ambient colour (equal to its diffuse colour after loading).
void sceneCamera(GlRenderDevice& device) {
    const float aspect = static_cast<float>(W) / H;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float projection[16] = {1.0f / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, 100.0f / 99.0f, 1,
                                  0, 0, -100.0f / 99.0f, 0};
    device.SetTransform(D3DTS_WORLD, identity);
    device.SetTransform(D3DTS_VIEW, identity);
    device.SetTransform(D3DTS_PROJECTION, projection);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.LightEnable(0, false);
    device.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
}

struct Frame {
    // The window, and with it the GL context, comes before the device: the
    // device sets its whole state up in that context as it is made.
    bool windowOpen = GlTestWindow::get() != nullptr;
    GlRenderDevice device{W, H};
    explicit Frame(D3DCOLOR background = 0xFF000000) {
        EXPECT_TRUE(windowOpen);
        device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        device.BeginScene();
    }
    Picture finish() {
        device.EndScene();
        return readBack(device);
    }
};

const char* const overlapPath = QV_FIXTURES "/meshes/overlap_text.x";

// Two squares over the whole view: the file's first material is blue at
// alpha 0.5 on the near one, its second opaque red on the far one. Drawn
// opaque first, the blue blends over the red; the other way round, the near
// blue would hide the red from the depth test.
TEST(MediaReadBack, OpaqueSubsetsBeforeTranslucentOnes) {
    Frame frame;
    sceneCamera(frame.device);
    frame.device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    frame.device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    frame.device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    MeshAsset mesh;
    ASSERT_EQ(mesh.load(&frame.device, overlapPath), 0) << mesh.lastError;
    ASSERT_EQ(mesh.acquireDeviceCopy(), 0);
    ASSERT_EQ(mesh.draw(true, true), 0);
    Picture picture = frame.finish();
    const Rgb got = picture.at(W / 2, H / 2);
    EXPECT_TRUE(near(got, {128, 0, 128}, 3)) << show(got);
    mesh.unload();
}

// The chip drawing tints a shared mesh by rewriting its first material.
TEST(MediaReadBack, RecolouredMaterialZeroShowsAtTheNextDraw) {
    Frame frame;
    sceneCamera(frame.device);
    MeshAsset mesh;
    ASSERT_EQ(mesh.load(&frame.device, overlapPath), 0) << mesh.lastError;
    ASSERT_EQ(mesh.acquireDeviceCopy(), 0);
    MeshMaterial& m = mesh.material(0);
    const float green[4] = {0, 1, 0, 1};
    memcpy(m.diffuse, green, sizeof green);
    memcpy(m.ambient, green, sizeof green);
    ASSERT_EQ(mesh.draw(true, true), 0);
    Picture picture = frame.finish();
    EXPECT_TRUE(near(picture.at(W / 2, H / 2), {0, 255, 0}, 2)) << show(picture.at(W / 2, H / 2));
    mesh.unload();
}

struct SpriteFrame : Frame {
    Sprite sprite;
    ImageTexture quarters, needle;
    SpriteFrame() {
        EXPECT_EQ(createTextureFromFile(device, QV_FIXTURES "/images/quarters.png", &quarters), 0);
        EXPECT_EQ(createTextureFromFile(device, QV_FIXTURES "/images/needle.png", &needle), 0);
        EXPECT_EQ(sprite.create(&device), 0);
        sprite.Begin();
    }
    Picture finishSprites() {
        sprite.End();
        Picture p = finish();
        sprite.release();
        return p;
    }
};

const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0};

// Texel for pixel: the quarter edges fall between the same two pixels.
TEST(MediaReadBack, SpriteDrawsAnImageOneToOne) {
    SpriteFrame frame;
    const SpriteVector at{10, 20};
    frame.sprite.Draw(frame.quarters, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF);
    Picture p = frame.finishSprites();
    struct Probe {
        int x, y;
        Rgb colour;
    } probes[] = {
        {10, 20, red},  {25, 35, red},   {26, 20, green}, {41, 35, green}, {10, 36, blue},
        {25, 51, blue}, {9, 20, black},  {42, 20, black}, {10, 19, black}, {10, 52, black},
        // White at alpha 0x80 blended over black.
        {26, 36, {128, 128, 128}},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(near(p.at(probe.x, probe.y), probe.colour, 1))
            << probe.x << "," << probe.y << ": " << show(p.at(probe.x, probe.y));
}

// As the screen corners are drawn: each 16 x 16 quarter of a 32 x 32 image
// in its own corner of the view.
TEST(MediaReadBack, SpriteDrawsFourSourceQuartersToTheCorners) {
    SpriteFrame frame;
    const float w = W, h = H;
    struct Piece {
        SpriteRect source;
        SpriteVector at;
        int probeX, probeY;
        Rgb colour;
    } pieces[] = {
        {{0, 0, 16, 16}, {0, 0}, 0, 0, red},
        {{0, 16, 16, 32}, {0, h - 16}, 0, H - 1, blue},
        {{16, 0, 32, 16}, {w - 16, 0}, W - 1, 0, green},
        {{16, 16, 32, 32}, {w - 16, h - 16}, W - 1, H - 1, {128, 128, 128}},
    };
    for (const Piece& piece : pieces)
        frame.sprite.Draw(frame.quarters, &piece.source, nullptr, nullptr, 0, &piece.at, 0xFFFFFFFF);
    Picture p = frame.finishSprites();
    for (const Piece& piece : pieces) {
        // The corner pixel and the quarter's inner corner pixel.
        const int innerX = piece.probeX == 0 ? 15 : W - 16, innerY = piece.probeY == 0 ? 15 : H - 16;
        EXPECT_TRUE(near(p.at(piece.probeX, piece.probeY), piece.colour, 1)) << show(p.at(piece.probeX, piece.probeY));
        EXPECT_TRUE(near(p.at(innerX, innerY), piece.colour, 1)) << show(p.at(innerX, innerY));
        const int outX = piece.probeX == 0 ? 16 : W - 17;
        EXPECT_TRUE(near(p.at(outX, innerY), black, 1)) << show(p.at(outX, innerY));
    }
}

// The needle image is a white bar along rows 13-16 from x 24 to its right
// edge; at scaling 0.75 about centre (24, 15) the point (44, 15) of the
// image is (9, -3.75) from the centre. Turned by 0, 90 and 180 degrees
// (clockwise on the screen) and moved by (60, 40) it lands at the worked
// positions; four pixels across the bar the screen stays dark.
TEST(MediaReadBack, SpriteNeedleTurnsClockwiseAboutItsCentre) {
    struct Case {
        float degrees;
        float onX, onY;    // the worked position of image point (44, 15)
        int offX, offY;    // a pixel beside the bar
    } cases[] = {
        {0, 93, 51.25f, 93, 55},
        {90, 87.75f, 64, 91, 64},
        {180, 75, 58.75f, 75, 62},
    };
    for (const Case& c : cases) {
        SpriteFrame frame;
        const SpriteVector scaling{0.75f, 0.75f}, centre{24, 15}, at{60, 40};
        frame.sprite.Draw(frame.needle, nullptr, &scaling, &centre, c.degrees * 0.017453292f, &at, 0xFFFFFFFF);
        Picture p = frame.finishSprites();
        const Rgb on = p.at(static_cast<int>(c.onX), static_cast<int>(c.onY));
        EXPECT_GT(on.r, 200) << c.degrees << ": " << show(on);
        const Rgb off = p.at(c.offX, c.offY);
        EXPECT_LT(off.r, 40) << c.degrees << ": " << show(off);
    }
}

struct TextFrame : Frame {
    TextureFont font;
    TextFrame(uint32_t flags, D3DCOLOR background) : Frame(background), font("Arial", 9, flags) {
        EXPECT_EQ(font.buildGlyphTexture(&device), 0);
        EXPECT_EQ(font.acquireDeviceResources(), 0);
    }
    Picture finishText() {
        Picture p = finish();
        font.releaseDeviceResources();
        font.dropGlyphTexture();
        return p;
    }
};

// Alpha-tested, unblended text: every pixel is the text colour or untouched.
TEST(MediaReadBack, RedHudTextIsPureRedOrBackground) {
    TextFrame frame(fontBold, 0xFF404040);
    ASSERT_EQ(frame.font.drawScreenText(4, 4, 0xFFFF0000, "Script Error  3:x [ a$ ]"), 0);
    ASSERT_EQ(frame.font.drawScreenText(4, 30, 0xFFFF0000, "READY 041.13 %06.2f"), 0);
    Picture p = frame.finishText();
    int reds = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgb c = p.at(x, y);
            if (c == red) {
                ++reds;
                continue;
            }
            ASSERT_EQ(c, (Rgb{64, 64, 64})) << x << "," << y << ": " << show(c);
        }
    EXPECT_GT(reds, 200);
}

TEST(MediaReadBack, MeasuredWidthIsTheDrawnWidth) {
    const char* texts[] = {"Speed", "HUD 8", "M", "throttle..:", "000.00"};
    for (const char* text : texts) {
        TextFrame frame(fontBold, 0xFF000000);
        TextSize size;
        ASSERT_EQ(frame.font.measureText(text, &size), 0);
        ASSERT_EQ(frame.font.drawScreenText(20, 10, 0xFFFFFFFF, text), 0);
        Picture p = frame.finishText();
        int left = W, right = -1, top = H, bottom = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (p.at(x, y) != black) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << text;
        EXPECT_GE(left, 20) << text;
        // The last glyph's ink ends within its right bearing of the width.
        EXPECT_LE(right, 20 + size.width - 1) << text;
        EXPECT_GE(right, 20 + size.width - 3) << text;
        EXPECT_GE(top, 10) << text;
        EXPECT_LT(bottom, 10 + size.height) << text;
    }
}

// A name in the scene drawn with the depth-tested font: visible in the open,
// hidden behind a nearer quad.
TEST(MediaReadBack, DepthTestedSceneTextHidesBehindANearerQuad) {
    for (bool wall : {false, true}) {
        TextFrame frame(fontBold | fontDepthTested, 0xFF000000);
        sceneCamera(frame.device);
        D3DMATERIAL8 white;
        fillMaterial(white, 1, 1, 1, 1);
        if (wall) {
            MeshAsset mesh;
            ASSERT_EQ(mesh.load(&frame.device, overlapPath), 0) << mesh.lastError;
            ASSERT_EQ(mesh.acquireDeviceCopy(), 0);
            mesh.draw(true, false);  // the far red square, at z 5
            mesh.unload();
        }
        const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 8, 1};
        frame.device.SetTransform(D3DTS_WORLD, world);
        frame.device.SetMaterial(white);
        ASSERT_EQ(frame.font.drawSceneText("Player", textCentred), 0);
        Picture p = frame.finishText();
        int whites = 0;
        for (const Rgb& c : p.pixels)
            if (c.r > 200 && c.g > 200 && c.b > 200) ++whites;
        if (wall)
            EXPECT_EQ(whites, 0);
        else
            EXPECT_GT(whites, 20);
    }
}

}  // namespace
