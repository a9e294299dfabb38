// The scripts in the running game, through the game's own wiring: the sticks
// and the hat they read, a player's whole name, the lines a scenario draws in
// "OnMode", and _RELOAD setting the model down where it stood with the text a
// saved log then carries.

#include <SDL.h>

#include <lua.hpp>

#include <cstring>
#include <ostream>
#include <string>

#include "app/log_control.h"
#include "harness/game_harness.h"
#include "model/chip_factory.h"
#include "model/model_text.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "physics/chip.h"
#include "platform/net/loopback_peer_transport.h"
#include "script/scenario_script.h"
#include "script/script_console.h"

namespace {

// A model of one core with a script block of its own.
std::string coreModel(const std::string& scriptBlock) {
    return "Val { }\nKey { }\nBody {\n  Core() { }\n}\n" + scriptBlock + "\nMODELEND\n";
}

class GameScriptsTest : public GameHarness {
protected:
    static double scenarioNumber(const char* name) {
        lua_getglobal(scenarioScriptState, name);
        const double value = lua_isnumber(scenarioScriptState, -1) ? lua_tonumber(scenarioScriptState, -1) : -99.0;
        lua_pop(scenarioScriptState, 1);
        return value;
    }
    void command(int id) { app->sendMessage(WindowMessageKind::command, id); }
    // The stick's hat moved, as SDL reports it.
    void moveHat(SDL_JoystickID stick, Uint8 value) {
        SDL_Event event{};
        event.type = SDL_JOYHATMOTION;
        event.jhat.which = stick;
        event.jhat.value = value;
        app->inputDevices->feedEvent(event);
    }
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
    moveHat(stick, SDL_HAT_LEFTDOWN);
    frames(1);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "1000.00 -22500.00");
    EXPECT_STREQ(modelConsole.outputLines[0], "1000.00 -22500.00") << modelConsole.errorText;
}

// The hat as the scripts read it: the direction negated in hundredths of a
// degree, centred 1, so that a script tells up from centred.
TEST_F(GameScriptsTest, TheHatTellsUpFromCentred) {
    writeResource("System.qvs", "function OnFrame() out(0, _HAT(0)) end");
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    // No hat at all: centred.
    frames(1);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "1.00");
    const SDL_JoystickID stick = 78;
    ASSERT_GE(app->inputDevices->addDevice(InputDeviceKind::joystick, "Stick", "joystick:hat", stick), 0);
    // A hat that has not moved yet: centred.
    frames(1);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "1.00");
    const struct {
        Uint8 hat;
        const char* read;
    } cases[] = {{SDL_HAT_UP, "0.00"},        {SDL_HAT_CENTERED, "1.00"}, {SDL_HAT_RIGHT, "-9000.00"},
                 {SDL_HAT_DOWN, "-18000.00"}, {SDL_HAT_LEFT, "-27000.00"}, {SDL_HAT_CENTERED, "1.00"}};
    for (const auto& c : cases) {
        moveHat(stick, c.hat);
        frames(1);
        EXPECT_STREQ(scenarioConsole.outputLines[0], c.read) << int(c.hat);
    }
    // Held up across a pause: the pause forgets it, as it forgets a key.
    moveHat(stick, SDL_HAT_UP);
    frames(1);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "0.00");
    app->setPaused(true);
    app->setPaused(false);
    frames(1);
    EXPECT_STREQ(scenarioConsole.outputLines[0], "1.00");
}

INSTANTIATE_TEST_SUITE_P(
    Models, StickScriptTest,
    ::testing::Values(StickCase{"Lua", "Lua {\nfunction OnFrame() out(0, _ANALOG(1), ' ', _HAT(0)) end\n}"},
                      StickCase{"Basic", "Script {\n  PRINT 0, _ANALOG(1), \" \", _HAT(0)\n}"}),
    [](const ::testing::TestParamInfo<StickCase>& info) { return std::string(info.param.language); });

// The session keeps names of up to 127 bytes; the scripts read all of them:
// the Lua string whole, and BASIC's packed groups up to the last, whose
// bytes above 127 pack to 2^31 or more and still print.
TEST_F(GameScriptsTest, ScriptsReadAPlayersWholeName) {
    writeResource("Basic.txt", coreModel("Script {\n  PRINT 0, $ _PLAYERNAME2(0, 24)\n}"));
    writeResource("System.qvs", "function OnFrame() out(0, _PLAYERNAME(0)) end");
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    LoopbackPeerTransport transport(network);
    NetSession session(transport, errorBox, clock);
    netSession = &session;
    session.playerCount = 1;
    physicsWorld->scenarioInNetwork = 1;  // the scenario runs in a session too
    const std::string name = std::string(96, 'a') + "Jo\xC3\xA9";  // 100 bytes
    std::snprintf(remotePlayers[0].name, sizeof remotePlayers[0].name, "%s", name.c_str());
    frames(1);
    EXPECT_EQ(std::string(scenarioConsole.outputLines[0]), name);
    EXPECT_STREQ(modelConsole.outputLines[0], "Jo\xC3\xA9") << modelConsole.errorText;
    remotePlayers[0] = RemotePlayer{};
    physicsWorld->scenarioInNetwork = 0;
    netSession = nullptr;
}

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

// _RELOAD builds the model file again where the core stands, and the text it
// read is what a log saved afterwards carries.
TEST_F(GameScriptsTest, ReloadSetsTheModelDownWhereItStoodAndKeepsTheTextItRead) {
    writeResource("System.qvs", "function OnMode() result = _RELOAD() end");
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    frames(2);
    const std::string changed = "// edited after loading\n" + harness::readWhole(resources() / "Basic.txt");
    writeResource("Basic.txt", changed);
    // Paused, no step moves the core before the scenario's "OnMode" runs.
    physicsWorld->paused = 1;
    chipTable[0]->position = Vec3(37.0f, 5.0f, -12.0f);
    command(40144);  // F1
    frames(1);
    physicsWorld->paused = 0;
    EXPECT_EQ(scenarioNumber("result"), 0);
    EXPECT_EQ(chipTable[0]->position.x, 37.0f);
    EXPECT_EQ(chipTable[0]->position.z, -12.0f);
    EXPECT_EQ(loadedModelText, changed);
    command(40040);  // Record
    frames(3);
    command(40041);  // Stop
    frames(1);
    const std::string log = (data() / "after_reload.qvl").string();
    ASSERT_EQ(saveLogFile(log.c_str()), S_OK);
    EXPECT_NE(harness::readWhole(log).find("// edited after loading"), std::string::npos);
}

}  // namespace
