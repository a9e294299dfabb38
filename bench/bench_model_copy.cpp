// What starting a log recording or playback costs (the copy of every chip
// into the world's saved array and back), and what writing the model as a
// model file costs, for the 512-chip mat of tests/physics/generated_models.h
// (sixteen rows of 32 hinged chips, each row ending in a wheel).
//
// Counters: chips_per_second for the copies; bytes_per_second and the text's
// size for the writer.

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/physics/generated_models.h"
#include "model/chip_factory.h"
#include "model/model_copy.h"
#include "model/model_writer.h"
#include "physics/world.h"

namespace {

// The mat, once for the whole program, listed in the chip table as the
// reader lists a loaded model.
PhysicsWorld& matWorld() {
    static PhysicsWorld* world = [] {
        auto* w = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        physicsWorld = w;
        generated_models::buildMat(*w);
        for (int i = 0; i < w->chipCount; ++i) chipTable[i] = w->chips[i];
        chipTableCount = w->chipCount;
        return w;
    }();
    return *world;
}

void BM_CopyModelIntoSaved(benchmark::State& state) {
    PhysicsWorld& world = matWorld();
    copyModel(world.savedChips, world.chips);  // the saved chips exist from here on
    for (auto _ : state) {
        bool copied = copyModel(world.savedChips, world.chips);
        benchmark::DoNotOptimize(copied);
    }
    state.counters["chips_per_second"] =
        benchmark::Counter(static_cast<double>(world.chipCount) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyModelIntoSaved);

void BM_CopyModelBack(benchmark::State& state) {
    PhysicsWorld& world = matWorld();
    copyModel(world.savedChips, world.chips);
    for (auto _ : state) {
        bool copied = copyModel(world.chips, world.savedChips);
        benchmark::DoNotOptimize(copied);
    }
    state.counters["chips_per_second"] =
        benchmark::Counter(static_cast<double>(world.chipCount) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyModelBack);

void BM_WriteModelText(benchmark::State& state) {
    matWorld();
    size_t size = 0;
    for (auto _ : state) {
        std::string text;
        writeModelText(text, ModelFileDate{});
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(state.iterations()));
    state.counters["text_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteModelText);

}  // namespace
