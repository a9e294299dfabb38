/*
 * Wraps the host's state functions for the model's Lua state and installs them as modelHooks, so a
 * LUA block builds modelScriptState and a new load closes and forgets it.
 */
#include "script/model_script.h"

#include "model/model_hooks.h"
#include "script/lua_host.h"
#include "script/script_console.h"
#include "script/script_hooks.h"

lua_State* modelScriptState = nullptr;

lua_State* createModelScript(const char* text) {
    clearConsoleError(modelConsole);
    // Without a model file name the chunk gets an empty name.
    const char* chunkName = scriptHooks.modelFileName != nullptr ? scriptHooks.modelFileName : "";
    return openScriptState(text, chunkName, ScriptStateKind::model);
}

void closeModelScript(lua_State* state) { closeScriptState(state); }

int runModelCallback(lua_State* state, const char* name) {
    if (state == nullptr) return 0;
    // Only a callback that raiseScriptCallback reports as made advances positionJitterTick.
    if (raiseScriptCallback(state, name)) advancePositionJitter();
    return 0;
}

namespace {

bool buildModelScriptState(const char* text) {
    modelScriptState = createModelScript(text);
    return modelScriptState != nullptr;
}

void dropModelScriptState() {
    closeModelScript(modelScriptState);
    modelScriptState = nullptr;
}

}  // namespace

void installModelScriptHooks() {
    modelHooks.createModelScript = &buildModelScriptState;
    modelHooks.closeModelScript = &dropModelScriptState;
}
