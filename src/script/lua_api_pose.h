#pragma once
// The Lua functions of chip pose and motion: the element shapes that the
// registration table instantiates per name (an orientation element, a
// quaternion component, a motion vector along the chip's own axes) and the
// angles of one chip relative to another.

#include "script/lua_api_args.h"
#include "script/script_queries.h"

template <int row, int column>
int orientationApi(lua_State* L) {
    return pushResult(L, chipOrientation(indexArg(L, 1), row, column));
}

template <int component>
int quaternionApi(lua_State* L) {
    return pushResult(L, chipQuaternion(indexArg(L, 1), component));
}

template <ChipVector which, int axis>
int localVectorApi(lua_State* L) {
    return pushResult(L, chipLocalVector(indexArg(L, 1), which, axis));
}

// (i, j): chip i's Euler angles in chip j's frame; 0 when either is bad.
int luaRelativeEulerX(lua_State* L);
int luaRelativeEulerY(lua_State* L);
int luaRelativeEulerZ(lua_State* L);
