#include "script/lua_sandbox.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "common/game_random.h"
#include "common/number_convert.h"
#include "script/lua_host.h"
#include "script/lua_patterns.h"
#include "script/lua_print.h"
#include "script/lua_table_functions.h"

namespace {

constexpr const char* binaryChunkRefused = "binary chunks are not accepted";

int safeLoadstring(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* chunkName = luaL_optstring(L, 2, text);
    if (loadScriptChunk(L, text, length, chunkName) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

struct PieceReader {
    bool first = true;
};

// load's reader: calls the function at index 1 for each piece and keeps the
// piece alive in slot 3 while the parser reads it.
const char* readPiece(lua_State* L, void* data, size_t* size) {
    auto* reader = static_cast<PieceReader*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    const char* piece = lua_tolstring(L, 3, size);
    if (reader->first && *size > 0) {
        reader->first = false;
        if (piece[0] == LUA_SIGNATURE[0]) luaL_error(L, "%s", binaryChunkRefused);
    }
    return piece;
}

int safeLoad(lua_State* L) {
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    PieceReader reader;
    if (lua_load(L, &readPiece, &reader, chunkName) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Lua's own formula, over the game's generator.
int gameMathRandom(lua_State* L) {
    const double r = static_cast<double>(gameRand() % GAME_RAND_MAX) / static_cast<double>(GAME_RAND_MAX);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1: {
        const int upper = toInt(luaL_checknumber(L, 1));
        luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
        lua_pushnumber(L, std::floor(r * upper) + 1);
        break;
    }
    case 2: {
        const int lower = toInt(luaL_checknumber(L, 1));
        const int upper = toInt(luaL_checknumber(L, 2));
        luaL_argcheck(L, lower <= upper, 2, "interval is empty");
        lua_pushnumber(L, std::floor(r * (static_cast<double>(upper) - lower + 1)) + lower);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int gameMathRandomseed(lua_State* L) {
    gameSrand(static_cast<uint32_t>(toInt(luaL_checknumber(L, 1))));
    return 0;
}

// Lua runs an error handler without hooks when the error came from a hook,
// so the handler of an error raised by the instruction budget could loop
// for ever. Such an error keeps its message and skips the script's handler.
int guardedErrorHandler(lua_State* L) {
    if (scriptContextOf(L)->budgetSpent) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall with the script's handler behind the guard above.
int guardedXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, &guardedErrorHandler, 1);
    lua_insert(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// Lua 5.1's collectgarbage, with the clock read after it: a full collection
// over many live tables is work the count hook never sees.
int timedCollectGarbage(lua_State* L) {
    static const char* const options[] = {"stop", "restart", "collect", "count", "step", "setpause", "setstepmul",
                                          nullptr};
    static const int what[] = {LUA_GCSTOP, LUA_GCRESTART, LUA_GCCOLLECT, LUA_GCCOUNT,
                               LUA_GCSTEP, LUA_GCSETPAUSE, LUA_GCSETSTEPMUL};
    const int option = luaL_checkoption(L, 1, "collect", options);
    const int data = luaL_optint(L, 2, 0);
    const int result = lua_gc(L, what[option], data);
    checkScriptTime(L);
    switch (what[option]) {
    case LUA_GCCOUNT:
        lua_pushnumber(L, result + static_cast<lua_Number>(lua_gc(L, LUA_GCCOUNTB, 0)) / 1024);
        return 1;
    case LUA_GCSTEP:
        lua_pushboolean(L, result);
        return 1;
    default:
        lua_pushnumber(L, result);
        return 1;
    }
}

// math.max and math.min as Lua's, with the clock read before each string
// argument: converting a string of megabytes to a number takes milliseconds,
// and a call may take thousands of them.
template <bool largest>
int timedExtreme(lua_State* L) {
    const int count = lua_gettop(L);
    if (lua_type(L, 1) == LUA_TSTRING) checkScriptTime(L);
    lua_Number extreme = luaL_checknumber(L, 1);
    for (int i = 2; i <= count; ++i) {
        if (lua_type(L, i) == LUA_TSTRING) checkScriptTime(L);
        const lua_Number d = luaL_checknumber(L, i);
        if (largest ? d > extreme : d < extreme) extreme = d;
    }
    lua_pushnumber(L, extreme);
    return 1;
}

// Calls Lua's coroutine.resume, which sits at index 1 below its coroutine
// and arguments, with the coroutine recorded as the thread the call runs
// in: the time bound's watchdog stops a slow instruction there too. Leaves
// resume's results.
int resumeRecorded(lua_State* L, lua_State* co) {
    lua_State* previous = enterScriptThread(L, co);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    leaveScriptThread(L, previous);
    if (status != 0) lua_error(L);
    return lua_gettop(L);
}

// coroutine.resume; upvalue 1 is Lua's.
int recordedResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co != nullptr, 1, "coroutine expected");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    return resumeRecorded(L, co);
}

// The function coroutine.wrap gives: upvalue 1 its coroutine, 2 Lua's
// resume. An error in the coroutine is raised again here, with where.
int resumeWrapped(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    resumeRecorded(L, co);
    if (!lua_toboolean(L, 1)) {
        if (lua_isstring(L, -1)) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        lua_error(L);
    }
    lua_remove(L, 1);
    return lua_gettop(L);
}

// coroutine.wrap; upvalue 1 is Lua's coroutine.create, 2 its resume.
int recordedWrap(lua_State* L) {
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, &resumeWrapped, 2);
    return 1;
}

// Puts the recording resume and wrap in place of Lua's.
void recordCoroutines(lua_State* L) {
    lua_getglobal(L, LUA_COLIBNAME);
    lua_getfield(L, -1, "create");
    lua_getfield(L, -2, "resume");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, &recordedResume, 1);
    lua_setfield(L, -4, "resume");
    lua_pushcclosure(L, &recordedWrap, 2);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
}

void setField(lua_State* L, const char* table, const char* name, lua_CFunction function) {
    lua_getglobal(L, table);
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace

int loadScriptChunk(lua_State* L, const char* text, size_t length, const char* chunkName) {
    if (length > 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushstring(L, binaryChunkRefused);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, length, chunkName);
}

void openSandboxedLibraries(lua_State* L) {
    const luaL_Reg libraries[] = {
        {LUA_STRLIBNAME, luaopen_string},
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_MATHLIBNAME, luaopen_math},
    };
    // A model variable may already hold a library's name; the library takes
    // the name over (Lua refuses to register into a number).
    for (const char* name : {LUA_STRLIBNAME, LUA_COLIBNAME, LUA_TABLIBNAME, LUA_MATHLIBNAME}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    // Lua runs finalisers with hooks off, so a looping __gc could never be
    // stopped; newproxy is the only way a script makes a userdata with one.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    lua_pushcfunction(L, &safeLoadstring);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, &safeLoad);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, &guardedXpcall);
    lua_setglobal(L, "xpcall");
    lua_pushcfunction(L, &timedCollectGarbage);
    lua_setglobal(L, "collectgarbage");
    setField(L, LUA_MATHLIBNAME, "random", &gameMathRandom);
    setField(L, LUA_MATHLIBNAME, "randomseed", &gameMathRandomseed);
    setField(L, LUA_MATHLIBNAME, "max", &timedExtreme<true>);
    setField(L, LUA_MATHLIBNAME, "min", &timedExtreme<false>);
    lua_pushcfunction(L, &luaPrint);
    lua_setglobal(L, "print");
    recordCoroutines(L);
    openBoundedStringFunctions(L);
    openBoundedTableFunctions(L);
}
