// Logs and lands in the running game, headless: a drive recorded, saved
// through the Log menu, loaded again and played back chip for chip, bit for
// bit, frame for frame - for each sample model, and for a run with a chip
// cut off before the recording and links breaking during it; the land a
// log was recorded on, and a land that does not load (opened alone or named
// by a game file).

#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/chip_snap.h"
#include "app/game_state.h"
#include "harness/game_harness.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/log_buffer.h"
#include "physics/chip.h"
#include "platform/gui/file_chooser.h"

namespace {

// The chips after each frame of a run, by the log's frame number.
using RunFrames = std::vector<std::vector<ChipSnap>>;

// The drive: throttle, steering both ways, a brake, reverse, and the keys of
// the other samples; keys up in between, so that the variables return too.
void driveKeys(GameHarness& game, int frame) {
    struct Key {
        SDL_Scancode key;
        int from, to;
    } keys[] = {
        {SDL_SCANCODE_UP, 0, 50},    {SDL_SCANCODE_X, 20, 35},     {SDL_SCANCODE_LEFT, 30, 55},
        {SDL_SCANCODE_C, 60, 70},    {SDL_SCANCODE_RIGHT, 75, 95}, {SDL_SCANCODE_Z, 100, 110},
        {SDL_SCANCODE_DOWN, 115, 140},
    };
    for (const Key& k : keys) {
        if (frame == k.from) game.press(k.key);
        if (frame == k.to) game.release(k.key);
    }
}

class LogReplayGame : public GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        useRecordingDevice();
    }
    void start() {
        ASSERT_TRUE(startGame()) << errorBox.lastText;
        app->fileChooser = &chooser;
    }
    void command(int id) { app->sendMessage(WindowMessageKind::command, id); }
    // The file chosen in the next dialog, and the menu command that shows it.
    void choose(const std::filesystem::path& file, int id) {
        chooser.addAnswer(file.c_str());
        command(id);
        frames(1);
    }
    void openModel(const char* repositoryModel) {
        const std::filesystem::path model = harness::repositoryFile(repositoryModel);
        harness::writeWhole(data() / model.filename(), harness::readWhole(model));
        choose(data() / model.filename(), 40014);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    }
    // One frame of the log (recording or playing), and the chips after it.
    // The drawing's record is dropped: it would only grow.
    void runFrame(RunFrames& run) {
        frames(1);
        recording->clearLog();
        ASSERT_NE(logBuffer.logState, LogState::idle);
        const size_t frame = static_cast<size_t>(logBuffer.logFrame - 1);
        if (run.size() <= frame) run.resize(frame + 1);
        run[frame].clear();
        for (int i = 0; i < physicsWorld->chipCount; ++i) run[frame].push_back(snapOf(*physicsWorld->chips[i]));
    }
    // Record, the drive for `length` frames, Stop, Save Log; then more
    // driving, Load Log and the playback of as many frames.
    void recordSaveLoadAndPlay(int length) {
        command(40040);
        for (int f = 0; f < length; ++f) {
            driveKeys(*this, f);
            runFrame(recorded);
        }
        command(40041);
        frames(1);
        const std::filesystem::path log = data() / "drive.qvl";
        choose(log, 40060);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        ASSERT_TRUE(std::filesystem::exists(log));

        // Elsewhere by the time the log is loaded.
        hold(SDL_SCANCODE_UP, 30);
        choose(log, 40061);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        for (int f = 0; f < length; ++f) runFrame(played);
    }
    void expectTheRecordedRun() {
        ASSERT_EQ(played.size(), recorded.size());
        for (size_t f = 0; f < played.size(); ++f) {
            ASSERT_EQ(played[f].size(), recorded[f].size()) << "frame " << f;
            for (size_t i = 0; i < played[f].size(); ++i) {
                ASSERT_TRUE(sameSnap(played[f][i], recorded[f][i]))
                    << "frame " << f << " chip " << i;
            }
        }
    }

    ScriptedFileChooser chooser;
    RunFrames recorded;
    RunFrames played;
};

struct SampleCase {
    const char* model;  // in the repository
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.model; }

class SampleLogReplay : public LogReplayGame, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleLogReplay, ASavedAndLoadedLogReplaysTheRecordedRun) {
    start();
    openModel(GetParam().model);
    frames(20);
    recordSaveLoadAndPlay(150);
    expectTheRecordedRun();
}

const SampleCase sampleCases[] = {
    {"Data/Car.txt"}, {"Data/Plane.txt"}, {"Data/Tank.txt"}, {"Data/Chips100.txt"}, {"Resources/Basic.txt"},
};

INSTANTIATE_TEST_SUITE_P(Samples, SampleLogReplay, ::testing::ValuesIn(sampleCases),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return std::filesystem::path(info.param.model).stem().string();
                         });

// What a plain log leaves out: a chip cut off before the recording (its
// detach state and its own tree's push and aggregates), the links' grace
// after a restart and their smoothed loads, which decide when they break.
TEST_F(LogReplayGame, ARunWithACutChipAndBreakingLinksReplaysFromTheFile) {
    // The scenario cuts the car's weight off in its fifth frame and drops it
    // 30 m away, and pulls a front wheel upward from frame 60 on, within the
    // links' grace; breaking is allowed.
    writeResource("System.qvs",
                  "function OnFrame()\n"
                  "  local t = _TICKS()\n"
                  "  if t == 5 then _BYE(14) end\n"
                  "  if t == 6 then _WARP(14, 30, _GETY(30, 0) + 0.2, 0) end\n"
                  "  if t >= 60 and t < 100 then _FORCE(5, 0, 1000000, 0) end\n"
                  "end\n");
    start();
    command(40023);  // Unbreakable off
    openModel("Data/Car.txt");
    frames(30);
    ASSERT_EQ(chipTable[14]->type, ChipType::weight);
    ASSERT_EQ(chipTable[14]->detachState, 1);
    ASSERT_EQ(chipTable[14]->parent, nullptr);
    ASSERT_GT(linkBreakGrace, 0);  // the recording starts within the grace

    recordSaveLoadAndPlay(150);
    int broken = 0;
    for (const ChipSnap& chip : recorded.back()) broken += chip.detachState == 2;
    EXPECT_GT(broken, 0) << "no link broke";
    expectTheRecordedRun();
}

// A scenario that adds a chip to every model it starts: the model's text no
// longer builds the chips that ran, and a log of them could not be read
// back. Save Log says why and leaves the file there was.
TEST_F(LogReplayGame, ALogOfChipsTheModelTextDoesNotBuildIsNotSaved) {
    writeResource("System.qvs",
                  "function OnInit()\n"
                  "  _ADDCHIP(0, \"CHIP\", \"N\", 0)\n"
                  "end\n");
    start();
    openModel("Data/Car.txt");
    ASSERT_EQ(physicsWorld->chipCount, 18);
    command(40040);
    frames(10);
    command(40041);
    frames(1);
    const std::filesystem::path log = data() / "added.qvl";
    harness::writeWhole(log, "an older log");
    choose(log, 40060);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_STREQ(errorBox.lastText, "The log cannot be saved: the running model has chips its text does not build.");
    EXPECT_EQ(harness::readWhole(log), "an older log");
}

// The line of a saved log that says where its land was opened from.
std::string landPathLine(const std::string& log);

// A land opened from outside the game's folders: a log recorded on it names
// it only, so where the land is neither in the game's folders nor beside the
// log, loading the log names the land in the error box and changes nothing.
// A log of an earlier version that gives where the land was opened from
// still plays on it there.
TEST_F(LogReplayGame, ALogsLandIsFoundWhereAnEarlierLogSaysItWasOpenedFromOrTheLogIsRefused) {
    start();
    const std::filesystem::path lands = root / "lands";
    std::filesystem::create_directories(lands);
    harness::writeWhole(lands / "Hill.x", harness::readWhole(resources() / "Land.x"));
    choose(lands / "Hill.x", 40019);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    ASSERT_STREQ(landFileName, "Hill.x");
    command(40040);
    frames(30);
    command(40041);
    frames(1);
    const std::filesystem::path log = data() / "hill.qvl";
    choose(log, 40060);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    // As an earlier version wrote it: the path on the Replay block's line.
    std::string text = harness::readWhole(log);
    ASSERT_EQ(landPathLine(text), "");
    const size_t line = text.find("}\nReplay {\n");
    ASSERT_NE(line, std::string::npos);
    const size_t pathLine = text.find('\n', line + 11) + 1;
    text.insert(pathLine, (lands / "Hill.x").string());
    harness::writeWhole(log, text);

    choose(resources() / "Land.x", 40019);
    ASSERT_STREQ(landFileName, "Land.x");
    choose(log, 40061);
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    EXPECT_STREQ(landFileName, "Hill.x");
    EXPECT_EQ(std::string(landFilePath), (lands / "Hill.x").string());
    frames(1);
    EXPECT_EQ(logBuffer.logState, LogState::playing);

    std::filesystem::remove(lands / "Hill.x");
    choose(resources() / "Land.x", 40019);
    command(40040);
    frames(20);
    command(40041);
    frames(1);
    const Vec3 place = chipTable[0]->position;
    const int chips = physicsWorld->chipCount;
    choose(log, 40061);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_EQ(std::string(errorBox.lastText), "Cannot load the land\n" + (data() / "Hill.x").string());
    EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
    EXPECT_EQ(logBuffer.logFrameCount, 20);
    EXPECT_STREQ(landFileName, "Land.x");
    EXPECT_EQ(physicsWorld->chipCount, chips);
    EXPECT_EQ(std::memcmp(&chipTable[0]->position, &place, sizeof place), 0);
}

// Save Log and Load Log show their dialogs as the other file requests do:
// a recording under way ends there (what it holds is kept), and the next
// poll of the controls is thrown away, a file chosen or not.
TEST_F(LogReplayGame, TheLogDialogsStopTheLogAndDropThePollAfterThem) {
    start();
    const std::string log = (data() / "drive.qvl").string();
    struct Case {
        const char* name;
        int command;
        std::string file;  // empty: the dialog is cancelled
    } cases[] = {
        {"Save Log", 40060, log},
        {"Save Log cancelled", 40060, ""},
        {"Load Log cancelled", 40061, ""},
        {"Load Log", 40061, log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        command(40040);
        frames(10);
        ASSERT_EQ(logBuffer.logState, LogState::recording);
        choose(c.file, c.command);
        EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        EXPECT_EQ(logBuffer.logState, LogState::idle);
        EXPECT_EQ(logBuffer.logFrameCount, 10);
        EXPECT_EQ(app->pollDiscardPending, 1);
    }
}

// The line of a saved log that says where its land was opened from.
std::string landPathLine(const std::string& log) {
    const size_t replay = log.find("}\nReplay {\n");
    if (replay == std::string::npos) return "(no Replay block)";
    const size_t line = log.find('\n', replay + 11) + 1;
    return log.substr(line, log.find('\n', line) - line);
}

// A log passed on must not tell the folders of the game that saved it: the
// land is named only, wherever it was opened from.
TEST_F(LogReplayGame, ALogNamesItsLandAndNeverGivesItsPath) {
    start();
    const std::filesystem::path lands = root / "lands";
    std::filesystem::create_directories(lands);
    for (const std::filesystem::path& folder : {data(), lands}) {
        harness::writeWhole(folder / "Hill.x", harness::readWhole(resources() / "Land.x"));
    }
    struct Case {
        std::filesystem::path land;
        std::string pathLine;
    } cases[] = {
        {resources() / "Land.x", ""},
        {data() / "Hill.x", ""},
        {lands / "Hill.x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.land.string());
        choose(c.land, 40019);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        command(40040);
        frames(5);
        const std::filesystem::path log = data() / "drive.qvl";
        choose(log, 40060);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        const std::string text = harness::readWhole(log);
        EXPECT_EQ(landPathLine(text), c.pathLine);
        EXPECT_EQ(text.find(root.string()), std::string::npos);
    }
}

// A log passed on together with its land, in a folder of the receiver's
// choosing: the land beside the log is the one it plays on.
TEST_F(LogReplayGame, ALogPassedOnWithItsLandPlaysOnTheLandBesideIt) {
    start();
    const std::filesystem::path lands = root / "lands";
    std::filesystem::create_directories(lands);
    harness::writeWhole(lands / "Hill.x", harness::readWhole(resources() / "Land.x"));
    choose(lands / "Hill.x", 40019);
    command(40040);
    frames(20);
    choose(lands / "hill.qvl", 40060);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;

    // Where it was opened from is gone; the receiver keeps both elsewhere.
    const std::filesystem::path received = root / "received";
    std::filesystem::rename(lands, received);
    choose(resources() / "Land.x", 40019);
    choose(received / "hill.qvl", 40061);
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    EXPECT_STREQ(landFileName, "Hill.x");
    EXPECT_EQ(std::string(landFilePath), (received / "Hill.x").string());
    frames(1);
    EXPECT_EQ(logBuffer.logState, LogState::playing);
}

// A land file that does not load: the error box names it, and the land, the
// model's place and the recording all stay.
TEST_F(LogReplayGame, ABrokenLandSaysSoAndLeavesLandModelAndRecording) {
    start();
    const LandCollisionMesh* land = physicsWorld->land;
    harness::writeWhole(data() / "Broken.x", "xof 0303txt 0032\nMesh {\n 3;\n");
    hold(SDL_SCANCODE_UP, 60);
    command(40040);
    frames(20);
    const Vec3 place = chipTable[0]->position;
    choose(data() / "Broken.x", 40019);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_EQ(std::string(errorBox.lastText), "Cannot load the land\n" + (data() / "Broken.x").string());
    EXPECT_EQ(physicsWorld->land, land);
    EXPECT_STREQ(landFileName, "Land.x");
    // One frame on from where it stood, not put back at the origin.
    const Vec3 now = chipTable[0]->position;
    EXPECT_LT(std::hypot(now.x - place.x, now.z - place.z), 0.5f);
    EXPECT_GT(std::hypot(place.x, place.z), 2.0f);
    // The dialog stopped the recording; what it held is kept.
    EXPECT_EQ(logBuffer.logState, LogState::idle);
    EXPECT_EQ(logBuffer.logFrameCount, 20);
}

// A game file whose land does not load, or is not there: the error box
// names it, and no course starts on the land there is - the courses, the
// model's place and the land all stay. One whose land loads starts its
// first course on it.
TEST_F(LogReplayGame, AGameFileWhoseLandFailsSaysSoAndStartsNoCourse) {
    start();
    harness::writeWhole(data() / "Broken.x", "xof 0303txt 0032\nMesh {\n 3;\n");
    harness::writeWhole(data() / "Hill.x", harness::readWhole(resources() / "Land.x"));
    const std::string course = "\"Round\"\n0,0,30,0\n1,1,1,1,1,1,1,0\n0\n0,0,40,0,0,0,5\n-9999,0,0,0,0,0,0\n\"END\"\n";
    for (const char* land : {"Broken.x", "Missing.x"}) {
        SCOPED_TRACE(land);
        harness::writeWhole(data() / "Game.qvg", std::string("QVG 1.0\n") + land + "\n" + course);
        const LandCollisionMesh* before = physicsWorld->land;
        hold(SDL_SCANCODE_UP, 40);
        const Vec3 place = chipTable[0]->position;
        const int shown = errorBox.shownCount;
        const std::string firstCourse = courseTable[1].name;
        choose(data() / "Game.qvg", 40086);
        EXPECT_EQ(errorBox.shownCount, shown + 1);
        EXPECT_EQ(std::string(errorBox.lastText), "Cannot load the land\n" + (data() / land).string());
        EXPECT_EQ(physicsWorld->land, before);
        EXPECT_STREQ(landFileName, "Land.x");
        EXPECT_EQ(currentCourse, 0);
        EXPECT_EQ(courseTable[1].name, firstCourse);
        // One frame on from where it stood, not put back at the origin.
        const Vec3 now = chipTable[0]->position;
        EXPECT_LT(std::hypot(now.x - place.x, now.z - place.z), 0.5f);
        EXPECT_GT(std::hypot(place.x, place.z), 2.0f);
    }
    harness::writeWhole(data() / "Game.qvg", "QVG 1.0\nHill.x\n" + course);
    choose(data() / "Game.qvg", 40086);
    EXPECT_EQ(errorBox.shownCount, 2) << errorBox.lastText;
    EXPECT_STREQ(landFileName, "Hill.x");
    EXPECT_EQ(currentCourse, 1);
    EXPECT_STREQ(courseTable[1].name, "Round");
}

}  // namespace
