#pragma once
// A headless start for the game: a temporary program folder holding
// "Resources" and "Data" (the repository's start-up model and scenario unless
// a test writes its own), settings in memory, a recording error box and MIDI
// device, and the game's globals back at their start-of-program values.
// start() runs the framework's launch (window on SDL's offscreen driver,
// slot 2, the device side); close() runs the close and with it slot 9.
//
// Later tests of the running game extend it: after start() the world, the
// model and the scripts are as the player's first frame finds them.

#include <stdlib.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "app/game_folders.h"
#include "app/game_settings.h"
#include "render/display_settings.h"
#include "app/game_state.h"
#include "app/menu_marks.h"
#include "common/regulation_flags.h"
#include "net/net_session.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "platform/net/loopback_peer_transport.h"
#include "platform/settings/memory_settings_store.h"
#include "platform/sound/midi_out.h"
#include "common/millisecond_clock.h"

namespace harness {

inline std::string repositoryFile(const char* relative) {
    return std::string(QV_FIXTURES) + "/../../" + relative;
}

inline std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeWhole(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The repository's media (start-up model and scenario, land, meshes and
// images) copied into <folder>/Resources, with an empty <folder>/Data beside
// it. Copies, so that a test may rewrite any of them.
inline void writeStartupMedia(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Resources");
    std::filesystem::create_directories(folder / "Data");
    for (const auto& entry : std::filesystem::directory_iterator(repositoryFile("Resources"))) {
        if (entry.is_regular_file()) {
            std::filesystem::copy_file(entry.path(), folder / "Resources" / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

}  // namespace harness

class GameStartHarness : public ::testing::Test {
public:
    void SetUp() override {
        gameSettings = GameSettings{};
        displaySettings = DisplaySettings{};
        gameFolders = GameFolders{};
        regulationFlags = RegulationFlags{};
        clearMenuMarks();
        baseFrameRate = 30;
        netSession = nullptr;
        midiOut = nullptr;
        savedFolder = std::filesystem::current_path();
        char pattern[] = "/tmp/qv_start_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome = config != nullptr;
        if (config) savedConfigHome = config;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        harness::writeStartupMedia(root);
        // The program is started from its own folder.
        std::filesystem::current_path(root);
    }
    void TearDown() override {
        if (app && app->window) app->closeMainWindow();
        app.reset();
        gameApp = nullptr;
        netSession = nullptr;
        if (hadConfigHome) {
            setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::current_path(savedFolder);
        std::filesystem::remove_all(root);
    }

    std::filesystem::path resources() const { return root / "Resources"; }
    std::filesystem::path data() const { return root / "Data"; }
    void writeResource(const char* name, const std::string& text) { harness::writeWhole(resources() / name, text); }

    // The application, made as the program makes it (its constructor reads
    // the settings and enters the last-used folder).
    GameApp& makeApp() {
        app = std::make_unique<GameApp>(errorBox, *gameClock, settings, (root / "quorvellans").c_str());
        gameApp = app.get();  // as the program points at its one application
        app->midiDevice = &midi;
        return *app;
    }
    HRESULT start() {
        if (!app) makeApp();
        return app->launch();
    }
    void close() {
        if (app && app->window) app->closeMainWindow();
    }
    // The stored number, or -1 when it was never written.
    long stored(const char* name) {
        uint32_t value = 0;
        if (!settings.open()) return -1;
        bool found = settings.readNumber(name, value);
        settings.close();
        return found ? static_cast<long>(value) : -1;
    }

    std::filesystem::path savedFolder;
    std::filesystem::path root;  // the program's folder
    bool hadConfigHome = false;
    std::string savedConfigHome;
    RecordingErrorBox errorBox;
    FakeClock clock;
    // The clock the game runs on: the fake one, unless a test hands the game
    // the program's own (or the network) before makeApp.
    MillisecondClock* gameClock = &clock;
    // The simulated network for sessions in the tests, on the fake clock's
    // time: what arrives is stamped in the time the game's frames read.
    LoopbackNetwork network{clock};
    MemorySettingsStore settings;
    RecordingMidiOut midi;
    std::unique_ptr<GameApp> app;
};
