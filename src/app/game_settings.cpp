#include "app/game_settings.h"

#include <cstring>

GameSettings gameSettings;

void rememberFolderOf(const char* path) {
    if (path == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        gameSettings.lastUsedFolder[0] = '\0';
        return;
    }
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length + 1 > sizeof gameSettings.lastUsedFolder) return;
    std::memcpy(gameSettings.lastUsedFolder, path, length);
    gameSettings.lastUsedFolder[length] = '\0';
}
