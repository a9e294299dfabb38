// The per-frame update: everything that changes the game between two
// pictures, in a fixed order of stages, and the action keys, system buttons
// and model keys that turn the polled controls into effects.
//
// The order matters beyond taste: the keys of a frame act before its drives,
// the drives before the one physics step, and the counters move last. While
// the world is stopped (the network pause) nothing after the status refresh
// runs; while it is paused (the scenario's pause) the requests and keys
// still run, but no variable returns, no chip is driven and no step runs.

#include <climits>
#include <cmath>

#include "app/course_stage.h"
#include "app/game_app.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/menu_marks.h"
#include "app/mouse_state.h"
#include "app/simulation_restarts.h"
#include "common/regulation_flags.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "app/log_control.h"
#include "model/log_buffer.h"
#include "net/game_records.h"
#include "net/game_senders.h"
#include "net/net_session.h"
#include "net/network_dialog.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "platform/input/async_key_state.h"
#include "platform/sound/midi_out.h"
#include "render/camera_state.h"
#include "script/model_script.h"
#include "script/scenario_script.h"
#include "script/scenario_state.h"
#include "render/scene_assets.h"

namespace {

// A held Init or Reset turns the model by 3 degrees a frame after the first
// 16 frames of the hold.
constexpr double holdTurnPerFrame = 0.05235988;
constexpr int holdFramesBeforeTurning = 15;
// The camera keys: zoom by 0.8 and 1.25 within seven zoom-ins and four
// zoom-outs of the default, turns by 10 degrees across and 5 up and down.
constexpr double zoomInFactor = 0.8;
constexpr double zoomOutFactor = 1.25;
constexpr float narrowestFieldOfView = 9.437184f;  // 45 x 0.8^7
constexpr float widestFieldOfView = 109.86328f;    // 45 x 1.25^4
constexpr double yawStep = 0.17453292;
constexpr double pitchStep = 0.08726646;
// Y Force: an upward kick of ten times the first model's mass, with links
// kept whole for the three frames it takes.
constexpr float yForceMassFactor = 10.0f;
constexpr int yForceLinkGrace = 3;
// The Network dialog's status is refreshed at most once a second.
constexpr uint32_t statusRefreshIntervalMs = 1000;

Chip* firstChip() { return chipTableCount > 0 ? chipTable[0] : nullptr; }

void sendToMidiOut(uint32_t message) {
    if (midiOut) midiOut->sendShortMessage(message);
}

SoundOutput soundOutput() {
    SoundOutput out;
    out.send = midiOut ? &sendToMidiOut : nullptr;
    out.soundEnabled = gameSettings.soundEnabled;
    return out;
}

// A variable's value within its bounds (the upper bound first, as a range
// set upside down by a file resolves to its minimum), marked and written.
void setVariable(ModelVariable& variable, float value) {
    if (value > variable.maxValue) value = variable.maxValue;
    if (value < variable.minValue) value = variable.minValue;
    variable.value = value;
    variable.changed = 1;
    pushVariable(variable);
}

void runModelLuaCallback(const char* name) {
    if (modelScriptKind == ScriptKind::lua && modelScriptState) runModelCallback(modelScriptState, name);
}

// The mouse as the scripts read it this frame, in the game view's pixels.
void readMouseState(int menuBarHeight) {
    mouseState.ctrl = asyncKeyState(vkControl) != 0 ? 1 : 0;
    mouseState.left = asyncKeyState(vkLeftButton) != 0 ? 1 : 0;
    mouseState.right = asyncKeyState(vkRightButton) != 0 ? 1 : 0;
    mouseState.middle = asyncKeyState(vkMiddleButton) != 0 ? 1 : 0;
    int x = 0;
    int y = 0;
    asyncCursorPosition(x, y);
    mouseState.x = x;
    mouseState.y = y - menuBarHeight;
}

// The local player's counters as the scripts read them.
void mirrorLocalStats(ScriptLocalStats& stats) {
    stats.arms = localPlayerStats.arms;
    stats.crushes = localPlayerStats.crushes;
    stats.inits = localPlayerStats.inits;
    stats.resets = localPlayerStats.resets;
    stats.yForces = localPlayerStats.yForces;
}

}  // namespace

HRESULT GameApp::advanceFrame() {
    const uint32_t t = clock.nowMs();
    // The scripts read the counters the network play keeps (Start zeroes them).
    mirrorLocalStats(localStats);
    // Stage 1.
    if (networkDialogShown) {
        networkDialogShown = 0;
        if (showNetworkDialog() != S_OK) return 1;
    }
    // Stage 2.
    if (t - statusRefreshTime > statusRefreshIntervalMs) {
        statusRefreshTime = t;
        refreshNetworkStatus();
    }
    // Stage 3: the network pause stands everything still, counters included.
    if (!physicsWorld || physicsWorld->stopped) {
        silenceEngine();
        return S_OK;
    }
    // Stage 4.
    readMouseState(menuBarHeightPx());
    // Stage 5.
    sendGameMessages(t);
    // Stage 6.
    if (!physicsWorld->paused) {
        runCourseStage(logIsIdle());
        if (linkBreakGrace >= 0) {
            --linkBreakGrace;
            physicsWorld->linkBreaking = 0;
        } else {
            physicsWorld->linkBreaking = regulationFlags.unbreakable == 0 ? 1 : 0;
        }
    }
    // Stage 7.
    pollControls(controls);
    if (pollDiscardPending) {
        clearControlState(controls);
        pollDiscardPending = 0;
    }
    // Stage 8 (the Save Log request comes last, among them).
    if (const HRESULT result = processMenuRequests(); result != S_OK) return result;
    // Stage 9: a loaded log ends the update here.
    if (runLogRequests()) return S_OK;
    // Stage 10.
    if (const HRESULT result = processDialogRequests(); result != S_OK) return result;
    // Stage 11.
    runActionKeys();
    // Stage 12.
    runSystemButtons();
    runModelKeys();
    // Stage 13.
    if (physicsWorld->paused || physicsWorld->stopped) {
        silenceEngine();
        return S_OK;
    }
    // Stage 14.
    returnVariablesToDefaults();
    // Stage 15.
    ChipDriveInputs drives;
    drives.chips = chipTable;
    drives.chipCount = chipTableCount;
    drives.wheelTorqueRule = regulationFlags.wheelTorque != 0;
    drives.jetRule = regulationFlags.jet != 0;
    drives.tickCounter = tickCounter;
    drives.substepTime = physicsWorld->substepTime;
    drives.aimAtLand = [](const Vec3& origin, const Vec3& direction, float& distance) {
        const float o[3] = {origin.x, origin.y, origin.z};
        const float d[3] = {direction.x, direction.y, direction.z};
        return landDisplayMesh != nullptr && landDisplayMesh->intersect(o, d, distance);
    };
    driveChips(drives, chipSound);
    // Stage 16.
    const SoundOutput sound = soundOutput();
    playEngineNote(chipSound, sound);
    // Stage 17.
    runStartCountdown();
    // Stage 18: the step skips the chips' air and water forces while a
    // restart is held, since the model is put back every frame of the hold.
    Chip* first = firstChip();
    const bool crushedBefore = first && first->crushed != 0;
    const bool restartHeld = controls.actionDown[actionInit] != 0 || controls.actionDown[actionReset] != 0;
    physicsWorld->step(restartHeld);
    sendReady = 1;
    if (first && !crushedBefore && first->crushed != 0) noteStatistic(StatsCounter::crushes);
    // Stage 19.
    playHitSound(chipSound, chipTable, chipTableCount, sound);
    // Stage 20.
    advanceLogPosition();
    // Stage 21.
    // A script may set the tick anywhere, its end too: there it stays.
    if (tickCounter < INT_MAX) ++tickCounter;
    if (systemTickCounter < INT_MAX) ++systemTickCounter;
    return S_OK;
}

void GameApp::runActionKeys() {
    const int* pressed = controls.actionPressed;
    const int* down = controls.actionDown;
    Chip* first = firstChip();

    if (pressed[actionInit]) {
        stopLog();
        restartHoldFrames = 0;
        restartHeading = 0.0f;
        restartModelAt(0.0f, 0.0f, 0.0f);
        initSimulation(0.0f, 0);
        if (first) restartHeight = first->position.y;
        noteStatistic(StatsCounter::inits);
    } else if (down[actionInit]) {
        // The first 16 frames of the hold face the course's start; after
        // that the course is dropped and the model turns on the spot.
        if (restartHoldFrames > holdFramesBeforeTurning) {
            currentCourse = 0;
            restartHeading = static_cast<float>(restartHeading + holdTurnPerFrame);
        } else if (currentCourse > 0) {
            restartHeading = courseStartHeading();
        }
        ++restartHoldFrames;
        restartModelAt(0.0f, 0.0f, restartHeading);
        initSimulation(restartHeading, 0);
        nextCheckpoint = 0;
    }

    if (pressed[actionYForce]) {
        stopLog();
        if (first) first->momentum.y += yForceMassFactor * first->modelMass;
        linkBreakGrace = yForceLinkGrace;
        physicsWorld->linkBreaking = 0;
        noteStatistic(StatsCounter::yForces);
    }

    if (pressed[actionShowAbout]) {
        aboutOverlayShown = aboutOverlayShown ? 0 : 1;
        // Help -> About shows the picture's state, whichever switch moved it.
        checkMenuItem(40018, aboutOverlayShown != 0);
    }

    // The zoom is worked in double: seven zoom-ins from 45 then land on the
    // limit exactly.
    CameraState& camera = cameraState;
    if (pressed[actionZoomIn]) {
        camera.fieldOfView = static_cast<float>(camera.fieldOfView * zoomInFactor);
        if (camera.fieldOfView < narrowestFieldOfView) camera.fieldOfView = narrowestFieldOfView;
    }
    if (pressed[actionZoomOut]) {
        camera.fieldOfView = static_cast<float>(camera.fieldOfView * zoomOutFactor);
        if (camera.fieldOfView > widestFieldOfView) camera.fieldOfView = widestFieldOfView;
    }
    if (pressed[actionResetView]) {
        camera.fieldOfView = defaultFieldOfView;
        camera.yawOffset = 0.0f;
        camera.pitchOffset = 0.0f;
    }
    if (pressed[actionTurnLeft]) camera.yawOffset = static_cast<float>(camera.yawOffset + yawStep);
    if (pressed[actionTurnRight]) camera.yawOffset = static_cast<float>(camera.yawOffset - yawStep);
    if (pressed[actionTurnUp]) camera.pitchOffset = static_cast<float>(camera.pitchOffset + pitchStep);
    if (pressed[actionTurnDown]) camera.pitchOffset = static_cast<float>(camera.pitchOffset - pitchStep);

    if (pressed[actionReset]) {
        stopLog();
        restartHoldFrames = 0;
        camera.targetChip = 0;
        for (int i = 0; i < variableCount; ++i) setVariable(variableTable[i], variableTable[i].defaultValue);
        // Each model is reset facing the way it faces now; as after the
        // restarts, a crushed chip is whole again and its next crush counts.
        for (int i = 0; i < chipTableCount; ++i) {
            Chip* chip = chipTable[i];
            if (!chip) continue;
            chip->crushed = 0;
            if (chip->type != ChipType::core) continue;
            restartHeading = chipHeading(*chip);
            resetModel(i, restartHeading);
        }
        if (modelScriptState) {
            closeModelScript(modelScriptState);
            modelScriptState = createModelScript(modelScriptText);
        }
        emptyEffects();
        if (scenarioGateOpen()) runScenarioCallback("OnReset");
        runModelLuaCallback("OnReset");
        if (first) restartHeight = first->position.y;
        noteStatistic(StatsCounter::resets);
    } else if (down[actionReset]) {
        if (restartHoldFrames > holdFramesBeforeTurning)
            restartHeading = static_cast<float>(restartHeading + holdTurnPerFrame);
        ++restartHoldFrames;
        resetSimulation(restartHeight, restartHeading);
        // Nothing else acts while the model is held, but the hold itself
        // goes on (the step still sees it).
        clearControlState(controls);
        controls.actionDown[actionReset] = 1;
    }
}

void GameApp::runSystemButtons() {
    for (int b = 0; b < systemButtonCount; ++b) {
        const bool level = controls.systemDown[b] != 0;
        const bool was = systemKeyDown[b] != 0;
        systemKeyPressed[b] = !was && level ? 1 : 0;
        systemKeyReleased[b] = was && !level ? 1 : 0;
        systemKeyDown[b] = level ? 1 : 0;
    }
}

void GameApp::runModelKeys() {
    for (int k = 0; k < modelKeyCount; ++k) {
        KeyBinding& key = keyBindings[k];
        int level = controls.keyDown[k];
        const int rawLevel = level;
        // The scenario's view: the key as polled.
        const bool rawWas = key.rawDown != 0;
        key.rawPressed = !rawWas && level != 0 ? 1 : 0;
        key.rawReleased = rawWas && level == 0 ? 1 : 0;
        key.rawDown = level != 0 ? 1 : 0;
        // A key the scenario locked is up for the model.
        if (key.locked) {
            key.pressed = 0;
            key.released = 0;
            level = 0;
        }
        level = passKeyThroughLog(k, level, rawLevel);
        // The model's view.
        const int previous = key.locked ? 0 : key.down;
        key.down = level != 0 ? 1 : 0;
        key.pressed = previous == 0 && level != 0 ? 1 : 0;
        key.released = previous == 1 && level == 0 ? 1 : 0;
        if (level == 0) continue;
        // A held key moves its variables by 30 steps a second at either
        // frame rate. Entries naming no declared variable do nothing.
        const int entries = key.entryCount < maxKeyEntries ? key.entryCount : maxKeyEntries;
        for (int j = 0; j < entries; ++j) {
            const int v = key.variableIndex[j];
            if (v < 0 || v >= variableCount) continue;
            ModelVariable& variable = variableTable[v];
            setVariable(variable, variable.value + key.step[j] * 30 / baseFrameRate);
        }
    }
}

void GameApp::returnVariablesToDefaults() {
    for (int i = 0; i < variableCount; ++i) {
        ModelVariable& variable = variableTable[i];
        if (!variable.changed) {
            // One step a frame, whatever the frame rate; a step of 0 holds
            // the variable where it is.
            const float step = std::fabs(variable.step);
            if (variable.value > variable.defaultValue) {
                variable.value -= step;
                if (variable.value < variable.defaultValue) variable.value = variable.defaultValue;
            }
            if (variable.value < variable.defaultValue) {
                variable.value += step;
                if (variable.value > variable.defaultValue) variable.value = variable.defaultValue;
            }
        }
        pushVariable(variable);
    }
}

int GameApp::passKeyThroughLog(int key, int level, int rawLevel) {
    (void)level;
    return logKeyLevel(key, rawLevel, keyBindings[key].locked != 0);
}

void GameApp::silenceEngine() { silenceEngineNote(chipSound, soundOutput()); }

bool GameApp::logIsIdle() const { return logBuffer.logState == LogState::idle; }

void GameApp::noteStatistic(StatsCounter counter) {
    sendStatsNotice(counter);
    mirrorLocalStats(localStats);
}

void GameApp::takeBackgroundEvents() {
    if (netSession) netSession->pumpEvents();
}

void GameApp::connectFrameHooks() {
    scriptHooks.systemTickCounter = &systemTickCounter;
    scriptHooks.localStats = &localStats;
}
