// The cost of a ring course to the scenario: one "OnFrame" that tests every
// chip of the every-chip fixture model against all 100 rings, inside and
// crossing, the way a course with many gates does each frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/world.h"
#include "script/model_script.h"
#include "script/scenario_script.h"
#include "script/scenario_state.h"
#include "script/script_console.h"

namespace {

constexpr const char* ringCourse =
    "for n = 0, 99 do _SETRING(n, n, 2, n * 3, n, 2 * n, 0, 2) _SETRINGSTATE(n, 1) end\n"
    "function OnFrame()\n"
    "  local hits = 0\n"
    "  for i = 0, _CHIPS() - 1 do\n"
    "    for n = 0, 99 do\n"
    "      hits = hits + _CHECK(n, i) + _CHECK2(n, i)\n"
    "    end\n"
    "  end\n"
    "  total = hits\n"
    "end\n";

void BM_EveryChipAgainstAHundredRings(benchmark::State& state) {
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    clearChipTable();
    clearModelVariables();
    resetRings();
    const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_lua.txt";
    if (loadModelFile(path.c_str(), true) != 0 || loadModelFile(path.c_str(), false) != 0) {
        state.SkipWithError("fixture model did not load");
        return;
    }
    std::snprintf(scenarioScriptText, sizeof scenarioScriptText, "%s", ringCourse);
    if (createScenarioScript() != 0) {
        state.SkipWithError(scenarioConsole.errorText);
        return;
    }
    for (auto _ : state) runScenarioCallback("OnFrame");
    state.counters["checks"] = benchmark::Counter(2.0 * 100 * chipTableCount, benchmark::Counter::kIsIterationInvariantRate);
    closeScenarioScript();
    closeModelScript(modelScriptState);
    modelScriptState = nullptr;
    delete physicsWorld;
    physicsWorld = nullptr;
    clearChipTable();
    clearModelVariables();
}
BENCHMARK(BM_EveryChipAgainstAHundredRings)->Unit(benchmark::kMicrosecond);

}  // namespace
