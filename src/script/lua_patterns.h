#pragma once
// The string library's pattern functions (find, match, gmatch, gfind, gsub)
// and rep, rebuilt so that their work counts against the script's
// instruction budget. Lua's own versions run in C where the count hook
// never fires: a backtracking pattern over a long string, or a repetition
// of an empty string a billion times, would hold the game for minutes.
//
// They answer as Lua 5.1's do (same results, same error texts); only the
// budget, a bound on pattern length (the matcher recurses once per pattern
// item) and a bound on rep's result size are added.

struct lua_State;

// Replaces the five pattern functions and rep in the string table of L.
// The string library must be open.
void openBoundedStringFunctions(lua_State* L);
