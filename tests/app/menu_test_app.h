#pragma once
// The headless game for the menu tests: a GameApp whose window-mode switch
// and device resets are counted (the offscreen driver has no full screen to
// switch to), a scripted file chooser, counting menu hooks, and the sample
// models in the data folder.

#include <SDL.h>

#include <filesystem>
#include <string>

#include "app/game_app.h"
#include "app/menu_hooks.h"
#include "harness/game_start_harness.h"
#include "platform/gui/file_chooser.h"

class MenuTestApp final : public GameApp {
public:
    using GameApp::GameApp;
    HRESULT applyWindowStyle() override {
        ++styleSwitches;
        return failStyle ? E_FAIL : S_OK;
    }
    HRESULT releaseRenderResources() override {
        ++deviceResets;
        return GameApp::releaseRenderResources();
    }
    int styleSwitches = 0;
    int deviceResets = 0;
    bool failStyle = false;
};

namespace menu_test {
inline int logStops = 0;
inline int initsNotices = 0;
inline int recordedFrames = 0;
inline int landLoads = 0;
inline std::string landPath;
inline void countLogStop() { ++logStops; }
inline void countInitsNotice() { ++initsNotices; }
inline int settleFrames() { return recordedFrames; }
inline HRESULT recordLand(RenderDevice*, const char* path) {
    ++landLoads;
    landPath = path;
    return S_OK;
}
}  // namespace menu_test

class MenuHarness : public GameStartHarness {
public:
    void SetUp() override {
        GameStartHarness::SetUp();
        menu_test::logStops = menu_test::initsNotices = menu_test::recordedFrames = menu_test::landLoads = 0;
        menu_test::landPath.clear();
        for (const char* name : {"Car.txt", "Tank.txt", "Course.qvg"}) {
            harness::writeWhole(data() / name, harness::readWhole(harness::repositoryFile((std::string("Data/") + name).c_str())));
        }
        app = std::make_unique<MenuTestApp>(errorBox, clock, settings, (root / "quorvellans").c_str());
        app->midiDevice = &midi;
        ASSERT_EQ(start(), S_OK) << errorBox.lastText;
        menuApp().fileChooser = &chooser;
        // The game's start joins the menus to the log and the land loader;
        // these tests count what the menus ask of them instead.
        menuHooks = MenuHooks{};
        menuHooks.stopLog = menu_test::countLogStop;
        menuHooks.noticeInits = menu_test::countInitsNotice;
        menuHooks.settleLogFrameCount = menu_test::settleFrames;
        menuHooks.loadLand = menu_test::recordLand;
    }
    void TearDown() override {
        menuHooks = MenuHooks{};
        GameStartHarness::TearDown();
    }
    MenuTestApp& menuApp() { return static_cast<MenuTestApp&>(*app); }
    void command(int id) { app->sendMessage(WindowMessageKind::command, id); }

    ScriptedFileChooser chooser;
};
