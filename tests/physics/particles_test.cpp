/*
 * Tests the fixed-size ring pools for particles and bullets. Each spawn or add writes at
 * writePosition and wraps to slot 0 when the pool is full, overwriting the oldest entry. clear
 * kills every slot and restarts at slot 0, and update advances only live entries. Several tests
 * seed with gameSrand(0) and use drawsSince to pin exactly how many random draws a spawn or update
 * takes, since each draw shifts every later result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/random_draws.h"
#include "physics/world.h"

namespace {

// Colour for the spawns whose colour the test does not check.
const Vec3 white(1, 1, 1);

}  // namespace

// ---------------------------------------------------------------------------
// Particle pools

TEST(ParticlePool, GameHasItsFourPoolsAtTheirSizesAllDead) {
    EXPECT_EQ(dustParticles.capacity, 300);
    EXPECT_EQ(splashParticles.capacity, 300);
    EXPECT_EQ(explosionParticles.capacity, 2000);
    EXPECT_EQ(bullets.capacity, 500);
    // A freshly built pool has every slot dead (life at or below 0) and unmarked for sending.
    ParticlePool fresh(300);
    EXPECT_EQ(fresh.writePosition, 0);
    for (int i = 0; i < fresh.capacity; ++i) {
        EXPECT_LE(fresh.items[i].life, 0.0f);
        EXPECT_EQ(fresh.items[i].sendCounter, 0);
    }
}

TEST(ParticlePool, WritesWrapSoThe301stOverwritesSlotZero) {
    ParticlePool pool(300);
    gameSrand(0);
    Particle* first = pool.spawn({1, 2, 3}, {}, {}, 0.1f, 1.0f, 0.04f, white);
    EXPECT_EQ(first, &pool.items[0]);
    for (int i = 1; i < 300; ++i) {
        Particle* p = pool.spawn({0, 0, static_cast<float>(i)}, {}, {}, 0.1f, 1.0f, 0.04f, white);
        EXPECT_EQ(p, &pool.items[i]);
    }
    // After 300 spawns into a 300-slot pool, writePosition has wrapped back to 0, so the next
    // spawn overwrites the oldest slot.
    EXPECT_EQ(pool.writePosition, 0);
    Particle* wrapped = pool.spawn({7, 8, 9}, {}, {}, 0.1f, 0.5f, 0.04f, white);
    EXPECT_EQ(wrapped, &pool.items[0]);
    EXPECT_EQ(pool.items[0].position.x, 7.0f);
    EXPECT_EQ(pool.items[0].life, 0.5f);
    EXPECT_EQ(pool.items[1].position.z, 1.0f);  // the next oldest is untouched
    EXPECT_EQ(pool.writePosition, 1);
}

TEST(ParticlePool, ClearKillsEverythingAndRestartsAtSlotZero) {
    ParticlePool pool(5);
    // spawnImpact advances writePosition exactly as spawn does.
    for (int i = 0; i < 3; ++i) pool.spawnImpact(1, {}, {}, {}, 0.1f, 1.0f, 0.04f, white, 4);
    ASSERT_EQ(pool.writePosition, 3);
    pool.clear();
    EXPECT_EQ(pool.writePosition, 0);
    for (int i = 0; i < pool.capacity; ++i) {
        // clear sets life to exactly -1, not merely to some non-positive value.
        EXPECT_EQ(pool.items[i].life, -1.0f);
        EXPECT_EQ(pool.items[i].sendCounter, 0);
    }
    EXPECT_EQ(pool.spawn({}, {}, {}, 0.1f, 1.0f, 0.04f, white), &pool.items[0]);
}

TEST(ParticlePool, SpawnSizeIsOneDrawAroundTheArgument) {
    ParticlePool pool(4);
    gameSrand(0);
    const int r = gameRand() % 100;  // 38
    // Reseeding makes the spawn see the same first draw, 38, that was just read.
    gameSrand(0);
    const uint32_t before = gameRandState();
    Particle* p = pool.spawn({1, 2, 3}, {0, 1, 0}, {0, -0.01f, 0}, 0.1f, 0.8f, 0.04f, {0.5f, 0.48f, 0.4f});
    EXPECT_EQ(drawsSince(before), 1);
    // With the argument 0.1 and r = 38 the size is 0.2 + 0.152 = 0.352, and growth keeps the
    // argument itself.
    EXPECT_NEAR(p->size, 0.2f + 0.004f * static_cast<float>(r), 1e-6f);
    EXPECT_FLOAT_EQ(p->growth, 0.1f);
    EXPECT_EQ(p->life, 0.8f);
    EXPECT_EQ(p->initialLife, 0.8f);
    EXPECT_EQ(p->decay, 0.04f);
    EXPECT_EQ(p->kind, 0);
    EXPECT_EQ(p->ownerId, 0);
    EXPECT_EQ(p->sendCounter, 0);
    EXPECT_EQ(p->colour.y, 0.48f);
    EXPECT_EQ(p->acceleration.y, -0.01f);

    // Over every possible draw the size stays within 0.2 .. 0.596.
    for (int i = 0; i < 300; ++i) {
        const float size = pool.spawn({}, {}, {}, 0.1f, 1.0f, 0.04f, white)->size;
        EXPECT_GE(size, 0.2f - 1e-6f);
        EXPECT_LE(size, 0.596f + 1e-6f);
    }
}

TEST(ParticlePool, ImpactLifeScaleAndSendMarkByKind) {
    struct Case {
        int kind;
        float life;        // as stored
        int sendCounter;   // as stored
    };
    // A crush lives twice as long, a hit 1.6 times; both are marked for
    // sending. Kind 0 is an ordinary particle and stays unmarked even when
    // it overwrites a marked slot.
    const Case cases[] = {{1, 1.0f, 1}, {2, 0.8f, 1}, {0, 0.5f, 0}, {3, 0.5f, 1}};
    for (const Case& c : cases) {
        ParticlePool pool(1);
        // A kind 2 impact starts with sendCounter 1, so each case overwrites a marked slot.
        pool.spawnImpact(2, {}, {}, {}, 0.1f, 1.0f, 0.04f, white, 9);  // leaves a marked slot behind
        ASSERT_EQ(pool.items[0].sendCounter, 1);
        gameSrand(0);
        const uint32_t before = gameRandState();
        Particle* p = pool.spawnImpact(c.kind, {1, 0, 0}, {}, {}, 0.1f, 0.5f, 0.04f, white, 7);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(drawsSince(before), 1);
        EXPECT_EQ(p, &pool.items[0]);
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_FLOAT_EQ(p->life, c.life);
        EXPECT_EQ(p->initialLife, 0.5f);
        EXPECT_EQ(p->sendCounter, c.sendCounter);
        EXPECT_EQ(p->ownerId, 7);
        // Impacts take the same single size draw as spawn, so after gameSrand(0) the size again
        // uses r = 38.
        EXPECT_NEAR(p->size, 0.2f + 0.004f * 38.0f, 1e-6f);
    }
}

TEST(ParticlePool, KindOneImpactWithLifeHalfLivesOneOverDecayFrames) {
    ParticlePool pool(1);
    // Kind 1 doubles the life 0.5 to 1.0, and decay 0.25 removes it over four updates: 0.75, 0.5,
    // 0.25, 0.
    pool.spawnImpact(1, {0, 10, 0}, {}, {}, 0.1f, 0.5f, 0.25f, white, 0);
    int frames = 0;
    while (pool.items[0].life > 0.0f && frames < 100) {
        pool.update();
        ++frames;
    }
    EXPECT_EQ(frames, 4);  // 1.0 / 0.25
    // initialLife keeps the unscaled argument, not the doubled life.
    EXPECT_EQ(pool.items[0].initialLife, 0.5f);
}

TEST(ParticlePool, UpdateMovesDampsGrowsDecaysAndCountsUnsent) {
    ParticlePool pool(3);
    pool.spawn({0, 5, 0}, {1, 0, 2}, {0, -0.5f, 0}, 0.1f, 1.0f, 0.25f, white);
    pool.spawnImpact(2, {0, 5, 0}, {}, {}, 0.1f, 1.0f, 0.04f, white, 3);
    // Slot 2 was never written: it is dead and must stay still.
    const float size0 = pool.items[0].size;
    // Update order: position moves by the old velocity, then velocity is damped by 0.98 and the
    // acceleration is added. So x moves by 1 while the velocity becomes 0.98, and y does not move
    // on the first update.
    pool.update();
    const Particle& p = pool.items[0];
    EXPECT_EQ(p.position.x, 1.0f);
    EXPECT_EQ(p.position.z, 2.0f);
    EXPECT_FLOAT_EQ(p.velocity.x, 0.98f);
    EXPECT_FLOAT_EQ(p.velocity.y, -0.5f);
    EXPECT_FLOAT_EQ(p.velocity.z, 1.96f);
    EXPECT_FLOAT_EQ(p.size, size0 + 0.1f);
    // Life falls by decay each update: 1.0 - 0.25 = 0.75.
    EXPECT_EQ(p.life, 0.75f);
    EXPECT_EQ(p.sendCounter, 0);  // ordinary particles are never counted
    pool.update();
    // On the second update y moves by the velocity -0.5 gained on the first: 5 - 0.5 = 4.5.
    EXPECT_FLOAT_EQ(p.position.y, 4.5f);  // the acceleration took effect after the first move
    // The impact's counter started at 1 and rose by one on each of the two updates.
    EXPECT_EQ(pool.items[1].sendCounter, 3);
    EXPECT_EQ(pool.items[2].position.y, 0.0f);
    EXPECT_LE(pool.items[2].life, 0.0f);

    // Once dead a particle neither moves nor counts.
    for (int i = 0; i < 3; ++i) pool.update();
    ASSERT_LE(p.life, 0.0f);
    const Vec3 stopped = p.position;
    pool.update();
    EXPECT_EQ(p.position.y, stopped.y);
}

TEST(ParticlePool, FallingThroughTheWaterBouncesWithTwoDraws) {
    ASSERT_FLOAT_EQ(waterLevel, -0.45f);
    ParticlePool pool(1);
    pool.spawn({0, -0.4f, 0}, {0, -0.1f, 0}, {}, 0.1f, 1.0f, 0.04f, white);
    gameSrand(0);  // the bounce draws 38, then 7719 % 100 = 19
    const uint32_t before = gameRandState();
    // Without a bounce, y would go from -0.4 to -0.5, crossing the surface at -0.45 on the way
    // down.
    pool.update();
    EXPECT_EQ(drawsSince(before), 2);
    const Particle& p = pool.items[0];
    // Reversed and cut to 0.01 upwards, pushed sideways by (r/100 - 0.5) * vy.
    EXPECT_FLOAT_EQ(p.position.y, -0.39f);
    // With r = 38 the sideways velocity is (0.38 - 0.5) * -0.1 = 0.012. It moves the particle in
    // this same update, so x is 0.012, and z uses r = 19 to get 0.031.
    EXPECT_NEAR(p.position.x, (0.38f - 0.5f) * -0.1f, 1e-7f);
    EXPECT_NEAR(p.position.z, (0.19f - 0.5f) * -0.1f, 1e-7f);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.01f * 0.98f);
    EXPECT_NEAR(p.velocity.x, 0.012f * 0.98f, 1e-7f);
}

TEST(ParticlePool, OnlyADownwardCrossingOfTheSurfaceDraws) {
    struct Case {
        const char* what;
        float y, vy;
        int draws;
    };
    // A draw happens only when y starts strictly above the surface and ends below it. -0.4 - 0.04
    // = -0.44 stays above, and starting exactly on -0.45 does not count.
    const Case cases[] = {
        {"falls through", -0.4f, -0.1f, 2},
        {"falls to just above", -0.4f, -0.04f, 0},
        {"already under water", -0.5f, -0.1f, 0},
        {"starts on the surface", -0.45f, -0.1f, 0},
        {"rises through", -0.5f, 0.1f, 0},
        {"high above", 3.0f, -0.1f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticlePool pool(1);
        pool.spawn({0, c.y, 0}, {0, c.vy, 0}, {}, 0.1f, 1.0f, 0.04f, white);
        const uint32_t before = gameRandState();
        pool.update();
        EXPECT_EQ(drawsSince(before), c.draws);
        if (c.draws == 0) {
            // When there is no bounce, y moves by the plain velocity.
            EXPECT_FLOAT_EQ(pool.items[0].position.y, c.y + c.vy);
        }
    }
    // A dead particle crossing the surface draws nothing.
    ParticlePool pool(1);
    // Life 0 makes the particle dead at spawn, so update skips it entirely.
    pool.spawn({0, -0.4f, 0}, {0, -0.1f, 0}, {}, 0.1f, 0.0f, 0.04f, white);
    const uint32_t before = gameRandState();
    pool.update();
    EXPECT_EQ(drawsSince(before), 0);
}

// ---------------------------------------------------------------------------
// Bullet pool

TEST(BulletPool, AddFillsTheSlotAndWraps) {
    BulletPool pool(2);
    Chip gunChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    Chip* gun = &gunChip;
    // Energy starts at 1200 whatever the power is, range fills both range and rangeLeft, and
    // sendCounter starts at 1.
    Bullet* b = pool.add(gun, {1, 2, 3}, {0, 0, 20}, 250000.0f, 0.6f, 300.0f, {1, 0, 303}, -1);
    EXPECT_EQ(b, &pool.items[0]);
    EXPECT_EQ(b->position.y, 2.0f);
    EXPECT_EQ(b->startPosition.z, 3.0f);
    EXPECT_EQ(b->velocity.z, 20.0f);
    EXPECT_EQ(b->power, 250000.0f);
    EXPECT_EQ(b->splashSize, 0.6f);
    EXPECT_EQ(b->range, 300.0f);
    EXPECT_EQ(b->rangeLeft, 300.0f);
    EXPECT_EQ(b->puffPoint.z, 303.0f);
    EXPECT_EQ(b->energy, 1200.0f);
    EXPECT_EQ(b->ownerId, -1);
    EXPECT_EQ(b->firingChip, gun);
    EXPECT_EQ(b->sendCounter, 1);
    pool.update();
    EXPECT_EQ(b->startPosition.z, 3.0f);  // never moved by the pool
    // One update moves the bullet by its velocity: 3 + 20 = 23.
    EXPECT_EQ(b->position.z, 23.0f);

    EXPECT_EQ(pool.add(nullptr, {}, {}, 1, 1, 1, {}, 4), &pool.items[1]);
    // With capacity 2, filling slot 1 wraps writePosition to 0.
    EXPECT_EQ(pool.writePosition, 0);
    EXPECT_EQ(pool.add(nullptr, {}, {}, 1, 1, 1, {}, 5), &pool.items[0]);
    EXPECT_EQ(pool.items[0].ownerId, 5);
    EXPECT_EQ(pool.items[0].firingChip, nullptr);
}

TEST(BulletPool, LifecycleByRangeAndEnergy) {
    struct Case {
        const char* what;
        float range;
        int updates;
        bool alive;
        float energy;
        float rangeLeft;
        float distance;  // flown along z
        int sendCounter;
    };
    // Speed 20 per frame throughout.
    const Case cases[] = {
        {"range 50, one frame", 50, 1, true, 1180, 30, 20, 2},
        {"range 50, range just ran out", 50, 3, true, 1140, -10, 60, 4},
        {"range 50, spent the frame after", 50, 4, false, -1, -10, 60, 0},
        {"range 50, stays spent", 50, 6, false, -1, -10, 60, 0},
        {"range 0 flies one frame", 0, 1, true, 1180, -20, 20, 2},
        {"negative range dies unmoved", -1, 1, false, -1, -1, 0, 0},
        {"long range, last live frame", 100000, 59, true, 20, 100000 - 59 * 20, 1180, 60},
        {"long range, out of energy", 100000, 60, false, 0, 100000 - 60 * 20, 1200, 61},
        {"long range, stays where it died", 100000, 70, false, 0, 100000 - 60 * 20, 1200, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BulletPool pool(4);
        Bullet* b = pool.add(nullptr, {0, 5, 0}, {0, 0, 20}, 1000.0f, 0.3f, c.range, {}, -1);
        for (int i = 0; i < c.updates; ++i) pool.update();
        EXPECT_EQ(b->energy > 0.0f, c.alive);
        EXPECT_EQ(b->energy, c.energy);
        EXPECT_EQ(b->rangeLeft, c.rangeLeft);
        EXPECT_EQ(b->position.z, c.distance);
        EXPECT_EQ(b->sendCounter, c.sendCounter);
        // The slots never written stay dead.
        for (int i = 1; i < pool.capacity; ++i) EXPECT_LE(pool.items[i].energy, 0.0f);
    }
}

TEST(BulletPool, ReceivedShotsAreNotCountedAndClearResets) {
    BulletPool pool(3);
    Bullet* received = pool.add(nullptr, {}, {3, 4, 0}, 10.0f, 0.3f, 100.0f, {}, 12);
    // A sendCounter of 0 is never advanced by update, while a counted bullet goes from 1 to 2.
    received->sendCounter = 0;  // what the network receiver does
    pool.add(nullptr, {}, {3, 4, 0}, 10.0f, 0.3f, 100.0f, {}, -1);
    pool.update();
    EXPECT_EQ(received->sendCounter, 0);
    EXPECT_EQ(received->energy, 1195.0f);  // |(3, 4, 0)| = 5
    EXPECT_EQ(pool.items[1].sendCounter, 2);

    pool.clear();
    EXPECT_EQ(pool.writePosition, 0);
    for (int i = 0; i < pool.capacity; ++i) {
        // clear marks every slot dead with energy -1 and unmarks it. A dead slot does not move on
        // update.
        EXPECT_EQ(pool.items[i].energy, -1.0f);
        EXPECT_EQ(pool.items[i].sendCounter, 0);
    }
    const Vec3 stopped = pool.items[0].position;
    pool.update();
    EXPECT_EQ(pool.items[0].position.x, stopped.x);
    EXPECT_EQ(pool.add(nullptr, {}, {}, 1, 1, 1, {}, 0), &pool.items[0]);
}
