#include "app/game_hooks.h"

#include "app/game_folders.h"
#include "app/game_state.h"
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
    // --- menus: the log, the land loader, the Network dialog and the
    // statistics notices connect menuHooks (app/menu_hooks.h) once they
    // exist; until then the menus' requests go without them. The user view
    // of the scenarios unchecks the View menu through checkMenuItem.
    // GAP: the drawing's hooks (the rules by name, sound on, the MIDI message
    // of the dust sound) are connected here once the frame drawing has them.
}
