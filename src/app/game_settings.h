#pragma once
// The settings the game keeps between runs: sound, the last-used folder and
// the network defaults. The display switches, the fog and the marker size
// are kept too, but they live with the drawing (render/display_settings.h). The window
// size and the frame limit are kept too, but they live in the application
// (AppShell::creationWidth/creationHeight, AppShell::frameIntervalMs) and in
// the simulation (baseFrameRate).
//
// GameApp::loadSettings reads them once, from the application's constructor,
// before the window exists; GameApp::saveSettings writes them once, at the
// final clean-up. In between the menu and the Setting dialog change them in
// memory only, so a run that ends abnormally keeps the previous settings.
// The values below are the defaults a missing setting keeps.

#include "app/game_folders.h"

inline constexpr char defaultSessionName[] = "Quorvellans";
inline constexpr char defaultPlayerName[] = "Player";
// The loopback name of the local machine.
inline constexpr char defaultHostName[] = "localhost";
inline constexpr int defaultPortNumber = 2345;

// The error box's text when the settings could not be saved at the end of a
// run (the settings file's path follows on a line of its own).
inline constexpr char unsavedSettingsText[] = "The settings could not be saved; the changes of this run are lost.";
// Its second line where no settings file can be named at all.
inline constexpr char noSettingsPlaceText[] = "No settings folder was found: neither XDG_CONFIG_HOME nor HOME is set.";

inline constexpr int minimumCreationWidth = 160;
inline constexpr int minimumCreationHeight = 120;
// The longest frame interval a settings file may set; a longer one (or one
// that reads negative) becomes the default 33 ms.
inline constexpr int maximumFrameIntervalMs = 1000;

struct GameSettings {
    int soundEnabled = 1;     // MIDI sound
    char lastUsedFolder[folderPathCapacity] = {};  // folder of the last file opened; set to "Data" at start-up
    char sessionName[256] = "Quorvellans";
    char playerName[128] = "Player";
    char hostName[256] = "localhost";
    int portNumber = 2345;
};

extern GameSettings gameSettings;

// lastUsedFolder := the folder of a chosen file's path: "/" for a file in the
// root folder, empty for a bare name (so the next chooser falls back to the
// data folder); a folder that does not fit leaves it as it was.
void rememberFolderOf(const char* path);

// The folder a land's load goes back to, loaded or not (the loader enters
// the land's own folder): the last-used folder, or the data folder when
// that is empty or cannot be entered.
const char* landReturnFolder();
