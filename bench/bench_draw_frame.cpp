// The game's whole frame drawing at 640 × 480 on Mesa's software renderer
// (SDL's offscreen video): "Land.x" with the 100-chip plate of "Data", seen
// from View A, with the sky, water, the small camera and its read-back. Each
// iteration waits for the finished picture (one read of the back buffer). The
// same frame with the small camera off (the ccd rule) is measured beside it.

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "app/game_app.h"
#include "common/regulation_flags.h"
#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "platform/settings/memory_settings_store.h"
#include "common/millisecond_clock.h"
#include "render/camera_state.h"
#include "render/scene_device_hooks.h"

namespace {

struct Game {
    RecordingErrorBox errorBox;
    FakeClock clock;
    MemorySettingsStore settings;
    GameApp* app = nullptr;

    bool open(bool smallCamera) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        app = new GameApp(errorBox, clock, settings, (std::string(QV_SOURCE) + "/quorvellans").c_str());
        if (failed(app->launch())) return false;
        const std::string model = std::string(QV_SOURCE) + "/Data/Chips100.txt";
        if (loadModelFile(model.c_str(), false) != 0 || chipTableCount < 100) return false;
        seatModelsOnLand(*physicsWorld);
        for (int i = 0; i < 30; ++i) physicsWorld->step(false);
        cameraState.viewType = viewA;
        regulationFlags.ccd = smallCamera ? 1 : 0;
        // The renderer builds its code for each new state set on first use.
        for (int i = 0; i < 5; ++i) app->drawFrame();
        return true;
    }
    ~Game() {
        if (app) app->closeMainWindow();
        delete app;
    }
};

void drawFrameBench(benchmark::State& state) {
    Game game;
    if (!game.open(state.range(0) != 0)) {
        state.SkipWithError("the game did not start with the 100-chip model");
        return;
    }
    RenderDevice& device = *game.app->device;
    for (auto _ : state) {
        game.app->drawFrame();
        // Wait for the finished picture, as the swap would.
        SurfaceHandle surface;
        D3DLOCKED_RECT locked;
        if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) == 0) {
            if (device.LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
                benchmark::DoNotOptimize(locked.bits[0]);
                device.UnlockRect(surface);
            }
            device.ReleaseSurface(surface);
        }
    }
    state.counters["chips"] = chipTableCount;
}

}  // namespace

BENCHMARK(drawFrameBench)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
