// Bullets striking ball objects and chips: which body a shot hits, what a hit
// costs, when a chip is crushed and what is cut off, the impact particles and
// event lines, and the puffs and splashes; with the random draws counted
// where their order decides a replay.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "physics/bullet_hits.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/random_draws.h"
#include "physics/world.h"

namespace {

// Each call of the event hook is kept as one EventLine, with the text copied into a std::string so
// it outlives the caller's buffer.
struct EventLine {
    std::string text;
    int playerId;
};
// Shared by every test. SetUp clears it, and HitsCostEnergyAndCrushBelowOne clears it again for
// each case, so its size counts only the lines of the current case.
std::vector<EventLine> eventLines;
// SetUp installs this as appendBulletEventLog, so the hit tests can compare the text and playerId
// of each line written.
void recordEventLine(const char* text, int playerId) { eventLines.push_back({text, playerId}); }

// Uses EXPECT_FLOAT_EQ on each axis, which allows only a few units in the last place, so the
// puff's position and colour must match almost exactly.
void expectVec(const Vec3& a, const Vec3& b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

// This is the default tick reader. 1000 ticks is past the five-second gate at 30 fps (151 ticks
// already hit there), so chips can be hit in every test that keeps this reader.
int openTicks() { return 1000; }
// ShotsPassWhatTheyMayNotHit sets this for each case after installing readGateTicks, so the gate
// sees exactly that tick count.
int gateTicks = 0;
int readGateTicks() { return gateTicks; }

// The shot power of the tests: its impacts have c = (250000 / 15000)^(1/3).
constexpr float kPower = 250000.0f;
// About 2.554, since 250000 / 15000 ≈ 16.667 and the cube root of that is ≈ 2.554. The impact
// lives and growths checked below are multiples of it.
const float kImpactScale = static_cast<float>(std::cbrt(250000.0 / 15000.0));

class BulletHitsTest : public ::testing::Test {
protected:
    // Saves the globals the code under test reads, so TearDown can put them back after they are
    // overridden. gameSrand(7) fixes the random sequence, so the pass-through draws and
    // impact-size draws repeat from run to run.
    void SetUp() override {
        savedFrameRate = baseFrameRate;
        savedTickReader = readTickCounter;
        savedEventLog = appendBulletEventLog;
        readTickCounter = &openTicks;
        appendBulletEventLog = &recordEventLine;
        eventLines.clear();
        dustParticles.clear();
        splashParticles.clear();
        explosionParticles.clear();
        bullets.clear();
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        // One ARM chip in the model, because a model without ARM chips is not hit (see
        // ShotsPassWhatTheyMayNotHit).
        world->armChipCount = 1;
        gameSrand(7);
    }
    // Restores the frame rate, tick reader and event hook, so a test that swaps any of them leaves
    // the next test with the saved values.
    void TearDown() override {
        world.reset();
        bullets.clear();
        explosionParticles.clear();
        splashParticles.clear();
        baseFrameRate = savedFrameRate;
        readTickCounter = savedTickReader;
        appendBulletEventLog = savedEventLog;
    }

    // Replaces the panel's mass with the given one (default 36, the panel's own) and keeps
    // inverseMass in step with it. Energy 10000 matches a freshly reset chip. updateDerivedState
    // runs after the move so that the derived pose follows the new position.
    Chip* addChipAt(int type, const Vec3& p, float mass = 36.0f) {
        Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
        EXPECT_NE(chip, nullptr);
        chip->type = type;
        chip->mass = mass;
        chip->inverseMass = 1.0f / mass;
        chip->energy = 10000.0f;
        chip->position = p;
        chip->updateDerivedState();
        return chip;
    }
    // Adds a unit ball through addObject, the set that hitObjectsWithBullets is tested against.
    Chip* addBallAt(const Vec3& p) {
        Chip* ball = world->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NE(ball, nullptr);
        ball->position = p;
        ball->updateDerivedState();
        return ball;
    }
    // A shot flying +z at 20 a frame from 5 units before the point p.
    static Bullet* shootAt(const Vec3& p, Chip* from = nullptr, int owner = -1) {
        // The segment of the first frame runs from p.z − 5 to p.z + 15, so p lies a quarter of the
        // way along it. A range of 100000 never runs out in these tests, and owner becomes the
        // impact's ownerId.
        return bullets.add(from, p - Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, 0.0f, 20.0f), kPower, 0.3f, 100000.0f,
                           Vec3(), owner);
    }
    // Scans the whole pool by capacity and counts a slot as alive when life > 0. Results follow
    // slot order, so element 0 is the lowest live slot.
    static std::vector<const Particle*> liveParticles(const ParticlePool& pool) {
        std::vector<const Particle*> out;
        for (int i = 0; i < pool.capacity; ++i)
            if (pool.items[i].life > 0.0f) out.push_back(&pool.items[i]);
        return out;
    }

    std::unique_ptr<PhysicsWorld> world;
    int savedFrameRate = 30;
    int (*savedTickReader)() = nullptr;
    void (*savedEventLog)(const char*, int) = nullptr;
};

TEST_F(BulletHitsTest, HitsCostEnergyAndCrushBelowOne) {
    struct Case {
        const char* what;
        int type;
        float startEnergy;
        int shots;
        float energyAfter;  // -1: crushed by the last shot
        int crushedAtShot;  // 0: never
    };
    // Worked: a CHIP at 30000 loses 17500 and keeps 12500. From 10000, one shot leaves −7500,
    // which is under one, so the chip is crushed. A WEIGHT loses a quarter of that, 4375: 10000 →
    // 5625 → 1250, and a third shot would leave −3125, so it is crushed then.
    const Case cases[] = {
        {"CHIP of 36 loses 17500", ChipType::chip, 30000.0f, 1, 12500.0f, 0},
        {"CHIP of 36 from a reset crushed at once", ChipType::chip, 10000.0f, 1, -1.0f, 1},
        {"WEIGHT of 36 loses 4375 a shot", ChipType::weight, 10000.0f, 2, 1250.0f, 0},
        {"WEIGHT of 36 crushed at the third", ChipType::weight, 10000.0f, 3, -1.0f, 3},
        {"ARM of 36 costs like a CHIP", ChipType::arm, 30000.0f, 1, 12500.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty world and empty pools, so the hit counts and event lines
        // belong to that case alone.
        world->removeAllChips();
        bullets.clear();
        eventLines.clear();
        Chip* x = addChipAt(c.type, Vec3(0.0f, 2.0f, 0.0f));
        x->energy = c.startEnergy;
        for (int shot = 1; shot <= c.shots; ++shot) {
            Bullet* b = shootAt(x->position);
            hitChipsWithBullets(*world);
            // Checked after every shot, including the crushing one: a spent shot reads energy −1.
            EXPECT_EQ(b->energy, -1.0f) << "a shot that hits is spent";
            // crushed must stay 0 before shot crushedAtShot and be 1 from that shot on.
            EXPECT_EQ(x->crushed, c.crushedAtShot != 0 && shot >= c.crushedAtShot ? 1 : 0) << "shot " << shot;
        }
        EXPECT_FLOAT_EQ(x->energy, c.energyAfter);
        // Slot 3 of hitCounts must rise by exactly one for each shot fired here.
        EXPECT_EQ(x->hitCounts[3], c.shots);
        ASSERT_EQ(eventLines.size(), static_cast<size_t>(c.shots));
        // Only the last line is checked: Crush if the last shot crushed the chip, Hit otherwise.
        // playerId −1 is the default owner that shootAt passes.
        EXPECT_EQ(eventLines.back().text, c.crushedAtShot ? "X << Crush " : "X << Hit ");
        EXPECT_EQ(eventLines.back().playerId, -1);
        if (c.crushedAtShot) {
            // Even a chip with no parent is left with detachState 2 once crushed.
            EXPECT_EQ(x->detachState, 2);
        }
    }
}

TEST_F(BulletHitsTest, ShotsPassWhatTheyMayNotHit) {
    struct Case {
        const char* what;
        int type;
        bool ownGun;
        int armChips;
        int ticks;
        int frameRate;
        bool hit;
    };
    // The gate is five seconds of ticks at the base frame rate: 150 ticks at 30 fps and 75 at 15
    // fps still let the shot pass, and one tick more lets it hit. A chip passed as the shot's
    // source is not hit by that shot, and a COWL is not hit at all.
    const Case cases[] = {
        {"a CHIP after five seconds", ChipType::chip, false, 1, 151, 30, true},
        {"the first five seconds at 30 fps", ChipType::chip, false, 1, 150, 30, false},
        {"the first five seconds at 15 fps", ChipType::chip, false, 1, 75, 15, false},
        {"just after them at 15 fps", ChipType::chip, false, 1, 76, 15, true},
        {"a model without ARM chips", ChipType::chip, false, 0, 1000, 30, false},
        {"the gun that fired", ChipType::arm, true, 1, 1000, 30, false},
        {"another gun", ChipType::arm, false, 1, 1000, 30, true},
        {"a COWL", ChipType::cowl, false, 1, 1000, 30, false},
    };
    readTickCounter = &readGateTicks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->removeAllChips();
        bullets.clear();
        // Both the base rate and the world's frame time follow the case, so the gate is judged at
        // that case's rate.
        baseFrameRate = c.frameRate;
        world->setFrameTime(1.0f / static_cast<float>(c.frameRate));
        gateTicks = c.ticks;
        world->armChipCount = c.armChips;
        Chip* x = addChipAt(c.type, Vec3(0.0f, 2.0f, 0.0f));
        // Huge energy keeps the chip from being crushed, so only the hit count and the shot's
        // energy decide each case.
        x->energy = 1e9f;
        const Bullet* b = shootAt(x->position, c.ownGun ? x : nullptr);
        // The hit is exercised through a full frame step rather than a direct call to
        // hitChipsWithBullets.
        world->step(false);
        EXPECT_EQ(x->hitCounts[3], c.hit ? 1 : 0);
        // A shot that passes keeps positive energy; a shot that hits is spent.
        EXPECT_EQ(b->energy > 0.0f, !c.hit);
    }
}

TEST_F(BulletHitsTest, FramesLetSeventyPercentThroughWithOneDrawEach) {
    Chip* frame = addChipAt(ChipType::frame, Vec3(0.0f, 2.0f, 0.0f));
    frame->energy = 1e12f;
    constexpr int shots = 200;
    for (int i = 0; i < shots; ++i) shootAt(frame->position);
    // The state is saved so that drawsSince counts only the draws made by the call. With 60 hits,
    // for example, the expected count is 200 + 2·60 = 320.
    const uint32_t before = gameRandState();
    hitChipsWithBullets(*world);
    const int hits = frame->hitCounts[3];
    // With 70% of shots passing, about 60 of 200 should hit. The bounds of 30 and 90 leave room
    // for the fixed seed.
    EXPECT_GT(hits, shots * 15 / 100);
    EXPECT_LT(hits, shots * 45 / 100);
    // One pass-through draw per shot, and two more (size, then the pool's)
    // for each impact.
    EXPECT_EQ(drawsSince(before), shots + 2 * hits);
}

TEST_F(BulletHitsTest, TheNearestChipOnThePathWins) {
    Chip* far = addChipAt(ChipType::chip, Vec3(0.0f, 2.0f, 3.0f));
    Chip* offPath = addChipAt(ChipType::chip, Vec3(2.0f, 2.0f, 0.0f));
    Chip* near = addChipAt(ChipType::chip, Vec3(0.0f, 2.0f, 1.0f));
    Chip* beyondThisFrame = addChipAt(ChipType::chip, Vec3(0.0f, 2.0f, -10.0f));
    for (Chip* c : {far, offPath, near, beyondThisFrame}) c->energy = 1e9f;
    // From z = −8 at 20 a frame, the segment runs to z = 12. The near chip (z 1) and the far chip
    // (z 3) both lie on it, offPath sits 2 units aside in x, and the chip at z = −10 is behind the
    // start.
    const Bullet* b = bullets.add(nullptr, Vec3(0.0f, 2.0f, -8.0f), Vec3(0.0f, 0.0f, 20.0f), kPower, 0.3f, 1e5f,
                                  Vec3(), 4);
    (void)b;
    // The shot starts 2 units after the last chip: it never flies backwards.
    hitChipsWithBullets(*world);
    // Only the first chip along the path is struck, because the shot is spent by that hit.
    EXPECT_EQ(near->hitCounts[3], 1);
    EXPECT_EQ(far->hitCounts[3] + offPath->hitCounts[3] + beyondThisFrame->hitCounts[3], 0);
    // The hit point is on the near chip's 0.3 sphere, and the push drives it
    // along the shot.
    const std::vector<const Particle*> impacts = liveParticles(explosionParticles);
    ASSERT_EQ(impacts.size(), 1u);
    // 0.7 is the near chip's centre z of 1 minus 0.3, on the side the shot comes from.
    EXPECT_NEAR(impacts[0]->position.z, 0.7f, 1e-4f);
    EXPECT_GT(near->momentum.z, 0.0f);
    // The owner 4 given to bullets.add is carried over to the impact particle.
    EXPECT_EQ(impacts[0]->ownerId, 4);
}

TEST_F(BulletHitsTest, CrushingCutsTheChipOrARootsChildren) {
    Chip* root = addChipAt(ChipType::core, Vec3());
    Chip* child = addChipAt(ChipType::chip, Vec3());
    Chip* grandchild = addChipAt(ChipType::chip, Vec3());
    Chip* other = addChipAt(ChipType::chip, Vec3());
    ASSERT_NE(world->attachWelded(root, Vec3(0, 0, 0.3f), child, Vec3(0, 0, -0.3f), Vec3(1, 0, 0), 0.0f), nullptr);
    ASSERT_NE(world->attachWelded(child, Vec3(0, 0, 0.3f), grandchild, Vec3(0, 0, -0.3f), Vec3(1, 0, 0), 0.0f),
              nullptr);
    ASSERT_NE(world->attachWelded(root, Vec3(0.3f, 0, 0), other, Vec3(-0.3f, 0, 0), Vec3(0, 0, 1), 0.0f), nullptr);
    // Spread far apart so each shot meets one chip only.
    const Vec3 places[] = {{0, 2, 0}, {10, 2, 0}, {20, 2, 0}, {30, 2, 0}};
    Chip* chips[] = {root, child, grandchild, other};
    for (int i = 0; i < 4; ++i) {
        chips[i]->position = places[i];
        chips[i]->energy = 10000.0f;
    }

    // A child: cut off with its subtree; its parent keeps its other child.
    shootAt(child->position);
    hitChipsWithBullets(*world);
    // The child becomes its own root and the grandchild stays under it, so the cut takes the whole
    // subtree.
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->root, child);
    EXPECT_EQ(grandchild->root, child);
    EXPECT_EQ(grandchild->parent, child);
    EXPECT_EQ(other->parent, root);
    EXPECT_EQ(child->detachState, 2);

    // A root: its remaining children are cut off and marked shot off.
    shootAt(root->position);
    hitChipsWithBullets(*world);
    // The root has no parent to leave, so crushing it cuts off its remaining children instead, and
    // energy −1 marks it as spent.
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_EQ(other->detachState, 2);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->crushed, 1);
    EXPECT_EQ(root->energy, -1.0f);

    // A crushed chip hit again: a kind-2 impact and a Hit line, and it cuts
    // off whatever still hangs below it.
    shootAt(child->position);
    hitChipsWithBullets(*world);
    EXPECT_EQ(grandchild->parent, nullptr);
    EXPECT_EQ(grandchild->detachState, 2);

    ASSERT_EQ(eventLines.size(), 3u);
    EXPECT_EQ(eventLines[0].text, "X << Crush ");
    EXPECT_EQ(eventLines[1].text, "X << Crush ");
    EXPECT_EQ(eventLines[2].text, "X << Hit ");
    // Impacts fill slots in hit order: slot 0 for the child's crush, slot 1 for the root's, slot 2
    // for the hit on the crushed child.
    const Particle& first = explosionParticles.items[0];
    const Particle& again = explosionParticles.items[2];
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(again.kind, 2);
    EXPECT_EQ(first.sendCounter, 1);
    // Lives are multiples of c ≈ 2.554: initialLife is c, a crush lives 2c ≈ 5.11, and a hit on a
    // crushed chip lives 1.6c ≈ 4.09.
    EXPECT_FLOAT_EQ(first.initialLife, kImpactScale);
    EXPECT_FLOAT_EQ(first.life, kImpactScale * 2.0f) << "a crush lives twice as long";
    EXPECT_FLOAT_EQ(again.life, kImpactScale * 1.6f);
}

TEST_F(BulletHitsTest, ImpactSizeIsDrawnBeforeThePoolDraws) {
    Chip* x = addChipAt(ChipType::chip, Vec3(0.0f, 2.0f, 0.0f));
    struct Case {
        const char* what;
        float energy;
        double base;
    };
    for (const Case& c : {Case{"survives", 1e9f, 0.4}, Case{"crushed", 10.0f, 0.4}}) {
        SCOPED_TRACE(c.what);
        explosionParticles.clear();
        x->energy = c.energy;
        // crushed is reset each time so that the crushed case is crushed by this shot, not left
        // over from an earlier one.
        x->crushed = 0;
        shootAt(x->position);
        const uint32_t before = gameRandState();
        // Peeks at the next draw and then rewinds the state, so r is the very value the impact's
        // size draw will get. growth = (r·0.005 + 0.4)·c·0.08, so r = 0 gives ≈ 0.0817 and r = 49
        // gives 0.645·2.554·0.08 ≈ 0.1318.
        const int r = gameRand() % 50;
        setGameRandState(before);
        hitChipsWithBullets(*world);
        // Two draws either way, size first and then the pool's, whether or not the chip is
        // crushed.
        EXPECT_EQ(drawsSince(before), 2);
        const Particle& p = explosionParticles.items[0];
        EXPECT_FLOAT_EQ(p.growth, static_cast<float>((r * 0.005 + c.base) * kImpactScale * 0.08));
    }
}

TEST_F(BulletHitsTest, OneShotStrikesEveryBallOnItsPathFromTheFirstFrame) {
    readTickCounter = nullptr;  // the chips' gate closed: balls are hit anyway
    Chip* first = addBallAt(Vec3(0.0f, 2.0f, 0.0f));
    Chip* second = addBallAt(Vec3(0.0f, 2.0f, 4.0f));
    Chip* aside = addBallAt(Vec3(5.0f, 2.0f, 0.0f));
    // The segment runs from z −5 to z 15, so one shot passes through both balls on the line and
    // misses the one 5 units aside.
    const Bullet* b = shootAt(Vec3(0.0f, 2.0f, 0.0f), nullptr, 9);
    const uint32_t before = gameRandState();
    const int r = gameRand() % 50;
    setGameRandState(before);
    hitObjectsWithBullets(*world);
    // Two impacts with two draws each, in the same size-then-pool order as for chips.
    EXPECT_EQ(drawsSince(before), 4);
    EXPECT_FLOAT_EQ(explosionParticles.items[0].growth, static_cast<float>((r * 0.005 + 0.2) * kImpactScale * 0.08))
        << "a ball's impact is half the base size of a chip's";
    EXPECT_EQ(first->hitCounts[3], 1);
    EXPECT_EQ(second->hitCounts[3], 1);
    EXPECT_EQ(aside->hitCounts[3], 0);
    // The shot ends up spent, yet the second ball was still struck by it.
    EXPECT_EQ(b->energy, -1.0f);
    EXPECT_GT(first->momentum.z, 0.0f);
    const std::vector<const Particle*> impacts = liveParticles(explosionParticles);
    ASSERT_EQ(impacts.size(), 2u);
    for (const Particle* p : impacts) {
        EXPECT_EQ(p->kind, 2);
        EXPECT_EQ(p->ownerId, 9);
        // Ball impacts are kind 2 with initialLife c, like a hit on a crushed chip.
        EXPECT_FLOAT_EQ(p->initialLife, kImpactScale);
    }
    EXPECT_TRUE(eventLines.empty()) << "balls write no event lines";
}

TEST_F(BulletHitsTest, PuffsWhereTheRangeRunsOutAndSplashesAtTheWater) {
    // Range 50 at 20 a frame: the third update leaves it alive with range
    // below 0, which is the frame of its one puff.
    Bullet* ranged = bullets.add(nullptr, Vec3(0, 50, 0), Vec3(20, 0, 0), kPower, 0.3f, 50.0f, Vec3(50, 48, 0), -1);
    int puffs = 0;
    for (int frame = 0; frame < 5; ++frame) {
        // The pool is cleared every frame, so made holds only this frame's puff, and the check
        // runs before the update.
        explosionParticles.clear();
        spawnBulletPuffsAndSplashes(*world);
        const std::vector<const Particle*> made = liveParticles(explosionParticles);
        puffs += static_cast<int>(made.size());
        if (!made.empty()) {
            // Frame 3 comes after three updates: range 50 → 30 → 10 → −10.
            EXPECT_EQ(frame, 3);
            const float p = static_cast<float>(std::pow(kPower * 0.0002, 0.2));
            expectVec(made[0]->position, Vec3(50, 48, 0));
            EXPECT_FLOAT_EQ(made[0]->life, p);
            EXPECT_FLOAT_EQ(made[0]->growth, p * 0.06f);
            expectVec(made[0]->colour, Vec3(0.5f, 0.48f, 0.4f));
        }
        bullets.update();
    }
    // Exactly one puff: once the range is below zero, later frames make no more.
    EXPECT_EQ(puffs, 1);
    EXPECT_LE(ranged->energy, 0.0f);
    // No splash, because the ranged shot stays at y 50 the whole time.
    EXPECT_TRUE(liveParticles(splashParticles).empty());

    struct Case {
        const char* what;
        Vec3 from;
        Vec3 velocity;
        bool splash;
    };
    // A splash needs the frame's segment to cross the water level. A level shot, with y velocity
    // 0, never crosses it.
    const Case cases[] = {
        {"falling through 0", Vec3(0, 1, 0), Vec3(0, -3, 4), true},
        {"rising through 0", Vec3(0, -1, 0), Vec3(0, 3, 4), true},
        {"above the water", Vec3(0, 5, 0), Vec3(0, -3, 4), false},
        {"level", Vec3(0, 1, 0), Vec3(0, 0, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bullets.clear();
        splashParticles.clear();
        bullets.add(nullptr, c.from, c.velocity, kPower, 0.8f, 1e5f, Vec3(), -1);
        spawnBulletPuffsAndSplashes(*world);
        const std::vector<const Particle*> made = liveParticles(splashParticles);
        ASSERT_EQ(made.size(), c.splash ? 1u : 0u);
        if (!c.splash) continue;
        const Vec3 u = c.velocity.normalized();
        EXPECT_NEAR(made[0]->position.y, waterLevel, 1e-5f);
        // Worked, if waterLevel is 0: in the falling case u = (0, −0.6, 0.8), so z = (0 −
        // 1)/(−0.6)·0.8 ≈ 1.333 and the splash velocity is (0, 0.2, 0.267).
        EXPECT_NEAR(made[0]->position.z, c.from.z + (waterLevel - c.from.y) / u.y * u.z, 1e-4f);
        // Taking |u.y| makes a rising shot throw its splash upwards too.
        EXPECT_NEAR(made[0]->velocity.y, std::fabs(u.y) / 3.0f, 1e-6f) << "thrown upwards";
        EXPECT_NEAR(made[0]->velocity.z, u.z / 3.0f, 1e-6f);
        EXPECT_FLOAT_EQ(made[0]->growth, 0.4f);
        EXPECT_FLOAT_EQ(made[0]->life, 2.0f);
    }
}

TEST_F(BulletHitsTest, WithoutAnEventHookHitsStillCrush) {
    // With no hook installed, the hit still crushes the chip.
    appendBulletEventLog = nullptr;
    Chip* x = addChipAt(ChipType::chip, Vec3(0.0f, 2.0f, 0.0f));
    shootAt(x->position);
    hitChipsWithBullets(*world);
    EXPECT_EQ(x->crushed, 1);
}

}  // namespace
