/*
 * A fixed table of case-insensitive named texts and the store built on it. setSetting and
 * removeSetting keep entries packed in first-set order, and findSetting searches them linearly.
 * TableSettingsStore turns numbers into their decimal text, answers only while open, and marks
 * each entry it writes so that a full table gives up an unwritten one first.
 */
#include "platform/settings/settings_table.h"

#include <cstdio>
#include <cstring>

namespace {

int lowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Folds only A-Z before comparing, so "Width" matches "width" but every other byte must be equal;
// true only when both strings end together.
bool sameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = lowerAscii(static_cast<unsigned char>(*a));
        int cb = lowerAscii(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

void copyCut(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return;
    size_t length = std::strlen(text);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

bool storableSettingName(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0 || length >= settingNameCapacity) return false;
    return std::strpbrk(name, "=\n\r") == nullptr;
}

int findSetting(const SettingsTable& table, const char* name) {
    for (int i = 0; i < table.count; ++i) {
        if (sameName(table.entries[i].name, name)) return i;
    }
    return -1;
}

bool setSetting(SettingsTable& table, const char* name, const char* value) {
    if (!storableSettingName(name)) return false;
    int index = findSetting(table, name);
    if (index < 0) {
        if (table.count >= settingsTableCapacity) return false;
        index = table.count++;
        // Only a new entry is cleared; setting an existing one keeps its written mark.
        table.entries[index].written = false;
    }
    SettingEntry& entry = table.entries[index];
    // The stored name takes the spelling of the latest call, so writing "Width" over a file's
    // "width" saves it as "Width".
    copyCut(entry.name, sizeof entry.name, name);
    copyCut(entry.value, sizeof entry.value, value);
    return true;
}

void removeSetting(SettingsTable& table, int index) {
    if (index < 0 || index >= table.count) return;
    for (int i = index; i + 1 < table.count; ++i) table.entries[i] = table.entries[i + 1];
    --table.count;
}

bool parseSettingNumber(const char* text, uint32_t& value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    uint64_t number = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after every digit, so the uint64 never overflows: "4294967296" fails on its last
        // digit.
        if (number > 0xFFFFFFFFu) return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (digits == 0 || *p != '\0') return false;
    value = static_cast<uint32_t>(number);
    return true;
}

size_t encodeSettingValue(const char* value, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t n = 0;
    for (const char* p = value; *p; ++p) {
        char escaped = 0;
        if (*p == '\\') escaped = '\\';
        else if (*p == '\n') escaped = 'n';
        else if (*p == '\r') escaped = 'r';
        size_t need = escaped ? 2 : 1;
        // need counts the whole escape pair, so a pair is never split: with capacity 3, an 'a'
        // followed by a backslash gives just "a", as the two-byte escape would leave no room for
        // the terminator.
        if (n + need >= capacity) break;
        if (escaped) {
            out[n++] = '\\';
            out[n++] = escaped;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = '\0';
    return n;
}

size_t decodeSettingValue(const char* text, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t n = 0;
    for (const char* p = text; *p && n + 1 < capacity; ++p) {
        char c = *p;
        char next = p[1];
        // A backslash before any other byte, or at the very end, is copied as it stands.
        if (c == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            c = next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++p;
        }
        out[n++] = c;
    }
    out[n] = '\0';
    return n;
}

bool TableSettingsStore::readNumber(const char* name, uint32_t& value) {
    if (!isOpen_) return false;
    int index = findSetting(table_, name);
    return index >= 0 && parseSettingNumber(table_.entries[index].value, value);
}

bool TableSettingsStore::readText(const char* name, char* text, size_t capacity) {
    if (!isOpen_ || capacity == 0) return false;
    int index = findSetting(table_, name);
    if (index < 0) return false;
    copyCut(text, capacity, table_.entries[index].value);
    return true;
}

void TableSettingsStore::writeNumber(const char* name, uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    writeText(name, digits);
}

void TableSettingsStore::writeText(const char* name, const char* text) {
    if (!isOpen_) return;
    // Makes room only for a new name in a full table, taking the first unwritten entry; when every
    // entry was written this round, setSetting then fails and the value is not stored.
    if (storableSettingName(name) && findSetting(table_, name) < 0 && table_.count >= settingsTableCapacity) {
        for (int i = 0; i < table_.count; ++i) {
            if (!table_.entries[i].written) {
                removeSetting(table_, i);
                break;
            }
        }
    }
    if (!setSetting(table_, name, text)) return;
    // Looked up again because the removal may have moved entries and setSetting returns no index.
    table_.entries[findSetting(table_, name)].written = true;
    written_ = true;
}

void TableSettingsStore::forgetWrites() {
    written_ = false;
    for (int i = 0; i < table_.count; ++i) table_.entries[i].written = false;
}
