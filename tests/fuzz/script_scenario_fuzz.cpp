// libFuzzer target for the scenario host: any bytes become the scenario text,
// which is built into a state and called back as a game session would
// ("OnInit", two frames, "OnMode"). No input may crash, hang or leak; the
// instruction budget is lowered so that a runaway loop ends quickly.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "model/model_variables.h"
#include "physics/world.h"
#include "script/lua_host.h"
#include "script/scenario_script.h"

namespace {

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    scriptInstructionLimit = 200000;
    // Two variables with a binding, so that the exchange has work to do.
    static float attribute = 0;
    for (const char* name : {"SPEED", "math"}) {
        ModelVariable* v = startVariable(name);
        v->minValue = -100;
        v->maxValue = 100;
        bindVariable(*v, &attribute, name[0] == 'm');
        ++variableCount;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    if (size >= scenarioScriptCapacity) size = scenarioScriptCapacity - 1;
    std::memcpy(scenarioScriptText, data, size);
    scenarioScriptText[size] = '\0';
    if (createScenarioScript() == 0) {
        runScenarioCallback("OnInit");
        runScenarioCallback("OnFrame");
        runScenarioCallback("OnFrame");
        runScenarioCallback("OnMode");
    }
    closeScenarioScript();
    return 0;
}
