#pragma once
// What the script host reads from the application above it. The application
// fills the record at start-up; an empty slot reads as nothing there.

struct ScriptHooks {
    // The loaded model file's name and extension: the chunk name of the
    // model's Lua state, so that its errors name the file. Null: no name.
    const char* modelFileName = nullptr;
};

extern ScriptHooks scriptHooks;
