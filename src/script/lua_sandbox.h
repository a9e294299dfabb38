#pragma once
// What a script may use. The string, base (with coroutines), table and math
// libraries are opened; io, os, debug and package never are, and dofile and
// loadfile are taken out, so no script reaches a file. newproxy goes too:
// its finalisers would run with the instruction budget's hook off. Chunks, loadstring and
// load refuse precompiled bytecode, which Lua does not check for safety.
// xpcall skips the script's handler for an error of the instruction budget.
// math.random and math.randomseed draw from the game's one random generator,
// so a recorded run replays. The pattern functions and rep count their work
// against the instruction budget (lua_patterns.h); patterns are limited in
// length, because the matcher recurses once per pattern item on the C stack.
// The table functions that walk a whole table, the functions that convert
// or copy many arguments (math.max, math.min, string.char, string.format,
// print) and collectgarbage read the clock for the call's time bound
// (lua_table_functions.h, lua_host.h); coroutine.resume and coroutine.wrap
// record the coroutine they run, which the time bound's watchdog stops as
// it stops the main thread; print never waits for its output (lua_print.h).

#include <cstddef>

struct lua_State;

inline constexpr size_t maxScriptPatternLength = 1000;

// Opens the libraries in the order string, base, table, math, then closes
// the holes. Runs inside a protected call (it allocates).
void openSandboxedLibraries(lua_State* L);

// luaL_loadbuffer that refuses a binary chunk: the status and, on failure,
// the message on the stack, as luaL_loadbuffer leaves them.
int loadScriptChunk(lua_State* L, const char* text, size_t length, const char* chunkName);
