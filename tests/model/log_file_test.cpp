// The log file: its numbers, its text, and the staged reader that changes
// nothing unless the whole file reads well.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/result_code.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/log_buffer.h"
#include "model/log_file.h"
#include "model/model_copy.h"
#include "model/model_reset.h"
#include "model/model_text.h"
#include "model/model_test_world.h"

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The lines of text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(LogNumbers, EveryFloatReadsBackBitForBitInFiftyColumns) {
    const float values[] = {0.0f, -0.0f, 1.5f, -2.25f, 0.1f, 123456.789f, 1e-20f, 3.3e-24f,
                            1e-30f, 1.17549435e-38f, 1.4e-45f, -7.5e-41f, FLT_MAX, -FLT_MAX};
    for (float v : values) {
        std::string text;
        appendLogNumber(text, v);
        EXPECT_GE(text.size(), 50u) << v;
        if (std::fabs(v) < 1e6f) {
            EXPECT_EQ(text.size(), 50u) << v;
        }
        float back = 0;
        ASSERT_TRUE(scanFloatText(text.c_str(), back)) << text;
        EXPECT_TRUE(sameBits(&back, &v, sizeof v)) << text;
    }
    // The usual values keep the usual format.
    std::string text;
    appendLogNumber(text, 1.5f);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%50.30f", 1.5);
    EXPECT_EQ(text, expected);
}

class LogFileTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("qv_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        modelTextPath = (folder / "temp.txt").string();
        logBuffer = LogBuffer{};
        recordedRegulation = RegulationFlags{};
        recordedNextCheckpoint = recordedCourseTimer = recordedCountdown = recordedTargetChip = 0;
        loadedModelText.clear();
        tickCounter = 0;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        ModelTest::TearDown();
    }

    // The model loaded and its start state taken as a recording would.
    void loadAndRemember(const std::string& text) {
        ASSERT_EQ(load(text), 0);
        loadedModelText = text;
        ASSERT_TRUE(copyModel(physicsWorld->savedChips, physicsWorld->chips));
        ASSERT_TRUE(snapshotChips(physicsWorld->savedObjects, physicsWorld->objects));
        rememberVariableValues();
    }

    std::string logText(const char* modelName = "cart.txt", const char* landName = "Land.x") {
        std::string out;
        EXPECT_TRUE(writeLogText(out, loadedModelText, modelName, landName));
        return out;
    }

    int loadLog(const std::string& text) { return loadLogText(text.data(), text.size(), modelTextPath.c_str()); }

    std::filesystem::path folder;
    std::string modelTextPath;
};

TEST_F(LogFileTest, ThreeFramesOfKeyZeroEndTheFileAsWritten) {
    loadAndRemember(fixture("model_log_cart.txt"));
    logBuffer.logFrameCount = 3;
    for (int f = 0; f < 3; ++f) logBuffer.frames[f][0] = 1;
    const std::string text = logText();
    const std::string frame = " 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    const std::string tail = frame + frame + frame + "-1\n}\n";
    // The log block ends so; the Replay block follows it.
    const size_t replay = text.find("}\nReplay {\n");
    ASSERT_NE(replay, std::string::npos);
    const std::string logBlock = text.substr(0, replay + 2);
    ASSERT_GE(logBlock.size(), tail.size());
    EXPECT_EQ(logBlock.substr(logBlock.size() - tail.size()), tail);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    // The rule line in the order G A T J U C S, each value followed by a
    // blank, then the reserved 0.
    recordedRegulation.ccd = 0;
    recordedRegulation.script = 1;
    recordedRegulation.airResistance = 0;
    const std::vector<std::string> lines = linesOf(logText("my cart.txt", "Land.x"));
    size_t header = 0;
    while (header < lines.size() && lines[header] != "Log 1.3 {") ++header;
    ASSERT_LT(header + 3, lines.size());
    EXPECT_EQ(lines[header - 1], "MODELEND");
    EXPECT_EQ(lines[header + 1], "1 0 1 1 1 0 1 0");
    EXPECT_EQ(lines[header + 2], "my cart.txt");
    EXPECT_EQ(lines[header + 3], "Land.x");
}

TEST_F(LogFileTest, AModelEndingInModelEndIsWrittenWithOneAndReadsBack) {
    const std::string model = fixture("model_log_cart.txt");
    ASSERT_NE(model.find("\nMODELEND"), std::string::npos);
    loadAndRemember(model);
    logBuffer.logFrameCount = 2;
    const std::string text = logText();
    size_t count = 0;
    for (const std::string& line : linesOf(text)) count += line == "MODELEND";
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(loadLog(text), S_OK);
    EXPECT_EQ(physicsWorld->chipCount, 12);
    EXPECT_EQ(logBuffer.logFrameCount, 2);
    // The model text of the log is what the next save writes.
    EXPECT_EQ(readFile(modelTextPath), model.substr(0, model.find("MODELEND")));
    EXPECT_EQ(loadedModelText, readFile(modelTextPath));
}

// A model whose text ends in "MODELEND // a comment": the log's model part
// ends before that line, in one bare MODELEND line, so that a reader that
// ends it at the first line whose first word is MODELEND reads the same
// model. Inside a LUA block such a line is code, which only the bare line
// ends: that log would cut the script, and is not written.
TEST_F(LogFileTest, AModelEndingInACommentedModelEndIsWrittenWithOneBareLine) {
    std::string model = fixture("model_log_cart.txt");
    const size_t end = model.rfind("MODELEND");
    model = model.substr(0, end) + "MODELEND // the end\nwords after the model\n";
    loadAndRemember(model);
    logBuffer.logFrameCount = 2;
    const std::string text = logText();
    EXPECT_EQ(text.substr(0, end + 9), model.substr(0, end) + "MODELEND\n");
    EXPECT_EQ(firstModelEndWordLine(text.data(), text.size()), end);
    ASSERT_EQ(loadLog(text), S_OK);
    EXPECT_EQ(physicsWorld->chipCount, 12);
    EXPECT_EQ(readFile(modelTextPath), model.substr(0, end));
    // As earlier versions wrote it, the commented line kept before the bare
    // one: it still loads.
    std::string earlier = text;
    earlier.insert(end, "MODELEND // the end\nwords after the model\n");
    ASSERT_EQ(loadLog(earlier), S_OK);
    EXPECT_EQ(physicsWorld->chipCount, 12);

    std::string lua = fixture("model_lua_throttle.txt");
    const size_t frame = lua.find("function OnFrame()");
    ASSERT_NE(frame, std::string::npos);
    for (const char* line : {"MODELEND = 1\n", "  modelend // not Lua\n"}) {
        SCOPED_TRACE(line);
        std::string withLine = lua;
        withLine.insert(frame, line);
        const bool cuts = std::string(line).rfind("MODELEND", 0) == 0;
        loadAndRemember(withLine);
        logBuffer.logFrameCount = 2;
        std::string out = "kept";
        EXPECT_EQ(writeLogText(out, loadedModelText, "lua.txt", "Land.x"), !cuts);
        if (cuts) {
            EXPECT_EQ(out, "kept");
        }
    }
    // The block opened on the line that closes the body: its line that
    // starts with the word is the script's too.
    const std::string sameLine = "Body {\n Core()\n} LUA {\nMODELEND = 1\n}\nMODELEND\n";
    bool luaBefore = false;
    EXPECT_EQ(firstModelEndWordLine(sameLine.data(), sameLine.size(), &luaBefore), sameLine.find("MODELEND = 1"));
    EXPECT_TRUE(luaBefore);
    const std::string noLua = "Body {\n Core(name=Lunar)\n}\nMODELEND // end\n";
    EXPECT_EQ(firstModelEndWordLine(noLua.data(), noLua.size(), &luaBefore), noLua.find("MODELEND"));
    EXPECT_FALSE(luaBefore);
}

// Where the land lay on the saving machine is not written: the name only.
TEST_F(LogFileTest, ALogNamesItsLandWithoutItsFolders) {
    loadAndRemember(fixture("model_log_cart.txt"));
    logBuffer.logFrameCount = 1;
    const std::string text = logText("cart.txt", "/home/someone/lands/Dune.x");
    EXPECT_EQ(text.find("/home/someone"), std::string::npos);
    EXPECT_NE(text.find("\nDune.x\n"), std::string::npos);
    // The Replay block's line that once gave the path stays, empty.
    const size_t replay = text.find("}\nReplay {\n");
    ASSERT_NE(replay, std::string::npos);
    const size_t pathLine = text.find('\n', replay + 11) + 1;
    EXPECT_EQ(text[pathLine], '\n');
}

TEST_F(LogFileTest, ZeroVariablesWriteNoValueLines) {
    loadAndRemember("Val {}\nKey {}\nBody { Core() {} }\n");
    rememberedTick = 7;
    recordedNextCheckpoint = 4;
    recordedCourseTimer = 5;
    recordedCountdown = 6;
    logBuffer.logFrameCount = 1;
    const std::string text = logText();
    char color[64];
    std::snprintf(color, sizeof color, "%50.30f", static_cast<double>(chip(0)->color));
    // The target chip, the Replay block's mark, a reserved 0.
    EXPECT_NE(text.find(std::string(color) + "\n7\n4 5 6\n0 1 0\n"), std::string::npos);
    ASSERT_EQ(loadLog(text), S_OK);
    EXPECT_EQ(rememberedTick, 7);
    EXPECT_EQ(nextCheckpoint, 4);
    EXPECT_EQ(courseTimer, 5);
    EXPECT_EQ(startCountdown, 6);
}

TEST_F(LogFileTest, NamesWithBlanksAndFoldersGiveTheBareLandName) {
    struct Case {
        const char* written;
        const char* bare;
    } cases[] = {{"Big Hill.x", "Big Hill.x"},
                 {"C:\\My Lands\\Big Hill.x", "Big Hill.x"},
                 {"lands/hills/Dune.x", "Dune.x"},
                 {"Land.x", "Land.x"}};
    for (const Case& c : cases) {
        loadAndRemember(fixture("model_log_cart.txt"));
        logBuffer.logFrameCount = 1;
        ASSERT_EQ(loadLog(logText("my cart model.txt", c.written)), S_OK) << c.written;
        EXPECT_STREQ(logLandFileName, c.bare);
    }
    // A land line that names no file is refused, and so never written.
    loadAndRemember(fixture("model_log_cart.txt"));
    logBuffer.logFrameCount = 1;
    std::string text = logText("m.txt", "Land.x");
    text.replace(text.find("\nLand.x\n"), 8, "\nC:\\Lands\\\n");
    EXPECT_EQ(loadLog(text), E_FAIL);
    std::string out = "kept";
    EXPECT_FALSE(writeLogText(out, loadedModelText, "m.txt", "C:\\Lands\\"));
    EXPECT_EQ(out, "kept");
}

// A 1.3 log against the same log as an older version wrote it: no target-chip
// line, no reserved lines.
TEST_F(LogFileTest, VersionOnePointTwoHasNoTargetLineAndTenFramesGiveTen) {
    loadAndRemember(fixture("model_log_cart.txt"));
    recordedTargetChip = 5;
    logBuffer.logFrameCount = 10;
    for (int f = 0; f < 10; ++f) logBuffer.frames[f][f % 4] = 1;
    const std::string current = logText();
    std::string older = current;
    older.replace(older.find("Log 1.3 {"), 9, "Log 1.2 {");
    const size_t target = older.find("\n5 1 0\n");
    ASSERT_NE(target, std::string::npos);
    const size_t firstFrame = older.find("\n 1 0", target);
    older.erase(target + 1, firstFrame - target);
    older.erase(older.find("Replay {"));

    struct Case {
        const std::string* text;
        int targetChip;
    } cases[] = {{&current, 5}, {&older, 0}};
    for (const Case& c : cases) {
        logBuffer = LogBuffer{};
        ASSERT_EQ(loadLog(*c.text), S_OK);
        EXPECT_EQ(recordedTargetChip, c.targetChip);
        EXPECT_EQ(logBuffer.logFrameCount, 10);
        for (int f = 0; f < 10; ++f) EXPECT_EQ(logBuffer.frames[f][f % 4], 1) << f;
    }
}

// A log holds as many frames as the buffer: a file with that many, or more,
// loads the buffer full and saves again to a file that loads, with or
// without the Replay block after its frames.
TEST_F(LogFileTest, ALogThatFillsTheBufferLoadsAndSavesAgain) {
    loadAndRemember(fixture("model_log_cart.txt"));
    logBuffer.logFrameCount = maxLogFrames;
    for (int f = 0; f < maxLogFrames; ++f) logBuffer.frames[f][f % modelKeyCount] = 1;
    const LogBuffer frames = logBuffer;
    const std::string full = logText();
    ASSERT_FALSE(full.empty());
    std::string plain = full;
    plain.replace(plain.find("\n0 1 0\n"), 7, "\n0 0 0\n");
    plain.erase(plain.find("Replay {"));
    const auto oneMoreFrame = [](std::string text) {
        return text.insert(text.find("-1\n}\n"), " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    };
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"with the Replay block", full},
        {"plain", plain},
        {"with the Replay block, a frame more", oneMoreFrame(full)},
        {"plain, a frame more", oneMoreFrame(plain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logBuffer = LogBuffer{};
        ASSERT_EQ(loadLog(c.text), S_OK);
        EXPECT_EQ(logBuffer.logFrameCount, maxLogFrames);
        EXPECT_TRUE(sameBits(logBuffer.frames, frames.frames, sizeof frames.frames));
        const std::string again = logText();
        ASSERT_FALSE(again.empty());
        EXPECT_EQ(loadLog(again), S_OK);
    }
}

TEST_F(LogFileTest, ATargetChipOutsideTheModelBecomesTheCore) {
    loadAndRemember(fixture("model_log_cart.txt"));
    recordedTargetChip = 40;
    logBuffer.logFrameCount = 1;
    ASSERT_EQ(loadLog(logText()), S_OK);
    EXPECT_EQ(recordedTargetChip, 0);
}

// Every field the file holds comes back bit for bit, a chip cut off before
// the recording started included.
TEST_F(LogFileTest, SaveAndLoadGiveBackEveryFieldBitForBit) {
    loadAndRemember(fixture("model_log_cart.txt"));
    // A run's worth of state: moved, turned, cut, values changed.
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* c = physicsWorld->savedChips[i];
        c->position = Vec3{0.1f * i, 1.0f / 3.0f + i, -7.25e-24f * i};
        c->momentum = Vec3{1e-30f, -0.2f, 3.0f * i};
        c->angularVelocity = Vec3{0.7f, 1e-38f, -1.0f / 7.0f};
        c->power = 1234.5678f * i;
        c->peakContactImpulse = 0.001f * i;
    }
    physicsWorld->detachChip(physicsWorld->savedChips[3]);
    physicsWorld->savedChips[3]->detachedPower = 77.7f;
    physicsWorld->savedChips[3]->power = 12.0f;
    // What the Replay block adds: the cut chip's tree and damage, charges,
    // loads and gaps, the grace.
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* c = physicsWorld->savedChips[i];
        c->modelPush = Vec3{1e-3f * i, -2.5e-7f, 0.0f};
        c->modelMeanPosition = Vec3{3.0f * i, 0.25f, -1.0f / 3.0f};
        c->modelCentreOfMass = Vec3{-0.5f, 1.0f * i, 7.0f};
        c->modelRadius = 0.1f + i;
        c->modelMass = 12.5f * i;
        c->energy = 10000.0f - 333.3f * i;
        c->armCharge = 5000.0f * i;
        c->linkLoad = 1.0f / (i + 3.0f);
        for (int k = 0; k < c->linkCount; ++k) c->links[k].lastSeparation = 0.01f * (k + i);
    }
    physicsWorld->savedChips[3]->detachState = 2;
    physicsWorld->savedChips[3]->crushed = 1;
    recordedLinkBreakGrace = 37;
    variableTable[0].rememberedValue = 0.3f;
    variableTable[2].rememberedValue = 1e-40f;
    rememberedTick = 321;
    recordedRegulation.jet = 0;
    recordedNextCheckpoint = 2;
    recordedCourseTimer = 400;
    recordedCountdown = 0;
    recordedTargetChip = 1;
    logBuffer.logFrameCount = 4;
    logBuffer.frames[3][16] = 1;

    ChipStateBlock before[maxWorldChips];
    ChipReplayState replayBefore[maxWorldChips];
    const int count = physicsWorld->chipCount;
    for (int i = 0; i < count; ++i) {
        before[i] = chipStateOf(*physicsWorld->savedChips[i]);
        replayBefore[i] = chipReplayStateOf(*physicsWorld->savedChips[i]);
    }
    float values[maxModelVariables];
    for (int i = 0; i < variableCount; ++i) values[i] = variableTable[i].rememberedValue;
    const LogBuffer frames = logBuffer;
    const std::string text = logText();

    // Something else loaded in between.
    ASSERT_EQ(load("Val {}\nKey {}\nBody { Core() { N:Chip() {} } }\n"), 0);
    logBuffer = LogBuffer{};
    recordedRegulation = RegulationFlags{};
    recordedLinkBreakGrace = 90;

    ASSERT_EQ(loadLog(text), S_OK);
    ASSERT_EQ(physicsWorld->chipCount, count);
    for (int i = 0; i < count; ++i) {
        const ChipStateBlock after = chipStateOf(*physicsWorld->savedChips[i]);
        EXPECT_TRUE(sameBits(&after, &before[i], sizeof after)) << "saved chip " << i;
        const ChipReplayState replay = chipReplayStateOf(*physicsWorld->savedChips[i]);
        EXPECT_TRUE(sameBits(&replay, &replayBefore[i], sizeof replay)) << "saved chip " << i;
        // Playing starts from them; only the core's aggregates are worked
        // out afresh (as every playback does).
        ChipReplayState liveReplay = chipReplayStateOf(*physicsWorld->chips[i]);
        if (i == 0) {
            liveReplay.modelMeanPosition = replay.modelMeanPosition;
            liveReplay.modelCentreOfMass = replay.modelCentreOfMass;
            liveReplay.modelRadius = replay.modelRadius;
            liveReplay.modelMass = replay.modelMass;
        }
        EXPECT_TRUE(sameBits(&liveReplay, &replayBefore[i], sizeof liveReplay)) << "live chip " << i;
        // The live power is what the restored variables push.
        ChipStateBlock live = chipStateOf(*physicsWorld->chips[i]);
        live.power = before[i].power;
        EXPECT_TRUE(sameBits(&live, &before[i], sizeof live)) << "live chip " << i;
    }
    EXPECT_EQ(physicsWorld->savedChips[3]->parent, nullptr);
    for (int i = 0; i < variableCount; ++i) {
        EXPECT_TRUE(sameBits(&variableTable[i].rememberedValue, &values[i], sizeof(float))) << i;
        EXPECT_TRUE(sameBits(&variableTable[i].value, &values[i], sizeof(float))) << i;
    }
    EXPECT_EQ(rememberedTick, 321);
    EXPECT_EQ(tickCounter, 321);
    EXPECT_EQ(recordedLinkBreakGrace, 37);
    EXPECT_EQ(linkBreakGrace, 37);
    EXPECT_EQ(recordedRegulation.jet, 0);
    EXPECT_EQ(recordedRegulation.gravity, 1);
    EXPECT_EQ(recordedNextCheckpoint, 2);
    EXPECT_EQ(recordedCourseTimer, 400);
    EXPECT_EQ(recordedTargetChip, 1);
    EXPECT_EQ(logBuffer.logFrameCount, 4);
    EXPECT_EQ(logBuffer.logFrame, 0);
    EXPECT_TRUE(sameBits(logBuffer.frames, frames.frames, sizeof(int) * 4 * modelKeyCount));
    // Written again, the log is the same file.
    EXPECT_EQ(logText(), text);
}

// A log without the Replay block (as the plain format has it) loads as it
// always did: the chips' other state as the model builds it, the grace over.
TEST_F(LogFileTest, APlainLogLoadsWithoutWhatTheReplayBlockAdds) {
    loadAndRemember(fixture("model_log_cart.txt"));
    physicsWorld->savedChips[0]->modelPush = Vec3{0.5f, 0.5f, 0.5f};
    physicsWorld->savedChips[1]->energy = 12.0f;
    recordedLinkBreakGrace = 37;
    logBuffer.logFrameCount = 2;
    std::string plain = logText();
    plain.replace(plain.find("\n0 1 0\n"), 7, "\n0 0 0\n");
    plain.erase(plain.find("Replay {"));
    ASSERT_EQ(loadLog(plain), S_OK);
    EXPECT_EQ(logBuffer.logFrameCount, 2);
    EXPECT_EQ(recordedLinkBreakGrace, -1);
    EXPECT_EQ(physicsWorld->savedChips[0]->modelPush.x, 0.0f);
    EXPECT_EQ(physicsWorld->savedChips[1]->energy, 10000.0f);
}

// A damaged log leaves the model, the log and the model text file as they
// were.
TEST_F(LogFileTest, ADamagedLogChangesNothing) {
    loadAndRemember(fixture("model_log_cart.txt"));
    logBuffer.logFrameCount = 10;
    const std::string good = logText();
    const size_t blockStart = good.find("Log 1.3");
    const size_t framesEnd = good.rfind("-1\n");

    std::string noEnd = good.substr(0, framesEnd);
    std::string badMesh = good;
    {
        // The first chip's type line: meshKind 0, noShadow 0, mark 1.
        const size_t at = badMesh.find("\n0 0 1\n");
        ASSERT_NE(at, std::string::npos);
        badMesh.replace(at, 7, "\n38 0 1\n");
    }
    std::string badMark = good;
    badMark.replace(badMark.find("\n0 0 1\n"), 7, "\n0 0 2\n");
    std::string notFinite = good;
    {
        const size_t number = notFinite.find("0.000000", blockStart);
        notFinite.replace(number, 8, "nan     ");
    }
    // The Replay block cut short, or with a detach state that is none.
    const size_t replayStart = good.find("Replay {");
    std::string badDetach = good;
    {
        // The last chip's line: ... energy, charge, load, then "0 0 0".
        const size_t at = badDetach.rfind(" 0 0 0\n");
        ASSERT_GT(at, replayStart);
        badDetach.replace(at, 7, " 3 0 0\n");
    }
    // The core's line with a link slot more than the model part gives it
    // (and a gap for it): well formed, but not this model's.
    std::string slotMore = good;
    {
        // The line: fourteen numbers, the two marks, the slot count, the gaps.
        size_t line = replayStart;
        for (int i = 0; i < 3; ++i) line = slotMore.find('\n', line) + 1;
        const size_t end = slotMore.find('\n', line);
        std::istringstream fields(slotMore.substr(line, end - line));
        std::string changed;
        std::string field;
        for (int i = 0; fields >> field; ++i) changed += (i == 16 ? std::to_string(std::stoi(field) + 1) : field) + ' ';
        slotMore.replace(line, end - line, changed + "0.0");
    }
    const std::string cases[] = {good.substr(0, blockStart + 40), good.substr(0, (blockStart + framesEnd) / 2),
                                 noEnd, badMesh, badMark, notFinite, good.substr(0, blockStart),
                                 "Val {}\nKey {}\nBody { Core() {} }\n", good.substr(0, replayStart),
                                 good.substr(0, good.size() - 3), badDetach, slotMore};

    // What is loaded now: a different model with its own log.
    ASSERT_EQ(load("Val { A(default=2) }\nKey {}\nBody { Core() { N:Chip() {} } }\n"), 0);
    physicsWorld->chips[0]->position = Vec3{5, 6, 7};
    logBuffer = LogBuffer{};
    logBuffer.logFrameCount = 3;
    logBuffer.logState = LogState::playing;
    std::ofstream(modelTextPath) << "old text";
    for (const std::string& text : cases) {
        EXPECT_EQ(loadLog(text), E_FAIL) << text.size();
        EXPECT_EQ(physicsWorld->chipCount, 2);
        EXPECT_EQ(physicsWorld->chips[0]->position.x, 5.0f);
        EXPECT_EQ(variableCount, 1);
        EXPECT_EQ(logBuffer.logFrameCount, 3);
        EXPECT_EQ(logBuffer.logState, LogState::playing);
        EXPECT_EQ(readFile(modelTextPath), "old text");
    }
    // The good one loads.
    EXPECT_EQ(loadLog(good), S_OK);
    EXPECT_EQ(physicsWorld->chipCount, 12);
}

// A COWL weighs nothing; its block holds ordinary numbers all the same, and
// the log of a model with one reads back.
TEST_F(LogFileTest, AModelWithACowlWritesOnlyNumbersAndReadsBack) {
    loadAndRemember("Val {}\nKey {}\nBody { Core() { N:Cowl() {} } }\n");
    logBuffer.logFrameCount = 1;
    const std::string text = logText();
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    ASSERT_EQ(loadLog(text), S_OK);
    EXPECT_EQ(physicsWorld->chipCount, 2);
    EXPECT_EQ(physicsWorld->chips[1]->type, ChipType::cowl);
}

TEST_F(LogFileTest, NothingIsWrittenWithoutASavedCopyOfTheCurrentChips) {
    ASSERT_EQ(load(fixture("model_log_cart.txt")), 0);
    std::string out = "kept";
    EXPECT_FALSE(writeLogText(out, fixture("model_log_cart.txt"), "m", "l"));
    EXPECT_EQ(out, "kept");
}

// The model part must build the chips and variables the blocks were written
// from, or the log could not be read back: a model a script added a chip to
// (copied when its recording started), or text that is not the model's.
TEST_F(LogFileTest, NothingIsWrittenForAModelItsTextDoesNotBuild) {
    // The gun hung on a side panel: as many chips and variables, other
    // link slots.
    std::string armOnTheSide = fixture("model_log_cart.txt");
    const std::string arm = "\t\tN:Arm(option=300000, power=GUN) {}\n";
    armOnTheSide.erase(armOnTheSide.find(arm), arm.size());
    armOnTheSide.insert(armOnTheSide.find("\t\t}\n\t\tE:Chip"), "\t" + arm);
    struct Case {
        const char* name;
        bool addChip;
        std::string text;
        LogWriteFault fault;
    } cases[] = {
        {"a chip added", true, fixture("model_log_cart.txt"), LogWriteFault::chipsNotBuilt},
        {"another model's text", false, "Val {}\nKey {}\nBody { Core() { N:Chip() {} } }\n",
         LogWriteFault::chipsNotBuilt},
        {"text that fails the check", false, "Val {}\nKey {}\nBody { Core() { N:Bogus() {} } }\n",
         LogWriteFault::other},
        {"another tree of as many chips", false, armOnTheSide, LogWriteFault::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(fixture("model_log_cart.txt")), 0);
        if (c.addChip) {
            Chip* added = createChip(ChipType::chip, 0);
            ASSERT_NE(added, nullptr);
            ++chipTableCount;
            ASSERT_NE(physicsWorld->attachWelded(chip(0), Vec3{0, 0, -0.3f}, added, Vec3{0, 0, 0.3f},
                                                 Vec3{1, 0, 0}, 0.0f),
                      nullptr);
        }
        ASSERT_TRUE(copyModel(physicsWorld->savedChips, physicsWorld->chips));
        rememberVariableValues();
        logBuffer.logFrameCount = 3;
        std::string out = "kept";
        LogWriteFault fault = LogWriteFault::none;
        EXPECT_FALSE(writeLogText(out, c.text, "m", "l", &fault));
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(fault, c.fault);
    }
}

}  // namespace
