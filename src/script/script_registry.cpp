#include "script/script_registry.h"

#include <lua.hpp>

#include "script/lua_host.h"
#include "script/script_locale.h"
#include "script/script_output.h"

// Rows in the order the names are registered. A function that one state
// knows under another name gets a row per name: the Y-force counter is
// `_PLAYERYFORCES` in the model state and `_PLAYEYFORCES` (spelt so) in the
// scenario state.
const ScriptFunctionEntry scriptFunctionTable[] = {
    {"out", &out, bothScriptStates},
};

const int scriptFunctionCount = static_cast<int>(sizeof scriptFunctionTable / sizeof scriptFunctionTable[0]);

namespace {

// Every registered function runs in the C locale, whatever locale the
// script itself runs under, so what it writes to files reads back anywhere.
int callInCLocale(lua_State* L) {
    auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    CLocaleScope scope;
    return function(L);
}

}  // namespace

void registerScriptFunction(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    lua_pushcclosure(L, &callInCLocale, 1);
    lua_setglobal(L, name);
}

void registerScriptFunctions(lua_State* L, ScriptStateKind kind) {
    const uint8_t mask = static_cast<uint8_t>(kind);
    for (int i = 0; i < scriptFunctionCount; ++i) {
        const ScriptFunctionEntry& entry = scriptFunctionTable[i];
        if ((entry.states & mask) != 0) registerScriptFunction(L, entry.name, entry.function);
    }
}

ScriptStateKind scriptStateKindOf(lua_State* L) { return scriptContextOf(L)->kind; }

ScriptConsole& scriptConsoleOf(lua_State* L) { return *scriptContextOf(L)->console; }
