#pragma once
// The built-in functions of the BASIC model script: 138 named entries, found
// by exact name in table order and closed by an entry named "???". Most of
// them are the shared script queries (script_queries.h) with BASIC's way of
// taking arguments: every argument arrives as a double, and a chip, key,
// axis, hat, object or inertia index is tested as a double before it is
// truncated (so -0.5 is out of range here, where Lua would take 0). The
// rest exist only in BASIC: _PI, _VEL, _PLAYERNAME2 and 22 functions of the
// C library's mathematics. Every entry returns one double; a call statement
// drops it.

struct BuiltinEntry {
    const char* name;
    double (*call0)();
    double (*call1)(double);
    double (*call2)(double, double);
    double (*call3)(double, double, double);
    int arity;  // only the slot of this arity is filled
};

inline constexpr int builtinCount = 138;

// builtinCount entries, then {"???", no function, arity 0}.
extern const BuiltinEntry builtinTable[builtinCount + 1];

// Packs four bytes of a name, low byte first, as an unsigned 32-bit number;
// every byte after the first zero is taken as 0.
double packNameBytes(const char* bytes, int available);
