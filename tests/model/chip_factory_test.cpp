/*
 * Checks the chip factory against tables of expected bodies. createChip must give each type its
 * shape, size, mesh kind, mass, surface coefficients, shadow flag, collision points and start
 * pose, and applyChipOption must reshape a made chip by type and option value. Other cases cover
 * arm counting and charge, and refusal of non-chip types, a full world and a full table.
 * createChip fills chipTable at chipTableCount and leaves the count alone, so each test sets the
 * count itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/chip_factory.h"
#include "model_test_world.h"

namespace {

// Expected createChip result for one type; mass is checked to a relative tolerance of 1e-5.
struct TypeCase {
    const char* name;
    int type;
    int shape;
    Vec3 size;
    int meshKind;
    float mass;
    float coefficients[5];
    int noShadow;
};

const float pi = 3.14159265f;

// The shape 1 masses are written as products: the holder is 1000·π·0.15²·0.6 ≈ 42.41, and WHEEL,
// RLW and JET are 1300·π·0.09·0.1 ≈ 36.76. COWL's mass of 0 also makes its tolerance 0, so it must
// match exactly.
const TypeCase typeCases[] = {
    {"CORE", ChipType::core, 0, {0.6f, 0.1f, 0.6f}, 0, 25.2f, {0.2f, 0.3f, 0.2f, 0, 1.0f}, 0},
    {"CHIP", ChipType::chip, 0, {0.6f, 0.1f, 0.6f}, 1, 25.2f, {0.2f, 0.3f, 0.2f, 0, 1.0f}, 0},
    {"RUDDER", ChipType::rudder, 0, {0.6f, 0.1f, 0.6f}, 4, 25.2f, {0.2f, 0.3f, 0.2f, 0, 1.0f}, 0},
    {"TRIM", ChipType::trim, 0, {0.6f, 0.1f, 0.6f}, 5, 25.2f, {0.2f, 0.3f, 0.2f, 0, 1.0f}, 0},
    {"WEIGHT", ChipType::weight, 0, {0.6f, 0.1f, 0.6f}, 21, 100.8f, {0.1f, 2.2f, 1.0f, 0, 1.0f}, 0},
    {"COWL", ChipType::cowl, 0, {0.6f, 0.1f, 0.6f}, 23, 0.0f, {0.2f, 0, 0, 0, 0}, 0},
    {"FRAME", ChipType::frame, 0, {0.6f, 0.05f, 0.6f}, 7, 12.6f, {0.1f, 0.8f, 0.6f, 0, 0}, 1},
    {"RUDDERF", ChipType::rudderF, 0, {0.6f, 0.05f, 0.6f}, 16, 12.6f, {0.1f, 0.8f, 0.6f, 0, 0}, 1},
    {"TRIMF", ChipType::trimF, 0, {0.6f, 0.05f, 0.6f}, 17, 12.6f, {0.1f, 0.8f, 0.6f, 0, 0}, 1},
    {"holder", ChipType::wheelHolder, 1, {0.3f, 0.6f, 0.3f}, 6, 1000 * pi * 0.15f * 0.15f * 0.6f,
     {0.2f, 0.3f, 0.2f, 0, 0}, 0},
    {"WHEEL", ChipType::wheel, 1, {0.6f, 0.1f, 0.6f}, 2, 1300 * pi * 0.09f * 0.1f, {0.01f, 1.5f, 0.9f, 0, 0.05f}, 0},
    {"RLW", ChipType::rlw, 1, {0.6f, 0.1f, 0.6f}, 3, 1300 * pi * 0.09f * 0.1f, {0.01f, 1.5f, 0.9f, 0, 0.05f}, 0},
    {"JET", ChipType::jet, 1, {0.6f, 0.1f, 0.6f}, 10, 1300 * pi * 0.09f * 0.1f, {0.2f, 0.3f, 0.1f, 0, 0}, 0},
    {"ARM", ChipType::arm, 0, {0.6f, 0.1f, 0.6f}, 30, 50.4f, {0.2f, 0.8f, 0.6f, 0, 0.7f}, 0},
};

class ChipFactoryTest : public ModelTest {};

}  // namespace

TEST_F(ChipFactoryTest, EachTypeGetsItsBodyMeshMassAndSurface) {
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE(c.name);
        // The count puts each row's chip in slot 0 as checked below, and the emptied world gives
        // every row the same start.
        chipTableCount = 0;
        physicsWorld->removeAllChips();
        Chip* made = createChip(c.type, ChipDir::east);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(chipTable[0], made);
        EXPECT_EQ(chipTableCount, 0);  // the reader counts it
        EXPECT_EQ(made->type, c.type);
        EXPECT_EQ(made->shape, c.shape);
        EXPECT_FLOAT_EQ(made->size.x, c.size.x);
        EXPECT_FLOAT_EQ(made->size.y, c.size.y);
        EXPECT_FLOAT_EQ(made->size.z, c.size.z);
        EXPECT_EQ(made->meshKind, c.meshKind);
        EXPECT_NEAR(made->mass, c.mass, c.mass * 1e-5f);
        for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(made->surfaceCoefficients[k], c.coefficients[k]) << k;
        EXPECT_EQ(made->noShadow, c.noShadow);
        // Shape 0 gets 9 collision points, shape 1 gets 13.
        EXPECT_EQ(made->collisionPoints.count, c.shape == 0 ? 9 : 13);
        // A core ignores the direction passed in and starts at (0, 5, 0); other types keep
        // ChipDir::east and start at height 0.
        if (c.type == ChipType::core) {
            EXPECT_EQ(made->dir, 0);  // a core has no direction, whatever the caller says
            EXPECT_EQ(made->position.x, 0.0f);
            EXPECT_EQ(made->position.y, 5.0f);
            EXPECT_EQ(made->position.z, 0.0f);
        } else {
            EXPECT_EQ(made->dir, ChipDir::east);
            EXPECT_EQ(made->position.y, 0.0f);
        }
    }
}

TEST_F(ChipFactoryTest, ArmsCountIntoTheWorldAndThePlayerStatistics) {
    // The counter starts at 4 so the test shows the two arms adding to it (4 → 6) while the plain
    // chip between them does not.
    int arms = 4;
    modelHooks.localArmsCounter = &arms;
    ASSERT_NE(createChip(ChipType::arm, 0), nullptr);
    chipTableCount = 1;
    ASSERT_NE(createChip(ChipType::chip, 0), nullptr);
    chipTableCount = 2;
    ASSERT_NE(createChip(ChipType::arm, 0), nullptr);
    EXPECT_EQ(arms, 6);
    EXPECT_EQ(physicsWorld->armChipCount, 2);
    EXPECT_FLOAT_EQ(chipTable[0]->armMaxCharge, 250000.0f);
}

TEST_F(ChipFactoryTest, RefusesWhenTheWorldIsFullOrTheTypeIsNotAChip) {
    // ball and type 36 are refused before any body exists, so the world's count stays 0.
    EXPECT_EQ(createChip(ChipType::ball, 0), nullptr);
    EXPECT_EQ(createChip(36, 0), nullptr);
    EXPECT_EQ(physicsWorld->chipCount, 0);
    // The world is filled to maxWorldChips with plain bodies; the arm must then be refused without
    // writing slot 7 or counting as an arm.
    for (int i = 0; i < maxWorldChips; ++i) ASSERT_NE(physicsWorld->addChip(0, 0, 1, 1, 1, 0, 0, 0), nullptr);
    chipTableCount = 7;
    EXPECT_EQ(createChip(ChipType::arm, 0), nullptr);
    EXPECT_EQ(chipTable[7], nullptr);
    EXPECT_EQ(physicsWorld->armChipCount, 0);
    // Nor may the table itself overflow.
    physicsWorld->removeAllChips();
    // With the world empty again, only the full table can cause the refusal, and no body may be
    // left behind.
    chipTableCount = chipTableCapacity;
    EXPECT_EQ(createChip(ChipType::chip, 0), nullptr);
    EXPECT_EQ(physicsWorld->chipCount, 0);
}

namespace {

// Expected state after applyChipOption; only the first three surface coefficients are checked.
struct OptionCase {
    const char* name;
    int type;
    float option;
    int shape;
    Vec3 size;
    float coefficients[3];
    int ghost;
    int noShadow;
};

// Wheel options 1 and 2 keep width² × thickness at 0.036 (0.6²·0.1, 0.9²·0.0444, 1.2²·0.025),
// while 1.5 and 3 keep the default body. Option 1 makes FRAME, RUDDERF and TRIMF ghosts. COWL 1
// removes the cowl's shadow, and COWL 2 gives it shape 1.
const OptionCase optionCases[] = {
    {"WHEEL 1", ChipType::wheel, 1.0f, 1, {0.9f, 0.044444446f, 0.9f}, {0, 1.0f, 0.9f}, 0, 0},
    {"WHEEL 2", ChipType::wheel, 2.0f, 1, {1.2f, 0.025f, 1.2f}, {0, 1.0f, 0.9f}, 0, 0},
    {"WHEEL 1.5", ChipType::wheel, 1.5f, 1, {0.6f, 0.1f, 0.6f}, {0, 1.0f, 0.9f}, 0, 0},
    {"WHEEL 3", ChipType::wheel, 3.0f, 1, {0.6f, 0.1f, 0.6f}, {0, 1.0f, 0.9f}, 0, 0},
    {"RLW 2", ChipType::rlw, 2.0f, 1, {1.2f, 0.025f, 1.2f}, {0, 1.0f, 0.9f}, 0, 0},
    {"FRAME 1", ChipType::frame, 1.0f, 0, {0.6f, 0.05f, 0.6f}, {0.1f, 0.8f, 0.6f}, 1, 1},
    {"FRAME 2", ChipType::frame, 2.0f, 0, {0.6f, 0.05f, 0.6f}, {0.1f, 0.8f, 0.6f}, 0, 1},
    {"RUDDERF 1", ChipType::rudderF, 1.0f, 0, {0.6f, 0.05f, 0.6f}, {0.1f, 0.8f, 0.6f}, 1, 1},
    {"TRIMF 1", ChipType::trimF, 1.0f, 0, {0.6f, 0.05f, 0.6f}, {0.1f, 0.8f, 0.6f}, 1, 1},
    {"CHIP 1", ChipType::chip, 1.0f, 0, {0.6f, 0.1f, 0.6f}, {0.2f, 0.3f, 0.2f}, 0, 0},
    {"JET 1", ChipType::jet, 1.0f, 1, {0.6f, 0.1f, 0.6f}, {0.2f, 0.3f, 0.1f}, 0, 0},
    {"COWL 1", ChipType::cowl, 1.0f, 0, {0.6f, 0.1f, 0.6f}, {0.2f, 0, 0}, 0, 1},
    {"COWL 2", ChipType::cowl, 2.0f, 1, {0.6f, 0.1f, 0.6f}, {0.2f, 0, 0}, 0, 0},
    {"COWL 3", ChipType::cowl, 3.0f, 0, {0.6f, 0.1f, 0.6f}, {0.2f, 0, 0}, 0, 0},
};

}  // namespace

TEST_F(ChipFactoryTest, OptionChangesTheBodyByType) {
    for (const OptionCase& c : optionCases) {
        SCOPED_TRACE(c.name);
        physicsWorld->removeAllChips();
        Chip* made = createChip(c.type, ChipDir::north);
        ASSERT_NE(made, nullptr);
        // The count afterwards shows whether applyChipOption rebuilt the contact points (13) or
        // left them (6).
        made->contactPoints.count = 6;  // as the reader leaves a joined panel
        applyChipOption(made, c.option);
        EXPECT_EQ(made->option, c.option);
        EXPECT_EQ(made->shape, c.shape);
        EXPECT_FLOAT_EQ(made->size.x, c.size.x);
        EXPECT_FLOAT_EQ(made->size.y, c.size.y);
        EXPECT_FLOAT_EQ(made->size.z, c.size.z);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(made->surfaceCoefficients[k], c.coefficients[k]) << k;
        EXPECT_EQ(made->ghost, c.ghost);
        EXPECT_EQ(made->noShadow, c.noShadow);
        // Rebuilt means ending at shape 1 on any type but JET. This includes WHEEL 1.5 and 3,
        // whose size is unchanged, and COWL 2, whose shape changes.
        const bool remade = c.shape == 1 && (c.type != ChipType::jet);
        if (remade) {
            // A re-made disc tests every point of its new rim.
            EXPECT_EQ(made->contactPoints.count, 13);
            EXPECT_EQ(made->builtContactPoints.count, 13);
            // The first rim point sits at half the width, e.g. 0.45 for WHEEL 1 and 0.3 for COWL
            // 2.
            EXPECT_FLOAT_EQ(made->contactPoints.points[0].x, c.size.x / 2);
        } else {
            EXPECT_EQ(made->contactPoints.count, 6);
        }
    }
}

TEST_F(ChipFactoryTest, ArmOptionIsItsFullCharge) {
    Chip* arm = createChip(ChipType::arm, 0);
    ASSERT_NE(arm, nullptr);
    // The option replaces the default 250000 charge checked in the arm counting test.
    applyChipOption(arm, 90000.0f);
    EXPECT_EQ(arm->armMaxCharge, 90000.0f);
    EXPECT_EQ(arm->option, 90000.0f);
}
