/*
 * Bindings for relative Euler angles, each reading chips i and j and pushing one angle component.
 */
#include "script/lua_api_pose.h"

int luaRelativeEulerX(lua_State* L) { return pushResult(L, chipRelativeEulerX(indexArg(L, 1), indexArg(L, 2))); }
int luaRelativeEulerY(lua_State* L) { return pushResult(L, chipRelativeEulerY(indexArg(L, 1), indexArg(L, 2))); }
int luaRelativeEulerZ(lua_State* L) { return pushResult(L, chipRelativeEulerZ(indexArg(L, 1), indexArg(L, 2))); }
