#include "app/game_hooks.h"

#include "app/control_state.h"
#include "app/course_stage.h"
#include "app/game_app.h"
#include "app/game_folders.h"
#include "app/log_control.h"
#include "app/menu_hooks.h"
#include "app/game_settings.h"
#include "app/menu_marks.h"
#include "app/game_state.h"
#include "app/mouse_state.h"
#include "app/network_dialog_window.h"
#include "app/simulation_restarts.h"
#include "common/file_tree.h"
#include "common/regulation_flags.h"
#include "model/log_buffer.h"
#include "model/model_text.h"
#include "model/model_hooks.h"
#include "net/game_records.h"
#include "net/game_senders.h"
#include "net/net_hooks.h"
#include "net/net_session.h"
#include "net/network_dialog.h"
#include "net/remote_players.h"
#include "physics/bullet_hits.h"
#include "physics/fluid_forces.h"
#include "physics/world.h"
#include "platform/sound/midi_out.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "render/frame_drawing.h"
#include "render/land_loader.h"
#include "render/effect_scene.h"
#include "render/remote_models.h"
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
uint32_t sessionLocalId() { return netSession ? netSession->localPlayerId : 0; }
uint32_t sessionHostId() { return netSession ? netSession->hostPlayerId : 0; }

bool readSessionPlayer(int k, ScriptPlayer& player) {
    if (k < 0 || k >= remotePlayerSlots) return false;
    const RemotePlayer& slot = remotePlayers[k];
    static_assert(sizeof slot.name <= sizeof player.name, "the scripts read a player's whole name");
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

// --- the parts joined
int settleLogFrameCount() {
    if (logBuffer.logState == LogState::recording) logBuffer.logFrameCount = logBuffer.logFrame;
    return logBuffer.logFrameCount;
}
void requestLog(int request) { logBuffer.logRequest = request; }
void discardLog() {
    logBuffer.logFrameCount = 0;
    logBuffer.logFrame = 0;
}
HRESULT processSaveLogRequest(GameApp& app) { return app.runSaveLogRequest(); }
HRESULT loadLandForMenus(RenderDevice* device, const char* path) {
    return loadLand(device, path, physicsWorld, landReturnFolder());
}
// Tab and Enter of the dialog's key table; Enter sends only from the chat line.
void networkDialogCommand(int command) {
    if (networkDialog == nullptr) return;
    if (command == ctlSend && !networkChatInputHasFocus()) return;
    networkDialogProc(networkDialog, dialogCommand, command);
}
void noticeInits() {
    if (gameApp) gameApp->noteStatistic(StatsCounter::inits);
}
void keepModelText(const char* text, size_t size) { loadedModelText.assign(text, size); }
int logStateForDisplay() { return static_cast<int>(logBuffer.logState); }
int logFrameForDisplay() { return logBuffer.logFrame; }
float engineLoudness() { return gameApp ? gameApp->chipSound.engineLoudness : 0.0f; }
bool aboutOverlayShown() { return gameApp && gameApp->aboutOverlayShown != 0; }
bool scenarioModeRequested() { return gameApp && gameApp->scenarioModeRequest != 0; }
void clearScenarioModeRequest() {
    if (gameApp) gameApp->scenarioModeRequest = 0;
}
bool findFileForScripts(const char* folder, const char* name, char* path, int capacity) {
    return capacity > 0 && findFileInTree(folder, name, path, static_cast<size_t>(capacity)) != nullptr;
}
int loadLandForScripts(const char* path) {
    return loadGameLand(path, landReturnFolder()) == S_OK ? 0 : -1;
}
bool intersectLand(const float origin[3], const float direction[3], float& distance) {
    return landDisplayMesh != nullptr && landDisplayMesh->intersect(origin, direction, distance);
}
// A bullet hit on the local model goes to the Network dialog's event log.
void bulletEventLine(const char* text, int playerId) {
    if (netHooks.appendEventLog) netHooks.appendEventLog(text, playerId);
}

// --- courses
// Passing a course's start while no log runs: its rules become the live
// ones, the menu and the world follow them, and a recording started later
// begins before the start.
void applyCourseRules(const CourseRuleFlags& rules) {
    regulationFlags.gravity = rules.gravity;
    regulationFlags.airResistance = rules.airResistance;
    regulationFlags.wheelTorque = rules.wheelTorque;
    regulationFlags.jet = rules.jet;
    regulationFlags.unbreakable = rules.unbreakable;
    regulationFlags.script = rules.script;
    regulationFlags.ccd = rules.ccd;
    syncOptionMenu();
    recordedNextCheckpoint = 0;
}
// --- end of courses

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
    // --- end of scenario API
    // --- per-frame update: the mouse the update keeps for the scripts, and
    // the sticks and the hat as the input poll leaves them.
    scriptHooks.mouse = &mouseState;
    static_assert(analogAxisCount == analogAxisSlots, "the scripts read every polled axis");
    scriptHooks.analogAxes = analogAxes;
    scriptHooks.hatValue = &hatValue;
    // --- the parts joined: the log, the land loader, the Network dialog and
    // the statistics, for the menus, the drawing and the scripts.
    menuHooks.stopLog = &stopLog;
    menuHooks.settleLogFrameCount = &settleLogFrameCount;
    menuHooks.requestLog = &requestLog;
    menuHooks.discardLog = &discardLog;
    menuHooks.processSaveLogRequest = &processSaveLogRequest;
    menuHooks.loadLand = &loadLandForMenus;
    menuHooks.networkDialogCommand = &networkDialogCommand;
    menuHooks.noticeInits = &noticeInits;
    menuHooks.keepModelText = &keepModelText;
    renderHooks.logState = &logStateForDisplay;
    renderHooks.logFrame = &logFrameForDisplay;
    renderHooks.engineLoudness = &engineLoudness;
    renderHooks.aboutOverlayShown = &aboutOverlayShown;
    renderHooks.scenarioModeRequested = &scenarioModeRequested;
    renderHooks.clearScenarioModeRequest = &clearScenarioModeRequest;
    scriptHooks.findFileInTree = &findFileForScripts;
    scriptHooks.loadLand = &loadLandForScripts;
    scriptHooks.intersectLand = &intersectLand;
    scriptHooks.stopLog = &stopLog;
    appendBulletEventLog = &bulletEventLine;
    remoteFlameDrawer = &drawFlame;
    // --- courses
    courseHooks.applyCourseRules = &applyCourseRules;
}
