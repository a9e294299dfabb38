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

#include <atomic>
#include <chrono>
#include <cstddef>

#include "script/script_registry.h"

struct lua_State;
struct ScriptConsole;

// Bytes one state may hold; beyond it an allocation fails with Lua's memory
// error (status 4).
inline constexpr size_t scriptMemoryLimit = size_t(64) << 20;
// VM instructions one chunk run or one callback may execute. The count hook
// that enforces it runs once per scriptHookInterval instructions. It also
// reads the clock for the time bound below, and a single instruction may
// take long (comparing two strings of megabytes under the player's
// collation takes tens of milliseconds), so the interval is short: a loop
// of bare arithmetic runs about a tenth slower than with a hook every
// thousand, scripts that call the game's functions or build tables no
// measurably slower.
inline constexpr long scriptInstructionBudget = 10000000;
inline constexpr int scriptHookInterval = 100;
// The budget in force: scriptInstructionBudget, lowered by the fuzzer so
// that a runaway loop ends quickly.
extern long scriptInstructionLimit;
// Time one chunk run or one callback may take. The instruction budget is
// the limit a script is written against: it stops a script at the same
// point on every machine and every run. This bound is not like that: how
// much a script does in half a second depends on the machine and on what
// else it is running (a loaded machine, or a build with the sanitizers,
// stops the same call earlier), so a call whose work takes about that long
// may be stopped on one run and not on the next. It is there only for calls
// that would otherwise stall the game for seconds or minutes through work
// the count does not see: copies of large strings, library calls over large
// tables, the collector, long string comparisons; a call of half a second
// has already held the game at two frames a second. The count hook, the
// state's allocator and the library functions that do large work read the
// wall clock; once it is past the bound, the game thread's own processor
// time must confirm it, so time the thread spent waiting for a processor
// never counts: a call that was only kept waiting is not stopped for it.
// A watchdog thread keeps the same watch from outside: once the call is past
// its time it sets the count hook to run at the next instruction, so a few
// slow instructions (a comparison of long strings, a loadstring of
// megabytes) cannot outrun the reads of the clock (it reaches the state's
// main thread and the coroutine running, which the sandbox's resume and
// wrap record). Past the bound the call ends with the budget's error. The
// game's own work for a script (loading a land or a model, writing a file)
// counts by the wall clock, waits for the disk included: one such request
// always finishes, and a call that its request took past the bound gets
// scriptGameWorkAllowance more to go on with (once: a loop of them ends at
// the bound). The variables' read-back after a callback reads the globals
// raw, running none of the script's code, also after a call that failed or
// was stopped; a string is converted only while the call is within its
// time (a callback that finished gets scriptGameWorkAllowance for its
// read-back), else its variable keeps its value.
inline constexpr std::chrono::milliseconds scriptTimeBudget{500};
// The bound in force: scriptTimeBudget, lifted by tests of the other limits
// (memory, instructions), whose scripts a slow machine might otherwise end
// by time first.
extern std::chrono::milliseconds scriptTimeLimit;
// What a call that a single game request took past its time, or a callback
// that finished at its time, gets to finish with.
inline constexpr std::chrono::milliseconds scriptGameWorkAllowance{100};

// Large work done in C (a repetition, a concatenation of a table) weighs
// one instruction per so many bytes it makes: on the scale of the budget, so
// that what fits the memory limit and the time bound runs.
inline constexpr long scriptBytesPerInstruction = 16;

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
    std::chrono::nanoseconds deadline;           // the current call's end by the wall clock
    std::chrono::nanoseconds threadTimeAtStart;  // the thread's processor time at its start
    size_t bytesSinceTimeCheck;  // grown since the allocator last read the clock
    lua_State* mainThread;
    // The coroutine the call is running in, null on the main thread: set and
    // put back by the sandbox's resume under the watchdog's lock.
    lua_State* runningThread;
    // scriptTimeLimit as the current call started; the watchdog reads it
    // under its lock.
    std::chrono::nanoseconds timeLimit;
    // The call has had its one extra allowance after a slow game request.
    bool gameWorkAllowanceGiven;
    // Wall time the game's work for the call spent beyond its own processor
    // time (waiting for the disk); counts as worked. Written under the
    // watchdog's lock.
    std::chrono::nanoseconds gameWorkWaited;
    // Set by the watchdog once the call is past its time; read at the next
    // check of the game thread.
    std::atomic<bool> timeUp;
    // The call this one started inside (a model built during a scenario's
    // _RELOAD), watched again once this one ends.
    LuaStateContext* outerCall;
};

LuaStateContext* scriptContextOf(lua_State* L);

// Work a library function does in C on the script's behalf (a pattern
// match, a repetition) counts against the running call's budget as if it
// were that many instructions; the budget's error is raised once it is spent.
void chargeScriptInstructions(lua_State* L, long count);

// The same for bytes made in C, at scriptBytesPerInstruction.
void chargeScriptBytes(lua_State* L, size_t bytes);

// Library functions that do large work in C call this between pieces of it:
// once the call has run past its time, the budget's error is raised.
void checkScriptTime(lua_State* L);

// Whether the running call is past its time, without raising.
bool scriptCallOutOfTime(lua_State* L);

// Raised once the running call is known to be past its time (by the
// watchdog or by a read of the clock): a test for loops in C cheap enough
// for every step.
const std::atomic<bool>& scriptTimeUpFlag(lua_State* L);

// The coroutine co is about to run on behalf of L's call (until the
// matching leave): the watchdog stops it too. Returns what to put back.
lua_State* enterScriptThread(lua_State* L, lua_State* co);
void leaveScriptThread(lua_State* L, lua_State* previous);

// The game's own work done at a script's request: it always finishes, and
// its wall time counts against the call (waits for the disk included). A
// call already past its time before the request ends at its next
// instruction; one that the request took past it gets, once per call,
// scriptGameWorkAllowance to go on with.
class ScriptGameWork {
public:
    explicit ScriptGameWork(lua_State* L);
    ~ScriptGameWork();
    ScriptGameWork(const ScriptGameWork&) = delete;
    ScriptGameWork& operator=(const ScriptGameWork&) = delete;

private:
    lua_State* L_;
    std::chrono::nanoseconds start_;
    std::chrono::nanoseconds threadTimeAtStart_;
    bool overBefore_;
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
