#pragma once
// The model's Lua state: built from the LUA block of the loaded model file,
// rebuilt at every restart (so its top level runs again and its globals start
// afresh) and called back once per drawn frame while the world runs.
// Errors go to modelConsole, which the BASIC interpreter shares.

struct lua_State;

// The model's state, or null: no LUA block, or its chunk failed.
extern lua_State* modelScriptState;

// A new model state from the text (the chunk is named after the model file).
// Clears modelConsole's error first; on failure the console holds the error
// (code -1) and null comes back. The caller stores the result.
lua_State* createModelScript(const char* text);

// Closes the given state; null is allowed.
void closeModelScript(lua_State* state);

// Raises the named callback ("OnInit", "OnReset", "OnFrame") with the
// variable exchange; a call that was made advances positionJitterTick.
// Always 0.
int runModelCallback(lua_State* state, const char* name);

// Fills the model reader's hooks: a LUA block builds modelScriptState, a new
// load closes it.
void installModelScriptHooks();
