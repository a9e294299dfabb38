#include "app/game_hooks.h"

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/menu_marks.h"
#include "app/game_state.h"
#include "app/mouse_state.h"
#include "app/simulation_restarts.h"
#include "common/regulation_flags.h"
#include "model/model_hooks.h"
#include "net/game_records.h"
#include "net/net_session.h"
#include "net/remote_players.h"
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

// --- scenario API
void rememberLandFile(const char* path, const char* fileName) {
    copyText(landFilePath, sizeof landFilePath, path);
    copyText(landFileName, sizeof landFileName, fileName);
}

// The session's roster as the script functions see it: no session, no
// players.
int sessionPlayerCount() { return netSession ? netSession->playerCount.load() : 0; }
uint32_t sessionLocalId() { return netSession ? netSession->localPlayerId : 0; }
uint32_t sessionHostId() { return netSession ? netSession->hostPlayerId : 0; }

bool readSessionPlayer(int k, ScriptPlayer& player) {
    if (k < 0 || k >= remotePlayerSlots) return false;
    const RemotePlayer& slot = remotePlayers[k];
    player.id = slot.playerId;
    copyText(player.name, sizeof player.name, slot.name);
    player.color = slot.color;
    player.chipCount = slot.chipCount;
    player.arms = slot.arms;
    player.crushes = slot.crushes;
    player.inits = slot.inits;
    player.resets = slot.resets;
    player.yForces = slot.yForces;
    player.rootPosition = slot.rootPosition;
    return true;
}
// --- end of scenario API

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
    // --- game messages
    // The chip factory counts the loaded model's ARM chips into the
    // counters the other players are sent.
    modelHooks.localArmsCounter = &localPlayerStats.arms;
    // --- scenario API
    scriptHooks.viewType = &cameraState.viewType;
    scriptHooks.scriptedEye = &cameraState.scriptedView.eye;
    scriptHooks.scriptedLookAt = &cameraState.scriptedView.lookAt;
    scriptHooks.scriptedUp = &cameraState.scriptedView.up;
    scriptHooks.fieldOfView = &cameraState.fieldOfView;
    scriptHooks.lastUsedFolder = gameSettings.lastUsedFolder;
    scriptHooks.rememberLandFile = &rememberLandFile;
    scriptHooks.playerCount = &sessionPlayerCount;
    scriptHooks.localPlayerId = &sessionLocalId;
    scriptHooks.hostPlayerId = &sessionHostId;
    scriptHooks.readPlayer = &readSessionPlayer;
    // GAP: findFileInTree, loadLand, intersectLand, stopLog,
    // systemTickCounter and localStats are connected below.
    // --- end of scenario API
    // --- per-frame update: the mouse the update keeps for the scripts.
    scriptHooks.mouse = &mouseState;
}
