#pragma once
// The machinery both Lua states share: building a state from a text, raising
// a named callback with the exchange of the model's variables, and closing.
// The model and scenario hosts (model_script.h, scenario_script.h) add what
// differs between them.
//
// A state is a sandbox: only the string, base (with coroutines), table and
// math libraries, no file access, no bytecode (lua_sandbox.h). Each state has
// a memory limit; each chunk run and each callback has an instruction budget,
// enforced by a count hook that a script cannot catch its way out of, and a
// bound in time for the work the count cannot see. All work on a
// state runs in protected mode, so no script error, however raised, reaches
// Lua's panic exit.

#include <chrono>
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
// Time one chunk run or one callback may take. The instruction budget is
// the limit a script is written against, the same on every machine; this
// bound is far beyond any frame's script and only ends calls whose time
// goes into work the count does not see: copies of large strings, library
// calls over large tables, the collector. The count hook, the state's
// allocator and the library functions that do large work read the wall
// clock; once it is past the bound, the game thread's own processor time
// confirms it, so that a busy machine, which kept the game waiting for a
// processor, stops no script. Past the bound the call ends with the
// budget's error. Time the game itself spends for a script (loading a land
// or a model, writing a file) does not count.
inline constexpr std::chrono::milliseconds scriptTimeBudget{500};
// The bound in force: scriptTimeBudget, lifted by tests of the other limits
// (memory, instructions), whose scripts a slow machine might otherwise end
// by time first.
extern std::chrono::milliseconds scriptTimeLimit;

// What the host keeps per state; it travels as the state's allocator data.
struct LuaStateContext {
    ScriptStateKind kind;
    ScriptConsole* console;      // where errors and `out` go
    size_t bytesInUse;           // the state's live allocations
    size_t byteLimit;            // scriptMemoryLimit
    long instructionsUsed;       // in the current chunk run or callback
    bool budgetSpent;            // the current call ran out of instructions or time
    bool outOfTime;              // ... of time, which the error then names
    bool timed;                  // a chunk run or callback is under way
    std::chrono::steady_clock::time_point deadline;  // the current call's end by the wall clock
    std::chrono::nanoseconds threadTimeAtStart;      // the thread's processor time at its start
    size_t bytesSinceTimeCheck;  // grown since the allocator last read the clock
    lua_State* mainThread;
};

LuaStateContext* scriptContextOf(lua_State* L);

// Work a library function does in C on the script's behalf (a pattern
// match, a repetition) counts against the running call's budget as if it
// were that many instructions; the budget's error is raised once it is spent.
void chargeScriptInstructions(lua_State* L, long count);

// Library functions that do large work in C call this between pieces of it:
// once the call has run past its time, the budget's error is raised.
void checkScriptTime(lua_State* L);

// The game's own work done at a script's request, timed apart: the call's
// deadline moves on by the time spent while this lives.
class UncountedScriptTime {
public:
    explicit UncountedScriptTime(lua_State* L);
    ~UncountedScriptTime();
    UncountedScriptTime(const UncountedScriptTime&) = delete;
    UncountedScriptTime& operator=(const UncountedScriptTime&) = delete;

private:
    LuaStateContext* context_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::nanoseconds threadTimeAtStart_;
};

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
