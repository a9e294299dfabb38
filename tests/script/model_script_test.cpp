/*
 * Checks that a model file's Lua block and a scenario file become script states. A fixture model's
 * callbacks set a variable that drives its wheel chips, and loading another model replaces the
 * state; a block that fails to compile leaves none. Scenario OnInit always resumes the world and
 * unlocks keys, and output lines are cleared before each callback. Compile errors carry the chunk
 * name System.qvs, files are read whole with CRLF folded, and the two states share only the pen.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include "physics/chip.h"
#include "script_test_world.h"

namespace {

// QV_FIXTURES must expand to a directory string literal; the name is joined with '/'.
std::string fixturePath(const char* name) { return std::string(QV_FIXTURES) + "/" + name; }

// Loads the file twice, first with true and then with false, returning the first nonzero code; the
// second load runs only after the first gives 0.
int openModel(const std::string& path) {
    int code = loadModelFile(path.c_str(), true);
    return code != 0 ? code : loadModelFile(path.c_str(), false);
}

class ModelScriptTest : public ScriptTest {};

TEST_F(ModelScriptTest, AModelsLuaBlockDrivesItsChipsThroughItsVariables) {
    // Set before loading: the chunk name in script error texts is taken from it, as the bad-model
    // test shows.
    scriptHooks.modelFileName = "model_lua_throttle.txt";
    ASSERT_EQ(openModel(fixturePath("model_lua_throttle.txt")), 0);
    ASSERT_NE(modelScriptState, nullptr) << modelConsole.errorText;
    const int throttle = findVariable("THROTTLE");
    ASSERT_GE(throttle, 0);

    runModelCallback(modelScriptState, "OnInit");
    for (int i = 0; i < 3; ++i) runModelCallback(modelScriptState, "OnFrame");
    EXPECT_EQ(modelConsole.errorCode, 0) << modelConsole.errorText;
    // After OnInit and three OnFrame calls, the throttle variable reads 1500 and carries a changed
    // flag of 1.
    EXPECT_EQ(variableTable[throttle].value, 1500.0f);
    EXPECT_EQ(variableTable[throttle].changed, 1);
    EXPECT_STREQ(modelConsole.outputLines[0], "frame 3.00 throttle 1500.00");
    // Every wheel got the throttle, the right-hand ones negated.
    int driven = 0;
    // Slots may hold null. Right-hand wheels get the negated power, so the magnitude is compared.
    for (int i = 0; i < chipTableCount; ++i) {
        const Chip* chip = chipTable[i];
        if (chip != nullptr && chip->type == ChipType::wheel) {
            EXPECT_EQ(std::abs(chip->power), 1500.0f) << "chip " << i;
            ++driven;
        }
    }
    EXPECT_EQ(driven, 4);
}

TEST_F(ModelScriptTest, LoadingAnotherModelClosesTheStateAndABadChunkLeavesNone) {
    ASSERT_EQ(openModel(fixturePath("model_lua_throttle.txt")), 0);
    ASSERT_NE(modelScriptState, nullptr);

    const std::string bad = ::testing::TempDir() + "model_script_bad.txt";
    {
        std::ofstream file(bad);
        // The Lua block leaves "function OnFrame(" unclosed, so the model still loads with code 0
        // but its chunk fails to compile.
        file << "Val { A(default=1) }\nKey { }\nBody { Core() { } }\nLua {\nfunction OnFrame(\n}\nMODELEND\n";
    }
    scriptHooks.modelFileName = "model_script_bad.txt";
    ASSERT_EQ(openModel(bad), 0);
    EXPECT_EQ(modelScriptState, nullptr);
    EXPECT_STREQ(modelScriptText, "");  // later restarts build nothing
    EXPECT_EQ(modelConsole.errorCode, -1);
    EXPECT_NE(std::strstr(modelConsole.errorText, "[string \"model_script_bad.txt\"]:"), nullptr)
        << modelConsole.errorText;
    std::remove(bad.c_str());
    // A call on the missing state does nothing.
    EXPECT_EQ(runModelCallback(modelScriptState, "OnFrame"), 0);
}

// ---- The scenario state -------------------------------------------------------

class ScenarioScriptTest : public ScriptTest {
protected:
    static std::string writeFile(const char* name, const std::string& bytes) {
        const std::string path = ::testing::TempDir() + name;
        // Binary mode writes the bytes unchanged, so the "\r\n" pairs reach the reader as written.
        std::ofstream file(path, std::ios::binary);
        file << bytes;
        return path;
    }
};

TEST_F(ScenarioScriptTest, OnInitResumesTheWorldAndUnlocksTheKeysEvenWithoutACallback) {
    // An empty chunk and one whose OnInit raises an error must both give 0 and reset the world, so
    // the reset does not depend on the callback.
    for (const char* text : {"", "function OnInit() error('broken') end"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(scenario(text), 0);
        physicsWorld->paused = 1;
        physicsWorld->landCheckFrame = 12;
        for (KeyBinding& key : keyBindings) key.locked = 1;
        EXPECT_EQ(runScenarioCallback("OnInit"), 0);
        EXPECT_EQ(physicsWorld->paused, 0);
        EXPECT_EQ(physicsWorld->landCheckFrame, -1);
        for (const KeyBinding& key : keyBindings) EXPECT_EQ(key.locked, 0);
    }
    // Other callbacks leave them.
    physicsWorld->paused = 1;
    runScenarioCallback("OnReset");
    EXPECT_EQ(physicsWorld->paused, 1);
}

TEST_F(ScenarioScriptTest, LinesAreEmptiedBeforeEveryCallbackAndAnErrorDoesNotStopTheState) {
    ASSERT_EQ(scenario("function OnInit() out(1, 'init') error('bad init') end "
                       "function OnFrame() out(2, 'frame') end"),
              0);
    runScenarioCallback("OnInit");
    EXPECT_STREQ(scenarioConsole.outputLines[1], "init");
    EXPECT_EQ(scenarioConsole.errorCode, LUA_ERRRUN);
    // Written directly into a line the script never touched, to show that every line is cleared,
    // not only the lines last written.
    std::snprintf(scenarioConsole.outputLines[20], 8, "stale");
    runScenarioCallback("OnFrame");
    EXPECT_EQ(scenarioConsole.errorCode, 0);
    EXPECT_STREQ(scenarioConsole.outputLines[1], "");
    EXPECT_STREQ(scenarioConsole.outputLines[20], "");
    EXPECT_STREQ(scenarioConsole.outputLines[2], "frame");
    runScenarioCallback("OnMode");  // absent: only the lines go
    EXPECT_STREQ(scenarioConsole.outputLines[2], "");
}

TEST_F(ScenarioScriptTest, AFailedScenarioLeavesNoStateAndItsChunkIsAlwaysSystemQvs) {
    ASSERT_EQ(scenario("x = 1"), 0);
    // The error is on the second line, so the text must begin "[string \"System.qvs\"]:2:". The
    // earlier working state is gone and the call returns 1.
    EXPECT_EQ(scenario("\nlocal = 3"), 1);
    EXPECT_EQ(scenarioScriptState, nullptr);
    EXPECT_EQ(scenarioConsole.errorCode, -1);
    EXPECT_EQ(std::string(scenarioConsole.errorText).rfind("[string \"System.qvs\"]:2:", 0), 0u)
        << scenarioConsole.errorText;
    EXPECT_EQ(runScenarioCallback("OnFrame"), 1);
    EXPECT_EQ(scenarioConsole.errorCode, -1);  // the compile error stays on show
}

TEST_F(ScenarioScriptTest, ScenarioFilesAreReadWholeOrNotAtAll) {
    // Each "\r\n" folds to "\n", but a lone '\r', inside the string or at the end, is kept.
    const std::string crlf = writeFile("scenario_crlf.qvs", "a = 1\r\nb = '\r'\r\n\r");
    ASSERT_EQ(readScenarioFile(crlf.c_str()), 0);
    EXPECT_STREQ(scenarioScriptText, "a = 1\nb = '\r'\n\r");

    // 2 + 65532 = 65534 bytes is read; one byte more is refused.
    const std::string fits = writeFile("scenario_fits.qvs", "--" + std::string(65532, 'x'));
    ASSERT_EQ(readScenarioFile(fits.c_str()), 0);
    EXPECT_EQ(std::strlen(scenarioScriptText), 65534u);

    const std::string good = writeFile("scenario_good.qvs", "ok = 1");
    ASSERT_EQ(readScenarioFile(good.c_str()), 0);
    const std::string tooLong = writeFile("scenario_long.qvs", "--" + std::string(65533, 'x'));
    EXPECT_EQ(readScenarioFile(tooLong.c_str()), 1);
    // Every refused read, whether too long, missing or null, leaves the previous text "ok = 1" in
    // place.
    EXPECT_EQ(readScenarioFile((::testing::TempDir() + "no_such_scenario.qvs").c_str()), 1);
    EXPECT_EQ(readScenarioFile(nullptr), 1);
    EXPECT_STREQ(scenarioScriptText, "ok = 1");
    // The menu path builds from whatever text stands.
    EXPECT_EQ(createScenarioScript(), 0);
    EXPECT_EQ(global(scenarioScriptState, "ok"), "1");
    for (const std::string& path : {crlf, fits, good, tooLong}) std::remove(path.c_str());
}

TEST_F(ScenarioScriptTest, TheTwoStatesShareThePenAndNothingElse) {
    model("shared = 'model'");
    luaPen.position3d = Vec3(4, 5, 6);
    ASSERT_EQ(scenario("shared = shared or 'scenario'"), 0);
    // Building the scenario state resets the shared pen, so the model's pen moves too.
    EXPECT_EQ(luaPen.position3d.y, 0.0f);  // the scenario's creation reset it for both
    EXPECT_EQ(global(scenarioScriptState, "shared"), "scenario");
    EXPECT_EQ(global(modelScriptState, "shared"), "model");
}

}  // namespace
