// Recording and playing back the model keys: the request states, the key
// levels, the automatic end, a whole recorded drive played back bit for bit,
// and the log requests of the application with their files.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/chip_drives.h"
#include "app/chip_snap.h"
#include "app/course_stage.h"
#include "app/game_hooks.h"
#include "app/game_state.h"
#include "app/log_control.h"
#include "app/menu_hooks.h"
#include "app/simulation_restarts.h"
#include "common/game_random.h"
#include "common/regulation_flags.h"
#include "common/result_code.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/log_buffer.h"
#include "model/log_file.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_text.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/render_hooks.h"
#include "script/script_hooks.h"

namespace {

std::string fixtureText(const char* name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A world with the generated land and the twelve-chip cart standing on its
// plain, the log idle and empty.
class LogWorld {
public:
    LogWorld() {
        delete physicsWorld;
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
        physicsWorld->createLand(generated_land::makeLand());
        modelHooks = ModelHooks{};
        clearChipTable();
        clearModelVariables();
        for (KeyBinding& key : keyBindings) key.locked = 0;
        loadedModelText = fixtureText("model_log_cart.txt");
        EXPECT_EQ(loadModelText(loadedModelText.data(), loadedModelText.size(), false), 0);
        EXPECT_EQ(chipTableCount, 12);
        resetModel(0, 0.0f);
        logBuffer = LogBuffer{};
        regulationFlags = RegulationFlags{};
        regulationFlags.unbreakable = 0;
        cameraState.targetChip = 0;
        nextCheckpoint = courseTimer = startCountdown = 0;
        tickCounter = 0;
        linkBreakGrace = 90;
        gameSrand(0);
        dustParticles.clear();
        splashParticles.clear();
        explosionParticles.clear();
        bullets.clear();
    }
    ~LogWorld() {
        delete physicsWorld;
        physicsWorld = nullptr;
        clearChipTable();
        clearModelVariables();
        logBuffer = LogBuffer{};
        regulationFlags = RegulationFlags{};
    }
};

// What the keys stage does with the chosen levels, reduced to the stepping
// of the bound variables: enough to drive the cart.
void stepVariables(const int levels[modelKeyCount]) {
    for (int k = 0; k < modelKeyCount; ++k) {
        if (levels[k] == 0) continue;
        const KeyBinding& key = keyBindings[k];
        for (int e = 0; e < key.entryCount; ++e) {
            const int index = key.variableIndex[e];
            if (index < 0) continue;
            ModelVariable& v = variableTable[index];
            v.value = std::fmin(v.maxValue, std::fmax(v.minValue, v.value + key.step[e]));
            pushVariable(v);
        }
    }
}

// One frame of the update in its order: keys through the log, drives, the
// link-break grace, the step, the log position.
void runFrame(const int raw[modelKeyCount]) {
    int levels[modelKeyCount];
    for (int k = 0; k < modelKeyCount; ++k) levels[k] = logKeyLevel(k, raw[k], keyBindings[k].locked != 0);
    stepVariables(levels);
    ChipDriveInputs in;
    in.chips = chipTable;
    in.chipCount = chipTableCount;
    in.wheelTorqueRule = regulationFlags.wheelTorque != 0;
    in.jetRule = regulationFlags.jet != 0;
    in.tickCounter = tickCounter;
    in.substepTime = physicsWorld->substepTime;
    driveChips(in);
    if (linkBreakGrace >= 0) --linkBreakGrace;
    physicsWorld->linkBreaking = (linkBreakGrace < 0 && regulationFlags.unbreakable == 0) ? 1 : 0;
    physicsWorld->step(false);
    advanceLogPosition();
    ++tickCounter;
}

// The scripted drive: forward, a gun charged and fired, brakes, reverse.
void scriptedKeys(int frame, int raw[modelKeyCount]) {
    for (int k = 0; k < modelKeyCount; ++k) raw[k] = 0;
    raw[0] = frame < 200 || frame >= 450;
    raw[1] = frame >= 300 && frame < 450;
    raw[2] = (frame / 25) % 4 == 1;
    raw[3] = frame >= 100;
}

void snapAll(std::vector<ChipSnap>& out) {
    for (int i = 0; i < physicsWorld->chipCount; ++i) out.push_back(snapOf(*physicsWorld->chips[i]));
}

int liveBullets() {
    int n = 0;
    for (int i = 0; i < bullets.capacity; ++i) n += bullets.items[i].energy > 0;
    return n;
}

class LogControlTest : public ::testing::Test {
protected:
    LogWorld world;
};

TEST_F(LogControlTest, ASixHundredFrameDriveReplaysBitForBit) {
    int raw[modelKeyCount];
    // Some frames before the recording, so that it starts from a moving
    // state, within the link-break grace.
    for (int f = 0; f < 60; ++f) {
        scriptedKeys(f, raw);
        runFrame(raw);
    }
    ASSERT_GE(linkBreakGrace, 0);
    logBuffer.logRequest = LogRequest::record;
    runLogRequest();
    ASSERT_EQ(logBuffer.logState, LogState::recording);
    const Vec3 start = chipTable[0]->position;

    std::vector<ChipSnap> recorded;
    std::vector<float> recordedValues;
    int mostBullets = 0;
    for (int f = 0; f < 600; ++f) {
        scriptedKeys(f, raw);
        runFrame(raw);
        snapAll(recorded);
        for (int i = 0; i < variableCount; ++i) recordedValues.push_back(variableTable[i].value);
        mostBullets = std::max(mostBullets, liveBullets());
    }
    // The drive did something worth replaying.
    const Vec3 end = chipTable[0]->position;
    EXPECT_GT(std::hypot(end.x - start.x, end.z - start.z), 1.0f);
    EXPECT_GT(mostBullets, 0);

    // Some unrecorded driving, then Play.
    for (int f = 0; f < 30; ++f) {
        scriptedKeys(599 - f, raw);
        runFrame(raw);
    }
    logBuffer.logRequest = LogRequest::play;
    runLogRequest();
    ASSERT_EQ(logBuffer.logState, LogState::playing);
    EXPECT_EQ(logBuffer.logFrameCount, 630);

    const int none[modelKeyCount] = {};
    std::vector<ChipSnap> played;
    std::vector<float> playedValues;
    for (int f = 0; f < 600; ++f) {
        runFrame(none);
        snapAll(played);
        for (int i = 0; i < variableCount; ++i) playedValues.push_back(variableTable[i].value);
    }
    ASSERT_EQ(played.size(), recorded.size());
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_TRUE(sameSnap(played[i], recorded[i]))
            << "frame " << i / 12 << " chip " << i % 12;
    }
    EXPECT_EQ(std::memcmp(playedValues.data(), recordedValues.data(), sizeof(float) * playedValues.size()), 0);
}

// Part of the request table: which request takes which state where.
TEST_F(LogControlTest, RequestsMoveTheLogBetweenItsStates) {
    struct Case {
        const char* name;
        LogState from;
        int frame, count;
        int request;
        LogState to;
        int countAfter;
        int frameAfter;
    } cases[] = {
        {"record from idle", LogState::idle, 7, 20, LogRequest::record, LogState::recording, 0, 0},
        {"record while playing", LogState::playing, 7, 20, LogRequest::record, LogState::recording, 0, 0},
        {"play from idle", LogState::idle, 7, 20, LogRequest::play, LogState::playing, 20, 0},
        {"play with nothing recorded", LogState::idle, 0, 0, LogRequest::play, LogState::idle, 0, 0},
        {"play while recording plays it", LogState::recording, 12, 0, LogRequest::play, LogState::playing, 12, 0},
        {"stop a recording keeps it", LogState::recording, 12, 0, LogRequest::stop, LogState::idle, 12, 0},
        {"stop a playback", LogState::playing, 5, 20, LogRequest::stop, LogState::idle, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start state to play from.
        startLogRecording();
        logBuffer.logState = c.from;
        logBuffer.logFrame = c.frame;
        logBuffer.logFrameCount = c.count;
        logBuffer.logRequest = c.request;
        runLogRequest();
        EXPECT_EQ(logBuffer.logState, c.to);
        EXPECT_EQ(logBuffer.logFrameCount, c.countAfter);
        EXPECT_EQ(logBuffer.logFrame, c.frameAfter);
        EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
    }
}

TEST_F(LogControlTest, AStopOfAnotherRequestKeepsWhatWasRecorded) {
    startLogRecording();
    logBuffer.logFrame = 33;
    stopLog();
    EXPECT_EQ(logBuffer.logState, LogState::idle);
    EXPECT_EQ(logBuffer.logFrameCount, 33);
    logBuffer.logState = LogState::playing;
    logBuffer.logFrame = 4;
    stopLog();
    EXPECT_EQ(logBuffer.logState, LogState::idle);
    EXPECT_EQ(logBuffer.logFrameCount, 33);
}

TEST_F(LogControlTest, ARecordingEndsItselfAtFiveThousandFourHundredFrames) {
    startLogRecording();
    logBuffer.logFrame = maxLogFrames - 2;
    advanceLogPosition();
    EXPECT_EQ(logBuffer.logState, LogState::recording);
    advanceLogPosition();
    EXPECT_EQ(logBuffer.logState, LogState::idle);
    EXPECT_EQ(logBuffer.logFrameCount, 5399);
    // Idle, the position stays.
    advanceLogPosition();
    EXPECT_EQ(logBuffer.logFrame, maxLogFrames);
    // A key level asked for then records nothing out of bounds.
    EXPECT_EQ(logKeyLevel(0, 1, false), 1);
}

TEST_F(LogControlTest, APlaybackAtItsEndAsksToPlayAgainFromTheStart) {
    startLogRecording();
    logBuffer.logFrame = 3;
    logBuffer.logRequest = LogRequest::play;
    runLogRequest();
    ASSERT_EQ(logBuffer.logState, LogState::playing);
    for (int f = 0; f < 2; ++f) advanceLogPosition();
    EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
    advanceLogPosition();
    EXPECT_EQ(logBuffer.logRequest, LogRequest::play);
    runLogRequest();
    EXPECT_EQ(logBuffer.logState, LogState::playing);
    EXPECT_EQ(logBuffer.logFrame, 0);
}

TEST_F(LogControlTest, KeyLevelsWhileRecordingPlayingAndIdle) {
    struct Case {
        const char* name;
        LogState state;
        int recordedLevel;  // in the frame's entry for the key
        int raw;
        bool locked;
        int level;       // what steps the variables
        int stored;      // the entry afterwards
        LogState after;
    } cases[] = {
        {"recording stores the raw level", LogState::recording, 0, 1, false, 1, 1, LogState::recording},
        {"recording stores a locked key's raw level", LogState::recording, 0, 1, true, 0, 1, LogState::recording},
        {"recording stores an up key", LogState::recording, 1, 0, false, 0, 0, LogState::recording},
        {"playing replays", LogState::playing, 1, 0, false, 1, 1, LogState::playing},
        {"playing replays a locked key", LogState::playing, 1, 0, true, 1, 1, LogState::playing},
        {"a locked live key does not stop it", LogState::playing, 0, 1, true, 0, 0, LogState::playing},
        {"an unlocked live key stops it", LogState::playing, 0, 1, false, 1, 0, LogState::idle},
        {"idle uses the live level", LogState::idle, 1, 1, false, 1, 1, LogState::idle},
        {"idle gives a locked key 0", LogState::idle, 0, 1, true, 0, 0, LogState::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logBuffer.logState = c.state;
        logBuffer.logFrame = 9;
        logBuffer.frames[9][5] = c.recordedLevel;
        EXPECT_EQ(logKeyLevel(5, c.raw, c.locked), c.level);
        EXPECT_EQ(logBuffer.frames[9][5], c.stored);
        EXPECT_EQ(logBuffer.logState, c.after);
    }
    // Once a live key stopped the playback, the later keys are live too.
    logBuffer.logState = LogState::playing;
    logBuffer.frames[9][6] = 1;
    logBuffer.frames[9][7] = 1;
    EXPECT_EQ(logKeyLevel(6, 1, false), 1);
    EXPECT_EQ(logKeyLevel(7, 0, false), 0);
}

// While paused the position does not move: the same frame is written again.
TEST_F(LogControlTest, APausedRecordingWritesTheSameFrameAgain) {
    startLogRecording();
    logKeyLevel(0, 1, false);
    advanceLogPosition();
    // Paused: the keys run, the position stage does not.
    logKeyLevel(0, 1, false);
    logKeyLevel(0, 0, false);
    EXPECT_EQ(logBuffer.logFrame, 1);
    EXPECT_EQ(logBuffer.frames[0][0], 1);
    EXPECT_EQ(logBuffer.frames[1][0], 0);
}

// A restart discards the log; a recording under way ends with it rather than
// go on from a start state that no longer holds.
TEST_F(LogControlTest, EveryRestartDiscardsTheLog) {
    struct Case {
        const char* name;
        void (*restart)();
    } cases[] = {
        {"restart at a point", [] { restartModelAt(0.0f, 0.0f, 0.0f); }},
        {"reset", [] { resetSimulation(2.0f, 0.0f); }},
        {"init", [] { initSimulation(0.0f, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startLogRecording();
        logBuffer.logFrame = 20;
        logBuffer.logFrameCount = 11;
        c.restart();
        EXPECT_EQ(logBuffer.logState, LogState::idle);
        EXPECT_EQ(logBuffer.logFrame, 0);
        EXPECT_EQ(logBuffer.logFrameCount, 0);
    }
}

// A run recorded within the link-break grace plays with the same grace: the
// links hold exactly as long as they did.
TEST_F(LogControlTest, PlaybackStartsWithTheGraceTheRecordingStartedWith) {
    linkBreakGrace = 40;
    startLogRecording();
    logBuffer.logFrame = 10;
    linkBreakGrace = -1;
    physicsWorld->linkBreaking = 1;
    logBuffer.logRequest = LogRequest::play;
    runLogRequest();
    ASSERT_EQ(logBuffer.logState, LogState::playing);
    EXPECT_EQ(linkBreakGrace, 40);
    EXPECT_EQ(physicsWorld->linkBreaking, 0);
}

TEST_F(LogControlTest, PlayIsRefusedWhenTheChipCountChangedSinceTheRecording) {
    startLogRecording();
    logBuffer.logFrame = 10;
    stopLog();
    ASSERT_NE(physicsWorld->addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0), nullptr);
    // The objects were copied with their count of 0: the ball has no saved
    // copy to play from.
    logBuffer.logRequest = LogRequest::play;
    runLogRequest();
    EXPECT_EQ(logBuffer.logState, LogState::idle);
    EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
}

// The application's log requests, with a dialog that hands over a path and
// a land loader that only remembers what it was asked for.
std::string chosenPath;
std::vector<std::string> landsLoaded;

bool choosePath(GameApp&, bool, char* path, unsigned long capacity) {
    if (chosenPath.empty() || chosenPath.size() >= capacity) return false;
    std::memcpy(path, chosenPath.c_str(), chosenPath.size() + 1);
    return true;
}

int rememberLand(GameApp&, const char* path) {
    landsLoaded.push_back(path);
    return S_OK;
}

class LogRequestTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app = makeApp();
        // The Log menu's commands reach the log through the game's hooks.
        connectGameHooks();
        world = std::make_unique<LogWorld>();
        app->chooseLogFile = &choosePath;
        app->loadLogLand = &rememberLand;
        chosenPath.clear();
        landsLoaded.clear();
        copyText(landFileName, sizeof landFileName, "Land.x");
        // Five recorded frames of key 0.
        startLogRecording();
        for (int f = 0; f < 5; ++f) {
            logKeyLevel(0, 1, false);
            advanceLogPosition();
        }
        stopLog();
    }
    void TearDown() override {
        world.reset();
        app.reset();
        menuHooks = MenuHooks{};
        courseHooks = CourseHooks{};
        renderHooks = RenderHooks{};
        scriptHooks = ScriptHooks{};
        AppTest::TearDown();
    }
    std::string dataFile(const char* name) const { return std::string(gameFolders.dataFolder) + "/" + name; }

    std::unique_ptr<GameApp> app;
    std::unique_ptr<LogWorld> world;
};

TEST_F(LogRequestTest, SaveLogWithNothingRecordedSaysSoAndLeavesNoRequest) {
    logBuffer.logFrameCount = 0;
    app->sendMessage(WindowMessageKind::command, 40060);
    EXPECT_EQ(app->menuRequests.saveLog, 0);
    EXPECT_STREQ(errorBox.lastText, "No Log-Data!");
    logBuffer.logFrameCount = 5;
    app->sendMessage(WindowMessageKind::command, 40060);
    EXPECT_EQ(app->menuRequests.saveLog, 1);
}

// Loaded logs name their land: "Land.x" lies in Resources, any other in
// Data (found whatever its case), and the land already loaded is not
// loaded again.
TEST_F(LogRequestTest, ALoadedLogPlaysOnItsLandFromTheRightFolder) {
    std::ofstream(dataFile("hill.X")) << "x";
    struct Case {
        const char* logLand;
        const char* currentLand;
        std::string expectedPath;  // empty: no land loaded
    } cases[] = {
        {"Land.x", "Hill.x", std::string(gameFolders.resourcesFolder) + "/Land.x"},
        {"Hill.x", "Land.x", dataFile("hill.X")},
        {"Land.x", "Land.x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLand);
        copyText(landFileName, sizeof landFileName, c.logLand);
        chosenPath = dataFile("drive.qvl");
        app->menuRequests.saveLog = 1;
        app->runSaveLogRequest();
        ASSERT_EQ(errorBox.shownCount, 0);
        ASSERT_EQ(app->menuRequests.saveLog, 0);

        copyText(landFileName, sizeof landFileName, c.currentLand);
        landsLoaded.clear();
        logBuffer.logRequest = LogRequest::none;
        app->sendMessage(WindowMessageKind::command, 40061);
        EXPECT_TRUE(app->runLogRequests());
        EXPECT_EQ(errorBox.shownCount, 0);
        EXPECT_EQ(app->menuRequests.loadLog, 0);
        EXPECT_EQ(logBuffer.logRequest, LogRequest::play);
        EXPECT_EQ(logBuffer.logFrameCount, 5);
        EXPECT_STREQ(modelFileName, "temp.txt");
        EXPECT_EQ(std::string(modelFilePath), dataFile("temp.txt"));
        EXPECT_STREQ(gameSettings.lastUsedFolder, gameFolders.dataFolder);
        if (c.expectedPath.empty()) {
            EXPECT_TRUE(landsLoaded.empty());
        } else {
            ASSERT_EQ(landsLoaded.size(), 1u);
            EXPECT_EQ(landsLoaded[0], c.expectedPath);
            EXPECT_STREQ(landFileName, c.logLand);
        }
    }
}

// A model part that passes the check pass but stops the real pass (an
// angle on the core, which has no parent link) leaves the chips that pass
// built running: the names and the text kept must then be that model's, as
// after opening such a model file, and it starts where the old core stood.
TEST_F(LogRequestTest, ALogWhoseModelFailsToBuildLeavesThatModelUnderItsOwnName) {
    chosenPath = dataFile("drive.qvl");
    app->menuRequests.saveLog = 1;
    app->runSaveLogRequest();
    std::string saved;
    {
        std::ifstream in(chosenPath, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t core = saved.find("Core()");
    ASSERT_NE(core, std::string::npos);
    saved.replace(core, 6, "Core(angle=5)");
    std::ofstream(chosenPath, std::ios::binary) << saved;
    const std::string modelPart = saved.substr(0, saved.find("MODELEND\n"));

    copyText(modelFileName, sizeof modelFileName, "cart.txt");
    physicsWorld->chips[0]->position = Vec3{6.0f, physicsWorld->chips[0]->position.y, -4.0f};
    app->menuRequests.loadLog = 1;
    EXPECT_TRUE(app->runLogRequests());
    EXPECT_STREQ(errorBox.lastText, "Error  ");
    EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
    EXPECT_TRUE(landsLoaded.empty());
    ASSERT_EQ(chipTableCount, 1);
    EXPECT_EQ(loadedModelText, modelPart);
    {
        std::ifstream in(dataFile("temp.txt"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), modelPart);
    }
    EXPECT_STREQ(modelFileName, "temp.txt");
    EXPECT_EQ(std::string(modelFilePath), dataFile("temp.txt"));
    EXPECT_FLOAT_EQ(chipTable[0]->position.x, 6.0f);
    EXPECT_FLOAT_EQ(chipTable[0]->position.z, -4.0f);
}

TEST_F(LogRequestTest, FailedLoadsAndSavesSayErrorAndChangeNothing) {
    std::ofstream(dataFile("broken.qvl")) << fixtureText("model_log_cart.txt") << "Log 1.3 {\n1 1 1";
    chosenPath = dataFile("broken.qvl");
    app->menuRequests.loadLog = 1;
    EXPECT_TRUE(app->runLogRequests());
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_STREQ(errorBox.lastText, "Error  ");
    EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
    EXPECT_EQ(logBuffer.logFrameCount, 5);
    EXPECT_TRUE(landsLoaded.empty());

    chosenPath = dataFile("no such folder/drive.qvl");
    app->menuRequests.saveLog = 1;
    app->runSaveLogRequest();
    EXPECT_EQ(errorBox.shownCount, 2);
    EXPECT_STREQ(errorBox.lastText, "Error  ");

    // No dialog: nothing happens, and the update still ends.
    chosenPath.clear();
    app->menuRequests.loadLog = 1;
    EXPECT_TRUE(app->runLogRequests());
    EXPECT_EQ(errorBox.shownCount, 2);
    EXPECT_FALSE(app->runLogRequests());
}

}  // namespace
