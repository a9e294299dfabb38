// Draws the heads-up display over the render device's test scene, in a real
// window, for looking at: the game as started with the sample car (meters,
// letters, corners, variables, the start-up scenario's help line), then a
// run on the sample course (READY, the countdown, the running time, the
// finish with its goal code). Each picture is read back and written as a
// PNG into the folder given; the last one stays on the screen for the
// seconds given, e.g. under Xvfb:
//   hud_view <source folder> <output folder> [seconds]

#include <SDL.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/course_state.h"
#include "model/game_data.h"
#include "model/model_reader.h"
#include "physics/world.h"
#include "platform/shell/app_shell.h"
#include "platform/view_window.h"
#include "render/cube_grid_scene.h"
#include "render/hud_images.h"
#include "render/hud_text.h"

#include "render/hud_test_assets.h"

namespace {

// One picture's set-up: main copies course, timer, countdown and next into the game's globals
// before rendering it, and drawFrame reads file, logState, title and, for the engine loudness,
// course.
struct Stage {
    const char* file;
    int course, timer, countdown, next;  // next < 0: the course's last checkpoint
    int logState;
    bool title;
};

// Rendered in this order, each for twenty frames with only the last one saved under its file; the
// last entry is what stays on screen afterwards. Course 0 entries get a still car and no engine
// loudness, the others a moving car.
const Stage stages[] = {
    {"hud_start.png", 0, -1, 0, 0, hudLogIdle, false},
    {"hud_title.png", 0, -1, 0, 0, hudLogRecording, true},
    {"hud_ready.png", 1, -1, 0, 0, hudLogIdle, false},
    {"hud_countdown.png", 1, 0, 75, 1, hudLogIdle, false},
    {"hud_time.png", 1, 1234, 0, 2, hudLogRecording, false},
    {"hud_goal.png", 1, 1790, 0, -1, hudLogPlaying, false},
};

class HudView : public AppShell {
public:
    using AppShell::AppShell;

    // Sets the test scene's size, fog and far plane before creating it, then loads the display
    // assets from resources, which main fills in before opening the window; a missing device or a
    // failed step gives E_FAIL.
    HRESULT acquireRenderResources() override {
        scene.cubeColumns = 8;
        scene.cubeRows = 8;
        scene.quadCount = 0;
        scene.gridCells = 40;
        scene.fogStart = 20.0f;
        scene.fogEnd = 75.0f;
        scene.farPlane = 100.0f;
        if (!device || !createCubeGridScene(*device, scene)) return E_FAIL;
        return assets.load(*device, true, resources) ? S_OK : E_FAIL;
    }
    HRESULT releaseRenderResources() override {
        // The scene is released only when its checks member is valid; the assets are released
        // either way.
        if (device && scene.checks.valid()) releaseCubeGridScene(*device, scene);
        assets.release();
        return S_OK;
    }
    // Draws the scene from a fixed camera, fills a HudFrame from the game state, overrides it with
    // the stage's values and fixed test numbers, draws the compass in a small viewport and the
    // images and text over the whole back buffer, then saves when capture is set.
    HRESULT drawFrame() override {
        drawCubeGridFrame(*device, scene, Vec3{6.0f, 14.0f, -30.0f}, 0.3f);
        HudFrame frame;
        frame.width = static_cast<int>(device->backBufferWidth());
        frame.height = static_cast<int>(device->backBufferHeight());
        gatherHudFrame(frame);
        frame.scenarioConsole = &scenario;
        frame.modelConsole = &model;
        frame.logState = stage->logState;
        frame.logFrame = 321;
        frame.engineLoudness = stage->course != 0 ? 140.0f : 0.0f;
        frame.aboutOverlayShown = stage->title;
        frame.landChecksum = 0x5EED0000C0FFEEull;
        device->BeginScene();
        // A 64 x 64 viewport placed from the bottom-right corner: at 640 x 480 it starts at (245,
        // 409).
        device->SetViewport(D3DVIEWPORT8{static_cast<uint32_t>(frame.width) - 395,
                                         static_cast<uint32_t>(frame.height) - 71, 64, 64, 0, 1});
        const Mat4 identity;
        drawCompass(*device, assets.compass, frame, identity, 600.0f, hudMemory);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        // Back to the full back buffer for the images and then the text.
        device->SetViewport(D3DVIEWPORT8{0, 0, static_cast<uint32_t>(frame.width),
                                         static_cast<uint32_t>(frame.height), 0, 1});
        DeviceHudPainter painter(assets.objects());
        drawHudImages(painter, frame, hudMemory);
        drawHudText(painter, frame, hudMemory);
        device->EndScene();
        if (capture) save(frame.width, frame.height);
        return S_OK;
    }

    // Reads the back buffer as 4-byte pixels in blue, green, red order and writes them as an
    // opaque RGBA PNG named by the stage; a failed GetBackBuffer returns with nothing written,
    // while a failed lock still releases the surface.
    void save(int width, int height) {
        SurfaceHandle surface;
        D3DLOCKED_RECT locked;
        if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return;
        if (device->LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
            std::vector<unsigned char> rgba(size_t(width) * height * 4);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows start at multiples of the pitch, which can exceed width times 4.
                    const uint8_t* p = locked.bits + y * locked.pitch + x * 4;
                    unsigned char* q = &rgba[(size_t(y) * width + x) * 4];
                    // Bytes 0 and 2 swap to turn blue-green-red into red-green-blue; alpha is
                    // forced to 255 so the file shows the screen as drawn.
                    q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
                }
            device->UnlockRect(surface);
            const std::string path = outputFolder + "/" + stage->file;
            if (stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
            }
        }
        device->ReleaseSurface(surface);
    }

    CubeGridScene scene;
    HudTestAssets assets;
    ScriptConsole model, scenario;
    const Stage* stage = &stages[0];
    std::string outputFolder;
    std::string resources;
    // Set by main only on the last of a stage's twenty frames, so each stage gives one picture.
    bool capture = false;
};

}  // namespace

// Loads the sample car and course, opens a 640 x 480 window, fills one console line each, renders
// every stage, then keeps rendering for the given seconds and closes.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: hud_view <source folder> <output folder> [seconds]\n");
        return 2;
    }
    const std::string source = argv[1];
    // A missing or non-numeric count gives 0, so the window closes right after the last stage.
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 0;

    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    const std::string car = source + "/Data/Car.txt";
    // Load failures are only reported; the stages still run with whatever loaded.
    if (loadModelFile(car.c_str(), true) != 0 || loadModelFile(car.c_str(), false) != 0) {
        std::fprintf(stderr, "cannot load %s\n", car.c_str());
    }
    const std::string course = source + "/Data/Course.qvg";
    if (loadGameData(course.c_str()) == nullptr) std::fprintf(stderr, "cannot load %s\n", course.c_str());
    // The first chip, if any, is the one the stages place and move; with no chips the placement is
    // skipped.
    Chip* core = physicsWorld->chipCount > 0 ? physicsWorld->chips[0] : nullptr;

    SdlErrorBox errorBox;
    SystemClock clock;
    HudView view(errorBox, clock);
    view.outputFolder = argv[2];
    view.resources = source + "/Resources";
    std::snprintf(view.windowTitle, sizeof view.windowTitle, "%s", "Heads-up display");
    if (!openViewWindow(view, 640, 480)) return 1;
    std::snprintf(view.scenario.outputLines[0], SCRIPT_CONSOLE_LINE_SIZE, "%s",
                  "Up/Down: drive  Left/Right: steer  Z: brake  (F1 hides this line)");
    std::snprintf(view.model.outputLines[0], SCRIPT_CONSOLE_LINE_SIZE, "%s", "&model line \xC2\xBB wide font");
    for (const Stage& stage : stages) {
        view.stage = &stage;
        currentCourse = stage.course;
        courseTimer = stage.timer;
        startCountdown = stage.countdown;
        // A negative next means the course's last checkpoint: with 5 checkpoints, index 4.
        nextCheckpoint = stage.next >= 0 ? stage.next : courseTable[stage.course].checkpointCount - 1;
        if (core != nullptr) {
            core->position = {4.0f, 2.5f, -12.0f};
            // The start stages show the car at rest; course 1 stages give it a speed, a turn rate
            // about Y and a turn of 0.5 about Y.
            core->velocity = stage.course != 0 ? Vec3{2.0f, 0.0f, 11.0f} : Vec3{};
            core->angularVelocity = {0.0f, stage.course != 0 ? 0.3f : 0.0f, 0.0f};
            core->orientation = Mat4::rotatedY(Mat4(), stage.course != 0 ? 0.5f : 0.0f);
        }
        // Enough frames for the smoothing and the title's fade to settle.
        for (int i = 0; i < 20; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) view.dispatchEvent(event);
            view.capture = i == 19;
            view.renderFrame();
        }
    }
    const uint32_t end = SDL_GetTicks() + static_cast<uint32_t>(seconds) * 1000u;
    // Stops when the time is up or the window is gone, whichever comes first.
    while (view.window && SDL_GetTicks() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) view.dispatchEvent(event);
        view.renderFrame();
        SDL_Delay(30);
    }
    view.closeMainWindow();
    return 0;
}
