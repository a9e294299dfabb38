#pragma once
// The one table of names a script can call. Each row gives the global name,
// the C function behind it and the Lua states that register it; a name that
// both states register with different behaviour (the mouse, the keys) takes
// one row per state, and so does a function registered under a different
// name in each state. Adding a script function means adding a row to
// scriptFunctionTable in script_registry.cpp, nothing else: the hosts
// register whatever the table holds.
//
// The registered functions run in the C locale even while the script runs
// under the player's locale (see script_locale.h), so anything they write to
// a file keeps "." as its decimal point; `out` switches back on purpose.

#include <cstdint>

struct lua_State;
struct ScriptConsole;
typedef int (*lua_CFunction)(lua_State*);

// Which Lua state a row belongs to; a row may name both.
enum ScriptStateMask : uint8_t {
    modelStateOnly = 1,
    scenarioStateOnly = 2,
    bothScriptStates = modelStateOnly | scenarioStateOnly,
};

enum class ScriptStateKind : uint8_t { model = 1, scenario = 2 };

struct ScriptFunctionEntry {
    const char* name;       // the global the script calls
    lua_CFunction function; // behaviour; reads its arguments by position
    uint8_t states;         // ScriptStateMask bits
};

extern const ScriptFunctionEntry scriptFunctionTable[];
extern const int scriptFunctionCount;

// Registers every row of the table that belongs to the kind of state.
void registerScriptFunctions(lua_State* L, ScriptStateKind kind);

// Registers one function the way the table's rows are registered (through
// the C-locale wrapper). Tests use it for functions of their own.
void registerScriptFunction(lua_State* L, const char* name, lua_CFunction function);

// What a registered function may ask about the state it was called from.
ScriptStateKind scriptStateKindOf(lua_State* L);
ScriptConsole& scriptConsoleOf(lua_State* L);
