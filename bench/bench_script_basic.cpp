// One run of a 200-line BASIC model script (assignments, IF blocks,
// built-in calls, PRINT lines and a 50-pass GOTO loop) on the test model, as
// the frame drawing makes it once per frame. The run should stay well under
// a millisecond.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// An endless GOTO loop of short statements, cut off by the token budget.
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

// The worst a broken script can cost a frame: the same loop around one
// statement filling the whole script buffer with "+1", tens of thousands of
// tokens a pass, cut off by the token budget too.
static void BM_BasicEndlessLongStatement(benchmark::State& state) {
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    TextScanner stream;
    stream.openMemory(basicTestModel, std::strlen(basicTestModel));
    if (parseModelFile(stream, false) != 0) state.SkipWithError("model did not load");
    std::string text = "LABEL L A = 1";
    const std::string tail = " GOTO L";
    while (text.size() + 2 + tail.size() < static_cast<size_t>(modelScriptCapacity - 1)) text += "+1";
    text += tail;
    std::snprintf(modelScriptText, modelScriptCapacity, "%s", text.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(runBasicScript());
    }
    if (modelConsole.errorCode != BasicError::statementLimit) state.SkipWithError("the run was not cut off");
    delete physicsWorld;
    physicsWorld = nullptr;
}
BENCHMARK(BM_BasicEndlessLongStatement)->Unit(benchmark::kMillisecond);
