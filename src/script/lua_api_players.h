#pragma once
// The Lua functions of the network players, registered in both states: the
// player count, the host's and the local player's ids, and per player slot k
// (0 to the count - 1) its id, name, colour, chips, counters and the
// position of its model, others' blurred (script_queries.h). A bad k gives
// nil, except _PLAYERY, which gives -100000 like a height with no land.

struct lua_State;

int luaPlayers(lua_State* L);
int luaPlayerHostId(lua_State* L);
int luaPlayerMyId(lua_State* L);
int luaPlayerId(lua_State* L);
int luaPlayerName(lua_State* L);
int luaPlayerColor(lua_State* L);
int luaPlayerChips(lua_State* L);
int luaPlayerArms(lua_State* L);
int luaPlayerCrushes(lua_State* L);
int luaPlayerInits(lua_State* L);
int luaPlayerResets(lua_State* L);
int luaPlayerYForces(lua_State* L);
int luaPlayerX(lua_State* L);
int luaPlayerY(lua_State* L);
int luaPlayerZ(lua_State* L);
