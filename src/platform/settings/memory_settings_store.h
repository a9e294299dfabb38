#pragma once
// Test double of the settings store: the values live in memory only, a test
// puts the values it wants read and looks at what the game wrote. It can be
// told to refuse open(), as an unreadable settings file does, or close(), as
// a settings file that cannot be written does, and counts the
// rounds of open() and close().

#include <cstdint>

#include "platform/settings/settings_table.h"

class MemorySettingsStore final : public TableSettingsStore {
public:
    bool open() override;
    bool close() override;

    // Values as they would stand in the file (a number is its digits).
    void put(const char* name, const char* value) { setSetting(table_, name, value); }
    void putNumber(const char* name, uint32_t value);
    // The stored text, or null when the name is missing.
    const char* find(const char* name) const;
    int valueCount() const { return table_.count; }
    void clear() { table_.count = 0; }

    bool refuseOpen = false;
    // close() fails, as a save that cannot be written does.
    bool refuseClose = false;
    int openCount = 0;
    int closeCount = 0;
};
