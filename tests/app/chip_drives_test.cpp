// The chip drives of a frame: wheels, guns, jets and their exhaust, the
// power of cut-off bodies, and the engine note and hit sound on a recording
// MIDI output. Chips are built straight in a world; the stage gets the
// world's chip list as its chip table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/chip_drives.h"
#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

// Scales the power figures in the cases. A power of 600 gives a torque of 600 × 10/6 = 1000, a jet
// power of 900 gives a push of 1500, and a gun power of 50000 gives a loudness of about 83333.
constexpr float kF = 10.0f / 6.0f;  // the drives' force scale at 10 substeps
// π/2 as a float; the jet test uses twice this to turn a chip half round about x.
constexpr float kPiHalf = 1.5707964f;

// Every MIDI message that recordMidi receives, in order. SetUp empties it, and the sound tests
// compare it whole against expected lists.
std::vector<uint32_t> sentMidi;
void recordMidi(uint32_t message) { sentMidi.push_back(message); }

// How many gameRand() draws lie between a saved state and the current one.
int drawsSince(uint32_t saved) {
    // Steps the generator forward from the saved state one gameRand() at a time until it matches
    // the current state. It then restores the current state so the caller's sequence is unchanged.
    // If the state is never reached, the loop stops at 100000 and that number is returned.
    const uint32_t now = gameRandState();
    setGameRandState(saved);
    int n = 0;
    while (gameRandState() != now && n < 100000) {
        gameRand();
        ++n;
    }
    setGameRandState(now);
    return n;
}

int liveCount(const ParticlePool& pool) {
    int n = 0;
    // A particle counts as live only while its life is above zero, so cleared slots and spent
    // particles both read as dead.
    for (int i = 0; i < pool.capacity; ++i) n += pool.items[i].life > 0.0f ? 1 : 0;
    return n;
}

int liveBullets() {
    int n = 0;
    // Bullets count as live by positive energy, in the same way.
    for (int i = 0; i < bullets.capacity; ++i) n += bullets.items[i].energy > 0.0f ? 1 : 0;
    return n;
}

class ChipDrivesTest : public ::testing::Test {
protected:
    // Each test starts with the base frame rate at 30, empty bullet and particle pools, an empty
    // MIDI record, a world of 1/30 s frames, and a core as chip 0. Seeding the generator with 3
    // makes the draw counts and jitter values repeat on every run.
    void SetUp() override {
        savedFrameRate = baseFrameRate;
        baseFrameRate = 30;
        bullets.clear();
        explosionParticles.clear();
        sentMidi.clear();
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        core = addChip(ChipType::core);
        gameSrand(3);
    }
    void TearDown() override {
        // The world is released before the pools are cleared, and the saved frame rate is put back
        // for the tests that follow.
        world.reset();
        bullets.clear();
        explosionParticles.clear();
        baseFrameRate = savedFrameRate;
    }

    Chip* addChip(int type) {
        // Every chip starts from the same panel with the same arguments, and only its type is set
        // afterwards, so the drives tell chips apart by type alone.
        Chip* chip = world->addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
        EXPECT_NE(chip, nullptr);
        chip->type = type;
        return chip;
    }
    // Drive inputs over the whole chip list. ticks defaults to 1000, well past the 150 ticks (five
    // seconds at 30 fps) that a gun waits before it can fire.
    ChipDriveInputs inputs(int ticks = 1000) const {
        ChipDriveInputs in;
        in.chips = world->chips;
        in.chipCount = world->chipCount;
        in.tickCounter = ticks;
        in.substepTime = world->frameTime / static_cast<float>(world->substeps);
        return in;
    }
    // The frame time divided by the world's substep count. The checks expect one driveChips call
    // to add a force times this time.
    float substepTime() const { return world->frameTime / static_cast<float>(world->substeps); }

    std::unique_ptr<PhysicsWorld> world;
    Chip* core = nullptr;
    int savedFrameRate = 30;
};

TEST_F(ChipDrivesTest, WheelsTurnByPowerAndSpinAndOnlyAWheelTurnsItsParent) {
    struct Case {
        const char* what;
        int meshKind;
        float spin;
        bool rule;
        float torque;        // body y torque on the wheel
        bool parentReacts;
    };
    // A power of 600 at rest gives a torque of 1000, and spinning at 100 halves it to 500. Mesh
    // kind 3 turns the wheel but not its parent. With the rule off, or with mesh kind 0, nothing
    // turns.
    const Case cases[] = {
        {"WHEEL at rest", 2, 0.0f, true, 600.0f * kF, true},
        {"WHEEL spinning at 100", 2, 100.0f, true, 600.0f * kF / 2.0f, true},
        {"RLW", 3, 0.0f, true, 600.0f * kF, false},
        {"rule off", 2, 0.0f, false, 0.0f, false},
        {"not a wheel", 0, 0.0f, true, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->removeAllChips();
        core = addChip(ChipType::core);
        Chip* wheel = addChip(ChipType::wheel);
        ASSERT_NE(world->attachFreeHinge(core, Vec3(0.3f, 0, 0), wheel, Vec3(-0.3f, 0, 0), Vec3(1, 0, 0), 0.0f),
                  nullptr);
        // Turned so that the body y axis is the world x axis.
        wheel->orientation = Mat4::fromMat3(Mat3::rotatedZ(Mat3(), -kPiHalf));
        wheel->meshKind = c.meshKind;
        wheel->power = 600.0f;
        wheel->angularVelocity = Vec3(0.0f, 0.0f, c.spin);
        ChipDriveInputs in = inputs();
        in.wheelTorqueRule = c.rule;
        // The torque is measured along the wheel's body y axis taken into world terms, and the
        // parent's reaction along that same axis reversed.
        const Vec3 axisY = transformPoint(Vec3(0, 1, 0), wheel->orientation);
        // For a lone wheel the frame's loudness equals its torque, so one case value checks both.
        const float loudness = driveChips(in);
        EXPECT_NEAR(loudness, c.torque, 1e-3f);
        EXPECT_NEAR(dot(wheel->angularMomentum, axisY), c.torque * substepTime(), 1e-5f);
        // One call adds torque × substepTime to the wheel and, only for a wheel that reacts on its
        // parent, the same amount against the core.
        const Vec3 expectedReaction = c.parentReacts ? axisY * (-c.torque * substepTime()) : Vec3();
        EXPECT_NEAR(core->angularMomentum.x, expectedReaction.x, 1e-5f);
        EXPECT_NEAR(core->angularMomentum.y, expectedReaction.y, 1e-5f);
        EXPECT_NEAR(core->angularMomentum.z, expectedReaction.z, 1e-5f);
    }
}

TEST_F(ChipDrivesTest, JetsPushByOptionAndSmokeEvenWithTheRuleOff) {
    struct Case {
        const char* what;
        float option;
        bool rule;
        float upMomentum;  // world y, the jet upside down
        float loudness;
        int smoke;
    };
    const float push = 900.0f * kF;
    // The jet is turned half round about x, so its body y axis points down. Option 0 pushes toward
    // world -y, option 1 pushes toward world +y whatever the turn, and option 2 moves nothing but
    // is still heard. Only the other options leave one smoke particle, and they leave it even with
    // the rule off, which silences and stills every option.
    const Case cases[] = {
        {"option 1 pushes up even upside down", 1.0f, true, push, push, 0},
        {"option 1, rule off", 1.0f, false, 0.0f, 0.0f, 0},
        {"option 2 only makes noise", 2.0f, true, 0.0f, push, 0},
        {"option 2, rule off", 2.0f, false, 0.0f, 0.0f, 0},
        {"other options push along the body y axis", 0.0f, true, -push, push, 1},
        {"other options, rule off, still smoke", 0.0f, false, 0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->removeAllChips();
        explosionParticles.clear();
        core = addChip(ChipType::core);
        Chip* jet = addChip(ChipType::jet);
        jet->orientation = Mat4::fromMat3(Mat3::rotatedX(Mat3(), 2.0f * kPiHalf));
        jet->option = c.option;
        jet->effect = 1.0f;
        jet->power = 900.0f;
        ChipDriveInputs in = inputs();
        in.jetRule = c.rule;
        EXPECT_NEAR(driveChips(in), c.loudness, 1e-3f);
        EXPECT_NEAR(jet->momentum.y, c.upMomentum * substepTime(), 1e-4f);
        EXPECT_EQ(liveCount(explosionParticles), c.smoke);
    }
}

TEST_F(ChipDrivesTest, ExhaustCountsAndDrawsByEffect) {
    struct Case {
        float power;
        float effect;
        int particles;
        int draws;
    };
    // A power below 100 in magnitude makes no exhaust, and -100 acts like 100. At 8100 two
    // particles appear, and the effect sets the draws: 3 for effects 1 and 3, 9 for effect 2, 2
    // for effect 4, and effect 5 makes nothing. At 1e13 the count reaches 2000 particles and 2000
    // draws.
    const Case cases[] = {
        {99.0f, 1.0f, 0, 0},      {100.0f, 1.0f, 1, 2},   {-100.0f, 1.0f, 1, 2}, {8100.0f, 1.0f, 2, 3},
        {8100.0f, 2.0f, 2, 9},    {8100.0f, 3.0f, 2, 3},  {8100.0f, 4.0f, 2, 2}, {8100.0f, 5.0f, 0, 0},
        {1e13f, 4.0f, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "power " << c.power << " effect " << c.effect);
        world->removeAllChips();
        explosionParticles.clear();
        core = addChip(ChipType::core);
        Chip* jet = addChip(ChipType::jet);
        jet->power = c.power;
        jet->effect = c.effect;
        jet->velocity = Vec3(3.0f, 0.0f, 0.0f);
        ChipDriveInputs in = inputs();
        in.jetRule = false;
        // The generator state before the frame, so that drawsSince can count only this frame's
        // draws.
        const uint32_t before = gameRandState();
        driveChips(in);
        EXPECT_EQ(drawsSince(before), c.draws);
        EXPECT_EQ(liveCount(explosionParticles), c.particles);
    }
    // The particles of a frame lie back along the chip's motion, from the
    // chip itself; the exhaust moves down the jet's -y axis.
    const Particle& first = explosionParticles.items[0];
    const Particle& second = explosionParticles.items[1];
    // These are the particles of the last case (effect 4, power 1e13) with the jet moving along +x
    // at 3. The first sits at the chip's x of 0, the second is moved off in x, and the first moves
    // downward.
    EXPECT_EQ(first.position.x, 0.0f);
    EXPECT_GT(second.position.x, 0.0f);
    EXPECT_LT(first.velocity.y, 0.0f);
}

TEST_F(ChipDrivesTest, BillowingExhaustDrawsItsJittersZThenYThenX) {
    Chip* jet = addChip(ChipType::jet);
    jet->power = 100.0f;  // one particle
    jet->effect = 2.0f;
    ChipDriveInputs in = inputs();
    // The four draws are taken here in advance and the state is rewound, so driveChips makes the
    // same draws. They come in this order: life, then the z, y and x jitters. Each jitter is (r %
    // 100 - 50) × 0.0005, between -0.025 and 0.0245.
    const uint32_t before = gameRandState();
    const int lifeDraw = gameRand() % 1000;
    const float jz = static_cast<float>((gameRand() % 100 - 50) * 0.0005);
    const float jy = static_cast<float>((gameRand() % 100 - 50) * 0.0005);
    const float jx = static_cast<float>((gameRand() % 100 - 50) * 0.0005);
    setGameRandState(before);
    driveChips(in);
    const Particle& p = explosionParticles.items[0];
    // The jet is unturned: the exhaust a runs along -y.
    const float a = -100.0f * 0.00002f;
    // Life is 0.7 plus 0.0002 per unit of a draw below 1000, so it lies between 0.7 and 0.8998. A
    // power of 100 gives a = -0.002, so the particle starts at y = 2a = -0.004 and fades by 0.003.
    EXPECT_FLOAT_EQ(p.life, static_cast<float>(0.7 + 0.0002 * lifeDraw));
    EXPECT_FLOAT_EQ(p.velocity.x, jx);
    EXPECT_FLOAT_EQ(p.velocity.y, a + jy);
    EXPECT_FLOAT_EQ(p.velocity.z, jz);
    EXPECT_FLOAT_EQ(p.position.y, 2.0f * a) << "pushed out twice its speed";
    EXPECT_FLOAT_EQ(p.decay, 0.003f);
}

TEST_F(ChipDrivesTest, CutOffBodiesRunDownTheirPower) {
    struct Case {
        const char* what;
        int rootState;
        float frames[3];  // power after each frame
    };
    // The part is welded to the body, and the body's detachState governs it. State 1 gives the
    // part its remembered 1000 and then 5% less each frame: 1000, 950, 902.5. State 2 gives 1000
    // once and then 0. State 0 leaves the part's own power of 7 untouched.
    const Case cases[] = {
        {"cut off by _BYE", 1, {1000.0f, 950.0f, 902.5f}},
        {"broken off", 2, {1000.0f, 0.0f, 0.0f}},
        {"split", 0, {7.0f, 7.0f, 7.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->removeAllChips();
        core = addChip(ChipType::core);
        Chip* body = addChip(ChipType::chip);
        Chip* part = addChip(ChipType::chip);
        ASSERT_NE(world->attachWelded(body, Vec3(0.3f, 0, 0), part, Vec3(-0.3f, 0, 0), Vec3(0, 0, 1), 0.0f),
                  nullptr);
        body->detachState = c.rootState;
        part->power = 7.0f;
        part->detachedPower = 1000.0f;
        for (float expected : c.frames) {
            driveChips(inputs());
            EXPECT_FLOAT_EQ(part->power, expected);
        }
    }
    // Below a magnitude of 1 the remembered power is dropped.
    world->removeAllChips();
    core = addChip(ChipType::core);
    Chip* body = addChip(ChipType::chip);
    body->detachState = 1;
    // The 1.04 is used for one frame. Its 95% share, 0.988, falls below 1, so the remembered power
    // becomes 0 and the next frame's power is 0.
    body->detachedPower = 1.04f;
    driveChips(inputs());
    EXPECT_FLOAT_EQ(body->power, 1.04f);
    EXPECT_EQ(body->detachedPower, 0.0f);
    driveChips(inputs());
    EXPECT_EQ(body->power, 0.0f);
    // The first model never runs down, whatever its core's state says.
    core->detachState = 1;
    core->power = 5.0f;
    core->detachedPower = 100.0f;
    driveChips(inputs());
    EXPECT_EQ(core->power, 5.0f);
}

TEST_F(ChipDrivesTest, GunsFireAfterFiveSecondsAtFullCharge) {
    struct Case {
        int frameRate;
        int ticks;
        float power;
        float charge;
        bool fires;
    };
    // The wait is five seconds of ticks at the frame rate: 150 at 30 fps and 75 at 15 fps. Only
    // the tick after that fires. Power and charge must both reach the 50000 maximum, and a tick
    // count at the int limit still fires.
    const Case cases[] = {
        {30, 150, 50000.0f, 50000.0f, false}, {30, 151, 50000.0f, 50000.0f, true},
        {15, 75, 50000.0f, 50000.0f, false},  {15, 76, 50000.0f, 50000.0f, true},
        {30, 1000, 49999.0f, 50000.0f, false}, {30, 1000, 50000.0f, 49999.0f, false},
        {30, 2147483647, 50000.0f, 50000.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameRate << " fps, " << c.ticks << " ticks");
        bullets.clear();
        baseFrameRate = c.frameRate;
        // The frame time follows the frame rate, so the per-frame shot speed and the recoil scale
        // with it.
        world->setFrameTime(1.0f / static_cast<float>(c.frameRate));
        world->removeAllChips();
        core = addChip(ChipType::core);
        Chip* arm = addChip(ChipType::arm);
        arm->armMaxCharge = 50000.0f;
        arm->armCharge = c.charge;
        arm->power = c.power;
        const float loudness = driveChips(inputs(c.ticks));
        EXPECT_EQ(liveBullets(), c.fires ? 1 : 0);
        if (!c.fires) continue;
        // Firing leaves the charge at -150000 / frame rate, which is -5000 at 30 fps. The shot's z
        // speed is 600 / frame rate, 20 at 30 fps. The splash is 0.3 × √(50000 × 0.000008) = 0.3 ×
        // √0.4, about 0.19.
        EXPECT_FLOAT_EQ(arm->armCharge, -150000.0f / static_cast<float>(c.frameRate));
        EXPECT_FLOAT_EQ(loudness, 50000.0f * kF);
        const Bullet& b = bullets.items[0];
        EXPECT_EQ(b.firingChip, arm);
        EXPECT_EQ(b.ownerId, -1);
        EXPECT_FLOAT_EQ(b.power, 50000.0f);
        EXPECT_NEAR(b.velocity.z, 600.0f / static_cast<float>(c.frameRate), 1e-4f);
        EXPECT_FLOAT_EQ(b.splashSize, 0.3f * std::sqrt(50000.0f * 0.000008f));
        // The recoil, against the shot.
        EXPECT_NEAR(arm->momentum.z, -50000.0f * kF * world->frameTime / 10.0f, 1e-3f);
    }
}

TEST_F(ChipDrivesTest, GunsAimByDirAndRangeToTheLand) {
    struct Case {
        int dir;
        Vec3 along;
    };
    // dir values 0 to 3 aim along +z, +x, -z and -x, and dir 7 aims like 0.
    const Case cases[] = {{0, {0, 0, 1}}, {1, {1, 0, 0}}, {2, {0, 0, -1}}, {3, {-1, 0, 0}}, {7, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        bullets.clear();
        world->removeAllChips();
        core = addChip(ChipType::core);
        Chip* arm = addChip(ChipType::arm);
        arm->position = Vec3(1.0f, 2.0f, 3.0f);
        arm->dir = c.dir;
        // A power of 4e6 would give a splash of 0.3 × √32, about 1.70, so the check expects the
        // cap of 0.3 × 2.5 = 0.75.
        arm->armMaxCharge = arm->armCharge = arm->power = 4e6f;
        driveChips(inputs());
        const Bullet& b = bullets.items[0];
        EXPECT_NEAR(b.velocity.x, c.along.x * 20.0f, 1e-4f);
        EXPECT_NEAR(b.velocity.z, c.along.z * 20.0f, 1e-4f);
        EXPECT_EQ(b.range, 100000.0f) << "no land";
        EXPECT_NEAR(b.puffPoint.x, 1.0f + c.along.x * 100000.0f, 0.01f);
        EXPECT_NEAR(b.puffPoint.z, 3.0f + c.along.z * 100000.0f, 0.01f);
        EXPECT_FLOAT_EQ(b.splashSize, 0.3f * 2.5f) << "the size is capped";
    }

    // With land in the line of fire the shot's range ends there; a moving gun
    // adds its own motion to the shot.
    static Vec3 askedOrigin, askedDirection;
    bullets.clear();
    // Chip 1 is the arm left by the loop's last case; it is aimed again with dir 0 and a full
    // charge.
    Chip* arm = world->chips[1];
    arm->dir = 0;
    arm->armCharge = arm->armMaxCharge;
    // Moving up at 30 adds 30 / 30 = 1 per frame to the shot. The shot then runs along (0, 1, 20),
    // and the aimed ray points the same way, so its y × 20 equals its z.
    arm->velocity = Vec3(0.0f, 30.0f, 0.0f);
    ChipDriveInputs in = inputs();
    // The lambda captures nothing, so it reports what it was asked through the two statics. It
    // answers that land lies 12 along the ray.
    in.aimAtLand = [](const Vec3& origin, const Vec3& direction, float& distance) {
        askedOrigin = origin;
        askedDirection = direction;
        distance = 12.0f;
        return true;
    };
    driveChips(in);
    const Bullet& b = bullets.items[0];
    EXPECT_NEAR(b.velocity.y, 1.0f, 1e-5f);
    EXPECT_NEAR(askedDirection.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(askedDirection.y * 20.0f, askedDirection.z * 1.0f, 1e-4f);
    EXPECT_EQ(askedOrigin.x, 1.0f);
    EXPECT_EQ(b.range, 12.0f);
    EXPECT_NEAR((b.puffPoint - arm->position).length(), 12.0f, 1e-4f);
}

TEST_F(ChipDrivesTest, EngineNoteStartsOnceAndIsSilencedEveryQuietFrame) {
    ChipSoundState state;
    const SoundOutput out{&recordMidi, 1};
    // A loud frame sends the first value only when the note is not already on. The quiet frames at
    // 0.1 and 0 each send the second value, so it is sent twice in a row. The first 0.2 starts the
    // note again once. Six frames therefore give four messages, and the note ends on.
    const float loudness[] = {5.0f, 5.0f, 0.1f, 0.0f, 0.2f, 0.2f};
    for (float l : loudness) {
        state.engineLoudness = l;
        playEngineNote(state, out);
    }
    const std::vector<uint32_t> expected = {0x1F5090, 0x5090, 0x5090, 0x1F5090};
    EXPECT_EQ(sentMidi, expected);
    EXPECT_EQ(state.engineNoteOn, 1);

    // A sound flag of 0, or a null send function, each keep every frame silent.
    for (const SoundOutput& silent : {SoundOutput{&recordMidi, 0}, SoundOutput{nullptr, 1}}) {
        sentMidi.clear();
        ChipSoundState quiet;
        for (float l : loudness) {
            quiet.engineLoudness = l;
            playEngineNote(quiet, silent);
        }
        EXPECT_TRUE(sentMidi.empty());
    }
}

TEST_F(ChipDrivesTest, HitSoundAtMostEveryOtherFrameByTheCoresContacts) {
    const SoundOutput out{&recordMidi, 1};
    ChipSoundState state;
    core->modelContactCount = 1;
    core->peakContactImpulse = 150.0f;  // velocity 50
    // The first frame sends drum and cymbal together, and the hold then skips one frame, so five
    // frames give three pairs.
    for (int frame = 0; frame < 5; ++frame) playHitSound(state, world->chips, world->chipCount, out);
    const std::vector<uint32_t> expected = {0x322399, 0x142A99, 0x322399, 0x142A99, 0x322399, 0x142A99};
    EXPECT_EQ(sentMidi, expected) << "frames 0, 2 and 4";

    struct Case {
        const char* what;
        int contacts;
        float impulse;
        uint32_t drum;  // 0: nothing sent
        uint32_t cymbal;
    };
    // The velocity is capped at 127 however hard the hit. The cases mark velocity 2 as silent and
    // velocity 3 as sounding. No contact, or a NaN impulse, sends nothing.
    const Case cases[] = {
        {"loud, capped at 127", 3, 1e6f, 0x7F2399, 0x322A99},
        {"soft: velocity 2", 1, 7.0f, 0, 0},
        {"velocity 3", 1, 8.0f, 0x032399, 0x012A99},
        {"no contact", 0, 500.0f, 0, 0},
        {"not a number", 1, std::nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sentMidi.clear();
        // A fresh state for each case, so no hold left from an earlier call can hold back the
        // sound.
        ChipSoundState fresh;
        core->modelContactCount = c.contacts;
        core->peakContactImpulse = c.impulse;
        playHitSound(fresh, world->chips, world->chipCount, out);
        if (c.drum == 0) {
            EXPECT_TRUE(sentMidi.empty());
        } else {
            EXPECT_EQ(sentMidi, (std::vector<uint32_t>{c.drum, c.cymbal}));
        }
    }

    // Sound off: nothing, and the hold does not count down.
    sentMidi.clear();
    ChipSoundState held;
    held.hitSoundHold = 2;
    core->modelContactCount = 1;
    core->peakContactImpulse = 150.0f;
    // The hold stays at 2, so turning sound back on does not find it already counted down.
    playHitSound(held, world->chips, world->chipCount, SoundOutput{&recordMidi, 0});
    EXPECT_TRUE(sentMidi.empty());
    EXPECT_EQ(held.hitSoundHold, 2);
    // No chips: nothing is read.
    playHitSound(held, world->chips, 0, out);
    EXPECT_TRUE(sentMidi.empty());
}

}  // namespace
