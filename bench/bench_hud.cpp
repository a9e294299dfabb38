// The heads-up display on the OpenGL device at 640 x 480 on Mesa's software
// renderer (SDL's offscreen video): the display images and the text of a
// busy frame (50 output lines, 20 variables, a course), alone and on top of
// the render device's test scene, whose frame stands in for the game's
// scene. Each iteration waits for the picture to be finished. The scene
// without the display is the baseline, measured in the same run.

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/shell/app_shell.h"
#include "platform/shell/heap_settings.h"
#include "platform/view_window.h"
#include "render/cube_grid_scene.h"
#include "render/hud_images.h"
#include "render/hud_test_assets.h"
#include "render/hud_test_scene.h"
#include "render/hud_text.h"

namespace {

const Vec3 eye{0.0f, 55.0f, -95.0f};

struct Bench {
    RecordingErrorBox errorBox;
    FakeClock clock;
    AppShell app{errorBox, clock};
    HudTestAssets assets;
    CubeGridScene scene;
    HudTestScene hud{25, 20};
    HudTestScene sparse{1, 3};  // the game as started: one line each, three variables
    HudMemory state;

    Bench() { sparse.frame.currentCourse = 0; }

    bool open(bool withScene) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        keepFreedHeapMemory();  // as the game does at start-up
        if (!openViewWindow(app, 640, 480) || !assets.load(*app.device)) return false;
        scene.cubeColumns = withScene ? 25 : 0;
        scene.cubeRows = withScene ? 24 : 0;
        scene.quadCount = withScene ? 2000 : 0;
        scene.gridCells = withScene ? 100 : 1;
        return createCubeGridScene(*app.device, scene);
    }
    ~Bench() {
        if (app.device) releaseCubeGridScene(*app.device, scene);
        assets.release();
        app.closeMainWindow();
    }
    void drawHud(HudTestScene& shown) {
        RenderDevice& device = *app.device;
        device.BeginScene();
        DeviceHudPainter painter(assets.objects());
        drawHudImages(painter, shown.frame, state);
        drawHudText(painter, shown.frame, state);
        device.EndScene();
    }
};

// Arg 0: the display alone on a cleared frame; 1: the scene and the display;
// 2: the scene alone (the baseline); 3: the sparse display of the game as
// started, alone.
void BM_HudFrame(benchmark::State& state) {
    const int part = static_cast<int>(state.range(0));
    Bench bench;
    if (!bench.open(part == 1 || part == 2)) {
        state.SkipWithError("no OpenGL window or media");
        return;
    }
    float turn = 0.0f;
    for (auto _ : state) {
        if (part == 0 || part == 3) {
            bench.app.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8098B0, 1.0f, 0);
        } else {
            drawCubeGridFrame(*bench.app.device, bench.scene, eye, turn);
        }
        if (part != 2) bench.drawHud(part == 3 ? bench.sparse : bench.hud);
        glFinish();
        turn += 0.01f;
        bench.hud.frame.courseTimer += 1;
        bench.sparse.frame.courseTimer += 1;
    }
}
BENCHMARK(BM_HudFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
