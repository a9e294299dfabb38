#pragma once
// The Lua functions of input, counters, the small camera and the pen: the
// mouse with each state's own binding rule, keys and sticks, frame counters
// and scalars, the small camera's zoom and image, and luaPen's lines.
//
// The mouse belongs to one script at a time. The model's functions see it
// while Ctrl is up; the scenario's while Ctrl is held or the world is
// paused. A state that does not own the mouse sees the cursor where it last
// saw it itself (its CursorMemory) and no buttons.

struct lua_State;

struct CursorMemory {
    int x = 0, y = 0;  // the cursor as this state last read it live
};

extern CursorMemory modelCursorMemory;
extern CursorMemory scenarioCursorMemory;

// Mouse, model binding and scenario binding.
int luaModelMouseX(lua_State* L);
int luaModelMouseY(lua_State* L);
int luaModelMouseLeft(lua_State* L);
int luaModelMouseRight(lua_State* L);
int luaModelMouseMiddle(lua_State* L);
int luaScenarioMouseX(lua_State* L);
int luaScenarioMouseY(lua_State* L);
int luaScenarioMouseLeft(lua_State* L);
int luaScenarioMouseRight(lua_State* L);
int luaScenarioMouseMiddle(lua_State* L);

// Counters and the small camera's zoom.
int luaSetTicks(lua_State* L);  // sets the frame counter, returns the integer set
int luaZoom(lua_State* L);      // sets the field of view from 1 to 100; returns it

// The small camera's image: (row, column), unlike BASIC's (column, row).
int luaCcd(lua_State* L);
int luaRed(lua_State* L);
int luaGreen(lua_State* L);
int luaBlue(lua_State* L);

// luaPen.
int luaMove3d(lua_State* L);
int luaLine3d(lua_State* L);
int luaMove2d(lua_State* L);
int luaLine2d(lua_State* L);
int luaSetColor(lua_State* L);
