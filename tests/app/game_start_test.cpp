// Start-up and clean-up of the whole game on SDL's offscreen driver, through
// the headless harness: what a broken install tells the player, what a good
// one starts with, the MIDI output, and the order the clean-up keeps.

#include <lua.hpp>

#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/simulation_restarts.h"
#include "app/startup_title.h"
#include "common/game_random.h"
#include "harness/game_start_harness.h"
#include "model/chip_factory.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "platform/gui/gui_layer.h"
#include "platform/net/loopback_peer_transport.h"
#include "resources/startup_picture.h"
#include "script/model_script.h"
#include "script/scenario_script.h"

namespace fs = std::filesystem;

namespace {

// Describes one way to break the install. breakIt damages the tree under the root before start.
// causeStart is how the box's cause line begins, with "%ROOT%" standing for the root's path.
struct BrokenInstall {
    const char* what;
    std::function<void(const fs::path& root)> breakIt;
    std::string causeStart;  // the box's cause line starts so (after the folder's path where needed)
};

class BrokenInstallTest : public GameStartHarness, public ::testing::WithParamInterface<BrokenInstall> {};

// The start must fail with exactly one box, yet the clean-up still runs. A stored Width of 640
// shows the settings were written, the directory is back at the root, and the world and MIDI
// output are gone.
TEST_P(BrokenInstallTest, OneBoxNamesTheCauseAndTheCleanUpStillWritesTheSettings) {
    const BrokenInstall& c = GetParam();
    c.breakIt(root);
    EXPECT_TRUE(failed(start()));
    ASSERT_EQ(errorBox.shownCount, 1);
    std::string text = errorBox.lastText;
    std::string cause = c.causeStart;
    // "%ROOT%" is six characters long, and it is replaced by the actual root path.
    size_t at = cause.find("%ROOT%");
    if (at != std::string::npos) cause.replace(at, 6, root.string());
    // The leading newline requires the cause to begin a line of the box, not merely to appear
    // somewhere in it.
    EXPECT_NE(text.find("\n" + cause), std::string::npos) << text;
    EXPECT_EQ(stored("Width"), 640);  // the clean-up ran and wrote the settings
    EXPECT_EQ(fs::current_path(), root);
    EXPECT_EQ(physicsWorld, nullptr);
    EXPECT_EQ(midiOut, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Start, BrokenInstallTest,
    ::testing::Values(
        BrokenInstall{"NoData", [](const fs::path& r) { fs::remove_all(r / "Data"); },
                      "Cannot enter the folder \"%ROOT%/Data\"."},
        // Without "Resources" the current directory is the base; the harness
        // starts in the program's folder, so the base is the same.
        BrokenInstall{"NoResources", [](const fs::path& r) { fs::remove_all(r / "Resources"); },
                      "Cannot enter the folder \"%ROOT%/Resources\"."},
        BrokenInstall{"ModelMissing", [](const fs::path& r) { fs::remove(r / "Resources" / "Basic.txt"); },
                      "\"Basic.txt\": "},
        BrokenInstall{"ModelSyntaxError",
                      [](const fs::path& r) {
                          // The unclosed "Chip(" and the missing braces make the parser stop with
                          // a line number.
                          harness::writeWhole(r / "Resources" / "Basic.txt", "Body {\n  Core() {\n    N:Chip(\n}\n");
                      },
                      "\"Basic.txt\": Error at line"},
        BrokenInstall{"ModelWithoutChips",
                      [](const fs::path& r) { harness::writeWhole(r / "Resources" / "Basic.txt", "Val {\n}\nKey {\n}\nBody {\n}\n"); },
                      "\"Basic.txt\" has no chips."},
        BrokenInstall{"ScenarioIsAFolder",
                      [](const fs::path& r) {
                          // A folder named System.qvs exists, but it cannot be read as a file.
                          fs::remove(r / "Resources" / "System.qvs");
                          fs::create_directory(r / "Resources" / "System.qvs");
                      },
                      "Cannot read \"System.qvs\"."}),
    [](const ::testing::TestParamInfo<BrokenInstall>& info) { return std::string(info.param.what); });

// SetUp enters the root, so the tests can see start move into Resources and close move back out.
class GameStartTest : public GameStartHarness {
protected:
    void SetUp() override {
        GameStartHarness::SetUp();
        fs::current_path(root);
    }
    // Returns -1 when there is no scenario state or the global is not a number. The session test
    // takes -1 to mean the scenario's OnInit never ran.
    double scenarioNumber(const char* name) {
        if (!scenarioScriptState) return -1.0;
        lua_getglobal(scenarioScriptState, name);
        double value = lua_isnumber(scenarioScriptState, -1) ? lua_tonumber(scenarioScriptState, -1) : -1.0;
        lua_pop(scenarioScriptState, 1);
        return value;
    }
};

// The number math.random() gives for the n-th draw after gameSrand(0).
double drawAfterSeed(int n) {
    // This reseeds the game's shared generator. The tests call it only after the game has made its
    // own draws, so those draws are not disturbed.
    gameSrand(0);
    int value = 0;
    for (int i = 0; i < n; ++i) value = gameRand();
    // The modulus keeps the result below 1. For n = 0 no draw is made and the result is 0.
    return static_cast<double>(value % GAME_RAND_MAX) / static_cast<double>(GAME_RAND_MAX);
}

// SPEED's default of 50 lies above its max of 20, so the start must clamp it to 20. OnInit makes
// one draw into modelDraw.
const char* const drawingModel =
    "Val {\n  SPEED(default=50, min=-10, max=20)\n}\nKey {\n}\n"
    "Body {\n  Core() {\n    N:Chip() {}\n  }\n}\n"
    "Lua {\nfunction OnInit()\n  modelDraw = math.random()\nend\n}\nMODELEND\n";
// The scenario's OnInit makes one draw into scenarioDraw.
const char* const drawingScenario = "function OnInit()\n  scenarioDraw = math.random()\nend\n";

// After seeding with 0, the scenario's OnInit takes the first draw and the model's OnInit the
// second. So the scenario's OnInit runs first.
TEST_F(GameStartTest, StartsInResourcesWithClampedDefaultsAndTheScenarioDrawingFirst) {
    writeResource("Basic.txt", drawingModel);
    writeResource("System.qvs", drawingScenario);
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    EXPECT_EQ(errorBox.shownCount, 0);
    // The start leaves the current directory in Resources, while SetUp left it at the root.
    EXPECT_EQ(fs::current_path(), resources());
    ASSERT_GE(findVariable("SPEED"), 0);
    EXPECT_EQ(variableTable[findVariable("SPEED")].value, 20.0f);
    EXPECT_EQ(app->startupTitleActive, 0);
    EXPECT_EQ(scenarioNumber("scenarioDraw"), drawAfterSeed(1));
    ASSERT_NE(modelScriptState, nullptr);
    lua_getglobal(modelScriptState, "modelDraw");
    EXPECT_EQ(lua_tonumber(modelScriptState, -1), drawAfterSeed(2));
    lua_pop(modelScriptState, 1);
    EXPECT_STREQ(modelFileName, "Basic.txt");
    EXPECT_EQ(std::string(modelFilePath), (resources() / "Basic.txt").string());
    EXPECT_EQ(std::string(landFilePath), (resources() / "Land.x").string());
    // linkBreakGrace is 90, and one frame lasts 1/30 of a second.
    EXPECT_EQ(linkBreakGrace, 90);
    EXPECT_EQ(physicsWorld->frameTime, 1.0f / 30.0f);
    // Closing returns the current directory to the root.
    close();
    EXPECT_EQ(fs::current_path(), root);
}

// With two players set in the session, the scenario's OnInit does not run, which leaves -1. The
// model's OnInit then takes the first draw after the seed.
TEST_F(GameStartTest, WithPlayersInASessionOnlyTheModelHearsOnInit) {
    writeResource("Basic.txt", drawingModel);
    writeResource("System.qvs", drawingScenario);
    LoopbackPeerTransport transport(network);
    NetSession session(transport, errorBox, clock);
    session.playerCount = 2;
    netSession = &session;
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    EXPECT_EQ(scenarioNumber("scenarioDraw"), -1.0);
    lua_getglobal(modelScriptState, "modelDraw");
    EXPECT_EQ(lua_tonumber(modelScriptState, -1), drawAfterSeed(1));
    lua_pop(modelScriptState, 1);
    // After close the session has 0 players.
    close();
    // The clean-up ended the session before anything else went.
    EXPECT_EQ(session.playerCount.load(), 0);
}

// A Lua syntax error in the scenario leaves no scenario state, but the model is still loaded and
// the start still succeeds.
TEST_F(GameStartTest, ALuaErrorInTheScenarioStillStarts) {
    writeResource("System.qvs", "function OnInit(\n");
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    EXPECT_EQ(scenarioScriptState, nullptr);
    EXPECT_GT(chipTableCount, 0);
}

// Holds the stored Sound value, whether the device refuses to open, and whether an open MIDI
// output is expected.
struct MidiCase {
    const char* what;
    int sound;
    bool refuse;
    bool expectOpen;
};

class MidiStartTest : public GameStartTest, public ::testing::WithParamInterface<MidiCase> {};

// Only a Sound value of 1 opens the output; 2 is not treated as on. A device that refuses leaves
// no output and no error box.
TEST_P(MidiStartTest, OpensOnlyWithSoundOnAndSendsTheFourMessagesInOrder) {
    const MidiCase& c = GetParam();
    ASSERT_TRUE(settings.open());
    // The value is written before start so that the app reads it at construction.
    settings.writeNumber("Sound", static_cast<uint32_t>(c.sound));
    settings.close();
    midi.refuseOpen = c.refuse;
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    EXPECT_EQ(errorBox.shownCount, 0);  // no sound is no error
    EXPECT_EQ(midiOut != nullptr, c.expectOpen);
    EXPECT_EQ(midi.openCount, c.expectOpen ? 1 : 0);
    if (c.expectOpen) {
        ASSERT_EQ(midi.messageCount, 4);
        // The four messages are sent in startupMidiMessages' order.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(midi.messages[i], startupMidiMessages[i]);
    } else {
        EXPECT_EQ(midi.messageCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Start, MidiStartTest,
                         ::testing::Values(MidiCase{"SoundOn", 1, false, true},
                                           MidiCase{"SoundOff", 0, false, false},
                                           MidiCase{"SoundTwoIsNotOn", 2, false, false},
                                           MidiCase{"DeviceRefuses", 1, true, false}),
                         [](const ::testing::TestParamInfo<MidiCase>& info) { return std::string(info.param.what); });

// Reopening sends the four messages again, so eight are counted in all and messages 4 to 7 repeat
// the first four.
TEST_F(GameStartTest, SoundOffAndOnAgainClosesAndReopensWithTheFourMessages) {
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    closeMidiOutput();
    EXPECT_EQ(midiOut, nullptr);
    EXPECT_EQ(midi.closeCount, 1);
    EXPECT_FALSE(midi.isOpen);
    ASSERT_TRUE(openMidiOutput(app->midiDevice));
    ASSERT_EQ(midi.messageCount, 8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(midi.messages[4 + i], startupMidiMessages[i]);
}

// onClose reads the stored Width at the moment the MIDI output closes. Finding 640 there shows the
// settings were already written.
TEST_F(GameStartTest, TheSettingsAreWrittenBeforeTheMidiOutputCloses) {
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    struct Seen {
        GameStartTest* test;
        // -2 stays in place if the callback never ran.
        long width = -2;
    } seen{this};
    midi.onCloseContext = &seen;
    midi.onClose = [](void* context) {
        auto* s = static_cast<Seen*>(context);
        s->width = s->test->stored("Width");
    };
    close();
    EXPECT_EQ(seen.width, 640);
    EXPECT_EQ(midiOut, nullptr);
}

}  // namespace

namespace {

// The settings are written once, as the game closes: a save that cannot be
// written is told to the player in the error box, never dropped in silence.
TEST_F(GameStartTest, SettingsThatCannotBeSavedAreToldAsTheGameCloses) {
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    const int boxesBefore = errorBox.shownCount;
    // The store fails when closing, which is where the save ends. The player is shown one box with
    // the stop icon.
    settings.refuseClose = true;
    close();
    EXPECT_EQ(errorBox.shownCount, boxesBefore + 1);
    EXPECT_NE(std::strstr(errorBox.lastText, unsavedSettingsText), nullptr) << errorBox.lastText;
    EXPECT_EQ(errorBox.lastIcon, MessageIcon::stop);
}

// A normal close writes the settings and shows no box.
TEST_F(GameStartTest, ASavedRunShowsNoBox) {
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    const int boxesBefore = errorBox.shownCount;
    close();
    EXPECT_EQ(errorBox.shownCount, boxesBefore);
    EXPECT_EQ(stored("Width"), 640);
}

}  // namespace

namespace {

// A box that comes up before the game's first frame (a model dropped on the
// window as it starts, a launch that fails) stands over the start-up picture
// the window showed, not on grey.
struct TitleLook {
    // OpenGL counts rows from the bottom of the window, so y is measured up from the bottom edge.
    int x = 0, y = 0;  // window coordinates, up from the bottom
    unsigned char pixel[4] = {};
};

// Runs as the dialog's draw. It reads one pixel of what is on screen at that moment, then accepts
// so that runModalGui returns at once.
ModalResult lookAtTheTitle(void* context) {
    auto& look = *static_cast<TitleLook*>(context);
    glReadPixels(look.x, look.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, look.pixel);
    return ModalResult::accepted;
}

TEST_F(GameStartTest, ABoxBeforeTheFirstFrameStandsOverTheStartUpPicture) {
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    // Static keeps the whole decoded picture off the stack.
    static uint32_t picture[startupPictureWidth * startupPictureHeight];
    ASSERT_TRUE(decodeStartupPicture(picture));
    // A lit place of the picture whose neighbours share its colour.
    int px = -1, py = -1;
    // Finds the first lit pixel, in row order, whose eight neighbours share its colour. The
    // two-pixel margin keeps every neighbour inside the picture. A uniform patch keeps the sampled
    // colour steady even if the pixel lands slightly off.
    for (int y = 2; y < startupPictureHeight - 2 && px < 0; ++y) {
        for (int x = 2; x < startupPictureWidth - 2 && px < 0; ++x) {
            // The mask compares red, green and blue only, ignoring the top byte. Black is skipped
            // because it cannot be told apart from an empty window.
            const uint32_t c = picture[y * startupPictureWidth + x] & 0xFFFFFF;
            if (c == 0) continue;
            bool even = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) even = even && (picture[(y + dy) * startupPictureWidth + x + dx] & 0xFFFFFF) == c;
            if (even) px = x, py = y;
        }
    }
    ASSERT_GE(px, 0);
    const uint32_t expected = picture[py * startupPictureWidth + px];
    TitleLook look;
    look.x = startupTitleLeft(app->backBufferWidth) + px;
    // The row is flipped from top-down picture rows to bottom-up window rows. For example, a
    // height of 480, a title top of 100 and py = 10 give 480 − 110 − 1 = 369.
    look.y = app->backBufferHeight - (startupTitleTop(app->backBufferHeight) + py) - 1;
    ModalGui dialog;
    dialog.draw = lookAtTheTitle;
    dialog.context = &look;
    EXPECT_EQ(runModalGui(app->window, dialog), ModalResult::accepted);
    // Red sits in bits 16 to 23 of the picture's pixel, green in bits 8 to 15 and blue in bits 0
    // to 7. A tolerance of 2 allows for rounding on the way to the screen.
    EXPECT_NEAR(look.pixel[0], static_cast<int>((expected >> 16) & 0xFF), 2);
    EXPECT_NEAR(look.pixel[1], static_cast<int>((expected >> 8) & 0xFF), 2);
    EXPECT_NEAR(look.pixel[2], static_cast<int>(expected & 0xFF), 2);
    close();
}

}  // namespace
