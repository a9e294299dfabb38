#pragma once
// The few places where the model code reaches a subsystem above it: the local
// player's statistics (network), the model's Lua state (scripts) and the
// small camera's zoom (drawing). Those subsystems fill this record at
// start-up; the model code never includes them. An empty slot means "nothing
// there": no counter to count into, no Lua state to build or close, no zoom
// to restore. Tests fill the slots with their own small doubles.

struct ModelHooks {
    // The ARM counter of the local player's statistics, counted with the
    // world's ARM count by the chip factory.
    int* localArmsCounter = nullptr;
    // Closes the model's Lua state, if there is one, and forgets it.
    void (*closeModelScript)() = nullptr;
    // Builds the model's Lua state from the text of a LUA block and keeps it;
    // false when the chunk failed (the script host has shown why).
    bool (*createModelScript)(const char* text) = nullptr;
    // A full model reset gives the small camera its start zoom back.
    void (*resetCameraZoom)() = nullptr;
};

extern ModelHooks modelHooks;
