// The window procedure's commands, load messages and drops on the running
// headless game.

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/menu_marks.h"
#include "render/display_settings.h"
#include "common/regulation_flags.h"
#include "menu_test_app.h"
#include "model/chip_factory.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "render/camera_state.h"

namespace {

using MenuCommandTest = MenuHarness;

TEST_F(MenuCommandTest, LimitThirtyTwiceDropsThePaceAndBringsItBackAtThirtyFramesASecond) {
    ASSERT_EQ(app->frameIntervalMs, 33);
    command(40164);
    EXPECT_EQ(app->frameIntervalMs, 0);
    EXPECT_FALSE(menuItemChecked(40164));
    EXPECT_EQ(baseFrameRate, 30);
    EXPECT_FLOAT_EQ(physicsWorld->frameTime, 1.0f / 30.0f);
    command(40164);
    EXPECT_EQ(app->frameIntervalMs, 33);
    EXPECT_TRUE(menuItemChecked(40164));
    EXPECT_FALSE(menuItemChecked(40165));
    EXPECT_FLOAT_EQ(physicsWorld->frameTime, 1.0f / 30.0f);
}

TEST_F(MenuCommandTest, LimitFifteenTwiceGoesToFifteenAndBackToThirtyChecked) {
    command(40165);
    EXPECT_EQ(app->frameIntervalMs, 66);
    EXPECT_EQ(baseFrameRate, 15);
    EXPECT_FLOAT_EQ(physicsWorld->frameTime, 1.0f / 15.0f);
    EXPECT_TRUE(menuItemChecked(40165));
    EXPECT_FALSE(menuItemChecked(40164));
    command(40165);
    EXPECT_EQ(app->frameIntervalMs, 33);
    EXPECT_EQ(baseFrameRate, 30);
    EXPECT_FLOAT_EQ(physicsWorld->frameTime, 1.0f / 30.0f);
    EXPECT_FALSE(menuItemChecked(40165));
    EXPECT_TRUE(menuItemChecked(40164));
}

TEST_F(MenuCommandTest, ResetSettingAtFifteenRestoresThirtyAndTheDisplayDefaultsButKeepsTheRest) {
    command(40165);
    command(40137);  // sound off
    ASSERT_EQ(midiOut, nullptr);
    DisplaySettings& s = displaySettings;
    s.showShadow = s.showDust = s.dithering = 0;
    s.fastShadow = 0;
    s.showGhost = 1;
    s.showCowl = s.textureAlpha = 0;
    s.showBackFaces = 1;
    s.showMeter = 0;
    s.fogLevel = 2400.0f;
    regulationFlags.jet = 0;
    int opens = midi.openCount;
    command(40143);
    EXPECT_FLOAT_EQ(physicsWorld->frameTime, 1.0f / 30.0f);
    EXPECT_EQ(app->frameIntervalMs, 33);
    EXPECT_TRUE(menuItemChecked(40164));
    EXPECT_FALSE(menuItemChecked(40165));
    EXPECT_EQ(gameSettings.soundEnabled, 1);
    EXPECT_EQ(midi.openCount, opens + 1);
    EXPECT_NE(midiOut, nullptr);
    EXPECT_EQ(s.showShadow + s.showDust + s.dithering + s.fastShadow + s.showCowl + s.textureAlpha, 6);
    EXPECT_EQ(s.showGhost + s.showBackFaces, 0);
    EXPECT_TRUE(menuItemChecked(40013) && menuItemChecked(40109) && !menuItemChecked(40127));
    // What Reset Setting leaves alone.
    EXPECT_EQ(s.showMeter, 0);
    EXPECT_FLOAT_EQ(s.fogLevel, 2400.0f);
    EXPECT_EQ(regulationFlags.jet, 0);
}

TEST_F(MenuCommandTest, ViewBThriceFollowsTheSecondRootThenWrapsToTheCore) {
    // A free chip of the world is a second root.
    int before = physicsWorld->chipCount;
    ASSERT_NE(physicsWorld->addChip(0, 0, 0.6f, 0.05f, 0.6f, 0, 0, 0), nullptr);
    cameraState.viewType = 0;
    cameraState.targetChip = 0;
    command(40032);
    EXPECT_EQ(cameraState.viewType, 1);
    EXPECT_EQ(cameraState.targetChip, 0);
    EXPECT_TRUE(menuItemChecked(40032));
    EXPECT_FALSE(menuItemChecked(40030));
    command(40032);
    EXPECT_EQ(cameraState.targetChip, before);
    command(40032);
    EXPECT_EQ(cameraState.targetChip, 0);
    checkMenuItem(40142, true);
    command(40051);
    EXPECT_EQ(cameraState.viewType, 5);
    EXPECT_FALSE(menuItemChecked(40142));
    EXPECT_FALSE(menuItemChecked(40032));
}

TEST_F(MenuCommandTest, GravityAndTheOtherRulesToggleWithTheirMarks) {
    command(40028);
    EXPECT_EQ(regulationFlags.gravity, 0);
    EXPECT_EQ(physicsWorld->gravity.y, 0.0f);
    EXPECT_FALSE(menuItemChecked(40028));
    command(40028);
    EXPECT_FLOAT_EQ(physicsWorld->gravity.y, -9.807f);
    EXPECT_TRUE(menuItemChecked(40028));
    const struct {
        int id;
        uint8_t RegulationFlags::*field;
    } rules[] = {{40024, &RegulationFlags::airResistance}, {40027, &RegulationFlags::wheelTorque},
                 {40026, &RegulationFlags::jet},           {40023, &RegulationFlags::unbreakable},
                 {40043, &RegulationFlags::ccd},           {40036, &RegulationFlags::script}};
    for (const auto& rule : rules) {
        uint8_t was = regulationFlags.*rule.field;
        command(rule.id);
        EXPECT_NE(regulationFlags.*rule.field, was) << rule.id;
        EXPECT_EQ(menuItemChecked(rule.id), regulationFlags.*rule.field != 0) << rule.id;
    }
}

TEST_F(MenuCommandTest, DisplayTogglesFlipTheirFlagAndMark) {
    const struct {
        int id;
        int* flag;
    } toggles[] = {{40013, &displaySettings.showShadow},    {40021, &displaySettings.showDust},
                   {40038, &displaySettings.dithering},     {40109, &displaySettings.showCowl},
                   {40123, &displaySettings.showGhost},     {40110, &displaySettings.textureAlpha},
                   {40127, &displaySettings.showBackFaces}, {40081, &displaySettings.showMeter},
                   {40080, &displaySettings.showRegulation}, {40079, &displaySettings.showVariable},
                   {40078, &displaySettings.showMessage},   {40097, &app->showExternalForce},
                   {40018, &app->aboutOverlayShown}};
    for (const auto& toggle : toggles) {
        int was = *toggle.flag;
        command(toggle.id);
        EXPECT_EQ(*toggle.flag, was == 0 ? 1 : 0) << toggle.id;
        EXPECT_EQ(menuItemChecked(toggle.id), *toggle.flag != 0) << toggle.id;
    }
    // The dialog flags toggle without a mark.
    command(40094);
    command(40148);
    command(40148);
    EXPECT_EQ(app->modelDataShown, 1);
    EXPECT_EQ(app->settingDialogShown, 0);
    EXPECT_FALSE(menuItemChecked(40094));
}

TEST_F(MenuCommandTest, RequestsAreSetAndConfigDisplayIsNotPassedOn) {
    int switches = menuApp().styleSwitches;
    for (int id : {40011, 40092, 40014, 40019, 40086, 40129, 40132, 40029, 40061}) command(id);
    const MenuRequests& r = app->menuRequests;
    EXPECT_EQ(r.configureInput + r.configureDisplay + r.openChips + r.openLand + r.openGame + r.openScenario +
                  r.closeScenario + r.reloadChips + r.loadLog,
              9);
    // The base would take 40002 (choose the device) and 40003 (full screen)
    // while ready; the request stays a request for the next frame.
    EXPECT_EQ(menuApp().styleSwitches, switches);
}

TEST_F(MenuCommandTest, SaveLogWithNothingRecordedSaysSoAndLeavesNoRequest) {
    command(40060);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_STREQ(errorBox.lastText, "No Log-Data!");
    EXPECT_EQ(errorBox.lastOwner, nullptr);
    EXPECT_EQ(app->menuRequests.saveLog, 0);
    menu_test::recordedFrames = 12;
    command(40060);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_EQ(app->menuRequests.saveLog, 1);
}

// The load messages: a path handed over two bytes at a time.
void handOver(GameApp& game, const std::string& path) {
    game.sendMessage(WindowMessageKind::none);
    WindowMessage message;
    message.kind = WindowMessageKind::registered;
    message.registeredId = game.loadMessageId;
    game.handleMessage(message);
    for (size_t i = 0; i < path.size(); i += 2) {
        message.wParam = 1;
        message.lParam = static_cast<unsigned char>(path[i]);
        if (i + 1 < path.size()) message.lParam |= static_cast<int64_t>(static_cast<unsigned char>(path[i + 1])) << 8;
        game.handleMessage(message);
    }
    message.wParam = 2;
    message.lParam = 0;
    game.handleMessage(message);
}

TEST_F(MenuCommandTest, LoadMessagesOpenTheHandedOverModel) {
    app->sendMessage(WindowMessageKind::none);  // the window's first message registers them
    ASSERT_NE(app->loadMessageId, 0u);
    EXPECT_NE(app->loadMessageIdAlt, app->loadMessageId);
    // An odd length: the last message carries one byte.
    std::string path = (data() / "Tank.txt").string();
    if (path.size() % 2 == 0) {
        path = (data() / "Tank2.txt").string();
        std::filesystem::copy_file(data() / "Tank.txt", path);
    }
    handOver(*app, path);
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    EXPECT_EQ(std::string(modelFilePath), path);
    EXPECT_STREQ(modelFileName, path.substr(path.rfind('/') + 1).c_str());
    EXPECT_EQ(menu_test::logStops, 1);
}

// Every way a file is chosen keeps its folder by one rule: a bare name leaves
// none, so the next chooser starts in the data folder.
TEST_F(MenuCommandTest, AModelOpenedFromAPathKeepsItsFolderAndFromABareNameNone) {
    struct Case {
        std::string path;
        std::string folder;
    };
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(data());
    for (const Case& c : {Case{(data() / "Tank.txt").string(), data().string()}, Case{"Car.txt", ""}}) {
        copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, "unchanged");
        handOver(*app, c.path);
        EXPECT_EQ(errorBox.shownCount, 0) << c.path;
        EXPECT_EQ(std::string(gameSettings.lastUsedFolder), c.folder) << c.path;
    }
    std::filesystem::current_path(kept);
}

TEST_F(MenuCommandTest, APathOfThreeHundredBytesIsRefusedWhole) {
    std::string longPath = (data() / std::string(300, 'a')).string();
    handOver(*app, longPath);
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_STREQ(errorBox.lastCaption, "Error");
    EXPECT_STREQ(modelFileName, "Basic.txt");
    // The next path starts clean.
    handOver(*app, (data() / "Tank.txt").string());
    EXPECT_STREQ(modelFileName, "Tank.txt");
}

TEST_F(MenuCommandTest, DroppedFilesAreEachOpenedAsModels) {
    for (std::string name : {"missing.txt", "Car.txt"}) {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup((data() / name).c_str());
        WindowMessage message;
        message.kind = WindowMessageKind::sdlEvent;
        message.event = &event;
        app->handleMessage(message);
    }
    EXPECT_EQ(errorBox.shownCount, 1);  // the missing one
    EXPECT_STREQ(modelFileName, "Car.txt");
}

TEST_F(MenuCommandTest, AMinimisedWindowStaysActive) {
    app->active = 1;
    app->sendMessage(WindowMessageKind::size, sizeMinimized);
    EXPECT_EQ(app->active, 1);
}

}  // namespace
