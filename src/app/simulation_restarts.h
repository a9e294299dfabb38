#pragma once
// The three ways to restart the simulation, and showing the rules.
//
// restartModelAt puts every model's core on the land at a point and resets it
// fully; resetSimulation keeps the models where they stand in x and z, puts
// them at a height and resets them lightly (the random sequence goes on);
// initSimulation also clears the free objects and the wind, restarts the
// random sequence and runs the scripts' "OnInit". All three rebuild the model
// script's Lua state (its top level runs again) and empty the effect pools.
//
// The scenario hears a restart only while its gate is open: it has a state,
// and either no network session has players or it was allowed to stay on in
// network play.

// Shows the rules as the Regulation menu's marks and applies the ones the
// world holds itself: gravity at once, and link breaking as the per-frame
// update would set it (kept off while the link-break grace runs), so that a
// rule set by a log's playback holds from the very next step.
void syncOptionMenu();

bool scenarioGateOpen();
// Closes the model's Lua state and, for a Lua model with script text, builds
// it again.
void rebuildModelScript();
// Empties the three particle pools and the bullets.
void emptyEffects();

// heading in radians about the vertical axis. Without a land each core keeps
// its x and z and gets only the reset's lift; where no face lies under the
// point the core stands at height 0 before the lift. No callback runs.
void restartModelAt(float x, float z, float heading);
// Every core at height y, light reset; then "OnReset" for the scenario (gate
// open) and the Lua model.
void resetSimulation(float y, float heading);
// keepPlace 0: every core at the origin on the land (height 0 without a land)
// and reset fully; keepPlace 1: the chips are not touched. Then objects and
// wind cleared, the random sequence restarted, "OnInit" for the scenario
// (gate open) and the Lua model.
void initSimulation(float heading, int keepPlace);
