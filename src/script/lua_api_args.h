#pragma once
// How every script function of the Lua states reads its arguments and gives
// its result, and the generic shapes most of them share (a query without
// argument, a query of one index, a function of one number). The rows of
// scriptFunctionTable name instances of these templates directly.
//
// Arguments are read by position: a number as it is, a numeric string as
// its number, anything else or nothing as 0. An index is that number
// truncated toward zero; NaN, infinities and numbers beyond the int range
// become INT_MIN, which every range test refuses. No function here raises a
// Lua error: bad input gives 0 (or the function's named default).

#include <lua.hpp>

#include "common/number_convert.h"

inline double numberArg(lua_State* L, int position) { return lua_tonumber(L, position); }
inline int indexArg(lua_State* L, int position) { return toInt(lua_tonumber(L, position)); }

inline int pushResult(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

// A query without arguments.
template <double (*query)()>
int scalarApi(lua_State* L) {
    return pushResult(L, query());
}

// A query of one index (chip, object slot, key, axis); the query itself
// answers an index out of its range.
template <double (*query)(int)>
int indexApi(lua_State* L) {
    return pushResult(L, query(indexArg(L, 1)));
}

// A plain function of one number.
template <double (*function)(double)>
int numberApi(lua_State* L) {
    return pushResult(L, function(numberArg(L, 1)));
}
