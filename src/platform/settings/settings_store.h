#pragma once
// Where the game keeps its settings between runs: named values, each a
// 32-bit unsigned number or a short text, in the manner of the registry key
// the game was first written for. The game opens the store, reads or writes
// the values it knows, and closes it; only close() makes written values last.
//
// FileSettingsStore keeps them in the player's settings file;
// MemorySettingsStore keeps them in memory for tests.

#include <cstddef>
#include <cstdint>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Starts a round of reads and writes, creating the store when it does not
    // exist yet. False when the store cannot be used at all; the caller then
    // keeps its defaults and writes nothing.
    virtual bool open() = 0;
    // Ends the round and keeps every value written since open(). False when
    // they could not be kept; the store then holds what it held before.
    virtual bool close() = 0;

    // Where the values are kept, in the player's words (the settings file's
    // path), for a message that they could not be kept; empty when the store
    // has no place the player could mend.
    virtual const char* place() const { return ""; }

    // False (value untouched) when the name is missing or does not hold a
    // number in 0 .. 4294967295.
    virtual bool readNumber(const char* name, uint32_t& value) = 0;
    // Copies at most capacity - 1 bytes and always terminates the text. False
    // (text untouched) when the name is missing.
    virtual bool readText(const char* name, char* text, size_t capacity) = 0;
    virtual void writeNumber(const char* name, uint32_t value) = 0;
    virtual void writeText(const char* name, const char* text) = 0;
};

// The registry helpers the game's settings code is written with: a missing
// value keeps whatever the field held, which is how every field gets its
// default. A number lands in a signed field with its 32 bits unchanged.
void readRegistryNumber(SettingsStore& key, const char* name, int& value);
void readRegistryText(SettingsStore& key, const char* name, char* text, size_t capacity);
void writeRegistryNumber(SettingsStore& key, const char* name, uint32_t value);
void writeRegistryText(SettingsStore& key, const char* name, const char* text);
