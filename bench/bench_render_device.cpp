// A frame of the OpenGL render device at 640 × 480 on Mesa's software
// renderer (SDL's offscreen video): 600 lit, textured, fogged 12-triangle
// cubes, each its own draw; 2,000 blended quads, each its own draw; and a
// 20,000-triangle ground grid in one draw. Each iteration waits for the
// picture to be finished.

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/app_shell.h"
#include "platform/render_device.h"
#include "render/cube_grid_scene.h"

namespace {

void BM_RenderDeviceFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RecordingErrorBox errorBox;
    FakeClock clock;
    AppShell app(errorBox, clock);
    app.useDepthBuffer = 1;
    app.creationWidth = 640;
    app.creationHeight = 480;
    if (failed(app.launch()) || !app.device) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    RenderDevice& device = *app.device;
    CubeGridScene scene;
    // The whole frame, or one part of it alone (the ground is always there,
    // at 2 triangles when it is not measured).
    const int part = static_cast<int>(state.range(0));
    scene.cubeColumns = part == 0 || part == 1 ? 25 : 0;
    scene.cubeRows = part == 0 || part == 1 ? 24 : 0;
    scene.quadCount = part == 0 || part == 2 ? 2000 : 0;
    scene.gridCells = part == 0 || part == 3 ? 100 : 1;
    if (!createCubeGridScene(device, scene)) {
        state.SkipWithError("scene not made");
        return;
    }
    float turn = 0.0f;
    for (auto _ : state) {
        drawCubeGridFrame(device, scene, Vec3{0.0f, 55.0f, -95.0f}, turn);
        glFinish();
        turn += 0.01f;
    }
    state.counters["draws"] = benchmark::Counter(1 + scene.cubeColumns * scene.cubeRows + scene.quadCount);
    releaseCubeGridScene(device, scene);
    app.closeMainWindow();
}
// 0: the whole frame; 1: the cubes; 2: the quads; 3: the ground grid.
BENCHMARK(BM_RenderDeviceFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
