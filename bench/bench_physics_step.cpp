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
// Counters: frame_time (seconds per frame) and realtime_factor (1/30 s of
// simulated time divided by that). The target for mat512 is 10x real time on
// one core. Timings on a shared machine wander; the instructions of one frame
// (the 61st) do not:
//   valgrind --tool=callgrind --toggle-collect='*stepFrames*'
//       bench_physics_step --benchmark_filter=Mat512 --benchmark_min_time=0.001

#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/physics/generated_land.h"
#include "../tests/physics/generated_models.h"
#include "common/game_random.h"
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

}  // namespace
