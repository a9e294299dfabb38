// The scenario's own functions: rules, pause, keys, camera, wind, balls,
// chip properties by name, moving bodies, hit counters, the players and
// which names each state holds.

#include <cmath>
#include <string>

#include "scenario_api_test_world.h"
#include "script/script_registry.h"

namespace {

// The script functions a state holds: its global C functions named "_..."
// and `out` (the libraries' own functions sit in their tables, apart from
// the base library's, none of which starts with "_").
int registeredNames(lua_State* L, std::string& names) {
    // Walks the globals table of a Lua 5.1 style state: lua_next starts from a nil key, and each
    // turn leaves the key at -2 and the value at -1.
    int count = 0;
    lua_pushnil(L);
    // lua_next pops the previous key and pushes the next key and value; it returns 0, with nothing
    // pushed, once every entry has been seen.
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        // The type is checked before lua_tostring because lua_tostring would turn a number key
        // into a string in place, and lua_next would then lose its place in the table.
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
            const std::string name = lua_tostring(L, -2);
            // An empty name reads the string's terminating null at index 0, so it never counts as
            // a "_" name.
            if (name == "out" || name[0] == '_') {
                ++count;
                // Each name is followed by a space, so a search for "NAME " matches only that
                // whole name, never the start of a longer one.
                names += name + " ";
            }
        }
        // Pops only the value: the key must stay on the stack for the next lua_next call.
        lua_pop(L, 1);
    }
    return count;
}

// The model state spells the counter _PLAYERYFORCES and the scenario state _PLAYEYFORCES; each
// lacks the other spelling, and _ADDCHIP is found only outside the model.
TEST_F(ScenarioApiTest, TheModelHolds115NamesAndTheScenario168WithTheYForceCounterSpeltForEach) {
    std::string modelNames, scenarioNames;
    EXPECT_EQ(registeredNames(modelState(), modelNames), 115);
    EXPECT_EQ(registeredNames(scenarioState(), scenarioNames), 168);
    EXPECT_NE(modelNames.find("_PLAYERYFORCES "), std::string::npos);
    EXPECT_EQ(modelNames.find("_PLAYEYFORCES "), std::string::npos);
    EXPECT_NE(scenarioNames.find("_PLAYEYFORCES "), std::string::npos);
    EXPECT_EQ(scenarioNames.find("_PLAYERYFORCES "), std::string::npos);
    EXPECT_EQ(modelNames.find("_ADDCHIP "), std::string::npos);
}

// ---- Rules, pause, keys ----------------------------------------------------------

TEST_F(ScenarioApiTest, SetRegulationReadsTheFirstUpperCaseLetterAndSyncsOnlyOnAChange) {
    struct Case {
        const char* call;
        uint8_t RegulationFlags::*field;
        int value;  // the switch afterwards
        int syncs;  // menu updates the call ran
    } cases[] = {
        {"_SETREG('g', 0)", &RegulationFlags::gravity, 1, 0},
        {"_SETREG('gravity', 0)", &RegulationFlags::gravity, 1, 0},
        {"_SETREG('Gravity', 0)", &RegulationFlags::gravity, 0, 1},
        {"_SETREG('G', 0)", &RegulationFlags::gravity, 0, 0},  // same value: no update
        {"_SETREG('G', -3)", &RegulationFlags::gravity, 1, 1},
        {"_SETREG('A', 0)", &RegulationFlags::airResistance, 0, 1},
        {"_SETREG('T', 0)", &RegulationFlags::wheelTorque, 0, 1},
        {"_SETREG('J', 0)", &RegulationFlags::jet, 0, 1},
        {"_SETREG('U', 0)", &RegulationFlags::unbreakable, 0, 1},
        {"_SETREG('S', 0)", &RegulationFlags::script, 0, 1},
        {"_SETREG('C', 0)", &RegulationFlags::ccd, 0, 1},
        {"_SETREG('C', 0/0)", &RegulationFlags::ccd, 1, 1},  // NaN is not 0
        {"_SETREG('X', 0)", &RegulationFlags::gravity, 1, 0},
        {"_SETREG('', 0)", &RegulationFlags::gravity, 1, 0},
        {"_SETREG({}, 0)", &RegulationFlags::gravity, 1, 0},
    };
    // The rows share one rules object and run in order, so each row starts from the one before.
    // Gravity starts at 1: 'g' and 'gravity' are not upper case and change nothing; 'Gravity'
    // reads G and sets 0 with one update; 'G', 0 again is no change and no update; 'G', -3 is
    // nonzero and sets 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Counted per call, so each row checks only the updates its own call ran.
        const int before = menuSyncs;
        run(c.call);
        // Reads through the row's member pointer, so one loop covers every flag.
        EXPECT_EQ(rules.*c.field, c.value);
        EXPECT_EQ(menuSyncs - before, c.syncs);
    }
}

TEST_F(ScenarioApiTest, PauseStopsTheWorldAndForgetsTheLastMoveOfEveryBody) {
    Chip* c = chipTable[3];
    // A previous position 2 below in z gives pause a last move to forget.
    c->previousPosition = c->position - Vec3(0, 0, 2);
    // The first ball takes object slot 0.
    ASSERT_EQ(scen("_ADDBALL(1, 5, 5, 5, 1)"), 0);
    Chip* ball = physicsWorld->objects[0];
    ball->previousPosition = Vec3(9, 9, 9);
    run("_PAUSE()");
    EXPECT_EQ(physicsWorld->paused, 1);
    EXPECT_EQ(c->previousPosition.z, c->position.z);
    EXPECT_EQ(ball->previousPosition.x, ball->position.x);
    run("_PLAY()");
    EXPECT_EQ(physicsWorld->paused, 0);
}

TEST_F(ScenarioApiTest, KeyLockSetsOneKeyOrAllAndIgnoresKeysBeyondTheLast) {
    struct Case {
        const char* call;
        int key0, key5, key16;
    } cases[] = {
        {"_KEYLOCK(5, 2.9)", 0, 2, 0},
        {"_KEYLOCK(-1, 1)", 1, 1, 1},
        {"_KEYLOCK(17, 0)", 1, 1, 1},
        {"_KEYLOCK(16, 0)", 1, 1, 0},
        {"_KEYLOCK(-0.5, 0)", 0, 1, 0},  // truncates to key 0
        {"_KEYLOCK(0/0, 7)", 7, 7, 7},   // NaN is no key: below 0
    };
    // The rows run in order on the same bindings. 2.9 truncates to 2 on key 5; -1 sets all to 1;
    // 17 lies past key 16, the last, and changes nothing; NaN counts as below 0 and sets every
    // key.
    for (const Case& c : cases) {
        run(c.call);
        EXPECT_EQ(keyBindings[0].locked, c.key0) << c.call;
        EXPECT_EQ(keyBindings[5].locked, c.key5) << c.call;
        EXPECT_EQ(keyBindings[16].locked, c.key16) << c.call;
    }
}

TEST_F(ScenarioApiTest, SystemKeysAndTicksReadTheirSources) {
    systemKeyDown[3] = 1;
    systemKeyPressed[0] = 1;
    systemKeyReleased[2] = 1;
    systemTicks = 4321;
    // Key 4 was never pressed, and -1 is outside the table: both read 0, not an error.
    EXPECT_EQ(scen("_SKEY(3)"), 1);
    EXPECT_EQ(scen("_SKEY(0)"), 0);
    EXPECT_EQ(scen("_SKEY(4)"), 0);
    EXPECT_EQ(scen("_SKEY(-1)"), 0);
    EXPECT_EQ(scen("_SKEYDOWN(0)"), 1);
    EXPECT_EQ(scen("_SKEYUP(2)"), 1);
    EXPECT_EQ(scen("_SKEYUP(3)"), 0);
    EXPECT_EQ(scen("_STICKS()"), 4321);
}

// ---- Camera and compass ---------------------------------------------------------

TEST_F(ScenarioApiTest, SetViewComputesTheUpwardDirectionAcrossTheLineOfSight) {
    struct Case {
        Vec3 eye, lookAt, up;
    } cases[] = {
        {{0, 10, 0}, {0, 0, 0}, {0, 0, -1}},   // looking straight down
        {{0, -10, 0}, {0, 0, 0}, {0, 0, -1}},  // straight up
        {{3, 3, 3}, {3, 3, 3}, {0, 0, -1}},    // no line of sight
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
        {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}},
        {{0, 10, -10}, {0, 0, 0}, {0, 0.70710677f, 0.70710677f}},
    };
    for (const Case& c : cases) {
        char call[160];
        // Builds the call from the row's numbers, so the trace and the _GETVIEW check show the
        // same text.
        std::snprintf(call, sizeof call, "_SETVIEW(%g, %g, %g, %g, %g, %g)", c.eye.x, c.eye.y, c.eye.z, c.lookAt.x,
                      c.lookAt.y, c.lookAt.z);
        SCOPED_TRACE(call);
        // These are reset on each row so the checks show that this call set them.
        viewType = 4;
        cameraPending = false;
        run(call);
        // For eye (0, 10, -10) looking at the origin, the line of sight is (0, -10, 10) and up (0,
        // 0.7071, 0.7071) is across it: 0·0 + (-10)(0.7071) + 10(0.7071) = 0. A sight straight up,
        // straight down or of zero length takes (0, 0, -1).
        EXPECT_NEAR(up.x, c.up.x, 1e-6f);
        EXPECT_NEAR(up.y, c.up.y, 1e-6f);
        EXPECT_NEAR(up.z, c.up.z, 1e-6f);
        EXPECT_EQ(viewType, -1);
        EXPECT_TRUE(cameraPending);
        char view[160];
        std::snprintf(view, sizeof view, "%g %g %g %g %g %g", c.eye.x, c.eye.y, c.eye.z, c.lookAt.x, c.lookAt.y,
                      c.lookAt.z);
        // results prints with "%.6g", which gives the same text as the "%g" used above.
        EXPECT_EQ(results("_GETVIEW()"), view);
    }
    // _SETVIEWUP writes the up vector as given, with no recomputation.
    run("_SETVIEWUP(1, 2, 3)");
    EXPECT_EQ(up.z, 3.0f);
}

TEST_F(ScenarioApiTest, ViewTypeAndZoom) {
    // The view type is truncated: 3.7 gives 3, and the camera is not marked pending.
    run("_SETVIEWTYPE(3.7)");
    EXPECT_EQ(viewType, 3);
    EXPECT_FALSE(cameraPending);
    EXPECT_EQ(scen("_GETVIEWTYPE()"), 3);
    // Only a field of view that makes a picture is taken.
    struct Case {
        const char* call;
        float fieldOfView;
        bool pending;
    } cases[] = {
        {"_SETVIEWZOOM(60)", 60, true},  {"_SETVIEWZOOM(0)", 60, false},   {"_SETVIEWZOOM(180)", 60, false},
        {"_SETVIEWZOOM(-5)", 60, false}, {"_SETVIEWZOOM(0/0)", 60, false}, {"_SETVIEWZOOM(179.5)", 179.5f, true},
    };
    // The rows share the field of view: a refused angle leaves 60 from the first row, so only
    // angles strictly between 0 and 180 are taken, as 179.5 shows.
    for (const Case& c : cases) {
        cameraPending = false;
        run(c.call);
        EXPECT_EQ(cameraFieldOfView, c.fieldOfView) << c.call;
        EXPECT_EQ(cameraPending, c.pending) << c.call;
    }
    EXPECT_EQ(scen("_GETVIEWZOOM()"), 179.5);
    // Without a camera the reads give 0 and the writes go nowhere.
    scriptHooks.viewType = nullptr;
    scriptHooks.fieldOfView = nullptr;
    run("_SETVIEWTYPE(2) _SETVIEWZOOM(30)");
    EXPECT_EQ(scen("_GETVIEWTYPE()"), 0);
    EXPECT_EQ(scen("_GETVIEWZOOM()"), 0);
}

TEST_F(ScenarioApiTest, CompassAndWind) {
    // SetUp clears the compass target, which leaves the no-target value in y.
    EXPECT_EQ(compassTarget.y, noCompassTarget);
    // The string '5' converts to 5, and 'x', which is not a number, gives 0.
    run("_COMPASS(1, 2, 3) _SETWIND(4, '5', 'x')");
    EXPECT_EQ(compassTarget.z, 3.0f);
    EXPECT_EQ(results("_GETWIND()"), "4 5 0");
    EXPECT_EQ(windVelocity.y, 5.0f);
}

// ---- Balls ---------------------------------------------------------------------

TEST_F(ScenarioApiTest, AddBallFillsSlotsInOrderAndRefusesBadSizesMassesAndAFullTable) {
    // A radius of 0.5 gives a size of 1. The density argument 2 shows up as 0.002 in surface
    // coefficient 3.
    EXPECT_EQ(scen("_ADDBALL(0.5, 1, 2, 3, 2)"), 0);
    Chip* ball = physicsWorld->objects[0];
    EXPECT_EQ(ball->shape, ChipShape::ball);
    EXPECT_EQ(ball->size.x, 1.0f);
    EXPECT_EQ(ball->position.y, 2.0f);
    EXPECT_EQ(ball->surfaceCoefficients[3], 0.002f);
    // Element 13 of the world matrix holds the y of the position.
    EXPECT_EQ(ball->worldMatrix.m[13], 2.0f);  // derived state follows the position
    EXPECT_EQ(scen("_OY(0)"), 2.0);
    // Twice the density factor, twice the mass of the same ball.
    EXPECT_EQ(scen("_ADDBALL(0.5, 0, 0, 0, 1)"), 1);
    // Same radius, density 2 against 1, so the masses are in the ratio 2.
    EXPECT_NEAR(scen("_MOBJ(0) / _MOBJ(1)"), 2.0, 1e-6);
    // Refused: a zero, negative or NaN radius, and a zero, negative or infinite density.
    for (const char* bad : {"_ADDBALL(0, 0, 0, 0, 1)", "_ADDBALL(-1, 0, 0, 0, 1)", "_ADDBALL(1, 0, 0, 0, 0)",
                            "_ADDBALL(1, 0, 0, 0, -2)", "_ADDBALL(0/0, 0, 0, 0, 1)", "_ADDBALL(1, 0, 0, 0, 1/0)"}) {
        EXPECT_EQ(scen(bad), -1) << bad;
    }
    // Balls 0 and 1 already exist, so the slots fill from 2 up to the last; one more is refused
    // and the count stays at the maximum.
    for (int j = 2; j < maxWorldObjects; ++j) EXPECT_EQ(scen("_ADDBALL(1, 0, 0, 0, 1)"), j);
    EXPECT_EQ(scen("_ADDBALL(1, 0, 0, 0, 1)"), -1);
    EXPECT_EQ(physicsWorld->objectCount, maxWorldObjects);
}

TEST_F(ScenarioApiTest, BallFixAndColour) {
    ASSERT_EQ(scen("_ADDBALL(1, 0, 0, 0, 1)"), 0);
    Chip* ball = physicsWorld->objects[0];
    // Any nonzero fix value, 0.1 here, fixes the ball. Colour (1, 0.5, 0) packs to red 255, green
    // 127 (0.5·255 = 127.5, truncated), blue 0.
    run("_SETOBJFIX(0, 0.1) _SETOBJCOLOR(0, 1, 0.5, 0)");
    EXPECT_EQ(ball->fixed, 1);
    EXPECT_EQ(static_cast<int>(ball->color), 255 * 65536 + 127 * 256);
    // Slot 1 and slot 20 hold no ball, so these calls change nothing and raise no error.
    run("_SETOBJFIX(0, 0) _SETOBJCOLOR(1, 1, 1, 1) _SETOBJFIX(20, 1)");
    EXPECT_EQ(ball->fixed, 0);
}

// ---- Chip properties by name ---------------------------------------------------------

TEST_F(ScenarioApiTest, GetReadsByExactUpperCaseKeyAndLinkKeysGiveZeroWithoutALink) {
    // The brake is set here so the 'BRAKE' row reads a known value.
    chipTable[15]->ownLink->brake = 4;
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"_GET(3, 'DIR')", "1"},        // the wheel on W
        {"_GET(3, 'dir')", "0"},
        {"_GET(3, 'Dir')", "0"},
        {"_GET(15, 'SPRING')", "0.5"},
        {"_GET(15, 'DAMPER')", "0.2"},
        {"_GET(15, 'DUMPER')", "0.2"},
        {"_GET(15, 'BRAKE')", "4"},
        {"_GET(15, 'USER2')", "7"},
        {"_GET(15, 'COLOR')", "1.67117e+07"},
        {"_GET(7, 'ANGLE')", "10"},
        {"_GET(0, 'ANGLE')", "0"},      // the core has no link: 0, unlike _ANGLE
        {"_GET(0, 'PARENT')", "-1"},
        {"_GET(16, 'PARENT')", "15"},
        {"_GET(16, 'TOP')", "0"},
        {"_GET(13, 'OPTION')", "300000"},
        {"_GET(14, 'EFFECT')", "1"},
        {"_GET(14, 'NOSUCH')", "0"},
        {"_GET(14)", "0"},
        {"_GET(-1, 'DIR')", "(none)"},
        {"_GET(_CHIPS(), 'DIR')", "(none)"},
        {"_GETCHILD(0, 0)", "1"},
        {"_GETCHILD(15, 0)", "16"},
        {"_GETCHILD(0, 12)", "-1"},
        {"_GETCHILD(0, -1)", "-1"},
        {"_GETCHILD(16, 0)", "-1"},
        {"_GETCHILD(_CHIPS(), 0)", "-1"},
    };
    // A bad chip index returns nothing at all, which results shows as "(none)". _CHIPS() is one
    // past the last chip.
    for (const Case& c : cases) EXPECT_EQ(results(c.call), c.result) << c.call;
}

TEST_F(ScenarioApiTest, SetWritesSettableKeysOnlyAndAWheelOptionResetsTheModel) {
    // DIR and PARENT are readable but not settable, and chip 0 has no link, so its ANGLE goes
    // nowhere.
    run("_SET(15, 'EFFECT', 3) _SET(15, 'POWER', 4) _SET(15, 'ANGLE', 30) _SET(15, 'DUMPER', 0.7)"
        " _SET(15, 'USER1', 8) _SET(15, 'DIR', 2) _SET(15, 'PARENT', 3) _SET(0, 'ANGLE', 5)");
    const Chip& c = *chipTable[15];
    EXPECT_EQ(c.effect, 3.0f);
    EXPECT_EQ(c.power, 4.0f);
    EXPECT_EQ(c.ownLink->angle, 30.0f);
    EXPECT_EQ(c.ownLink->damper, 0.7f);
    EXPECT_EQ(c.user1, 8.0f);
    EXPECT_EQ(c.dir, 3);               // not settable
    EXPECT_EQ(c.parent, chipTable[0]); // not settable

    // A wheel's new size resets the model: SPEED back to its default, and
    // the end of the callback keeps it there although the script's global
    // still held the old value before the call.
    const int speed = findVariable("SPEED");
    ASSERT_GE(speed, 0);
    // The callback sets the global to 40 before the wheel option resets the model; the checks show
    // the reset value survives the end of the callback.
    ASSERT_EQ(scenario("function OnFrame() SPEED = 40 _SET(3, 'OPTION', 2) end"), 0);
    runScenarioCallback("OnFrame");
    EXPECT_EQ(variableTable[speed].value, 0.0f);
    // The reset marks the variable changed as well as setting it back.
    EXPECT_EQ(variableTable[speed].changed, 1);
    EXPECT_EQ(chipTable[3]->option, 2.0f);
    EXPECT_EQ(chipTable[3]->power, 0.0f);  // the bound power pushed from the default
}

// ---- Moving and pushing ---------------------------------------------------------------

TEST_F(ScenarioApiTest, WarpMovesTheWholeBodySoItCrossesNoRingOnTheJump) {
    Chip& core = *chipTable[0];
    // Taken before the warp, to show that chip 16 keeps its place relative to the core.
    const Vec3 offset = chipTable[16]->position - core.position;
    // Brings the body's aggregates up to date, so the weight before and after the warp compare
    // like with like.
    core.computeModelAggregates();
    const double weight = scen("_WEIGHT()");
    // Set to 5 so that -1 afterwards shows the warp cleared it.
    physicsWorld->landCheckFrame = 5;
    run("_WARP(16, 10, 20, 30)");  // any chip of the body moves the body's top
    EXPECT_NEAR(core.position.x, 10.0f, 1e-5);
    EXPECT_NEAR(chipTable[16]->position.z, 30 + offset.z, 1e-4);
    EXPECT_EQ(chipTable[16]->previousPosition.z, chipTable[16]->position.z);
    EXPECT_EQ(physicsWorld->landCheckFrame, -1);
    // The body's aggregates still cover the whole body, not chip 16 alone.
    EXPECT_NEAR(scen("_WEIGHT()"), weight, 1e-3);
    EXPECT_NEAR(scen("_GZ(0)"), core.modelCentreOfMass.z, 1e-6);
    EXPECT_NEAR(core.modelCentreOfMass.x, 10, 1);
    run("_RESET(15)");
    EXPECT_NEAR(scen("_WEIGHT()"), weight, 1e-3);
    // _CHECK2 reads 0, showing the warp passed no ring on its way.
    run("_SETRINGSTATE(0, 1) _SETRING(0, 10, 20, 0, 0, 0, 0, 50)");
    EXPECT_EQ(scen("_CHECK2(0, 0)"), 0);
}

TEST_F(ScenarioApiTest, RotateTurnsAndDirectSetsTheBodyAboutItsTop) {
    Chip& core = *chipTable[0];
    // A 90 degree turn about y takes the core's z axis onto world x; chip 3 stands for its whole
    // body.
    run("_DIRECT(3, 0, 90, 0)");
    EXPECT_NEAR(core.orientation(2, 0), 1.0f, 1e-6);  // z axis along world x
    // _ROTATE adds to the present turn: 90 more about y points z along -z.
    run("_ROTATE(3, 0, 90, 0)");
    EXPECT_NEAR(core.orientation(2, 2), -1.0f, 1e-6);  // turned on by another 90
    run("_DIRECT(0, 0, 0, 0)");
    EXPECT_NEAR(core.orientation(2, 2), 1.0f, 1e-6);
    // Chip 16 turns with the body, so _DIRECT(0, 0, 0, 0) brings it back to the unturned
    // orientation.
    EXPECT_NEAR(chipTable[16]->orientation(2, 2), 1.0f, 1e-5);
}

TEST_F(ScenarioApiTest, ForceTorqueAndEnervate) {
    Chip& c = *chipTable[15];
    run("_FORCE(15, 30, 0, 0)");
    // A force acts for one substep: _FORCE(15, 30, 0, 0) adds 30 times the substep time to
    // momentum x.
    EXPECT_NEAR(c.momentum.x, 30 * physicsWorld->substepTime, 1e-6);
    run("_TORQUE(15, 0, 0, 60)");
    EXPECT_NEAR(c.angularMomentum.z, 60 * physicsWorld->substepTime, 1e-6);
    chipTable[0]->momentum = Vec3(1, 1, 1);
    // Enervating chip 15 also clears the core's momentum, so it acts on the whole body.
    run("_ENERVATE(15)");
    EXPECT_EQ(c.momentum.x, 0.0f);
    EXPECT_EQ(chipTable[0]->momentum.x, 0.0f);
    // One past the last chip and -1 name no chip; run fails the test only on a Lua error.
    run("_FORCE(_CHIPS(), 1, 1, 1) _TORQUE(-1, 1, 1, 1)");  // nothing to push
}

TEST_F(ScenarioApiTest, ResetPutsACutChipBackUnderItsParent) {
    // _BYE cuts chip 16 off, so its parent is null.
    run("_BYE(16)");
    ASSERT_EQ(chipTable[16]->parent, nullptr);
    chipTable[16]->position = Vec3(50, 50, 50);
    // Resetting its old parent's body restores the link and brings the chip back within 1 unit.
    run("_RESET(15)");
    EXPECT_EQ(chipTable[16]->parent, chipTable[15]);
    EXPECT_LT((chipTable[16]->position - chipTable[15]->position).length(), 1.0f);
}

TEST_F(ScenarioApiTest, HitCountersByKind) {
    // As this test reads them, kind LAND is slot 0 and BULLET slot 3; the ball's slot 2 is read
    // back as CHIP.
    chipTable[2]->hitCounts[0] = 3;
    chipTable[2]->hitCounts[3] = 5;
    ASSERT_EQ(scen("_ADDBALL(1, 0, 0, 0, 1)"), 0);
    physicsWorld->objects[0]->hitCounts[2] = 7;
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"_GETHIT(2, 'LAND')", "3"},   {"_GETHIT(2, 'BULLET')", "5"}, {"_GETHIT(2, 'land')", "0"},
        {"_GETHIT(2, 7)", "0"},        {"_GETHIT(-1, 'LAND')", "(none)"},
        {"_GETHITOBJ(0, 'CHIP')", "7"}, {"_GETHITOBJ(1, 'CHIP')", "0"}, {"_GETHITOBJ(20, 'CHIP')", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(results(c.call), c.result) << c.call;
}

// ---- Players -------------------------------------------------------------------------

// Three players: slot 1 is this player, slots 0 and 2 others.
struct FakeSession {
    // Static, so the captureless lambdas stored in the hooks can reach the table and the count.
    static inline ScriptPlayer slots[3];
    static inline int count = 3;
    static void install() {
        for (int k = 0; k < 3; ++k) {
            slots[k] = ScriptPlayer{};
            // Ids 100, 101 and 102: the local id 101 below makes slot 1 this player.
            slots[k].id = 100 + k;
            std::snprintf(slots[k].name, sizeof slots[k].name, "player%d", k);
            slots[k].color = 0x102030 * (k + 1);
            slots[k].chipCount = 8;
            slots[k].crushes = 10 + k;
            // Slot 2 stands at (200, 50, -20), which the offsets in the blur check take away.
            slots[k].rootPosition = Vec3(100.0f * k, 50, -20);
        }
        scriptHooks.playerCount = [] { return count; };
        scriptHooks.localPlayerId = [] { return 101u; };
        // 0xFFFFFFF0 is 4294967280; the check below shows it comes back as an unsigned value, not
        // a negative one.
        scriptHooks.hostPlayerId = [] { return 0xFFFFFFF0u; };
        // The table answers any slot; the functions must keep to the count.
        scriptHooks.readPlayer = [](int k, ScriptPlayer& p) {
            // Folds any index into 0 to 2, negatives included: -1 gives ((-1 % 3) + 3) % 3 = 2,
            // and 29 gives 2.
            p = slots[((k % 3) + 3) % 3];
            return true;
        };
    }
};

TEST_F(ScenarioApiTest, PlayersOutsideASessionAreNone) {
    for (lua_State* L : {modelState(), scenarioState()}) {
        // Both states answer alike. _PLAYERY gives -100000, while X, name and chips give nil.
        EXPECT_EQ(eval(L, "_PLAYERS()"), 0);
        EXPECT_EQ(eval(L, "_PLAYERMYID()"), 0);
        EXPECT_EQ(eval(L, "_PLAYERY(0)"), -100000);
        EXPECT_EQ(eval(L, "_PLAYERX(0) == nil and _PLAYERNAME(0) == nil and _PLAYERCHIPS(0) == nil and 1"), 1);
    }
}

TEST_F(ScenarioApiTest, PlayersOfASessionLocalExactOthersBlurredAfreshEveryCall) {
    FakeSession::install();
    ScriptLocalStats local;
    local.crushes = 77;
    scriptHooks.localStats = &local;
    Chip& core = *chipTable[0];
    core.position = Vec3(1.5f, 2.5f, 3.5f);
    // The tick is fixed, yet the loop below still expects a new value on each call.
    positionJitterTick = 1234;
    EXPECT_EQ(scen("_PLAYERS()"), 3);
    EXPECT_EQ(scen("_PLAYERHOSTID()"), 4294967280.0);
    EXPECT_EQ(results("_PLAYERNAME(2)"), "player2");
    EXPECT_EQ(scen("_PLAYERCOLOR(0)"), 0x102030);
    EXPECT_EQ(scen("_PLAYERID(1)"), 101);
    // This player's slot reads the local state, exactly.
    EXPECT_EQ(scen("_PLAYERCRUSHES(1)"), 77);
    EXPECT_EQ(scen("_PLAYERCRUSHES(2)"), 12);
    // This player's chip count is the local table's, not the slot's 8.
    EXPECT_EQ(scen("_PLAYERCHIPS(1)"), chipTableCount);
    EXPECT_EQ(results("_PLAYERX(1), _PLAYERY(1), _PLAYERZ(1)"), "1.5 2.5 3.5");
    // Each state's own spelling of the counter answers 0.
    EXPECT_EQ(model("_PLAYERYFORCES(0)"), 0);
    EXPECT_EQ(scen("_PLAYEYFORCES(0)"), 0);
    // Another player of 8 chips is shown within 5 + 2 units, new each call.
    double previous = NAN;
    for (int call = 0; call < 50; ++call) {
        for (const char* axis : {"_PLAYERX(2) - 200", "_PLAYERY(2) - 50", "_PLAYERZ(2) + 20"}) {
            const double off = scen(axis);
            EXPECT_LE(std::fabs(off), 7.0) << axis;
            // Compared across axes as well as calls: no two reads in a row may repeat.
            EXPECT_NE(off, previous);
            previous = off;
        }
    }
    // Bad slots: beyond the count, negative, NaN, and beyond the 30-slot
    // table whatever count the session reports.
    for (const char* k : {"3", "-1", "0/0"}) {
        // The session holds 3 players, so 3 is past the count; -1 and NaN are no slot.
        EXPECT_EQ(results(std::string("_PLAYERID(") + k + ")"), "(none)") << k;
        EXPECT_EQ(scen(std::string("_PLAYERY(") + k + ")"), -100000) << k;
    }
    FakeSession::count = 40;
    // With the count raised to 40, slot 29 is taken (29 folds to 2, id 102), but slot 30 lies past
    // the table and is refused.
    EXPECT_EQ(scen("_PLAYERID(29)"), 102);
    EXPECT_EQ(results("_PLAYERID(30)"), "(none)");
    // The count is static and outlives this test, so it is put back to 3.
    FakeSession::count = 3;
}

}  // namespace
