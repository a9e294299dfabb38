// Opening a model: the reader's check pass and real pass over a 505-chip
// model held in memory, the way every opener runs them (check, then real).
//
//   arms505   a core with 12 arms of 42 hinged chips each (three arms on
//             each side of the core), every chip with an angle, a spring, a
//             damper and a colour; the model a player builds to its limits.
//
// The world lives for the whole program, so every real pass replaces the
// model the one before it built: what is measured is a reload, the common
// case (every reload, restart from file and log load does it). The target is
// under 1 ms for both passes together.
//
// Counters: chips (chips in the world after the pass). Page faults of a
// reload show up with
//   perf stat -e page-faults bench_model_load --benchmark_filter=Both

#include <benchmark/benchmark.h>

#include <string>

#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/world.h"

namespace {

constexpr int armCount = 12;
constexpr int chipsPerArm = 42;

// The model text: VAL and KEY blocks with one variable bound by a key, the
// core, then each arm as a chain of chips nested one inside the next.
std::string makeArmsModel() {
    std::string text = "VAL {\n  BEND(DEFAULT=0, MIN=-30, MAX=30, STEP=5)\n}\nKEY {\n  0:BEND(STEP=-5)\n}\nBODY {\n";
    text += "  CORE() {\n";
    const char sides[4] = {'N', 'E', 'W', 'S'};
    for (int arm = 0; arm < armCount; ++arm) {
        const char side = sides[arm % 4];
        for (int k = 0; k < chipsPerArm; ++k) {
            text += "    ";
            text += side;
            text += ":CHIP(ANGLE=";
            text += std::to_string((k % 5) * 3);
            text += ", SPRING=0.8, DAMPER=0.4, COLOR=#";
            text += (k % 2) ? "FF8000" : "4080FF";
            text += ") {\n";
        }
        for (int k = 0; k < chipsPerArm; ++k) text += "    }\n";
    }
    text += "  }\n}\nMODELEND\n";
    return text;
}

const std::string& armsModel() {
    static const std::string text = makeArmsModel();
    return text;
}

PhysicsWorld& benchWorld() {
    static PhysicsWorld* world = [] {
        auto* w = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        physicsWorld = w;
        modelHooks = ModelHooks{};
        return w;
    }();
    physicsWorld = world;
    return *world;
}

int pass(bool checkOnly) {
    const std::string& text = armsModel();
    TextScanner stream;
    stream.openMemory(text.data(), text.size());
    return parseModelFile(stream, checkOnly);
}

void finish(benchmark::State& state, PhysicsWorld& world) {
    state.counters["chips"] = world.chipCount;
    if (world.chipCount != 1 + armCount * chipsPerArm) state.SkipWithError("the model did not load whole");
}

void BM_LoadArms505Both(benchmark::State& state) {
    PhysicsWorld& world = benchWorld();
    pass(false);  // the first load touches the storage; what follows are reloads
    for (auto _ : state) {
        if (pass(true) != 0 || pass(false) != 0) state.SkipWithError("the model did not load");
        benchmark::DoNotOptimize(world.chips[0]);
    }
    finish(state, world);
}
BENCHMARK(BM_LoadArms505Both)->Unit(benchmark::kMicrosecond);

void BM_LoadArms505Check(benchmark::State& state) {
    PhysicsWorld& world = benchWorld();
    pass(false);
    for (auto _ : state) {
        if (pass(true) != 0) state.SkipWithError("the check pass failed");
    }
    finish(state, world);
}
BENCHMARK(BM_LoadArms505Check)->Unit(benchmark::kMicrosecond);

void BM_LoadArms505Real(benchmark::State& state) {
    PhysicsWorld& world = benchWorld();
    for (auto _ : state) {
        if (pass(false) != 0) state.SkipWithError("the real pass failed");
        benchmark::DoNotOptimize(world.chips[0]);
    }
    finish(state, world);
}
BENCHMARK(BM_LoadArms505Real)->Unit(benchmark::kMicrosecond);

}  // namespace
