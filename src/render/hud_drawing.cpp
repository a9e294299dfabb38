// The heads-up display's frame steps over the game's own state and objects.

#include "render/hud_drawing.h"

#include "render/camera_state.h"
#include "render/device_hud_painter.h"
#include "render/display_settings.h"
#include "render/hud_images.h"
#include "render/hud_text.h"
#include "render/scene_assets.h"

// Fetches the compass mesh and hands a freshly gathered frame to the device-level overload, which
// also draws nothing without a core or when the back buffer is under 395 by 71.
void drawCompass(RenderDevice* device) {
    MeshAsset* compass = meshForSlot(meshCompus);
    if (device == nullptr || compass == nullptr) return;
    HudFrame frame;
    gatherHudFrame(frame);
    drawCompass(*device, *compass, frame, identityWorld, displaySettings.fogLevel, hudMemory);
}

// Each step gathers its own frame, and the shared hudMemory makes the meter smoothing and title
// fade advance once per call.
void drawHudImages() {
    HudFrame frame;
    gatherHudFrame(frame);
    DeviceHudPainter painter(sceneHudDrawObjects());
    drawHudImages(painter, frame, hudMemory);
}

void drawHudText() {
    HudFrame frame;
    gatherHudFrame(frame);
    DeviceHudPainter painter(sceneHudDrawObjects());
    drawHudText(painter, frame, hudMemory);
}
