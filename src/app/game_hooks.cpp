#include "app/game_hooks.h"

#include "app/game_folders.h"
#include "app/game_state.h"
#include "app/mouse_state.h"
#include "app/simulation_restarts.h"
#include "common/regulation_flags.h"
#include "physics/fluid_forces.h"
#include "script/model_script.h"
#include "script/script_hooks.h"

namespace {

bool airResistanceRule() { return regulationFlags.airResistance != 0; }

}  // namespace

void connectGameHooks() {
    readAirResistanceRule = &airResistanceRule;
    scriptHooks.modelFileName = modelFileName;
    scriptHooks.regulation = &regulationFlags;
    scriptHooks.syncOptionMenu = &syncOptionMenu;
    scriptHooks.restartModelAt = &restartModelAt;
    scriptHooks.programFolder = gameFolders.programFolder;
    scriptHooks.resourcesFolder = gameFolders.resourcesFolder;
    scriptHooks.dataFolder = gameFolders.dataFolder;
    scriptHooks.modelFilePath = modelFilePath;
    scriptHooks.landFilePath = landFilePath;
    scriptHooks.landFileName = landFileName;
    installModelScriptHooks();
    // --- per-frame update: the mouse the update keeps for the scripts.
    scriptHooks.mouse = &mouseState;
    // GAP: the drawing's hooks (the rules by name, sound on, the MIDI message
    // of the dust sound) are connected here once the frame drawing has them.
}
