// The bound on a call's wall-clock time: work the instruction count cannot
// see (copies of a large string, sorts of a large table, full collections
// over many live tables) ends the call with the budget's error well within a
// second, in a callback and in a chunk's top level, and the state runs on.
// The table functions rebuilt for the bound answer as Lua's own.

#include <time.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "script_test_world.h"

namespace {

class LuaTimeBoundTest : public ScriptTest {};

struct RunawayWork {
    const char* label;
    const char* code;  // statements that run until something stops them
};

const RunawayWork runawayWork[] = {
    {"copying an 8 MB string", "local s = 'x' for i = 1, 23 do s = s .. s end while true do local t = s .. 'y' end"},
    {"sorting 300000 numbers",
     "local t = {} for i = 1, 300000 do t[i] = (i * 7919) % 300007 end while true do table.sort(t) end"},
    {"collecting among 200000 tables",
     "local t = {} for i = 1, 200000 do t[i] = {} end while true do collectgarbage('collect') end"},
    {"shifting a long array",
     "local t = {} for i = 1, 1000000 do t[i] = i end while true do table.insert(t, 1, 0) table.remove(t, 1) end"},
    // Each sort makes a few thousand comparisons, each of them long, and
    // returns to a loop that runs only a few instructions between sorts.
    {"sorting references to one 8 MB string",
     "local s = 'x' for i = 1, 23 do s = s .. s end local t = {} for i = 1, 200 do t[i] = s end "
     "while true do table.sort(t) end"},
};

constexpr const char* timeBoundMessage = "script stopped: more than 0.5 seconds in one call";
// A hang, not a speed, is what this catches: the bound itself is 0.5 s.
constexpr std::chrono::seconds hang{5};

template <typename Work>
std::chrono::steady_clock::duration timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::steady_clock::now() - start;
}

TEST_F(LuaTimeBoundTest, WorkTheCountCannotSeeEndsTheCallbackAndTheStateRunsOn) {
    for (const RunawayWork& w : runawayWork) {
        SCOPED_TRACE(w.label);
        modelConsole = ScriptConsole{};
        const std::string text =
            std::string("calls = 0 function OnFrame() calls = calls + 1 if calls == 1 then ") + w.code + " end end";
        lua_State* L = model(text.c_str());
        ASSERT_NE(L, nullptr);
        EXPECT_LT(timed([] { frame(); }), hang);
        EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
        EXPECT_STREQ(modelConsole.errorText, (std::string(timeBoundMessage) + "\n").c_str());
        // The next call has its own time and memory.
        frame();
        EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
        EXPECT_EQ(global(L, "calls"), "2");
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
    }
}

TEST_F(LuaTimeBoundTest, WorkTheCountCannotSeeEndsAModelsLuaBlock) {
    for (const RunawayWork& w : runawayWork) {
        SCOPED_TRACE(w.label);
        modelConsole = ScriptConsole{};
        EXPECT_LT(timed([&] { modelScriptState = createModelScript(w.code); }), hang);
        EXPECT_EQ(modelScriptState, nullptr);
        EXPECT_EQ(modelConsole.errorCode, -1);
        EXPECT_STREQ(modelConsole.errorText, (std::string(timeBoundMessage) + "\n").c_str());
    }
}

// Stands for the game thread kept waiting for a processor: it blocks and
// does no work of its own.
int waitWithoutWorking(lua_State*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return 0;
}

TEST_F(LuaTimeBoundTest, ACallThatWasOnlyKeptWaitingRunsOn) {
    scriptTimeLimit = std::chrono::milliseconds(50);
    lua_State* L =
        model("function OnFrame() waitWithoutWorking() local s = 0 for i = 1, 10000 do s = s + i end done = s end");
    registerScriptFunction(L, "waitWithoutWorking", &waitWithoutWorking);
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    EXPECT_EQ(global(L, "done"), "50005000");
}

// Work of the game thread's own, past a bound of 50 ms, in one C function:
// no instruction runs meanwhile, so only the watchdog sees it.
int workPastTheBound(lua_State*) {
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) > 200000000L) return 0;
    }
}

// Sets X to a numeric string and Y to a number, then works past the bound.
int setThenWorkPastTheBound(lua_State* L) {
    lua_pushstring(L, " 12");
    lua_setglobal(L, "X");
    lua_pushnumber(L, 3);
    lua_setglobal(L, "Y");
    return workPastTheBound(L);
}

// A callback that ends just past its time (the watchdog has found it out,
// the call has not) keeps what it set, strings included, and is no error.
TEST_F(LuaTimeBoundTest, ACallbackThatFinishedAtItsBoundKeepsItsResults) {
    scriptTimeLimit = std::chrono::milliseconds(50);
    ModelVariable& x = addVariable("X", 0, -100, 100);
    ModelVariable& y = addVariable("Y", 0, -100, 100);
    lua_State* L = model("");
    // The callback itself is the C function: no instruction runs after its
    // work, so the call ends with the watchdog's flag up.
    registerScriptFunction(L, "OnFrame", &setThenWorkPastTheBound);
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    EXPECT_EQ(x.value, 12.0f);
    EXPECT_EQ(y.value, 3.0f);
}

// A call stopped for time still has its variables read back, raw: a
// metamethod on the globals does not run, and numbers are taken; a string,
// whose conversion may be long, is not (its variable keeps its value).
TEST_F(LuaTimeBoundTest, AfterACallStoppedForTimeTheVariablesAreReadBackRaw) {
    scriptTimeLimit = std::chrono::milliseconds(50);
    ModelVariable& x = addVariable("X", 1, -100, 100);
    ModelVariable& y = addVariable("Y", 1, -100, 100);
    ModelVariable& z = addVariable("Z", 1, -100, 100);
    lua_State* L = model(
        "function OnFrame() X = '7' Y = 5 Z = nil "
        "setmetatable(_G, {__index = function() while true do end end}) workPastTheBound() while true do end end");
    registerScriptFunction(L, "workPastTheBound", &workPastTheBound);
    EXPECT_LT(timed([] { frame(); }), hang);
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
    EXPECT_NE(std::strstr(modelConsole.errorText, "script stopped: more than"), nullptr)
        << modelConsole.errorText;
    EXPECT_EQ(x.value, 1.0f);
    EXPECT_EQ(y.value, 5.0f);
    EXPECT_EQ(z.value, 0.0f);
}

// Each answered as the stock library answers it: results, orders, moves and
// error texts.
const char* const sameAsLuaCases[] = {
    "(function() local t = {5, 2, 8, 1, 9, 3, 2} table.sort(t) return table.concat(t, ',') end)()",
    "(function() local t = {'pear', 'fig', 'apple'} table.sort(t, function(a, b) return a > b end) "
    "return table.concat(t, ',') end)()",
    // Ties under the order function show the exact sequence of moves.
    "(function() local t = {} for i = 1, 300 do t[i] = {key = (i * 37) % 11, id = i} end "
    "table.sort(t, function(a, b) return a.key < b.key end) "
    "local ids = {} for i = 1, #t do ids[i] = t[i].id end return table.concat(ids, ',') end)()",
    "(function() local t = {} for i = 1, 50 do t[i] = i % 7 end table.sort(t, function() return true end) end)()",
    "table.sort({1, 'a', 2})",
    "table.sort({3, 1}, 5)",
    "table.sort(nil)",
    "(function() local t = {3, 1, 2} table.sort(t, nil) return table.concat(t, ',') end)()",
    "(function() local t = {1, 2, 3} table.insert(t, 2, 'x') table.insert(t, 'y') table.insert(t, 8, 'z') "
    "return table.concat(t, ',', 1, 5), t[8], t[7] end)()",
    "table.insert({}, 1, 2, 3)",
    "table.insert(nil, 1)",
    "table.insert({}, 'x', 1)",
    "(function() local t = {1, 2, 3, 4} local a = table.remove(t, 2) local b = table.remove(t) "
    "local c = table.remove(t, 9) return a, b, c, table.concat(t, ',') end)()",
    "table.remove({})",
    "table.remove({}, 0)",
    "table.maxn({1, 2, [10] = 3, [2.5] = 4, x = 5})",
    "table.maxn({[-3] = 1})",
    "table.maxn('x')",
    "collectgarbage()",
    "collectgarbage('step')",
    "collectgarbage('setpause', 150), collectgarbage('setpause', 200)",
    "collectgarbage('setstepmul', 300), collectgarbage('setstepmul', 200)",
    "type(collectgarbage('count'))",
    "collectgarbage('nope')",
    // The functions that convert or copy many arguments or elements.
    "table.concat({1, 'b', 2.5}, ', ')",
    "table.concat({'a', 'b', 'c', 'd'}, '-', 2, 3)",
    "table.concat({'a'}, '-', 3, 2)",
    "table.concat({'a', {}, 'c'})",
    "table.concat({'a'}, '', 1, 2)",
    "table.concat('x')",
    "math.max(3, ' 7 ', -2)",
    "math.min(3, '0x10', -2.5)",
    "math.max()",
    "math.min(1, 'x')",
    "string.char(72, '105', 33)",
    "string.char()",
    "string.char(256)",
    "string.char(65, 'z')",
    "string.format('%5.2f|%-4d|%x|%X|%o|%c|%e|%G|%i|%u', 3.14159, '42', 255, 255, 8, 65, 12345.678, 0.0001, -7, 3)",
    "string.format('%q', 'a\\\"b\\n\\r\\0c')",
    "string.format('%s %10s %-3s|%.2s', 'x', 'right', 1, 'abc')",
    "string.format('%s', ('y'):rep(150))",
    "string.format('%%d%%')",
    "string.format('%d')",
    "string.format('%d', 'x')",
    "string.format('%y', 1)",
    "string.format('%------d', 1)",
    "string.format('%123d', 1)",
    "string.format('%5', 1)",
    "select('#', print())",
};

TEST_F(LuaTimeBoundTest, RebuiltLibraryFunctionsAnswerAsTheStockLibrary) {
    expectAnswersOfStockLua(model(""), sameAsLuaCases);
}

}  // namespace
