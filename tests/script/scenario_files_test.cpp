// The scenario's files and land: saving the model and reloading it, the
// names a script may save under, loading another land and the land height.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario_api_test_world.h"
#include "script/lua_api_files.h"
#include "script/script_locale.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScenarioFilesTest : public ScenarioApiTest {
protected:
    std::string folder;
    std::string modelPath;
    int logStops = 0;
    int restarts = 0;
    static inline ScenarioFilesTest* filesTest = nullptr;

    void SetUp() override {
        ScenarioApiTest::SetUp();
        filesTest = this;
        std::string pattern = ::testing::TempDir() + "qv_scenario_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        scriptHooks.lastUsedFolder = folder.c_str();
        scriptHooks.stopLog = [] { ++filesTest->logStops; };
        scriptHooks.restartModelAt = [](float, float, float) { ++filesTest->restarts; };
    }

    void TearDown() override {
        chmod(folder.c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        filesTest = nullptr;
        ScenarioApiTest::TearDown();
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(ScenarioFilesTest, SaveAndReloadGiveTheSameModelBackWithItsVariablesReset) {
    ASSERT_EQ(scen("_SAVE('copy.txt')"), 0);
    modelPath = folder + "/copy.txt";
    scriptHooks.modelFilePath = modelPath.c_str();
    std::vector<int> types;
    for (int i = 0; i < chipTableCount; ++i) types.push_back(chipTable[i]->type);

    // The model grows and a variable moves; the reload undoes both, and the
    // end of the callback keeps the reset value, not the script's.
    ASSERT_GT(scen("_ADDCHIP(0, 'CHIP', 'N', 0)"), 0);
    ASSERT_EQ(scenario("function OnFrame() SPEED = 40 result = _RELOAD() end"), 0);
    runScenarioCallback("OnFrame");
    EXPECT_EQ(scen("result"), 0);
    ASSERT_EQ(chipTableCount, static_cast<int>(types.size()));
    for (int i = 0; i < chipTableCount; ++i) EXPECT_EQ(chipTable[i]->type, types[i]) << i;
    EXPECT_EQ(variableTable[findVariable("SPEED")].value, 0.0f);
    EXPECT_EQ(logStops, 1);
    EXPECT_EQ(restarts, 0);  // no land: the model is not set down

    // With a land the model is set down where its core stood.
    flatLand(0);
    EXPECT_EQ(scen("_RELOAD()"), 0);
    EXPECT_EQ(restarts, 1);
}

TEST_F(ScenarioFilesTest, ReloadOfAMissingOrBrokenFileKeepsTheModel) {
    const int count = chipTableCount;
    modelPath = folder + "/gone.txt";
    scriptHooks.modelFilePath = modelPath.c_str();
    EXPECT_EQ(scen("_RELOAD()"), 1);  // the reader's code for a file it cannot open
    std::ofstream(folder + "/broken.txt") << "Val { } Key { } Nobody { }\n";
    modelPath = folder + "/broken.txt";
    scriptHooks.modelFilePath = modelPath.c_str();
    EXPECT_GT(scen("_RELOAD()"), 1);
    EXPECT_EQ(chipTableCount, count);
    EXPECT_EQ(logStops, 0);  // nothing was replaced, so the log runs on
    // A model file without chips loads, and says so.
    std::ofstream(folder + "/empty.txt") << "Val { } Key { } Body { }\n";
    modelPath = folder + "/empty.txt";
    scriptHooks.modelFilePath = modelPath.c_str();
    EXPECT_EQ(scen("_RELOAD()"), -1);
    EXPECT_EQ(chipTableCount, 0);
}

TEST_F(ScenarioFilesTest, SaveTakesOnlyBareTextOrDataNamesInTheLastUsedFolder) {
    struct Case {
        const char* name;
        bool saved;
    } cases[] = {
        {"../x.txt", false}, {"/tmp/x.txt", false}, {"a/b.txt", false}, {".x.txt", false},
        {"x.sh", false},     {"", false},           {"a\\\\b.txt", false}, {".txt", false},
        {"x.txt.sh", false}, {"x.TXT", true},       {"run.qvd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double result = scen(std::string("_SAVE('") + c.name + "')");
        EXPECT_EQ(result == 0, c.saved);
        if (!c.saved) {
            EXPECT_NE(result, 0);
        }
    }
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"run.qvd", "x.TXT"}));
    EXPECT_EQ(scen("_SAVE(nil)"), -1);
    scriptHooks.lastUsedFolder = nullptr;
    EXPECT_EQ(scen("_SAVE('y.txt')"), -1);
}

TEST_F(ScenarioFilesTest, AFailedSaveReportsItAndKeepsTheOldFile) {
    // A folder in the way of the file: nothing can replace it.
    fs::create_directory(folder + "/taken.txt");
    EXPECT_NE(scen("_SAVE('taken.txt')"), 0);
    EXPECT_TRUE(fs::is_directory(folder + "/taken.txt"));

    EXPECT_EQ(entries(), std::vector<std::string>{"taken.txt"});  // no temporary file left behind

    std::ofstream(folder + "/keep.txt") << "old";
    chmod(folder.c_str(), 0555);
    // The superuser writes into read-only folders: the save then runs in a
    // child process that has given that power up.
    const bool superuser = geteuid() == 0;
    const pid_t child = superuser ? fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (superuser && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const bool refused = scen("_SAVE('keep.txt')") != 0 && readFile(folder + "/keep.txt") == "old";
        if (superuser) _exit(refused ? 0 : 1);
        EXPECT_TRUE(refused);
    } else {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save did not fail or changed the file; 2: no user to become";
    }
    EXPECT_EQ(readFile(folder + "/keep.txt"), "old");
}

TEST_F(ScenarioFilesTest, ASaveUnderACommaLocaleStillWritesPoints) {
    locale_t probe = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) GTEST_SKIP() << "no comma locale on this system";
    freelocale(probe);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_EQ(scenario("function OnFrame() out(0, 0.5) _SAVE('comma.txt') end"), 0);
    runScenarioCallback("OnFrame");
    unsetenv("LC_ALL");
    refreshScriptLocale();
    EXPECT_STREQ(scenarioConsole.outputLines[0], "0,50");  // the script itself speaks the locale
    const std::string text = readFile(folder + "/comma.txt");
    EXPECT_NE(text.find("spring=0.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("0,5"), std::string::npos);
}

// ---- Land -----------------------------------------------------------------------------

// Fake folders: each holds the land files listed; the loader makes a flat
// land at the height the file's name gives ("high.x" 5, else 0) and refuses
// "bad.x".
struct FakeLands {
    static inline std::vector<std::string> searched;
    static inline std::vector<std::string> loaded;
    static bool find(const char* folder, const char* name, char* path, int capacity) {
        searched.push_back(folder);
        const std::string f = folder, n = name;
        const bool there = (f == "last" && n == "high.x") || (f == "resources" && (n == "deep.x" || n == "bad.x")) ||
                           (f == "data" && n == "high.x");
        if (there) std::snprintf(path, capacity, "%s/sub/%s", folder, name);
        return there;
    }
    static int load(const char* path) {
        loaded.push_back(path);
        if (std::string(path).find("bad.x") != std::string::npos) return 7;
        LandMeshData land;
        const float y = std::string(path).find("high") != std::string::npos ? 5.0f : 0.0f;
        // "deep.x" lies away from the origin: no face under it.
        const float x0 = std::string(path).find("deep") != std::string::npos ? 100.0f : -50.0f;
        land.positions = {{x0, y, -50}, {x0 + 100, y, -50}, {x0 + 100, y, 50}, {x0, y, 50}};
        land.triangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
        land.materialEmissive = {{0, 0, 0}};
        return physicsWorld->createLand(land) ? 0 : 9;
    }
};

class ScenarioLandTest : public ScenarioApiTest {
protected:
    std::string landPath = "old/Land.x", landName = "Land.x";
    static inline ScenarioLandTest* landTest = nullptr;

    void SetUp() override {
        ScenarioApiTest::SetUp();
        landTest = this;
        FakeLands::searched.clear();
        FakeLands::loaded.clear();
        scriptHooks.lastUsedFolder = "last";
        scriptHooks.dataFolder = "data";
        scriptHooks.resourcesFolder = "resources";
        scriptHooks.landFileName = "Land.x";
        scriptHooks.findFileInTree = &FakeLands::find;
        scriptHooks.loadLand = &FakeLands::load;
        scriptHooks.rememberLandFile = [](const char* path, const char* name) {
            landTest->landPath = path;
            landTest->landName = name;
        };
        physicsWorld->landCheckFrame = 4;
    }
    void TearDown() override {
        landTest = nullptr;
        ScenarioApiTest::TearDown();
    }
};

TEST_F(ScenarioLandTest, TheCurrentLandOrAMissingOneLoadsNothing) {
    EXPECT_EQ(scen("_LOADLAND('Land.x')"), 0);
    EXPECT_EQ(physicsWorld->landCheckFrame, -1);
    physicsWorld->landCheckFrame = 4;
    // No land file by that name: nothing loaded, which is no failure.
    for (const char* name : {"'none.x'", "'../high.x'", "'sub/high.x'", "''", "nil"}) {
        EXPECT_EQ(scen(std::string("_LOADLAND(") + name + ")"), 0) << name;
    }
    EXPECT_TRUE(FakeLands::loaded.empty());
    EXPECT_EQ((FakeLands::searched), (std::vector<std::string>{"last", "data", "resources"}));
    EXPECT_EQ(physicsWorld->landCheckFrame, 4);
    EXPECT_EQ(landPath, "old/Land.x");
}

TEST_F(ScenarioLandTest, ALandIsLookedUpInTheThreeFoldersInOrderAndTheModelSetOnIt) {
    EXPECT_EQ(scen("_LOADLAND('high.x')"), 0);
    EXPECT_EQ(FakeLands::loaded, (std::vector<std::string>{"last/sub/high.x"}));
    EXPECT_EQ(landPath, "last/sub/high.x");  // the full path, which a device reset can load again
    EXPECT_EQ(landName, "high.x");
    EXPECT_EQ(physicsWorld->landCheckFrame, -1);
    const Chip& core = *chipTable[0];
    EXPECT_NEAR(core.position.y, 2 * (core.modelRadius + 1) + 5, 1e-4);
    EXPECT_EQ(core.position.x, 0.0f);
    EXPECT_EQ(core.orientation(0, 0), 1.0f);
    EXPECT_EQ(chipTable[16]->parent, chipTable[15]);

    // Found only among the resources; no face under the origin: height 0.
    EXPECT_EQ(scen("_LOADLAND('deep.x')"), 0);
    EXPECT_EQ(landPath, "resources/sub/deep.x");
    EXPECT_NEAR(core.position.y, 2 * (core.modelRadius + 1), 1e-4);
}

TEST_F(ScenarioLandTest, ARefusedLandKeepsTheOldOneAndGivesTheLoadersAnswer) {
    const Vec3 before = chipTable[0]->position;
    EXPECT_EQ(scen("_LOADLAND('bad.x')"), 7);
    EXPECT_EQ(landPath, "old/Land.x");
    EXPECT_EQ(chipTable[0]->position.y, before.y);
    scriptHooks.loadLand = nullptr;
    EXPECT_EQ(scen("_LOADLAND('high.x')"), -1);
}

TEST_F(ScenarioLandTest, HeightIsWhereTheDownwardRayMeetsTheDrawnLand) {
    EXPECT_EQ(scen("_GETY(0, 0)"), -100000);  // no land to ask
    scriptHooks.intersectLand = [](const float origin[3], const float direction[3], float& distance) {
        if (direction[1] != -1.0f || origin[1] != 100000.0f || origin[0] > 10) return false;
        distance = origin[1] - 5.0f;
        return true;
    };
    EXPECT_NEAR(scen("_GETY(3, 4)"), 5.0, 1e-2);
    EXPECT_EQ(scen("_GETY(20, 4)"), -100000);
}

}  // namespace
