#include "app/game_app.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <cstdint>

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/input_action_map.h"
#include "app/mouse_state.h"
#include "common/number_convert.h"
#include "physics/world.h"
#include "resources/accelerator_tables.h"

GameApp* gameApp = nullptr;

GameApp::GameApp(ErrorBox& errorBox, MillisecondClock& clock, SettingsStore& settings, const char* programFile)
    : AppShell(errorBox, clock), settingsStore_(settings) {
    // GAP: the network session (30 players) and its peer are created here
    // once the network layer exists.
    mouseState = MouseState{};
    gameSettings.soundEnabled = 1;

    creationWidth = 640;
    creationHeight = 480;
    copyText(windowTitle, sizeof windowTitle, gameWindowTitle);
    useDepthBuffer = 1;
    frameIntervalMs = 1000 / baseFrameRate;
    acceleratorTables = programAcceleratorTables;
    acceleratorTableCount = programAcceleratorTableCount;

    // GAP: the three text fonts are created here (not yet loaded) once the
    // font layer exists.
    startupTitleActive = 1;
    inputDevices = nullptr;
    captureSurface = nullptr;
    controls = ControlState{};
    menuRequests = MenuRequests{};
    // GAP: the mesh objects of the mesh table, the sky mesh and the 22 HUD
    // texture slots are created here (empty) once the rendering layer exists.

    chooseGameFolders(programFile, gameFolders);
    copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, gameFolders.dataFolder);
    loadSettings();
    enterLastUsedFolder(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, gameFolders.dataFolder);
}

GameApp::~GameApp() { releaseInput(*this); }

HRESULT GameApp::initializeGame() {
    // GAP: the timer period, the title picture and the menu check marks come
    // first, with the menus.
    // The game runs without input devices rather than not at all.
    setUpInput(*this, window);
    clearControlState(controls);
    // GAP: the rest of the one-time initialisation (MIDI, the world and the
    // pools; entering "Data" and then "Resources", failing when either cannot
    // be entered, and loading "Basic.txt" and "System.qvs" from there; the
    // camera and the rings, the random seed, "OnInit") comes with those parts
    // and with the folders' media.
    startupTitleActive = 0;
    return S_OK;
}

HRESULT GameApp::advanceFrame() {
    // GAP: the stages before the poll (the Network dialog, the mouse state,
    // the network sends, the courses and the link-break grace) and after it
    // (the menu requests, the log, the keys, the drives and the step) come
    // with their parts, and with them the discarded poll after a dialog.
    pollControls(controls);
    return S_OK;
}

HRESULT GameApp::drawFrame() {
    // GAP: the frame drawing; until it exists the game view is cleared.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return S_OK;
}

HRESULT GameApp::shutDownGame() {
    setPaused(true);
    // GAP: closing the network peer and dialog, the timer period, the pools,
    // the world, the model's script, the meshes and the fonts are taken down
    // here, in that order, once they exist.
    releaseInput(*this);
    // GAP: the HUD textures are released here once they exist.
    saveSettings();
    setCurrentFolder(gameFolders.programFolder);
    // GAP: then MIDI output, the script texts and the scenario's state, and
    // the network session.
    return S_OK;
}

namespace {

// Session, player and host names: a missing value keeps the field, an empty
// one becomes the default.
void readNameText(SettingsStore& key, const char* name, char* text, size_t capacity, const char* fallback) {
    readRegistryText(key, name, text, capacity);
    if (text[0] == '\0') copyText(text, capacity, fallback);
}

uint32_t asStored(int value) { return static_cast<uint32_t>(value); }

}  // namespace

void GameApp::loadSettings() {
    SettingsStore& key = settingsStore_;
    if (!key.open()) return;
    GameSettings& s = gameSettings;
    readRegistryNumber(key, "Width", creationWidth);
    readRegistryNumber(key, "Height", creationHeight);
    readRegistryNumber(key, "Sound", s.soundEnabled);
    readRegistryNumber(key, "ShowMeter", s.showMeter);
    readRegistryNumber(key, "ShowRegulation", s.showRegulation);
    readRegistryNumber(key, "ShowShadowFlag", s.showShadow);
    readRegistryNumber(key, "ShowMessage", s.showMessage);
    readRegistryNumber(key, "ShowVariable", s.showVariable);
    readRegistryNumber(key, "ShowCowl", s.showCowl);
    readRegistryNumber(key, "ShowGhost", s.showGhost);
    readRegistryNumber(key, "LimidFPS", frameIntervalMs);
    // An interval beyond a second is no frame limit the game ever sets: a
    // damaged file could hold one (above 2^31 it even reads negative), and
    // the message loop would sleep through it with the window dead.
    if (frameIntervalMs < 0 || frameIntervalMs > maximumFrameIntervalMs) frameIntervalMs = 1000 / 30;
    baseFrameRate = frameIntervalMs == 66 ? 15 : 30;
    readRegistryNumber(key, "FastShadow", s.fastShadow);
    readRegistryNumber(key, "TextureAlpha", s.textureAlpha);
    readRegistryNumber(key, "BackFaces", s.showBackFaces);
    readRegistryNumber(key, "ShowShadowFlag", s.showShadow);
    readRegistryNumber(key, "ShowDustFlag", s.showDust);
    readRegistryNumber(key, "DitherFlag", s.dithering);
    uint32_t stored = 0;
    if (key.readNumber("FogLevel", stored)) s.fogLevel = static_cast<float>(stored);
    // In double: 750 * 0.001 must give exactly the float 0.75, which the
    // Setting dialog's slider steps compare against (in float it is
    // 0.75000006 and picks the wrong step).
    if (key.readNumber("MarkerSize", stored)) s.markerSize = static_cast<float>(stored * 0.001);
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
    if (!key.open()) return;
    const GameSettings& s = gameSettings;
    writeRegistryNumber(key, "Width", asStored(clientRect.right));
    writeRegistryNumber(key, "Height", asStored(clientRect.bottom));
    writeRegistryNumber(key, "Sound", asStored(s.soundEnabled));
    writeRegistryNumber(key, "ShowMeter", asStored(s.showMeter));
    writeRegistryNumber(key, "ShowRegulation", asStored(s.showRegulation));
    writeRegistryNumber(key, "ShowShadowFlag", asStored(s.showShadow));
    writeRegistryNumber(key, "ShowMessage", asStored(s.showMessage));
    writeRegistryNumber(key, "ShowVariable", asStored(s.showVariable));
    writeRegistryNumber(key, "ShowCowl", asStored(s.showCowl));
    writeRegistryNumber(key, "ShowGhost", asStored(s.showGhost));
    writeRegistryNumber(key, "LimidFPS", asStored(frameIntervalMs));
    writeRegistryNumber(key, "FastShadow", asStored(s.fastShadow));
    writeRegistryNumber(key, "TextureAlpha", asStored(s.textureAlpha));
    writeRegistryNumber(key, "BackFaces", asStored(s.showBackFaces));
    writeRegistryNumber(key, "ShowShadowFlag", asStored(s.showShadow));
    writeRegistryNumber(key, "ShowDustFlag", asStored(s.showDust));
    writeRegistryNumber(key, "DitherFlag", asStored(s.dithering));
    writeRegistryNumber(key, "FogLevel", asStored(toInt(s.fogLevel)));
    writeRegistryNumber(key, "MarkerSize", asStored(toInt(static_cast<double>(s.markerSize) * 1000.0)));
    writeRegistryText(key, "CurrWorkDir", s.lastUsedFolder);
    writeRegistryText(key, "SessionName", s.sessionName);
    writeRegistryText(key, "PlayerName", s.playerName);
    writeRegistryText(key, "HostName", s.hostName);
    writeRegistryNumber(key, "PortNo", asStored(s.portNumber));
    key.close();
}
