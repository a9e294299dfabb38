/*
 * Holds the global settings, records a chosen file's folder as the last-used one, and picks the
 * folder a land load returns to.
 */
#include "app/game_settings.h"

#include <sys/stat.h>

#include <cstring>

#include "app/game_folders.h"

GameSettings gameSettings;

void rememberFolderOf(const char* path) {
    if (path == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        gameSettings.lastUsedFolder[0] = '\0';
        return;
    }
    // For "/a.txt" the slash sits at index 0, so the length is 1 and the folder stays "/";
    // "/d/a.txt" gives "/d".
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length + 1 > sizeof gameSettings.lastUsedFolder) return;
    std::memcpy(gameSettings.lastUsedFolder, path, length);
    gameSettings.lastUsedFolder[length] = '\0';
}

const char* landReturnFolder() {
    struct stat info;
    const char* last = gameSettings.lastUsedFolder;
    if (last[0] != '\0' && stat(last, &info) == 0 && S_ISDIR(info.st_mode)) return last;
    return gameFolders.dataFolder;
}
