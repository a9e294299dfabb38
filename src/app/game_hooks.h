#pragma once
// The application's answers to the layers below it: the physics asks for the
// air-resistance rule, the script host for the rules, the restarts, the
// folders and the loaded files, and the model reader for the model's Lua
// state. Connected once, first thing at start-up; connecting again is
// harmless.

void connectGameHooks();
