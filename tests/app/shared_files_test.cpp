// Files players pass on to each other - logs, lands with their textures,
// game files - made hostile at run time and opened through the game's own
// menus, headless: a pipe or a link to /dev/zero where a file should be
// never hangs the game nor fills its memory; the model text of a loaded log
// never goes through a link or over a file the game did not make; a log
// holding values no run reaches is refused; a saved log ends its model in
// one bare MODELEND line and names its land without its folders; and a
// land's load leaves the current folder where it was.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "harness/game_harness.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/log_buffer.h"
#include "model/log_file.h"
#include "model/model_reset.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "platform/graphics/recording_render_device.h"
#include "script/scenario_script.h"
#include "platform/gui/file_chooser.h"

namespace {

namespace fs = std::filesystem;

// A flat square land of two faces whose one material names a texture.
std::string smallLand(const std::string& texture) {
    return "xof 0303txt 0032\n"
           "Mesh Ground {\n"
           " 4;\n -60.0;0.0;-60.0;,\n 60.0;0.0;-60.0;,\n 60.0;0.0;60.0;,\n -60.0;0.0;60.0;;\n"
           " 2;\n 3;0,3,2;,\n 3;0,2,1;;\n"
           " MeshMaterialList {\n  1;\n  2;\n  0,\n  0;;\n"
           "  Material {\n   1.0;1.0;1.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n"
           "   TextureFilename {\n    \"" +
           texture +
           "\";\n   }\n  }\n }\n}\n";
}

// What a hostile file is made of.
enum class Kind { pipe, endlessDevice };

const char* kindName(Kind kind) { return kind == Kind::pipe ? "a pipe" : "a link to /dev/zero"; }

void makeHostile(const fs::path& path, Kind kind) {
    fs::remove(path);
    if (kind == Kind::pipe) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    } else {
        fs::create_symlink("/dev/zero", path);
    }
}

long peakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Guards a step that might block on a pipe: when the step has not ended
// within the limit, the pipes get a writer that closes at once, which ends
// any read waiting on them, and the step counts as hung. The peak memory is
// compared too.
class HangGuard {
public:
    explicit HangGuard(std::vector<fs::path> pipes) : pipes_(std::move(pipes)), memoryBefore_(peakMemoryKiB()) {
        watcher_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (ended_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
            hung_ = true;
            while (!done_) {
                for (const fs::path& pipe : pipes_) {
                    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                    if (writer >= 0) close(writer);
                }
                ended_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
            }
        });
    }
    ~HangGuard() { finish(); }
    // Ends the guard; true when the step ended on its own within the limit
    // and took no more than 100 MB (a small land and its texture take far less;
// reading /dev/zero up to the ".x" reader's cap takes 256 MB).
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        return !hung_ && peakMemoryKiB() - memoryBefore_ < 100 * 1024;
    }

private:
    std::vector<fs::path> pipes_;
    long memoryBefore_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> hung_{false};
    std::thread watcher_;
};

class SharedFilesGame : public GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        // A test before may have left them anywhere (a script sets the tick),
        // and a log records them.
        resetFrameCounters();
        useRecordingDevice();
        shared = root / "shared";
        fs::create_directories(shared);
    }
    void TearDown() override {
        GameHarness::TearDown();
        resetFrameCounters();
    }
    // The program's tick, course and start counters as a new run has them.
    static void resetFrameCounters() {
        tickCounter = 0;
        nextCheckpoint = 0;
        courseTimer = -1;
        startCountdown = 0;
        linkBreakGrace = 90;
    }
    void start() { ASSERT_TRUE(startGame()) << errorBox.lastText; }
    void command(int id) { app->sendMessage(WindowMessageKind::command, id); }
    // A scripted chooser takes a few answers only: a new one for each.
    void choose(const fs::path& file, int id) {
        chooser = std::make_unique<ScriptedFileChooser>();
        app->fileChooser = chooser.get();
        chooser->addAnswer(file.c_str());
        command(id);
        frames(1);
        recording->clearLog();
    }
    void openModel(const fs::path& model) {
        choose(model, 40014);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    }
    // Record `length` frames with the throttle down, Stop, Save Log to log.
    void recordAndSave(const fs::path& log, int length = 20) {
        command(40040);
        press(SDL_SCANCODE_UP);
        frames(length);
        release(SDL_SCANCODE_UP);
        command(40041);
        frames(1);
        choose(log, 40060);
        ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        ASSERT_TRUE(fs::exists(log));
    }
    // A log of the sample car on the start land, saved in the data folder.
    std::string savedCarLog() {
        const fs::path car = data() / "Car.txt";
        harness::writeWhole(car, harness::readWhole(harness::repositoryFile("Data/Car.txt")));
        openModel(car);
        frames(10);
        const fs::path log = data() / "car.qvl";
        recordAndSave(log);
        return harness::readWhole(log);
    }
    std::string currentFolder() const { return fs::current_path().string(); }

    std::unique_ptr<ScriptedFileChooser> chooser;
    fs::path shared;  // a folder of files received from someone
};

// ---- Pipes and endless devices where files should be -----------------------

// A land passed on with its texture, the texture a pipe or a link to
// /dev/zero: opened alone and as the land of a log passed on beside it, the
// land loads without that texture, at once.
TEST_F(SharedFilesGame, ALandsTextureThatIsNoFileIsLeftOutAndNothingHangs) {
    start();
    harness::writeWhole(data() / "Hill.x", smallLand("grass.png"));
    harness::writeWhole(data() / "grass.png", harness::readWhole(resources() / "land_grass.png"));
    choose(data() / "Hill.x", 40019);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    recordAndSave(shared / "hill.qvl");
    harness::writeWhole(shared / "Hill.x", smallLand("grass.png"));
    fs::remove(data() / "Hill.x");

    for (Kind kind : {Kind::pipe, Kind::endlessDevice}) {
        SCOPED_TRACE(kindName(kind));
        makeHostile(shared / "grass.png", kind);
        choose(resources() / "Land.x", 40019);
        {
            HangGuard guard({shared / "grass.png"});
            choose(shared / "Hill.x", 40019);
            EXPECT_TRUE(guard.finish());
        }
        EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        EXPECT_STREQ(landFileName, "Hill.x");

        choose(resources() / "Land.x", 40019);
        {
            HangGuard guard({shared / "grass.png"});
            choose(shared / "hill.qvl", 40061);
            EXPECT_TRUE(guard.finish());
        }
        EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        EXPECT_EQ(std::string(landFilePath), (shared / "Hill.x").string());
        frames(1);
        EXPECT_EQ(logBuffer.logState, LogState::playing);
    }
}

// A land whose thousands of materials all name one image, under two
// spellings: the image is decoded once and the land loads.
TEST_F(SharedFilesGame, ALandNamingOneImageFromManyMaterialsDecodesItOnce) {
    start();
    const int materials = 3000;
    std::string land =
        "xof 0303txt 0032\n"
        "Mesh Ground {\n"
        " 4;\n -60.0;0.0;-60.0;,\n 60.0;0.0;-60.0;,\n 60.0;0.0;60.0;,\n -60.0;0.0;60.0;;\n"
        " 2;\n 3;0,3,2;,\n 3;0,2,1;;\n"
        " MeshMaterialList {\n  " +
        std::to_string(materials) + ";\n  2;\n  0,\n  1;;\n";
    for (int i = 0; i < materials; ++i) {
        land += "  Material {\n   1.0;1.0;1.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n"
                "   TextureFilename {\n    \"";
        land += i % 2 == 0 ? "big.png" : "BIG.png";
        land += "\";\n   }\n  }\n";
    }
    land += " }\n}\n";
    harness::writeWhole(shared / "Many.x", land);
    harness::writeWhole(shared / "big.png", harness::readWhole(resources() / "land_grass.png"));
    harness::writeWhole(shared / "One.x", smallLand("big.png"));
    // The textures an Open Land makes: the game's own and the land's.
    auto texturesMadeOpening = [&](const char* name) {
        chooser = std::make_unique<ScriptedFileChooser>();
        app->fileChooser = chooser.get();
        chooser->addAnswer((shared / name).c_str());
        recording->clearLog();
        command(40019);
        frames(1);
        EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
        EXPECT_STREQ(landFileName, name);
        return recording->callsOf(DeviceCall::createTexture).size();
    };
    const size_t one = texturesMadeOpening("One.x");
    EXPECT_LE(texturesMadeOpening("Many.x"), one);
}

// Open Scenario on a pipe and Open Game on a huge (sparse) game file: the
// game neither waits on the pipe nor reads the file, and keeps its scenario
// and its courses.
TEST_F(SharedFilesGame, OpenScenarioOnAPipeAndOpenGameOnAHugeFileReturnAtOnce) {
    start();
    const std::string scenarioBefore = scenarioScriptText;
    makeHostile(shared / "Pipe.qvs", Kind::pipe);
    {
        HangGuard guard({shared / "Pipe.qvs"});
        choose(shared / "Pipe.qvs", 40129);
        EXPECT_TRUE(guard.finish());
    }
    EXPECT_EQ(std::string(scenarioScriptText), scenarioBefore);

    const fs::path huge = shared / "Huge.qvg";
    harness::writeWhole(huge, "QVG 1.0\nLand.x\n");
    fs::resize_file(huge, size_t{1} << 30);
    const int course = currentCourse;
    const int shown = errorBox.shownCount;
    {
        HangGuard guard({});
        choose(huge, 40086);
        EXPECT_TRUE(guard.finish());
    }
    EXPECT_EQ(errorBox.shownCount, shown + 1);
    EXPECT_EQ(std::string(errorBox.lastText), "Cannot read the game data\n" + huge.string());
    EXPECT_EQ(currentCourse, course);
    // So for a file that cannot be read at all.
    fs::create_directories(shared / "Folder.qvg");
    choose(shared / "Folder.qvg", 40086);
    EXPECT_EQ(errorBox.shownCount, shown + 2);
    EXPECT_EQ(currentCourse, course);
}

// The land a log or a game file names, looked up in the data folder, is a
// pipe or a link to /dev/zero: the error box names it, at once, and nothing
// changes. So for a log that is one, and a model file.
TEST_F(SharedFilesGame, ALandLogOrModelThatIsNoFileIsRefusedAtOnce) {
    start();
    harness::writeWhole(data() / "Hill.x", smallLand("grass.png"));
    choose(data() / "Hill.x", 40019);
    recordAndSave(data() / "hill.qvl");
    choose(resources() / "Land.x", 40019);
    const std::string course = "\"Round\"\n0,0,30,0\n1,1,1,1,1,1,1,0\n0\n0,0,40,0,0,0,5\n-9999,0,0,0,0,0,0\n\"END\"\n";
    harness::writeWhole(data() / "Game.qvg", "QVG 1.0\nHill.x\n" + course);

    for (Kind kind : {Kind::pipe, Kind::endlessDevice}) {
        SCOPED_TRACE(kindName(kind));
        makeHostile(data() / "Hill.x", kind);
        const int shown = errorBox.shownCount;
        const int course = currentCourse;
        {
            HangGuard guard({data() / "Hill.x"});
            choose(data() / "hill.qvl", 40061);
            EXPECT_TRUE(guard.finish());
        }
        EXPECT_EQ(errorBox.shownCount, shown + 1);
        EXPECT_EQ(std::string(errorBox.lastText), "Cannot load the land\n" + (data() / "Hill.x").string());
        EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
        {
            HangGuard guard({data() / "Hill.x"});
            choose(data() / "Game.qvg", 40086);
            EXPECT_TRUE(guard.finish());
        }
        EXPECT_EQ(errorBox.shownCount, shown + 2);
        EXPECT_EQ(std::string(errorBox.lastText), "Cannot load the land\n" + (data() / "Hill.x").string());
        EXPECT_STREQ(landFileName, "Land.x");
        EXPECT_EQ(currentCourse, course);

        struct Opened {
            const char* what;
            const char* name;
            int command;
        } opened[] = {{"log", "drive.qvl", 40061}, {"model", "Cart.txt", 40014}, {"game", "Other.qvg", 40086}};
        for (const Opened& o : opened) {
            SCOPED_TRACE(o.what);
            makeHostile(shared / o.name, kind);
            const int before = errorBox.shownCount;
            HangGuard guard({shared / o.name});
            choose(shared / o.name, o.command);
            EXPECT_TRUE(guard.finish());
            // A game file that cannot be read names no land: nothing to say.
            if (o.command != 40086) {
                EXPECT_EQ(errorBox.shownCount, before + 1);
            }
            EXPECT_STREQ(landFileName, "Land.x");
        }
    }
}

// ---- The model text of a loaded log ------------------------------------------

// "temp.txt" in the data folder is a link to a file of the player's, or a
// file the game did not make: loading a log writes through neither. The
// model text goes to a new file, which the next load replaces and the exit
// removes; a "temp.txt" the game made itself is made anew.
TEST_F(SharedFilesGame, TheModelTextOfALoadedLogNeverGoesThroughALinkOrOverAFile) {
    start();
    const std::string log = savedCarLog();
    const std::string modelPart = log.substr(0, log.find("MODELEND\n"));
    const fs::path precious = root / "precious.txt";
    harness::writeWhole(precious, "the player's own words\n");
    struct Case {
        const char* name;
        bool link;
    } cases[] = {{"a link to the player's file", true}, {"a file of the player's", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(data() / "temp.txt");
        if (c.link) {
            fs::create_symlink(precious, data() / "temp.txt");
        } else {
            harness::writeWhole(data() / "temp.txt", "kept\n");
        }
        for (int load = 0; load < 2; ++load) {
            choose(data() / "car.qvl", 40061);
            ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
            EXPECT_EQ(harness::readWhole(precious), "the player's own words\n");
            EXPECT_EQ(fs::is_symlink(data() / "temp.txt"), c.link);
            if (!c.link) {
                EXPECT_EQ(harness::readWhole(data() / "temp.txt"), "kept\n");
            }
            const fs::path modelFile = modelFilePath;
            EXPECT_EQ(modelFile.parent_path(), data());
            EXPECT_NE(modelFile.filename(), "temp.txt");
            EXPECT_EQ(modelFile.filename().string().rfind("temp.", 0), 0u) << modelFile;
            EXPECT_STREQ(modelFileName, modelFile.filename().c_str());
            EXPECT_EQ(harness::readWhole(modelFile), modelPart);
        }
        // One file of the game's at a time.
        int made = 0;
        for (const auto& entry : fs::directory_iterator(data())) {
            const std::string name = entry.path().filename().string();
            made += name.rfind("temp.", 0) == 0 && name != "temp.txt";
        }
        EXPECT_EQ(made, 1);
    }
    // The name free again: the game's own "temp.txt", made anew each load.
    fs::remove(data() / "temp.txt");
    choose(data() / "car.qvl", 40061);
    EXPECT_EQ(std::string(modelFilePath), (data() / "temp.txt").string());
    choose(data() / "car.qvl", 40061);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    EXPECT_STREQ(modelFileName, "temp.txt");
    EXPECT_EQ(harness::readWhole(data() / "temp.txt"), modelPart);
    // A load whose model text cannot be written (no room: a file-size limit
    // of a few bytes) is refused and leaves the running model its file.
    {
        struct rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit tiny = saved;
        tiny.rlim_cur = 16;
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        choose(data() / "car.qvl", 40061);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(errorBox.shownCount, 1);
    errorBox.shownCount = 0;
    EXPECT_STREQ(modelFileName, "temp.txt");
    EXPECT_EQ(harness::readWhole(data() / "temp.txt"), modelPart);
    // Reload Chips reads it.
    command(40029);
    frames(1);
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    close();
    EXPECT_FALSE(fs::exists(data() / "temp.txt"));
    EXPECT_TRUE(fs::is_symlink(data() / "temp.txt") == false);
    EXPECT_EQ(harness::readWhole(precious), "the player's own words\n");
}

// ---- Values no run holds -----------------------------------------------------

// The lines of a text, and back.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string textOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Where the parts of a saved log are, by line.
struct LogLayout {
    size_t header = 0;      // "Log 1.3 {"
    size_t firstChip = 0;   // the first chip block's position line
    size_t tick = 0;        // rememberedTick
    size_t course = 0;      // the course line
    size_t firstReplayChip = 0;
};

constexpr size_t chipBlockLines = 31;

LogLayout layoutOf(const std::vector<std::string>& lines, int chips, int variables) {
    LogLayout at;
    while (at.header < lines.size() && lines[at.header].rfind("Log ", 0) != 0) ++at.header;
    at.firstChip = at.header + 4;
    at.tick = at.firstChip + chipBlockLines * static_cast<size_t>(chips);
    at.course = at.tick + 1 + static_cast<size_t>(variables);
    size_t replay = at.course;
    while (replay < lines.size() && lines[replay] != "Replay {") ++replay;
    at.firstReplayChip = replay + 3;
    return at;
}

// The first numbers of a line replaced, the rest kept.
std::string withFirstValues(const std::string& line, const std::string& values) {
    std::istringstream in(line);
    std::istringstream replacing(values);
    std::string out;
    std::string word;
    std::string value;
    while (in >> word) {
        if (replacing >> value) word = value;
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Logs whose counts, positions, motions or turns no run of the world holds:
// each is refused as a broken log, and the game goes on as it was. The logs
// at the edge of what a run holds play.
TEST_F(SharedFilesGame, ALogWithValuesNoRunHoldsIsRefusedAndOneAtTheEdgePlays) {
    start();
    const std::string saved = savedCarLog();
    const std::vector<std::string> lines = linesOf(saved);
    const int chips = physicsWorld->chipCount;
    const LogLayout at = layoutOf(lines, chips, variableCount);
    ASSERT_EQ(lines[at.tick], std::to_string(rememberedTick));
    ASSERT_EQ(lines[at.firstReplayChip - 3], "Replay {");

    struct Edit {
        const char* name;
        size_t line;
        std::string values;  // the line's first values
        bool plays;
    } edits[] = {
        {"tick at the int's end", at.tick, "2147483647", false},
        {"course timer at the int's end", at.course, "1 2147483647 0", false},
        {"a checkpoint past the last", at.course, "101 0 0", false},
        {"a countdown longer than the start's", at.course, "0 0 91", false},
        {"a core far beyond the world", at.firstChip, "3.4e38 0 0", false},
        {"a core where a warp may put it", at.firstChip, "1e12 0 -3e14", true},
        {"a core past where the arithmetic holds", at.firstChip, "1e16 0 0", false},
        {"a frame's impulse of a script's huge force", at.firstChip + 12, "1e30 0 -1e30", true},
        {"a huge momentum", at.firstChip + 10, "1e30 0 0", false},
        {"an all-zero orientation", at.firstChip + 1, "0 0 0 0", false},
        {"an all-zero quaternion", at.firstChip + 9, "0 0 0 0", false},
        {"a push of 3.4e38", at.firstReplayChip, "3.4e38 0 0", false},
        {"a push of 0x1p127", at.firstReplayChip, "0 0x1p127 0", false},
        {"a link grace beyond the restart's", at.firstReplayChip - 2, "91", false},
        {"the last tick a playback can count on", at.tick, std::to_string(logTickLimit), true},
        {"the longest course time", at.course, "1 " + std::to_string(logTickLimit) + " 0", true},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        std::vector<std::string> edited = lines;
        if (std::string(e.name) == "an all-zero orientation") {
            for (size_t r = 0; r < 4; ++r) edited[e.line + r] = withFirstValues(edited[e.line + r], "0 0 0 0");
        } else {
            edited[e.line] = withFirstValues(edited[e.line], e.values);
        }
        harness::writeWhole(shared / "edited.qvl", textOf(edited));
        const int shown = errorBox.shownCount;
        logBuffer.logState = LogState::idle;
        choose(shared / "edited.qvl", 40061);
        if (!e.plays) {
            EXPECT_EQ(errorBox.shownCount, shown + 1);
            EXPECT_STREQ(errorBox.lastText, "Error  ");
            EXPECT_EQ(logBuffer.logRequest, LogRequest::none);
            continue;
        }
        ASSERT_EQ(errorBox.shownCount, shown) << errorBox.lastText;
        // The whole log and its next start: the counters run on without end.
        frames(25);
        EXPECT_EQ(logBuffer.logState, LogState::playing);
        for (int i = 0; i < physicsWorld->chipCount; ++i) {
            EXPECT_TRUE(std::isfinite(physicsWorld->chips[i]->position.x)) << "chip " << i;
        }
        EXPECT_LE(tickCounter, logTickLimit + maxLogFrames);
    }
}

// A scenario may warp a model far out and push it with a huge force: a log
// of that run saves, loads and plays like any other.
TEST_F(SharedFilesGame, ARunWarpedFarAwayAndPushedHardSavesALogThatPlays) {
    writeResource("System.qvs",
                  "function OnFrame()\n"
                  "  local t = _TICKS()\n"
                  "  if t == 3 then _WARP(0, 3e8, 1e6, -2e9) end\n"
                  "  if t > 3 then _FORCE(0, 2e13, 0, 0) end\n"
                  "end\n");
    start();
    frames(6);
    ASSERT_GT(std::fabs(physicsWorld->chips[0]->position.z), 1e9f);
    const fs::path log = data() / "far.qvl";
    recordAndSave(log, 10);
    ASSERT_GT(std::fabs(physicsWorld->chips[0]->frameImpulse.x), 1e10f);
    choose(log, 40061);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    frames(5);
    EXPECT_EQ(logBuffer.logState, LogState::playing);
    EXPECT_GT(std::fabs(physicsWorld->chips[0]->position.z), 1e9f);
}

// The counters run on after a playback ends: a log at the edge of the tick
// and the course timer, stopped by a model key, then a script that sets the
// tick near the int's end. The tick stays there; nothing overflows (under the
// sanitizers an overflow would end the program).
TEST_F(SharedFilesGame, TheTickRunsOnAfterAnEdgeLogAndStopsAtItsEnd) {
    writeResource("System.qvs",
                  "function OnFrame()\n"
                  "  local t = _TICKS()\n"
                  "  if t >= 1073741824 + 60 and t < 2147483000 then _SETTICKS(2147483645) end\n"
                  "end\n");
    start();
    const std::string saved = savedCarLog();
    std::vector<std::string> lines = linesOf(saved);
    const LogLayout at = layoutOf(lines, physicsWorld->chipCount, variableCount);
    lines[at.tick] = withFirstValues(lines[at.tick], std::to_string(logTickLimit));
    harness::writeWhole(shared / "edge.qvl", textOf(lines));
    choose(shared / "edge.qvl", 40061);
    ASSERT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    frames(5);
    ASSERT_EQ(logBuffer.logState, LogState::playing);
    press(SDL_SCANCODE_UP);  // a model key ends the playback
    frames(30);
    release(SDL_SCANCODE_UP);
    EXPECT_NE(logBuffer.logState, LogState::playing);
    EXPECT_GT(tickCounter, logTickLimit);
    frames(40);
    EXPECT_EQ(tickCounter, INT_MAX);
}

// A script may put a model anywhere, NaN too: the camera follows it there,
// and the frame is drawn all the same (the water's cell about the camera is
// worked out for any float; under the sanitizers an overflow would end the
// program here).
TEST_F(SharedFilesGame, AModelWarpedToNaNOrFarAwayIsStillDrawn) {
    writeResource("System.qvs",
                  "function OnFrame()\n"
                  "  local t = _TICKS()\n"
                  "  if t == 2 then _WARP(0, 0/0, 0/0, 0/0) end\n"
                  "  if t == 6 then _WARP(0, 3.4e38, 5, -3.4e38) end\n"
                  "end\n");
    start();
    for (int view : {40030, 40034}) {  // View A, View E
        command(view);
        frames(10);
        EXPECT_GT(drawCount(), 0);
        recording->clearLog();
    }
}

// ---- The model and the land in a saved log --------------------------------------

// A model that ends its text with "MODELEND // a comment": the log's model
// part ends in one bare MODELEND line, as every reader ends it, and the log
// plays back the run it recorded.
TEST_F(SharedFilesGame, AModelEndingInACommentedModelEndSavesALogEveryReaderReads) {
    start();
    std::string model = harness::readWhole(harness::repositoryFile("Data/Car.txt"));
    const size_t end = model.rfind("MODELEND");
    ASSERT_NE(end, std::string::npos);
    model = model.substr(0, end) + "MODELEND // the car, as sent\nsome words after the model\n";
    harness::writeWhole(data() / "Sent.txt", model);
    openModel(data() / "Sent.txt");
    frames(5);
    recordAndSave(data() / "sent.qvl");
    const std::string log = harness::readWhole(data() / "sent.qvl");
    const std::string modelPart = model.substr(0, end);
    EXPECT_EQ(log.substr(0, modelPart.size()), modelPart);
    EXPECT_EQ(log.substr(modelPart.size(), 19), "MODELEND\nLog 1.3 {\n");
    // No line before that one starts with the word.
    for (const std::string& line : linesOf(log.substr(0, modelPart.size()))) {
        EXPECT_NE(line.rfind("MODELEND", 0), 0u) << line;
    }
    choose(data() / "sent.qvl", 40061);
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    frames(1);
    EXPECT_EQ(logBuffer.logState, LogState::playing);
}

// A log names its land alone; loading it finds the land wherever the run
// that saved it found it: a land a scenario loaded from a sub-folder of the
// Data folder, and one opened from a folder of the player's with the log
// saved beside it. Another land is in when each log is loaded.
TEST_F(SharedFilesGame, ALogFindsItsLandWhereverTheSavingRunFoundIt) {
    fs::create_directories(data() / "lands" / "hills");
    harness::writeWhole(data() / "lands" / "hills" / "Hill.x", smallLand("grass.png"));
    harness::writeWhole(shared / "Dune.x", smallLand("grass.png"));
    harness::writeWhole(shared / "Other.x", smallLand("grass.png"));
    writeResource("System.qvs",
                  "loaded = false\n"
                  "function OnFrame()\n"
                  "  if not loaded then loaded = true; _LOADLAND(\"Hill.x\") end\n"
                  "end\n");
    start();
    frames(3);
    ASSERT_STREQ(landFileName, "Hill.x");
    // No scenario loads the land again from here on.
    writeResource("System.qvs", "");
    recordAndSave(data() / "hill.qvl", 10);

    choose(shared / "Dune.x", 40019);
    ASSERT_STREQ(landFileName, "Dune.x");
    recordAndSave(shared / "dune.qvl", 10);

    struct Case {
        fs::path log;
        const char* land;
    } cases[] = {{data() / "hill.qvl", "Hill.x"}, {shared / "dune.qvl", "Dune.x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.land);
        choose(shared / "Other.x", 40019);
        ASSERT_STREQ(landFileName, "Other.x");
        const int shown = errorBox.shownCount;
        choose(c.log, 40061);
        EXPECT_EQ(errorBox.shownCount, shown) << errorBox.lastText;
        EXPECT_STREQ(landFileName, c.land);
        frames(2);
        EXPECT_EQ(logBuffer.logState, LogState::playing);
        logBuffer.logState = LogState::idle;
    }
}

// ---- The current folder ------------------------------------------------------

// Loading a land, loaded or not, leaves the current folder at the last-used
// one, not at the land's: the scenario's _LOADLAND, and Open Game (neither
// resets the device, whose set-up enters the Resources folder).
TEST_F(SharedFilesGame, ALandsLoadGoesBackToTheLastUsedFolder) {
    fs::create_directories(data() / "lands");
    harness::writeWhole(data() / "lands" / "Hill.x", smallLand("grass.png"));
    writeResource("System.qvs",
                  "loaded = false\n"
                  "function OnFrame()\n"
                  "  if not loaded then loaded = true; _LOADLAND(\"Hill.x\") end\n"
                  "end\n");
    start();
    frames(3);
    EXPECT_STREQ(landFileName, "Hill.x");
    EXPECT_STREQ(gameSettings.lastUsedFolder, data().c_str());
    EXPECT_EQ(currentFolder(), data().string());

    harness::writeWhole(shared / "Dune.x", smallLand("grass.png"));
    harness::writeWhole(data() / "Hill.x", smallLand("grass.png"));
    harness::writeWhole(data() / "Broken.x", "xof 0303txt 0032\nMesh {\n 3;\n");
    const std::string course = "\"Round\"\n0,0,30,0\n1,1,1,1,1,1,1,0\n0\n0,0,40,0,0,0,5\n-9999,0,0,0,0,0,0\n\"END\"\n";
    for (const char* land : {"Hill.x", "Broken.x"}) {
        SCOPED_TRACE(land);
        // The last file chosen was in the shared folder.
        choose(shared / "Dune.x", 40019);
        ASSERT_STREQ(gameSettings.lastUsedFolder, shared.c_str());
        harness::writeWhole(data() / "Game.qvg", std::string("QVG 1.0\n") + land + "\n" + course);
        const int shown = errorBox.shownCount;
        choose(data() / "Game.qvg", 40086);
        EXPECT_EQ(errorBox.shownCount, shown + (std::string(land) == "Broken.x" ? 1 : 0)) << errorBox.lastText;
        EXPECT_EQ(currentFolder(), shared.string());
    }
}

}  // namespace
