#pragma once
// _ADDCHIP grows the loaded model while it runs: one chip of a type on a
// side of an existing chip, joined at an angle the way the model reader
// builds that type on that side, after which the whole model goes back into
// its built pose around its core (motion stops, cut-off chips come back).
//
// A request that cannot be carried out whole changes nothing and gives -1:
// a parent that is no chip of the model, anything but a COWL on a COWL (the
// model reader refuses those too: nothing with mass hangs on the massless
// shell), a parent whose 12 link slots are taken, or too little room left
// in the chip table (a WHEEL or RLW takes two chips). A type that names
// none of the twelve adds nothing but still re-poses the model and gives
// the index of its last chip. Otherwise the result is the new chip's index
// (the wheel's for WHEEL and RLW, its holder just before it).

struct lua_State;

// The work of _ADDCHIP with its arguments read: side "N", "E" or "W", any
// other text (null included) the south side; angle in degrees.
int addChipByScript(int parent, const char* type, const char* side, float angle);

int luaAddChip(lua_State* L);  // _ADDCHIP (parent, type, side, angle)
