/*
 * Checks and builds the bare file names that keep a script's file inside its folder. One test
 * decides whether a name is bare, and both the join onto a folder and the stripping of leading
 * folders go through it.
 */
#include "common/file_name.h"

#include <cstdio>
#include <cstring>

bool isBareFileName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    size_t length = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes are tested unsigned, so bytes from 128 up, as in UTF-8 names, pass, and the length
        // counts bytes, not characters.
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
        if (++length > maxBareFileNameLength) return false;
    }
    return true;
}

bool joinFolderAndName(const char* folder, const char* name, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return false;
    out[0] = '\0';
    if (folder == nullptr || !isBareFileName(name)) return false;
    const int written = std::snprintf(out, capacity, "%s/%s", folder, name);
    // snprintf reports the full length it wanted. Folder "saves" and name "a.txt" need 11 bytes
    // plus the terminator, so a capacity of 11 fails.
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool bareFileNameOf(const char* text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return false;
    out[0] = '\0';
    if (text == nullptr) return false;
    const char* last = text;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') last = p + 1;
    }
    const size_t length = std::strlen(last);
    if (length >= capacity || !isBareFileName(last)) return false;
    std::memcpy(out, last, length + 1);
    return true;
}
