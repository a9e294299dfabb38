#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <time.h>

#include "script/script_locale.h"
#include "script_test_world.h"

namespace {

std::chrono::nanoseconds threadProcessorTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

constexpr const char* commaLocale = "de_DE.UTF-8";

// Runs a test under LC_ALL=de_DE.UTF-8 and puts the environment back.
class ScriptLocaleTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        locale_t probe = newlocale(LC_ALL_MASK, commaLocale, static_cast<locale_t>(0));
        if (probe == static_cast<locale_t>(0)) {
            GTEST_SKIP() << "the locale " << commaLocale << " is missing; scripts/setup generates it";
        }
        freelocale(probe);
        const char* old = std::getenv("LC_ALL");
        hadOld = old != nullptr;
        if (hadOld) oldValue = old;
        setenv("LC_ALL", commaLocale, 1);
    }

    void TearDown() override {
        if (hadOld) {
            setenv("LC_ALL", oldValue.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        refreshScriptLocale();
        ScriptTest::TearDown();
    }

    bool hadOld = false;
    std::string oldValue;
};

std::string filePath() { return ::testing::TempDir() + "script_locale_test.txt"; }

// What a script function that saves a file does: plain C formatting.
int writeNumberFile(lua_State* L) {
    std::FILE* file = std::fopen(filePath().c_str(), "w");
    if (file == nullptr) return 0;
    std::fprintf(file, "%.2f\n", lua_tonumber(L, 1));
    std::fclose(file);
    return 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ScriptLocaleTest, ScriptNumbersUseTheCommaWhileFilesAndTheProgramKeepThePoint) {
    lua_State* L = model(
        "half = 1.5 function OnFrame() out(0, half) out(1, tostring(2.25)) out('2,0', '3,5') save(1.5) "
        "parsed = tonumber('4,5') end");
    registerScriptFunction(L, "save", &writeNumberFile);
    frame();
    ASSERT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    EXPECT_STREQ(modelConsole.outputLines[0], "1,50");
    EXPECT_STREQ(modelConsole.outputLines[1], "2,25");
    EXPECT_STREQ(modelConsole.outputLines[2], "3,50");
    lua_getglobal(L, "parsed");
    EXPECT_EQ(lua_tonumber(L, -1), 4.5);
    lua_pop(L, 1);
    EXPECT_EQ(readFile(filePath()), "1.50\n");
    // Outside the script the program formats in the C locale.
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
    std::remove(filePath().c_str());
}

// Lua's own "<" on two strings collates them by the player's locale, tens of
// milliseconds for a few megabytes, inside a single instruction: the count
// hook comes often enough for the time bound to end such a loop.
TEST_F(ScriptLocaleTest, ALoopOfLongComparisonsEndsAtTheTimeBound) {
    model("function OnFrame() local s = 'x' for i = 1, 23 do s = s .. s end while true do local x = s < s end end");
    const std::chrono::nanoseconds start = threadProcessorTime();
    frame();
    const std::chrono::nanoseconds took = threadProcessorTime() - start;
    EXPECT_EQ(modelConsole.errorCode, LUA_ERRRUN);
    EXPECT_NE(std::strstr(modelConsole.errorText, "script stopped: more than 0.5 seconds in one call"), nullptr)
        << modelConsole.errorText;
    // A freeze, not a speed, is what this catches: the call works about a
    // second; with the count hook a thousand instructions apart it worked
    // thirty. The thread's own processor time is measured, which a loaded
    // machine stretches far less than the wall clock.
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(ScriptLocaleTest, TheScenarioStateFollowsTheLocaleToo) {
    ASSERT_EQ(scenario("function OnFrame() out(3, 0.25) end"), 0);
    runScenarioCallback("OnFrame");
    EXPECT_STREQ(scenarioConsole.outputLines[3], "0,25");
}

}  // namespace
