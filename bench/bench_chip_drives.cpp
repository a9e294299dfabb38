// The bullet stages of the world step and the drive stage of a frame.
//
//   BulletStagesMiss   500 live bullets flying 1 m over the 512-chip mat:
//                      every bullet searches every chip and hits none (the
//                      worst search); target 2 ms a frame
//   BulletStagesHit    the same bullets fired down into the mat every frame:
//                      crushes, cuts, impacts, event lines dropped
//   DriveTwentyGuns    the drive stage with 20 ARM chips at full charge
//                      firing every frame (no land: the aim ray is the
//                      land mesh's, which is not part of this program yet)
//
// Counter frame_time: seconds per frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/physics/generated_models.h"
#include "app/chip_drives.h"
#include "common/game_random.h"
#include "physics/bullet_hits.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

int openGate() { return 1000; }

PhysicsWorld& matWorld() {
    static PhysicsWorld* world = [] {
        auto* w = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        physicsWorld = w;
        generated_models::buildMat(*w);
        Chip* core = w->chips[0];
        w->resetTreePose(core, core);
        core->computeModelAggregates();
        w->armChipCount = 1;
        return w;
    }();
    physicsWorld = world;
    readTickCounter = &openGate;
    return *world;
}

// 500 bullets across the mat's extent, level at the given height above the
// core, or falling onto it.
void fireAcross(const PhysicsWorld& world, float height, bool down) {
    bullets.clear();
    const Vec3 centre = world.chips[0]->modelMeanPosition;
    for (int i = 0; i < bulletCapacity; ++i) {
        const float x = centre.x - 10.0f + 0.04f * static_cast<float>(i);
        const Vec3 from(x, centre.y + height, centre.z - 10.0f + 0.04f * static_cast<float>(i % 50) * 10.0f);
        const Vec3 velocity = down ? Vec3(0.0f, -20.0f, 0.0f) : Vec3(0.0f, 0.0f, 20.0f);
        bullets.add(nullptr, from, velocity, 250000.0f, 0.5f, 100000.0f, Vec3(), -1);
    }
}

void setFrameCounter(benchmark::State& state) {
    state.counters["frame_time"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BulletStagesMiss(benchmark::State& state) {
    PhysicsWorld& world = matWorld();
    fireAcross(world, 1.0f, false);
    gameSrand(0);
    for (auto _ : state) {
        hitObjectsWithBullets(world);
        hitChipsWithBullets(world);
        spawnBulletPuffsAndSplashes(world);
        benchmark::DoNotOptimize(bullets.items[0].energy);
    }
    setFrameCounter(state);
}
BENCHMARK(BM_BulletStagesMiss)->Unit(benchmark::kMicrosecond);

void BM_BulletStagesHit(benchmark::State& state) {
    PhysicsWorld& world = matWorld();
    gameSrand(0);
    for (auto _ : state) {
        fireAcross(world, 5.0f, true);
        hitObjectsWithBullets(world);
        hitChipsWithBullets(world);
        spawnBulletPuffsAndSplashes(world);
        benchmark::DoNotOptimize(explosionParticles.writePosition);
    }
    setFrameCounter(state);
}
BENCHMARK(BM_BulletStagesHit)->Unit(benchmark::kMicrosecond);

void BM_DriveTwentyGuns(benchmark::State& state) {
    static PhysicsWorld* world = [] {
        auto* w = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        for (int i = 0; i <= 20; ++i) {
            Chip* c = w->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
            c->type = i == 0 ? ChipType::core : ChipType::arm;
            c->position = Vec3(static_cast<float>(i), 1.0f, 0.0f);
            c->armMaxCharge = c->power = 100000.0f;
        }
        return w;
    }();
    physicsWorld = world;
    ChipDriveInputs in;
    in.chips = world->chips;
    in.chipCount = world->chipCount;
    in.tickCounter = 1000;
    in.substepTime = world->frameTime / static_cast<float>(world->substeps);
    bullets.clear();
    for (auto _ : state) {
        for (int i = 1; i < world->chipCount; ++i) world->chips[i]->armCharge = world->chips[i]->armMaxCharge;
        benchmark::DoNotOptimize(driveChips(in));
    }
    setFrameCounter(state);
}
BENCHMARK(BM_DriveTwentyGuns)->Unit(benchmark::kMicrosecond);

}  // namespace
