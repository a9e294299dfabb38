// Jet flames and muzzle flashes on the recording device: which chips burn,
// how long, the turn of a negative power, the frozen power of a cut-off
// piece, the states around them, and one random number per flame drawn.

#include <gtest/gtest.h>

#include <cmath>

#include "common/game_random.h"
#include "effect_test_scene.h"
#include "render/chip_flames.h"

namespace {

using namespace effect_test;

// The mesh kind given to every jet chip in these tests; the rows named gun use kind 30 with type
// arm.
constexpr int jetMeshKind = 10;

// One table row: the chip's settings, whether the context's jet rule is on, and the draw expected
// from drawChipFlame.
struct FlameCase {
    const char* name;
    int type;
    int meshKind;
    float power;
    float option;
    float armCharge;
    bool jetRule;
    int mesh;          // the mesh drawn, or -1 for none
    float yScale;      // jet flames: the length along the chip's y (signed)
};

TEST(ChipFlame, WhichChipsBurnAndHowLong) {
    // Jet power 1000 expects length 0.5 and 5000 expects 2.5, but 20000 also expects 2.5, so the
    // length stops at a ceiling; -1000 gives -0.5, a flame turned the other way. The gun draws at
    // arm charge 0.1 but not at 0.2, and with the jet rule off it draws even at -5000.
    const FlameCase cases[] = {
        {"jet 1000", ChipType::jet, jetMeshKind, 1000.0f, 0.0f, 0.0f, true, fire, 0.5f},
        {"jet 5000", ChipType::jet, jetMeshKind, 5000.0f, 0.0f, 0.0f, true, fire, 2.5f},
        {"jet 20000", ChipType::jet, jetMeshKind, 20000.0f, 0.0f, 0.0f, true, fire, 2.5f},
        {"jet -1000 turned", ChipType::jet, jetMeshKind, -1000.0f, 0.0f, 0.0f, true, fire, -0.5f},
        {"jet off", ChipType::jet, jetMeshKind, 0.0f, 0.0f, 0.0f, true, -1, 0.0f},
        {"jet option 1", ChipType::jet, jetMeshKind, 1000.0f, 1.0f, 0.0f, true, -1, 0.0f},
        {"jet option 2", ChipType::jet, jetMeshKind, 1000.0f, 2.0f, 0.0f, true, -1, 0.0f},
        {"jet rule off", ChipType::jet, jetMeshKind, 1000.0f, 0.0f, 0.0f, false, -1, 0.0f},
        {"gun on its shot frame", ChipType::arm, 30, 1.0f, 0.0f, 0.1f, true, fire2, 0.0f},
        {"gun, jet rule off", ChipType::arm, 30, 1.0f, 0.0f, -5000.0f, false, fire2, 0.0f},
        {"gun charging", ChipType::arm, 30, 1.0f, 0.0f, 0.2f, true, -1, 0.0f},
        {"gun without power", ChipType::arm, 30, 0.0f, 0.0f, 0.0f, true, -1, 0.0f},
    };
    for (const FlameCase& c : cases) {
        Scene scene;
        scene.context.jetRule = c.jetRule;
        Chip* chip = scene.addChip(ChipShape::disc, Vec3());
        chip->type = c.type;
        chip->meshKind = c.meshKind;
        chip->power = c.power;
        chip->option = c.option;
        chip->armCharge = c.armCharge;
        // Fixed for every row; it sets the gun flash size that the z-row check below traces.
        chip->armMaxCharge = 250000.0f;
        // Clearing the scene's setup calls lets calls[0] and calls[6] index from drawChipFlame's
        // own first call.
        scene.recording().clearLog();
        drawChipFlame(scene.context, *chip);
        RecordingRenderDevice& device = scene.recording();
        // The additive states come first, drawn or not; inverse source
        // alpha is put back last.
        ASSERT_GE(device.calls.size(), 8u) << c.name;
        EXPECT_EQ(device.calls[0], CallRecord::renderState(D3DRS_LIGHTING, 1)) << c.name;
        EXPECT_EQ(device.calls[6], CallRecord::renderState(D3DRS_DESTBLEND, D3DBLEND_ONE)) << c.name;
        EXPECT_EQ(device.calls.back(), CallRecord::renderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)) << c.name;
        // Undrawn rows stop after the state checks, because the states are set and put back even
        // when nothing is drawn.
        if (c.mesh < 0) {
            EXPECT_TRUE(device.draws.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(device.draws.size(), 1u) << c.name;
        const DrawRecord& draw = device.draws[0];
        EXPECT_EQ(scene.meshOf(draw), c.mesh) << c.name;
        EXPECT_EQ(draw.state.renderStates[D3DRS_ZWRITEENABLE], 0u);
        EXPECT_EQ(draw.state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
        EXPECT_EQ(draw.state.renderStates[D3DRS_SRCBLEND], static_cast<uint32_t>(D3DBLEND_SRCALPHA));
        // The world matrix is 16 floats: index 5 is the y row's y, 8 to 10 the z row, and 12 to 14
        // the translation.
        const float* world = draw.state.transforms[D3DTS_WORLD];
        if (c.mesh == fire) {
            // Unturned chip at the origin: the flame's y row is (0, ±length, 0)
            // and it starts 0.32 below the chip, along the flame.
            EXPECT_NEAR(world[5], c.yScale, 1e-5f) << c.name;
            // For length 2.5 the start is at -0.8, and for the turned -0.5 it is at +0.16, so the
            // start follows the flame's direction.
            EXPECT_NEAR(world[13], -0.32f * c.yScale, 1e-5f) << c.name;
        } else {
            // √(250,000 × 0.000008) = √2 deep along z, 0.3 of it ahead.
            const float s = std::sqrt(2.0f);
            EXPECT_NEAR(std::hypot(world[8], world[9], world[10]), 2.0f * s, 1e-4f) << c.name;
            EXPECT_NEAR(world[14], 0.3f * 2.0f * s, 1e-4f) << c.name;
        }
    }
}

TEST(ChipFlame, PieceCutOffTheModelBurnsWithItsFrozenPower) {
    struct Case {
        int detachState;
        bool firstModel;
        float length;
    } cases[] = {{1, false, 1.5f}, {2, false, 1.5f}, {0, false, 0.5f}, {1, true, 0.5f}};
    for (const Case& c : cases) {
        Scene scene;
        Chip* core = scene.addChip(ChipShape::panel, Vec3());
        Chip* jet = scene.addChip(ChipShape::disc, Vec3());
        jet->meshKind = jetMeshKind;
        jet->type = ChipType::jet;
        jet->power = 1000.0f;
        jet->detachedPower = -3000.0f;
        // The root is the core in the firstModel rows and the jet itself otherwise, and the detach
        // state is set on that root.
        jet->root = c.firstModel ? core : jet;
        jet->root->detachState = c.detachState;
        EXPECT_FLOAT_EQ(jetFlameLength(*jet), c.length) << "detach " << c.detachState << " first " << c.firstModel;
    }
}

TEST(ChipFlame, EveryFlameDrawnTakesOneRandomNumber) {
    Scene scene;
    for (int i = 0; i < 6; ++i) {
        Chip* chip = scene.addChip(ChipShape::disc, Vec3(static_cast<float>(i), 0.0f, 0.0f));
        // Even chips are jets and odd chips are guns; only chips 0 to 3 have power, so two jets
        // and two guns burn.
        chip->type = i % 2 ? ChipType::arm : ChipType::jet;
        chip->meshKind = i % 2 ? 30 : jetMeshKind;
        chip->power = i < 4 ? 1000.0f : 0.0f;  // the last two have no flame
        chip->armMaxCharge = 250000.0f;
    }
    gameSrand(0);
    for (int i = 0; i < scene.world.chipCount; ++i) drawChipFlame(scene.context, *scene.world.chips[i]);
    EXPECT_EQ(scene.recording().draws.size(), 4u);
    const uint32_t after = gameRandState();
    // Reseeding and calling gameRand four times must reach the same state, which means one number
    // for each drawn flame and none for the unpowered ones.
    gameSrand(0);
    for (int i = 0; i < 4; ++i) gameRand();
    EXPECT_EQ(after, gameRandState());
    // A flame without its mesh still takes its number.
    scene.context.fire = nullptr;
    scene.context.fire2 = nullptr;
    gameSrand(0);
    for (int i = 0; i < scene.world.chipCount; ++i) drawChipFlame(scene.context, *scene.world.chips[i]);
    EXPECT_EQ(after, gameRandState());
}

TEST(DrawFlame, KindsSizesAndTheJetRule) {
    struct Case {
        int kind;
        float size;
        bool jetRule;
        int mesh;
    } cases[] = {{0, 1.0f, true, fire},   {0, -1.0f, true, fire},   {0, 1.0f, false, -1}, {1, 1.0f, false, fire2},
                 {1, 0.0f, true, -1},     {2, 1.0f, true, -1},      {0, NAN, true, -1},   {1, INFINITY, true, -1}};
    for (const Case& c : cases) {
        Scene scene;
        scene.context.jetRule = c.jetRule;
        scene.recording().clearLog();
        Mat4 placed = Mat4::translated(Mat4(), Vec3(5.0f, 0.0f, 0.0f));
        drawFlame(scene.context, c.kind, placed, c.size, 0);
        RecordingRenderDevice& device = scene.recording();
        EXPECT_EQ(device.calls.back(), CallRecord::renderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
        if (c.mesh < 0) {
            EXPECT_TRUE(device.draws.empty()) << "kind " << c.kind << " size " << c.size;
            continue;
        }
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_EQ(scene.meshOf(device.draws[0]), c.mesh);
        const float* world = device.draws[0].state.transforms[D3DTS_WORLD];
        EXPECT_FLOAT_EQ(world[12], 5.0f);  // placed by the matrix
        // A negative size mirrors the jet flame along its axis.
        if (c.kind == 0) {
            EXPECT_FLOAT_EQ(world[5], c.size);
        }
    }
}

}  // namespace
