#include "app/game_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

GameFolders gameFolders;

namespace {

// folder + "/" + name; false when it does not fit.
bool joinPath(char* out, size_t capacity, const char* folder, const char* name) {
    size_t length = std::strlen(folder);
    const char* separator = (length > 0 && folder[length - 1] == '/') ? "" : "/";
    int written = std::snprintf(out, capacity, "%s%s%s", folder, separator, name);
    return written >= 0 && static_cast<size_t>(written) < capacity;
}

bool holdsResources(const char* folder) {
    char path[folderPathCapacity];
    struct stat info;
    return joinPath(path, sizeof path, folder, "Resources") && stat(path, &info) == 0;
}

}  // namespace

void copyText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return;
    size_t length = std::strlen(text);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void chooseGameFolders(const char* programFile, GameFolders& folders) {
    // The program file's path cut before its last separator; a bare name
    // has no folder to look in.
    bool fromProgram = false;
    const char* lastSlash = programFile ? std::strrchr(programFile, '/') : nullptr;
    if (lastSlash) {
        size_t length = static_cast<size_t>(lastSlash - programFile);
        if (length == 0) length = 1;  // the root folder keeps its "/"
        if (length < sizeof folders.programFolder) {
            std::memcpy(folders.programFolder, programFile, length);
            folders.programFolder[length] = '\0';
            fromProgram = holdsResources(folders.programFolder);
        }
    }
    if (!fromProgram && !getcwd(folders.programFolder, sizeof folders.programFolder)) {
        copyText(folders.programFolder, sizeof folders.programFolder, ".");
    }
    if (!joinPath(folders.resourcesFolder, sizeof folders.resourcesFolder, folders.programFolder, "Resources") ||
        !joinPath(folders.dataFolder, sizeof folders.dataFolder, folders.programFolder, "Data")) {
        // Only a base within a few bytes of the longest path gets here; its
        // folders would be cut into other paths, so they stay unreachable.
        folders.resourcesFolder[0] = '\0';
        folders.dataFolder[0] = '\0';
    }
}

bool setCurrentFolder(const char* folder) { return folder[0] != '\0' && chdir(folder) == 0; }

void enterLastUsedFolder(char* lastUsedFolder, size_t capacity, const char* dataFolder) {
    if (!setCurrentFolder(lastUsedFolder)) copyText(lastUsedFolder, capacity, dataFolder);
}
