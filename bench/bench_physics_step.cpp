// One frame of the physics (PhysicsWorld::step: 10 substeps, 8 link passes
// each) on the generated land of hills, plain and lake, for two models:
//
//   car      the shape of the every-chip model fixture, 17 chips: a core with
//            two steered wheels, a frame carrying a weight and two fins, two
//            cowls, an arm, a jet and a chip with a trim;
//   mat512   512 chips: sixteen rows of 32 hinged chips side by side, each
//            row ending in a wheel, lying on the plain.
//
// Both are built (tests/physics/generated_models.h) through the world's own
// attach operations with the joints, sizes and densities the model loader
// gives such chips (the benchmark links the physics alone). Each model is put
// down, left to settle for two seconds outside the timing, and then stepped
// on; the world lives for the whole program so that every run continues the
// same simulation.
//
// Then the hard cases (tests/model/stress_scenes.h): long chains reaching
// past the land's edge, wheels on wheels, a plate, the sample car dropped
// from 30 m, the mat flung across the hills and the samples of Data at rest.
// Each is run from its start (the first frames, where a model falls and
// flails, are the worst) for stressFrames frames, three times, and each frame
// keeps its fastest time; between the runs the 512-chip mat, settled as
// above, runs as many frames as the reference of the same moment. Counters:
// mean_ratio and worst_ratio (the model's mean and worst frame over the
// mat's mean; the aims are 1.2 and 3.3), worst_frame, and the times.
//
// Counters: frame_time (seconds per frame) and realtime_factor (1/30 s of
// simulated time divided by that). The target for mat512 is 10x real time on
// one core. Timings on a shared machine wander; the instructions of one frame
// (the 61st) do not:
//   valgrind --tool=callgrind --toggle-collect='*stepFrames*'
//       bench_physics_step --benchmark_filter=Mat512 --benchmark_min_time=0.001

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "../tests/physics/generated_land.h"
#include "../tests/physics/generated_models.h"
#include "common/game_random.h"
#include "model/stress_scenes.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

namespace {

// ---------------------------------------------------------------------------
// The scene: one world per model for the whole program.

struct Scene {
    std::unique_ptr<PhysicsWorld> world;
};

Scene* scene(void (*build)(PhysicsWorld&)) {
    Scene* s = new Scene;
    s->world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
    PhysicsWorld& world = *s->world;
    physicsWorld = &world;
    world.createLand(generated_land::makeLand());
    build(world);
    generated_models::putDown(world, generated_land::plainX, generated_land::plainZ);
    readAirResistanceRule = nullptr;
    gameSrand(0);
    for (int frame = 0; frame < 60; ++frame) world.step(false);
    return s;
}

void stepFrames(benchmark::State& state, Scene& s) {
    PhysicsWorld& world = *s.world;
    physicsWorld = &world;
    for (auto _ : state) {
        world.step(false);
        benchmark::DoNotOptimize(world.chips[0]->position);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_time"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / 30.0, benchmark::Counter::kIsRate);
    state.counters["chips"] = world.chipCount;
}

void BM_StepCar(benchmark::State& state) {
    static Scene* car = scene([](PhysicsWorld& w) { generated_models::buildCar(w); });
    stepFrames(state, *car);
}
BENCHMARK(BM_StepCar)->Unit(benchmark::kMicrosecond);

void BM_StepMat512(benchmark::State& state) {
    static Scene* mat = scene([](PhysicsWorld& w) { generated_models::buildMat(w); });
    stepFrames(state, *mat);
}
BENCHMARK(BM_StepMat512)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The hard cases against the mat.

constexpr int stressFrames = 120;
constexpr int stressRuns = 3;

double secondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Steps the world in physicsWorld `frames` times, each frame's time kept
// where it beats the one already there.
void timeFrames(int frames, std::vector<double>& fastest) {
    for (int f = 0; f < frames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        physicsWorld->step(false);
        const double t = secondsOf(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(physicsWorld->chips[0]->position);
        fastest[f] = std::min(fastest[f], t);
    }
}

void matReference(std::vector<double>& fastest) {
    stress_scenes::freshWorld();
    generated_models::buildMat(*physicsWorld);
    generated_models::putDown(*physicsWorld, generated_land::plainX, generated_land::plainZ);
    gameSrand(0);
    for (int frame = 0; frame < 60; ++frame) physicsWorld->step(false);
    timeFrames(stressFrames, fastest);
}

void stressScene(benchmark::State& state, bool (*setUp)()) {
    readAirResistanceRule = nullptr;
    // The car's and the mat's worlds above belong to their scenes.
    physicsWorld = nullptr;
    std::vector<double> model(stressFrames, 1e30), mat(stressFrames, 1e30);
    for (auto _ : state) {
        for (int run = 0; run < stressRuns; ++run) {
            if (!setUp()) {
                state.SkipWithError("the scene could not be built");
                break;
            }
            state.counters["chips"] = physicsWorld->chipCount;
            timeFrames(stressFrames, model);
            matReference(mat);
        }
    }
    stress_scenes::tearDown();
    double modelSum = 0.0, matSum = 0.0, worst = 0.0;
    int worstFrame = 0;
    for (int f = 0; f < stressFrames; ++f) {
        modelSum += model[f];
        matSum += mat[f];
        if (model[f] > worst) worst = model[f], worstFrame = f + 1;
    }
    const double modelMean = modelSum / stressFrames, matMean = matSum / stressFrames;
    state.counters["mean_ms"] = modelMean * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["worst_frame"] = worstFrame;
    state.counters["mat_mean_ms"] = matMean * 1e3;
    state.counters["mean_ratio"] = modelMean / matMean;
    state.counters["worst_ratio"] = worst / matMean;
}

#define STRESS_BENCHMARK(scene)                                                                    \
    void BM_Stress_##scene(benchmark::State& state) { stressScene(state, stress_scenes::scene); } \
    BENCHMARK(BM_Stress_##scene)->Iterations(1)->Unit(benchmark::kMillisecond)

STRESS_BENCHMARK(chain512);
STRESS_BENCHMARK(wheelChain511);
STRESS_BENCHMARK(chipWheels511);
STRESS_BENCHMARK(plate512);
STRESS_BENCHMARK(carDrop);
STRESS_BENCHMARK(matFlung);
STRESS_BENCHMARK(sampleCar);
STRESS_BENCHMARK(sampleChips100);
STRESS_BENCHMARK(samplePlane);
STRESS_BENCHMARK(sampleTank);

}  // namespace
