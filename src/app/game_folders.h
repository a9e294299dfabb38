#pragma once
// The game's folders. The base is the program file's folder when it holds
// "Resources" (an installed game), else the current directory (a game
// started from its source tree); "Resources" holds the media and the start
// model, "Data" the player's models, logs and game data. File dialogs start
// in the last-used folder (a field of the settings), which falls back to
// "Data" when it cannot be entered.

#include <cstddef>

// Linux paths run much longer than the 260 characters of the game's first
// home; every folder, the last-used one included, takes a full path.
inline constexpr size_t folderPathCapacity = 4096;

struct GameFolders {
    char programFolder[folderPathCapacity] = {};    // the base; current directory again at exit
    char resourcesFolder[folderPathCapacity] = {};  // programFolder + "/Resources"
    char dataFolder[folderPathCapacity] = {};       // programFolder + "/Data"
};

extern GameFolders gameFolders;

// Sets the three folders from the program file's full path (its folder when
// that holds a file or folder named "Resources", else the current
// directory).
void chooseGameFolders(const char* programFile, GameFolders& folders);

// Makes the folder the current directory; false when it cannot be entered.
bool setCurrentFolder(const char* folder);

// Makes lastUsedFolder the current directory; when that fails it becomes
// dataFolder, and the current directory stays as it was.
void enterLastUsedFolder(char* lastUsedFolder, size_t capacity, const char* dataFolder);

// Copies text, cut to capacity - 1 bytes, always terminated.
void copyText(char* out, size_t capacity, const char* text);
