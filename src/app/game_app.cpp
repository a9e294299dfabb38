#include "app/game_app.h"
#include "app/network_dialog_window.h"

#include <SDL.h>

#include <cstdint>
#include <cstdarg>
#include <cstdio>

#include "app/display_menu_items.h"
#include "app/file_requests.h"
#include "app/game_folders.h"
#include "app/game_hooks.h"
#include "app/game_state.h"
#include "app/menu_marks.h"
#include "app/simulation_restarts.h"
#include "app/startup_title.h"
#include "app/game_settings.h"
#include "render/display_settings.h"
#include "app/input_action_map.h"
#include "app/log_control.h"
#include "app/mouse_state.h"
#include "common/game_random.h"
#include "common/number_convert.h"
#include "common/regulation_flags.h"
#include "model/chip_factory.h"
#include "model/game_data.h"
#include "model/model_error.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_text.h"
#include "model/model_tokenizer.h"
#include "model/model_variables.h"
#include "net/network_dialog.h"
#include "render/land_loader.h"
#include "net/net_session.h"
#include "physics/chip.h"
#include "platform/net/peer_transport.h"
#include "platform/settings/settings_table.h"
#include "script/model_script.h"
#include "script/scenario_script.h"
#include "script/scenario_state.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/scene_assets.h"
#include "resources/accelerator_tables.h"

GameApp* gameApp = nullptr;

namespace {

// snprintf that cuts quietly: folder paths may be longer than a cause line.
void formatText(char* out, size_t capacity, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(out, capacity, format, arguments);
    va_end(arguments);
}

}  // namespace

GameApp::GameApp(ErrorBox& errorBox, MillisecondClock& clock, SettingsStore& settings, const char* programFile)
    : AppShell(errorBox, clock), settingsStore_(settings) {
    createNetworkSession();
    // The log's two file dialogs are the menus' choosers; its land goes
    // through the land loader.
    chooseLogFile = [](GameApp& app, bool saving, char* path, unsigned long capacity) {
        const FileRequestKind kind = saving ? FileRequestKind::saveLog : FileRequestKind::loadLog;
        return app.chooseRequestFile(static_cast<int>(kind), path, capacity);
    };
    loadLogLand = [](GameApp&, const char* path) -> int { return loadGameLand(path, landReturnFolder()); };
    mouseState = MouseState{};
    gameSettings.soundEnabled = 1;

    creationWidth = 640;
    creationHeight = 480;
    copyText(windowTitle, sizeof windowTitle, gameWindowTitle);
    useDepthBuffer = 1;
    frameIntervalMs = 1000 / baseFrameRate;
    acceleratorTables = programAcceleratorTables;
    acceleratorTableCount = programAcceleratorTableCount;

    // The three text fonts (not yet rasterised), the mesh objects and the
    // sprite, all empty until the device side loads them.
    constructSceneObjects();
    startupTitleActive = 1;
    inputDevices = nullptr;
    captureSurface = nullptr;
    controls = ControlState{};
    menuRequests = MenuRequests{};

    chooseGameFolders(programFile, gameFolders);
    copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, gameFolders.dataFolder);
    loadSettings();
    enterLastUsedFolder(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, gameFolders.dataFolder);
}

GameApp::~GameApp() { releaseInput(*this); }

HRESULT GameApp::initializeGame() {
    connectGameHooks();
    connectFrameHooks();
    launchFailureCause[0] = '\0';
    // Step 1. SDL's timers need no period set. The title shows while the
    // rest loads.
    mainWindow = window;
    if (window && startupTitleActive) {
        // Shown through the shell, which keeps it as the window's picture:
        // a box during start-up stands over it.
        if (paintStartupTitle(nullptr, backBufferWidth, backBufferHeight)) presentWindow();
    }
    // Step 2: the menu's marks from the settings.
    const GameSettings& s = gameSettings;
    const DisplaySettings& d = displaySettings;
    checkMenuItem(40137, s.soundEnabled != 0);
    for (const DisplayMenuItem& item : displayMenuItems) checkMenuItem(item.menuId, d.*item.field != 0);
    if (frameIntervalMs == 66) {
        checkMenuItem(40165, true);
        checkMenuItem(40164, false);
    } else {
        checkMenuItem(40164, frameIntervalMs == 33);
        checkMenuItem(40165, false);
    }
    // Step 3. The game runs without input devices rather than not at all.
    setUpInput(*this, window);
    clearControlState(controls);
    // Step 4: no text input (nor input method) until a text field of the
    // menu layer asks for it; the layer turns it on and off from then on.
    SDL_StopTextInput();
    // Step 5.
    midiOut = nullptr;
    if (gameSettings.soundEnabled == 1) openMidiOutput(midiDevice);
    // Step 6.
    lightColor = Vec3{1.0f, 1.0f, 1.0f};
    fogColor = Vec3{200.0f, 230.0f, 255.0f};
    regulationFlags.gravity = 1;
    regulationFlags.airResistance = 1;
    regulationFlags.wheelTorque = 1;
    regulationFlags.jet = 1;
    regulationFlags.ccd = 1;
    // Step 7: the world; the pools are the program's own and start empty.
    delete physicsWorld;
    physicsWorld = new PhysicsWorld(1.0f / static_cast<float>(baseFrameRate), substepSetting);
    emptyEffects();
    windVelocity = Vec3{0.0f, 0.0f, 0.0f};
    // Step 8: the first model and the scenario. Each failure names its cause
    // under the framework's box; the clean-up takes down what was made.
    if (!setCurrentFolder(gameFolders.dataFolder)) {
        formatText(launchFailureCause, sizeof launchFailureCause, "Cannot enter the folder \"%s\".",
                      gameFolders.dataFolder);
        return E_FAIL;
    }
    if (!setCurrentFolder(gameFolders.resourcesFolder)) {
        formatText(launchFailureCause, sizeof launchFailureCause, "Cannot enter the folder \"%s\".",
                      gameFolders.resourcesFolder);
        return E_FAIL;
    }
    int modelResult = loadModelFile(defaultModelFileName, false);
    if (modelResult != 0) {
        char error[modelErrorTextCapacity];
        formatModelError(modelResult, modelLineNumber, error, sizeof error);
        formatText(launchFailureCause, sizeof launchFailureCause, "\"%s\": %s", defaultModelFileName, error);
        return E_FAIL;
    }
    // A log file saves the model's text as it was loaded.
    readModelText(defaultModelFileName, loadedModelText);
    if (readScenarioFile(defaultScenarioFileName) != 0) {
        formatText(launchFailureCause, sizeof launchFailureCause, "Cannot read \"%s\".", defaultScenarioFileName);
        return E_FAIL;
    }
    // Step 9: a scenario that fails to compile or run leaves no state; the
    // game starts all the same.
    createScenarioScript();
    // Step 10.
    formatText(modelFilePath, sizeof modelFilePath, "%s/%s", gameFolders.resourcesFolder, defaultModelFileName);
    copyText(modelFileName, sizeof modelFileName, defaultModelFileName);
    formatText(landFilePath, sizeof landFilePath, "%s/%s", gameFolders.resourcesFolder, defaultLandFileName);
    copyText(landFileName, sizeof landFileName, defaultLandFileName);
    // Step 11.
    if (chipTableCount == 0) {
        formatText(launchFailureCause, sizeof launchFailureCause, "\"%s\" has no chips.", defaultModelFileName);
        return E_FAIL;
    }
    // Step 12: slot 0 of the course table is no course.
    courseTable[0].checkpointCount = 0;
    // Step 13: every variable at its default, within its range, pushed.
    for (int i = 0; i < variableCount; ++i) {
        ModelVariable& variable = variableTable[i];
        variable.value = variable.defaultValue;
        if (variable.value > variable.maxValue) variable.value = variable.maxValue;
        if (variable.value < variable.minValue) variable.value = variable.minValue;
        variable.changed = 1;
        pushVariable(variable);
    }
    // Step 14: every model at heading 0.
    for (int i = 0; i < chipTableCount; ++i) {
        if (chipTable[i] && chipTable[i]->type == ChipType::core) resetModel(i, 0.0f);
    }
    // Step 15.
    physicsWorld->landCheckFrame = 0;
    linkBreakGrace = 90;
    physicsWorld->linkBreaking = regulationFlags.unbreakable == 0 ? 1 : 0;
    // Step 16: the camera looks at chip 0 from behind and above.
    cameraState.lookAt = chipTable[0]->position;
    cameraState.eye = cameraState.lookAt + Vec3{-50.0f, 50.0f, -20.0f};
    cameraState.scriptedView.eye = cameraState.eye;
    cameraState.scriptedView.lookAt = cameraState.lookAt;
    cameraState.fieldOfView = defaultFieldOfView;
    cameraState.yawOffset = 0.0f;
    cameraState.pitchOffset = 0.0f;
    // Step 17.
    resetRings();
    // Step 18.
    startupTitleActive = 0;
    gameSrand(0);
    physicsWorld->landCheckFrame = 0;
    cameraState.scriptedView.up = Vec3{0.0f, 1.0f, 0.0f};
    clearCompassTarget();
    // Steps 19 and 20: the scenario hears "OnInit" first, then the Lua model.
    if (scenarioGateOpen()) runScenarioCallback("OnInit");
    if (modelScriptKind == ScriptKind::lua && modelScriptState) runModelCallback(modelScriptState, "OnInit");
    // The Regulation menu's marks show the rules from the first frame on.
    syncOptionMenu();
    return S_OK;
}

HRESULT GameApp::shutDownGame() {
    // Step 1.
    setPaused(true);
    // Step 2: the network goes first, before any table its handlers write.
    if (netSession) {
        if (netSession->peer) netSession->peer->stop();
        netSession->inSession = 0;
        netSession->playerCount = 0;
        netSession->localPlayerId = 0;
        netSession->hostPlayerId = 0;
    }
    // Step 3.
    destroyNetworkDialog();
    forgetNetworkDialogWindow();
    // Step 4: SDL's timers need no period restored.
    // Step 5: the pools are the program's own; they are emptied.
    emptyEffects();
    // Step 6.
    delete physicsWorld;
    physicsWorld = nullptr;
    // Step 7.
    if (modelScriptState) {
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
    }
    // Steps 8 and 9: the meshes, the land mesh and the text fonts.
    freeSceneObjects();
    // Step 10.
    releaseInput(*this);
    // The display images went with the device side (slot 7).
    // The model text a loaded log left in the data folder is the run's own.
    removeLogModelText();
    // Step 11.
    saveSettings();
    // Step 12.
    setCurrentFolder(gameFolders.programFolder);
    // Step 13.
    closeMidiOutput();
    // Step 14.
    modelScriptText[0] = '\0';
    scenarioScriptText[0] = '\0';
    closeScenarioScript();
    // Step 15.
    netSession = nullptr;
    session_.reset();
    mainWindow = nullptr;
    return S_OK;
}

void GameApp::syncOptionMenu() { ::syncOptionMenu(); }

namespace {

// Session, player and host names: a missing value keeps the field, an empty
// one becomes the default.
void readNameText(SettingsStore& key, const char* name, char* text, size_t capacity, const char* fallback) {
    readRegistryText(key, name, text, capacity);
    if (text[0] == '\0') copyText(text, capacity, fallback);
}

uint32_t asStored(int value) { return static_cast<uint32_t>(value); }

// The settings are written once, as the game ends: a save that fails loses
// everything changed in the run, and the player is told so, with the file to
// look at.
void reportUnsavedSettings(ErrorBox& errorBox, const SettingsStore& key) {
    char text[settingValueCapacity + 64];
    if (key.place()[0] != '\0') {
        std::snprintf(text, sizeof text, "%s\n%s", unsavedSettingsText, key.place());
    } else {
        std::snprintf(text, sizeof text, "%s\n%s", unsavedSettingsText, noSettingsPlaceText);
    }
    errorBox.showError(nullptr, "Error", text);
}

}  // namespace

void GameApp::loadSettings() {
    SettingsStore& key = settingsStore_;
    if (!key.open()) return;
    GameSettings& s = gameSettings;
    DisplaySettings& d = displaySettings;
    readRegistryNumber(key, "Width", creationWidth);
    readRegistryNumber(key, "Height", creationHeight);
    readRegistryNumber(key, "Sound", s.soundEnabled);
    readRegistryNumber(key, "ShowMeter", d.showMeter);
    readRegistryNumber(key, "ShowRegulation", d.showRegulation);
    readRegistryNumber(key, "ShowShadowFlag", d.showShadow);
    readRegistryNumber(key, "ShowMessage", d.showMessage);
    readRegistryNumber(key, "ShowVariable", d.showVariable);
    readRegistryNumber(key, "ShowCowl", d.showCowl);
    readRegistryNumber(key, "ShowGhost", d.showGhost);
    readRegistryNumber(key, "LimidFPS", frameIntervalMs);
    // An interval beyond a second is no frame limit the game ever sets: a
    // damaged file could hold one (above 2^31 it even reads negative), and
    // the message loop would sleep through it with the window dead.
    if (frameIntervalMs < 0 || frameIntervalMs > maximumFrameIntervalMs) frameIntervalMs = 1000 / 30;
    baseFrameRate = frameIntervalMs == 66 ? 15 : 30;
    readRegistryNumber(key, "FastShadow", d.fastShadow);
    readRegistryNumber(key, "TextureAlpha", d.textureAlpha);
    readRegistryNumber(key, "BackFaces", d.showBackFaces);
    readRegistryNumber(key, "ShowShadowFlag", d.showShadow);
    readRegistryNumber(key, "ShowDustFlag", d.showDust);
    readRegistryNumber(key, "DitherFlag", d.dithering);
    uint32_t stored = 0;
    if (key.readNumber("FogLevel", stored)) d.fogLevel = static_cast<float>(stored);
    // In double: 750 * 0.001 must give exactly the float 0.75, which the
    // Setting dialog's slider steps compare against (in float it is
    // 0.75000006 and picks the wrong step).
    if (key.readNumber("MarkerSize", stored)) d.markerSize = static_cast<float>(stored * 0.001);
    clampDisplaySettings(d);
    readRegistryText(key, "CurrWorkDir", s.lastUsedFolder, sizeof s.lastUsedFolder);
    readNameText(key, "SessionName", s.sessionName, sizeof s.sessionName, defaultSessionName);
    readNameText(key, "PlayerName", s.playerName, sizeof s.playerName, defaultPlayerName);
    readNameText(key, "HostName", s.hostName, sizeof s.hostName, defaultHostName);
    readRegistryNumber(key, "PortNo", s.portNumber);
    if (s.portNumber < 1 || s.portNumber > 65535) s.portNumber = defaultPortNumber;
    if (creationWidth < minimumCreationWidth) creationWidth = minimumCreationWidth;
    if (creationHeight < minimumCreationHeight) creationHeight = minimumCreationHeight;
    key.close();
}

void GameApp::saveSettings() {
    SettingsStore& key = settingsStore_;
    if (!key.open()) {
        // The file cannot be read back first, or there is no place for it
        // at all (no home folder): either way the run's settings are lost.
        reportUnsavedSettings(errorBox, key);
        return;
    }
    const GameSettings& s = gameSettings;
    const DisplaySettings& d = displaySettings;
    writeRegistryNumber(key, "Width", asStored(clientRect.right));
    writeRegistryNumber(key, "Height", asStored(clientRect.bottom));
    writeRegistryNumber(key, "Sound", asStored(s.soundEnabled));
    writeRegistryNumber(key, "ShowMeter", asStored(d.showMeter));
    writeRegistryNumber(key, "ShowRegulation", asStored(d.showRegulation));
    writeRegistryNumber(key, "ShowShadowFlag", asStored(d.showShadow));
    writeRegistryNumber(key, "ShowMessage", asStored(d.showMessage));
    writeRegistryNumber(key, "ShowVariable", asStored(d.showVariable));
    writeRegistryNumber(key, "ShowCowl", asStored(d.showCowl));
    writeRegistryNumber(key, "ShowGhost", asStored(d.showGhost));
    writeRegistryNumber(key, "LimidFPS", asStored(frameIntervalMs));
    writeRegistryNumber(key, "FastShadow", asStored(d.fastShadow));
    writeRegistryNumber(key, "TextureAlpha", asStored(d.textureAlpha));
    writeRegistryNumber(key, "BackFaces", asStored(d.showBackFaces));
    writeRegistryNumber(key, "ShowShadowFlag", asStored(d.showShadow));
    writeRegistryNumber(key, "ShowDustFlag", asStored(d.showDust));
    writeRegistryNumber(key, "DitherFlag", asStored(d.dithering));
    writeRegistryNumber(key, "FogLevel", asStored(toInt(d.fogLevel)));
    writeRegistryNumber(key, "MarkerSize", asStored(toInt(static_cast<double>(d.markerSize) * 1000.0)));
    writeRegistryText(key, "CurrWorkDir", s.lastUsedFolder);
    writeRegistryText(key, "SessionName", s.sessionName);
    writeRegistryText(key, "PlayerName", s.playerName);
    writeRegistryText(key, "HostName", s.hostName);
    writeRegistryNumber(key, "PortNo", asStored(s.portNumber));
    if (!key.close()) reportUnsavedSettings(errorBox, key);
}
