// The byte forms of the game's records and the model state built from a
// world: fields at their offsets, little-endian, every record read back as
// written, and the option codes, flags and wraps a model's chips give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "net/game_records.h"
#include "net/model_state_message.h"
#include "physics/chip.h"
#include "physics/generated_models.h"
#include "physics/world.h"

namespace {

using namespace generated_models;

// Checks the record encoders byte by byte, reads each record back, and checks the model state and
// per-chip records built from small worlds. sameVec compares the bits of each float with memcmp,
// so -0.0 and 0.0 differ and a NaN matches its own bits, which float == could not show. The
// ModelStateTest fixture gives each test a new world; its tests make a core with makeChip and hang
// chips off it with chain. state() trims the buffer to the length buildModelState reports.
// ChipOptionCode runs a table of chip settings through chipStateRecordOf.
bool sameVec(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a.x, &b.x, 4) == 0 && std::memcmp(&a.y, &b.y, 4) == 0 && std::memcmp(&a.z, &b.z, 4) == 0;
}

TEST(GameRecords, FieldsSitAtTheirOffsetsLittleEndian) {
    uint8_t bytes[64];

    RootPositionRecord root;
    // 519 is 0x207, so the index goes out as 07 02 00 00.
    root.index = 512 + 7;
    root.position = Vec3(1.0f, -2.0f, 0.5f);
    // Filling with 0xEE shows any byte the encoder writes past its 16-byte record.
    std::memset(bytes, 0xEE, sizeof bytes);
    encodeRootPosition(root, bytes);
    EXPECT_EQ(bytes[0], 0x07);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(readInt32(bytes + 4), 0x3F800000);  // 1.0f
    EXPECT_EQ(readInt32(bytes + 8), static_cast<int32_t>(0xC0000000u));  // -2.0f
    EXPECT_EQ(bytes[16], 0xEE) << "wrote past the record";

    ChipStateRecord chip;
    chip.rootIndex = 0xABC;
    chip.dir = 0x5;
    chip.color = 0x7FFF;
    chip.type = 33;
    chip.flags = chipFlagReverse;
    chip.option = 200;
    chip.offset[0] = -1;
    chip.offset[1] = 0x1234;
    chip.offset[2] = -32768;
    chip.quaternion[0] = -100;
    chip.quaternion[3] = 100;
    std::memset(bytes, 0xEE, sizeof bytes);
    encodeChipState(chip, bytes);
    // Byte 0 is the low 8 bits of rootIndex. Byte 1 holds dir in its high nibble above the top 4
    // bits of rootIndex, so 5 and 0xA give 0x5A. Then come color as 16 bits and type with
    // chipFlagReverse as bit 7 (33 | 0x80). The option, three 16-bit offsets and four signed
    // quaternion bytes follow; -100 is 0x9C.
    const uint8_t expected[16] = {0xBC, 0x5A, 0xFF, 0x7F, 33 | 0x80, 200, 0xFF, 0xFF,
                                  0x34, 0x12, 0x00, 0x80, 0x9C, 0,    0,    100};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    EXPECT_EQ(bytes[16], 0xEE);

    TargetedImpactRecord impact;
    impact.impact.kind = 2;
    impact.impact.position = Vec3(0, 0, 0);
    impact.impact.power = 1.0f;
    impact.ownerId = 0x01020304;
    std::memset(bytes, 0xEE, sizeof bytes);
    encodeTargetedImpact(impact, bytes);
    // The targeted impact puts kind at 0, position at 4, power at 16 and the owner id at 20, low
    // byte first, 24 bytes in all.
    EXPECT_EQ(readInt32(bytes), 2);
    EXPECT_EQ(readInt32(bytes + 16), 0x3F800000);
    EXPECT_EQ(bytes[20], 0x04);
    EXPECT_EQ(bytes[23], 0x01);
    EXPECT_EQ(bytes[24], 0xEE);

    BulletRecord bullet;
    bullet.range = 2.0f;
    bullet.power = 1.0f;
    std::memset(bytes, 0xEE, sizeof bytes);
    encodeBullet(bullet, bytes);
    // Power sits at 24 and range at 44 of a 52-byte bullet, the last word written as zero.
    EXPECT_EQ(readInt32(bytes + 24), 0x3F800000);
    EXPECT_EQ(readInt32(bytes + 44), 0x40000000);
    EXPECT_EQ(readInt32(bytes + 48), 0) << "the unused word goes out as zeros";
    EXPECT_EQ(bytes[52], 0xEE);

    LocalPlayerStats stats;
    stats.crushes = 3;
    stats.inits = 4;
    stats.resets = 5;
    stats.yForces = 6;
    stats.frameRateWord = (30u << 16) + 29u;
    StatsMessage message;
    encodeStatsMessage(stats, message);
    // The stats message begins with type 100 and the marker word at 2; the counters sit four bytes
    // apart from offset 10.
    EXPECT_EQ(readInt16(message.bytes), 100);
    EXPECT_EQ(static_cast<uint32_t>(readInt32(message.bytes + 2)), 0x3B740000u);
    EXPECT_EQ(readInt32(message.bytes + 10), 3);
    EXPECT_EQ(readInt32(message.bytes + 14), 4);
    EXPECT_EQ(readInt32(message.bytes + 18), 5);
    EXPECT_EQ(readInt32(message.bytes + 22), 6);
    EXPECT_EQ(static_cast<uint32_t>(readInt32(message.bytes + 26)), (30u << 16) + 29u);
}

TEST(GameRecords, EveryRecordReadsBackAsWritten) {
    uint8_t bytes[64];
    const float nan = std::nanf("");

    ChipStateRecord chip;
    // Each field is set at an edge: option 255, offsets at the int16 limits, quaternion bytes at
    // -128 and 127, and both flags set.
    chip.rootIndex = 511;
    chip.dir = 15;
    chip.color = 0x1234;
    chip.type = 35;
    chip.flags = chipFlagSpinning | chipFlagReverse;
    chip.option = 255;
    chip.offset[0] = -32768;
    chip.offset[1] = 32767;
    chip.offset[2] = 0;
    chip.quaternion[0] = -128;
    chip.quaternion[1] = 127;
    chip.quaternion[2] = 0;
    chip.quaternion[3] = -1;
    encodeChipState(chip, bytes);
    const ChipStateRecord c = decodeChipState(bytes);
    EXPECT_EQ(c.rootIndex, chip.rootIndex);
    EXPECT_EQ(c.dir, chip.dir);
    EXPECT_EQ(c.color, chip.color);
    EXPECT_EQ(c.type, chip.type);
    EXPECT_EQ(c.flags, chip.flags);
    EXPECT_EQ(c.option, chip.option);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.offset[k], chip.offset[k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.quaternion[k], chip.quaternion[k]);
    // A chip record must not be taken for a root position record.
    EXPECT_FALSE(isRootPositionRecord(bytes));

    RootPositionRecord root;
    root.index = 1023;
    // -0.0, a tiny float and a huge one check that the position's bits survive; sameVec is needed
    // since -0.0 == 0.0.
    root.position = Vec3(-0.0f, 3.25e-20f, -1e30f);
    encodeRootPosition(root, bytes);
    const RootPositionRecord r = decodeRootPosition(bytes);
    EXPECT_EQ(r.index, 1023);
    EXPECT_TRUE(sameVec(r.position, root.position));
    EXPECT_TRUE(isRootPositionRecord(bytes));

    BulletRecord bullet;
    bullet.startPosition = Vec3(1, 2, 3);
    bullet.velocity = Vec3(-4, 5.5f, nan);
    bullet.power = 250000.0f;
    bullet.splashSize = 0.125f;
    bullet.puffPoint = Vec3(7, 8, 9);
    bullet.range = 600.0f;
    encodeBullet(bullet, bytes);
    const BulletRecord b = decodeBullet(bytes);
    EXPECT_TRUE(sameVec(b.startPosition, bullet.startPosition));
    EXPECT_TRUE(sameVec(b.velocity, bullet.velocity)) << "a NaN keeps its bits";
    EXPECT_EQ(b.power, bullet.power);
    EXPECT_EQ(b.splashSize, bullet.splashSize);
    EXPECT_TRUE(sameVec(b.puffPoint, bullet.puffPoint));
    EXPECT_EQ(b.range, bullet.range);

    TargetedImpactRecord impact;
    impact.impact.kind = -7;
    impact.impact.position = Vec3(10, -20, 30);
    impact.impact.power = 2.5f;
    impact.ownerId = -1;
    encodeTargetedImpact(impact, bytes);
    const TargetedImpactRecord t = decodeTargetedImpact(bytes);
    EXPECT_EQ(t.impact.kind, -7);
    EXPECT_TRUE(sameVec(t.impact.position, impact.impact.position));
    EXPECT_EQ(t.impact.power, 2.5f);
    EXPECT_EQ(t.ownerId, -1);
    // decodeImpact reads the same leading 20 bytes, so the impact part of a targeted impact can be
    // read without the owner.
    const ImpactRecord i = decodeImpact(bytes);
    EXPECT_EQ(i.kind, -7);

    LocalPlayerStats stats;
    stats.arms = 2;
    stats.crushes = -3;
    stats.inits = 0x7FFFFFFF;
    stats.resets = 1;
    stats.yForces = 9;
    stats.frameRateWord = 0xFFFF0001u;
    stats.zero[15] = 0x55;
    // The decoded marker is 0x3B740000 though this test never sets it, and the last byte of the
    // zero block comes back as written, not cleared.
    encodeLocalPlayerStats(stats, bytes);
    const LocalPlayerStats s = decodeLocalPlayerStats(bytes);
    EXPECT_EQ(s.marker, 0x3B740000u);
    EXPECT_EQ(s.arms, 2);
    EXPECT_EQ(s.crushes, -3);
    EXPECT_EQ(s.inits, 0x7FFFFFFF);
    EXPECT_EQ(s.resets, 1);
    EXPECT_EQ(s.yForces, 9);
    EXPECT_EQ(s.frameRateWord, 0xFFFF0001u);
    EXPECT_EQ(s.zero[15], 0x55);
}

// A world with a core and a chain of plain chips north of it.
class ModelStateTest : public ::testing::Test {
protected:
    // Each test gets its own world at a 1/30 s frame, so chips made in one test never reach
    // another.
    void SetUp() override { world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting); }
    Chip* core() { return makeChip(*world, corePanel); }
    Chip* chain(Chip* from, int count) {
        for (int k = 0; k < count; ++k) from = attach(*world, from, north, plainChip);
        return from;
    }
    // Sized to the largest model state, then cut to the byte count buildModelState returns.
    std::vector<uint8_t> state() {
        std::vector<uint8_t> out(maxModelStateBytes);
        out.resize(static_cast<size_t>(buildModelState(*world, out.data())));
        return out;
    }
    std::unique_ptr<PhysicsWorld> world;
};

TEST_F(ModelStateTest, OneRootAndFortyChipsMakeFortyOneRecords) {
    chain(core(), 39);
    const std::vector<uint8_t> bytes = state();
    // 658 = 2 + 16 × 41: a two-byte header of 0, one root record, and 40 chip records for the core
    // plus the 39 chained chips.
    ASSERT_EQ(bytes.size(), 658u);
    EXPECT_EQ(readInt16(bytes.data()), 0);
    const uint8_t* first = bytes.data() + 2;
    ASSERT_TRUE(isRootPositionRecord(first));
    // A root record carries 512 plus the chip number of its root, here 512 for the core at chip 0.
    EXPECT_EQ(decodeRootPosition(first).index, 512);
    EXPECT_TRUE(sameVec(decodeRootPosition(first).position, world->chips[0]->position));
    for (int k = 1; k < 41; ++k) {
        EXPECT_FALSE(isRootPositionRecord(first + 16 * k)) << k;
        // Every chip names root 0, as nothing is cut off.
        EXPECT_EQ(decodeChipState(first + 16 * k).rootIndex, 0) << k;
    }
}

TEST_F(ModelStateTest, AChipCutOffBringsItsRootRecordAndItsChildrenNameIt) {
    chain(core(), 5);
    world->detachChip(world->chips[3]);  // chips 3, 4, 5 now hang from chip 3
    const std::vector<uint8_t> bytes = state();
    // Two root records and six chip records: 2 + 16 × 8 = 130 bytes.
    ASSERT_EQ(bytes.size(), 2u + 16u * 8u);
    const uint8_t* r = bytes.data() + 2;
    // root 0, chips 0 1 2, root 3, chips 3 4 5
    const int rootAt[] = {0, 4};
    EXPECT_EQ(decodeRootPosition(r + 16 * rootAt[0]).index, 512);
    // 515 is 512 + 3, the cut-off chip that now heads its own part.
    EXPECT_EQ(decodeRootPosition(r + 16 * rootAt[1]).index, 515);
    EXPECT_TRUE(sameVec(decodeRootPosition(r + 16 * 4).position, world->chips[3]->position));
    // -1 marks a slot that must hold a root record; the others give the root each chip names.
    const int expectedRoot[] = {-1, 0, 0, 0, -1, 3, 3, 3};
    for (int k = 0; k < 8; ++k) {
        if (expectedRoot[k] < 0) {
            EXPECT_TRUE(isRootPositionRecord(r + 16 * k)) << k;
        } else {
            EXPECT_FALSE(isRootPositionRecord(r + 16 * k)) << k;
            EXPECT_EQ(decodeChipState(r + 16 * k).rootIndex, expectedRoot[k]) << k;
        }
    }
}

// One row of the option table: the chip's type, option, effect, power and ghost going in, and the
// option code and flags expected out.
struct OptionCase {
    const char* what;
    int type;
    float option;
    float effect;
    float power;
    int ghost;
    uint8_t code;
    uint8_t flags;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.what; }

class ChipOptionCode : public ModelStateTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(ChipOptionCode, ByType) {
    const OptionCase& c = GetParam();
    Chip* chip = core();
    chip->type = c.type;
    chip->option = c.option;
    chip->effect = c.effect;
    chip->power = c.power;
    chip->ghost = c.ghost;
    const ChipStateRecord r = chipStateRecordOf(*chip, world->frameTime);
    EXPECT_EQ(r.option, c.code);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.type, c.type);
}

// Jet rows: with option 0 the reverse flag goes with negative power only. With a nonzero option
// the spinning flag is set whatever the sign, and power 1e9 gives 250. For the wheel and rlw rows
// the code is (effect × 6) << 2 | option: 6 << 2 | 2 = 26 and 3 << 2 | 1 = 13. The frame and
// rudder frame give 1 when ghosted, and the trim frame gives 0 when solid despite option 5. A
// plain chip sends its option 3 as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, ChipOptionCode,
    ::testing::Values(OptionCase{"JetBackwards", ChipType::jet, 0, 0, -10000, 0, 125, chipFlagReverse},
                      OptionCase{"JetForwards", ChipType::jet, 0, 0, 2000, 0, 50, 0},
                      OptionCase{"JetOptionSmallPower", ChipType::jet, 1, 0, 1, 0, 5, chipFlagSpinning},
                      OptionCase{"JetOptionPower2000", ChipType::jet, 2, 0, -2000, 0, 25, chipFlagSpinning},
                      OptionCase{"JetOptionHugePower", ChipType::jet, 1, 0, 1e9f, 0, 250, chipFlagSpinning},
                      OptionCase{"WheelEffectAndOption", ChipType::wheel, 2, 1, 0, 0, 26, 0},
                      OptionCase{"RlwEffectAndOption", ChipType::rlw, 1, 0.5f, 0, 0, (3 << 2) | 1, 0},
                      OptionCase{"Arm", ChipType::arm, 50000, 0, 0, 0, 10, 0},
                      OptionCase{"FrameGhost", ChipType::frame, 0, 0, 0, 1, 1, 0},
                      OptionCase{"TrimFrameSolid", ChipType::trimF, 5, 0, 0, 0, 0, 0},
                      OptionCase{"RudderFrameGhost", ChipType::rudderF, 5, 0, 0, 1, 1, 0},
                      OptionCase{"PlainChipOption", ChipType::chip, 3, 0, 0, 0, 3, 0}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.what; });

TEST_F(ModelStateTest, AWheelIsFlaggedSpinningOnlyAboveAThirdOfAHalfTurnPerFrame) {
    Chip* w = attachWheel(*world, core(), west);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->ownLink, nullptr);
    const Vec3 axis = transformVector(w->ownLink->axis, w->orientation);
    // π / (3 × frameTime) is a third of a half turn per frame, about 31.4 rad/s at 1/30 s.
    const float threshold = 3.14159265f / (3.0f * world->frameTime);
    // Spin about the wheel's world axle: |(w.x a.x, w.y a.y, w.z a.z)| is the
    // rate times the length of the squared components.
    const Vec3 sq(axis.x * axis.x, axis.y * axis.y, axis.z * axis.z);
    const float perRate = sq.length();
    // Rates 0.1% under and over the threshold pin down which side of it sets the flag.
    w->angularVelocity = axis * (threshold / perRate * 0.999f);
    EXPECT_EQ(chipStateRecordOf(*w, world->frameTime).flags, 0);
    w->angularVelocity = axis * (threshold / perRate * 1.001f);
    EXPECT_EQ(chipStateRecordOf(*w, world->frameTime).flags, chipFlagSpinning);
    // A wheel without its link never spins to a receiver.
    world->detachChip(w);
    EXPECT_EQ(chipStateRecordOf(*w, world->frameTime).flags, 0);
}

TEST_F(ModelStateTest, ColourOffsetAndTurnAreNarrowedAsTheyTravel) {
    Chip* c = core();
    Chip* d = chain(c, 1);
    // 0xFF8040 narrows to 5 bits a channel: 0xFF >> 3 = 31, 0x80 >> 3 = 16, 0x40 >> 3 = 8.
    d->color = static_cast<float>(0xFF8040);
    EXPECT_EQ(chipStateRecordOf(*d, world->frameTime).color, (31 << 10) | (16 << 5) | 8);
    d->color = std::nanf("");
    EXPECT_EQ(chipStateRecordOf(*d, world->frameTime).color, 0) << "a bad colour is black, not undefined";

    c->position = Vec3();
    // Offsets are hundredths of a unit from the core at the origin: 327.5 gives 32750, -1.239
    // gives -123, and 400 gives 40000, which wraps to -25536.
    d->position = Vec3(327.5f, -1.239f, 400.0f);
    ChipStateRecord r = chipStateRecordOf(*d, world->frameTime);
    EXPECT_EQ(r.offset[0], 32750);
    EXPECT_EQ(r.offset[1], -123) << "truncated toward zero";
    EXPECT_EQ(r.offset[2], 40000 - 65536) << "past 327.67 the offset wraps";
    d->position = c->position + Vec3(std::nanf(""), 0, 0);
    EXPECT_EQ(chipStateRecordOf(*d, world->frameTime).offset[0], 0);

    // Each component is scaled by 100 and truncated to a signed byte: 0.999 gives 99 and -1.0
    // gives -100.
    d->orientationQuat = Quat(0.5f, -0.5f, 0.999f, -1.0f);
    r = chipStateRecordOf(*d, world->frameTime);
    EXPECT_EQ(r.quaternion[0], 50);
    EXPECT_EQ(r.quaternion[1], -50);
    EXPECT_EQ(r.quaternion[2], 99);
    EXPECT_EQ(r.quaternion[3], -100);
}

TEST_F(ModelStateTest, ACowlTakesItsTurnFromItsMatrix) {
    Chip* c = core();
    Chip* cowlChip = attach(*world, c, east, cowl);
    // The matrix turns a quarter about y; the quaternion says nothing.
    cowlChip->orientation = Quat::toMat4(Quat(0, 0.70710678f, 0, 0.70710678f));
    cowlChip->orientationQuat = Quat(0, 0, 0, 1);
    const ChipStateRecord r = chipStateRecordOf(*cowlChip, world->frameTime);
    // 0.7071 × 100 truncates to 70; q and -q give the same turn, so only the magnitudes and a
    // shared sign are checked.
    EXPECT_EQ(std::abs(r.quaternion[1]), 70);
    EXPECT_EQ(std::abs(r.quaternion[3]), 70);
    EXPECT_EQ(r.quaternion[1] * r.quaternion[3] > 0, true);
    EXPECT_EQ(r.quaternion[0], 0);
    EXPECT_EQ(r.quaternion[2], 0);
    // Any other chip sends its quaternion as it is.
    Chip* plain = chain(c, 1);
    plain->orientation = cowlChip->orientation;
    plain->orientationQuat = Quat(0, 0, 0, 1);
    // The plain chip's identity quaternion wins over its quarter-turn matrix.
    EXPECT_EQ(chipStateRecordOf(*plain, world->frameTime).quaternion[1], 0);
}

}  // namespace
