// A whole scenario on the started game: the ring run of the fixture rings
// the default model, pushes it through the ring and counts the crossing,
// and adds a ball. The frames are the scenario's "OnFrame" followed by one
// world step, in the order the frame loop runs them.

#include <lua.hpp>

#include <string>

#include "harness/game_start_harness.h"
#include "model/chip_factory.h"
#include "physics/chip.h"
#include "script/scenario_script.h"
#include "script/scenario_state.h"
#include "script/script_console.h"

namespace {

class ScenarioRingRunTest : public GameStartHarness {
protected:
    static double scenarioNumber(const char* name) {
        lua_getglobal(scenarioScriptState, name);
        const double value = lua_isnumber(scenarioScriptState, -1) ? lua_tonumber(scenarioScriptState, -1) : -1.0;
        lua_pop(scenarioScriptState, 1);
        return value;
    }
};

TEST_F(ScenarioRingRunTest, TheDefaultModelIsPushedThroughTheRingOnce) {
    writeResource("System.qvs", harness::readWhole(std::string(QV_FIXTURES) + "/scenario_ring_run.qvs"));
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    ASSERT_NE(scenarioScriptState, nullptr) << scenarioConsole.errorText;
    ASSERT_GT(chipTableCount, 1);

    // "OnInit" of the start-up placed the ring, added the ball and turned gravity off.
    const Chip& core = *chipTable[0];
    EXPECT_EQ(rings[0].state, 2);
    EXPECT_FLOAT_EQ(rings[0].position.z, core.position.z + 3);
    EXPECT_EQ(scenarioNumber("ball"), 0);
    ASSERT_EQ(physicsWorld->objectCount, 1);
    EXPECT_EQ(regulationFlags.gravity, 0);
    EXPECT_EQ(physicsWorld->gravity.y, 0.0f);

    const float start = core.position.z;
    int frameOfCrossing = -1;
    for (int frame = 1; frame <= 90; ++frame) {
        const double before = scenarioNumber("crossings");
        runScenarioCallback("OnFrame");
        if (scenarioNumber("crossings") != before) frameOfCrossing = frame;
        physicsWorld->step(false);
    }
    EXPECT_EQ(scenarioConsole.errorCode, 0) << scenarioConsole.errorText;
    EXPECT_EQ(scenarioNumber("crossings"), 1);
    EXPECT_GT(frameOfCrossing, 2);
    EXPECT_GT(core.position.z, start + 3);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "crossings 1.00");
    close();
}

}  // namespace
