// What a full log costs: writing the text of a 5,399-frame log of the
// twelve-chip cart (tests/fixtures/model_log_cart.txt), and reading it back
// whole (check pass, staging, model built, state made live). The reader's
// figure includes replacing the model text file on the disk.
//
// Counters: bytes_per_second and the log's size.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "model/log_buffer.h"
#include "model/log_file.h"
#include "model/model_copy.h"
#include "model/model_reset.h"
#include "model/model_text.h"
#include "physics/world.h"

namespace {

// The cart loaded, its start state saved, every frame of the log filled.
void prepareFullLog() {
    static bool done = false;
    if (done) return;
    done = true;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
    std::ifstream in(std::string(QV_FIXTURES) + "/model_log_cart.txt", std::ios::binary);
    loadedModelText.assign(std::istreambuf_iterator<char>(in), {});
    loadModelText(loadedModelText.data(), loadedModelText.size(), false);
    copyModel(physicsWorld->savedChips, physicsWorld->chips);
    snapshotChips(physicsWorld->savedObjects, physicsWorld->objects);
    rememberVariableValues();
    logBuffer.logFrameCount = maxLogFrames - 1;
    for (int f = 0; f < maxLogFrames; ++f) {
        for (int k = 0; k < modelKeyCount; ++k) logBuffer.frames[f][k] = (f / 30 + k) % 3 == 0;
    }
}

void BM_WriteFullLog(benchmark::State& state) {
    prepareFullLog();
    std::string text;
    for (auto _ : state) {
        writeLogText(text, loadedModelText, "cart.txt", "Land.x");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["log_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_WriteFullLog)->Unit(benchmark::kMillisecond);

void BM_LoadFullLog(benchmark::State& state) {
    prepareFullLog();
    std::string text;
    writeLogText(text, loadedModelText, "cart.txt", "Land.x");
    char modelTextPath[64];
    std::snprintf(modelTextPath, sizeof modelTextPath, "/tmp/qv_bench_log_%d.txt", static_cast<int>(getpid()));
    for (auto _ : state) {
        int result = loadLogText(text.data(), text.size(), modelTextPath);
        benchmark::DoNotOptimize(result);
    }
    std::remove(modelTextPath);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["log_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadFullLog)->Unit(benchmark::kMillisecond);

}  // namespace
