#pragma once
// The scenario state's own functions that direct the game: the rule
// switches, pausing the world, the key locks and system keys, the camera and
// the compass, the wind, free balls, moving, turning, stopping and pushing
// bodies, and the hit counters. The files and the land (lua_api_files.h),
// chip properties by name (lua_api_properties.h), rings (lua_api_rings.h),
// adding chips (lua_api_add_chip.h) and the players (lua_api_players.h) have
// their own files.
//
// A chip index i names a chip of the world's chip list (0 to chipCount - 1,
// slot filled), a ball slot j one of the 20 object slots holding a ball.
// An action with a bad index does nothing; angles are degrees.

#include "physics/math3d.h"

struct lua_State;
struct Chip;

// The world's chip i and ball j, or null.
Chip* scenarioChip(int i);
Chip* scenarioBall(int j);

// Rules, time and keys.
int luaSetRegulation(lua_State* L);  // _SETREG
int luaPause(lua_State* L);          // _PAUSE
int luaPlay(lua_State* L);           // _PLAY
int luaSystemTicks(lua_State* L);    // _STICKS
int luaKeyLock(lua_State* L);        // _KEYLOCK
int luaSystemKey(lua_State* L);      // _SKEY
int luaSystemKeyDown(lua_State* L);  // _SKEYDOWN
int luaSystemKeyUp(lua_State* L);    // _SKEYUP

// Camera and compass.
int luaSetView(lua_State* L);      // _SETVIEW
int luaSetViewUp(lua_State* L);    // _SETVIEWUP
int luaGetView(lua_State* L);      // _GETVIEW
int luaSetViewType(lua_State* L);  // _SETVIEWTYPE
int luaGetViewType(lua_State* L);  // _GETVIEWTYPE
int luaSetViewZoom(lua_State* L);  // _SETVIEWZOOM
int luaGetViewZoom(lua_State* L);  // _GETVIEWZOOM
int luaCompass(lua_State* L);      // _COMPASS

// Wind.
int luaSetWind(lua_State* L);  // _SETWIND
int luaGetWind(lua_State* L);  // _GETWIND

// Free balls.
int luaAddBall(lua_State* L);          // _ADDBALL
int luaSetObjectFixed(lua_State* L);   // _SETOBJFIX
int luaSetObjectColor(lua_State* L);   // _SETOBJCOLOR

// Moving, turning, stopping and pushing.
int luaWarp(lua_State* L);
int luaWarpObject(lua_State* L);
int luaRotate(lua_State* L);
int luaRotateObject(lua_State* L);
int luaDirect(lua_State* L);
int luaDirectObject(lua_State* L);
int luaResetChip(lua_State* L);  // _RESET
int luaEnervate(lua_State* L);
int luaEnervateObject(lua_State* L);
int luaForce(lua_State* L);
int luaForceObject(lua_State* L);
int luaTorque(lua_State* L);
int luaTorqueObject(lua_State* L);

// Hit counters.
int luaGetHit(lua_State* L);
int luaGetHitObject(lua_State* L);

// The scenario's up vector for a view from eye to lookAt: the vertical
// direction across the line of sight, pointing upward; (0, 0, -1) when the
// line of sight is vertical or empty.
Vec3 scriptedViewUp(const Vec3& eye, const Vec3& lookAt);
