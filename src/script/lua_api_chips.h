#pragma once
// The Lua functions of chip parameters, ball objects and cutting a chip off
// that take more than one index or change the world. The one-index queries
// (type, power, link angle, object position...) are indexApi rows of the
// registration table over the shared queries.

struct lua_State;

int luaChipInertia(lua_State* L);    // (i, r, c)
int luaObjectInertia(lua_State* L);  // (j, r, c)
int luaBye(lua_State* L);            // cuts chip i off, detachState 1
int luaSplit(lua_State* L);          // the same, detachState 0
