#include "app/game_hooks.h"

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/menu_marks.h"
#include "app/game_state.h"
#include "app/simulation_restarts.h"
#include "common/regulation_flags.h"
#include "model/model_hooks.h"
#include "physics/fluid_forces.h"
#include "platform/midi_out.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "render/frame_drawing.h"
#include "render/land_loader.h"
#include "render/render_hooks.h"
#include "render/scene_assets.h"
#include "script/model_script.h"
#include "script/script_hooks.h"

namespace {

bool airResistanceRule() { return regulationFlags.airResistance != 0; }

bool soundOn() { return gameSettings.soundEnabled == 1 && midiOut != nullptr; }
void sendMidiMessage(uint32_t message) {
    if (midiOut) midiOut->sendShortMessage(message);
}
int readViewType() { return cameraState.viewType; }
void setTargetChip(int chipIndex) { cameraState.targetChip = chipIndex; }
// The Lua line functions bring the camera up to date before a line, on the
// frame's device and back-buffer size.
void updateCameraNow() {
    updateCamera(renderDevice, screenWidth, screenHeight);
    cameraState.cameraPending = false;
}

}  // namespace

void connectGameHooks() {
    readAirResistanceRule = &airResistanceRule;
    scriptHooks.modelFileName = modelFileName;
    scriptHooks.regulation = &regulationFlags;
    scriptHooks.syncOptionMenu = &syncOptionMenu;
    scriptHooks.restartModelAt = &restartModelAt;
    scriptHooks.programFolder = gameFolders.programFolder;
    scriptHooks.resourcesFolder = gameFolders.resourcesFolder;
    scriptHooks.dataFolder = gameFolders.dataFolder;
    scriptHooks.modelFilePath = modelFilePath;
    scriptHooks.landFilePath = landFilePath;
    scriptHooks.landFileName = landFileName;
    installModelScriptHooks();
    // --- drawing
    renderHooks.soundOn = &soundOn;
    renderHooks.sendMidiMessage = &sendMidiMessage;
    renderHooks.checkMenuItem = &checkMenuItem;
    // GAP: the log state and frame, the engine loudness, the About overlay
    // and the scenario's mode request are connected here by their owners.
    modelHooks.resetCameraZoom = &resetCameraZoom;
    scriptHooks.measuredFrameRate = &measuredFrameRate;
    scriptHooks.screenWidth = &screenWidth;
    scriptHooks.screenHeight = &screenHeight;
    scriptHooks.landFaceCount = &landFaceCount;
    scriptHooks.ccdFieldOfView = &ccdFieldOfView;
    scriptHooks.ccdImage = ccdImage.samples;
    scriptHooks.readViewType = &readViewType;
    scriptHooks.setTargetChip = &setTargetChip;
    scriptHooks.cameraPending = &cameraState.cameraPending;
    scriptHooks.updateCamera = &updateCameraNow;
}
