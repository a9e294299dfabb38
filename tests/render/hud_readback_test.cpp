// The display drawn by the OpenGL device (SDL's offscreen video, 640 x 480)
// from the game's own media, read back: a needle stands at its worked angle
// within a pixel, the four corners sit in the corners, the compass model
// is drawn inside its viewport and nowhere else, and the benchmark's
// displays are the same pictures with their strings batched and drawn whole
// as drawn one by one, glyph by glyph.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <memory>
#include <vector>

#include "hud_test_assets.h"
#include "hud_test_scene.h"
#include "render/cube_grid_scene.h"
#include "platform/shell/app_shell.h"
#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"
#include "platform/view_window.h"
#include "render/hud_images.h"
#include "render/hud_text.h"

namespace {

constexpr int W = 640, H = 480;

// A window for each test, closed when it ends: the next test, of this
// program or another suite, may open a framework window of its own.
struct HudWindow {
    // The window's members are declared in the order the shell needs them: the error box and clock
    // before the AppShell that is given them, and the assets after it.
    RecordingErrorBox errorBox;
    FakeClock clock;
    AppShell app{errorBox, clock};
    HudTestAssets assets;
    bool ready = false;
    HudWindow() {
        // The last argument 0 keeps any SDL_VIDEODRIVER already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // && skips loading the assets when the window fails to open. Either failure leaves ready
        // false, which SetUp asserts on.
        ready = openViewWindow(app, W, H) && assets.load(*app.device);
    }
    ~HudWindow() {
        // Assets are released before the window closes, while the device that created them still
        // exists.
        assets.release();
        app.closeMainWindow();
    }
};

struct Picture {
    std::vector<int> brightness;  // (r + g + b) / 3 per pixel, rows from the top
    int at(int x, int y) const { return brightness[size_t(y) * W + x]; }
};

Picture readBack(RenderDevice& device) {
    Picture p;
    SurfaceHandle surface;
    D3DLOCKED_RECT locked;
    // A non-zero result counts as failure and returns an empty picture, which each test asserts
    // against.
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return p;
    if (device.LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
        p.brightness.resize(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Rows are stepped by the locked pitch, not W × 4, and each pixel takes 4 bytes,
                // of which the first three are averaged.
                const uint8_t* q = locked.bits + y * locked.pitch + x * 4;
                p.brightness[size_t(y) * W + x] = (q[0] + q[1] + q[2]) / 3;
            }
        device.UnlockRect(surface);
    }
    device.ReleaseSurface(surface);
    return p;
}

// Passes on only the chosen calls (image and its n-th call in the frame).
class OnlyPainter : public HudPainter {
public:
    OnlyPainter(HudPainter& inner, HudImage image, int n) : inner_(inner), image_(image), n_(n) {}
    void beginImages() override { inner_.beginImages(); }
    void endImages() override { inner_.endImages(); }
    void drawImage(HudImage image, const SpriteRect* source, const SpriteVector* scaling, const SpriteVector* centre,
                   float rotation, SpriteVector at, D3DCOLOR colour) override {
        // seen_ counts every call of the chosen image, matching or not, so only the n-th one
        // (counting from 0) is passed on. Text is dropped, and textWidth reports 0.
        if (image == image_ && seen_++ == n_) inner_.drawImage(image, source, scaling, centre, rotation, at, colour);
    }
    void beginText() override {}
    void endText() override {}
    void drawText(HudFont, float, float, D3DCOLOR, const char*) override {}
    int textWidth(HudFont, const char*) override { return 0; }

private:
    HudPainter& inner_;
    HudImage image_;
    int n_, seen_ = 0;
};

class HudReadBack : public ::testing::Test {
protected:
    // Each test gets a fresh window, and a failed ASSERT here stops the test body from running.
    void SetUp() override {
        window_ = std::make_unique<HudWindow>();
        ASSERT_TRUE(window_->ready);
    }
    void TearDown() override { window_.reset(); }
    RenderDevice& device() { return *window_->app.device; }
    HudTestAssets& assets() { return window_->assets; }
    std::unique_ptr<HudWindow> window_;
    void begin() {
        // The full-screen viewport is set again because a compass draw sets its own.
        device().SetViewport(D3DVIEWPORT8{0, 0, W, H, 0, 1});
        device().Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device().BeginScene();
    }
    Picture finish() {
        device().EndScene();
        return readBack(device());
    }
};

TEST_F(HudReadBack, SpeedNeedleStandsAtItsWorkedAngleWithinAPixel) {
    Chip core(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    // A2 = -2.16 x speed degrees.
    for (float speed : {0.0f, 20.8333f, 41.6667f, 62.5f, -1.0f}) {
        // Speeds 20.8333, 41.6667 and 62.5 map to -45, -90 and -135 degrees, and 125 to -270.
        const bool backwards = speed < 0;  // a speed of 125: a whole -270 degrees
        core.velocity = {0, 0, backwards ? 125.0f : speed};
        HudFrame frame;
        frame.core = &core;
        frame.showRegulation = false;
        frame.rules.ccd = 0;
        HudMemory state;
        begin();
        DeviceHudPainter painter(assets().objects());
        OnlyPainter only(painter, hudStick1, 0);
        drawHudImages(only, frame, state);
        const Picture p = finish();
        ASSERT_FALSE(p.brightness.empty());

        // The pivot is the dial's centre: M1 + (32, 44) + C1.
        const float px = W - 128 + 32 + 32, py = H - 117 + 44 + 20;
        const float theta = speedNeedleAngle(core.velocity) * hudDegreesToRadians;
        double sx = 0, sy = 0, sw = 0;
        // This is a brightness-weighted centroid of the bright pixels in a ring 14 to 34 px from
        // the pivot, taken at pixel centres, so the dial's middle and the needle's tail are left
        // out.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float dx = x + 0.5f - px, dy = y + 0.5f - py;
                const float r = std::sqrt(dx * dx + dy * dy);
                if (r < 14 || r > 34 || p.at(x, y) < 100) continue;
                sx += dx * p.at(x, y);
                sy += dy * p.at(x, y);
                sw += p.at(x, y);
            }
        ASSERT_GT(sw, 0) << speed;
        // Turned clockwise on the screen from straight down.
        const float gotAngle = std::atan2(-(sx / sw), sy / sw);
        float error = gotAngle - theta;
        // Wrapping into ±π lets -270 degrees match a measured +90.
        error = std::remainder(error, 6.2831853f);
        // At about 24 px from the pivot, an angle of 1/24 rad moves the needle by one pixel of
        // arc.
        EXPECT_LE(std::fabs(error) * 24.0f, 1.0f) << speed << ": got " << gotAngle / hudDegreesToRadians
                                                  << " degrees";
    }
}

TEST_F(HudReadBack, CornersSitInTheFourCornersAndNothingElseIsDrawn) {
    HudFrame frame;
    frame.showRegulation = false;
    frame.showMeter = false;
    HudMemory state;
    begin();
    DeviceHudPainter painter(assets().objects());
    drawHudImages(painter, frame, state);
    const Picture p = finish();
    ASSERT_FALSE(p.brightness.empty());
    // Points 1 px and 12 px in from each corner lie on the corner sprites, while those 8 px in and
    // the outermost pixels must stay dark. Below, every row between the 16 px corner bands must be
    // dark.
    const int lit[][2] = {{1, 1}, {W - 2, 1}, {1, H - 2}, {W - 2, H - 2}, {12, 1}, {W - 13, H - 2}, {1, 12}};
    for (const auto& q : lit) EXPECT_GT(p.at(q[0], q[1]), 200) << q[0] << "," << q[1];
    const int clear[][2] = {{8, 8}, {W - 9, 8}, {8, H - 9}, {W - 9, H - 9}, {0, 0}, {W - 1, H - 1}};
    for (const auto& q : clear) EXPECT_LT(p.at(q[0], q[1]), 30) << q[0] << "," << q[1];
    int outside = 0;
    for (int y = 16; y < H - 16; ++y)
        for (int x = 0; x < W; ++x) outside += p.at(x, y) > 30;
    EXPECT_EQ(outside, 0);
}

TEST_F(HudReadBack, CompassModelIsDrawnInItsViewportOnly) {
    Chip core(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    HudFrame frame;
    frame.core = &core;
    HudMemory state;
    const Mat4 identity;
    struct Case {
        const char* what;
        Mat4 orientation;
    } cases[] = {
        {"facing north", Mat4()},
        {"facing east", Mat4::rotatedY(Mat4(), 1.5707964f)},
        {"standing on its tail", Mat4::rotatedX(Mat4(), 1.5707964f)},
    };
    for (const Case& c : cases) {
        core.orientation = c.orientation;
        begin();
        drawCompass(device(), assets().compass, frame, identity, 600.0f, state);
        device().SetRenderState(D3DRS_ZENABLE, 1);
        const Picture p = finish();
        ASSERT_FALSE(p.brightness.empty());
        int inside = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The compass viewport is the 64 x 64 square from (W-395, H-71).
                const bool in = x >= W - 395 && x < W - 331 && y >= H - 71 && y < H - 7;
                (in ? inside : outside) += p.at(x, y) > 20;
            }
        EXPECT_GT(inside, 200) << c.what;
        EXPECT_EQ(outside, 0) << c.what;
        // Standing on its tail points the core's forward axis straight up, yet the stored heading
        // must still be finite.
        EXPECT_TRUE(std::isfinite(state.compassHeading.x) && std::isfinite(state.compassHeading.z)) << c.what;
    }
}

// Passes every call on but draws each small-font string by itself, glyph by
// glyph, as the display did before its strings shared draws.
class StringByStringPainter : public HudPainter {
public:
    // Nonempty hud-font strings are drawn here straight through the font, one by one. Every other
    // call is forwarded, so only how the strings are batched differs.
    StringByStringPainter(HudPainter& inner, TextureFont& hudFont) : inner_(inner), hudFont_(hudFont) {}
    void beginImages() override { inner_.beginImages(); }
    void endImages() override { inner_.endImages(); }
    void drawImage(HudImage image, const SpriteRect* source, const SpriteVector* scaling, const SpriteVector* centre,
                   float rotation, SpriteVector at, D3DCOLOR colour) override {
        inner_.drawImage(image, source, scaling, centre, rotation, at, colour);
    }
    void beginText() override { inner_.beginText(); }
    void endText() override { inner_.endText(); }
    void drawText(HudFont font, float x, float y, D3DCOLOR colour, const char* text) override {
        if (font == HudFont::hud && text[0] != '\0') {
            hudFont_.drawScreenText(x, y, colour, text, 0);
        } else {
            inner_.drawText(font, x, y, colour, text);
        }
    }
    int textWidth(HudFont font, const char* text) override { return inner_.textWidth(font, text); }

private:
    HudPainter& inner_;
    TextureFont& hudFont_;
};

std::vector<uint8_t> readBackBytes(RenderDevice& device) {
    std::vector<uint8_t> bgrx;
    SurfaceHandle surface;
    D3DLOCKED_RECT locked;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return bgrx;
    if (device.LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
        // Raw rows of pitch × H bytes; the size check below equals W × H × 4 only when the pitch
        // is W × 4.
        bgrx.assign(locked.bits, locked.bits + static_cast<size_t>(locked.pitch) * H);
        device.UnlockRect(surface);
    }
    device.ReleaseSurface(surface);
    return bgrx;
}

struct BenchDisplay {
    const char* name;
    bool overScene;  // on the cube-grid scene, else on a cleared frame
    bool busy;       // both consoles full and twenty variables, else the game as started
};

class HudBenchPicture : public HudReadBack, public ::testing::WithParamInterface<BenchDisplay> {};

TEST_P(HudBenchPicture, BatchedStringsDrawTheSamePicture) {
    const BenchDisplay& shown = GetParam();
    CubeGridScene scene;
    // When not over the scene, all counts are zero with a single grid cell, so the frame is just
    // the clear colour.
    scene.cubeColumns = shown.overScene ? 25 : 0;
    scene.cubeRows = shown.overScene ? 24 : 0;
    scene.quadCount = shown.overScene ? 2000 : 0;
    scene.gridCells = shown.overScene ? 100 : 1;
    ASSERT_TRUE(createCubeGridScene(device(), scene));
    HudTestScene display(shown.busy ? 25 : 1, shown.busy ? 20 : 3);
    if (!shown.busy) display.frame.currentCourse = 0;
    std::vector<uint8_t> pictures[2];
    // Pass 0 draws strings one by one and pass 1 batched. Each pass redraws its background and
    // starts from a fresh HudMemory, so any byte that differs comes from the string path alone.
    for (int batched = 0; batched < 2; ++batched) {
        if (shown.overScene) {
            drawCubeGridFrame(device(), scene, Vec3{0.0f, 55.0f, -95.0f}, 0.3f);
        } else {
            device().Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8098B0, 1.0f, 0);
        }
        HudMemory state;
        device().BeginScene();
        DeviceHudPainter painter(assets().objects());
        StringByStringPainter oneByOne(painter, assets().hudFont);
        HudPainter& used = batched ? static_cast<HudPainter&>(painter) : oneByOne;
        drawHudImages(used, display.frame, state);
        drawHudText(used, display.frame, state);
        device().EndScene();
        pictures[batched] = readBackBytes(device());
    }
    releaseCubeGridScene(device(), scene);
    ASSERT_EQ(pictures[0].size(), static_cast<size_t>(W) * H * 4);
    size_t differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) differing += pictures[0][i] != pictures[1][i];
    EXPECT_EQ(differing, 0u);
}

// Each instance is named by its param's name field.
INSTANTIATE_TEST_SUITE_P(Benchmark, HudBenchPicture,
                         ::testing::Values(BenchDisplay{"BusyAlone", false, true},
                                           BenchDisplay{"BusyOverTheScene", true, true},
                                           BenchDisplay{"SparseAlone", false, false}),
                         [](const ::testing::TestParamInfo<BenchDisplay>& info) { return info.param.name; });

}  // namespace
