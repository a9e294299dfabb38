#pragma once
// `out`, the script function that writes one of the 25 output lines of the
// calling state's console: out(line, values...). The line is emptied and the
// values appended without separator: numbers (and numeric strings) as "%.2f"
// in the player's locale, other strings as they are, nil as "nil", booleans
// as "true"/"false", anything else as its type name and address. A line
// number outside 0 to 24 writes nothing; a line stops at 255 characters.

struct lua_State;

int out(lua_State* L);
