/*
 * Exercises the functions that Lua scripts call by evaluating calls in the fixture's model and
 * scenario states and comparing the results with chip, input, camera, image and pen state that
 * each test writes directly beforehand. The first test sweeps every row of scriptFunctionTable
 * with hostile arguments under lua_pcall and checks what each call leaves on the Lua stack. Most
 * other tests are tables of call strings with their expected numbers, and each call is usually
 * checked in both states. The pen test records draws through hook lambdas into file-level globals,
 * and the last test loads a fixture model and steps frames while it turns the core by hand.
 */
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lua_api_test_world.h"
#include "script/script_registry.h"

namespace {

// Reference value for the angle expectations.
constexpr double pi = 3.141592653589793;

// Returns row r of the chip's orientation matrix as a vector. Dotting a world vector with it gives
// that vector's component along the chip's own axis r, which is how the _V*, _F*, _W* and _L* rows
// below build their expected values.
Vec3 row(const Chip& c, int r) { return {c.orientation(r, 0), c.orientation(r, 1), c.orientation(r, 2)}; }

// ---- Every name, every hostile argument --------------------------------------

// What a script may hand any function: nothing, nil, a numeric and a
// non-numeric string, a table, NaN, the infinities, a number beyond int,
// -1 and the chip count. The value goes into every argument position.
struct Hostile {
    // Names the case in SCOPED_TRACE so a failing call shows its argument.
    const char* label;
    // A value of 3 pushes the same hostile value into each of three positions.
    int arguments;  // 0: called without any
    // Pushes one value. The "count" row reads chipTableCount when it is called, so that row always
    // gives one past the last valid chip index.
    void (*push)(lua_State* L);
};

// Each value here is passed to every function in each state that function is registered in.
const Hostile hostileArguments[] = {
    {"none", 0, [](lua_State*) {}},
    {"nil", 3, [](lua_State* L) { lua_pushnil(L); }},
    {"\"3\"", 3, [](lua_State* L) { lua_pushstring(L, "3"); }},
    {"\"x\"", 3, [](lua_State* L) { lua_pushstring(L, "x"); }},
    {"{}", 3, [](lua_State* L) { lua_newtable(L); }},
    {"NaN", 3, [](lua_State* L) { lua_pushnumber(L, NAN); }},
    {"+inf", 3, [](lua_State* L) { lua_pushnumber(L, INFINITY); }},
    {"-inf", 3, [](lua_State* L) { lua_pushnumber(L, -INFINITY); }},
    {"1e300", 3, [](lua_State* L) { lua_pushnumber(L, 1e300); }},
    {"-1", 3, [](lua_State* L) { lua_pushnumber(L, -1); }},
    {"count", 3, [](lua_State* L) { lua_pushnumber(L, chipTableCount); }},
};

// Calls every registered name with every hostile argument. A call must not raise a Lua error, and
// the stack must hold only the results the function's shape allows.
TEST_F(LuaApiTest, EveryNameTakesEveryHostileArgumentWithoutErrorAndLeavesItsResults) {
    // From the players on, a function may give no result (an action, a bad
    // index), several numbers or a string; before them each gives one number.
    int firstFreeShape = 0;
    // Rows from _PLAYERS onward have the free shape. If no such name exists, firstFreeShape ends
    // at scriptFunctionCount and every row is held to the fixed shape.
    while (firstFreeShape < scriptFunctionCount && std::string(scriptFunctionTable[firstFreeShape].name) != "_PLAYERS") {
        ++firstFreeShape;
    }
    for (int row = 0; row < scriptFunctionCount; ++row) {
        const ScriptFunctionEntry& entry = scriptFunctionTable[row];
        // "out" is the one fixed-shape name that is expected to return nothing.
        const int results = std::string(entry.name) == "out" ? 0 : 1;
        const bool freeShape = row >= firstFreeShape;
        for (lua_State* L : {modelState(), scenarioState()}) {
            // The states field is a bit mask. A function absent from one state is skipped there
            // instead of failing lua_getglobal.
            const uint8_t kind = L == modelState() ? modelStateOnly : scenarioStateOnly;
            if ((entry.states & kind) == 0) continue;
            for (const Hostile& h : hostileArguments) {
                SCOPED_TRACE(std::string(entry.name) + "(" + h.label + ")" +
                             (kind == modelStateOnly ? " model" : " scenario"));
                // The stack height before the call. The result count is measured against it, and
                // the stack is put back to it afterwards.
                const int top = lua_gettop(L);
                lua_getglobal(L, entry.name);
                ASSERT_TRUE(lua_isfunction(L, -1));
                for (int k = 0; k < h.arguments; ++k) h.push(L);
                // LUA_MULTRET keeps every result. A status other than 0 means the call raised an
                // error, and its message is on top of the stack.
                ASSERT_EQ(lua_pcall(L, h.arguments, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
                if (freeShape) {
                    // A free-shape call may leave up to seven results. lua_isstring is also true
                    // for numbers, so each result is accepted if it is either a number or a
                    // string.
                    ASSERT_LE(lua_gettop(L), top + 7);
                    for (int k = top + 1; k <= lua_gettop(L); ++k) EXPECT_TRUE(lua_isstring(L, k));
                } else {
                    // A fixed-shape function must leave exactly its count. lua_isnumber also
                    // accepts a numeric string.
                    ASSERT_EQ(lua_gettop(L), top + results);
                    if (results == 1) {
                        EXPECT_TRUE(lua_isnumber(L, -1));
                    }
                }
                // Drops the results so the next call starts at the same height.
                lua_settop(L, top);
            }
        }
    }
}

// ---- Input ---------------------------------------------------------------------

struct MouseCase {
    // Whether Ctrl is held and whether the world is paused in this case.
    int ctrl, paused;
    // what each state reads with the cursor at (30, 40), all buttons down,
    // the model having last seen it at (5, 6) and the scenario at (7, 8)
    int modelX, modelY, modelButtons;
    // The values expected from the scenario state.
    int scenarioX, scenarioY, scenarioButtons;
};

// Case rows: with neither Ctrl nor pause, the model reads the live cursor (30, 40) with buttons
// down, and the scenario reads its remembered (7, 8) with buttons up. With Ctrl held, the two
// roles swap and the model falls back to (5, 6). While paused, the scenario reads live whatever
// Ctrl is.
const MouseCase mouseCases[] = {
    {0, 0, 30, 40, 1, 7, 8, 0},
    {1, 0, 5, 6, 0, 30, 40, 1},
    {0, 1, 30, 40, 1, 30, 40, 1},
    {1, 1, 5, 6, 0, 30, 40, 1},
};

TEST_F(LuaApiTest, TheMouseBelongsToTheModelUnlessCtrlIsHeldOrTheWorldIsPaused) {
    for (const MouseCase& c : mouseCases) {
        SCOPED_TRACE("ctrl " + std::to_string(c.ctrl) + " paused " + std::to_string(c.paused));
        // Cursor at (30, 40), all three buttons down, Ctrl from the case.
        mouse = ScriptMouse{30, 40, 1, 1, 1, c.ctrl};
        physicsWorld->paused = static_cast<uint8_t>(c.paused);
        // Both memories are reset on each pass so an earlier case's reading cannot carry over.
        modelCursorMemory = CursorMemory{5, 6};
        scenarioCursorMemory = CursorMemory{7, 8};
        EXPECT_EQ(model("_MX()"), c.modelX);
        EXPECT_EQ(model("_MY()"), c.modelY);
        EXPECT_EQ(scen("_MX()"), c.scenarioX);
        EXPECT_EQ(scen("_MY()"), c.scenarioY);
        for (const char* button : {"_ML()", "_MR()", "_MM()"}) {
            EXPECT_EQ(model(button), c.modelButtons) << button;
            EXPECT_EQ(scen(button), c.scenarioButtons) << button;
        }
        // The cursor moves on: only the state that owns the mouse follows it.
        mouse.x = 31;
        // The owner follows the cursor to 31, while the other state keeps reporting its remembered
        // x, either 5 or 7.
        EXPECT_EQ(model("_MX()"), c.modelX == 30 ? 31 : 5);
        EXPECT_EQ(scen("_MX()"), c.scenarioX == 30 ? 31 : 7);
    }
    // Releasing Ctrl hands the mouse back; the scenario keeps where it last saw it.
    mouse = ScriptMouse{50, 60, 0, 0, 0, 1};
    physicsWorld->paused = 0;
    EXPECT_EQ(scen("_MX()"), 50);
    mouse.ctrl = 0;
    mouse.x = 70;
    EXPECT_EQ(model("_MX()"), 70);
    EXPECT_EQ(scen("_MX()"), 50);
}

// Rows give the model result, then the scenario result. Locked key 2 reads 1 in the scenario and 0
// in the model. Fractional indices such as 2.9 read key 2, and the string '2' is accepted as a
// number. Negative, out-of-range and NaN indices read 0 in both states.
TEST_F(LuaApiTest, KeysReadTheModelsViewInTheModelAndTheRawPollInTheScenario) {
    // Key 2 is held and locked by the scenario: the model sees it up.
    KeyBinding& k = keyBindings[2];
    // Key 2 is down in the raw poll, but its model view (down) stays 0, so the model must read the
    // view and not the poll.
    k.locked = 1;
    k.rawDown = 1;
    k.rawPressed = 1;
    k.down = 0;
    // Key 16 is down in both the raw poll and the model view, so both states read 1.
    keyBindings[16].down = keyBindings[16].rawDown = 1;
    // Key 5 is released in both the raw poll and the model view, which is what _KEYUP reads.
    keyBindings[5].released = keyBindings[5].rawReleased = 1;
    struct Case {
        const char* call;
        double modelResult, scenarioResult;
    } cases[] = {
        {"_KEY(2)", 0, 1},     {"_KEYDOWN(2)", 0, 1}, {"_KEY(2.9)", 0, 1},   {"_KEY('2')", 0, 1},
        {"_KEY(16)", 1, 1},    {"_KEY(17)", 0, 0},    {"_KEY(-1)", 0, 0},    {"_KEYDOWN(17)", 0, 0},
        {"_KEYUP(5)", 1, 1},   {"_KEYUP(-1)", 0, 0},  {"_KEY(-0.5)", 0, 0},  {"_KEY(0/0)", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model(c.call), c.modelResult) << c.call;
        EXPECT_EQ(scen(c.call), c.scenarioResult) << c.call;
    }
}

// Stick, hat, frame-rate, screen and face values come from the sources set up for this fixture,
// and both states read them alike. The conversion rows accept a numeric string: _TODEG('1') is
// 180/pi.
TEST_F(LuaApiTest, SticksAndScalarsReadTheirSourcesAndReadZeroWithoutThem) {
    struct Case {
        const char* call;
        double value;
    } cases[] = {
        {"_ANALOG(0)", 11},  {"_ANALOG(5)", -66}, {"_ANALOG(6)", 0},     {"_ANALOG(-1)", 0},
        {"_HAT(0)", 9000},   {"_HAT(1)", 0},      {"_HAT(-1)", 0},       {"_FPS()", 29.5},
        {"_WIDTH()", 800},   {"_HEIGHT()", 600},  {"_FACE()", 1234},     {"_BASE()", static_cast<double>(baseFrameRate)},
        {"_TODEG(math.pi)", 180}, {"_TORAD(180)", pi}, {"_TODEG('1')", 57.29577951308232},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model(c.call), c.value) << c.call;
        EXPECT_EQ(scen(c.call), c.value) << c.call;
    }
    // _CHIPS reads chipTableCount, _DT reads the world's substep time, and _WEIGHT reads the
    // core's modelMass.
    EXPECT_EQ(model("_CHIPS()"), chipTableCount);
    EXPECT_FLOAT_EQ(static_cast<float>(model("_DT()")), physicsWorld->substepTime);
    EXPECT_GT(model("_WEIGHT()"), 0);
    EXPECT_EQ(model("_WEIGHT()"), chipTable[0]->modelMass);
    const double r = model("_RND()");
    // _RND stays within 0 to 1.
    EXPECT_TRUE(r >= 0 && r <= 1);

    // No hooks: nothing there, all zero.
    scriptHooks = ScriptHooks{};
    for (const char* call : {"_ANALOG(0)", "_HAT(0)", "_FPS()", "_WIDTH()", "_FACE()", "_ZOOM()", "_CCD(0,0)", "_MX()",
                             "_ML()"}) {
        EXPECT_EQ(model(call), 0) << call;
        EXPECT_EQ(scen(call), 0) << call;
    }
}

// With no chips left, index 0 is out of range, so the chip readers give 0 and the weight is 0.
TEST_F(LuaApiTest, NoChipsWeighNothing) {
    physicsWorld->removeAllChips();
    clearChipTable();
    EXPECT_EQ(model("_WEIGHT()"), 0);
    EXPECT_EQ(model("_CHIPS()"), 0);
    EXPECT_EQ(model("_X(0)"), 0);
}

// _SETTICKS truncates toward zero: 7.9 gives 7, -2.5 gives -2, -0.5 gives 0. A missing argument
// counts as 0. The call returns the value it set, and the scenario's _TICKS reads the same
// counter.
TEST_F(LuaApiTest, TicksAreSetTruncatedAndZoomTakesOnlyOneToAHundred) {
    struct Ticks {
        const char* argument;
        int set;
    } ticks[] = {{"7.9", 7}, {"-2.5", -2}, {"'12'", 12}, {"", 0}, {"-0.5", 0}};
    for (const Ticks& t : ticks) {
        tickCounter = 99;
        EXPECT_EQ(model(std::string("_SETTICKS(") + t.argument + ")"), t.set) << t.argument;
        EXPECT_EQ(tickCounter, t.set);
        EXPECT_EQ(scen("_TICKS()"), t.set);
    }

    struct Zoom {
        const char* argument;
        // Out-of-range, missing and NaN arguments leave the field of view at its previous value,
        // and the call returns that value. Values from 1 to 100, fractions included, are stored as
        // given.
        float fieldOfView;  // afterwards, and what the call returns
    } zooms[] = {
        {"0", 17.188734f}, {"0.5", 17.188734f}, {"150", 17.188734f}, {"", 17.188734f}, {"0/0", 17.188734f},
        {"1", 1.0f},       {"100", 100.0f},     {"45.5", 45.5f},     {"'30'", 30.0f},
    };
    for (const Zoom& z : zooms) {
        fieldOfView = 17.188734f;
        EXPECT_EQ(static_cast<float>(scen(std::string("_ZOOM(") + z.argument + ")")), z.fieldOfView) << z.argument;
        EXPECT_EQ(fieldOfView, z.fieldOfView) << z.argument;
    }
}

TEST_F(LuaApiTest, TheCameraImageIsReadRowThenColumn) {
    image[5 * ccdImageSide + 3] = 0x7FFF;   // column 5, row 3
    image[0 * ccdImageSide + 63] = 0x7C00;  // column 0, row 63: pure red
    image[63 * ccdImageSide + 0] = 0x0021;  // column 63, row 0: green 1, blue 1
    struct Case {
        const char* call;
        double value;
    } cases[] = {
        {"_CCD(3, 5)", 0x7FFF},     {"_RED(3, 5)", 0.96875},  {"_GREEN(3, 5)", 0.96875}, {"_BLUE(3, 5)", 0.96875},
        {"_CCD(5, 3)", 0},          {"_RED(63, 0)", 0.96875}, {"_GREEN(63, 0)", 0},      {"_BLUE(63, 0)", 0},
        {"_GREEN(0, 63)", 1 / 32.0}, {"_BLUE(0, 63)", 1 / 32.0}, {"_CCD(64, 0)", 0},      {"_CCD(0, -1)", 0},
        {"_CCD(3.9, 5.2)", 0x7FFF}, {"_RED(1/0, 0)", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model(c.call), c.value) << c.call;
        EXPECT_EQ(scen(c.call), c.value) << c.call;
    }
}

// ---- The pen -------------------------------------------------------------------

struct DrawnLine {
    // Both ends of the line as passed to the hook. The 2D hook stores z as 0.
    float from[3], to[3];
    int color;
    // cameraUpdatesSoFar at the moment of the draw. It shows whether the camera was updated before
    // this line was drawn.
    int cameraUpdatesBefore;
};
// The hooks are set from lambdas without captures, so what they record goes into these globals.
// The test clears the globals itself before installing the hooks.
std::vector<DrawnLine> drawnLines;
int cameraUpdatesSoFar = 0;

TEST_F(LuaApiTest, LinesUpdateAPendingCameraFirstAndTheTwoStatesShareThePen) {
    drawnLines.clear();
    cameraUpdatesSoFar = 0;
    scriptHooks.updateCamera = [] { ++cameraUpdatesSoFar; };
    scriptHooks.drawLine3d = [](const Vec3& a, const Vec3& b, int color) {
        drawnLines.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, color, cameraUpdatesSoFar});
    };
    scriptHooks.drawLine2d = [](float x0, float y0, float x1, float y1, int color) {
        drawnLines.push_back({{x0, y0, 0}, {x1, y1, 0}, color, cameraUpdatesSoFar});
    };
    // A pending camera must be updated once, before the first line is drawn, and is then cleared
    // (checked at 790 and 791).
    cameraPending = true;
    // The colour argument is truncated to an integer and returned.
    EXPECT_EQ(model("_SETCOLOR(0x123456 + 0.7)"), 0x123456);
    EXPECT_EQ(model("_MOVE3D(1, 2, 3)"), 0);
    EXPECT_EQ(cameraUpdatesSoFar, 0);  // a move draws nothing and leaves the camera
    // The scenario draws from (1, 2, 3), where the model's move left the pen, which shows the two
    // states share one pen.
    EXPECT_EQ(scen("_LINE3D(4, 5, 6)"), 0);
    EXPECT_EQ(model("_LINE3D(7, 8, '9')"), 0);
    // The 2D pen position is separate, so the 2D line starts at (10, 20) and not at the last 3D
    // point.
    EXPECT_EQ(model("_MOVE2D(10, 20)"), 0);
    EXPECT_EQ(scen("_LINE2D(30, 40)"), 0);
    ASSERT_EQ(drawnLines.size(), 3u);
    EXPECT_EQ(cameraUpdatesSoFar, 1);
    EXPECT_FALSE(cameraPending);
    const DrawnLine expected[] = {
        {{1, 2, 3}, {4, 5, 6}, 0x123456, 1},
        {{4, 5, 6}, {7, 8, 9}, 0x123456, 1},
        {{10, 20, 0}, {30, 40, 0}, 0x123456, 1},
    };
    for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(drawnLines[k].from[a], expected[k].from[a]) << k;
            EXPECT_EQ(drawnLines[k].to[a], expected[k].to[a]) << k;
        }
        EXPECT_EQ(drawnLines[k].color, expected[k].color);
        EXPECT_EQ(drawnLines[k].cameraUpdatesBefore, expected[k].cameraUpdatesBefore);
    }
    // Without a draw slot (outside the frame drawing) a line only moves the pen.
    scriptHooks.drawLine3d = nullptr;
    EXPECT_EQ(model("_LINE3D(0, 0, 0)"), 0);
    EXPECT_EQ(drawnLines.size(), 3u);
    EXPECT_EQ(luaPen.position3d.x, 0.0f);
}

// ---- Chip parameters, objects, cutting off -------------------------------------

TEST_F(LuaApiTest, ChipParametersReadTheChipOrTheirOutOfRangeValue) {
    const Chip* core = chipTable[0];
    const Chip* linked = chipTable[1];
    ASSERT_NE(linked->ownLink, nullptr);
    // One past the last chip index, used for the out-of-range rows.
    const std::string n = count();
    struct Case {
        std::string call;
        double value;
    } cases[] = {
        {"_ANGLE(0)", -1},       {"_SPRING(0)", -1},     {"_DAMPER(0)", -1},     {"_BRAKE(0)", -1},
        {"_ANGLE(-1)", 0},       {"_ANGLE(" + n + ")", 0}, {"_ANGLE(-0.5)", -1},  {"_ANGLE(0/0)", 0},
        {"_ANGLE(1)", linked->ownLink->angle}, {"_SPRING(1)", linked->ownLink->spring},
        {"_PARENT(0)", -1},      {"_PARENT(1)", 0},      {"_PARENT(-1)", 0},     {"_TOP(-1)", 0},
        {"_TYPE(1)", static_cast<double>(linked->type)}, {"_TYPE(" + n + ")", 0}, {"_M(0)", core->mass}, {"_M(1e300)", 0},
        {"_I(0, 1, 1)", core->worldInertia(1, 1)}, {"_I(0, 3, 0)", 0}, {"_I(0, 0, -1)", 0}, {"_I(-1, 0, 0)", 0},
    };
    // Expected values: the core has no own link, so its link fields read -1. Indices -1 and count
    // read 0. -0.5 truncates to the core and gives -1, while NaN reads 0. _PARENT of the root is
    // -1. An _I element with a row or column outside 0 to 2 reads 0.
    for (const Case& c : cases) {
        EXPECT_EQ(model(c.call), c.value) << c.call;
        EXPECT_EQ(scen(c.call), c.value) << c.call;
    }
    // Before any cut, every chip's _TOP is the core, 0.
    for (int i = 0; i < chipTableCount; ++i) {
        EXPECT_EQ(model("_TOP(" + std::to_string(i) + ")"), 0) << i;
        EXPECT_EQ(model("_COLOR(" + std::to_string(i) + ")"), chipTable[i]->color) << i;
        EXPECT_EQ(model("_POWER(" + std::to_string(i) + ")"), chipTable[i]->power) << i;
        EXPECT_EQ(model("_USER2(" + std::to_string(i) + ")"), chipTable[i]->user2) << i;
    }
}

TEST_F(LuaApiTest, BallObjectsBySlotWithAnEmptySlotBelowTheLand) {
    // The ball's height of 5 and its positive mass are confirmed at 854 and 855, before the table
    // is compared.
    ASSERT_NE(physicsWorld->addObject(0, 0, 1, 1, 1, 1, 0, 0, 0), nullptr);
    const Chip* ball = physicsWorld->objects[0];
    struct Case {
        const char* call;
        double value;
    } cases[] = {
        {"_OY(0)", ball->position.y}, {"_OX(0)", ball->position.x}, {"_MOBJ(0)", ball->mass},
        {"_IOBJ(0, 2, 2)", ball->worldInertia(2, 2)}, {"_IOBJ(0, 3, 2)", 0},
        {"_OY(1)", -100000}, {"_OX(1)", 0}, {"_OZ(1)", 0}, {"_MOBJ(1)", 0}, {"_IOBJ(1, 0, 0)", 0},
        {"_OY(20)", -100000}, {"_OY(-1)", -100000}, {"_OY(0/0)", -100000},
    };
    EXPECT_EQ(ball->position.y, 5.0f);
    EXPECT_GT(ball->mass, 0.0f);
    // An empty or invalid slot reads -100000 for _OY and 0 for everything else, so an empty slot
    // places its object far below the land.
    for (const Case& c : cases) {
        EXPECT_EQ(model(c.call), c.value) << c.call;
        EXPECT_EQ(scen(c.call), c.value) << c.call;
    }
}

TEST_F(LuaApiTest, CuttingAChipOffWorksOnceAndTheFollowingViewsFollowIt) {
    struct Case {
        const char* call;
        int view;
        double result;
        int detachState;  // of the chip afterwards, -1: not looked at
        int target;       // camera target afterwards
    } cases[] = {
        {"_BYE(1)", 5, 1, 1, 1},  {"_BYE(1)", 5, 0, 1, -1},   {"_SPLIT(2)", 6, 1, 0, 2},
        {"_SPLIT(3)", 0, 1, 0, -1}, {"_BYE(0)", 5, 0, -1, -1}, {"_BYE(-1)", 5, 0, -1, -1},
        {"_SPLIT(1/0)", 5, 0, -1, -1},
    };
    for (Chip* c : {chipTable[1], chipTable[2], chipTable[3]}) {
        ASSERT_NE(c->parent, nullptr);
        // A value of 7 cannot come from a cut, so the checks below see what the cut itself writes.
        c->detachState = 7;
    }
    // Worked rows: the first _BYE(1) under view 5 returns 1, sets detachState 1, clears the parent
    // and points the camera at chip 1. The second _BYE(1) returns 0 and leaves the target at -1.
    // _SPLIT writes detachState 0. _SPLIT(3) under view 0 cuts the chip but leaves the camera
    // target alone. The core, -1 and infinity return 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        viewType = c.view;
        targetChip = -1;
        EXPECT_EQ(model(c.call), c.result);
        EXPECT_EQ(targetChip, c.target);
        if (c.detachState >= 0) {
            // The chip index is the single digit after "_BYE(" (index 5) or "_SPLIT(" (index 7),
            // so only one-digit indices work here.
            const int i = c.call[c.call[1] == 'B' ? 5 : 7] - '0';
            EXPECT_EQ(chipTable[i]->detachState, c.detachState);
            EXPECT_EQ(chipTable[i]->parent, nullptr);
            // A chip that has been cut off is its own top.
            EXPECT_EQ(model("_TOP(" + std::to_string(i) + ")"), i);
        }
    }
    // An index one past the last chip cuts nothing and returns 0.
    EXPECT_EQ(model("_BYE(" + count() + ")"), 0);
}

// ---- Every one-chip row reads its own field --------------------------------------

// Each chip gets distinct values in every field and a pose of its own, so
// that a row of the registration table wired to the wrong field or element
// reads a different number.
struct ChipRow {
    // The registered function name, called with each chip index.
    const char* name;
    // Reads from the chip the field that the function is expected to return.
    double (*field)(const Chip& c);
};

// Rows for link fields give -1 when the chip has no own link, matching the core's case in the
// parameter test.
const ChipRow chipRows[] = {
    {"_TYPE", [](const Chip& c) { return double(c.type); }},
    {"_DIR", [](const Chip& c) { return double(c.dir); }},
    {"_OPTION", [](const Chip& c) { return double(c.option); }},
    {"_EFFECT", [](const Chip& c) { return double(c.effect); }},
    {"_USER1", [](const Chip& c) { return double(c.user1); }},
    {"_USER2", [](const Chip& c) { return double(c.user2); }},
    {"_POWER", [](const Chip& c) { return double(c.power); }},
    {"_COLOR", [](const Chip& c) { return double(c.color); }},
    {"_E", [](const Chip& c) { return double(c.armCharge); }},
    {"_T", [](const Chip& c) { return double(c.energy); }},
    {"_M", [](const Chip& c) { return double(c.mass); }},
    {"_ANGLE", [](const Chip& c) { return c.ownLink ? double(c.ownLink->angle) : -1.0; }},
    {"_SPRING", [](const Chip& c) { return c.ownLink ? double(c.ownLink->spring) : -1.0; }},
    {"_DAMPER", [](const Chip& c) { return c.ownLink ? double(c.ownLink->damper) : -1.0; }},
    {"_BRAKE", [](const Chip& c) { return c.ownLink ? double(c.ownLink->brake) : -1.0; }},
    {"_X", [](const Chip& c) { return double(c.position.x); }},
    {"_Y", [](const Chip& c) { return double(c.position.y); }},
    {"_Z", [](const Chip& c) { return double(c.position.z); }},
    {"_XX", [](const Chip& c) { return double(c.orientation(0, 0)); }},
    {"_XY", [](const Chip& c) { return double(c.orientation(0, 1)); }},
    {"_XZ", [](const Chip& c) { return double(c.orientation(0, 2)); }},
    {"_YX", [](const Chip& c) { return double(c.orientation(1, 0)); }},
    {"_YY", [](const Chip& c) { return double(c.orientation(1, 1)); }},
    {"_YZ", [](const Chip& c) { return double(c.orientation(1, 2)); }},
    {"_ZX", [](const Chip& c) { return double(c.orientation(2, 0)); }},
    {"_ZY", [](const Chip& c) { return double(c.orientation(2, 1)); }},
    {"_ZZ", [](const Chip& c) { return double(c.orientation(2, 2)); }},
    {"_QX", [](const Chip& c) { return double(c.orientationQuat.x); }},
    {"_QY", [](const Chip& c) { return double(c.orientationQuat.y); }},
    {"_QZ", [](const Chip& c) { return double(c.orientationQuat.z); }},
    {"_QW", [](const Chip& c) { return double(c.orientationQuat.w); }},
    // Motion along the chip's axes: the world vector dotted with each row.
    {"_VX", [](const Chip& c) { return double(dot(c.velocity, row(c, 0))); }},
    {"_VY", [](const Chip& c) { return double(dot(c.velocity, row(c, 1))); }},
    {"_VZ", [](const Chip& c) { return double(dot(c.velocity, row(c, 2))); }},
    {"_FX", [](const Chip& c) { return double(dot(c.momentum, row(c, 0))); }},
    {"_FY", [](const Chip& c) { return double(dot(c.momentum, row(c, 1))); }},
    {"_FZ", [](const Chip& c) { return double(dot(c.momentum, row(c, 2))); }},
    {"_WX", [](const Chip& c) { return double(dot(c.angularVelocity, row(c, 0))); }},
    {"_WY", [](const Chip& c) { return double(dot(c.angularVelocity, row(c, 1))); }},
    {"_WZ", [](const Chip& c) { return double(dot(c.angularVelocity, row(c, 2))); }},
    {"_LX", [](const Chip& c) { return double(dot(c.angularMomentum, row(c, 0))); }},
    {"_LY", [](const Chip& c) { return double(dot(c.angularMomentum, row(c, 1))); }},
    {"_LZ", [](const Chip& c) { return double(dot(c.angularMomentum, row(c, 2))); }},
};

TEST_F(LuaApiTest, EveryOneChipRowReadsItsOwnField) {
    // The fixed seed makes the values repeatable between runs.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-10, 10);
    for (int i = 0; i < chipTableCount; ++i) {
        Chip& c = *chipTable[i];
        // dir and color come from the index, so they also differ from chip to chip.
        c.dir = i + 1;
        c.option = any(random);
        c.effect = any(random);
        c.user1 = any(random);
        c.user2 = any(random);
        c.power = any(random);
        c.color = 0x010203 * (i + 1);
        c.armCharge = any(random);
        c.energy = any(random);
        c.position = Vec3(any(random), any(random), any(random));
        c.velocity = Vec3(any(random), any(random), any(random));
        c.momentum = Vec3(any(random), any(random), any(random));
        c.angularVelocity = Vec3(any(random), any(random), any(random));
        c.angularMomentum = Vec3(any(random), any(random), any(random));
        // The matrix is built from the normalized quaternion so that the _QX..._QW rows and the
        // matrix rows describe the same pose. The transposed copy is kept in step with it.
        c.orientationQuat = Quat(any(random), any(random), any(random), any(random)).normalized();
        c.orientation = c.orientationQuat.toMat4();
        c.orientationTransposed = Mat4::transposed(c.orientation);
        if (c.ownLink) {
            c.ownLink->angle = any(random);
            c.ownLink->spring = any(random);
            c.ownLink->damper = any(random);
            c.ownLink->brake = any(random);
        }
    }
    for (const ChipRow& r : chipRows) {
        for (int i = 0; i < chipTableCount; ++i) {
            const std::string call = std::string(r.name) + "(" + std::to_string(i) + ")";
            // The tolerance of 1e-5 allows for the float fields being read back as doubles through
            // Lua.
            EXPECT_NEAR(model(call), r.field(*chipTable[i]), 1e-5) << call;
            EXPECT_NEAR(scen(call), r.field(*chipTable[i]), 1e-5) << call;
        }
    }
}

// ---- Pose and motion -----------------------------------------------------------

constexpr float sin30 = 0.5f, cos30 = 0.8660254f;

TEST_F(LuaApiTest, AnglesOfKnownPoses) {
    Chip* c = chipTable[0];
    struct Case {
        const char* label;
        Vec3 x, y, z;  // rows
        double ex, ey, ez, ax, ay, az;
    } cases[] = {
        {"identity", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0},
        {"heading +30", {cos30, 0, -sin30}, {0, 1, 0}, {sin30, 0, cos30}, 0, pi / 6, 0, 0, pi / 6, 0},
        {"heading -30", {cos30, 0, sin30}, {0, 1, 0}, {-sin30, 0, cos30}, 0, -pi / 6, 0, 0, -pi / 6, 0},
        {"nose up 30", {1, 0, 0}, {0, cos30, -sin30}, {0, sin30, cos30}, pi / 6, 0, 0, -pi / 6, 0, 0},
        {"z straight up", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, pi / 2, 0, 0, -pi / 2, 0, 0},
    };
    // Rows of each pose, traced: heading +30 has z row (0.5, 0, 0.866), so _EY = atan2(0.5, 0.866)
    // = pi/6. Nose up 30 has zy = 0.5, so _EX = pi/6 and _AX = -asin(0.5) = -pi/6.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        orient(c, k.x, k.y, k.z);
        for (lua_State* L : {modelState(), scenarioState()}) {
            EXPECT_NEAR(eval(L, "_EX(0)"), k.ex, 1e-6);
            EXPECT_NEAR(eval(L, "_EY(0)"), k.ey, 1e-6);
            EXPECT_NEAR(eval(L, "_EZ(0)"), k.ez, 1e-6);
            // The attitude angles go through a float arc cosine, which
            // loses a few tenths of a milliradian near 0.
            EXPECT_NEAR(eval(L, "_AX(0)"), k.ax, 1e-3);
            EXPECT_NEAR(eval(L, "_AY(0)"), k.ay, 1e-3);
            EXPECT_NEAR(eval(L, "_AZ(0)"), k.az, 1e-3);
            // A chip measured against itself has no relative rotation, so the three relative
            // angles sum to 0.
            EXPECT_NEAR(eval(L, "_RX(0, 0)") + eval(L, "_RY(0, 0)") + eval(L, "_RZ(0, 0)"), 0, 1e-12);
            // Matrix elements are read back exactly, with no tolerance.
            EXPECT_EQ(eval(L, "_ZX(0)"), k.z.x);
            EXPECT_EQ(eval(L, "_YZ(0)"), k.y.z);
            EXPECT_EQ(eval(L, "_XX(0)"), k.x.x);
        }
    }
    // Chip 1 turned by 30 degrees against a chip 2 at the identity: the
    // relative heading is the turn; either index out of range gives 0.
    orient(chipTable[1], {cos30, 0, -sin30}, {0, 1, 0}, {sin30, 0, cos30});
    orient(chipTable[2], {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_NEAR(model("_RY(1, 2)"), pi / 6, 1e-6);
    EXPECT_NEAR(model("_RY(2, 1)"), -pi / 6, 1e-6);
    EXPECT_EQ(model("_RY(1, -1)"), 0);
    EXPECT_EQ(model("_RY(" + count() + ", 2)"), 0);
}

TEST_F(LuaApiTest, AttitudeAnglesOfRandomOrientations) {
    std::mt19937 random(22);
    std::normal_distribution<float> gauss;
    Chip* c = chipTable[0];
    // Two hundred normalized random quaternions, seeded with 22 so the poses repeat between runs.
    for (int k = 0; k < 200; ++k) {
        const Quat q = Quat(gauss(random), gauss(random), gauss(random), gauss(random)).normalized();
        c->orientation = q.toMat4();
        c->orientationTransposed = Mat4::transposed(c->orientation);
        const float zx = c->orientation(2, 0), zy = c->orientation(2, 1), zz = c->orientation(2, 2);
        SCOPED_TRACE(k);
        // _AX and _AZ are the negated arc sines of the z row's y element and the x row's y
        // element.
        EXPECT_NEAR(model("_AX(0)"), -std::asin(zy), 2e-3);
        EXPECT_NEAR(model("_AZ(0)"), -std::asin(c->orientation(0, 1)), 2e-3);
        // When |zy| is 0.99 or more, zx and zz are both near zero, so their atan2 is
        // ill-conditioned and the heading checks are skipped.
        if (std::fabs(zy) < 0.99f) {
            const double expected = std::atan2(zx, zz);
            double difference = model("_AY(0)") - expected;
            // The difference is folded into -pi to pi, so headings on either side of the ±pi seam
            // compare equal.
            if (difference > pi) difference -= 2 * pi;
            if (difference < -pi) difference += 2 * pi;
            EXPECT_NEAR(difference, 0, 2e-3);
            EXPECT_NEAR(model("_EY(0)"), expected, 1e-5);
        }
        // _QW reads the stored orientationQuat. This loop writes only the matrix, so the
        // quaternion is whatever the chip held before.
        EXPECT_EQ(model("_QW(0)"), c->orientationQuat.w);
    }
}

// The world vectors stay fixed while the pose changes. In the second case the x row is (0, 0, -1)
// and the z row is (1, 0, 0), so velocity (3, 0, 0) gives _VX 0 and _VZ 3, and angular velocity
// (0, 0, 2) gives _WX -2.
TEST_F(LuaApiTest, MotionIsReadAlongTheChipsOwnAxes) {
    Chip* c = chipTable[0];
    c->velocity = Vec3(3, 0, 0);
    c->momentum = Vec3(0, 6, 0);
    c->angularVelocity = Vec3(0, 0, 2);
    c->angularMomentum = Vec3(1, 0, 0);
    struct Case {
        const char* label;
        Vec3 x, y, z;
        double vx, vz, fy, wz, wx, lx, lz;
    } cases[] = {
        {"identity", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 3, 0, 6, 2, 0, 1, 0},
        {"z along world x", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 0, 3, 6, 0, -2, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        orient(c, k.x, k.y, k.z);
        EXPECT_NEAR(model("_VX(0)"), k.vx, 1e-6);
        EXPECT_NEAR(model("_VZ(0)"), k.vz, 1e-6);
        EXPECT_NEAR(scen("_FY(0)"), k.fy, 1e-6);
        EXPECT_NEAR(model("_WZ(0)"), k.wz, 1e-6);
        EXPECT_NEAR(model("_WX(0)"), k.wx, 1e-6);
        EXPECT_NEAR(model("_LX(0)"), k.lx, 1e-6);
        EXPECT_NEAR(model("_LZ(0)"), k.lz, 1e-6);
    }
    // Indices outside the chip table read 0.
    EXPECT_EQ(model("_VX(-1)"), 0);
    EXPECT_EQ(model("_VX(" + count() + ")"), 0);
}

TEST_F(LuaApiTest, PositionHeightAndTheBodysCentre) {
    Chip* c = chipTable[2];
    c->position = Vec3(1, 7, 2);
    struct Case {
        const char* label;
        bool land;
        float landHeight;
        double h;
    } cases[] = {
        {"two above a face at 5", true, 5, 2},
        {"face at -3", true, -3, -3},
        {"no land", false, 0, -100000},
        {"land above the chip", true, 9, -100000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        if (k.land) flatLand(k.landHeight);
        EXPECT_FLOAT_EQ(static_cast<float>(model("_H(2)")), static_cast<float>(k.h));
        // The test removes the land after each case so the next case starts without one.
        delete physicsWorld->land;
        physicsWorld->land = nullptr;
    }
    EXPECT_EQ(model("_X(2)"), 1);
    EXPECT_EQ(model("_Y(2)"), 7);
    EXPECT_EQ(scen("_Z(2)"), 2);
    EXPECT_EQ(model("_H(-1)"), 0);
    // _GX and _GZ of any chip read the core's modelCentreOfMass.
    chipTable[0]->modelCentreOfMass = Vec3(4, 5, 6);
    for (int i = 0; i < chipTableCount; ++i) {
        EXPECT_EQ(model("_GX(" + std::to_string(i) + ")"), 4) << i;
        EXPECT_EQ(model("_GZ(" + std::to_string(i) + ")"), 6) << i;
    }
}

}  // namespace

namespace {

// ---- End to end ----------------------------------------------------------------

// The steering fixture closes its loop through the script functions alone:
// it reads its heading with _AY and answers with its STEER variable. The
// chip drives that would turn the cart on a land are not part of this
// program yet, so the test stands in for them: each frame it turns the core
// at a rate set by the rudder's angle, plus a steady disturbance the script
// must hold against, and moves it forward at 5 units a second.
class LuaSteeringTest : public ScriptTest {};

TEST_F(LuaSteeringTest, AModelScriptHoldsItsHeadingThroughThePoseQueries) {
    const std::string path = std::string(QV_FIXTURES) + "/model_lua_heading.txt";
    ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    ASSERT_NE(modelScriptState, nullptr) << modelConsole.errorText;
    // A reference, so each frame sees the value the script last assigned.
    const ModelVariable& steer = variableTable[findVariable("STEER")];
    Chip* core = chipTable[0];
    const float target = 0.6f, dt = 1.0f / 30.0f;
    // The heading starts on the target, so any later error comes from the drift and the script's
    // answer to it.
    float heading = target;
    float worst = 0;
    for (int frameIndex = 0; frameIndex < 300; ++frameIndex) {
        // For example, STEER at 4 gives 0.05 * 4 - 0.2 = 0 rad/s, which exactly cancels the drift.
        const float rate = 0.05f * steer.value - 0.2f;  // rad/s: rudder degrees, then the drift
        heading += rate * dt;
        const float s = std::sin(heading), c = std::cos(heading);
        // A yaw about y in the same row layout as the "heading +30" case, so _EY and _AY read the
        // heading back.
        core->orientation = Mat4::fromMat3(c, 0, -s, 0, 1, 0, s, 0, c);
        core->orientationTransposed = Mat4::transposed(core->orientation);
        core->velocity = Vec3(5 * s, 0, 5 * c);
        frame();
        // ASSERT stops at the first frame with a script error, instead of repeating it for every
        // later frame.
        ASSERT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
        ASSERT_STREQ(modelConsole.outputLines[0], "speed 5.00");
        worst = std::max(worst, std::fabs(heading - target));
    }
    // The worst heading error over the 300 frames (ten seconds) must stay under 5 degrees.
    EXPECT_LT(worst, 5.0f * static_cast<float>(pi) / 180.0f);
    EXPECT_GT(steer.value, 0.0f);  // it leans against the drift
}

}  // namespace
