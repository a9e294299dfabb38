/*
 * Scenario ring bindings over the rings array; ringAt gives null for any index outside 0 to
 * ringCount - 1. The four checks share one helper, chosen by the body lookup (chip or ball) and
 * the test. The crossing test compares the body's previous and current positions, so it depends on
 * those being kept in step when bodies are moved by script.
 */
#include "script/lua_api_rings.h"

#include "physics/chip.h"
#include "script/lua_api_args.h"
#include "script/lua_api_scenario.h"
#include "script/scenario_state.h"

namespace {

Ring* ringAt(int n) { return (n >= 0 && n < ringCount) ? &rings[n] : nullptr; }

float floatArg(lua_State* L, int position) { return static_cast<float>(numberArg(L, position)); }

// The inside test (crossing false) or the crossing test of a body.
int check(lua_State* L, Chip* (*body)(int), bool crossing) {
    const Ring* ring = ringAt(indexArg(L, 1));
    const Chip* c = body(indexArg(L, 2));
    // A bad ring or body gives 0, the same answer as a miss.
    if (!ring || !c) return pushResult(L, 0);
    const bool hit = crossing ? ringCrossed(*ring, c->previousPosition, c->position) : ringContains(*ring, c->position);
    return pushResult(L, hit ? 1 : 0);
}

}  // namespace

int luaSetRingState(lua_State* L) {
    if (Ring* ring = ringAt(indexArg(L, 1))) ring->state = indexArg(L, 2);
    return 0;
}

int luaGetRingState(lua_State* L) {
    const Ring* ring = ringAt(indexArg(L, 1));
    return pushResult(L, ring ? ring->state : 0);
}

int luaSetRingColor(lua_State* L) {
    if (Ring* ring = ringAt(indexArg(L, 1))) {
        // Arguments 2 to 4 fill the three colour channels in order.
        for (int k = 0; k < 3; ++k) ring->color[k] = floatArg(L, 2 + k);
    }
    return 0;
}

int luaSetRing(lua_State* L) {
    Ring* ring = ringAt(indexArg(L, 1));
    // A bad ring leaves nothing changed.
    if (!ring) return 0;
    // Position from arguments 2 to 4, angles from 5 to 7, radius from 8.
    ring->position = {floatArg(L, 2), floatArg(L, 3), floatArg(L, 4)};
    ring->angles = {floatArg(L, 5), floatArg(L, 6), floatArg(L, 7)};
    ring->radius = floatArg(L, 8);
    return 0;
}

int luaGetRing(lua_State* L) {
    const Ring* ring = ringAt(indexArg(L, 1));
    // A bad ring returns no values, not seven zeros.
    if (!ring) return 0;
    const float values[7] = {ring->position.x, ring->position.y, ring->position.z, ring->angles.x,
                             ring->angles.y,   ring->angles.z,   ring->radius};
    // Pushed in the order _SETRING takes them, so the seven results can be passed back after the
    // ring number.
    for (float v : values) lua_pushnumber(L, v);
    return 7;
}

int luaCheck(lua_State* L) { return check(L, &scenarioChip, false); }
int luaCheckObject(lua_State* L) { return check(L, &scenarioBall, false); }
int luaCheck2(lua_State* L) { return check(L, &scenarioChip, true); }
int luaCheck2Object(lua_State* L) { return check(L, &scenarioBall, true); }
