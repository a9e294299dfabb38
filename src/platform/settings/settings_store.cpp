/*
 * Thin wrappers over SettingsStore that drop each result, so a missing value leaves the caller's
 * field as it was.
 */
#include "platform/settings/settings_store.h"

void readRegistryNumber(SettingsStore& key, const char* name, int& value) {
    uint32_t stored = 0;
    // A stored 4294967295 lands as -1 in the int.
    if (key.readNumber(name, stored)) value = static_cast<int>(stored);
}

void readRegistryText(SettingsStore& key, const char* name, char* text, size_t capacity) {
    key.readText(name, text, capacity);
}

void writeRegistryNumber(SettingsStore& key, const char* name, uint32_t value) {
    key.writeNumber(name, value);
}

void writeRegistryText(SettingsStore& key, const char* name, const char* text) {
    key.writeText(name, text);
}
