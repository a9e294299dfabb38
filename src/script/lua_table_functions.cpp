#include "script/lua_table_functions.h"

#include <lua.hpp>

#include <algorithm>

#include "script/lua_host.h"

namespace {

// Work between two reads of the clock, in element moves and comparisons; a
// comparison of two strings weighs as much as the longer of them, which the
// player's collation may walk whole (tens of milliseconds for a few
// megabytes).
constexpr size_t workPerTimeCheck = 4096;

// Counts a call's work and reads the clock every so much of it, and once
// more when the call ends: a loop of calls, each below the mark, is seen as
// well (the count hook sees only the few instructions of each call).
struct WorkCounter {
    lua_State* L;
    size_t work = 0;  // since the last read
    void add(size_t amount) {
        work += amount;
        if (work < workPerTimeCheck) return;
        work = 0;
        checkScriptTime(L);
    }
    void step() { add(1); }
    // A call that walked nothing did too little to need a read.
    void finish() {
        if (work > 0) checkScriptTime(L);
    }
};

int tableLength(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    return static_cast<int>(lua_objlen(L, 1));
}

int boundedMaxn(lua_State* L) {
    lua_Number max = 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    WorkCounter work{L};
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER) {
            const lua_Number v = lua_tonumber(L, -1);
            if (v > max) max = v;
        }
        work.step();
    }
    work.finish();
    lua_pushnumber(L, max);
    return 1;
}

int boundedInsert(lua_State* L) {
    int e = tableLength(L) + 1;  // the first empty element
    int pos;
    switch (lua_gettop(L)) {
    case 2:
        pos = e;
        break;
    case 3: {
        pos = luaL_checkint(L, 2);
        if (pos > e) e = pos;
        WorkCounter work{L};
        for (int i = e; i > pos; i--) {  // t[i] = t[i - 1], from the end down
            lua_rawgeti(L, 1, i - 1);
            lua_rawseti(L, 1, i);
            work.step();
        }
        work.finish();
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to " LUA_QL("insert"));
    }
    lua_rawseti(L, 1, pos);
    return 0;
}

int boundedRemove(lua_State* L) {
    const int e = tableLength(L);
    int pos = luaL_optint(L, 2, e);
    if (!(1 <= pos && pos <= e)) return 0;  // nothing there to remove
    lua_rawgeti(L, 1, pos);                 // the result
    WorkCounter work{L};
    for (; pos < e; pos++) {  // t[pos] = t[pos + 1]
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
        work.step();
    }
    work.finish();
    lua_pushnil(L);
    lua_rawseti(L, 1, e);
    return 1;
}

// The sort: Lua 5.1's quicksort, move for move, with the order function (or
// "<") at index 2 and the table at index 1.

void setBoth(lua_State* L, int i, int j) {
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

bool sortsBefore(WorkCounter& work, int a, int b) {
    lua_State* L = work.L;
    if (!lua_isnil(L, 2)) {
        work.step();  // the call; the order function's instructions count themselves
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a - 1);  // -1 for the function pushed
        lua_pushvalue(L, b - 2);  // -2 for the function and a
        lua_call(L, 2, 1);
        const bool before = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return before;
    }
    size_t weight = 1;
    if (lua_type(L, a) == LUA_TSTRING && lua_type(L, b) == LUA_TSTRING) {
        weight += std::max(lua_objlen(L, a), lua_objlen(L, b));
    }
    work.add(weight);
    return lua_lessthan(L, a, b) != 0;
}

void sortRange(WorkCounter& work, int l, int u) {
    lua_State* L = work.L;
    while (l < u) {  // the larger part loops, the smaller one recurses
        // Sort a[l], a[(l + u) / 2] and a[u].
        lua_rawgeti(L, 1, l);
        lua_rawgeti(L, 1, u);
        if (sortsBefore(work, -1, -2)) {  // a[u] < a[l]
            setBoth(L, l, u);
        } else {
            lua_pop(L, 2);
        }
        if (u - l == 1) break;  // two elements
        int i = (l + u) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, l);
        if (sortsBefore(work, -2, -1)) {  // a[i] < a[l]
            setBoth(L, i, l);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, u);
            if (sortsBefore(work, -1, -2)) {  // a[u] < a[i]
                setBoth(L, i, u);
            } else {
                lua_pop(L, 2);
            }
        }
        if (u - l == 2) break;  // three elements
        lua_rawgeti(L, 1, i);  // the pivot
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, u - 1);
        setBoth(L, i, u - 1);
        // a[l] <= P == a[u - 1] <= a[u]: only l + 1 to u - 2 is left.
        i = l;
        int j = u - 1;
        for (;;) {  // a[l..i] <= P <= a[j..u]
            while (lua_rawgeti(L, 1, ++i), sortsBefore(work, -1, -2)) {
                if (i > u) luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), sortsBefore(work, -3, -1)) {
                if (j < l) luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);  // the pivot, a[i], a[j]
                break;
            }
            setBoth(L, i, j);
        }
        lua_rawgeti(L, 1, u - 1);
        lua_rawgeti(L, 1, i);
        setBoth(L, u - 1, i);  // the pivot into a[i]
        // a[l..i - 1] <= a[i] == P <= a[i + 1..u]
        if (i - l < u - i) {
            j = l;
            i = i - 1;
            l = i + 2;
        } else {
            j = i + 1;
            i = u;
            u = j - 2;
        }
        sortRange(work, j, i);
    }
}

int boundedSort(lua_State* L) {
    const int n = tableLength(L);
    luaL_checkstack(L, 40, "");  // the recursion's depth stays below 40
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    WorkCounter work{L};
    sortRange(work, 1, n);
    work.finish();
    return 0;
}

// table.concat as Lua 5.1's, weighing each element by its bytes: a call
// over millions of small strings, or a few long ones, reads the clock as it
// goes, and the bytes it makes count against the budget.
int boundedConcat(lua_State* L) {
    size_t separatorLength = 0;
    const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
    luaL_checktype(L, 1, LUA_TTABLE);
    int i = luaL_optint(L, 3, 1);
    const int last = luaL_opt(L, luaL_checkint, 4, luaL_getn(L, 1));
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    WorkCounter work{L};
    size_t bytes = 0;
    for (; i <= last; i++) {
        lua_rawgeti(L, 1, i);
        if (!lua_isstring(L, -1)) {
            return luaL_error(L, "invalid value (%s) at index %d in table for " LUA_QL("concat"),
                              luaL_typename(L, -1), i);
        }
        const size_t length = lua_objlen(L, -1) + (i != last ? separatorLength : 0);
        bytes += length;
        work.add(1 + length / scriptBytesPerInstruction);
        luaL_addvalue(&b);
        if (i != last) luaL_addlstring(&b, separator, separatorLength);
        if (i == last) break;  // i + 1 would pass the largest int
    }
    work.finish();
    if (bytes > 0) chargeScriptBytes(L, bytes);
    luaL_pushresult(&b);
    return 1;
}

}  // namespace

void openBoundedTableFunctions(lua_State* L) {
    const luaL_Reg functions[] = {
        {"sort", &boundedSort}, {"insert", &boundedInsert}, {"remove", &boundedRemove}, {"maxn", &boundedMaxn},
        {"concat", &boundedConcat},
    };
    lua_getglobal(L, LUA_TABLIBNAME);
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
    lua_pop(L, 1);
}
