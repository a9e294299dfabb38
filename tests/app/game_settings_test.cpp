// Reading and writing the settings through the application: every value's
// default, clamp and conversion, and a round trip of all of them.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "platform/settings/file_settings_store.h"

namespace {

struct LoadCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> stored;
    std::function<void(const GameApp&)> check;
    int baseFrameRateBefore = 30;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }


class SettingsLoadTest : public AppTest, public ::testing::WithParamInterface<LoadCase> {};

// The stored pairs go into the store before makeApp, so the values are read while the app is
// built. An openCount and closeCount of 1 each shows that construction opens the store once and
// closes it once around all of its reads.
TEST_P(SettingsLoadTest, ReadsAtConstruction) {
    const LoadCase& c = GetParam();
    for (const auto& [name, value] : c.stored) settings->put(name, value.c_str());
    // baseFrameRate is a global that the load may set. Giving it the case's value first shows
    // whether the load writes it or leaves it alone. For example, 15 before and 30 after in the
    // Limit33 case shows it is written.
    baseFrameRate = c.baseFrameRateBefore;
    auto app = makeApp();
    EXPECT_EQ(settings->openCount, 1);
    EXPECT_EQ(settings->closeCount, 1);
    c.check(*app);
}

// The thirteen display and sound switches, in the order they are stored.
std::vector<int*> flagsOf(GameSettings& g, DisplaySettings& s) {
    // Pointers rather than values, so a caller can both compare and flip the switches. Index i
    // names the same switch in every call, and both the expected table below and the round trip's
    // loop rely on that.
    return {&g.soundEnabled, &s.showMeter,  &s.showRegulation, &s.showShadow,   &s.showMessage,
            &s.showVariable, &s.showCowl,   &s.showGhost,      &s.fastShadow,   &s.textureAlpha,
            &s.showBackFaces, &s.showDust,  &s.dithering};
}

// The state of an app built from an empty store: a 640 by 480 window, a 33 ms frame interval with
// a base rate of 30, fog 600, marker 1, and the network names and port at their defaults.
void expectDefaults(const GameApp& app) {
    const GameSettings& s = gameSettings;
    const DisplaySettings& d = displaySettings;
    EXPECT_EQ(app.creationWidth, 640);
    EXPECT_EQ(app.creationHeight, 480);
    EXPECT_EQ(app.frameIntervalMs, 33);
    EXPECT_EQ(baseFrameRate, 30);
    const std::vector<int*> flags = flagsOf(gameSettings, displaySettings);
    // In flagsOf's order, index 7 (showGhost) and index 10 (showBackFaces) start off; the other
    // eleven start on.
    const int expected[] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1};
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(*flags[i], expected[i]) << "flag " << i;
    EXPECT_EQ(d.fogLevel, 600.0f);
    EXPECT_EQ(d.markerSize, 1.0f);
    // With nothing stored, the last used folder is the game's data folder.
    EXPECT_STREQ(s.lastUsedFolder, gameFolders.dataFolder);
    EXPECT_STREQ(s.sessionName, "Quorvellans");
    EXPECT_STREQ(s.playerName, "Player");
    EXPECT_STREQ(s.hostName, "localhost");
    EXPECT_EQ(s.portNumber, 2345);
}

// Each case's name becomes the test's name, and PrintTo above prints that name instead of the
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsLoadTest,
    ::testing::Values(
        LoadCase{"NothingStoredGivesDefaults", {}, expectDefaults},
        LoadCase{"UnreadableNumbersKeepDefaults",
                 {{"Width", "wide"}, {"Height", "-1"}, {"LimidFPS", "1e3"}, {"FogLevel", "1200.7"}},
                 expectDefaults},
        LoadCase{"SmallWindowIsClamped",
                 {{"Width", "100"}, {"Height", "100"}},
                 [](const GameApp& app) {
                     // Both axes are raised on their own to the smallest window: 100 becomes 160
                     // across and 120 down.
                     EXPECT_EQ(app.creationWidth, 160);
                     EXPECT_EQ(app.creationHeight, 120);
                 }},
        LoadCase{"WindowSizeAboveTheSignedRangeIsClamped",
                 {{"Width", "4294967295"}, {"Height", "3000000000"}},
                 [](const GameApp& app) {
                     // Values past the signed range do not become a large window; they end at the
                     // same minimum that 100 does.
                     EXPECT_EQ(app.creationWidth, 160);
                     EXPECT_EQ(app.creationHeight, 120);
                 }},
        LoadCase{"StoredWindowSize",
                 {{"Width", "800"}, {"Height", "600"}},
                 [](const GameApp& app) {
                     // A size inside the range is kept as it was stored.
                     EXPECT_EQ(app.creationWidth, 800);
                     EXPECT_EQ(app.creationHeight, 600);
                 }},
        LoadCase{"Limit66RunsFifteenFramesASecond",
                 {{"LimidFPS", "66"}},
                 [](const GameApp& app) {
                     // A 66 ms limit, twice the default 33, halves the base rate from 30 to 15.
                     EXPECT_EQ(app.frameIntervalMs, 66);
                     EXPECT_EQ(baseFrameRate, 15);
                 }},
        LoadCase{"Limit0RunsThirty",
                 {{"LimidFPS", "0"}},
                 [](const GameApp& app) {
                     // A limit of 0 is kept as no wait between frames, and the base rate stays at
                     // 30.
                     EXPECT_EQ(app.frameIntervalMs, 0);
                     EXPECT_EQ(baseFrameRate, 30);
                 }},
        // A limit no menu sets and the loop would sleep through (above 2^31
        // it even reads negative) is the default again.
        LoadCase{"LimitAboveTheSignedRangeIsTheDefault",
                 {{"LimidFPS", "4294967295"}},
                 [](const GameApp& app) {
                     // The case starts with a base rate of 15. Seeing 30 here shows that falling
                     // back to the default interval also writes the default rate.
                     EXPECT_EQ(app.frameIntervalMs, 33);
                     EXPECT_EQ(baseFrameRate, 30);
                 },
                 15},
        LoadCase{"LimitBeyondASecondIsTheDefault",
                 {{"LimidFPS", "1001"}},
                 [](const GameApp& app) { EXPECT_EQ(app.frameIntervalMs, 33); }},
        LoadCase{"LimitOfASecondStays",
                 {{"LimidFPS", "1000"}},
                 [](const GameApp& app) {
                     // 1000 ms is the largest limit kept; 1001, in the case above, falls back to
                     // 33.
                     EXPECT_EQ(app.frameIntervalMs, 1000);
                     EXPECT_EQ(baseFrameRate, 30);
                 }},
        LoadCase{"Limit33RunsThirtyWhateverRanBefore",
                 {{"LimidFPS", "33"}},
                 [](const GameApp& app) {
                     // With 15 left over from before, a stored 33 still gives 30, so the rate
                     // follows the stored limit and not what ran before.
                     EXPECT_EQ(app.frameIntervalMs, 33);
                     EXPECT_EQ(baseFrameRate, 30);
                 },
                 15},
        LoadCase{"FogLevelIsAWholeNumber",
                 {{"FogLevel", "1200"}},
                 [](const GameApp&) { EXPECT_EQ(displaySettings.fogLevel, 1200.0f); }},
        LoadCase{"MarkerSizeInThousandths",
                 {{"MarkerSize", "750"}},
                 [](const GameApp&) {
                     // Exactly 0.75, so that the Setting dialog's "<= 0.75" step holds.
                     EXPECT_EQ(displaySettings.markerSize, 0.75f);
                     // 750 thousandths reads as exactly the float 0.75f, so a "<=" comparison
                     // against 0.75f holds as well as equality.
                     EXPECT_LE(displaySettings.markerSize, 0.75f);
                 }},
        // A far distance of 0 breaks the projection and a huge one floods the
        // water with tiles; a huge marker covers the screen.
        LoadCase{"FogLevelAndMarkerSizeAreHeldToTheirRanges",
                 {{"FogLevel", "0"}, {"MarkerSize", "4294967295"}},
                 [](const GameApp&) {
                     // A stored fog level of 0 is raised to 300, the lowest step. A marker of
                     // 4294967295 thousandths is lowered to 2.0, the largest size.
                     EXPECT_EQ(displaySettings.fogLevel, 300.0f);
                     EXPECT_EQ(displaySettings.markerSize, 2.0f);
                 }},
        LoadCase{"HugeFogLevelIsTheFarthestStep",
                 {{"FogLevel", "4294967295"}},
                 [](const GameApp&) { EXPECT_EQ(displaySettings.fogLevel, 4800.0f); }},
        LoadCase{"EmptyNamesTakeTheirDefaults",
                 {{"SessionName", ""}, {"PlayerName", ""}, {"HostName", ""}},
                 [](const GameApp&) {
                     // An empty stored string counts as nothing stored, and each name takes its
                     // default.
                     EXPECT_STREQ(gameSettings.sessionName, "Quorvellans");
                     EXPECT_STREQ(gameSettings.playerName, "Player");
                     EXPECT_STREQ(gameSettings.hostName, "localhost");
                 }},
        LoadCase{"LongNamesAreCutToTheirFields",
                 {{"PlayerName", std::string(200, 'p')}, {"SessionName", std::string(300, 's')}},
                 [](const GameApp&) {
                     // Longer names are cut to 127 and 255 bytes, the lengths the two fields hold.
                     // Loading does not fail.
                     EXPECT_EQ(std::strlen(gameSettings.playerName), 127u);
                     EXPECT_EQ(std::strlen(gameSettings.sessionName), 255u);
                 }},
        LoadCase{"PortZeroIsTheDefault", {{"PortNo", "0"}},
                 [](const GameApp&) { EXPECT_EQ(gameSettings.portNumber, 2345); }},
        LoadCase{"PortAboveTheRangeIsTheDefault", {{"PortNo", "65536"}},
                 [](const GameApp&) { EXPECT_EQ(gameSettings.portNumber, 2345); }},
        LoadCase{"PortAtTheTopOfTheRangeStays", {{"PortNo", "65535"}},
                 [](const GameApp&) { EXPECT_EQ(gameSettings.portNumber, 65535); }},
        LoadCase{"LaterShadowValueIsTheSameValue",
                 {{"ShowShadowFlag", "0"}, {"ShowGhost", "1"}, {"Sound", "0"}},
                 [](const GameApp&) {
                     // The "ShowShadowFlag" key is read into showShadow, and "Sound" into
                     // soundEnabled.
                     EXPECT_EQ(displaySettings.showShadow, 0);
                     EXPECT_EQ(displaySettings.showGhost, 1);
                     EXPECT_EQ(gameSettings.soundEnabled, 0);
                 }}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// When the store refuses to open, construction keeps every default. A later save then writes
// nothing and shows exactly one box.
TEST_F(AppTest, StoreThatCannotBeOpenedKeepsDefaultsAndSavesNothing) {
    settings->refuseOpen = true;
    auto app = makeApp();
    expectDefaults(*app);
    // A width different from the default gives the save something real to write, so an empty store
    // afterwards means nothing was written.
    app->clientRect.right = 800;
    const int boxesBefore = errorBox.shownCount;
    app->saveSettings();
    EXPECT_EQ(settings->valueCount(), 0);
    // Not in silence.
    EXPECT_EQ(errorBox.shownCount, boxesBefore + 1);
    EXPECT_NE(std::strstr(errorBox.lastText, unsavedSettingsText), nullptr) << errorBox.lastText;
}

// No home folder: the settings have no place at all (the store the program
// makes then has an empty path), and the player is told that too.
TEST_F(AppTest, ASaveWithNoSettingsPlaceIsTold) {
    // An empty path is the store made when there is no home folder. The box carries both the
    // unsaved text and the text saying there is no place for settings.
    FileSettingsStore store("");
    GameApp app(errorBox, clock, store, programFile().c_str());
    const int boxesBefore = errorBox.shownCount;
    app.saveSettings();
    ASSERT_EQ(errorBox.shownCount, boxesBefore + 1);
    EXPECT_NE(std::strstr(errorBox.lastText, unsavedSettingsText), nullptr) << errorBox.lastText;
    EXPECT_NE(std::strstr(errorBox.lastText, noSettingsPlaceText), nullptr) << errorBox.lastText;
}

// A settings file whose folder cannot be made (a file stands in its place):
// nothing can be written, and the box names the file the player may mend.
TEST_F(AppTest, ASaveThatCannotBeWrittenNamesTheSettingsFileInTheErrorBox) {
    // A regular file stands where the settings folder should be made, so the folder for
    // settings.ini cannot be created.
    const std::filesystem::path blocked = root / "config" / "quorvellans";
    std::filesystem::create_directories(blocked.parent_path());
    std::ofstream(blocked) << "in the way";
    // The settings file lies beneath that file, so any attempt to write it must fail.
    const std::string path = (blocked / "settings.ini").string();
    FileSettingsStore store(path.c_str());
    GameApp app(errorBox, clock, store, programFile().c_str());
    const int boxesBefore = errorBox.shownCount;
    app.saveSettings();
    ASSERT_EQ(errorBox.shownCount, boxesBefore + 1);
    EXPECT_NE(std::strstr(errorBox.lastText, unsavedSettingsText), nullptr) << errorBox.lastText;
    // The box carries the full path of the settings file, not just a generic message.
    EXPECT_NE(std::strstr(errorBox.lastText, path.c_str()), nullptr) << errorBox.lastText;
    // The file in the way is still a regular file after the save: the save did not replace it.
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
}

// A fog level of 1200.7 is written as "1200", cut rather than rounded to 1201. A marker of 0.75 is
// written as "750" thousandths. The view size comes from the client rectangle, and CurrWorkDir
// from the last used folder.
TEST_F(AppTest, SaveWritesWholeFogAndMarkerThousandthsAndTheViewSize) {
    auto app = makeApp();
    displaySettings.fogLevel = 1200.7f;
    displaySettings.markerSize = 0.75f;
    app->clientRect = ClientRect{0, 0, 1024, 700};
    app->saveSettings();
    EXPECT_STREQ(settings->find("FogLevel"), "1200");
    EXPECT_STREQ(settings->find("MarkerSize"), "750");
    EXPECT_STREQ(settings->find("Width"), "1024");
    EXPECT_STREQ(settings->find("Height"), "700");
    EXPECT_STREQ(settings->find("CurrWorkDir"), gameFolders.dataFolder);
}

TEST_F(AppTest, EveryValueSurvivesASaveAndALoad) {
    // The saved folder must exist, because loading enters it; the last check below reads the
    // current directory.
    std::filesystem::create_directories(root / "models");
    auto first = makeApp();
    GameSettings& s = gameSettings;
    DisplaySettings& d = displaySettings;
    // Every switch is flipped, so each loaded value differs from its default and can only have
    // come from the store.
    for (int* flag : flagsOf(s, d)) *flag = *flag ? 0 : 1;
    d.fogLevel = 2400.0f;
    d.markerSize = 0.5f;
    copyText(s.lastUsedFolder, sizeof s.lastUsedFolder, (root / "models").c_str());
    copyText(s.sessionName, sizeof s.sessionName, "Evening Race");
    copyText(s.playerName, sizeof s.playerName, "Ann");
    copyText(s.hostName, sizeof s.hostName, "192.0.2.7");
    s.portNumber = 2400;
    // A 66 ms interval must come back with a base rate of 15 after the reload.
    first->frameIntervalMs = 66;
    first->clientRect = ClientRect{0, 0, 800, 600};
    first->saveSettings();
    // The values are copied before the globals are reset, so they can be compared with what the
    // second app loads.
    GameSettings saved = s;
    DisplaySettings savedDisplay = d;

    // Resetting the globals makes the second app's values come from the store alone.
    gameSettings = GameSettings{};
    displaySettings = DisplaySettings{};
    // Resetting to 30 means the 15 seen below can only come from the load.
    baseFrameRate = 30;
    auto second = makeApp();
    EXPECT_EQ(second->creationWidth, 800);
    EXPECT_EQ(second->creationHeight, 600);
    EXPECT_EQ(second->frameIntervalMs, 66);
    EXPECT_EQ(baseFrameRate, 15);
    const std::vector<int*> loadedFlags = flagsOf(s, d);
    const std::vector<int*> savedFlags = flagsOf(saved, savedDisplay);
    for (size_t i = 0; i < loadedFlags.size(); ++i) EXPECT_EQ(*loadedFlags[i], *savedFlags[i]) << "flag " << i;
    EXPECT_EQ(d.fogLevel, savedDisplay.fogLevel);
    EXPECT_EQ(d.markerSize, savedDisplay.markerSize);
    EXPECT_STREQ(s.lastUsedFolder, saved.lastUsedFolder);
    EXPECT_STREQ(s.sessionName, saved.sessionName);
    EXPECT_STREQ(s.playerName, saved.playerName);
    EXPECT_STREQ(s.hostName, saved.hostName);
    EXPECT_EQ(s.portNumber, saved.portNumber);
    // Loading the last used folder also makes it the current directory.
    EXPECT_EQ(std::filesystem::current_path(), root / "models");
}

}  // namespace
