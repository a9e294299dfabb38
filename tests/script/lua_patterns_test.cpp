/*
 * Checks the string library as model scripts see it. A table of expressions must give the same
 * results and error texts as stock Lua. Runaway pattern matching or repetition inside OnFrame must
 * end that call with a runtime error naming the instruction budget or the size. A repetition that
 * fits the memory limit, and ordinary word counting, must run without error. The table-driven
 * runaway cases each build a fresh state, run OnFrame once, check the console and close the state
 * before the next case.
 */
#include <string>

#include "script_test_world.h"

namespace {

class LuaPatternsTest : public ScriptTest {
protected:
    void SetUp() override {
        // The base setup runs first, so the wider bound set next is the one that stands for these
        // tests.
        ScriptTest::SetUp();
        // The cases here end at the memory limit or the instruction budget;
        // filling 64 MB, or ten million steps, may take a slow machine (or
        // the sanitizers) longer than the time bound, which must not come
        // first.
        scriptTimeLimit = std::chrono::minutes(1);
    }
};

// Each answered as the stock library answers it: results, captures,
// positions, replacements and error texts.
const char* const sameAsLuaCases[] = {
    "string.find('hello world', 'o w')",
    "string.find('hello world', 'l+')",
    "string.find('hello', 'l', -2)",
    "string.find('hello', '', 10)",
    "string.find('hello', 'xyz', 1, true)",
    // A plain search of any length: only patterns are bounded in length.
    "string.find(('ab'):rep(800), ('ab'):rep(600), 3, true)",
    "string.find(('ab'):rep(800), 'b' .. ('ab'):rep(599))",
    "string.find(('a.'):rep(800), ('a.'):rep(600), 1, true)",
    "string.find('a.b', '.', 1, true)",
    "string.find('a+b', '+', 1)",
    "string.find('abc', '^b')",
    "string.find('abc', 'c$')",
    "string.find('a$c', '$c')",
    "string.find('  key = value', '(%w+)%s*=%s*(%w+)')",
    "string.find('THE (quick) fox', '%((%a+)%)')",
    "string.find('f(a(b)c)d', '%b()')",
    "string.find('THE quick', '%f[%a]%a+', 4)",
    "string.find('x', '()')",
    "string.match('2024-12-14', '(%d+)-(%d+)-(%d+)')",
    "string.match('  trim me  ', '^%s*(.-)%s*$')",
    "string.match('abcabc', '(a)(b)(c)%1%2%3')",
    "string.match('key=val', '()=()')",
    "string.match('[x]', '[%]x[]+')",
    "string.match('a-z', '[a%-z]+')",
    "string.match('hello', '[^aeiou]+')",
    "string.match('Ab1_', '[%w_]+')",
    "string.match('x\\0y', '%z')",
    "string.match('tab\\there', '%c')",
    "string.match('UPPER lower', '%u+')",
    "string.match('UPPER lower', '%L+')",
    "string.match('0x1F', '%x+', 3)",
    "string.match('aaa', 'a-b')",
    "string.match('aaab', 'a-b')",
    "string.match('', '.*')",
    "string.match('abc', 'b?c')",
    "string.gsub('hello world', 'o', '0')",
    "string.gsub('hello world', '(%w+)', '<%1>')",
    "string.gsub('hello', '', '-')",
    "string.gsub('abc', '%w', '%0%0', 2)",
    "string.gsub('abc', '^a', 'x')",
    "string.gsub('a b', '%w', {a = 'A', b = false})",
    "string.gsub('a b', '%w', function(c) if c == 'a' then return 1 end end)",
    "string.gsub('50%', '%%', '%%%%')",
    "string.gsub('x', 'x', '%q')",
    "string.gsub('abc', 'b', 5)",
    "string.gsub('abc', '(b)', '%2')",
    "string.gsub('abc', 'b', {b = {}})",
    "string.gsub('abc', 'b')",
    "(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
    "return table.concat(t, ',') end)()",
    "(function() local n = 0 for w in string.gmatch('one two  three', '%a*') do n = n + 1 end return n end)()",
    "(function() local t = {} for w in string.gmatch('^a^a', '^a') do t[#t + 1] = w end return #t end)()",
    "('x'):rep(3)",
    "('ab'):rep(0)",
    "('ab'):rep(-1)",
    "(''):rep(5)",
    "#('xyz'):rep(10001), ('xyz'):rep(10001):sub(-7), ('x'):rep(8193):sub(8190)",
    "#(('q'):rep(5000)):rep(3), ('ab'):rep(4097):sub(-3)",
    "string.find('abc', '%')",
    "string.find('abc', '[a')",
    "string.find('abc', '(a')",
    "string.find('abc', 'a)')",
    "string.find('abc', '%1')",
    "string.find('abc', '%f')",
    "string.find('abc', '%b')",
    "string.find('abc', '[%')",
    "string.find(123, 2)",
    "string.find(nil, 'x')",
};

// Every expression in sameAsLuaCases is evaluated in a model state built from an empty chunk and
// compared with stock Lua's answer, errors included.
TEST_F(LuaPatternsTest, AnswersAsTheStockLibrary) { expectAnswersOfStockLua(model(""), sameAsLuaCases); }

// Work that Lua's own library does in C, out of the count hook's reach,
// now ends the call with the budget's error.
struct RunawayCase {
    // Shown through SCOPED_TRACE, so a failing expectation names its case.
    const char* label;
    // The whole chunk; it only defines OnFrame, so creation succeeds and the runaway work happens
    // in the callback.
    const char* text;
    // A substring that must appear in the console's error text, matched with strstr rather than
    // compared whole.
    const char* message;
};

// The subjects hold no 'b', so every way of widening each lazy '.-' run is tried before a start
// position fails. The work grows roughly with a power of the length equal to the number of runs,
// all inside one library call. The 1e9-byte repetition is refused by size, while 1e4 repetitions
// of 2e6 bytes each fit alone and add up to the budget.
const RunawayCase runawayCases[] = {
    {"backtracking pattern", "function OnFrame() string.find(('a'):rep(200), '.-.-.-.-b') end", "instructions"},
    {"backtracking pattern in gsub", "function OnFrame() string.gsub(('a'):rep(300), '.-.-.-b', '') end",
     "instructions"},
    {"backtracking pattern in gmatch",
     "function OnFrame() for w in string.gmatch(('a'):rep(300), '.-.-.-b') do end end", "instructions"},
    {"many cheap matches in a loop",
     "function OnFrame() local s = ('a'):rep(1000) for i = 1, 1e6 do s:find('a*b') end end", "instructions"},
    {"repetition too long to hold", "function OnFrame() local s = ('a'):rep(1e9) end", "too large"},
    // Weighed by its bytes: one repetition that fits is made (below), a
    // loop of them spends the budget.
    {"many long repetitions", "function OnFrame() for i = 1, 1e4 do local s = ('a'):rep(2e6) end end",
     "instructions"},
};

TEST_F(LuaPatternsTest, RunawayLibraryWorkEndsTheCall) {
    for (const RunawayCase& c : runawayCases) {
        SCOPED_TRACE(c.label);
        // Cleared per case so an error text left by an earlier case cannot satisfy this case's
        // strstr.
        modelConsole = ScriptConsole{};
        modelScriptState = createModelScript(c.text);
        runModelCallback(modelScriptState, "OnFrame");
        // Even the oversized repetition is expected as LUA_ERRRUN, not LUA_ERRMEM.
        EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
        EXPECT_NE(std::strstr(modelConsole.errorText, c.message), nullptr) << modelConsole.errorText;
        closeModelScript(modelScriptState);
        // Set back to null so nothing later uses the closed state.
        modelScriptState = nullptr;
    }
}

TEST_F(LuaPatternsTest, ARepetitionThatFitsTheMemoryLimitIsMade) {
    // pcall keeps a refusal from reaching the console; it would show as "false" followed by the
    // length of the error message. 'ab' repeated 1e7 times is 20,000,000 bytes, so success reads
    // "true20000000".
    lua_State* L = model("function OnFrame() local ok, s = pcall(string.rep, 'ab', 1e7) made = tostring(ok) .. #s end");
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    EXPECT_EQ(global(L, "made"), "true20000000");
}

TEST_F(LuaPatternsTest, OrdinaryTextWorkStaysWithinTheBudget) {
    // 'word ' repeated 2000 times is 10,000 characters. gmatch counts 2000 words, and select(2,
    // ...) takes gsub's second result, its replacement count, also 2000. The test expects both
    // inside the default budget.
    lua_State* L = model(
        "function OnFrame()"
        "  local line = ('word '):rep(2000)"
        "  local n = 0 for w in line:gmatch('%a+') do n = n + 1 end"
        "  words = n .. ',' .. select(2, line:gsub('word', 'w'))"
        "end");
    frame();
    EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    EXPECT_EQ(global(L, "words"), "2000,2000");
}

}  // namespace
