// The menu requests of the per-frame update: each inside its bracket, on the
// running headless game with a scripted file chooser.

#include <cmath>
#include <string>

#include "app/file_requests.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "menu_test_app.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/world.h"

namespace {

// holdControls stands in for keys left down by play, so a test can see whether a request cleared
// them.
class MenuRequestTest : public MenuHarness {
protected:
    // Controls as a frame of play leaves them.
    void holdControls() { app->controls.keyDown[0] = 1; }
    bool controlsCleared() const { return app->controls.keyDown[0] == 0; }
};

TEST_F(MenuRequestTest, OpenChipsRunsTheBracketAndStartsTheModelWhereTheOldOneStood) {
    // A generated land is in place, as in play, before the model is changed.
    ASSERT_NE(physicsWorld->createLand(generated_land::makeLand()), nullptr);
    chipTable[0]->position.x = 5.0f;
    chipTable[0]->position.z = -7.0f;
    // The chooser should open on the last used folder, here the root.
    copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, root.c_str());
    // The scripted chooser answers its one question with the data folder's Car.txt.
    chooser.addAnswer((data() / "Car.txt").c_str());
    holdControls();
    app->menuRequests.openChips = 1;
    EXPECT_EQ(app->processMenuRequests(), 0);
    EXPECT_STREQ(chooser.lastTitle, "Open Chips-Data");
    EXPECT_STREQ(chooser.lastPatterns, "*.txt;*.qvd");
    EXPECT_STREQ(chooser.lastDefaultExtension, "txt;QVD");
    EXPECT_STREQ(chooser.lastInitialFolder, root.c_str());
    EXPECT_TRUE(chooser.lastMustExist);
    EXPECT_EQ(app->menuRequests.openChips, 0);
    EXPECT_TRUE(controlsCleared());
    // Around the chooser, the bracket clears held controls and sets pollDiscardPending.
    EXPECT_EQ(app->pollDiscardPending, 1);
    EXPECT_EQ(app->ready, 1);  // the pause is over
    EXPECT_STREQ(modelFileName, "Car.txt");
    // The folder of the chosen file becomes the last used one.
    EXPECT_STREQ(gameSettings.lastUsedFolder, data().c_str());
    // Position is kept within 1e-4: the new model starts where the old one stood, not at the
    // origin.
    EXPECT_NEAR(chipTable[0]->position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(chipTable[0]->position.z, -7.0f, 1e-4f);
    // GE rather than EQ allows more than one stop during the load.
    EXPECT_GE(menu_test::logStops, 1);
    EXPECT_EQ(menu_test::initsNotices, 1);
    // Only once: the request was taken.
    EXPECT_EQ(app->processMenuRequests(), 0);
    EXPECT_EQ(chooser.askedCount, 1);
}

TEST_F(MenuRequestTest, AModelErrorKeepsTheOldModelAndStillGivesTheNotice) {
    harness::writeWhole(data() / "Bad.txt", "Val {\n}\nKey {\n}\nBody {\n Core() {\n  N:Nonsense() {}\n }\n}\n");
    chooser.addAnswer((data() / "Bad.txt").c_str());
    copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, root.c_str());
    int chips = chipTableCount;
    app->menuRequests.openChips = 1;
    app->processMenuRequests();
    EXPECT_EQ(errorBox.shownCount, 1);
    EXPECT_STREQ(errorBox.lastCaption, "Error");
    EXPECT_NE(std::string(errorBox.lastText).find("line 7"), std::string::npos) << errorBox.lastText;
    // The failed load keeps the start-up model's name and leaves the last used folder alone.
    EXPECT_STREQ(modelFileName, "Basic.txt");
    EXPECT_STREQ(gameSettings.lastUsedFolder, root.c_str());
    EXPECT_EQ(chipTableCount, chips);
    // The notice comes even though the load failed.
    EXPECT_EQ(menu_test::initsNotices, 1);
}

// No answer was scripted, so the chooser cancels.
TEST_F(MenuRequestTest, ACancelledChooserLeavesOnlyTheBracketsMarks) {
    holdControls();
    app->menuRequests.openChips = 1;
    app->processMenuRequests();
    EXPECT_EQ(chooser.askedCount, 1);
    EXPECT_TRUE(controlsCleared());
    EXPECT_EQ(app->pollDiscardPending, 1);
    EXPECT_EQ(menu_test::logStops, 1);
    // Nothing was loaded, so there is no notice.
    EXPECT_EQ(menu_test::initsNotices, 0);
    EXPECT_STREQ(modelFileName, "Basic.txt");
    EXPECT_EQ(app->ready, 1);
}

TEST_F(MenuRequestTest, FromFullScreenTheBracketLeavesAndReturnsWithAReset) {
    app->windowed = 0;
    int switches = menuApp().styleSwitches;
    int resets = menuApp().deviceResets;
    app->menuRequests.openScenario = 1;
    EXPECT_EQ(app->processMenuRequests(), 0);
    // The window leaves full screen for the chooser and returns after it.
    EXPECT_EQ(menuApp().styleSwitches, switches + 2);
    EXPECT_EQ(app->windowed, 0);
    EXPECT_EQ(menuApp().deviceResets, resets + 3);  // two switches and the reset after
    EXPECT_EQ(app->ready, 1);
    // A failed switch ends the update with 1 after the framework's box.
    menuApp().failStyle = true;
    app->menuRequests.openGame = 1;
    // The update returns 1, and the error box shows at least once.
    EXPECT_EQ(app->processMenuRequests(), 1);
    EXPECT_GE(errorBox.shownCount, 1);
}

TEST_F(MenuRequestTest, OpenLandResetsTheDeviceEvenWhenCancelled) {
    int resets = menuApp().deviceResets;
    app->menuRequests.openLand = 1;
    // No answer was scripted, so this cancels, yet the device is still reset once.
    app->processMenuRequests();
    EXPECT_EQ(menuApp().deviceResets, resets + 1);
    // The land loader hook was never called.
    EXPECT_EQ(menu_test::landLoads, 0);
}

TEST_F(MenuRequestTest, OpenLandWithoutACollisionMeshSeatsTheModelAtTwiceItsRadius) {
    // The start-up land goes; the recording loader below makes none.
    if (physicsWorld->land) {
        physicsWorld->land->release();
        delete physicsWorld->land;
        physicsWorld->land = nullptr;
    }
    chooser.addAnswer((data() / "Flat.x").c_str());
    // The aggregates are computed first so modelRadius holds the value the seat height is checked
    // against.
    chipTable[0]->computeModelAggregates();
    float radius = chipTable[0]->modelRadius;
    // The course and grace start away from what the land load sets, so the changes below can be
    // seen.
    currentCourse = 1;
    linkBreakGrace = 0;
    app->menuRequests.openLand = 1;
    app->processMenuRequests();
    EXPECT_EQ(menu_test::landLoads, 1);
    EXPECT_EQ(menu_test::landPath, (data() / "Flat.x").string());
    EXPECT_STREQ(landFileName, "Flat.x");
    EXPECT_STREQ(gameSettings.lastUsedFolder, data().c_str());
    ASSERT_EQ(physicsWorld->land, nullptr);  // the recording loader made none
    // With no land to stand on, the model is set at twice its radius, at x 0.
    EXPECT_NEAR(chipTable[0]->position.y, 2.0f * radius, 1e-4f);
    EXPECT_NEAR(chipTable[0]->position.x, 0.0f, 1e-6f);
    // The land load sets the link-break grace to 90, turns off link breaking and sets the course
    // to 0.
    EXPECT_EQ(linkBreakGrace, 90);
    EXPECT_EQ(physicsWorld->linkBreaking, 0);
    EXPECT_EQ(currentCourse, 0);
}

TEST_F(MenuRequestTest, OpenGameWithoutALandStartsCourseOneAtTheOrigin) {
    // A game file with only a header, naming no land.
    harness::writeWhole(data() / "NoLand.qvg", "QVG 1.0\n");
    chooser.addAnswer((data() / "NoLand.qvg").c_str());
    chipTable[0]->position.x = 30.0f;
    app->menuRequests.openGame = 1;
    app->processMenuRequests();
    EXPECT_STREQ(chooser.lastTitle, "Open Game-Data");
    EXPECT_EQ(currentCourse, 1);
    EXPECT_EQ(nextCheckpoint, 0);
    // The model goes to the origin even though it stood at x 30.
    EXPECT_NEAR(chipTable[0]->position.x, 0.0f, 1e-3f);
    // No land is named, so the loader is not called.
    EXPECT_EQ(menu_test::landLoads, 0);
}

TEST_F(MenuRequestTest, OpenGameLoadsItsLandFromTheDataFolderAtOnce) {
    // Course.qvg is the harness's copy from the repository's Data folder, and it names Land.x.
    chooser.addAnswer((data() / "Course.qvg").c_str());
    app->menuRequests.openGame = 1;
    app->processMenuRequests();
    EXPECT_EQ(menu_test::landLoads, 1);
    // The land is sought beside the game file in the data folder and loaded within the same
    // request.
    EXPECT_EQ(menu_test::landPath, (data() / "Land.x").string());
    EXPECT_STREQ(landFileName, "Land.x");
    EXPECT_STREQ(gameSettings.lastUsedFolder, "");  // a bare name: the next chooser falls back to Data
}

TEST_F(MenuRequestTest, ALandThatFailsToLoadLeavesTheOldLandsName) {
    const std::string oldPath = landFilePath;
    // Every land load from now on fails, whether from the land menu or from the game file.
    menuHooks.loadLand = [](RenderDevice*, const char*) -> HRESULT { return E_FAIL; };
    chooser.addAnswer((data() / "Flat.x").c_str());
    app->menuRequests.openLand = 1;
    app->processMenuRequests();
    chooser.addAnswer((data() / "Course.qvg").c_str());
    app->menuRequests.openGame = 1;
    app->processMenuRequests();
    // Neither failed load changed the path of the land in use.
    EXPECT_EQ(std::string(landFilePath), oldPath);
    EXPECT_STREQ(landFileName, "Land.x");
}

// A land that fails to load says so and changes nothing: neither the
// models' place nor the recording nor the grace or the course.
TEST_F(MenuRequestTest, ALandThatFailsToLoadSaysSoAndChangesNothing) {
    // The counter is static because only a lambda without captures can become the hook's function
    // pointer.
    static int discards = 0;
    discards = 0;
    menuHooks.loadLand = [](RenderDevice*, const char*) -> HRESULT { return E_FAIL; };
    menuHooks.discardLog = [] { ++discards; };
    // These values are set away from what a land load would make, so any change shows.
    const Vec3 place{12.0f, 3.0f, -4.0f};
    chipTable[0]->position = place;
    linkBreakGrace = 20;
    currentCourse = 1;
    chooser.addAnswer((data() / "Broken.x").c_str());
    app->menuRequests.openLand = 1;
    app->processMenuRequests();
    EXPECT_EQ(errorBox.shownCount, 1);
    // The message is the fixed text, a newline and the full path.
    EXPECT_EQ(std::string(errorBox.lastText), "Cannot load the land\n" + (data() / "Broken.x").string());
    // The log is not discarded when the land did not load.
    EXPECT_EQ(discards, 0);
    EXPECT_EQ(chipTable[0]->position.x, place.x);
    EXPECT_EQ(chipTable[0]->position.y, place.y);
    EXPECT_EQ(chipTable[0]->position.z, place.z);
    EXPECT_EQ(linkBreakGrace, 20);
    EXPECT_EQ(currentCourse, 1);
    EXPECT_STREQ(landFileName, "Land.x");
}

TEST_F(MenuRequestTest, ReloadingAModelThatNowHasNoChipsLeavesTheGameRunning) {
    // Car.txt is copied to a name this test owns, so it can be rewritten.
    harness::writeWhole(data() / "Gone.txt", harness::readWhole(data() / "Car.txt"));
    chooser.addAnswer((data() / "Gone.txt").c_str());
    app->menuRequests.openChips = 1;
    app->processMenuRequests();
    ASSERT_STREQ(modelFileName, "Gone.txt");
    // The same file now has an empty body.
    harness::writeWhole(data() / "Gone.txt", "Val {\n}\nKey {\n}\nBody {\n}\n");
    app->menuRequests.reloadChips = 1;
    EXPECT_EQ(app->processMenuRequests(), 0);
    // There are zero chips after the reload, yet the update returns 0 and ready is back at 1.
    EXPECT_EQ(chipTableCount, 0);
    EXPECT_EQ(app->ready, 1);
    EXPECT_EQ(app->menuRequests.reloadChips, 0);
}

TEST_F(MenuRequestTest, ReloadKeepsPlaceAndShowsAnErrorForABrokenFile) {
    ASSERT_NE(physicsWorld->createLand(generated_land::makeLand()), nullptr);
    chipTable[0]->position.x = 3.0f;
    // Reload reads the model file in use, the start-up Basic.txt.
    app->menuRequests.reloadChips = 1;
    app->processMenuRequests();
    // The reloaded model keeps its place.
    EXPECT_NEAR(chipTable[0]->position.x, 3.0f, 1e-4f);
    EXPECT_EQ(menu_test::initsNotices, 1);
    // The same bad text as in the open test is written over the resources' Basic.txt, so the next
    // reload fails.
    harness::writeWhole(resources() / "Basic.txt", "Val {\n}\nKey {\n}\nBody {\n Core() {\n  N:Nonsense() {}\n }\n}\n");
    int chips = chipTableCount;
    app->menuRequests.reloadChips = 1;
    app->processMenuRequests();
    EXPECT_EQ(errorBox.shownCount, 1);
    // The failed reload keeps the chips already there.
    EXPECT_EQ(chipTableCount, chips);
    EXPECT_EQ(app->ready, 1);
}

TEST_F(MenuRequestTest, CloseScenarioNeitherPausesNorStopsTheLog) {
    holdControls();
    app->menuRequests.closeScenario = 1;
    app->processMenuRequests();
    // Closing needs no chooser and stops no log.
    EXPECT_EQ(menu_test::logStops, 0);
    EXPECT_EQ(chooser.askedCount, 0);
    EXPECT_EQ(app->pollDiscardPending, 1);
    // Held controls are still cleared, and the poll discard is still set.
    EXPECT_TRUE(controlsCleared());
}

TEST_F(MenuRequestTest, OpenScenarioDoesNotClearTheControlsOnCancel) {
    holdControls();
    app->menuRequests.openScenario = 1;
    app->processMenuRequests();
    EXPECT_STREQ(chooser.lastTitle, "Open Scenario-Data");
    // Unlike a cancelled open of chips, a cancelled open of a scenario leaves held controls alone.
    EXPECT_FALSE(controlsCleared());
    EXPECT_EQ(app->pollDiscardPending, 1);
    EXPECT_EQ(menu_test::logStops, 1);
}

TEST_F(MenuRequestTest, RequestsRunInTheirOrderOncePerFrame) {
    app->menuRequests.openScenario = 1;
    app->menuRequests.openGame = 1;
    app->menuRequests.openLand = 1;
    app->menuRequests.openChips = 1;
    app->processMenuRequests();
    // One call runs all four, each asking once. The scenario's title is the last seen, so it runs
    // after the other three.
    EXPECT_EQ(chooser.askedCount, 4);
    EXPECT_STREQ(chooser.lastTitle, "Open Scenario-Data");
    const MenuRequests& r = app->menuRequests;
    EXPECT_EQ(r.openChips + r.openLand + r.openGame + r.openScenario, 0);
}

// Only the save dialog asks before it replaces a file.
TEST_F(MenuRequestTest, OnlySaveLogAsksBeforeReplacingAFile) {
    // Every kind of file request is checked on its own.
    const FileRequestKind kinds[] = {FileRequestKind::openChips,    FileRequestKind::openLand,
                                     FileRequestKind::openGame,     FileRequestKind::openScenario,
                                     FileRequestKind::saveLog,      FileRequestKind::loadLog};
    for (FileRequestKind kind : kinds) {
        const FileChooserRequest request = fileRequestFor(kind);
        // The title in the failure message names the request that failed.
        EXPECT_EQ(request.confirmReplace, kind == FileRequestKind::saveLog) << request.title;
    }
}

TEST_F(MenuRequestTest, SaveLogGoesToTheLogsOrIsDropped) {
    app->menuRequests.saveLog = 1;
    // With the hooks as the harness leaves them, the request is taken and cleared, and the update
    // still returns 0.
    EXPECT_EQ(app->processMenuRequests(), 0);
    EXPECT_EQ(app->menuRequests.saveLog, 0);
    // This hook clears the flag itself and returns 1.
    menuHooks.processSaveLogRequest = [](GameApp& game) -> HRESULT {
        game.menuRequests.saveLog = 0;
        return 1;
    };
    app->menuRequests.saveLog = 1;
    // The hook's 1 becomes the update's result.
    EXPECT_EQ(app->processMenuRequests(), 1);
}

}  // namespace
