// The rules and the three restarts on the started game (harness): where the
// cores end up, which random numbers come next, what the scripts hear.

#include <cmath>
#include <string>

#include "app/menu_marks.h"
#include "app/simulation_restarts.h"
#include "common/game_random.h"
#include "common/regulation_flags.h"
#include "harness/game_start_harness.h"
#include "model/chip_factory.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "model/course_state.h"
#include "model/model_reader.h"
#include "render/camera_state.h"
#include "script/model_script.h"

namespace {

// Compares each entry of regulationRules with one expected table in display order; the byte
// offsets show that memory order differs there, with script at byte 5 and ccd at byte 6.
TEST(RegulationRules, OneTableNamesEveryRuleInDisplayOrder) {
    struct Expected {
        const char* name;
        char letter;
        int menuId;
        int key;
        int byteOffset;  // memory order: script before ccd
    };
    const Expected table[] = {
        {"gravity", 'G', 40028, 1, 0}, {"airResistance", 'A', 40024, 2, 1}, {"wheelTorque", 'T', 40027, 3, 2},
        {"jet", 'J', 40026, 4, 3},     {"unbreakable", 'U', 40023, 5, 4},   {"ccd", 'C', 40043, 6, 6},
        {"script", 'S', 40036, 7, 5},
    };
    // Seven one-byte rules and no padding, so each member pointer can be checked against a raw
    // byte address.
    ASSERT_EQ(sizeof(RegulationFlags), 7u);
    RegulationFlags flags;
    auto* bytes = reinterpret_cast<uint8_t*>(&flags);
    for (int i = 0; i < regulationRuleCount; ++i) {
        SCOPED_TRACE(table[i].name);
        const RegulationRule& rule = regulationRules[i];
        EXPECT_STREQ(rule.name, table[i].name);
        EXPECT_EQ(rule.letter, table[i].letter);
        EXPECT_EQ(rule.menuId, table[i].menuId);
        EXPECT_EQ(rule.key, table[i].key);
        // Resolves the member pointer on a local instance and compares addresses, so a rule bound
        // to the wrong field fails even when the values agree.
        EXPECT_EQ(&(flags.*rule.field), bytes + table[i].byteOffset);
        EXPECT_EQ(findRegulationRule(table[i].name), &rule);
        // Adding 32 turns an ASCII capital into its lower-case letter, e.g. 'G' + 32 is 'g', so
        // lookup by letter must accept lower case.
        EXPECT_EQ(findRegulationRuleByLetter(static_cast<char>(table[i].letter + 32)), &rule);
    }
    // Name lookup is case-sensitive: "Gravity" finds nothing though "gravity" does.
    EXPECT_EQ(findRegulationRule("Gravity"), nullptr);
    EXPECT_EQ(findRegulationRuleByLetter('X'), nullptr);
}

// Runs the full start-up from the harness root and requires the first chip to be a core, which
// core() dereferences without a check.
class RestartTest : public GameStartHarness {
protected:
    void SetUp() override {
        GameStartHarness::SetUp();
        std::filesystem::current_path(root);
        ASSERT_EQ(start(), S_OK) << errorBox.lastText;
        ASSERT_GT(chipTableCount, 0);
        ASSERT_EQ(chipTable[0]->type, ChipType::core);
    }
    // The start-up loads "Land.x"; these cases need the world without one.
    void dropLand() {
        // Returns early when no land is loaded, so a second call does nothing.
        if (!physicsWorld->land) return;
        // The land is released before it is deleted, and the pointer is cleared so the world never
        // keeps a dangling one.
        physicsWorld->land->release();
        delete physicsWorld->land;
        physicsWorld->land = nullptr;
    }
    Chip& core() { return *chipTable[0]; }
};

// Clearing the gravity rule must zero gravity.y as soon as syncOptionMenu runs, and setting it
// back must restore -9.807.
TEST_F(RestartTest, TheGravityRuleActsAtOnceAndEveryRuleShowsInTheMenu) {
    regulationFlags.gravity = 0;
    regulationFlags.ccd = 0;
    syncOptionMenu();
    EXPECT_EQ(physicsWorld->gravity.y, 0.0f);
    for (const RegulationRule& rule : regulationRules) {
        // A menu item counts as checked only when its flag byte is exactly 1; ccd set to 0 makes
        // at least two items unchecked.
        EXPECT_EQ(menuItemChecked(rule.menuId), regulationFlags.*rule.field == 1) << rule.name;
    }
    regulationFlags.gravity = 1;
    syncOptionMenu();
    EXPECT_EQ(physicsWorld->gravity.y, -9.807f);
}

TEST_F(RestartTest, LinkBreakingFollowsTheUnbreakableRuleOnceTheGraceIsOver) {
    struct Case {
        int grace;
        uint8_t unbreakable;
        uint8_t breaking;
    };
    // A grace of 90 or 0 keeps breaking off whatever the rule; only a grace of -1 lets the rule
    // decide, giving breaking 1 when unbreakable is 0 and 0 when it is 1.
    for (Case c : {Case{90, 0, 0}, Case{0, 0, 0}, Case{-1, 0, 1}, Case{-1, 1, 0}}) {
        linkBreakGrace = c.grace;
        regulationFlags.unbreakable = c.unbreakable;
        syncOptionMenu();
        EXPECT_EQ(physicsWorld->linkBreaking, c.breaking) << c.grace << " " << int(c.unbreakable);
    }
}

TEST_F(RestartTest, WithoutAirResistanceABallInTheWaterSinks) {
    dropLand();
    // Runs twice on a fresh object list, first with the rule on, then off, so both balls start
    // from the same state.
    for (uint8_t rule : {uint8_t(1), uint8_t(0)}) {
        regulationFlags.airResistance = rule;
        physicsWorld->removeAllObjects();
        Chip* ball = physicsWorld->addObject(3, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
        ASSERT_NE(ball, nullptr);
        ball->position = Vec3{100.0f, -2.0f, 100.0f};
        // After 30 steps from y = -2 the ball must rise above -2 with the rule on, or fall below
        // -5 with it off.
        for (int i = 0; i < 30; ++i) physicsWorld->step(false);
        if (rule == 1) {
            EXPECT_GT(ball->position.y, -2.0f) << "a light ball floats up";
        } else {
            EXPECT_LT(ball->position.y, -5.0f) << "nothing holds it up";
        }
    }
    // The hook must be set once start-up has run.
    EXPECT_TRUE(readAirResistanceRule != nullptr);
}

// Parameter of RestartPlaceTest: which restart runs and whether the core must keep its x and z.
struct PlaceCase {
    const char* what;
    int restart;  // 0 restartModelAt (30, -40), 1 initSimulation keepPlace 0, 2 initSimulation keepPlace 1
    bool keepsXZ;
};

class RestartPlaceTest : public RestartTest, public ::testing::WithParamInterface<PlaceCase> {};

// Without a land the reset's lift is the only height.
TEST_P(RestartPlaceTest, WithoutALandCoresStayOrGoToTheOrigin) {
    // Even restartModelAt with (30, -40) leaves x and z at 7 and -9 here; only initSimulation with
    // keepPlace 0 moves the core to the origin.
    dropLand();
    const PlaceCase& c = GetParam();
    core().position = Vec3{7.0f, 3.0f, -9.0f};
    core().crushed = 1;
    // Two draws move the generator on, so matching the seed-0 sequence afterwards proves the
    // restart reseeded it.
    gameRand();
    gameRand();
    switch (c.restart) {
        case 0: restartModelAt(30.0f, -40.0f, 0.0f); break;
        case 1: initSimulation(0.0f, 0); break;
        default: initSimulation(0.0f, 1); break;
    }
    if (c.keepsXZ) {
        EXPECT_EQ(core().position.x, 7.0f);
        EXPECT_EQ(core().position.z, -9.0f);
    } else {
        EXPECT_NEAR(core().position.x, 0.0f, 1e-4f);
        EXPECT_NEAR(core().position.z, 0.0f, 1e-4f);
    }
    // Only initSimulation with keepPlace 1 keeps crushed at 1; the other two restarts clear it.
    EXPECT_EQ(core().crushed, c.restart == 2 ? 1 : 0);
    // No script of the start-up model draws: the next draw is the first of
    // the restarted sequence.
    int next = gameRand();
    // Reseeding with 0 and drawing once gives the sequence's first value, which must equal the
    // draw taken just after the restart.
    gameSrand(0);
    EXPECT_EQ(next, gameRand());
}

// The name generator gives each instance its case's what string as its test name.
INSTANTIATE_TEST_SUITE_P(Restarts, RestartPlaceTest,
                         ::testing::Values(PlaceCase{"RestartAtKeepsXZ", 0, true},
                                           PlaceCase{"InitGoesToOrigin", 1, false},
                                           PlaceCase{"InitKeepPlace", 2, true}),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.what); });

// Each restart must zero the countdown; restartModelAt leaves targetChip at 3 while the other two
// reset it to 0.
TEST_F(RestartTest, EveryRestartEndsTheCountdownAndTwoGiveTheCameraBackToTheCore) {
    struct Case {
        const char* what;
        void (*restart)();
        int targetChipAfter;
    };
    const Case cases[] = {
        {"restartModelAt", [] { restartModelAt(0.0f, 0.0f, 0.0f); }, 3},
        {"resetSimulation", [] { resetSimulation(1.0f, 0.0f); }, 0},
        {"initSimulation", [] { initSimulation(0.0f, 1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCountdown = 40;
        cameraState.targetChip = 3;
        c.restart();
        EXPECT_EQ(startCountdown, 0);
        EXPECT_EQ(cameraState.targetChip, c.targetChipAfter);
    }
    // Leaves the camera on the core after the last case.
    cameraState.targetChip = 0;
}

// The draw after resetSimulation is the second of the seed-0 sequence, so a reset keeps the
// generator going where it was.
TEST_F(RestartTest, ResetKeepsTheRandomSequenceAndSetsTheHeight) {
    gameSrand(0);
    int first = gameRand();
    int second = gameRand();
    gameSrand(0);
    EXPECT_EQ(gameRand(), first);
    resetSimulation(12.0f, 0.0f);
    EXPECT_EQ(gameRand(), second);
}

// initSimulation must remove the added object and zero the wind, and a Lua block that fails must
// leave modelScriptState null.
TEST_F(RestartTest, InitClearsWindAndObjectsAndAFailedLuaBlockGetsNoState) {
    windVelocity = Vec3{1.0f, 2.0f, 3.0f};
    ASSERT_NE(physicsWorld->addObject(3, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0, 0, 0), nullptr);
    modelScriptKind = ScriptKind::lua;
    // An empty script text makes the Lua block fail.
    modelScriptText[0] = '\0';
    initSimulation(0.0f, 1);
    EXPECT_EQ(physicsWorld->objectCount, 0);
    EXPECT_EQ(windVelocity.x, 0.0f);
    EXPECT_EQ(modelScriptState, nullptr);
}

}  // namespace
