#pragma once
// The table library's sort, insert, remove and maxn, rebuilt so that their
// work stays within a call's time bound (lua_host.h). Lua's own versions run
// over a whole table in C, where the count hook never fires: a loop of sorts
// of a few hundred thousand numbers, or of insertions at the front of a long
// array, would hold the game for minutes while using few instructions.
//
// They answer as Lua 5.1's do (same order of comparisons and moves, same
// results, same error texts); only the reads of the clock are added.

struct lua_State;

// Replaces the four functions in the table library of L, which must be open.
void openBoundedTableFunctions(lua_State* L);
