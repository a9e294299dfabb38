#include "script/script_output.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

#include "common/number_convert.h"
#include "script/lua_host.h"
#include "script/script_console.h"
#include "script/script_locale.h"
#include "script/script_registry.h"

namespace {

// Appends as much of text as fits before the line's 255th character.
void appendToLine(char* line, size_t& length, const char* text) {
    const size_t room = SCRIPT_CONSOLE_LINE_SIZE - 1 - length;
    const size_t count = strnlen(text, room);
    std::memcpy(line + length, text, count);
    length += count;
    line[length] = '\0';
}

}  // namespace

int out(lua_State* L) {
    // Numbers, and strings that read as numbers, follow the script's locale:
    // `out` shows what the script's own tostring would.
    ScriptLocaleScope scriptNumbers;
    const int argumentCount = lua_gettop(L);
    if (argumentCount == 0) return 0;
    const int lineIndex = toInt(lua_tonumber(L, 1));
    if (lineIndex < 0 || lineIndex >= SCRIPT_CONSOLE_LINES) return 0;

    char* line = scriptConsoleOf(L).outputLines[lineIndex];
    size_t length = 0;
    line[0] = '\0';
    char piece[400];  // "%.2f" of the largest double takes 312 characters
    for (int i = 2; i <= argumentCount; ++i) {
        // Reading a string of megabytes as a number walks all of it; a call
        // may pass thousands.
        if (lua_type(L, i) == LUA_TSTRING) checkScriptTime(L);
        const char* text = piece;
        if (lua_isnumber(L, i)) {
            std::snprintf(piece, sizeof piece, "%.2f", lua_tonumber(L, i));
        } else if (lua_isstring(L, i)) {
            text = lua_tostring(L, i);
        } else if (lua_isnil(L, i)) {
            text = "nil";
        } else if (lua_isboolean(L, i)) {
            text = lua_toboolean(L, i) ? "true" : "false";
        } else {
            std::snprintf(piece, sizeof piece, "%s:%p", luaL_typename(L, i), lua_topointer(L, i));
        }
        appendToLine(line, length, text);
    }
    return 0;
}
