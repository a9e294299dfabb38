// The cost of the script functions to a model script: one "OnFrame" that
// makes 1,000 mixed queries (chip parameters, pose, motion, keys, the small
// camera) on the every-chip fixture model.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/world.h"
#include "script/model_script.h"
#include "script/script_console.h"

namespace {

constexpr const char* mixedQueries =
    "function OnFrame()\n"
    "  local s = 0\n"
    "  for k = 1, 50 do\n"  // 20 queries a round
    "    local i = k % _CHIPS()\n"
    "    s = s + _X(i) + _Y(i) + _Z(i) + _H(i) + _AX(i) + _AY(i) + _AZ(i) + _EX(i) + _EY(i)\n"
    "      + _VX(i) + _VZ(i) + _WY(i) + _RX(i, 0) + _TYPE(i) + _ANGLE(i) + _M(i)\n"
    "      + _KEY(k % 17) + _CCD(k % 64, 3) + _XX(i) + _QW(i)\n"
    "  end\n"
    "  total = s\n"
    "end\n";

void BM_ThousandMixedQueriesInOneFrame(benchmark::State& state) {
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    clearChipTable();
    clearModelVariables();
    const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_lua.txt";
    if (loadModelFile(path.c_str(), true) != 0 || loadModelFile(path.c_str(), false) != 0) {
        state.SkipWithError("fixture model did not load");
        return;
    }
    lua_State* L = createModelScript(mixedQueries);
    if (!L) {
        state.SkipWithError(modelConsole.errorText);
        return;
    }
    for (auto _ : state) runModelCallback(L, "OnFrame");
    closeModelScript(L);
    closeModelScript(modelScriptState);
    modelScriptState = nullptr;
    delete physicsWorld;
    physicsWorld = nullptr;
    clearChipTable();
    clearModelVariables();
}
BENCHMARK(BM_ThousandMixedQueriesInOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
