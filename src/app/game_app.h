#pragma once
// GameApp is the game's one application object: the framework's AppShell
// with the game's slots, the settings round trip, and the per-run state the
// application itself owns (the start-up title flag, the polled controls, the
// menu requests). It is built once, on the stack of runProgram, and lives
// until the program ends; `gameApp` points at it for code that has no
// GameApp at hand.
//
// Its constructor runs before any window exists: it sets the window's title
// and size, finds the folders, reads the settings and enters the last-used
// folder. The window, the game state and the device side come later, from
// launch (slots 2, 0, 3, 4).

#include <memory>

#include "app/chip_drives.h"
#include "app/control_state.h"
#include "app/menu_requests.h"
#include "net/game_senders.h"
#include "net/net_session.h"
#include "platform/shell/app_shell.h"
#include "platform/gui/color_chooser.h"
#include "platform/gui/file_chooser.h"
#include "platform/input/input_action_format.h"
#include "platform/input/input_device_set.h"
#include "platform/sound/midi_out.h"
#include "platform/settings/settings_store.h"
#include "script/script_hooks.h"

inline constexpr char gameWindowTitle[] = "Quorvellans 1.5.B22c";

class GameApp : public AppShell {
public:
    // programFile is the running program's full path; its folder is the base
    // of the game's folders when it holds "Resources".
    GameApp(ErrorBox& errorBox, MillisecondClock& clock, SettingsStore& settings, const char* programFile);
    // The program never ends its GameApp; a test's does, and lets go of
    // the input devices.
    ~GameApp() override;

    // Slot 2: the one-time initialisation.
    HRESULT initializeGame() override;
    // Slot 5: the per-frame update.
    HRESULT advanceFrame() override;
    // Slot 6: the frame drawing.
    HRESULT drawFrame() override;
    // Slot 9: the final clean-up; it writes the settings.
    HRESULT shutDownGame() override;
    // Slot 13: the pause, which first forgets what every input device held.
    void setPaused(bool pause) override;

    // Shows the rules in the Regulation menu and applies gravity and link
    // breaking (simulation_restarts.h).
    void syncOptionMenu();

    // Reads every input device's buffered events into the controls and
    // merges the axes over the devices (once per frame).
    void pollControls(ControlState& state);

    // Reads the settings from the store into gameSettings, the window's
    // creation size, frameIntervalMs and baseFrameRate. A store that cannot
    // be opened leaves every default.
    void loadSettings();
    // Writes them back, the window size from clientRect.
    void saveSettings();

    int startupTitleActive = 1;  // until initializeGame ends: the window shows the title picture
    InputDeviceSet* inputDevices = nullptr;  // from setUpInput to releaseInput
    InputActionFormat actionFormat;          // the 39 actions the devices are opened with
    void* captureSurface = nullptr;          // the configuration screen's backdrop in full screen
    ControlState controls;       // the polled input of this frame
    MenuRequests menuRequests;   // requests left by menu commands for the next frame
    // The MIDI device start-up and the Sound command open (the program's
    // synthesiser, a test's recorder); null: never any sound.
    MidiOut* midiDevice = nullptr;

    // --- network
    // Stage 1 of the per-frame update, once the Network command asked for
    // the dialog: the log stops, the dialog opens over a window (leaving
    // full screen first) with the focus on its chat input, and the controls
    // are cleared. 1 when leaving full screen failed (the framework has
    // reported it), else 0.
    HRESULT showNetworkDialog();
    // The framework clock's time, for the pings' stamps.
    uint32_t networkTimeMs() { return clock.nowMs(); }

    // --- log
    // Stage 8: the Save Log request (menuRequests.saveLog) in the menus'
    // bracket (the log stopped): the "Save Log" file dialog through
    // chooseLogFile, then saveLogFile; a failed save shows why, or
    // "Error  ". Not 0 when full screen could not be left: the update ends.
    HRESULT runSaveLogRequest();
    // Stage 9: the log request (record, stop, play), then the Load Log
    // request. True when the Load Log request ran: the update ends there for
    // this frame.
    bool runLogRequests();
    // The Load Log request alone, in the menus' bracket (the log stopped):
    // the "Open Log-Data" dialog; the log read ("Error  " when it does not
    // read well), then its land loaded when it differs (a land that cannot
    // be loaded is named in the error box, and the log is not taken), then
    // the log taken and played from the next frame.
    void runLoadLogRequest();
    // Loads a whole log from path (no dialog, no message): read and checked
    // (readLogFile), its land loaded through loadLogLand unless it is the
    // land there is, then taken (takeLogFile). 0, or E_FAIL with failedLand
    // naming the land when that is what failed (else empty); a log that
    // fails changes nothing, as takeLogFile says.
    HRESULT loadLogFile(const char* path, char* failedLand, unsigned long capacity);
    // Chooses the file of a log dialog ("Save Log" when saving, else "Open
    // Log-Data") into path; false when none was chosen. Null: no dialog
    // exists, and no file is ever chosen.
    bool (*chooseLogFile)(GameApp& app, bool saving, char* path, unsigned long capacity) = nullptr;
    // Loads the land at path (the land loader, with the render device); 0 or
    // E_FAIL. Null: no land loader exists, and a log's land is not loaded.
    int (*loadLogLand)(GameApp& app, const char* path) = nullptr;

    // --- menus
    // The window procedure: the load messages, drops, the start-up picture
    // and every menu command (game_app_menu.cpp); the rest goes to the base.
    int64_t handleMessage(const WindowMessage& message) override;
    // The menu bar and the modeless dialogs, in every picture.
    void drawMenuLayer() override;
    // Stage 8 of the per-frame update: the requests left by menu commands, in
    // their fixed order, each at most once. Not 0: the update ends there.
    HRESULT processMenuRequests();
    // Stage 10: the Model-Data and Setting dialog requests.
    HRESULT processDialogRequests();
    // The request bracket around a dialog. begin: false when full screen
    // could not be left (the update then ends with 1).
    bool beginRequestBracket(bool clearControls, bool fileDialog, int& request);
    void endRequestBracket(bool resetAlways);
    // View v (0..9) from the View menu.
    void chooseView(int view);
    // The file named through the chooser of that kind; false on Cancel.
    bool chooseRequestFile(int kind, char* path, size_t capacity);
    // A model error in the error box.
    void showModelError(int code);
    // A land that could not be loaded from path, in the error box.
    void showGameDataError(const char* path);
    void showLandError(const char* path);

    int showExternalForce = 0;   // the external-force lines are drawn (not saved)
    int aboutOverlayShown = 0;   // the About picture is shown (not saved)
    int scenarioModeRequest = 0; // F1: the scenario's mode request, read by the drawing
    int modelDataShown = 0;      // the next update opens or raises the Model-Data dialog
    int settingDialogShown = 0;  // ... the Setting Dialog
    int networkDialogShown = 0;  // ... the Network dialog
    int pollDiscardPending = 0;  // the next input poll is thrown away (after a dialog)
    char receivedPath[256] = {};    // the path the load messages hand over
    int receivedPathTooLong = 0;    // it ran past 255 bytes: refused until the next wParam 0
    uint32_t loadMessageId = 0;     // "WM_QUORVELLAN_LOAD"
    uint32_t loadMessageIdAlt = 0;  // "WM_OSTREVAN_LOAD"
    GuiFileChooser guiFileChooser{window};
    GuiColorChooser guiColorChooser{window};
    FileChooser* fileChooser = &guiFileChooser;     // tests put a scripted one here
    ColorChooser* colorChooser = &guiColorChooser;  // ... and an answering one here
    int bracketWasWindowed = 1;  // the bracket left full screen and returns to it
    bool menuLoopOpen = false;   // a menu of the bar is open (the game is paused meanwhile)

private:
    // Step 2 of the constructor: the session over the program's transport.
    void createNetworkSession();
    // The session's links to the dialog, the settings and the game.
    void connectNetworkDialog();

    std::unique_ptr<NetSession> session_;
    SettingsStore& settingsStore_;

    // --- drawing (game_app_draw.cpp)
public:
    // Slot 3: the meshes, fonts and land on a new device; the models seated.
    HRESULT createSceneAssets() override;
    // Slot 4: the device's buffers, states, images and mesh copies.
    HRESULT acquireRenderResources() override;
    // Slot 7: lets go of what slot 4 made.
    HRESULT releaseRenderResources() override;
    // Slot 8: unloads what slot 3 loaded.
    HRESULT destroySceneAssets() override;
    // The configuration screen's draw callback; always 1 (go on).
    int captureFrame(void* targetSurface);
public:
    // --- per-frame update
    // The stages of advanceFrame and the keys they run (game_app_frame.cpp).

    // Stage 11: the eleven actions, in their order.
    void runActionKeys();
    // Stage 12: the four system buttons, then the 17 model keys stepping
    // their variables.
    void runSystemButtons();
    void runModelKeys();
    // Stage 14: every variable no key moved this frame goes one step back
    // toward its default; every variable is written to its attributes.
    void returnVariablesToDefaults();
    // The key level the model sees after the log: recording keeps the raw
    // level for the log's frame, playback replaces the level by the recorded
    // one (and a live key stops the playback). With no log it is `level`.
    int passKeyThroughLog(int key, int level, int rawLevel);
    // No log is being recorded or played.
    bool logIsIdle() const;
    // The engine note ends now: the sound goes off or the world stops
    // stepping, so no frame's engine stage would end it.
    void silenceEngine();
    // The local player's counter goes up by one and the statistics go to the
    // other players, only while a network session runs.
    void noteStatistic(StatsCounter counter);
    // The network session's events, once per pass of the message loop.
    void takeBackgroundEvents() override;
    // Gives the scripts this object's frame counter and statistics counters.
    void connectFrameHooks();

    uint32_t statusRefreshTime = 0;  // clock ms of the Network dialog's last status refresh
    int systemTickCounter = 0;       // frames since start-up (_STICKS); tickCounter is the model's
    int restartHoldFrames = 0;       // frames of a held Init or Reset since its press
    float restartHeading = 0.0f;     // radians: the heading a held Init or Reset restarts at
    float restartHeight = 0.0f;      // chip 0's height at the last Init or Reset press
    ChipSoundState chipSound;        // engine loudness and the two sounds' memory
    // The local player's counters (crushes, inits, resets, Y forces) as the
    // statistics message carries them.
    ScriptLocalStats localStats;
};

// The instance handle the game's first home gave its entry has no
// counterpart here; no `programInstance` is kept.
extern GameApp* gameApp;

// The transport the program's network session runs on, set by the program
// before it builds its GameApp; null (as in tests): no session, no network.
extern PeerTransport* gamePeerTransport;
