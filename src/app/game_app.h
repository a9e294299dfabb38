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
    // GAP: slot 12 (the game's window procedure) keeps the framework's
    // version until the menus exist.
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

private:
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
};

// The instance handle the game's first home gave its entry has no
// counterpart here; no `programInstance` is kept.
extern GameApp* gameApp;
