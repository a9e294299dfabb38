#pragma once
// The scenario's ring functions: set a ring's state, colour and pose, read
// them back, and test whether a chip or a ball lies inside a ring or crossed
// it during the latest world step. The first argument is always the ring
// (0 to 99), the second the body; a bad ring or body makes the setters do
// nothing and the checks give 0.

struct lua_State;

int luaSetRingState(lua_State* L);  // _SETRINGSTATE (n, s)
int luaGetRingState(lua_State* L);  // _GETRINGSTATE (n)
int luaSetRingColor(lua_State* L);  // _SETRINGCOLOR (n, r, g, b)
int luaSetRing(lua_State* L);       // _SETRING (n, x, y, z, ax, ay, az, radius)
int luaGetRing(lua_State* L);       // _GETRING (n): seven numbers
int luaCheck(lua_State* L);         // _CHECK (n, i)
int luaCheckObject(lua_State* L);   // _CHECKOBJ (n, j)
int luaCheck2(lua_State* L);        // _CHECK2 (n, i)
int luaCheck2Object(lua_State* L);  // _CHECK2OBJ (n, j)
