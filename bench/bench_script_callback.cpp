// What the Lua host adds to a script's frame: the instruction-budget hook on
// a busy callback (against the same loop in a bare state without hook, run
// in the same program), and the exchange of 256 variables around an empty
// callback, which every frame of a model script pays.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>

#include "model/model_variables.h"
#include "script/model_script.h"

namespace {

constexpr const char* busyScript =
    "function OnFrame() local s = 0 for i = 1, 100000 do s = s + i % 7 end total = s end";

void BM_BusyCallbackBareLua(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, busyScript);
    for (auto _ : state) {
        lua_getglobal(L, "OnFrame");
        lua_pcall(L, 0, 0, 0);
    }
    lua_close(L);
}
BENCHMARK(BM_BusyCallbackBareLua)->Unit(benchmark::kMicrosecond);

void BM_BusyCallbackWithBudgetHook(benchmark::State& state) {
    clearModelVariables();
    lua_State* L = createModelScript(busyScript);
    for (auto _ : state) runModelCallback(L, "OnFrame");
    closeModelScript(L);
}
BENCHMARK(BM_BusyCallbackWithBudgetHook)->Unit(benchmark::kMicrosecond);

void BM_ExchangeOf256Variables(benchmark::State& state) {
    clearModelVariables();
    static float attribute = 0;
    for (int i = 0; i < maxModelVariables; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "V%d", i);
        ModelVariable* v = startVariable(name);
        v->maxValue = 100;
        bindVariable(*v, &attribute, false);
        ++variableCount;
    }
    lua_State* L = createModelScript("function OnFrame() V7 = V7 + 1 end");
    for (auto _ : state) runModelCallback(L, "OnFrame");
    closeModelScript(L);
    clearModelVariables();
}
BENCHMARK(BM_ExchangeOf256Variables)->Unit(benchmark::kMicrosecond);

}  // namespace
