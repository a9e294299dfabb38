#pragma once
// The named values of a settings store, held in a fixed table, and the
// coding of one value as a line of the settings file.
//
// A value is kept as text; a number is its decimal digits. Names compare
// without regard to ASCII case, as registry value names did, so a hand-edited
// "width=800" still sets the width. Entries keep the order in which they were
// first set, and the file keeps that order from one save to the next.

#include <cstddef>
#include <cstdint>

#include "platform/settings_store.h"

inline constexpr int settingsTableCapacity = 64;
inline constexpr size_t settingNameCapacity = 64;
// Large enough for a full path (the last-used folder).
inline constexpr size_t settingValueCapacity = 4096;

struct SettingEntry {
    char name[settingNameCapacity];
    char value[settingValueCapacity];
};

struct SettingsTable {
    int count = 0;
    SettingEntry entries[settingsTableCapacity];
};

// Index of the entry, or -1.
int findSetting(const SettingsTable& table, const char* name);
// Sets or adds an entry; the value is cut to settingValueCapacity - 1 bytes.
// False when the name cannot be stored (empty, too long, holding '=' or a
// line break) or the table is full.
bool setSetting(SettingsTable& table, const char* name, const char* value);

// Decimal digits with optional blanks around them, no sign; false for
// anything else and for values above 4294967295. The C locale is irrelevant
// here: only the ASCII digits count.
bool parseSettingNumber(const char* text, uint32_t& value);

// A value on a file line: a backslash, a line feed and a carriage return are
// written as \\, \n and \r, so that no value can break its line or start
// another. Decoding turns those three pairs back and keeps every other
// backslash as it stands. Both give the length written, cut to fit capacity
// (always terminated).
size_t encodeSettingValue(const char* value, char* out, size_t capacity);
size_t decodeSettingValue(const char* text, char* out, size_t capacity);

// The value operations of a store kept in a SettingsTable; the stores differ
// only in where the table comes from and goes to.
class TableSettingsStore : public SettingsStore {
public:
    bool readNumber(const char* name, uint32_t& value) override;
    bool readText(const char* name, char* text, size_t capacity) override;
    void writeNumber(const char* name, uint32_t value) override;
    void writeText(const char* name, const char* text) override;

protected:
    SettingsTable table_;
    bool isOpen_ = false;
    bool written_ = false;  // something was written since open()
};
