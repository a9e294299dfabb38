// One run of a 200-line BASIC model script (assignments, IF blocks,
// built-in calls, PRINT lines and a 50-pass GOTO loop) on the test model, as
// the frame drawing makes it once per frame. The run should stay well under
// a millisecond.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "physics/world.h"
#include "script/basic_interpreter.h"
#include "script/basic_sample_script.h"
#include "script/basic_test_model.h"
#include "script/script_console.h"

static void BM_BasicScriptRun(benchmark::State& state) {
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    TextScanner stream;
    stream.openMemory(basicTestModel, std::strlen(basicTestModel));
    if (parseModelFile(stream, false) != 0) state.SkipWithError("model did not load");
    std::snprintf(modelScriptText, modelScriptCapacity, "%s", basicSampleScript().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(runBasicScript());
    }
    if (modelConsole.errorCode != 0) state.SkipWithError(modelConsole.errorText);
    delete physicsWorld;
    physicsWorld = nullptr;
}
BENCHMARK(BM_BasicScriptRun)->Unit(benchmark::kMicrosecond);

// The worst a broken script can cost a frame: an endless GOTO loop, cut off
// by the statement limit.
static void BM_BasicEndlessLoop(benchmark::State& state) {
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    TextScanner stream;
    stream.openMemory(basicTestModel, std::strlen(basicTestModel));
    if (parseModelFile(stream, false) != 0) state.SkipWithError("model did not load");
    std::snprintf(modelScriptText, modelScriptCapacity, "%s", "LABEL L A = A + 1 GOTO L");
    for (auto _ : state) {
        benchmark::DoNotOptimize(runBasicScript());
    }
    delete physicsWorld;
    physicsWorld = nullptr;
}
BENCHMARK(BM_BasicEndlessLoop)->Unit(benchmark::kMillisecond);
