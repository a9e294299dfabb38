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

    // --- log
    // Stage 8: the Save Log request (menuRequests.saveLog): the "Save Log"
    // file dialog through chooseLogFile, then saveLogFile; a failed save
    // shows "Error  ".
    void runSaveLogRequest();
    // Stage 9: the log request (record, stop, play), then the Load Log
    // request. True when the Load Log request ran: the update ends there for
    // this frame.
    bool runLogRequests();
    // The Load Log request alone: the "Open Log-Data" dialog, loadLogFile,
    // "Error  " on failure, else the log's land when it differs, and the
    // playback from the next frame.
    void runLoadLogRequest();
    // The Log menu's commands 40040 Record, 40041 Stop, 40042 Play, 40060
    // Save Log and 40061 Load Log; false for any other command. Save Log
    // with nothing recorded shows "No Log-Data!" and leaves no request.
    bool runLogCommand(int command);
    // Chooses the file of a log dialog ("Save Log" when saving, else "Open
    // Log-Data") into path; false when none was chosen. Null: no dialog
    // exists, and no file is ever chosen.
    bool (*chooseLogFile)(GameApp& app, bool saving, char* path, unsigned long capacity) = nullptr;
    // Loads the land at path (the land loader, with the render device); 0 or
    // E_FAIL. Null: no land loader exists, and a log's land is not loaded.
    int (*loadLogLand)(GameApp& app, const char* path) = nullptr;

private:
    SettingsStore& settingsStore_;
};

// The instance handle the game's first home gave its entry has no
// counterpart here; no `programInstance` is kept.
extern GameApp* gameApp;
