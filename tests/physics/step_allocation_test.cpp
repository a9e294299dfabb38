// The step allocates nothing: every table it works in, the packed copies of
// the chips among them, is taken when the world is made or the land loaded.
// The allocation counter replaces global operator new to count the
// allocations made while the world steps.

#include <gtest/gtest.h>

#include "common/game_random.h"
#include "harness/allocation_counter.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/world.h"

using allocation_counter::allocations;
using allocation_counter::counting;

namespace {

TEST(StepAllocation, NoStepAllocatesNotEvenTheFirst) {
    // The counter sees an allocation when there is one.
    counting = true;
    delete new int(1);
    counting = false;
    ASSERT_EQ(allocations.load(), 1);
    allocations = 0;

    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    ASSERT_NE(world.packedLinkPasses, nullptr);
    world.createLand(generated_land::makeLand());
    generated_models::buildMat(world, 4, 5, 4);
    generated_models::putDown(world, generated_land::plainX, generated_land::plainZ);
    // Links break on the way, so the trees are planned again inside the step.
    int n = 0;
    for (int i = 0; i < world.chipCount; ++i)
        for (int k = 0; k < world.chips[i]->linkCount; ++k)
            if (++n % 4 == 0) world.chips[i]->links[k].breakLoad = 0.05f;
    world.linkBreaking = 1;
    world.chips[0]->momentum = Vec3(3000.0f, 2000.0f, 0.0f);
    gameSrand(0);
    counting = true;
    for (int frame = 0; frame < 40; ++frame) world.step(false);
    counting = false;
    physicsWorld = nullptr;
    int broken = 0;
    for (int i = 0; i < world.chipCount; ++i) broken += world.chips[i]->detachState == 2 ? 1 : 0;
    EXPECT_GT(broken, 0);
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
