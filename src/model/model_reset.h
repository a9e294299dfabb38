#pragma once
// Putting a model back to its start: the full reset that the restarts use
// (variables to their defaults, the tree back in its built pose, turned to a
// heading and lifted clear of the land, the random sequence restarted), the
// light reset that keeps height, energy and the random sequence, the values
// remembered when a log recording starts and put back for its playback, and
// stopping every chip where it stands while a course counts down.
//
// Every function here accepts a model without chips: the chip steps are then
// skipped, the rest is done.

extern int tickCounter;     // frames since the model was reset; the per-frame update advances it
extern int rememberedTick;  // tickCounter when the log recording started

// Full reset of the model whose core is chipTable[coreIndex]; heading in
// radians about the vertical axis.
void resetModel(int coreIndex, float heading);

// Light reset: variables and pose, no reseeding, no lift, no aggregates.
void softResetModel(int coreIndex, float heading);

// Start of a log recording: the tick and every variable's value are kept.
void rememberVariableValues();

// Start of a log playback and end of a log load: the kept values come back
// and are pushed, and the land broadphase is rebuilt around the models as
// they now stand.
void restoreRememberedValues();

// Every chip of the world stops moving; poses stay as they are.
void stopChipMotion();
