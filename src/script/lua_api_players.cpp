/*
 * Lua bindings for the network players, each passing the slot argument to a query and turning its
 * answer into a Lua value. The per-slot queries report success through a bool. On failure the
 * function returns no values, which Lua reads as nil, except for the Y position, which pushes
 * -100000 instead.
 */
#include "script/lua_api_players.h"

#include "script/lua_api_args.h"
#include "script/script_hooks.h"
#include "script/script_queries.h"

namespace {

// One number of slot k, or no result for a bad k.
int playerResult(lua_State* L, bool (*query)(int, double&)) {
    double value = 0;
    // The query fills value only on success; returning 0 pushes nothing.
    if (!query(indexArg(L, 1), value)) return 0;
    return pushResult(L, value);
}

// missing is a flag: 0 gives no value for a bad slot, and anything else pushes -100000. Only the Y
// axis (axis 1) passes 1.
int positionResult(lua_State* L, int axis, int missing) {
    double value = 0;
    if (playerPosition(indexArg(L, 1), axis, value)) return pushResult(L, value);
    return missing == 0 ? 0 : pushResult(L, -100000.0);
}

}  // namespace

int luaPlayers(lua_State* L) { return pushResult(L, playerCount()); }
int luaPlayerHostId(lua_State* L) { return pushResult(L, playerHostId()); }
int luaPlayerMyId(lua_State* L) { return pushResult(L, playerMyId()); }
int luaPlayerId(lua_State* L) { return playerResult(L, &playerId); }
int luaPlayerColor(lua_State* L) { return playerResult(L, &playerColor); }
int luaPlayerChips(lua_State* L) { return playerResult(L, &playerChips); }
int luaPlayerArms(lua_State* L) { return playerResult(L, &playerArms); }
int luaPlayerCrushes(lua_State* L) { return playerResult(L, &playerCrushes); }
int luaPlayerInits(lua_State* L) { return playerResult(L, &playerInits); }
int luaPlayerResets(lua_State* L) { return playerResult(L, &playerResets); }
int luaPlayerYForces(lua_State* L) { return playerResult(L, &playerYForces); }
int luaPlayerX(lua_State* L) { return positionResult(L, 0, 0); }
int luaPlayerY(lua_State* L) { return positionResult(L, 1, 1); }
int luaPlayerZ(lua_State* L) { return positionResult(L, 2, 0); }

int luaPlayerName(lua_State* L) {
    // The buffer's full size is passed to playerName through sizeof name.
    char name[scriptPlayerNameCapacity];
    if (!playerName(indexArg(L, 1), name, sizeof name)) return 0;
    // Pushed only when playerName succeeds; one string value.
    lua_pushstring(L, name);
    return 1;
}
