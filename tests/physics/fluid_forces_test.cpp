// Air and water forces on one body: buoyancy and drag in water, plate and
// ball drag in the air, wind, thinning air, the skim lift, the deep-water
// pull, angular damping, splashes and their random draws, and what switches
// it all off.
//
// Expected values are worked out here from the physical description (plate
// area, density, dt), in double, not copied from the code's own arithmetic.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

constexpr double kG = 9.807;
constexpr double kDt = 1.0 / 300.0;
constexpr double kAir = 1.225;
// The 0.6 x 0.1 x 0.6 panel of every test: mass 36, volume 0.036, plate area 0.36.
constexpr double kArea = 0.36;
constexpr double kMass = 36.0;

// The generator's state after n draws from gameSrand(0).
uint32_t stateAfterDraws(int n) {
    gameSrand(0);
    for (int i = 0; i < n; ++i) gameRand();
    return gameRandState();
}

bool ruleOff() { return false; }

class FluidForcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRule = readAirResistanceRule;
        readAirResistanceRule = nullptr;
        windVelocity = Vec3();
        splashParticles.clear();
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        gameSrand(0);
    }
    void TearDown() override {
        world.reset();
        readAirResistanceRule = savedRule;
        windVelocity = Vec3();
        splashParticles.clear();
    }

    // The panel lying flat (normal up) at p, moving with velocity v.
    Chip* panelAt(const Vec3& p, const Vec3& v = Vec3()) {
        Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
        EXPECT_NE(chip, nullptr);
        chip->position = p;
        chip->updateDerivedState();
        chip->computeModelAggregates();
        setVelocity(chip, v);
        return chip;
    }
    // The panel standing upright with its normal (body y) along world x.
    Chip* uprightPanelAt(const Vec3& p, const Vec3& v = Vec3()) {
        Chip* chip = panelAt(p, v);
        chip->orientation = Mat4::fromMat3(0, -1, 0,  //
                                           1, 0, 0,   //
                                           0, 0, 1);
        chip->updateDerivedState();
        return chip;
    }
    static void setVelocity(Chip* chip, const Vec3& v) {
        chip->velocity = v;
        chip->momentum = v * chip->mass;
    }

    std::unique_ptr<PhysicsWorld> world;
    bool (*savedRule)() = nullptr;
};

void expectVecNear(const Vec3& actual, double x, double y, double z, double tol) {
    EXPECT_NEAR(actual.x, x, tol);
    EXPECT_NEAR(actual.y, y, tol);
    EXPECT_NEAR(actual.z, z, tol);
}

// ---------------------------------------------------------------------------
// Water

TEST_F(FluidForcesTest, BuoyancyLiftsAPanelLighterThanWaterAndTheStepMakesItRise) {
    Chip* chip = panelAt(Vec3(0, -3, 0));
    chip->applyFluidForces();
    // 1100 * V * g * dt upwards, the weight being 1000 * V * g * dt.
    const double lift = 1100.0 * 0.036 * kG * kDt;
    expectVecNear(chip->fluidForce, 0, lift, 0, lift * 1e-5);
    EXPECT_GT(chip->fluidForce.y, kMass * kG * kDt);
    // The impulse went into the momentum, at the centre: no turn.
    expectVecNear(chip->momentum, 0, lift, 0, lift * 1e-5);
    expectVecNear(chip->angularMomentum, 0, 0, 0, 0);

    // Through the whole step (gravity, forces, integration) it rises.
    Chip* stepped = panelAt(Vec3(10, -3, 0));
    world->step(false);
    EXPECT_GT(stepped->velocity.y, 0.0f);
    EXPECT_GT(stepped->position.y, -3.0f);
}

// The water line belongs to the water: a chip exactly on it floats, a chip a
// hair above it is in the air (and at rest gets nothing there).
TEST_F(FluidForcesTest, TheWaterLineCountsAsWater) {
    struct Case {
        float y;
        bool inWater;
    };
    const Case cases[] = {{waterLevel, true}, {std::nextafter(waterLevel, 1.0f), false}, {waterLevel - 0.01f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Chip* chip = panelAt(Vec3(0, c.y, 0));
        chip->applyFluidForces();
        const double expected = c.inWater ? 1100.0 * 0.036 * kG * kDt : 0.0;
        EXPECT_NEAR(chip->fluidForce.y, expected, 1e-5);
    }
}

TEST_F(FluidForcesTest, WaterDragOpposesTheMotionByBodyAndPlate) {
    // Sinking flat at 2 m/s: body drag s^2 * 1.225 * dt, plate drag
    // s^2 * cos * area * 1.225 * dt * 0.5 * 900, both upwards, on top of buoyancy.
    Chip* chip = panelAt(Vec3(0, -5, 0), Vec3(0, -2, 0));
    chip->applyFluidForces();
    const double s2 = 4.0;
    const double expected =
        1100.0 * 0.036 * kG * kDt + s2 * kAir * kDt + s2 * 1.0 * kArea * kAir * kDt * 0.5 * 900.0;
    expectVecNear(chip->fluidForce, 0, expected, 0, expected * 1e-5);

    // Sliding edge-on through the water only the body drag acts against the motion.
    Chip* edgeOn = panelAt(Vec3(5, -5, 0), Vec3(2, 0, 0));
    edgeOn->applyFluidForces();
    expectVecNear(edgeOn->fluidForce, -s2 * kAir * kDt, 1100.0 * 0.036 * kG * kDt, 0, 1e-5);

    // The wind stays above the water: a resting chip under it feels only buoyancy.
    windVelocity = Vec3(5, 0, 0);
    Chip* still = uprightPanelAt(Vec3(10, -5, 0));
    still->applyFluidForces();
    expectVecNear(still->fluidForce, 0, 1100.0 * 0.036 * kG * kDt, 0, 1e-5);
}

TEST_F(FluidForcesTest, DeepWaterPullsAModelOfMoreThanTwoChipsTowardsItsCentre) {
    struct Case {
        float y;
        int chips;
        bool pulled;
    };
    const Case cases[] = {
        {-200.0f, 3, true},   // deep, a model
        {-200.0f, 2, false},  // deep, but too small a model
        {-50.0f, 3, false},   // a model, but not deep enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.chips);
        Chip* chip = panelAt(Vec3(2, c.y, 0));
        chip->modelChipCount = c.chips;
        chip->modelCentreOfMass = Vec3(0, c.y, 0);
        chip->applyFluidForces();
        // (position - centre) * depth below the deep line * mass * 0.01, with no dt.
        const double pull = c.pulled ? 2.0 * (c.y - waterLevel + 100.0) * kMass * 0.01 : 0.0;
        EXPECT_NEAR(chip->fluidForce.x, pull, 1e-3);
        EXPECT_NEAR(chip->fluidForce.y, 1100.0 * 0.036 * kG * kDt, 1e-5);
        if (c.pulled) {
            EXPECT_LT(chip->fluidForce.x, -70.0f);
        }
    }
}

TEST_F(FluidForcesTest, AngularDampingInWaterAndInAir) {
    Chip* wet = panelAt(Vec3(0, -3, 0));
    wet->angularMomentum = Vec3(1, -2, 3);
    wet->applyFluidForces();
    // One per cent per call in water, whatever dt is.
    expectVecNear(wet->angularMomentum, 0.99, -1.98, 2.97, 1e-6);

    Chip* dry = panelAt(Vec3(0, 50, 0));
    dry->angularMomentum = Vec3(1, -2, 3);
    dry->surfaceCoefficients[4] = 0.5f;
    dry->applyFluidForces();
    const double keep = 1.0 - 0.5 * 0.5 * kDt;
    expectVecNear(dry->angularMomentum, keep, -2 * keep, 3 * keep, 1e-6);
}

// ---------------------------------------------------------------------------
// Air

TEST_F(FluidForcesTest, APanelFallingFlatMeetsItsFullPlateDrag) {
    Chip* chip = panelAt(Vec3(0, 10, 0), Vec3(0, -10, 0));
    chip->applyFluidForces();
    // 1 * 100 * 1 * 0.36 * 1.225 * (1/300) * 15 = 2.205 upwards.
    expectVecNear(chip->fluidForce, 0, 2.205, 0, 1e-5);
}

TEST_F(FluidForcesTest, APanelMovingEdgeOnMeetsNoPlateDrag) {
    Chip* chip = uprightPanelAt(Vec3(0, 10, 0), Vec3(0, -10, 0));
    chip->applyFluidForces();
    expectVecNear(chip->fluidForce, 0, 0, 0, 0);
}

// Half-way between flat and edge-on the cosine is raised to the power 1.5
// and the drag points along the plate's normal, not against the motion.
TEST_F(FluidForcesTest, AnObliquePlateIsPushedAlongItsNormal) {
    Chip* chip = panelAt(Vec3(0, 10, 0), Vec3(0, -10, 0));
    const float a = 0.25f * 3.14159265f;
    chip->orientation = Mat4::rotatedZ(Mat4::identity(), a);
    chip->updateDerivedState();
    chip->applyFluidForces();
    const Vec3 N = transformPoint(Vec3(0, 1, 0), chip->orientation);
    const double c = std::cos(static_cast<double>(a));
    const double magnitude = 100.0 * std::pow(c, 1.5) * kArea * kAir * kDt * 15.0;
    expectVecNear(chip->fluidForce, N.x * magnitude, N.y * magnitude, 0, 1e-5);
}

TEST_F(FluidForcesTest, WindPushesARestingUprightPanelByPlateDragAndTheSlowChipTerm) {
    windVelocity = Vec3(5, 0, 0);
    Chip* chip = uprightPanelAt(Vec3(0, 10, 0));
    chip->applyFluidForces();
    const double plate = 25.0 * kArea * kAir * kDt * 15.0;
    const double slow = 2.0 * kMass * kDt * 5.0;
    expectVecNear(chip->fluidForce, plate + slow, 0, 0, 1e-5);
}

TEST_F(FluidForcesTest, TheSlowChipTermStopsADriftOnlyBelowOneMetrePerSecond) {
    // Edge-on, so no plate drag: what is left is the slow-chip damping.
    Chip* slow = uprightPanelAt(Vec3(0, 10, 0), Vec3(0, 0, 0.5f));
    slow->applyFluidForces();
    expectVecNear(slow->fluidForce, 0, 0, -2.0 * kMass * kDt * 0.5, 1e-6);

    Chip* fast = uprightPanelAt(Vec3(5, 10, 0), Vec3(0, 0, 1.0f));
    fast->applyFluidForces();
    expectVecNear(fast->fluidForce, 0, 0, 0, 0);
}

// The air thins above 300 m: the drag scales with the square of what is left.
TEST_F(FluidForcesTest, ThinAirWeakensTheDragAndVanishesHigherUp) {
    struct Case {
        float y;
        double share;
    };
    const Case cases[] = {{300.0f, 1.0}, {5300.0f, 0.25}, {10300.0f, 0.0}, {20000.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Chip* chip = panelAt(Vec3(0, c.y, 0), Vec3(0, -10, 0));
        chip->angularMomentum = Vec3(0, 1, 0);
        chip->applyFluidForces();
        EXPECT_NEAR(chip->fluidForce.y, 2.205 * c.share, 1e-5);
        EXPECT_NEAR(chip->angularMomentum.y, 1.0 - 0.5 * kDt * c.share, 1e-6);
    }
}

TEST_F(FluidForcesTest, ASinkingChipSkimmingOverTheWaterIsHeldUp) {
    struct Case {
        float height;  // above the water
        bool skims;
    };
    const Case cases[] = {{0.5f, true}, {0.9f, true}, {1.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Chip* chip = panelAt(Vec3(0, waterLevel + c.height, 0), Vec3(0, -2, 0));
        chip->applyFluidForces();
        const double h = c.height;
        const double skim = c.skims ? (1.0 - h * h) * kDt * 4.0 * kArea * 1837.5 : 0.0;
        const double plate = 4.0 * kArea * kAir * kDt * 15.0;
        EXPECT_NEAR(chip->fluidForce.y, skim + plate, 1e-4);
    }
    // Rising, nothing holds it.
    Chip* rising = panelAt(Vec3(0, waterLevel + 0.5f, 0), Vec3(0, 2, 0));
    rising->applyFluidForces();
    EXPECT_NEAR(rising->fluidForce.y, -4.0 * kArea * kAir * kDt * 15.0, 1e-5);
}

// A ball meets the air by its size and speed, not by an orientation.
TEST_F(FluidForcesTest, ABallObjectIsDraggedAsABall) {
    Chip* ball = world->addObject(ChipShape::ball, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0);
    ASSERT_NE(ball, nullptr);
    ball->position = Vec3(0, 10, 0);
    setVelocity(ball, Vec3(0, 0, -20));
    ball->applyFluidForces();
    const double k = (20.0 / 36.0 + 5.0) / 1.0 / 30.0;
    const double drag = 0.5 * 400.0 * std::pow(k, 1.5) * 1.0 * kAir * kDt * 15.0;
    expectVecNear(ball->fluidForce, 0, 0, drag, drag * 1e-5);
}

// A jet burning as a ball (OPTION 1 or 2) swells with its power; with any
// other option it is a plate like the rest.
TEST_F(FluidForcesTest, AJetBurningAsABallFloatsAndDragsByItsSwollenSize) {
    struct Case {
        float option;
        float power;
        double diameter;  // 0 for a plate
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.15},  // the smallest ball: r = 0.5
        {2.0f, 0.0f, 0.15},
        {1.0f, 6000.0f, 0.3 * 0.2 * 10.0 * std::cbrt(10.0)},  // r = 0.2 * cbrt(6000 * 10 / 6)
        {0.0f, 6000.0f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " " << c.power);
        Chip* jet = panelAt(Vec3(0, -3, 0));
        jet->type = ChipType::jet;
        jet->option = c.option;
        jet->power = c.power;
        jet->applyFluidForces();
        const double d = c.diameter;
        const double volume = d > 0 ? 4.0 / 3.0 * 3.14159265358979 * std::pow(d / 2.0, 3.0) : 0.036;
        EXPECT_NEAR(jet->fluidForce.y, 1100.0 * volume * kG * kDt, 1e-5 + 1100.0 * volume * kG * kDt * 1e-5);

        // Falling in still air: a ball's drag uses its diameter and a fluid factor of 0.1.
        Chip* falling = panelAt(Vec3(20, 10, 0), Vec3(0, -10, 0));
        falling->type = ChipType::jet;
        falling->option = c.option;
        falling->power = c.power;
        falling->applyFluidForces();
        double drag = 2.205;
        if (d > 0) {
            const double k = (10.0 / 36.0 + 5.0) / d / 30.0;
            drag = 0.1 * 100.0 * std::pow(k, 1.5) * d * d * kAir * kDt * 15.0;
        }
        EXPECT_NEAR(falling->fluidForce.y, drag, drag * 1e-5);
    }
}

// POWER may be as large as a float goes. A jet ball's size must stay finite
// so that no finite power gives a non-finite force: with POWER 1e38 the
// product power x substeps overflowed, the buoyancy was infinite and the
// plate drag at rest 0 x infinity, and the NaN spread through the links to
// the whole model within one step.
TEST_F(FluidForcesTest, AJetBallOfHugePowerStaysFinite) {
    const float powers[] = {1e38f, FLT_MAX, -FLT_MAX, 1e30f};
    const struct {
        const char* where;
        Vec3 position;
        Vec3 velocity;
    } places[] = {
        {"at rest under water", Vec3(0, -3, 0), Vec3()},
        {"falling through the air", Vec3(0, 10, 0), Vec3(0, -10, 0)},
        {"skimming over the water", Vec3(0, 0.2f, 0), Vec3(3, -2, 0)},
    };
    for (float option : {1.0f, 2.0f}) {
        for (float power : powers) {
            for (const auto& place : places) {
                SCOPED_TRACE(testing::Message() << "option " << option << ", power " << power << ", " << place.where);
                Chip* jet = panelAt(place.position, place.velocity);
                jet->type = ChipType::jet;
                jet->option = option;
                jet->power = power;
                jet->applyFluidForces();
                EXPECT_TRUE(std::isfinite(jet->fluidForce.x) && std::isfinite(jet->fluidForce.y) &&
                            std::isfinite(jet->fluidForce.z));
                EXPECT_TRUE(std::isfinite(jet->momentum.length()) && std::isfinite(jet->angularMomentum.length()));
            }
        }
    }

    // The same jet hung on a core under water: one step leaves every chip of
    // the model where a number can say.
    PhysicsWorld w(1.0f / 30.0f, substepSetting);
    physicsWorld = &w;
    Chip* core = w.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    Chip* jet = w.addChip(ChipShape::disc, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    core->contactPoints = core->collisionPoints;
    jet->contactPoints = jet->collisionPoints;
    jet->type = ChipType::jet;
    jet->option = 1.0f;
    jet->initialPower = 1e38f;  // the pose reset sets the power from it
    core->position = Vec3(0, -3, 0);
    core->updateDerivedState();
    ASSERT_NE(w.attachDrivenHinge(core, Vec3(0, 0, -0.3f), jet, Vec3(0, 0, 0.3f), Vec3(-1, 0, 0), 0, 1, 0.5f),
              nullptr);
    w.resetTreePose(core, core);
    core->computeModelAggregates();
    ASSERT_EQ(jet->power, 1e38f);
    w.step(false);
    for (const Chip* chip : {core, jet}) {
        EXPECT_TRUE(std::isfinite(chip->position.x) && std::isfinite(chip->position.y) &&
                    std::isfinite(chip->position.z));
    }
    physicsWorld = nullptr;
}

// The jet ball's volume (d/2)^3 * 4 * pi/3 is taken with pi/3 as a double,
// the rest in float. At this power a float pi/3 rounds the buoyancy to a
// different last bit, and a recorded run with a swimming jet would drift.
TEST_F(FluidForcesTest, AJetBallsVolumeKeepsItsDoubleFactor) {
    const float power = 1000.0f;
    Chip* jet = panelAt(Vec3(0, -3, 0));
    jet->type = ChipType::jet;
    jet->option = 1.0f;
    jet->power = power;
    jet->applyFluidForces();

    const float d = 0.3f * (0.2f * std::cbrt(power * 10.0f / 6.0f));
    const float half = 0.5f * d;
    const float cube4 = half * half * half * 4.0f;
    const float withDouble = static_cast<float>(cube4 * 1.0471975511965976);
    const float withFloat = cube4 * 1.0471976f;
    const float g = world->gravity.y;
    const float m = jet->mass;
    const float dt = world->substepTime;
    auto buoyancy = [&](float volume) { return (-g * m - (1100.0f * volume - m) * g) * dt; };
    ASSERT_NE(buoyancy(withDouble), buoyancy(withFloat));  // the case tells the two apart
    EXPECT_EQ(jet->fluidForce.y, buoyancy(withDouble));
}

// ---------------------------------------------------------------------------
// Switched off, at rest

TEST_F(FluidForcesTest, TheAirResistanceRuleAndCowlsSwitchOffEveryForce) {
    struct Case {
        const char* what;
        bool ruleOn;
        int meshKind;
    };
    const Case cases[] = {{"rule off", false, 0}, {"cowl", true, cowlMeshKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        readAirResistanceRule = c.ruleOn ? nullptr : &ruleOff;
        windVelocity = Vec3(5, 0, 0);
        // Under water and fast enough to splash: still nothing.
        Chip* chip = panelAt(Vec3(0, waterLevel - 0.1f, 0), Vec3(0, -250, 0));
        chip->meshKind = c.meshKind;
        chip->fluidForce = Vec3(7, 7, 7);
        chip->angularMomentum = Vec3(1, 2, 3);
        const Vec3 momentum = chip->momentum;
        gameSrand(0);
        chip->applyFluidForces();
        expectVecNear(chip->fluidForce, 0, 0, 0, 0);
        expectVecNear(chip->momentum, momentum.x, momentum.y, momentum.z, 0);
        expectVecNear(chip->angularMomentum, 1, 2, 3, 0);
        EXPECT_EQ(gameRandState(), stateAfterDraws(0));
        EXPECT_EQ(splashParticles.writePosition, 0);
    }
}

// A resting chip hands a zero vector to the normalisation that turns it into
// a huge one; every term using it is multiplied by a zero speed.
TEST_F(FluidForcesTest, AChipAtRestInTheAirGetsNothingAndNothingBecomesNaN) {
    Chip* chip = panelAt(Vec3(0, 10, 0));
    chip->orientation = Mat4::rotatedX(Mat4::identity(), 0.3f);
    chip->updateDerivedState();
    chip->applyFluidForces();
    expectVecNear(chip->fluidForce, 0, 0, 0, 0);
    expectVecNear(chip->momentum, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Splashes

TEST_F(FluidForcesTest, SplashesNeedTheBandAndSpeedAndDrawInOrder) {
    struct Case {
        const char* what;
        float y;
        Vec3 v;
        int draws;
        bool spawns;
    };
    const Case cases[] = {
        {"above the band", waterLevel + 0.31f, Vec3(0, -250, 0), 0, false},
        {"below the band", waterLevel - 0.31f, Vec3(0, -250, 0), 0, false},
        {"band top, at rest", waterLevel + 0.29f, Vec3(), 1, false},
        {"band bottom, slow", waterLevel - 0.29f, Vec3(2.99f, 0, 0), 1, false},
        // 250 m/s beats every draw of 2 .. 201: the band draw, the life, the pool's size.
        {"band, very fast", waterLevel, Vec3(150, -200, 0), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        splashParticles.clear();
        Chip* chip = panelAt(Vec3(1, c.y, 2), c.v);
        gameSrand(0);
        chip->applyFluidForces();
        EXPECT_EQ(gameRandState(), stateAfterDraws(c.draws));
        EXPECT_EQ(splashParticles.writePosition, c.spawns ? 1 : 0);
        if (!c.spawns) continue;
        const Particle& p = splashParticles.items[0];
        expectVecNear(p.position, 1, c.y, 2, 0);
        expectVecNear(p.velocity, 1.5, 200.0 / 60.0 + 0.02, 0, 1e-5);
        expectVecNear(p.acceleration, 0, -0.005, 0, 1e-7);
        EXPECT_GE(p.life, 0.99f);
        EXPECT_LE(p.life, 1.0098f);
        EXPECT_FLOAT_EQ(p.decay, 0.04f);
        EXPECT_FLOAT_EQ(p.growth, 0.08f);
        expectVecNear(p.colour, 1, 1, 1, 0);
    }
}

// The band draw q (2 .. 201) is beaten only by the speed truncated to a whole
// number: q itself, and anything short of q + 1, is not enough. A splash then
// takes the life from the next draw and the pool its size from the one after,
// the order a recorded run replays.
TEST_F(FluidForcesTest, ASplashNeedsTheTruncatedSpeedAboveTheDrawAndTakesLifeBeforeSize) {
    gameSrand(0);
    const int q = gameRand() % 200 + 2;
    const int lifeDraw = gameRand() % 100;
    const int sizeDraw = gameRand() % 100;
    ASSERT_NE(lifeDraw, sizeDraw);  // otherwise the order would not show
    struct Case {
        float speed;
        bool spawns;
    };
    const Case cases[] = {
        {static_cast<float>(q), false},
        {static_cast<float>(q) + 0.99f, false},
        {static_cast<float>(q) + 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        splashParticles.clear();
        Chip* chip = panelAt(Vec3(0, waterLevel + 0.1f, 0), Vec3(c.speed, 0, 0));
        gameSrand(0);
        chip->applyFluidForces();
        EXPECT_EQ(splashParticles.writePosition, c.spawns ? 1 : 0);
        EXPECT_EQ(gameRandState(), stateAfterDraws(c.spawns ? 3 : 1));
        if (!c.spawns) continue;
        const Particle& p = splashParticles.items[0];
        EXPECT_NEAR(p.life, 0.99 + 0.0002 * lifeDraw, 1e-6);
        EXPECT_NEAR(p.size, sizeDraw * 0.08 * 4.0 * 0.01 + 0.4 - 2.0 * 0.08, 1e-6);
    }
}

// Below 3 m/s a chip never splashes; just above it, now and then.
TEST_F(FluidForcesTest, SlowChipsNeverSplashAndFastOnesSometimes) {
    Chip* slow = panelAt(Vec3(0, waterLevel, 0), Vec3(2.999f, 0, 0));
    for (int i = 0; i < 2000; ++i) {
        slow->velocity = Vec3(2.999f, 0, 0);
        slow->applyFluidForces();
    }
    EXPECT_EQ(splashParticles.writePosition, 0);

    Chip* fast = panelAt(Vec3(0, waterLevel, 0), Vec3(50, 0, 0));
    int spawned = 0;
    for (int i = 0; i < 2000; ++i) {
        const int before = splashParticles.writePosition;
        fast->velocity = Vec3(50, 0, 0);
        fast->applyFluidForces();
        if (splashParticles.writePosition != before) ++spawned;
    }
    // q < 50 for q in 2 .. 201: 48 chances in 200.
    EXPECT_GT(spawned, 2000 * 48 / 200 / 2);
    EXPECT_LT(spawned, 2000 * 48 / 200 * 2);
}

}  // namespace
