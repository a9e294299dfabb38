// The scripts in the running game, through the game's own wiring: the sticks
// and the hat they read, and the lines a scenario draws in "OnMode".

#include <SDL.h>

#include <cstring>
#include <ostream>
#include <string>

#include "harness/game_harness.h"
#include "script/script_console.h"

namespace {

// A model of one core with a script block of its own.
std::string coreModel(const std::string& scriptBlock) {
    return "Val { }\nKey { }\nBody {\n  Core() { }\n}\n" + scriptBlock + "\nMODELEND\n";
}

class GameScriptsTest : public GameHarness {
protected:
    void command(int id) { app->sendMessage(WindowMessageKind::command, id); }
};

// A stick plugged in reaches _ANALOG and _HAT as the input poll leaves them,
// in the scenario's Lua state and in the model's script of either language.
struct StickCase {
    const char* language;
    const char* scriptBlock;
};

void PrintTo(const StickCase& c, std::ostream* out) { *out << c.language; }

class StickScriptTest : public GameScriptsTest, public ::testing::WithParamInterface<StickCase> {};

TEST_P(StickScriptTest, SticksAndTheHatReachEveryScript) {
    writeResource("Basic.txt", coreModel(GetParam().scriptBlock));
    writeResource("System.qvs", "function OnFrame() out(0, _ANALOG(1), ' ', _HAT(0)) end");
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    const SDL_JoystickID stick = 77;
    ASSERT_GE(app->inputDevices->addDevice(InputDeviceKind::joystick, "Stick", "joystick:test", stick), 0);
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.which = stick;
    event.jaxis.axis = 1;  // up/down: the scripts' axis 1, pushed fully away
    event.jaxis.value = -32768;
    app->inputDevices->feedEvent(event);
    event = SDL_Event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.which = stick;
    event.jhat.value = SDL_HAT_LEFTDOWN;
    app->inputDevices->feedEvent(event);
    frames(1);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "1000.00 -22500.00");
    EXPECT_STREQ(modelConsole.outputLines[0], "1000.00 -22500.00") << modelConsole.errorText;
}

INSTANTIATE_TEST_SUITE_P(
    Models, StickScriptTest,
    ::testing::Values(StickCase{"Lua", "Lua {\nfunction OnFrame() out(0, _ANALOG(1), ' ', _HAT(0)) end\n}"},
                      StickCase{"Basic", "Script {\n  PRINT 0, _ANALOG(1), \" \", _HAT(0)\n}"}),
    [](const ::testing::TestParamInfo<StickCase>& info) { return std::string(info.param.language); });

// Lines a scenario draws when F1 raises "OnMode" go into that frame, as
// those of "OnFrame" do.
TEST_F(GameScriptsTest, LinesDrawnInOnModeReachTheFrame) {
    writeResource("System.qvs",
                  "function OnMode() _SETCOLOR(0x123456) _MOVE2D(0, 0) _LINE2D(0.5, 0.5) end\n"
                  "function OnFrame() _SETCOLOR(0x654321) _MOVE2D(0, 0) _LINE2D(-0.5, 0.5) end\n");
    useRecordingDevice();
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    frames(1);
    const auto linesOf = [&](uint32_t colour) {
        int count = 0;
        for (const DrawRecord& draw : recording->draws) {
            uint32_t first = 0;
            if (draw.call.call != DeviceCall::drawPrimitive || draw.call.a != D3DPT_LINELIST ||
                draw.vertices.size() < 16) {
                continue;
            }
            std::memcpy(&first, draw.vertices.data() + 12, sizeof first);  // vertex 0's colour
            if (first == (0xFF000000u | colour)) ++count;
        }
        return count;
    };
    recording->clearLog();
    command(40144);  // F1
    frames(1);
    EXPECT_EQ(linesOf(0x123456), 1);
    EXPECT_EQ(linesOf(0x654321), 1);
    recording->clearLog();
    frames(1);
    EXPECT_EQ(linesOf(0x123456), 0);
    EXPECT_EQ(linesOf(0x654321), 1);
}

}  // namespace
