// The scenario's rings (set, read back, inside and crossing tests) and
// growing the model with _ADDCHIP.

#include <cmath>
#include <string>

#include "scenario_api_test_world.h"

namespace {

// ---- Rings ---------------------------------------------------------------------

TEST_F(ScenarioApiTest, RingsResetToHiddenBlueAtTheOriginWithRadiusTen) {
    // Ring 7 gets values unlike the defaults first, so the reset below is seen to overwrite a
    // changed ring rather than just reading fresh defaults.
    run("_SETRINGSTATE(7, 2) _SETRING(7, 1, 2, 3, 4, 5, 6, 7) _SETRINGCOLOR(7, 1, 1, 1)");
    // _GETRING gives back the seven numbers in the order _SETRING took them, separated by spaces.
    EXPECT_EQ(results("_GETRING(7)"), "1 2 3 4 5 6 7");
    resetRings();
    // Ring 0, the changed ring 7 and ring 99 are checked. 99 is the last valid index, since 100
    // and -1 give "(none)" below.
    for (int n : {0, 7, 99}) {
        // After the reset every ring reads six zeros, with the radius of 10 as the seventh value.
        EXPECT_EQ(results("_GETRING(" + std::to_string(n) + ")"), "0 0 0 0 0 0 10");
        EXPECT_EQ(scen("_GETRINGSTATE(" + std::to_string(n) + ")"), 0);
        // Only the last two colour components are checked: 0.3 and 1.0 after the reset.
        EXPECT_EQ(rings[n].color[1], 0.3f);
        EXPECT_EQ(rings[n].color[2], 1.0f);
    }
    // A state of 1.9 reads back as 1, so the state is cut to an integer. The set on ring 100 is
    // ignored. The colour takes the string '0.5' as a number and stores 2 as given, above 1.
    run("_SETRINGSTATE(3, 1.9) _SETRINGSTATE(100, 5) _SETRINGCOLOR(3, 0.25, '0.5', 2)");
    EXPECT_EQ(scen("_GETRINGSTATE(3)"), 1);
    EXPECT_EQ(scen("_GETRINGSTATE(100)"), 0);
    // An index past either end of the rings gives the text "(none)" instead of numbers.
    EXPECT_EQ(results("_GETRING(100)"), "(none)");
    EXPECT_EQ(results("_GETRING(-1)"), "(none)");
    EXPECT_EQ(rings[3].color[1], 0.5f);
    EXPECT_EQ(rings[3].color[2], 2.0f);  // as given
}

// A body that moved from `from` to `to` against ring 0 at the origin.
struct CrossCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* label;
    // Written to ring 0 for the case. Angles {0, 90, 0} turn the ring so that it faces x.
    Vec3 angles;
    float radius;
    // Both positions go to the body: the crossing check uses the move from `from` to `to`.
    Vec3 from, to;
    int inside;    // _CHECK with the body at `to`
    int crossing;  // _CHECK2
};

// An unturned ring lies in the plane z = 0. Worked edge case: a move through (10, 0, 0) with
// radius 10 crosses (at most the radius) but does not end inside (less than the radius), and at
// 10.5 neither holds. Ends at z = -1 or z = 2 still count as inside. A move that never reaches the
// plane is not a crossing, while a zero-length move lying on the plane is.
const CrossCase crossCases[] = {
    {"through the middle", {0, 0, 0}, 10, {0, 0, -1}, {0, 0, 1}, 1, 1},
    {"backwards through it", {0, 0, 0}, 10, {0, 0, 1}, {0, 0, -1}, 1, 1},
    {"crossing point exactly at r", {0, 0, 0}, 10, {10, 0, -1}, {10, 0, 1}, 0, 1},
    {"outside the disc", {0, 0, 0}, 10, {10.5f, 0, -1}, {10.5f, 0, 1}, 0, 0},
    {"short of the plane", {0, 0, 0}, 10, {0, 0, -2}, {0, 0, -1}, 1, 0},
    {"past the plane", {0, 0, 0}, 10, {0, 0, 1}, {0, 0, 2}, 1, 0},
    {"move inside the plane meets it at its start", {0, 90, 0}, 10, {0, 0, -1}, {0, 0, 1}, 1, 1},
    {"turned ring faces x", {0, 90, 0}, 10, {-1, 0, 0}, {1, 0, 0}, 1, 1},
    {"still on the plane", {0, 0, 0}, 10, {3, 0, 0}, {3, 0, 0}, 1, 1},
    {"still in front of the plane", {0, 0, 0}, 10, {3, 0, -0.5f}, {3, 0, -0.5f}, 1, 0},
};

// Each case is put on chip 5 and on ball 0 alike, so the chip forms and the OBJ forms of both
// checks must give the same answers.
TEST_F(ScenarioApiTest, InsideNeedsLessThanTheRadiusAndCrossingAtMostTheRadius) {
    Chip& chip = *chipTable[5];
    // The first ball added gets index 0, which _CHECKOBJ and _CHECK2OBJ then use.
    ASSERT_EQ(scen("_ADDBALL(0.5, 0, 0, 0, 1)"), 0);
    Chip& ball = *physicsWorld->objects[0];
    for (const CrossCase& c : crossCases) {
        SCOPED_TRACE(c.label);
        rings[0].angles = c.angles;
        rings[0].radius = c.radius;
        for (Chip* body : {&chip, &ball}) {
            body->previousPosition = c.from;
            body->position = c.to;
        }
        EXPECT_EQ(scen("_CHECK(0, 5)"), c.inside);
        EXPECT_EQ(scen("_CHECKOBJ(0, 0)"), c.inside);
        EXPECT_EQ(scen("_CHECK2(0, 5)"), c.crossing);
        EXPECT_EQ(scen("_CHECK2OBJ(0, 0)"), c.crossing);
    }
}

// Ring 3 sits on chip 5 while ring 5 is far off at x = 100. So _CHECK(3, 5) is 1, and the swapped
// _CHECK(5, 3) tests ring 5 against chip 3 and gives 0. The bad calls give 0, not an error: ring
// 100 or -1, the chip index _CHIPS() one past the last, a ball never added here, ball 20, and a
// NaN ring index.
TEST_F(ScenarioApiTest, ChecksTakeTheRingFirstAndGiveZeroForBadIndexes) {
    rings[5].position = Vec3(100, 0, 0);
    rings[3].position = chipTable[5]->position;
    EXPECT_EQ(scen("_CHECK(3, 5)"), 1);
    EXPECT_EQ(scen("_CHECK(5, 3)"), 0);
    for (const char* bad : {"_CHECK(100, 5)", "_CHECK(-1, 5)", "_CHECK(3, _CHIPS())", "_CHECKOBJ(3, 0)",
                            "_CHECK2OBJ(3, 20)", "_CHECK2(0/0, 0)"}) {
        EXPECT_EQ(scen(bad), 0) << bad;
    }
}

TEST_F(ScenarioApiTest, NothingCrossesAfterPause) {
    Chip& core = *chipTable[0];
    // The core moves one unit along z and the ring sits halfway along that move, so without the
    // pause it counts as a crossing.
    core.previousPosition = core.position - Vec3(0, 0, 1);
    rings[0].position = core.position - Vec3(0, 0, 0.5f);
    ASSERT_EQ(scen("_CHECK2(0, 0)"), 1);
    run("_PAUSE()");
    // The same positions give no crossing once the game is paused.
    EXPECT_EQ(scen("_CHECK2(0, 0)"), 0);
}

// ---- Adding chips ------------------------------------------------------------------

class AddChipTest : public ScenarioApiTest {
protected:
    void SetUp() override {
        ScenarioApiTest::SetUp();
        // One variable, no keys and only the core, so the chip table starts with a single chip.
        ASSERT_EQ(load("Val { A(default=0) } Key { } Body { Core() { } }"), 0);
        ASSERT_EQ(chipTableCount, 1);
        // A scenario made of only a Lua comment, so that scen calls have a scenario state to run
        // in.
        ASSERT_EQ(scenario("-- grows the model"), 0);
    }
};

// Each case reloads the lone core, so the new chip is always index 1 and the core's occupiedSides
// holds just its side bit. Borne out by the table: N, E, W and S give bits 1, 2, 4 and 8 and dir
// 2, 3, 1 and 0. 'n', 'NE' and 'south' give the same as 'S'. A contactPoints of -1 leaves the JET
// count unchecked.
TEST_F(AddChipTest, EachTypeAndSideBuildsWhatTheReaderBuilds) {
    struct Case {
        const char* type;
        const char* side;
        int type0, dir, sideBit, contactPoints, linkKind;
        Vec3 axis;
    } cases[] = {
        {"CHIP", "N", ChipType::chip, 2, 1, 6, ChipLinkKind::drivenHinge, {-1, 0, 0}},
        {"FRAME", "E", ChipType::frame, 3, 2, 6, ChipLinkKind::drivenHinge, {0, 0, 1}},
        {"WEIGHT", "W", ChipType::weight, 1, 4, 6, ChipLinkKind::drivenHinge, {0, 0, -1}},
        {"COWL", "S", ChipType::cowl, 0, 8, 6, ChipLinkKind::welded, {1, 0, 0}},
        {"RUDDER", "n", ChipType::rudder, 0, 8, 9, ChipLinkKind::drivenHinge, {0, 1, 0}},
        {"RUDDERF", "NE", ChipType::rudderF, 0, 8, 9, ChipLinkKind::drivenHinge, {0, 1, 0}},
        {"TRIM", "E", ChipType::trim, 3, 2, 9, ChipLinkKind::drivenHinge, {1, 0, 0}},
        {"TRIMF", "south", ChipType::trimF, 0, 8, 9, ChipLinkKind::drivenHinge, {0, 0, -1}},
        {"JET", "W", ChipType::jet, 1, 4, -1, ChipLinkKind::drivenHinge, {0, 0, -1}},
        {"ARM", "N", ChipType::arm, 2, 1, 9, ChipLinkKind::drivenHinge, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " on " + c.side);
        ASSERT_EQ(load("Val { } Key { } Body { Core() { } }"), 0);
        char call[96];
        std::snprintf(call, sizeof call, "_ADDCHIP(0, '%s', '%s', 25)", c.type, c.side);
        // _ADDCHIP returns the new chip's index, 1 on the lone core.
        ASSERT_EQ(scen(call), 1);
        const Chip& added = *chipTable[1];
        EXPECT_EQ(added.type, c.type0);
        EXPECT_EQ(added.dir, c.dir);
        EXPECT_EQ(chipTable[0]->occupiedSides, c.sideBit);
        if (c.contactPoints >= 0) {
            EXPECT_EQ(added.contactPoints.count, c.contactPoints);
        }
        EXPECT_EQ(added.contactPoints.count, added.builtContactPoints.count);
        ASSERT_NE(added.ownLink, nullptr);
        EXPECT_EQ(added.ownLink->kind, c.linkKind);
        EXPECT_EQ(added.ownLink->angle, 25.0f);
        EXPECT_NEAR(added.ownLink->axis.x, c.axis.x, 1e-6);
        EXPECT_NEAR(added.ownLink->axis.y, c.axis.y, 1e-6);
        EXPECT_NEAR(added.ownLink->axis.z, c.axis.z, 1e-6);
        // Only driven hinges are checked for spring 1 and damper 0.5. The COWL case is welded.
        if (c.linkKind == ChipLinkKind::drivenHinge) {
            EXPECT_EQ(added.ownLink->spring, 1.0f);
            EXPECT_EQ(added.ownLink->damper, 0.5f);
        }
    }
}

// The angle passed is what _ANGLE reads back, and the first argument becomes the parent.
TEST_F(AddChipTest, ANorthChipHangsOnItsParentAtTheAngleGiven) {
    EXPECT_EQ(scen("_ADDCHIP(0, 'CHIP', 'N', 30)"), 1);
    EXPECT_EQ(scen("_PARENT(1)"), 0);
    EXPECT_EQ(scen("_ANGLE(1)"), 30);
    // Placed at once: both anchors on the core's north edge.
    const Chip& core = *chipTable[0];
    const Chip& added = *chipTable[1];
    // The core's north edge is 0.3 along its -z and the new chip's holding edge is 0.3 along its
    // own +z. These agree within 1e-5 right after the call, with no physics step between.
    const Vec3 edge = core.position + transformVector(Vec3(0, 0, -0.3f), core.orientation);
    const Vec3 held = added.position + transformVector(Vec3(0, 0, 0.3f), added.orientation);
    EXPECT_LT((edge - held).length(), 1e-5f);
    // The panel keeps the six points away from the edge it hangs by.
    const Chip& c = *chipTable[1];
    // The six contact points take their z from collision points 1, 0, 2, 5, 6 and 8, in that
    // order.
    const int kept[6] = {1, 0, 2, 5, 6, 8};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c.contactPoints.points[k].z, c.collisionPoints.points[kept[k]].z);
}

TEST_F(AddChipTest, AWheelComesWithItsHolderAndAnAxle) {
    // A WHEEL takes two slots: the holder at 1 and the wheel at 2, with the wheel's index
    // returned. The angle goes to the holder, and the wheel turns freely on it.
    EXPECT_EQ(scen("_ADDCHIP(0, 'WHEEL', 'E', 90)"), 2);
    EXPECT_EQ(scen("_TYPE(2)"), ChipType::wheel);
    EXPECT_EQ(scen("_TYPE(1)"), ChipType::wheelHolder);
    EXPECT_EQ(scen("_PARENT(2)"), 1);
    EXPECT_EQ(scen("_ANGLE(1)"), 90);
    EXPECT_EQ(chipTable[2]->ownLink->kind, ChipLinkKind::freeHinge);
    EXPECT_EQ(chipTable[0]->occupiedSides, 2);
    EXPECT_EQ(chipTable[2]->contactPoints.count, chipTable[2]->collisionPoints.count);
    // RLW also adds two chips (3 and 4), returning the second.
    EXPECT_EQ(scen("_ADDCHIP(0, 'RLW', 'W', 90)"), 4);
    EXPECT_EQ(scen("_TYPE(4)"), ChipType::rlw);
}

// Each refusal returns -1, leaves two chips and keeps the core's momentum, so nothing was reposed.
// The refusals are a parent of -1, a parent one past the last chip, and a CHIP or WHEEL on a COWL.
TEST_F(AddChipTest, RefusalsChangeNothingAndDoNotRepose) {
    ASSERT_EQ(scen("_ADDCHIP(0, 'COWL', 'N', 0)"), 1);
    Chip& core = *chipTable[0];
    core.momentum = Vec3(1, 2, 3);
    for (const char* bad : {"_ADDCHIP(-1, 'CHIP', 'N', 0)", "_ADDCHIP(_CHIPS(), 'CHIP', 'N', 0)",
                            "_ADDCHIP(1, 'CHIP', 'N', 0)" /* nothing with mass hangs on a COWL */,
                            "_ADDCHIP(1, 'WHEEL', 'E', 0)"}) {
        EXPECT_EQ(scen(bad), -1) << bad;
        EXPECT_EQ(chipTableCount, 2) << bad;
        EXPECT_EQ(core.momentum.y, 2.0f) << bad;
    }
    // A parent with all 12 link slots taken.
    for (int k = 1; k < maxChipLinks; ++k) ASSERT_GT(scen("_ADDCHIP(0, 'CHIP', 'N', 0)"), 0);
    EXPECT_EQ(scen("_ADDCHIP(0, 'CHIP', 'N', 0)"), -1);
    EXPECT_EQ(chipTableCount, maxChipLinks + 1);
}

TEST_F(AddChipTest, ATypeThatNamesNoChipAddsNothingButReposes) {
    ASSERT_EQ(scen("_ADDCHIP(0, 'CHIP', 'N', 0)"), 1);
    // A type name in the wrong case, a table and an unknown name each return 1 here while adding
    // no chip.
    for (const char* unknown : {"_ADDCHIP(0, 'Chip', 'N', 0)", "_ADDCHIP(0, {}, 'N', 0)", "_ADDCHIP(1, 'x', 'E', 0)"}) {
        // Chip 1 is cut and moved away before each call, so the repose has something to bring
        // back.
        run("_BYE(1)");
        chipTable[1]->position = Vec3(40, 40, 40);
        chipTable[0]->momentum = Vec3(5, 0, 0);
        EXPECT_EQ(scen(unknown), 1) << unknown;
        EXPECT_EQ(chipTableCount, 2) << unknown;
        // The repose still runs: the core's momentum is zeroed and chip 1 hangs on the core again
        // near the model.
        EXPECT_EQ(chipTable[0]->momentum.x, 0.0f) << unknown;
        EXPECT_EQ(scen("_PARENT(1)"), 0) << unknown;
        EXPECT_LT(chipTable[1]->position.y, 10.0f) << unknown;
    }
}

TEST_F(AddChipTest, ACowlTakesACowlAsTheModelReaderDoes) {
    ASSERT_EQ(scen("_ADDCHIP(0, 'COWL', 'N', 0)"), 1);
    // A COWL may hang on a COWL, welded, taking the E bit 2 on chip 1.
    EXPECT_EQ(scen("_ADDCHIP(1, 'COWL', 'E', 15)"), 2);
    EXPECT_EQ(scen("_TYPE(2)"), ChipType::cowl);
    EXPECT_EQ(scen("_PARENT(2)"), 1);
    EXPECT_EQ(chipTable[2]->ownLink->kind, ChipLinkKind::welded);
    EXPECT_EQ(chipTable[1]->occupiedSides, 2);
    // The reader builds the same from a file.
    ASSERT_EQ(load("Val { } Key { } Body { Core() { N:Cowl() { E:Cowl() { } } } }"), 0);
    EXPECT_EQ(chipTableCount, 3);
    EXPECT_EQ(chipTable[2]->type, ChipType::cowl);
}

TEST_F(AddChipTest, TheTableFillsToItsLastSlotAndAWheelNeedsTwo) {
    // A chain of chips, each on the one before, up to one free slot.
    int last = 0;
    while (chipTableCount < chipTableCapacity - 1) {
        // Each FRAME hangs on the chip added before, and its returned index is the newest slot.
        last = static_cast<int>(scen("_ADDCHIP(" + std::to_string(last) + ", 'FRAME', 'N', 0)"));
        ASSERT_EQ(last, chipTableCount - 1);
    }
    // With one slot free, the two-chip WHEEL is refused and the count stays put. A JET then fits
    // the last slot, and after it any add is refused.
    EXPECT_EQ(scen("_ADDCHIP(0, 'WHEEL', 'E', 0)"), -1);
    EXPECT_EQ(chipTableCount, chipTableCapacity - 1);
    EXPECT_EQ(scen("_ADDCHIP(0, 'JET', 'E', 0)"), chipTableCapacity - 1);
    EXPECT_EQ(chipTableCount, chipTableCapacity);
    EXPECT_NE(chipTable[chipTableCapacity - 1]->parent, nullptr);
    EXPECT_EQ(scen("_ADDCHIP(0, 'JET', 'W', 0)"), -1);
    // The physics world's chip count keeps pace with the table.
    EXPECT_EQ(physicsWorld->chipCount, chipTableCapacity);
}

TEST_F(AddChipTest, AddingReposesTheModelStoppingItAndBringingBackCutChips) {
    ASSERT_EQ(scen("_ADDCHIP(0, 'CHIP', 'N', 0)"), 1);
    ASSERT_EQ(scen("_ADDCHIP(1, 'CHIP', 'N', 0)"), 2);
    // Chip 2 is cut from chip 1 and moved far off, and the core is given momentum.
    run("_BYE(2)");
    ASSERT_EQ(chipTable[2]->parent, nullptr);
    chipTable[2]->position = Vec3(40, 40, 40);
    chipTable[0]->momentum = Vec3(5, 0, 0);
    // Adding a chip anywhere reposes the whole model: chip 2 hangs on chip 1 again, within a unit
    // of it, and the core stops.
    EXPECT_EQ(scen("_ADDCHIP(0, 'CHIP', 'E', 0)"), 3);
    EXPECT_EQ(scen("_PARENT(2)"), 1);
    EXPECT_LT((chipTable[2]->position - chipTable[1]->position).length(), 1.0f);
    EXPECT_EQ(chipTable[0]->momentum.x, 0.0f);
}

}  // namespace
