#pragma once
// A fresh start for each application test: the game's globals at their
// start-of-program values, a temporary folder to build program and data
// folders in, and the current directory put back afterwards (the
// application's constructor changes it).

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "app/game_folders.h"
#include "app/game_settings.h"
#include "physics/world.h"
#include "platform/error_box.h"
#include "platform/memory_settings_store.h"
#include "platform/millisecond_clock.h"

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        gameSettings = GameSettings{};
        gameFolders = GameFolders{};
        baseFrameRate = 30;
        savedFolder = std::filesystem::current_path();
        char pattern[] = "/tmp/qv_app_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern);
        std::filesystem::create_directories(root / "bin");
        std::filesystem::create_directories(root / "start");
        std::filesystem::current_path(root / "start");
        settings = std::make_unique<MemorySettingsStore>();
    }
    void TearDown() override {
        std::filesystem::current_path(savedFolder);
        std::filesystem::remove_all(root);
    }

    std::string programFile() const { return (root / "bin" / "quorvellans").string(); }
    std::unique_ptr<GameApp> makeApp(const std::string& program) {
        return std::make_unique<GameApp>(errorBox, clock, *settings, program.c_str());
    }
    std::unique_ptr<GameApp> makeApp() { return makeApp(programFile()); }

    std::filesystem::path savedFolder;
    std::filesystem::path root;  // holds bin/ (the program's folder) and start/ (the current directory)
    RecordingErrorBox errorBox;
    FakeClock clock;
    std::unique_ptr<MemorySettingsStore> settings;
};
