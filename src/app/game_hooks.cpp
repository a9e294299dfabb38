#include "app/game_hooks.h"

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/simulation_restarts.h"
#include "common/regulation_flags.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "physics/fluid_forces.h"
#include "render/camera_state.h"
#include "script/model_script.h"
#include "script/script_hooks.h"

namespace {

bool airResistanceRule() { return regulationFlags.airResistance != 0; }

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
    // --- scenario API
    scriptHooks.viewType = &cameraState.viewType;
    scriptHooks.scriptedEye = &cameraState.scriptedView.eye;
    scriptHooks.scriptedLookAt = &cameraState.scriptedView.lookAt;
    scriptHooks.scriptedUp = &cameraState.scriptedView.up;
    scriptHooks.fieldOfView = &cameraState.fieldOfView;
    scriptHooks.cameraPending = &cameraState.cameraPending;
    scriptHooks.lastUsedFolder = gameSettings.lastUsedFolder;
    scriptHooks.rememberLandFile = &rememberLandFile;
    scriptHooks.playerCount = &sessionPlayerCount;
    scriptHooks.localPlayerId = &sessionLocalId;
    scriptHooks.hostPlayerId = &sessionHostId;
    scriptHooks.readPlayer = &readSessionPlayer;
    // GAP: findFileInTree, loadLand, intersectLand (landDisplayMesh's
    // MeshAsset::intersect), stopLog, systemTickCounter and localStats are
    // connected here once the land loader, the log and the game messages
    // exist; until then _LOADLAND and _GETY fail honestly (-1, -100000).
    // --- end of scenario API
    // GAP: the drawing's hooks (the rules by name, sound on, the MIDI message
    // of the dust sound) are connected here once the frame drawing has them.
}
