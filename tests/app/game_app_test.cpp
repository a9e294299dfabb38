// The application's whole life on a real (offscreen) window: the title, the
// view below the menu bar, and the settings file written when the window
// closes, with the window size the player gave it.

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "app_test_support.h"
#include "platform/settings/file_settings_store.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void closeLikeThePlayer() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

TEST_F(AppTest, WindowOpensWithTheGameTitleAndClosingWritesTheSettingsFile) {
    fs::path file = root / "config" / "quorvellans" / "settings.ini";
    auto store = std::make_unique<FileSettingsStore>(file.c_str());
    GameApp app(errorBox, clock, *store, programFile().c_str());
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Quorvellans 1.5.B22c");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(app.window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480 + app.menuBarHeightPx());
    EXPECT_EQ(app.startupTitleActive, 0);
    EXPECT_FALSE(fs::exists(file));  // nothing is written before the clean-up

    closeLikeThePlayer();
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(errorBox.shownCount, 0);
    std::string text = readText(file);
    EXPECT_EQ(text.rfind("Width=640\nHeight=480\nSound=1\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nLimidFPS=33\n"), std::string::npos);
    EXPECT_NE(text.find("\nCurrWorkDir=" + (root / "start" / "Data").string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nPortNo=2345\n"), std::string::npos);
    // The clean-up leaves the program's folder current.
    EXPECT_EQ(fs::current_path(), root / "start");
}

TEST_F(AppTest, StoredWindowSizeIsTheNextWindowsSize) {
    fs::path file = root / "settings.ini";
    std::ofstream(file) << "Width=800\nHeight=600\nLimidFPS=0\n";
    auto store = std::make_unique<FileSettingsStore>(file.c_str());
    GameApp app(errorBox, clock, *store, programFile().c_str());
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    EXPECT_EQ(app.clientRect.right, 800);
    EXPECT_EQ(app.clientRect.bottom, 600);
    closeLikeThePlayer();
    EXPECT_EQ(app.runMessageLoop(), 0);
    std::string text = readText(file);
    EXPECT_EQ(text.rfind("Width=800\nHeight=600\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nLimidFPS=0\n"), std::string::npos);
}

TEST_F(AppTest, StoredWindowLargerThanTheDesktopStillOpens) {
    // SDL makes no window above 16384 pixels; a damaged settings file must
    // not keep the game from ever starting again.
    fs::path file = root / "settings.ini";
    std::ofstream(file) << "Width=20000\nHeight=3000000\n";
    auto store = std::make_unique<FileSettingsStore>(file.c_str());
    GameApp app(errorBox, clock, *store, programFile().c_str());
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &desktop), 0);
    EXPECT_LE(app.clientRect.right, desktop.w);
    EXPECT_LE(app.clientRect.bottom + app.menuBarHeightPx(), desktop.h);
    EXPECT_GE(app.clientRect.right, 160);
    closeLikeThePlayer();
    EXPECT_EQ(app.runMessageLoop(), 0);
    // The size saved is the one the window had.
    std::string text = readText(file);
    EXPECT_EQ(text.rfind("Width=" + std::to_string(desktop.w) + "\n", 0), 0u) << text;
}

struct EndingCase {
    const char* name;
    std::function<void(GameApp&)> before;  // what the player did before closing
    const char* width;
    const char* height;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

void dispatchWaiting(GameApp& app) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) app.dispatchEvent(event);
}

void windowEvent(GameApp& app, Uint8 kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(app.window);
    event.window.event = kind;
    app.dispatchEvent(event);
}

void sizeWindow(GameApp& app, int width, int height) {
    SDL_SetWindowSize(app.window, width, height + app.menuBarHeightPx());
    dispatchWaiting(app);
}

class SavedWindowSizeTest : public AppTest, public ::testing::WithParamInterface<EndingCase> {
protected:
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        AppTest::TearDown();
    }
};

// The size saved is the one the player gave the window, whatever state the
// window is in when it closes.
TEST_P(SavedWindowSizeTest, IsTheWindowsOwnSize) {
    const EndingCase& c = GetParam();
    auto app = makeApp();
    ASSERT_EQ(app->launch(), S_OK) << errorBox.lastText;
    dispatchWaiting(*app);
    c.before(*app);
    app->closeMainWindow();
    EXPECT_STREQ(settings->find("Width"), c.width);
    EXPECT_STREQ(settings->find("Height"), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SavedWindowSizeTest,
    ::testing::Values(
        EndingCase{"Untouched", [](GameApp&) {}, "640", "480"},
        EndingCase{"SizedByThePlayer", [](GameApp& app) { sizeWindow(app, 800, 600); }, "800", "600"},
        // The offscreen desktop cannot maximise: its event is given by hand.
        EndingCase{"Maximised",
                   [](GameApp& app) {
                       windowEvent(app, SDL_WINDOWEVENT_MAXIMIZED);
                       sizeWindow(app, 1000, 700);
                   },
                   "640", "480"},
        EndingCase{"SizedThenFullScreen",
                   [](GameApp& app) {
                       sizeWindow(app, 720, 540);
                       app.sendMessage(WindowMessageKind::command, commandToggleFullScreen);
                       dispatchWaiting(app);
                       ASSERT_EQ(app.windowed, 0);
                   },
                   "720", "540"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
