// No script holds the running game: through the game's own script host, a
// scenario whose callback does work the instruction count hardly sees (C
// functions over thousands of long arguments, metamethods run by the
// variables' read-back, the game's own work in a loop, single slow
// instructions) is stopped near its time bound with the bound's error on
// the scenario's console, and the next frame runs the script again. print
// neither blocks nor ends the game whatever its standard output is, and a
// long string.rep that fits the memory limit is made.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include <lua.hpp>

#include "app/run_program.h"
#include "harness/game_harness.h"
#include "model/model_variables.h"
#include "script/script_hooks.h"
#include "script/script_console.h"

namespace {

constexpr const char* timeBoundMessage = "script stopped: more than 0.5 seconds in one call";
// A hang, not a speed, is what this catches (the bound is half a second of
// the game thread's processor time; a loaded machine or a sanitizer build
// stretches that in wall time). Without the bound the cases below hold the
// game for many seconds or end with no error at all.
constexpr std::chrono::seconds hang{10};

// A model with one variable, X, which the read-back takes from the globals.
constexpr const char* modelWithX = "Val { X(default=0) }\nKey { }\nBody {\n  Core() { }\n}\nMODELEND\n";

// Statements that set things up and then hold the frame; they run in the
// scenario's first "OnFrame" only.
struct HoldCase {
    const char* label;
    const char* code;
    const char* locale = nullptr;  // the player's collation, where it matters
    // The call may also end by itself in time: print drops what its output
    // does not take at once; the read-back runs no metamethod.
    bool mayFinish = false;
};

// "s" is a string of a megabyte of blanks and a last character; "t" holds
// 7,900 references to it (as many values as one call can take).
#define LONG_VALUE(last) \
    "local s = (' '):rep(2^20 - 1) .. '" last "' local t = {} for i = 1, 7900 do t[i] = s end "

const HoldCase holdCases[] = {
    {"math.max over long numeric strings", LONG_VALUE("1") "math.max(unpack(t))"},
    {"math.min over long numeric strings", LONG_VALUE("1") "math.min(unpack(t))"},
    {"string.char over long numeric strings", LONG_VALUE("1") "string.char(unpack(t))"},
    {"string.format over long numeric strings", LONG_VALUE("1") "string.format(('%d'):rep(7900), unpack(t))"},
    {"out over long strings", LONG_VALUE("x") "out(0, unpack(t))"},
    {"print over long strings", LONG_VALUE("x") "print(unpack(t))", nullptr, true},
    {"table.concat over many empty strings",
     "local t = {} for i = 1, 2^20 do t[i] = '' end while true do table.concat(t) end"},
    {"the read-back running a metamethod",
     "local s = (' '):rep(2^20 - 1) .. '1' X = nil "
     "setmetatable(_G, {__index = function() for i = 1, 4000 do x = s + 0 end end})",
     nullptr, true},
    {"_RELOAD in a loop", "while true do _RELOAD() end"},
    {"_LOADLAND of a missing land in a loop", "while true do _LOADLAND('nope.x') end"},
    {"_SAVE in a loop", "while true do _SAVE('probe_save.txt') end"},
    {"long comparisons under a collation",
     "local a = ('x'):rep(2^23) local b = a:sub(1, -2) .. 'y' "
     "while true do local c = a < b c = a < b c = a < b c = a < b c = a < b c = a < b c = a < b c = a < b end",
     "de_DE.utf8"},
    {"loadstring of megabytes of blanks",
     "local s = (' '):rep(2^24) while true do loadstring(s) loadstring(s) loadstring(s) loadstring(s) end"},
    // The same slow instructions inside coroutines, which the watchdog stops
    // as it stops the main thread.
    {"long comparisons under a collation in a wrapped coroutine",
     "local a = ('x'):rep(2^23) local b = a:sub(1, -2) .. 'y' coroutine.wrap(function() "
     "while true do local c = a < b c = a < b c = a < b c = a < b c = a < b c = a < b c = a < b c = a < b end "
     "end)()",
     "de_DE.utf8"},
    {"loadstring of megabytes of blanks in a resumed coroutine",
     "local s = (' '):rep(2^24) coroutine.resume(coroutine.create(function() "
     "while true do loadstring(s) loadstring(s) loadstring(s) loadstring(s) end end))"},
    {"loadstring of megabytes of blanks in a coroutine within a coroutine",
     "local s = (' '):rep(2^24) coroutine.wrap(function() coroutine.resume(coroutine.create(function() "
     "while true do loadstring(s) loadstring(s) loadstring(s) loadstring(s) end end)) end)()"},
    {"arithmetic on a long numeric string", "local s = (' '):rep(2^23) .. '1' while true do x = s + 0 end"},
};

#undef LONG_VALUE

class ScriptTimeBoundGameTest : public GameHarness {};

// Standard output into a pipe that a thread empties, for as long as it lives:
// print's text goes somewhere that takes it, and not to the test's log.
class DrainedStandardOutput {
public:
    DrainedStandardOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int ends[2];
        if (pipe(ends) != 0) return;
        dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        reader_ = std::thread([this, fd = ends[0]] {
            static char sink[1 << 16];
            pollfd wait{fd, POLLIN, 0};
            while (!stop_.load()) {
                if (poll(&wait, 1, 20) > 0 && read(fd, sink, sizeof sink) <= 0) break;
            }
            close(fd);
        });
    }
    ~DrainedStandardOutput() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        stop_.store(true);
        if (reader_.joinable()) reader_.join();
    }

private:
    int saved_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// The player's locale for one test, as the game reads it from the
// environment; put back afterwards.
class LocaleForTest {
public:
    explicit LocaleForTest(const char* locale) {
        if (!locale) return;
        const char* old = std::getenv("LC_ALL");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("LC_ALL", locale, 1);
        set_ = true;
    }
    ~LocaleForTest() {
        if (!set_) return;
        if (hadOld_) {
            setenv("LC_ALL", old_.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        std::setlocale(LC_ALL, "C");
    }

private:
    bool set_ = false;
    bool hadOld_ = false;
    std::string old_;
};

class ScriptHoldTest : public ScriptTimeBoundGameTest, public ::testing::WithParamInterface<HoldCase> {};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.label; }

TEST_P(ScriptHoldTest, TheCallbackEndsAtTheBoundAndTheGameGoesOn) {
    const HoldCase& c = GetParam();
    if (c.locale && !std::setlocale(LC_ALL, c.locale)) GTEST_SKIP() << "no locale " << c.locale << " here";
    std::setlocale(LC_ALL, "C");
    LocaleForTest locale(c.locale);
    writeResource("Basic.txt", modelWithX);
    writeResource("System.qvs", std::string("calls = 0 function OnFrame() calls = calls + 1 if calls == 1 then ") +
                                    c.code + " end out(1, 'frame ' .. calls) end");
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    std::chrono::steady_clock::duration took{};
    {
        DrainedStandardOutput drained;  // the test's own reports wait until it is gone
        const auto start = std::chrono::steady_clock::now();
        frames(1);
        took = std::chrono::steady_clock::now() - start;
    }
    EXPECT_LT(took, hang);
    if (!c.mayFinish || scenarioConsole.errorCode != 0) {
        EXPECT_EQ(scenarioConsole.errorCode, LUA_ERRRUN);
        EXPECT_NE(std::strstr(scenarioConsole.errorText, timeBoundMessage), nullptr) << scenarioConsole.errorText;
    }
    // The game goes on: the next frame runs the script again, in time.
    frames(1);
    EXPECT_EQ(scenarioConsole.errorCode, 0) << scenarioConsole.errorText;
    EXPECT_STREQ(scenarioConsole.outputLines[1], "frame 2");
    if (std::strstr(c.code, "_SAVE")) {
        EXPECT_TRUE(std::filesystem::exists(data() / "probe_save.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, ScriptHoldTest, ::testing::ValuesIn(holdCases),
                         [](const ::testing::TestParamInfo<HoldCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// The game's land loading for scripts, made slow: it waits longer than a
// call's whole time before it loads.
int (*loadLandAsTheGameDoes)(const char*) = nullptr;
std::atomic<int> slowLandLoads{0};
int loadLandSlowly(const char* path) {
    ++slowLandLoads;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return loadLandAsTheGameDoes(path);
}

class SlowGameRequestTest : public ScriptTimeBoundGameTest {
protected:
    void SetUp() override {
        ScriptTimeBoundGameTest::SetUp();
        slowLandLoads = 0;
        writeResource("Basic.txt", modelWithX);
        const std::string land = harness::readWhole(harness::repositoryFile("Resources/Land.x"));
        writeResource("Slow.x", land);
        writeResource("Slow2.x", land);
    }
    void TearDown() override {
        if (loadLandAsTheGameDoes) scriptHooks.loadLand = loadLandAsTheGameDoes;
        loadLandAsTheGameDoes = nullptr;
        ScriptTimeBoundGameTest::TearDown();
    }
    // After the game's own wiring: its land loader behind a wait.
    bool startSlowGame() {
        if (!startGame()) return false;
        loadLandAsTheGameDoes = scriptHooks.loadLand;
        scriptHooks.loadLand = &loadLandSlowly;
        return loadLandAsTheGameDoes != nullptr;
    }
    static float variableX() {
        const int index = findVariable("X");
        return index >= 0 ? variableTable[index].value : -1.0f;
    }
};

// One request that alone takes longer than a call's time runs to its end,
// and the callback goes on after it: its answer kept, the lines after it
// run, the variables read back.
TEST_F(SlowGameRequestTest, OneSlowRequestFinishesAndTheCallbackGoesOn) {
    writeResource("System.qvs",
                  "calls = 0 function OnFrame() calls = calls + 1 if calls == 1 then "
                  "r = _LOADLAND('Slow.x') X = 7 out(0, 'after ', r) end end");
    ASSERT_TRUE(startSlowGame()) << errorBox.lastText;
    frames(1);
    EXPECT_EQ(slowLandLoads.load(), 1);
    EXPECT_EQ(scenarioConsole.errorCode, 0) << scenarioConsole.errorText;
    EXPECT_STREQ(scenarioConsole.outputLines[0], "after 0.00");
    EXPECT_EQ(variableX(), 7.0f);
}

// A loop of them still ends at the bound: after the one that took the call
// past its time and the little it is given after it. (A land already loaded
// is not loaded again: the loop takes turns between two.)
TEST_F(SlowGameRequestTest, ALoopOfSlowRequestsEndsAtTheBound) {
    writeResource("System.qvs",
                  "calls = 0 function OnFrame() calls = calls + 1 if calls == 1 then "
                  "for i = 1, 10 do _LOADLAND('Slow.x') _LOADLAND('Slow2.x') end end out(1, 'frame ' .. calls) end");
    ASSERT_TRUE(startSlowGame()) << errorBox.lastText;
    frames(1);
    EXPECT_LE(slowLandLoads.load(), 2);
    EXPECT_EQ(scenarioConsole.errorCode, LUA_ERRRUN);
    EXPECT_NE(std::strstr(scenarioConsole.errorText, timeBoundMessage), nullptr) << scenarioConsole.errorText;
    frames(1);
    EXPECT_EQ(scenarioConsole.errorCode, 0) << scenarioConsole.errorText;
    EXPECT_STREQ(scenarioConsole.outputLines[1], "frame 2");
}

// Twelve megabytes fit the memory limit and take milliseconds to make: the
// repetition is weighed by its bytes, not one instruction a copy.
TEST_F(ScriptTimeBoundGameTest, ALongRepetitionThatFitsIsMade) {
    writeResource("System.qvs",
                  "function OnFrame() local ok, s = pcall(string.rep, 'x', 1.2e7) out(0, tostring(ok), ' ', #s) end");
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    frames(2);
    EXPECT_EQ(scenarioConsole.errorCode, 0) << scenarioConsole.errorText;
    EXPECT_STREQ(scenarioConsole.outputLines[0], "true 12000000.00");
}

// print into a pipe nobody reads and into a pipe whose reader is gone: each
// frame completes and the game lives on.
// Run in a child process of its own, its standard output replaced, with an
// alarm that ends a child whose frame blocks.
enum class Output { unread, readerGone };

class ScriptPrintGameTest : public ScriptTimeBoundGameTest, public ::testing::WithParamInterface<Output> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ScriptTimeBoundGameTest::SetUp();
    }

    [[noreturn]] void playWithOutput(Output output) {
        ignoreBrokenPipes();  // as the program's entry does
        alarm(60);
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(3);
        dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        writeResource("System.qvs",
                      "big = ('p'):rep(2^20) function OnFrame() for i = 1, 4 do print(big) end print('frame') end");
        if (!startGame()) std::_Exit(4);
        frames(2);
        if (output == Output::readerGone) ::close(ends[0]);
        frames(2);
        if (scenarioConsole.errorCode != 0) std::_Exit(5);
        std::_Exit(0);
    }
};

TEST_P(ScriptPrintGameTest, PrintNeitherBlocksNorEndsTheGame) {
    EXPECT_EXIT(playWithOutput(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ScriptPrintGameTest,
                         ::testing::Values(Output::unread, Output::readerGone),
                         [](const ::testing::TestParamInfo<Output>& info) {
                             switch (info.param) {
                             case Output::unread: return std::string("PipeNobodyReads");
                             case Output::readerGone: return std::string("PipeWhoseReaderWent");
                             }
                             return std::string();
                         });

}  // namespace
