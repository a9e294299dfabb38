// Shows the render device's test scene in a real window for a few seconds:
// lit, textured, fogged cubes on a ground grid with a few blended quads,
// drawn through the framework's frames (so the menu layer draws over it as
// in the game). For looking at the picture, e.g. under Xvfb:
//   cube_grid_view [seconds]

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/shell/app_shell.h"
#include "platform/view_window.h"
#include "render/cube_grid_scene.h"

namespace {

class CubeGridView : public AppShell {
public:
    using AppShell::AppShell;

    HRESULT acquireRenderResources() override {
        scene.cubeColumns = 8;
        scene.cubeRows = 8;
        scene.quadCount = 40;
        scene.gridCells = 40;
        scene.fogStart = 20.0f;
        scene.fogEnd = 75.0f;
        scene.farPlane = 100.0f;
        return device && createCubeGridScene(*device, scene) ? S_OK : E_FAIL;
    }
    HRESULT releaseRenderResources() override {
        if (device && scene.checks.valid()) releaseCubeGridScene(*device, scene);
        return S_OK;
    }
    HRESULT drawFrame() override {
        drawCubeGridFrame(*device, scene, Vec3{6.0f, 14.0f, -30.0f}, turn);
        turn += 0.02f;
        return S_OK;
    }

    CubeGridScene scene;
    float turn = 0.0f;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    SdlErrorBox errorBox;
    SystemClock clock;
    CubeGridView view(errorBox, clock);
    std::snprintf(view.windowTitle, sizeof view.windowTitle, "%s", "Cube grid");
    if (!openViewWindow(view, 640, 480)) return 1;
    const uint32_t end = SDL_GetTicks() + static_cast<uint32_t>(seconds) * 1000u;
    while (view.window && SDL_GetTicks() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) view.dispatchEvent(event);
        view.renderFrame();
        SDL_Delay(30);
    }
    view.closeMainWindow();
    return 0;
}
