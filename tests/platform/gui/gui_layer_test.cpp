// The menu layer's idea of the keyboard focus: a dialog of the layer takes
// it from the main window, the menu bar does not, and clicking into the game
// view gives it back.

#include <SDL.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include "platform/shell/app_shell.h"
#include "platform/gui/gui_layer.h"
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

}  // namespace
