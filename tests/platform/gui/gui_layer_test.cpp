// The menu layer's idea of the keyboard focus: a dialog of the layer takes
// it from the main window, the menu bar does not, and clicking into the game
// view gives it back.

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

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

}  // namespace
