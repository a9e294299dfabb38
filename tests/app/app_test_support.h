#pragma once
// A fresh start for each application test: the game's globals at their
// start-of-program values, a temporary folder to build program and data
// folders in (and to be the settings folder), and the current directory put
// back afterwards (the application's constructor changes it).

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "harness/game_start_harness.h"
#include "app/game_folders.h"
#include "app/game_settings.h"
#include "render/display_settings.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "platform/settings/memory_settings_store.h"
#include "common/millisecond_clock.h"

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        gameSettings = GameSettings{};
        displaySettings = DisplaySettings{};
        gameFolders = GameFolders{};
        baseFrameRate = 30;
        savedFolder = std::filesystem::current_path();
        char pattern[] = "/tmp/qv_app_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern);
        std::filesystem::create_directories(root / "bin");
        std::filesystem::create_directories(root / "start");
        // The game starts from the current directory's media when the
        // program's folder has none.
        harness::writeStartupMedia(root / "start");
        std::filesystem::current_path(root / "start");
        settings = std::make_unique<MemorySettingsStore>();
        // The input bindings file lives in the settings folder: never the
        // player's own in a test.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome = config != nullptr;
        if (config) savedConfigHome = config;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override {
        if (hadConfigHome) {
            setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::current_path(savedFolder);
        std::filesystem::remove_all(root);
    }

    std::string programFile() const { return (root / "bin" / "quorvellans").string(); }
    std::unique_ptr<GameApp> makeApp(const std::string& program) {
        return std::make_unique<GameApp>(errorBox, clock, *settings, program.c_str());
    }
    std::unique_ptr<GameApp> makeApp() { return makeApp(programFile()); }

    std::filesystem::path savedFolder;
    bool hadConfigHome = false;
    std::string savedConfigHome;
    std::filesystem::path root;  // holds bin/ (the program's folder) and start/ (the current directory)
    RecordingErrorBox errorBox;
    FakeClock clock;
    std::unique_ptr<MemorySettingsStore> settings;
};
