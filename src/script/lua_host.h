#pragma once
// The machinery both Lua states share: building a state from a text, raising
// a named callback with the exchange of the model's variables, and closing.
// The model and scenario hosts (model_script.h, scenario_script.h) add what
// differs between them.
//
// A state is a sandbox: only the string, base (with coroutines), table and
// math libraries, no file access, no bytecode (lua_sandbox.h). Each state has
// a memory limit; each chunk run and each callback has an instruction budget,
// enforced by a count hook that a script cannot catch its way out of. All
// work on a state runs in protected mode, so no script error, however
// raised, reaches Lua's panic exit.

#include <cstddef>

#include "script/script_registry.h"

struct lua_State;
struct ScriptConsole;

// Bytes one state may hold; beyond it an allocation fails with Lua's memory
// error (status 4).
inline constexpr size_t scriptMemoryLimit = size_t(64) << 20;
// VM instructions one chunk run or one callback may execute. The count hook
// that enforces it runs once per scriptHookInterval instructions, a cost of
// one C call per thousand instructions.
inline constexpr long scriptInstructionBudget = 10000000;
inline constexpr int scriptHookInterval = 1000;
// The budget in force: scriptInstructionBudget, lowered by the fuzzer so
// that a runaway loop ends quickly.
extern long scriptInstructionLimit;

// What the host keeps per state; it travels as the state's allocator data.
struct LuaStateContext {
    ScriptStateKind kind;
    ScriptConsole* console;      // where errors and `out` go
    size_t bytesInUse;           // the state's live allocations
    size_t byteLimit;            // scriptMemoryLimit
    long instructionsUsed;       // in the current chunk run or callback
    bool outOfInstructions;      // the budget ran out in the current call
    lua_State* mainThread;
};

LuaStateContext* scriptContextOf(lua_State* L);

// Work a library function does in C on the script's behalf (a pattern
// match, a repetition) counts against the running call's budget as if it
// were that many instructions; the budget's error is raised once it is spent.
void chargeScriptInstructions(lua_State* L, long count);

// The text of the error object at the top of the stack; a non-string error
// reads "(error object is a X value)".
const char* scriptErrorMessage(lua_State* L, int index);

// Builds a state: reads the player's locale, opens the state, registers the
// names of its kind, resets luaPen, sets a global per model variable, opens
// the libraries and runs the text (up to its NUL) as a chunk named
// chunkName. On failure: console error -1 with the message, null returned.
// The console's error is not cleared here; the callers do that first.
lua_State* openScriptState(const char* text, const char* chunkName, ScriptStateKind kind);

// lua_close and the host's own record. Null is allowed.
void closeScriptState(lua_State* L);

// Raises the named callback with the variable exchange and writes its status
// (and message) to the state's console. Returns false when the callback is
// absent (a nil, boolean, number or string global; "OnFrame" falls back to
// "main" instead): then nothing is read back or applied. Returns true when
// the call was made, successful or not, after reading the variables back and
// applying them to the chips.
bool raiseScriptCallback(lua_State* L, const char* name);
