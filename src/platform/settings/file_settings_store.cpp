#include "platform/settings/file_settings_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_replace.h"
#include "common/text_scanner.h"

namespace {

// A name and a file line's value coded with its escapes, plus "=\n".
constexpr size_t lineCapacity = settingNameCapacity + 2 * settingValueCapacity + 4;

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

// Takes one "Name=value" line into the table; lines without '=' or with an
// empty name say nothing and are dropped.
void takeLine(SettingsTable& table, char* line) {
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    char* equals = std::strchr(line, '=');
    if (!equals) return;
    *equals = '\0';
    char* name = line;
    while (isBlankChar(*name)) ++name;
    char* nameEnd = equals;
    while (nameEnd > name && isBlankChar(nameEnd[-1])) *--nameEnd = '\0';
    static char value[settingValueCapacity];
    decodeSettingValue(equals + 1, value, sizeof value);
    setSetting(table, name, value);
}

}  // namespace

FileSettingsStore::FileSettingsStore(const char* path) {
    std::snprintf(path_, sizeof path_, "%s", path ? path : "");
}

bool FileSettingsStore::open() {
    isOpen_ = false;
    table_.count = 0;
    forgetWrites();
    if (path_[0] == '\0') return false;
    struct stat info;
    if (stat(path_, &info) != 0) {
        if (errno != ENOENT) return false;
        isOpen_ = true;  // no file yet: an empty store
        return true;
    }
    if (!S_ISREG(info.st_mode) || !readFile()) return false;
    isOpen_ = true;
    return true;
}

bool FileSettingsStore::readFile() {
    TextScanner scanner;
    if (!scanner.openFile(path_)) return false;
    static char line[lineCapacity];
    static char rest[256];
    // A line's end is found by the count of what was read, not by strlen:
    // a NUL byte inside a line only cuts that line's value short.
    size_t length = 0;
    while (scanner.readLine(line, sizeof line, &length)) {
        // A line longer than any value we keep: its tail is dropped.
        if (length > 0 && line[length - 1] != '\n') {
            size_t restLength = 0;
            while (scanner.readLine(rest, sizeof rest, &restLength)) {
                if (restLength > 0 && rest[restLength - 1] == '\n') break;
            }
        }
        takeLine(table_, line);
    }
    return true;
}

bool FileSettingsStore::close() {
    if (!isOpen_) return false;
    isOpen_ = false;
    if (!written_) return true;
    written_ = false;
    return writeFile();
}

bool FileSettingsStore::writeFile() {
    // The settings folder is made on the first save.
    if (!makeParentFolders(path_)) return false;
    static char coded[2 * settingValueCapacity];
    std::string text;
    for (int i = 0; i < table_.count; ++i) {
        encodeSettingValue(table_.entries[i].value, coded, sizeof coded);
        text += table_.entries[i].name;
        text += '=';
        text += coded;
        text += '\n';
    }
    FileReplacement replacement;
    if (beginFileReplacement(path_, replacement)) {
        const bool written = std::fwrite(text.data(), 1, text.size(), replacement.file) == text.size();
        if (finishFileReplacement(replacement, written)) return true;
    }
    // No new file could take the old one's place (a read-only folder, a full
    // disk, a file that cannot be renamed over, such as one mounted on its
    // own): the old file is still whole and may still take the settings.
    return rewriteFileInPlace(path_, text);
}

bool settingsFilePath(char* out, size_t capacity) {
    char base[settingValueCapacity];
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        std::snprintf(base, sizeof base, "%s", config);
    } else {
        // A relative XDG_CONFIG_HOME is invalid and is ignored, as the
        // base-directory rules ask.
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return false;
        if (std::snprintf(base, sizeof base, "%s/.config", home) >= static_cast<int>(sizeof base)) return false;
    }
    int length = std::snprintf(out, capacity, "%s/quorvellans/settings.ini", base);
    return length >= 0 && static_cast<size_t>(length) < capacity;
}
