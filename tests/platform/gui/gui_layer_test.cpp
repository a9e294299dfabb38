// The menu layer's idea of the keyboard focus: a dialog of the layer takes
// it from the main window, the menu bar does not, and clicking into the game
// view gives it back.

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <gtest/gtest.h>

#include "platform/shell/app_shell.h"
#include "platform/gui/gui_layer.h"
#include "platform/gui/menu_bar.h"
#include "platform/slot_recorder.h"

namespace {

class GuiLayerTest : public ::testing::Test {
protected:
    void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
    RecordingErrorBox errorBox;
    FakeClock clock;
};

TEST_F(GuiLayerTest, DialogsHoldTheFocusAndTheMenuBarDoesNot) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    EXPECT_FALSE(guiDialogHasFocus());

    enum { menuBar, dialog } shown = menuBar;
    app.onDraw = [&](SlotRecorder&) {
        if (shown == menuBar && ImGui::BeginMainMenuBar()) {
            ImGui::MenuItem("File");
            ImGui::EndMainMenuBar();
        }
        if (shown == dialog) {
            ImGui::Begin("Network");
            ImGui::TextUnformatted("chat");
            ImGui::End();
        }
    };
    ASSERT_EQ(app.renderFrame(), S_OK);
    EXPECT_FALSE(guiDialogHasFocus());

    shown = dialog;  // a dialog that appears takes the focus
    ASSERT_EQ(app.renderFrame(), S_OK);
    EXPECT_TRUE(guiDialogHasFocus());

    // A click into the game view, away from every window of the layer (the
    // offscreen window has no pointer over it: the click lands nowhere).
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 600;
    click.button.y = 400;
    click.button.windowID = SDL_GetWindowID(app.window);
    passEventToGui(click);
    ASSERT_EQ(app.renderFrame(), S_OK);
    EXPECT_FALSE(guiDialogHasFocus());
    app.closeMainWindow();
}

// The menu bar shows the key text its caller names for an item in place of
// the caption's own, and only for an item whose caption shows a key.
const MenuItem logItems[] = {{40040, "&Record\t]"}, {40041, "&Stop\t:"}, {40060, "S&ave Log"}};
const MenuPopup logPopup[] = {{"&Log", logItems, 3}};
const MenuResource logMenu{141, logPopup, 1};
int askedFor[8];
int askedCount = 0;
bool longKeyNames(int command, char* text, size_t capacity) {
    if (askedCount < 8) askedFor[askedCount++] = command;
    std::snprintf(text, capacity, "%s", "Ctrl+Shift+Alt+A long key name");
    return true;
}

TEST_F(GuiLayerTest, TheMenuBarShowsTheKeyTextItsCallerNames) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    MenuShortcutText names = nullptr;
    app.onDraw = [&](SlotRecorder&) { drawMenuBar(logMenu, nullptr, names); };
    auto openMenuWidth = [&]() {
        // The bar is drawn before the pointer comes to it.
        for (int i = 0; i < 2; ++i) app.renderFrame();
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 12;
        motion.motion.y = app.menuBarHeightPx() / 2;
        motion.motion.windowID = SDL_GetWindowID(app.window);
        passEventToGui(motion);
        app.renderFrame();
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.x = 12;
        click.button.y = app.menuBarHeightPx() / 2;
        click.button.windowID = SDL_GetWindowID(app.window);
        passEventToGui(click);
        click.type = SDL_MOUSEBUTTONUP;
        passEventToGui(click);
        for (int i = 0; i < 4; ++i) app.renderFrame();
        const ImGuiWindow* popup = ImGui::FindWindowByName("##Menu_00");
        const float width = popup && popup->Active ? popup->Size.x : 0.0f;
        // Closed again for the next look.
        SDL_Event escape{};
        escape.type = SDL_KEYDOWN;
        escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        escape.key.keysym.sym = SDLK_ESCAPE;
        passEventToGui(escape);
        escape.type = SDL_KEYUP;
        passEventToGui(escape);
        for (int i = 0; i < 4; ++i) app.renderFrame();
        return width;
    };
    const float ownTexts = openMenuWidth();
    ASSERT_GT(ownTexts, 0.0f) << "the Log menu did not open";
    names = longKeyNames;
    askedCount = 0;
    const float namedTexts = openMenuWidth();
    EXPECT_GT(namedTexts, ownTexts + ImGui::CalcTextSize("Ctrl+Shift+Alt+A long key").x);
    // Asked only for the items that show a key: never for "Save Log".
    ASSERT_GT(askedCount, 0);
    for (int i = 0; i < askedCount; ++i) EXPECT_NE(askedFor[i], 40060);
    app.closeMainWindow();
}

// A modal dialog of the layer (a chooser, an error box, "Select Device")
// stands over the window as it was last shown, not on grey: the game's
// picture, the menu bar's strip and a modeless dialog of the layer.
struct BackdropLook {
    SDL_Window* window = nullptr;
    int frames = 0;
    int resizeAtFrame = -1;  // the window is made larger in this frame
    bool pointerShown = false;
    unsigned char game[4] = {};      // a corner of the game view, away from the box
    unsigned char strip[4] = {};     // the top rows: the menu bar's strip
    unsigned char modeless[4] = {};  // where the modeless dialog stood
    unsigned char farCorner[4] = {}; // the window's top right corner
};

ModalResult lookUnderTheDialog(void* context) {
    auto& look = *static_cast<BackdropLook*>(context);
    ImGui::SetNextWindowPos(ImVec2(200.0f, 200.0f));
    ImGui::Begin("Box");
    ImGui::TextUnformatted("over the game");
    ImGui::End();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(look.window, &width, &height);
    // Window coordinates go up from the bottom; the layer's go down. The
    // picture is stretched to the window's size, so the places scale.
    const float sx = width / 640.0f;
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, look.game);
    glReadPixels(static_cast<int>(500 * sx), height - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, look.strip);
    glReadPixels(static_cast<int>(420 * sx), height - static_cast<int>(120 * height / 500.0f), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, look.modeless);
    glReadPixels(width - 2, height - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, look.farCorner);
    look.pointerShown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (look.frames == look.resizeAtFrame) SDL_SetWindowSize(look.window, 900, 700);
    return ++look.frames < 4 ? ModalResult::running : ModalResult::accepted;
}

void expectColour(const unsigned char* pixel, int r, int g, int b, const char* what) {
    EXPECT_NEAR(pixel[0], r, 2) << what;
    EXPECT_NEAR(pixel[1], g, 2) << what;
    EXPECT_NEAR(pixel[2], b, 2) << what;
}

TEST_F(GuiLayerTest, AModalDialogStandsOverTheWindowAsItWasLastShown) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    SDL_SetWindowSize(app.window, 640, 500);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    app.sendMessage(WindowMessageKind::enterSizeMove);
    app.sendMessage(WindowMessageKind::exitSizeMove);
    int draws = 0;
    app.onDraw = [&draws](SlotRecorder&) {
        ++draws;
        glClearColor(0.8f, 0.1f, 0.1f, 1.0f);  // the game's picture: red
        glClear(GL_COLOR_BUFFER_BIT);
        // The layer's own drawing over the whole window: a green strip where
        // the menu bar stands and a blue modeless dialog in the game view.
        ImDrawList* layer = ImGui::GetForegroundDrawList();
        layer->AddRectFilled(ImVec2(0, 0), ImVec2(640, 10), IM_COL32(0, 200, 0, 255));
        layer->AddRectFilled(ImVec2(400, 100), ImVec2(440, 140), IM_COL32(0, 0, 200, 255));
    };
    ASSERT_EQ(app.renderFrame(), S_OK);
    const int drawsBefore = draws;
    // In full screen the game hides the pointer; a dialog needs it.
    SDL_ShowCursor(SDL_DISABLE);
    BackdropLook look;
    look.window = app.window;
    ModalGui dialog;
    dialog.draw = lookUnderTheDialog;
    dialog.context = &look;
    EXPECT_EQ(runModalGui(app.window, dialog), ModalResult::accepted);
    expectColour(look.game, 204, 26, 26, "the game");
    expectColour(look.strip, 0, 200, 0, "the menu bar's strip");
    expectColour(look.modeless, 0, 0, 200, "the modeless dialog");
    EXPECT_TRUE(look.pointerShown);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden again after the dialog";
    SDL_ShowCursor(SDL_ENABLE);
    // The picture is the kept one: the game did not draw while the dialog ran.
    EXPECT_EQ(draws, drawsBefore);

    // The window grows under the dialog: the picture covers it at its new size.
    look = BackdropLook{};
    look.window = app.window;
    look.resizeAtFrame = 0;
    EXPECT_EQ(runModalGui(app.window, dialog), ModalResult::accepted);
    expectColour(look.game, 204, 26, 26, "the game, grown");
    expectColour(look.strip, 0, 200, 0, "the menu bar's strip, grown");
    expectColour(look.modeless, 0, 0, 200, "the modeless dialog, grown");
    expectColour(look.farCorner, 0, 200, 0, "the far corner, grown");
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    app.closeMainWindow();
}

// Before the game's first frame the window shows what its owner presented
// (the start-up picture): a box of the start-up stands over that.
TEST_F(GuiLayerTest, AModalDialogBeforeTheFirstFrameStandsOverWhatTheWindowShowed) {
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    SDL_SetWindowSize(app.window, 640, 500);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(app.window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    app.presentWindow();
    BackdropLook look;
    look.window = app.window;
    ModalGui dialog;
    dialog.draw = lookUnderTheDialog;
    dialog.context = &look;
    EXPECT_EQ(runModalGui(app.window, dialog), ModalResult::accepted);
    expectColour(look.game, 26, 26, 179, "the start-up picture");
    expectColour(look.strip, 26, 26, 179, "the start-up picture's top");
    app.closeMainWindow();
}

}  // namespace
