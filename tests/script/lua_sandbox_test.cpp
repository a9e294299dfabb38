/*
 * Checks the sandbox a model script runs in. A table of escape attempts must each end with an
 * expected console code and error text. These include endless loops hidden in pcall, coroutines
 * and error handlers, unbounded memory growth, removed libraries and globals, bytecode, over-long
 * patterns and obsolete functions. The permitted calls must still give their usual values, and the
 * budget resets per call. A state filled to its memory limit must still close, with a new one
 * built after it. math.random must follow the game's generator draw for draw.
 */
#include <string>

#include "script_test_world.h"

namespace {

class LuaSandboxTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The cases here end at the memory limit or the instruction budget;
        // filling 64 MB, or ten million steps, may take a slow machine (or
        // the sanitizers) longer than the time bound, which must not come
        // first.
        scriptTimeLimit = std::chrono::minutes(1);
    }
};

// Console code when the chunk fails at creation; OnFrame is then run on a null state, which does
// nothing.
constexpr int failedChunk = -1;

struct SandboxCase {
    const char* label;
    const char* text;     // the whole chunk
    int expectedCode;     // the console's code after creation and one OnFrame
    // Compared with strstr, so only this piece has to appear.
    const char* message;  // a piece of the console's error text
};

// The pcall, coroutine and xpcall cases expect the budget error at the console, so catching it
// inside the script must neither restore the budget nor let the call go on; the loop of 100 pcalls
// would otherwise keep running. Doubling at top level fails the chunk (-1), while the same growth
// in OnFrame gives LUA_ERRMEM. The nil cases match the quoted global name in the error.
const SandboxCase sandboxCases[] = {
    {"endless loop at top level", "while true do end", failedChunk, "instructions"},
    {"endless loop in OnFrame", "function OnFrame() while true do end end", LUA_ERRRUN, "instructions"},
    {"loop wrapped in pcall", "function OnFrame() pcall(function() while true do end end) end", LUA_ERRRUN,
     "instructions"},
    {"pcall retried in a loop",
     "function OnFrame() for i = 1, 100 do pcall(function() while true do end end) end end", LUA_ERRRUN,
     "instructions"},
    {"loop in a coroutine",
     "function OnFrame() coroutine.resume(coroutine.create(function() while true do end end)) end", LUA_ERRRUN,
     "instructions"},
    {"loop in an error handler", "function OnFrame() xpcall(error, function() while true do end end) end",
     LUA_ERRRUN, "instructions"},
    {"endless error handler after an ordinary error",
     "function OnFrame() xpcall(function() error('x') end, function() while true do end end) end", LUA_ERRRUN,
     "instructions"},
    {"doubling string at top level", "s = 'x' while true do s = s .. s end", failedChunk, "not enough memory"},
    {"doubling string in OnFrame", "function OnFrame() s = 'x' while true do s = s .. s end end", LUA_ERRMEM,
     "not enough memory"},
    {"growing table", "function OnFrame() t = {} for i = 1, 1e9 do t[i] = i end end", LUA_ERRMEM,
     "not enough memory"},
    {"io is nil", "function OnFrame() io.write('x') end", LUA_ERRRUN, "'io'"},
    {"os is nil", "function OnFrame() os.exit(1) end", LUA_ERRRUN, "'os'"},
    {"debug is nil", "function OnFrame() debug.sethook() end", LUA_ERRRUN, "'debug'"},
    {"dofile is nil", "function OnFrame() dofile('/etc/passwd') end", LUA_ERRRUN, "'dofile'"},
    {"loadfile is nil", "function OnFrame() loadfile('/etc/passwd') end", LUA_ERRRUN, "'loadfile'"},
    {"newproxy is nil: its finalisers would run unhooked",
     "function OnFrame() getmetatable(newproxy(true)).__gc = function() while true do end end end", LUA_ERRRUN,
     "'newproxy'"},
    {"require is nil", "function OnFrame() require('io') end", LUA_ERRRUN, "'require'"},
    {"loadstring refuses bytecode", "function OnFrame() assert(loadstring(string.dump(function() end))) end",
     LUA_ERRRUN, "binary chunks are not accepted"},
    {"load refuses bytecode",
     "function OnFrame() local s = string.dump(function() end) "
     "assert(load(function() local p = s s = nil return p end)) end",
     LUA_ERRRUN, "binary chunks are not accepted"},
    {"bytecode as the chunk", "\x1bLua", failedChunk, "binary chunks are not accepted"},
    {"pattern too long for the matcher",
     "function OnFrame() string.find(string.rep('a', 10), string.rep('a?', 600)) end", LUA_ERRRUN,
     "pattern too long"},
    {"pattern through the string metatable", "function OnFrame() ('aaa'):gsub(string.rep('a?', 600), '') end",
     LUA_ERRRUN, "pattern too long"},
    {"table.setn is gone", "function OnFrame() table.setn({}, 3) end", LUA_ERRRUN, "obsolete"},
};

// Each case gets a cleared console and a fresh state, and is closed and nulled before the next, so
// no case sees another's globals or errors.
TEST_F(LuaSandboxTest, EveryEscapeEndsAsAConsoleError) {
    for (const SandboxCase& c : sandboxCases) {
        SCOPED_TRACE(c.label);
        modelConsole = ScriptConsole{};
        modelScriptState = createModelScript(c.text);
        runModelCallback(modelScriptState, "OnFrame");
        EXPECT_EQ(modelConsole.errorCode, c.expectedCode);
        EXPECT_NE(std::strstr(modelConsole.errorText, c.message), nullptr) << modelConsole.errorText;
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
    }
}

TEST_F(LuaSandboxTest, WhatAScriptMayUseStillWorks) {
    // pcall of error returns false, so ok becomes 'caught'. The load reader returns 'return ',
    // then '7', then nil. gfind and math.mod stay available: mod(7, 3) is 1 plus floor(2.5) is 2,
    // giving 3. Level 0 adds no position, so the handler gets plain 'inner'.
    lua_State* L = model(
        "function OnFrame()"
        "  ok = pcall(error, 'caught') == false and 'caught'"
        "  local s = loadstring('return 40 + 2') r = s()"
        "  local parts = {'return ', '7'} local i = 0"
        "  l = load(function() i = i + 1 return parts[i] end)()"
        "  f = string.format('%d-%s', 3, ('abc'):upper()) .. table.concat({1, 2}, ',')"
        "  local co = coroutine.wrap(function() coroutine.yield(5) end) y = co()"
        "  g = 0 for w in string.gfind('a b c', '%a') do g = g + 1 end"
        "  m = math.mod(7, 3) + math.floor(2.5)"
        "  local good, message = xpcall(function() error('inner', 0) end, function(e) return 'handled ' .. e end)"
        "  x = message "
        "end");
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    EXPECT_EQ(global(L, "ok"), "caught");
    EXPECT_EQ(global(L, "r"), "42");
    EXPECT_EQ(global(L, "l"), "7");
    EXPECT_EQ(global(L, "f"), "3-ABC1,2");
    EXPECT_EQ(global(L, "y"), "5");
    EXPECT_EQ(global(L, "g"), "3");
    EXPECT_EQ(global(L, "m"), "3");
    EXPECT_EQ(global(L, "x"), "handled inner");
}

TEST_F(LuaSandboxTest, TheBudgetIsPerCallAndARunawayCallLeavesTheStateUsable) {
    // Only the first call loops forever. The next four each run the counted loop, and n reaches 5
    // because the stopped call had already counted itself.
    lua_State* L = model(
        "n = 0 function OnFrame() n = n + 1 if n == 1 then while true do end end"
        " for i = 1, 2000000 do end end");  // about 4 million instructions: well inside
    frame();
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
    for (int i = 0; i < 4; ++i) {
        frame();
        ASSERT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    }
    EXPECT_EQ(global(L, "n"), "5");
    // The stopped call left nothing behind on the stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaSandboxTest, AStateOverItsMemoryLimitCanStillBeClosedAndAnotherBuilt) {
    // Assigning kept = s holds the last doubled string as a global, so the memory stays in use
    // after the error. The failed doubling would have needed twice what is held, so the test
    // expects the use above half the limit and at most the limit.
    model("function OnFrame() local s = 'x' while true do s = s .. s kept = s end end");
    frame();
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRMEM);
    EXPECT_GT(scriptContextOf(modelScriptState)->bytesInUse, scriptMemoryLimit / 2);
    EXPECT_LE(scriptContextOf(modelScriptState)->bytesInUse, scriptMemoryLimit);
    frame();  // still full: fails again, without a panic
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRMEM);
    closeModelScript(modelScriptState);
    modelScriptState = nullptr;
    // A new state is built after closing the full one and runs an empty OnFrame cleanly.
    model("function OnFrame() end");
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0);
}

TEST_F(LuaSandboxTest, MathRandomDrawsFromTheGameGenerator) {
    lua_State* L = model(
        "function OnFrame() a = math.random() b = math.random(6) c = math.random(-3, 3)"
        " math.randomseed(5) d = math.random(1000) end");
    // Expected values come from reseeding with 0 and drawing as the library should: (rand % 32767)
    // / 32767. random(6) is floor(r*6)+1, so r = 0.5 gives 4. random(-3, 3) is floor(r*7)-3, and
    // randomseed(5) reseeds the game generator itself.
    gameSrand(0);
    const double r1 = (gameRand() % 32767) / 32767.0;
    const double r2 = (gameRand() % 32767) / 32767.0;
    const double r3 = (gameRand() % 32767) / 32767.0;
    gameSrand(5);
    const double r4 = (gameRand() % 32767) / 32767.0;
    const uint32_t after = gameRandState();
    // Reseeded so the callback's draws start where r1 did.
    gameSrand(0);
    frame();
    ASSERT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    lua_getglobal(L, "a");
    EXPECT_EQ(lua_tonumber(L, -1), r1);
    lua_pop(L, 1);
    EXPECT_EQ(global(L, "b"), std::to_string(static_cast<int>(std::floor(r2 * 6)) + 1));
    EXPECT_EQ(global(L, "c"), std::to_string(static_cast<int>(std::floor(r3 * 7)) - 3));
    EXPECT_EQ(global(L, "d"), std::to_string(static_cast<int>(std::floor(r4 * 1000)) + 1));
    // The draws above are all the callback made: the positions jitter draws next.
    EXPECT_NE(gameRandState(), after);
}

}  // namespace
