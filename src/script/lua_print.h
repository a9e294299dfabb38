#pragma once
// The scripts' print: Lua's own (each value through the script's tostring,
// tabs between, a line break after), written to the program's standard
// output without ever waiting. A windowed game may have a terminal, a file,
// a pipe or nothing there; a pipe nobody reads or a terminal that stopped
// scrolling must not hold the frame, so whatever the output cannot take at
// once is dropped. A regular file is written as it is (a write to a file
// always completes); its waits for the disk count against the call as the
// game's work for it. The values are turned into text under the call's time
// bound.

#include <cstddef>

struct lua_State;

int luaPrint(lua_State* L);

// Writes as much of the text as standard output takes at once; the number
// of bytes written.
size_t writeScriptOutput(const char* text, size_t length);
