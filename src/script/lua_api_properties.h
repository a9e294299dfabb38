#pragma once
// The scenario's chip properties by name: _GET and _SET read and write one
// property of a chip chosen by an upper-case key, _GETCHILD names the child
// held in one of a chip's 12 link slots.
//
// Keys: DIR EFFECT OPTION ANGLE POWER SPRING DAMPER DUMPER BRAKE COLOR
// PARENT TOP USER1 USER2. The link keys read 0 for a chip without a link
// (the one-name queries give -1 there). DIR, PARENT and TOP cannot be set.
// Setting OPTION on a wheel or RLW changes its body, so the whole model is
// put back to its variables' defaults and lightly reset; the Lua globals of
// the variables are pushed again so that the end of the callback keeps that.

struct lua_State;

int luaGetProperty(lua_State* L);  // _GET (i, key)
int luaSetProperty(lua_State* L);  // _SET (i, key, v)
int luaGetChild(lua_State* L);     // _GETCHILD (i, n)
