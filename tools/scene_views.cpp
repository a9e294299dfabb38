// Draws the game on its start-up land and model from chosen views, offscreen,
// and writes each picture as a PPM file for looking at:
//   scene_views <repository folder> <output folder> [view letters, default ACEH]
// The world is stepped two seconds first so the model stands on the land.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>

#include "app/game_app.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "back_buffer_picture.h"
#include "platform/settings/memory_settings_store.h"
#include "common/millisecond_clock.h"
#include "platform/graphics/render_device.h"
#include "render/camera_state.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scene_views <repository folder> <output folder> [view letters]\n");
        return 2;
    }
    const std::string repository = argv[1], output = argv[2];
    const std::string letters = argc > 3 ? argv[3] : "ACEH";
    RecordingErrorBox errorBox;
    SystemClock clock;
    MemorySettingsStore settings;
    GameApp app(errorBox, clock, settings, (repository + "/quorvellans").c_str());
    if (app.launch() < 0) {
        std::fprintf(stderr, "the game did not start: %s\n", errorBox.lastText);
        return 1;
    }
    for (int i = 0; i < 60; ++i) physicsWorld->step(false);
    int failures = 0;
    for (char letter : letters) {
        if (letter < 'A' || letter > 'J') continue;
        cameraState.viewType = letter - 'A';
        // The smoothed views settle over a few frames.
        for (int i = 0; i < 30; ++i) app.drawFrame();
        const std::string path = output + "/view_" + letter + ".ppm";
        if (!writePicture(*app.device, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    app.closeMainWindow();
    return failures == 0 ? 0 : 1;
}
