/*
 * Tests the Lua host that runs model scripts: how variable values move into Lua globals before
 * each callback and are read back, clamped, after it; which callback is called and what counts as
 * absent; how errors are stored and cut in the console's error text; how each call advances the
 * position jitter; and what creating a script does. Each test builds its state through the
 * ScriptTest helpers, runs it with frame() or runModelCallback, and checks the variable table, the
 * console and the Lua stack.
 */
#include <cmath>
#include <string>

#include "physics/world.h"
#include "script_test_world.h"

namespace {

// Adds nothing to ScriptTest, so each test uses the fixture's helpers directly.
class LuaHostTest : public ScriptTest {};

// ---- The variable exchange ---------------------------------------------------

struct ExchangeCase {
    const char* label;
    const char* onFrame;  // body of OnFrame
    float start, minValue, maxValue;
    // NaN never compares equal to itself, so these cases are checked with std::isnan instead of
    // EXPECT_EQ.
    float expected;       // NaN: expect NaN
    int changed;
};

// Changed is judged before the clamp: in "over the maximum at the maximum" the script writes 50,
// which differs from the start of 10, so changed is 1 even though the clamp stores 10 again. "same
// number again" writes 4 over 4 and gives 0. The last case shows the read-back still runs when the
// call fails.
const ExchangeCase exchangeCases[] = {
    {"read only", "local seen = SPEED + 1", 4, -10, 10, 4, 0},
    {"numeric string", "SPEED = '3'", 4, -10, 10, 3, 1},
    {"nil reads as zero", "SPEED = nil", 4, -10, 10, 0, 1},
    {"nil clamped to the minimum", "SPEED = nil", 4, 2, 10, 2, 1},
    {"non-numeric string clamped", "SPEED = 'x'", 4, 2, 10, 2, 1},
    {"table reads as zero", "SPEED = {}", 4, -10, 10, 0, 1},
    {"over the maximum at the maximum", "SPEED = 50", 10, 0, 10, 10, 1},
    {"under the minimum", "SPEED = -50", 0, -5, 10, -5, 1},
    {"same number again", "SPEED = 4", 4, -10, 10, 4, 0},
    {"double rounded to float", "SPEED = 0.1", 0, -10, 10, 0.1f, 1},
    {"NaN passes the clamp", "SPEED = 0/0", 4, -10, 10, NAN, 1},
    {"huge number clamped", "SPEED = 1e300", 0, -10, 10, 10, 1},
    {"kept after a runtime error", "SPEED = 7 error('late')", 4, -10, 10, 7, 1},
};

TEST_F(LuaHostTest, ExchangeReadsBackEveryVariableAfterTheCall) {
    for (const ExchangeCase& c : exchangeCases) {
        SCOPED_TRACE(c.label);
        clearModelVariables();
        ModelVariable& speed = addVariable("SPEED", c.start, c.minValue, c.maxValue);
        // OTHER is never touched by the script, so it must keep value 1 and changed 0 and show
        // that read-back leaves unassigned variables alone.
        ModelVariable& other = addVariable("OTHER", 1, 0, 5);
        std::string text = std::string("function OnFrame() ") + c.onFrame + " end";
        model(text.c_str());
        frame();
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(speed.value));
        } else {
            EXPECT_EQ(speed.value, c.expected);
        }
        EXPECT_EQ(speed.changed, c.changed);
        EXPECT_EQ(other.value, 1.0f);
        EXPECT_EQ(other.changed, 0);
        // Closing and nulling the state lets the next case's model() build a fresh one.
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
    }
}

// A host-side change made between frames must reach Lua before the next call. After it, the bound
// attribute gets the value and the negated binding gets its negative.
TEST_F(LuaHostTest, ValuesGoInBeforeEveryCallAndOutToTheBoundAttributes) {
    float attribute = 0;
    float negated = 0;
    ModelVariable& speed = addVariable("SPEED", 2, -100, 100);
    bindVariable(speed, &attribute, false);
    bindVariable(speed, &negated, true);
    model("seen = {} function OnFrame() seen[#seen + 1] = SPEED SPEED = SPEED * 3 end");
    frame();
    EXPECT_EQ(attribute, 6.0f);
    EXPECT_EQ(negated, -6.0f);
    speed.value = 5;  // a key moved it between frames
    frame();
    EXPECT_EQ(speed.value, 15.0f);
    lua_State* L = modelScriptState;
    lua_getglobal(L, "seen");
    lua_rawgeti(L, -1, 2);
    EXPECT_EQ(lua_tonumber(L, -1), 5.0);
    lua_pop(L, 2);
}

// The variable is pushed only around callbacks, so at top level the name still holds the library
// table. The unchanged number 3 then reads back as 3.
TEST_F(LuaHostTest, AVariableNamedLikeALibraryHoldsTheLibraryUntilACallback) {
    addVariable("math", 3, 0, 10);
    lua_State* L = model("atTop = type(math) function OnFrame() inFrame = type(math) end");
    EXPECT_EQ(global(L, "atTop"), "table");
    frame();
    EXPECT_EQ(global(L, "inFrame"), "number");
    EXPECT_EQ(variableTable[0].value, 3.0f);
}

// RESETALL sets the value to 1 and pushes it again after the script wrote 50, so the read-back
// finds 1 equal to the stored value and leaves changed at 0.
TEST_F(LuaHostTest, PushVariablesToGlobalsLetsAFunctionUndoAScriptAssignment) {
    ModelVariable& speed = addVariable("SPEED", 0, 0, 100);
    // A stand-in for a function that resets the variables while the script
    // runs (a reload): without the re-push the read-back would undo it.
    registerScriptFunction(model("function OnFrame() SPEED = 50 RESETALL() end"), "RESETALL", [](lua_State* L) {
        variableTable[0].value = 1;
        pushVariablesToGlobals(L);
        return 0;
    });
    frame();
    EXPECT_EQ(speed.value, 1.0f);
    EXPECT_EQ(speed.changed, 0);
}

// ---- Callbacks -----------------------------------------------------------------

TEST_F(LuaHostTest, OnFrameFallsBackToMain) {
    // With no OnFrame, main is called each frame; two frames give n = 2 and no error.
    lua_State* L = model("n = 0 function main() n = n + 1 end");
    frame();
    frame();
    EXPECT_EQ(global(L, "n"), "2");
    EXPECT_EQ(modelConsole.errorCode, 0);
}

// A thousand failing frames with the stack top still 0 show that each failed call leaves nothing
// behind on the stack.
TEST_F(LuaHostTest, NeitherOnFrameNorMainFailsEveryFrameWithoutGrowingTheStack) {
    addVariable("SPEED", 1, 0, 10);
    lua_State* L = model("x = 1");
    for (int i = 0; i < 1000; ++i) {
        modelConsole.errorCode = 0;
        frame();
        ASSERT_EQ(modelConsole.errorCode, LUA_ERRRUN) << "frame " << i;
    }
    EXPECT_NE(std::strstr(modelConsole.errorText, "attempt to call a nil value"), nullptr) << modelConsole.errorText;
    // The stored error text ends with a newline.
    EXPECT_EQ(modelConsole.errorText[std::strlen(modelConsole.errorText) - 1], '\n');
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaHostTest, AGoodOnFrameClearsAnOnInitError) {
    model("function OnInit() error('bad start') end function OnFrame() end");
    runModelCallback(modelScriptState, "OnInit");
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
    EXPECT_NE(std::strstr(modelConsole.errorText, "bad start"), nullptr);
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0);
}

// A value placed in the callback's global slot; every listed type is treated as absent.
struct AbsentCase {
    const char* label;
    const char* value;  // what OnInit holds
};
const AbsentCase absentCases[] = {
    {"nil", "nil"}, {"boolean", "true"}, {"number", "3"}, {"string", "'OnInit'"},
};

TEST_F(LuaHostTest, AnAbsentCallbackIsNoErrorAndExchangesNothing) {
    for (const AbsentCase& c : absentCases) {
        SCOPED_TRACE(c.label);
        ModelVariable& speed = addVariable("SPEED", 1, 0, 10);
        std::string text = std::string("OnInit = ") + c.value + " SPEED = 9";
        model(text.c_str());
        // A stale code of 7 and an unchanged jitter tick show that an absent callback neither
        // clears the error, draws a number nor exchanges variables.
        modelConsole.errorCode = 7;  // an earlier error stays on show
        const int tick = positionJitterTick;
        runModelCallback(modelScriptState, "OnInit");
        EXPECT_EQ(speed.value, 1.0f);
        EXPECT_EQ(modelConsole.errorCode, 7);
        EXPECT_EQ(positionJitterTick, tick);
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
        clearModelVariables();
    }
}

// Unlike the absent types, a table is called, and the call fails.
TEST_F(LuaHostTest, ATableCallbackIsCalledAndFails) {
    model("OnReset = {}");
    runModelCallback(modelScriptState, "OnReset");
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
    EXPECT_NE(std::strstr(modelConsole.errorText, "attempt to call a table value"), nullptr);
}

// Non-string error objects are described by their type. A 400-character message is cut to 255
// characters with the newline as the last one.
TEST_F(LuaHostTest, NonStringErrorsAndLongMessagesFitTheErrorText) {
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"function OnFrame() error({}) end", "(error object is a table value)\n"},
        {"function OnFrame() error(nil) end", "(error object is a nil value)\n"},
        {"function OnFrame() error(12, 0) end", "12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        model(c.script);
        frame();
        EXPECT_STREQ(modelConsole.errorText, c.expected);
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
    }
    model("function OnFrame() error(string.rep('e', 400), 0) end");
    frame();
    EXPECT_EQ(std::strlen(modelConsole.errorText), 255u);
    EXPECT_EQ(modelConsole.errorText[254], '\n');
}

TEST_F(LuaHostTest, AnErrorInTheExchangeItselfIsTheCallbacksError) {
    ModelVariable& speed = addVariable("SPEED", 1, 0, 10);
    // The metatable is set at top level, after SPEED = nil, which is not read back. Every later
    // global read or write by the exchange then raises an error.
    model("function OnFrame() end SPEED = nil setmetatable(_G, { __newindex = function() error('guarded') end,"
          " __index = function() error('guarded too') end })");
    frame();
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
    EXPECT_NE(std::strstr(modelConsole.errorText, "guarded"), nullptr);
    EXPECT_EQ(speed.value, 1.0f);
    EXPECT_EQ(lua_gettop(modelScriptState), 0);
}

// Each call made, failed ones included, adds gameRand() % 3 + 1 to the tick; an absent callback
// draws nothing.
TEST_F(LuaHostTest, EveryCallMadeAdvancesThePositionJitterByOneDraw) {
    model("function OnFrame() end function OnReset() error('x') end");
    gameSrand(0);
    const int first = gameRand() % 3 + 1;
    const int second = gameRand() % 3 + 1;
    gameSrand(0);
    frame();
    EXPECT_EQ(positionJitterTick, first);
    runModelCallback(modelScriptState, "OnReset");  // a failed call counts too
    EXPECT_EQ(positionJitterTick, first + second);
    const uint32_t before = gameRandState();
    runModelCallback(modelScriptState, "OnInit");  // absent: no draw
    EXPECT_EQ(gameRandState(), before);
    EXPECT_EQ(positionJitterTick, first + second);

    // Any draw of 1 to 3 takes 20000000 past the limit, so the tick resets to 0. 19999999 + 3 also
    // resets, while 19999997 + 3 lands exactly on 20000000 and is kept.
    positionJitterTick = 20000000;
    frame();
    EXPECT_EQ(positionJitterTick, 0);
    positionJitterTick = 19999999;
    gameSrand(0);  // next draw 38: 38 % 3 + 1 = 3
    frame();
    EXPECT_EQ(positionJitterTick, 0);
    positionJitterTick = 19999997;
    gameSrand(0);
    frame();
    EXPECT_EQ(positionJitterTick, 20000000);
}

// ---- Creation ------------------------------------------------------------------

TEST_F(LuaHostTest, CreationResetsThePenButKeepsIts2dPoint) {
    // The reset of color and 3D position happens even though the chunk fails, while the 2D point
    // survives.
    luaPen.color = 0x123456;
    luaPen.position3d = Vec3(1, 2, 3);
    luaPen.position2d[0] = 7;
    luaPen.position2d[1] = 8;
    modelScriptState = createModelScript("error('fails anyway')");
    EXPECT_EQ(luaPen.color, 0xFFFFFF);
    EXPECT_EQ(luaPen.position3d.x, 0.0f);
    EXPECT_EQ(luaPen.position3d.z, 0.0f);
    EXPECT_EQ(luaPen.position2d[0], 7.0f);
    EXPECT_EQ(luaPen.position2d[1], 8.0f);
}

TEST_F(LuaHostTest, AFailedChunkGivesMinusOneWithTheMessageNamedAfterItsFile) {
    scriptHooks.modelFileName = "Racer.txt";
    struct Case {
        const char* label;
        const char* text;
        const char* expected;
    } cases[] = {
        {"syntax", "x = = 1", "[string \"Racer.txt\"]:1:"},
        {"top level", "\n\nerror('stop here')", "[string \"Racer.txt\"]:3: stop here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared so that the -1 must come from this call.
        modelConsole.errorCode = 0;
        EXPECT_EQ(createModelScript(c.text), nullptr);
        EXPECT_EQ(modelConsole.errorCode, -1);
        EXPECT_EQ(std::strncmp(modelConsole.errorText, c.expected, std::strlen(c.expected)), 0)
            << modelConsole.errorText;
    }
    // A good chunk clears the old error.
    model("x = 1");
    EXPECT_EQ(modelConsole.errorCode, 0);
    EXPECT_STREQ(modelConsole.errorText, "");
}

// Top-level code reads SPEED as 2 and sees registered functions such as out. Its own assignment of
// 8 is not read back.
TEST_F(LuaHostTest, TheTopLevelSeesTheVariablesAndTheFunctionsButNotItsOwnReadBack) {
    ModelVariable& speed = addVariable("SPEED", 2, 0, 10);
    lua_State* L = model("doubled = SPEED * 2 hasOut = type(out) SPEED = 8");
    EXPECT_EQ(global(L, "doubled"), "4");
    EXPECT_EQ(global(L, "hasOut"), "function");
    EXPECT_EQ(speed.value, 2.0f);  // only callbacks read back
}

TEST_F(LuaHostTest, EveryRowOfTheTableIsRegisteredInItsStatesOnly) {
    // The local named model hides the helper, hence this->model.
    lua_State* model = this->model("");
    ASSERT_EQ(scenario(""), 0);
    for (int i = 0; i < scriptFunctionCount; ++i) {
        const ScriptFunctionEntry& row = scriptFunctionTable[i];
        SCOPED_TRACE(row.name);
        lua_getglobal(model, row.name);
        lua_getglobal(scenarioScriptState, row.name);
        // A name may stand in both states with a different row each.
        if ((row.states & modelStateOnly) != 0) {
            EXPECT_TRUE(lua_iscfunction(model, -1));
        }
        if ((row.states & scenarioStateOnly) != 0) {
            EXPECT_TRUE(lua_iscfunction(scenarioScriptState, -1));
        }
        lua_pop(model, 1);
        lua_pop(scenarioScriptState, 1);
    }
}

}  // namespace
