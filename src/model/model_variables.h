#pragma once
// The model's named variables and its 17 keys. A variable comes from the VAL
// block of the model file (or from a chip's NAME attribute, as an automatic
// variable that tells scripts the chip's index); it carries bounds, a default
// and a step, and the addresses of the chip and link attributes bound to it,
// which receive its value (or its negation) every time it is pushed. A key
// binding lists the variables one model key steps while it is held.
//
// Both tables are static and never move: the bound targets are raw pointers
// into chips and links, which never move either while their model lives.

#include <cstdint>

inline constexpr int maxModelVariables = 256;
inline constexpr int maxVariableTargets = 256;
// A variable counts at most this many bindings; a further binding lands on
// the slot after the last counted one and is never pushed.
inline constexpr int maxCountedTargets = 255;
inline constexpr int modelKeyCount = 17;
inline constexpr int maxKeyEntries = 256;
inline constexpr int variableNameCapacity = 256;

struct ModelVariable {
    uint8_t changed;                    // a key or a script moved it this frame; the drawing clears it
    char name[variableNameCapacity];    // upper case, at most 255 characters
    float minValue;                     // lower bound, 0 unless the file says
    float maxValue;                     // upper bound, FLT_MAX unless the file says
    float defaultValue;                 // value after a reset, clamped into the bounds at load
    float value;                        // current value
    float step;                         // STEP of the VAL block
    float rememberedValue;              // value when a log recording started; put back for playback
    float* targets[maxVariableTargets]; // bound attributes (link angle, spring, damper, brake; chip power, color, effect, user1)
    uint8_t negate[maxVariableTargets]; // per target: 1 = it receives -value
    int display;                        // 0: the HUD does not list it and the writer adds "disp=0"
    int isAuto;                         // 1: made by a chip's NAME; never written back
    int targetCount;                    // used entries of targets and negate
};

extern ModelVariable variableTable[maxModelVariables];
extern int variableCount;

struct KeyBinding {
    int variableIndex[maxKeyEntries];  // per entry: the stepped variable, -1 for a name the file did not declare
    float step[maxKeyEntries];         // per entry: added while the key is held (scaled by the frame rate)
    uint8_t down, pressed, released;   // the model's view of the key (after the scenario's lock and log playback)
    int entryCount;                    // used entries
    int locked;                        // set by the scenario: the model then sees the key as up
    uint8_t rawDown, rawPressed, rawReleased;  // the key as polled (the scenario's view)
};

extern KeyBinding keyBindings[modelKeyCount];

// Index of the first variable whose name equals name byte for byte, or -1.
int findVariable(const char* name);

// Writes the variable's value into every counted target, negated where the
// binding says so.
void pushVariable(const ModelVariable& variable);

// Records one more bound attribute (see maxCountedTargets).
void bindVariable(ModelVariable& variable, float* target, bool negated);

// Makes the next variable of the table ready for a VAL entry: the given name
// (cut to 255 characters), bounds 0 and FLT_MAX, default, value and step 0,
// listed by the HUD, not automatic, no targets. Null when the table is full.
// The caller counts it into variableCount once its attributes are read.
ModelVariable* startVariable(const char* name);

// Adds the automatic variable of a chip's NAME: that name, default and value
// the chip's index, bounds 0 and FLT_MAX, step 0, not listed, automatic.
// Returns its index, or -1 when the table is full.
int autoVariable(const char* name, int chipIndex);

// What a real load clears before it reads: no variables, no bindings, no key
// entries.
void clearModelVariables();
