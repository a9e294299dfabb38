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

#include "platform/settings/settings_store.h"

inline constexpr int settingsTableCapacity = 64;
inline constexpr size_t settingNameCapacity = 64;
// Large enough for a full path (the last-used folder).
inline constexpr size_t settingValueCapacity = 4096;

struct SettingEntry {
    char name[settingNameCapacity];
    char value[settingValueCapacity];
    bool written;  // the game wrote it since the store was opened
};

struct SettingsTable {
    int count = 0;
    SettingEntry entries[settingsTableCapacity];
};

// A name fits a file line: not empty, shorter than settingNameCapacity,
// without '=' or a line break.
bool storableSettingName(const char* name);
// Index of the entry, or -1.
int findSetting(const SettingsTable& table, const char* name);
// Sets or adds an entry; the value is cut to settingValueCapacity - 1 bytes.
// False when the name cannot be stored (empty, too long, holding '=' or a
// line break) or the table is full. A new entry is not marked written.
bool setSetting(SettingsTable& table, const char* name, const char* value);
// Takes the entry out; the later entries move up and keep their order.
void removeSetting(SettingsTable& table, int index);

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
//
// A full table (a damaged file, or one shared with another program, full of
// names the game does not know) must not keep the game's own values from
// being saved: a write of a new name then drops the oldest entry not written
// since open(), and the game's values, all written at every save, take the
// places of the unknown ones.
class TableSettingsStore : public SettingsStore {
public:
    bool readNumber(const char* name, uint32_t& value) override;
    bool readText(const char* name, char* text, size_t capacity) override;
    void writeNumber(const char* name, uint32_t value) override;
    void writeText(const char* name, const char* text) override;

protected:
    // A new round of reads and writes: nothing counts as written.
    void forgetWrites();

    SettingsTable table_;
    bool isOpen_ = false;
    bool written_ = false;  // something was written since open()
};
