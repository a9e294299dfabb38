#include <cmath>
#include <string>

#include "script_test_world.h"

namespace {

class ScriptOutputTest : public ScriptTest {};

struct OutCase {
    const char* label;
    const char* call;      // Lua statement run in OnFrame
    int line;              // line to look at
    const char* expected;  // its text afterwards
};

const OutCase outCases[] = {
    {"mixed values", "out(3, 'x=', 1.5, true, nil)", 3, "x=1.50truenil"},
    {"numeric string as number", "out(3, '12')", 3, "12.00"},
    {"false and negatives", "out(0, false, -0.005, ' ', 2^40)", 0, "false-0.01 1099511627776.00"},
    {"line number read as number", "out('4', 'four')", 4, "four"},
    {"line number truncated", "out(5.9, 'five')", 5, "five"},
    {"line only empties it", "out(6)", 6, ""},
    {"last line", "out(24, 'end')", 24, "end"},
    {"embedded NUL ends a string", "out(7, 'a\\0b', 'c')", 7, "ac"},
    {"no arguments", "out()", 1, "kept"},
    {"line 25 untouched", "out(25, 'x')", 1, "kept"},
    {"line -1 untouched", "out(-1, 'x')", 1, "kept"},
    {"NaN line untouched", "out(0/0, 'x')", 1, "kept"},
    {"huge line untouched", "out(1e300, 'x')", 1, "kept"},
    {"non-numeric line untouched", "out('one', 'x')", 1, "kept"},
};

TEST_F(ScriptOutputTest, OutFormatsEachValueIntoItsLine) {
    model("function OnFrame() out(1, 'kept') OnFrameBody() end");
    for (const OutCase& c : outCases) {
        SCOPED_TRACE(c.label);
        std::string body = std::string("function OnFrameBody() ") + c.call + " end";
        // Replaces only the global OnFrameBody, so OnFrame keeps writing 'kept' first in every
        // case.
        ASSERT_EQ(luaL_dostring(modelScriptState, body.c_str()), 0);
        frame();
        EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
        EXPECT_STREQ(modelConsole.outputLines[c.line], c.expected);
    }
    // Every line stays inside its 256 bytes.
    for (const auto& line : modelConsole.outputLines) EXPECT_LT(strnlen(line, 256), 256u);
}

TEST_F(ScriptOutputTest, OtherValuesShowTheirTypeAndAddress) {
    lua_State* L = model("t = {} function OnFrame() out(2, t, ' ', print) end");
    frame();
    lua_getglobal(L, "t");
    char expected[64];
    // Tables and functions print as their type, a colon and the %p pointer, so the table's line
    // must begin with the text built here from lua_topointer.
    std::snprintf(expected, sizeof expected, "table:%p ", lua_topointer(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(std::string(modelConsole.outputLines[2]).rfind(expected, 0), 0u) << modelConsole.outputLines[2];
    EXPECT_NE(std::strstr(modelConsole.outputLines[2], " function:"), nullptr);
}

TEST_F(ScriptOutputTest, LongLinesAreCutAt255Characters) {
    model("function OnFrame() out(0, string.rep('a', 300)) out(1, string.rep('b', 250), 1e300) end");
    frame();
    EXPECT_EQ(std::string(modelConsole.outputLines[0]), std::string(255, 'a'));
    EXPECT_EQ(std::strlen(modelConsole.outputLines[1]), 255u);
    EXPECT_EQ(std::string(modelConsole.outputLines[1], 0, 255).substr(0, 250), std::string(250, 'b'));
}

TEST_F(ScriptOutputTest, EachStateWritesItsOwnConsole) {
    model("function OnFrame() out(0, 'model') end");
    ASSERT_EQ(scenario("function OnFrame() out(0, 'scenario') end"), 0);
    frame();
    runScenarioCallback("OnFrame");
    EXPECT_STREQ(modelConsole.outputLines[0], "model");
    EXPECT_STREQ(scenarioConsole.outputLines[0], "scenario");
}

}  // namespace
