#pragma once
// The exchange between the model's variables and the Lua globals named like
// them: before every callback each variable's value goes into its global;
// afterwards the global is read back (numeric strings count, anything else
// reads 0), marked changed when it differs and clamped into the variable's
// range; then every variable is written into the chip attributes bound to it.

struct lua_State;

// Sets the global of every model variable, in table order, to its value.
// Script functions that reset variables (a reload, an OPTION change) call it
// so that the read-back after their callback does not undo the reset.
void pushVariablesToGlobals(lua_State* L);

// Reads every variable's global back into the variable, raw (no
// metamethods); a string only while the running call is within its time.
void readVariablesFromGlobals(lua_State* L);

// Writes every variable in use into its bound attributes (negated where the
// binding says so).
void applyVariablesToChips();
