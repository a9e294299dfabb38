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

#include "app/control_state.h"
#include "app/menu_requests.h"
#include "platform/app_shell.h"
#include "platform/color_chooser.h"
#include "platform/file_chooser.h"
#include "platform/input_action_format.h"
#include "platform/input_device_set.h"
#include "platform/midi_out.h"
#include "platform/settings_store.h"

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
    // GAP: slots 3, 4, 7 and 8 (the device objects) and 12 (the game's
    // window procedure) keep the framework's versions until the rendering
    // and the menus exist.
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
    // GAP: hudFont, bigHudFont, worldLabelFont ("Arial" 9 bold, 16 bold, 9
    // depth-tested) come with the text fonts.
    InputDeviceSet* inputDevices = nullptr;  // from setUpInput to releaseInput
    InputActionFormat actionFormat;          // the 39 actions the devices are opened with
    void* captureSurface = nullptr;          // the configuration screen's backdrop in full screen
    ControlState controls;       // the polled input of this frame
    MenuRequests menuRequests;   // requests left by menu commands for the next frame
    // The MIDI device start-up and the Sound command open (the program's
    // synthesiser, a test's recorder); null: never any sound.
    MidiOut* midiDevice = nullptr;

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
    SettingsStore& settingsStore_;
};

// The instance handle the game's first home gave its entry has no
// counterpart here; no `programInstance` is kept.
extern GameApp* gameApp;
