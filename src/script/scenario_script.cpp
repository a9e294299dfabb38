#include "script/scenario_script.h"

#include <cstdio>
#include <cstring>

#include "common/regular_file.h"
#include "model/model_variables.h"
#include "physics/world.h"
#include "script/lua_host.h"
#include "script/script_console.h"

lua_State* scenarioScriptState = nullptr;
char scenarioScriptText[scenarioScriptCapacity];

namespace {

// The file is read here first, so that one that does not fit leaves the
// current text whole.
char incomingText[scenarioScriptCapacity];

}  // namespace

int readScenarioFile(const char* path) {
    if (path == nullptr) return 1;
    // Only a regular file: a pipe would hang the game and a device feed it
    // without end (the text is cut off at its capacity in any case).
    std::FILE* file = openRegularFile(path);
    if (file == nullptr) return 1;
    int length = 0;
    bool fits = true;
    bool pendingReturn = false;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (pendingReturn && c != '\n') {
            if (length >= scenarioScriptCapacity - 1) { fits = false; break; }
            incomingText[length++] = '\r';
        }
        pendingReturn = c == '\r';
        if (pendingReturn) continue;
        if (length >= scenarioScriptCapacity - 1) { fits = false; break; }
        incomingText[length++] = static_cast<char>(c);
    }
    if (fits && pendingReturn) {
        if (length >= scenarioScriptCapacity - 1) fits = false;
        else incomingText[length++] = '\r';
    }
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (!fits || readFailed) return 1;
    incomingText[length] = '\0';
    std::memcpy(scenarioScriptText, incomingText, static_cast<size_t>(length) + 1);
    return 0;
}

int createScenarioScript() {
    clearConsoleError(scenarioConsole);
    closeScenarioScript();
    scenarioScriptState = openScriptState(scenarioScriptText, "System.qvs", ScriptStateKind::scenario);
    return scenarioScriptState != nullptr ? 0 : 1;
}

void closeScenarioScript() {
    closeScriptState(scenarioScriptState);
    scenarioScriptState = nullptr;
}

int runScenarioCallback(const char* name) {
    if (scenarioScriptState == nullptr) return 1;
    clearConsoleLines(scenarioConsole);
    if (std::strcmp(name, "OnInit") == 0) {
        if (physicsWorld != nullptr) {
            physicsWorld->paused = 0;
            physicsWorld->landCheckFrame = -1;
        }
        for (KeyBinding& key : keyBindings) key.locked = 0;
    }
    raiseScriptCallback(scenarioScriptState, name);
    return 0;
}
