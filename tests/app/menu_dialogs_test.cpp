// The Model-Data and Setting dialogs, their requests, and the file chooser
// driven by events on the headless window.

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/game_settings.h"
#include "app/log_control.h"
#include "app/game_state.h"
#include "app/model_data_dialog.h"
#include "app/setting_dialog.h"
#include "render/display_settings.h"
#include "menu_test_app.h"
#include "physics/chip.h"
#include "model/log_buffer.h"
#include "physics/world.h"
#include "platform/gui/color_chooser.h"
#include "platform/gui/gui_layer.h"

namespace {

// The shared teardown closes whichever of the two dialogs a test left open, so the next test does
// not find one already up.
class MenuDialogTest : public MenuHarness {
protected:
    void TearDown() override {
        if (modelDataDialog) modelDataDialogProc(*modelDataDialog, DialogMessage::close, 0);
        if (settingDialog) {
            // busy is zeroed before the close message. While the colour chooser is open the dialog
            // refuses to close, and the teardown must close it whatever state a test left it in.
            settingDialog->busy = 0;
            settingDialogProc(*settingDialog, DialogMessage::close, 0);
        }
        // The pointer may name a chooser that was a local of the test body and is gone by now.
        // Resetting it keeps a later dialog from calling through it.
        settingColorChooser = nullptr;
        MenuHarness::TearDown();
    }
};

TEST_F(MenuDialogTest, ModelDataShowsTheSummaryAndTheWholeFile) {
    // The file has mixed CRLF and LF line ends and no final newline. The expected text below shows
    // every line end turned into CRLF and one added after the last line.
    harness::writeWhole(data() / "robot.txt", "line one\r\nline two\nlast line");
    copyText(modelFilePath, sizeof modelFilePath, (data() / "robot.txt").c_str());
    copyText(modelFileName, sizeof modelFileName, "robot.txt");
    Chip* core = physicsWorld->chips[0];
    core->modelChipCount = 12;
    core->modelCowlCount = 2;
    core->modelMass = 250.5f;
    ModelDataDialog* dialog = createModelDataDialog();
    ASSERT_EQ(dialog, modelDataDialog);
    // The weight is printed with six decimals (250.5 gives 250.500000), after the file name and
    // two spaces.
    EXPECT_STREQ(dialog->summary, "robot.txt  Chips=12 (Cowl=2), Weight=250.500000");
    EXPECT_STREQ(dialog->text, "line one\r\nline two\r\nlast line\r\n");
    // A second create while one is open hands back the same dialog rather than a new one.
    EXPECT_EQ(createModelDataDialog(), dialog);  // one at a time
    // Command 1 closes the dialog and clears the global pointer to it.
    modelDataDialogProc(*dialog, DialogMessage::command, 1);
    EXPECT_EQ(modelDataDialog, nullptr);
}

TEST_F(MenuDialogTest, ModelDataCutsALongFileAndShowsNothingForAMissingOne) {
    // Each line is forty digits and a newline, repeated until the text passes 80000 bytes, well
    // over what the dialog holds.
    std::string big;
    while (big.size() < 80000) big += "0123456789012345678901234567890123456789\n";
    harness::writeWhole(data() / "big.txt", big);
    copyText(modelFilePath, sizeof modelFilePath, (data() / "big.txt").c_str());
    ModelDataDialog* dialog = createModelDataDialog();
    // The text is cut to fill the buffer less its terminating zero, so it is one byte short of
    // modelDataTextCapacity.
    EXPECT_EQ(std::strlen(dialog->text), static_cast<size_t>(modelDataTextCapacity - 1));
    // Closing by message lets the next create make a new dialog instead of returning this one.
    modelDataDialogProc(*dialog, DialogMessage::close, 0);
    copyText(modelFilePath, sizeof modelFilePath, (data() / "none.txt").c_str());
    dialog = createModelDataDialog();
    // A file that cannot be read still opens the dialog, with empty text.
    EXPECT_STREQ(dialog->text, "");
}

TEST_F(MenuDialogTest, SettingSlidersStartFromTheValuesAndSetThemByStep) {
    struct Case {
        float fog;
        float marker;
        int fogPosition;
        int markerPosition;
    };
    // A value between two steps takes the higher one: 601 gives 2 where 600 gives 1, and 0.75
    // gives 2 where 0.5 gives 1. Values past either end clamp: 9000 and 7 give 4, while 0 and -1
    // give 0.
    const Case cases[] = {{300, 0, 0, 0},     {600, 0.5f, 1, 1},  {601, 0.75f, 2, 2}, {2400, 1, 3, 3},
                          {4800, 2, 4, 4},    {9000, 7, 4, 4},     {0, -1, 0, 0}};
    for (const Case& c : cases) {
        displaySettings.fogLevel = c.fog;
        displaySettings.markerSize = c.marker;
        SettingDialog* dialog = createSettingDialog();
        EXPECT_EQ(dialog->fogPosition, c.fogPosition) << c.fog;
        EXPECT_EQ(dialog->markerPosition, c.markerPosition) << c.marker;
        // The dialog is closed each round so the next create reads the new values instead of
        // returning the open dialog.
        settingDialogProc(*dialog, DialogMessage::close, 0);
    }
    displaySettings.fogLevel = 600.0f;
    displaySettings.markerSize = 0.75f;
    SettingDialog* dialog = createSettingDialog();
    EXPECT_STREQ(dialog->colorText, "FFE6C8");
    dialog->fogPosition = 2;
    // The scroll message applies both sliders. Fog position 2 gives 1200, and the marker, whose
    // position was read from 0.75, comes back as 0.75 unchanged.
    settingDialogProc(*dialog, DialogMessage::hScroll, 0);
    EXPECT_FLOAT_EQ(displaySettings.fogLevel, 1200.0f);
    EXPECT_FLOAT_EQ(displaySettings.markerSize, 0.75f);
    dialog->fastShadowCheck = 0;
    // Command 1056 copies the check box into displaySettings.fastShadow, so a cleared box turns
    // fast shadows off.
    settingDialogProc(*dialog, DialogMessage::command, 1056);
    EXPECT_EQ(displaySettings.fastShadow, 0);
}

// Answers the colour chooser and, while it is open, tries to close the dialog.
class ClosingColorChooser final : public ColorChooser {
public:
    // The dialog's colour command calls this. It notes the colours it was given, sends close and
    // command 1 to the dialog while the chooser is still up, and records whether the dialog
    // survived both.
    uint32_t chooseColor(uint32_t initial, const uint32_t (&custom)[customColorCount]) override {
        seenInitial = initial;
        seenFirstCustom = custom[0];
        seenSecondCustom = custom[1];
        settingDialogProc(*settingDialog, DialogMessage::close, 0);
        settingDialogProc(*settingDialog, DialogMessage::command, 1);
        stillOpen = settingDialog != nullptr;
        return answer;
    }
    // This is returned as the chosen colour; its three distinct bytes let the expectations tell
    // the channels apart.
    uint32_t answer = 0x102030;
    uint32_t seenInitial = 0;
    uint32_t seenFirstCustom = 0;
    // It starts at 1 so that the expected 0 proves the second custom colour was really read.
    uint32_t seenSecondCustom = 1;
    bool stillOpen = false;
};

TEST_F(MenuDialogTest, TheSettingDialogWillNotCloseWhileTheColourChooserIsOpen) {
    ClosingColorChooser colors;
    // The chooser is set before the dialog is made, so the colour command reaches this local
    // chooser.
    settingColorChooser = &colors;
    SettingDialog* dialog = createSettingDialog();
    // Command 1034 opens the colour chooser, which runs to its answer inside this call.
    settingDialogProc(*dialog, DialogMessage::command, 1034);
    EXPECT_TRUE(colors.stillOpen);
    EXPECT_EQ(colors.seenInitial, 0xFFE6C8u);
    EXPECT_EQ(colors.seenFirstCustom, fogStartColorValue);
    EXPECT_EQ(colors.seenSecondCustom, 0u);
    EXPECT_EQ(fogColor.x, 48.0f);  // red from the low byte
    // Green is the middle byte of the answer 0x102030, 0x20 (32), and blue the high byte, 0x10
    // (16).
    EXPECT_EQ(fogColor.y, 32.0f);
    EXPECT_EQ(fogColor.z, 16.0f);
    // The text shows the answer back in the same six-digit form as the initial FFE6C8.
    EXPECT_STREQ(dialog->colorText, "102030");
    // Once the chooser has returned, the same command 1 it refused now closes the dialog.
    settingDialogProc(*dialog, DialogMessage::command, 1);
    EXPECT_EQ(settingDialog, nullptr);
}

TEST_F(MenuDialogTest, DialogRequestsOpenOnceAndRaiseAnOpenDialog) {
    // Starting in full screen makes each opened dialog cost window-style switches, counted below.
    app->windowed = 0;
    int switches = menuApp().styleSwitches;
    app->modelDataShown = 1;
    app->settingDialogShown = 1;
    // Both flags are handled in one call, each opening its dialog and stopping the log once.
    EXPECT_EQ(app->processDialogRequests(), 0);
    EXPECT_NE(modelDataDialog, nullptr);
    EXPECT_NE(settingDialog, nullptr);
    EXPECT_EQ(app->modelDataShown + app->settingDialogShown, 0);
    EXPECT_EQ(menu_test::logStops, 2);
    EXPECT_EQ(menuApp().styleSwitches, switches + 4);  // out of full screen and back, twice
    // ready back at 1 shows the game resumes after the requests.
    EXPECT_EQ(app->ready, 1);
    ModelDataDialog* open = modelDataDialog;
    // Asking again while the dialog is open must bring that dialog forward, not make another.
    app->modelDataShown = 1;
    app->processDialogRequests();
    EXPECT_EQ(modelDataDialog, open);
    // The menu toggles the flag; the dialog alone closes itself.
    command(40094);
    command(40094);
    // Whatever the flag holds now, processing it does not close an open dialog.
    app->processDialogRequests();
    EXPECT_NE(modelDataDialog, nullptr);
}

// Builds a key event with only the type, key, scan code and the matching pressed or released state
// set. The rest of the event stays zeroed.
SDL_Event keyOf(Uint32 type, SDL_Keycode key, SDL_Scancode code) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = code;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.windowID = 0;
    return event;
}

TEST_F(MenuDialogTest, TheLayersChooserTakesATypedNameAndEnter) {
    // Two idle key releases give the dialog two frames to put the keyboard
    // in its name field; then the name and Enter.
    SDL_Event idle = keyOf(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    // The events are queued before the request runs, because the chooser reads them from inside
    // processMenuRequests.
    SDL_PushEvent(&idle);
    SDL_PushEvent(&idle);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL_TEXTINPUT carries the typed characters apart from any key press.
    std::strcpy(text.text.text, "Car");
    SDL_PushEvent(&text);
    SDL_Event enter = keyOf(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    SDL_PushEvent(&enter);
    SDL_Event release = keyOf(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
    SDL_PushEvent(&release);
    // The chooser opens on the data folder, so a bare typed name lands there.
    copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, data().c_str());
    // The GUI chooser replaces the scripted one, so the queued events drive a real dialog.
    app->fileChooser = &app->guiFileChooser;
    app->menuRequests.openChips = 1;
    app->processMenuRequests();
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    // The typed name gains the .txt extension. The absence of an error box shows the data folder's
    // Car.txt loaded.
    EXPECT_STREQ(modelFileName, "Car.txt");
}

void pushKey(SDL_Keycode key, SDL_Scancode code) {
    // A press and its release, in that order, make one keystroke.
    SDL_Event down = keyOf(SDL_KEYDOWN, key, code);
    SDL_Event up = keyOf(SDL_KEYUP, key, code);
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
}

// Two idle key releases: two frames for the dialog to put the keyboard in
// its name field.
void pushIdleFrames() {
    SDL_Event idle = keyOf(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    SDL_PushEvent(&idle);
    SDL_PushEvent(&idle);
}

// Saving a log over an existing one asks first: the chooser opened on the
// data folder, a recording to save, an older log of the name about to be
// typed.
class SaveOverALogTest : public MenuDialogTest {
protected:
    void SetUp() override {
        MenuDialogTest::SetUp();
        // A short recording is started, given five frames and stopped, so the save request has a
        // log to write.
        startLogRecording();
        logBuffer.logFrame = 5;
        stopLog();
        log = data() / "drive.qvl";
        // This is the file the typed name will meet. Its content later shows whether it was
        // replaced.
        harness::writeWhole(log, "an older log");
        copyText(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, data().c_str());
        app->fileChooser = &app->guiFileChooser;
    }
    void TearDown() override {
        // Keys a test queued but the dialogs never read are dropped, so they cannot drive the next
        // test's chooser.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        MenuDialogTest::TearDown();
    }
    // The name typed and Enter: the question.
    void pushNameAndEnter() {
        pushIdleFrames();
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        // The name without its extension. The Yes case shows it ends at the existing drive.qvl.
        std::strcpy(text.text.text, "drive");
        SDL_PushEvent(&text);
        pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    }
    void saveLog() {
        // The flag is set as the menu would set it, and the save runs at once rather than through
        // processMenuRequests.
        app->menuRequests.saveLog = 1;
        app->runSaveLogRequest();
    }
    std::filesystem::path log;
};

// No (Esc) goes back to the name, where Enter asks again; cancelling the
// dialog then keeps the old file.
TEST_F(SaveOverALogTest, NoGoesBackToTheNameAndCancellingKeepsTheOldLog) {
    pushNameAndEnter();
    pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // No
    pushIdleFrames();
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);  // asked again
    pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // No
    pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // the dialog cancelled
    saveLog();
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    // The old content is still there, so neither No nor the cancel wrote anything.
    EXPECT_EQ(harness::readWhole(log), "an older log");
}

// No is the default answer: once the question shows, the keyboard's focus
// is on it, and Enter gives it.
bool questionShown = false;
// Both flags live at namespace scope because modalLoopPump takes a plain function with no
// captures. The test resets them before use.
bool focusOnNo = false;
void lookAtTheQuestion() {
    // This is called on each turn of the dialog's modal loop. It finds the question window by its
    // title and counts it only while it is active in the current frame.
    ImGuiWindow* question = ImGui::FindWindowByName("Confirm Save As");
    if (question == nullptr || !question->Active) return;
    questionShown = true;
    // NavId is the item the keyboard is on. The No button's ID is taken within the question
    // window's ID scope so the two can match.
    if (ImGui::GetCurrentContext()->NavId == question->GetID("No")) focusOnNo = true;
}

TEST_F(SaveOverALogTest, NoIsTheDefaultAnswerAndEnterGivesIt) {
    pushNameAndEnter();
    pushIdleFrames();                           // the question shows
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);  // No
    pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // the dialog cancelled
    // They are reset here because they outlive each test.
    questionShown = focusOnNo = false;
    // The game's pump is saved and put back after the save, so later code runs with it again.
    void (*gamePump)() = modalLoopPump;
    modalLoopPump = &lookAtTheQuestion;
    saveLog();
    modalLoopPump = gamePump;
    EXPECT_TRUE(questionShown);
    EXPECT_TRUE(focusOnNo);
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    EXPECT_EQ(harness::readWhole(log), "an older log");
}

TEST_F(SaveOverALogTest, YesReplacesTheOldLog) {
    pushNameAndEnter();
    // Y answers Yes, with no Enter after it.
    pushKey(SDLK_y, SDL_SCANCODE_Y);
    saveLog();
    EXPECT_EQ(errorBox.shownCount, 0) << errorBox.lastText;
    // The replaced file now holds the new recording, seen by its model end marker followed by the
    // log header.
    EXPECT_NE(harness::readWhole(log).find("MODELEND\nLog 1.3 {"), std::string::npos);
}

}  // namespace
