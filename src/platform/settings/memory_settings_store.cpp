/*
 * Keeps its table across rounds: open() neither clears nor reads anything, so values a test put
 * before it stay readable.
 */
#include "platform/settings/memory_settings_store.h"

#include <cstdio>

bool MemorySettingsStore::open() {
    if (refuseOpen) return false;
    isOpen_ = true;
    forgetWrites();
    ++openCount;
    return true;
}

bool MemorySettingsStore::close() {
    if (!isOpen_) return false;
    isOpen_ = false;
    // Counted even when refuseClose makes it report failure; the written values stay in the table
    // either way.
    ++closeCount;
    return !refuseClose;
}

void MemorySettingsStore::putNumber(const char* name, uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    put(name, digits);
}

const char* MemorySettingsStore::find(const char* name) const {
    int index = findSetting(table_, name);
    return index < 0 ? nullptr : table_.entries[index].value;
}
