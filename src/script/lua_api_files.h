#pragma once
// The scenario's functions on the land and the model file: the height of the
// drawn land under a point, loading another land, saving the model and
// loading it again.
//
// The names a script gives are bare file names (no folder part, nothing
// that climbs out, no hidden file): a land is looked up by that name in the
// last-used, data and resources folders and their sub-folders; a model is
// saved as a ".txt" or ".qvd" file in the last-used folder. Failures answer
// -1; loading the land already loaded answers 0 without loading it.

struct lua_State;

// The height of the drawn land at (x, z), or -100000 where no face lies
// under it or no land is loaded.
double landHeightByRay(double x, double z);

// Whether a script may save the model under this name.
bool isScriptModelFileName(const char* name);

int luaGetY(lua_State* L);      // _GETY (x, z)
int luaLoadLand(lua_State* L);  // _LOADLAND (name)
int luaSave(lua_State* L);      // _SAVE (name)
int luaReload(lua_State* L);    // _RELOAD ()
