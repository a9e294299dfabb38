// The step's worker threads: the pool runs every task of every job exactly
// once, and a step shared out among workers gives the bits of the step on
// one thread, links breaking mid-pass included.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"
#include "physics/step_workers.h"
#include "physics/world.h"

namespace {

// Each task index in 0..tasks-1 must run exactly once per call, and every index above it must not
// run at all.
TEST(StepWorkers, EveryTaskOfEveryJobRunsOnce) {
    struct Job {
        std::atomic<int> runs[64];
    };
    // The callback captures nothing, so it reaches the counters only through the context pointer
    // passed beside it.
    static Job job;
    StepWorkers pool;
    startStepWorkers(pool, 3);
    ASSERT_EQ(pool.workerCount, 3);
    for (int round = 0; round < 300; ++round) {
        // The task count cycles through 1..64: round 63 gives 64 and round 64 gives 1 again.
        const int tasks = round % 64 + 1;
        // Clearing every counter before each round means a task run twice shows as 2, not as a
        // leftover.
        for (std::atomic<int>& r : job.runs) r.store(0);
        runStepTasks(pool, tasks, [](void* context, int task) { static_cast<Job*>(context)->runs[task] += 1; }, &job);
        for (int t = 0; t < 64; ++t) ASSERT_EQ(job.runs[t].load(), t < tasks ? 1 : 0) << "round " << round;
    }
    stopStepWorkers(pool);
    EXPECT_EQ(pool.workerCount, 0);
}

// Jumping ahead n draws with gameRandStateAfter must land on the same state as n single steps of
// gameRandFrom.
TEST(GameRandom, AStateAfterNDrawsIsWhereNDrawsLeaveIt) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        uint32_t state = seed;
        for (uint32_t n = 0; n < 300; ++n) {
            ASSERT_EQ(gameRandStateAfter(seed, n), state) << seed << " after " << n;
            gameRandFrom(state);
        }
    }
    gameSrand(7);
    uint32_t mirror = 7;
    // gameRand after gameSrand(7) must follow the same sequence as gameRandFrom stepping a local
    // state that also starts at 7.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(gameRand(), gameRandFrom(mirror));
}

// FNV-1a over the raw bytes of each chip's motion state, so any difference of one bit between two
// runs changes the hash.
uint64_t stateHash(const PhysicsWorld& world) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& c = *world.chips[i];
        add(&c.position, sizeof c.position);
        add(c.orientation.m, sizeof c.orientation.m);
        add(&c.momentum, sizeof c.momentum);
        add(&c.angularMomentum, sizeof c.angularMomentum);
        add(&c.linkLoad, sizeof c.linkLoad);
        // The root is hashed as an index, not a pointer, so two worlds at different addresses can
        // hash alike.
        const int root = c.root->index;
        add(&root, sizeof root);
    }
    // Adding the generator state makes a different number of draws show up as a different hash.
    const uint32_t draws = gameRandState();
    add(&draws, sizeof draws);
    return h;
}

// A 160-chip mat dropped onto the plain with breaking on and every fifth
// link weak: links break in the first frames, inside the subtrees the
// workers take and on the spine the stepping thread keeps.
std::vector<uint64_t> dropWeakMat(int workers, int& broken, int& workersUsed) {
    // Both runs must start from empty global pools so that nothing left over changes the
    // generator's draws.
    dustParticles.clear();
    splashParticles.clear();
    explosionParticles.clear();
    bullets.clear();
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    // The global pointer is cleared again before `world` is destroyed on return.
    physicsWorld = &world;
    world.stepWorkerLimit = workers;
    world.createLand(generated_land::makeLand());
    generated_models::buildMat(world, 5);
    generated_models::putDown(world, generated_land::plainX, generated_land::plainZ);
    // n counts links across all chips in table order, so links 5, 10, 15 and so on get the low
    // break load.
    int n = 0;
    for (int i = 0; i < world.chipCount; ++i)
        for (int k = 0; k < world.chips[i]->linkCount; ++k)
            if (++n % 5 == 0) world.chips[i]->links[k].breakLoad = 0.05f;
    world.linkBreaking = 1;
    // Both runs draw from the same seed, so their hashes can be compared frame by frame.
    gameSrand(0);
    std::vector<uint64_t> hashes;
    for (int frame = 0; frame < 30; ++frame) {
        world.step(false);
        hashes.push_back(stateHash(world));
    }
    broken = 0;
    for (int i = 0; i < world.chipCount; ++i) broken += world.chips[i]->detachState == 2 ? 1 : 0;
    workersUsed = world.stepWorkers ? world.stepWorkers->workerCount : 0;
    physicsWorld = nullptr;
    return hashes;
}

TEST(SharedStep, GivesTheBitsOfTheStepAloneWhileLinksBreak) {
    int brokenAlone = 0, brokenShared = 0, workersAlone = 0, workersShared = 0;
    const std::vector<uint64_t> alone = dropWeakMat(0, brokenAlone, workersAlone);
    const std::vector<uint64_t> shared = dropWeakMat(3, brokenShared, workersShared);
    EXPECT_EQ(workersAlone, 0);
    EXPECT_EQ(workersShared, 3);
    // More than ten breaks ensures the comparison really covers links breaking.
    EXPECT_GT(brokenAlone, 10);
    EXPECT_EQ(brokenShared, brokenAlone);
    // Index f holds the hash taken after step f + 1.
    for (size_t f = 0; f < alone.size(); ++f) ASSERT_EQ(shared[f], alone[f]) << "frame " << f + 1;
}

}  // namespace
