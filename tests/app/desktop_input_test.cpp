// The game as a player meets it at the desktop, driven through the real
// message loop by scripted events on the headless window: an open menu owns
// the keyboard, keys typed at full speed reach the Network dialog whole and
// in order at any frame rate, a modal dialog opened from a window of the
// menu layer leaves that window's frame intact, a key held through a
// dialog or a menu that took the keyboard is held after it, the error box
// is the layer's own, and the Regulation menu shows the rules from the start.

#include <SDL.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include "app/game_settings.h"
#include "app/menu_marks.h"
#include "app/menu_requests.h"
#include "app/network_dialog_window.h"
#include "common/regulation_flags.h"
#include "harness/game_harness.h"
#include "model/model_variables.h"
#include "net/network_dialog.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/gui_layer.h"
#include "platform/net/loopback_peer_transport.h"
#include "platform/gui/menu_bar.h"
#include "resources/main_menu.h"

namespace {

SDL_Event keyEventOf(Uint32 type, SDL_Scancode code, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

// Events in SDL's queue, as a desktop delivers them to the message loop.
void push(SDL_Event event) { SDL_PushEvent(&event); }

void pushKey(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    const SDL_Keycode sym = SDL_GetKeyFromScancode(code);
    push(keyEventOf(SDL_KEYDOWN, code, sym, mod));
    push(keyEventOf(SDL_KEYUP, code, sym, mod));
}

// Typing as a desktop reports it: each key's press, its text, its release.
void pushTyping(const char* text) {
    for (const char* c = text; *c; ++c) {
        const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        const SDL_Scancode code = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(lower));
        const Uint16 mod = lower != *c ? KMOD_LSHIFT : KMOD_NONE;
        if (mod) push(keyEventOf(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, mod));
        push(keyEventOf(SDL_KEYDOWN, code, static_cast<SDL_Keycode>(lower), mod));
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.text[0] = *c;
        push(typed);
        push(keyEventOf(SDL_KEYUP, code, static_cast<SDL_Keycode>(lower), mod));
        if (mod) push(keyEventOf(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE));
    }
}

// Ctrl held around a key, as the desktop reports the chord.
void pushChord(SDL_Scancode code) {
    push(keyEventOf(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL));
    pushKey(code, KMOD_LCTRL);
    push(keyEventOf(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE));
}

class DesktopInputTest : public GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        GameHarness::TearDown();
        gamePeerTransport = nullptr;
    }

    void pushPointer(float x, float y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = SDL_GetWindowID(app->window);
        motion.motion.x = static_cast<int>(x);
        motion.motion.y = static_cast<int>(y);
        push(motion);
    }
    // The pointer to (x, y) of the window and a click of the left button.
    void pushClick(float x, float y) {
        pushPointer(x, y);
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = SDL_GetWindowID(app->window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        event.button.x = static_cast<int>(x);
        event.button.y = static_cast<int>(y);
        push(event);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        push(event);
    }
};

// ---- An open menu owns the keyboard -------------------------------------------

TEST_F(DesktopInputTest, AnOpenMenuTakesEveryKeyAndEscClosesOnlyTheMenu) {
    ASSERT_TRUE(startGame());
    app->sendMessage(WindowMessageKind::setFocus);
    runLoopFor(100);
    // "File" starts the bar; Right moves on to "Setting".
    pushClick(12.0f, static_cast<float>(app->menuBarHeightPx()) * 0.5f);
    runLoopFor(100);
    ASSERT_TRUE(guiMenuOpen());
    EXPECT_TRUE(app->menuLoopOpen);
    pushPointer(300.0f, 300.0f);
    pushKey(SDL_SCANCODE_RIGHT);
    runLoopFor(100);
    ASSERT_TRUE(guiMenuOpen());
    // Neither an accelerator ("1" is Gravity) nor a game key (U is Init)
    // acts while the menu is open.
    const int inits = app->restartHoldFrames;
    pushKey(SDL_SCANCODE_1);
    pushKey(SDL_SCANCODE_U);
    runLoopFor(100);
    EXPECT_EQ(regulationFlags.gravity, 1);
    EXPECT_TRUE(menuItemChecked(40028));
    EXPECT_EQ(app->controls.actionDown[actionInit], 0);
    EXPECT_EQ(app->restartHoldFrames, inits);
    // Esc closes the menu, and only the menu.
    pushKey(SDL_SCANCODE_ESCAPE);
    runLoopFor(100);
    EXPECT_FALSE(guiMenuOpen());
    EXPECT_FALSE(app->menuLoopOpen);
    ASSERT_NE(app->window, nullptr) << "Esc closed the game";
    EXPECT_EQ(app->ready, 1);
    // With the menu closed the keys are the game's again.
    pushKey(SDL_SCANCODE_1);
    runLoopFor(100);
    EXPECT_EQ(regulationFlags.gravity, 0);
    pushKey(SDL_SCANCODE_ESCAPE);
    runLoopFor(100);
    EXPECT_EQ(app->window, nullptr);
}

TEST_F(DesktopInputTest, ArrowsAndEnterChooseAMenuItem) {
    ASSERT_TRUE(startGame());
    app->sendMessage(WindowMessageKind::setFocus);
    runLoopFor(100);
    // View: the third menu, opened from the keyboard with its first item
    // (View A) marked; Down moves to View B.
    ScriptedFileChooser cancels;
    app->fileChooser = &cancels;
    pushClick(12.0f, static_cast<float>(app->menuBarHeightPx()) * 0.5f);
    pushPointer(300.0f, 300.0f);
    runLoopFor(100);
    pushKey(SDL_SCANCODE_RIGHT);
    runLoopFor(100);
    pushKey(SDL_SCANCODE_RIGHT);
    runLoopFor(100);
    pushKey(SDL_SCANCODE_DOWN);
    runLoopFor(100);
    pushKey(SDL_SCANCODE_RETURN);
    runLoopFor(200);
    EXPECT_FALSE(guiMenuOpen());
    EXPECT_TRUE(menuItemChecked(40032));  // View B
    ASSERT_NE(app->window, nullptr);
}

// ---- Typing into the Network dialog ---------------------------------------------

struct FrameRateCase {
    const char* name;
    int frameIntervalMs;
};

class NetworkTypingTest : public DesktopInputTest, public ::testing::WithParamInterface<FrameRateCase> {
protected:
    void SetUp() override {
        DesktopInputTest::SetUp();
        gamePeerTransport = &transport;
        ASSERT_TRUE(startGame()) << errorBox.lastText;
        app->frameIntervalMs = GetParam().frameIntervalMs;
        app->networkDialogShown = 1;
        runLoopFor(500);
        ASSERT_NE(networkDialog, nullptr);
    }
    // Hosting: the chat input takes typing from then on.
    void host() {
        networkDialogProc(networkDialog, dialogCommand, ctlStart);
        runLoopFor(1500);
        ASSERT_FALSE(networkDialog->inputReadOnly) << networkDialog->status;
    }
    // The second row of the dialog's fixed layout: "Session" and its
    // field, "User" and its field (each 200 pixels wide), the Color button.
    float secondRowMiddle() {
        const ImGuiStyle& style = ImGui::GetStyle();
        return networkWindowY + ImGui::GetFontSize() + 2.0f * style.FramePadding.y + style.WindowPadding.y +
               ImGui::GetFrameHeight() + style.ItemSpacing.y + ImGui::GetFrameHeight() * 0.5f;
    }
    float userFieldLeft() {
        const ImGuiStyle& style = ImGui::GetStyle();
        return networkWindowX + style.WindowPadding.x + ImGui::CalcTextSize("Session").x + style.ItemSpacing.x +
               200.0f + style.ItemSpacing.x + ImGui::CalcTextSize("User").x + style.ItemSpacing.x;
    }
    void clickUserField() {
        pushClick(userFieldLeft() + 150.0f, secondRowMiddle());
        runLoopFor(500);
    }
    void clickColorButton() {
        const ImGuiStyle& style = ImGui::GetStyle();
        pushClick(userFieldLeft() + 200.0f + style.ItemSpacing.x + style.FramePadding.x + 8.0f, secondRowMiddle());
    }

    LoopbackPeerTransport transport{network};
};

TEST_P(NetworkTypingTest, BackSpaceAndCtrlATypedAtFullSpeedReachTheUserField) {
    clickUserField();
    ASSERT_STREQ(networkDialog->userText, gameSettings.playerName);
    // All of it in the queue at once: faster than any frame.
    pushKey(SDL_SCANCODE_END);
    pushTyping("Zed");
    pushKey(SDL_SCANCODE_BACKSPACE);
    pushKey(SDL_SCANCODE_BACKSPACE);
    pushTyping("ach");
    runLoopFor(3000);
    EXPECT_STREQ(networkDialog->userText, (std::string(gameSettings.playerName) + "Zach").c_str());
    pushChord(SDL_SCANCODE_A);
    pushTyping("Ann");
    runLoopFor(3000);
    EXPECT_STREQ(networkDialog->userText, "Ann");
}

// The pane holds a line that ends in exactly this text after the name.
bool paneHasLine(const std::string& pane, const std::string& text) {
    const std::string said = ">" + text;
    for (size_t at = pane.find(said); at != std::string::npos; at = pane.find(said, at + 1)) {
        const size_t end = at + said.size();
        if (end < pane.size() && (pane[end] == '\r' || pane[end] == '\n')) return true;
    }
    return false;
}

TEST_P(NetworkTypingTest, EnterSendsTheChatLineAsTyped) {
    host();
    // Line after line, each typed right after the Enter of the one before.
    const char* const lines[] = {"hello from Ann", "x", "two words"};
    for (const char* line : lines) {
        pushTyping(line);
        pushKey(SDL_SCANCODE_RETURN);
    }
    runLoopFor(6000);
    for (const char* line : lines) {
        EXPECT_TRUE(paneHasLine(networkDialog->chatPane, line)) << ::testing::PrintToString(std::string(networkDialog->chatPane));
    }
    EXPECT_STREQ(networkDialog->inputText, "");
}

TEST_P(NetworkTypingTest, EnterSendsOnlyFromTheChatInput) {
    host();
    pushTyping("kept by Ann");
    runLoopFor(2000);
    ASSERT_STREQ(networkDialog->inputText, "kept by Ann");
    // Enter with the focus on another field of the dialog sends nothing.
    clickUserField();
    pushKey(SDL_SCANCODE_RETURN);
    runLoopFor(1000);
    EXPECT_FALSE(paneHasLine(networkDialog->chatPane, "kept by Ann"));
    EXPECT_STREQ(networkDialog->inputText, "kept by Ann");
}

TEST_P(NetworkTypingTest, AfterTabAClickGivesTheDialogTheKeysAgain) {
    // Tab hands the keys to the game every time; a click into the dialog
    // takes them back, and the typing is the dialog's.
    for (int round = 0; round < 2; ++round) {
        clickUserField();
        ASSERT_TRUE(guiDialogHasFocus()) << "round " << round;
        pushKey(SDL_SCANCODE_TAB);
        runLoopFor(500);
        ASSERT_FALSE(guiDialogHasFocus()) << "round " << round;
    }
    clickUserField();
    EXPECT_TRUE(guiDialogHasFocus());
    pushKey(SDL_SCANCODE_END);
    pushTyping("Zed");
    runLoopFor(1500);
    EXPECT_STREQ(networkDialog->userText, (std::string(gameSettings.playerName) + "Zed").c_str());
}

// The key that ends the colour chooser, pressed once its own loop runs.
SDL_Scancode chooserKey = SDL_SCANCODE_UNKNOWN;
int chooserPasses = 0;
void (*gamePump)() = nullptr;
void answerChooser() {
    if (++chooserPasses == 3) pushKey(chooserKey);
    if (gamePump) gamePump();
}

TEST_P(NetworkTypingTest, TheColourChooserOpensFromTheDialogAndTheDialogGoesOn) {
    clickUserField();
    pushChord(SDL_SCANCODE_A);
    pushTyping("Pilot#FF0000");
    runLoopFor(3000);
    ASSERT_STREQ(networkDialog->userText, "Pilot#FF0000");
    gamePump = modalLoopPump;
    modalLoopPump = &answerChooser;
    // Enter keeps the chosen colour (the start one here), Esc cancels.
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE}) {
        chooserKey = key;
        chooserPasses = 0;
        clickColorButton();
        runLoopFor(500);
        EXPECT_GE(chooserPasses, 3) << "the chooser did not open";
        EXPECT_STREQ(networkDialog->userText, "Pilot#FF0000");
        ASSERT_NE(app->window, nullptr);
        EXPECT_TRUE(guiDialogHasFocus()) << "the chooser took the keys from the dialog";
    }
    modalLoopPump = gamePump;
    // The dialog goes on: it still takes typing.
    clickUserField();
    pushKey(SDL_SCANCODE_END);
    pushKey(SDL_SCANCODE_BACKSPACE);
    runLoopFor(1000);
    EXPECT_STREQ(networkDialog->userText, "Pilot#FF000");
}

TEST_P(NetworkTypingTest, NoKeyIsLostWhenTheQueueFillsBehindEnter) {
    host();
    // Enter waits in the layer's queue behind the line; the pointer's moves
    // that follow, with no frame between them, fill the queue up.
    pushTyping("first");
    pushKey(SDL_SCANCODE_RETURN);
    for (int i = 0; i < 600; ++i) pushPointer(300.0f + static_cast<float>(i % 50), 300.0f);
    pushTyping("tail");
    runLoopFor(3000);
    const bool sent = paneHasLine(networkDialog->chatPane, "first");
    EXPECT_STREQ(networkDialog->inputText, sent ? "tail" : "firsttail");
}

// A menu or a modal dialog gives the focus back to whoever had it: the
// dialog, or after Tab the game.
TEST_P(NetworkTypingTest, AMenuOrAModalDialogLeavesTheKeysWhereTheyWere) {
    const float menuBarMiddle = static_cast<float>(app->menuBarHeightPx()) * 0.5f;
    for (bool dialogHasKeys : {true, false}) {
        if (!dialogHasKeys) pushKey(SDL_SCANCODE_TAB);
        runLoopFor(500);
        ASSERT_EQ(guiDialogHasFocus(), dialogHasKeys);
        pushClick(12.0f, menuBarMiddle);  // File
        runLoopFor(300);
        ASSERT_TRUE(guiMenuOpen());
        pushKey(SDL_SCANCODE_ESCAPE);
        runLoopFor(300);
        ASSERT_FALSE(guiMenuOpen());
        EXPECT_EQ(guiDialogHasFocus(), dialogHasKeys);
    }
    gamePump = modalLoopPump;
    modalLoopPump = &answerChooser;
    chooserKey = SDL_SCANCODE_ESCAPE;
    chooserPasses = 0;
    app->menuRequests.openGame = 1;
    runLoopFor(500);
    modalLoopPump = gamePump;
    ASSERT_GE(chooserPasses, 3);
    EXPECT_FALSE(guiDialogHasFocus());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, NetworkTypingTest,
                         ::testing::Values(FrameRateCase{"At30Fps", 33}, FrameRateCase{"At15Fps", 66}),
                         [](const ::testing::TestParamInfo<FrameRateCase>& info) { return std::string(info.param.name); });

// ---- Held keys after the controls are cleared --------------------------------

float engine() { return variableTable[findVariable("ENGINE")].value; }

TEST_F(DesktopInputTest, AKeyHeldThroughAHeldResetDrivesOnAfterIt) {
    ASSERT_TRUE(startGame());
    press(SDL_SCANCODE_UP);
    frames(3);
    ASSERT_GT(engine(), 0.0f);
    hold(SDL_SCANCODE_R, 5);
    frames(3);
    EXPECT_EQ(app->controls.keyDown[0], 1);
    EXPECT_GT(engine(), 0.0f) << "Up, still held, reads as released";
    release(SDL_SCANCODE_UP);
    frames(3);
    EXPECT_EQ(app->controls.keyDown[0], 0);
}

TEST_F(DesktopInputTest, AKeyPressedInTheFirstFrameAfterADialogIsHeld) {
    ASSERT_TRUE(startGame());
    ScriptedFileChooser cancels;
    app->fileChooser = &cancels;
    app->menuRequests.openGame = 1;
    frames(1);
    ASSERT_EQ(cancels.askedCount, 1);
    // The first poll after the dialog is thrown away, the press with it.
    press(SDL_SCANCODE_UP);
    frames(1);
    frames(3);
    EXPECT_EQ(app->controls.keyDown[0], 1);
    EXPECT_GT(engine(), 0.0f);
    EXPECT_EQ(app->controls.keyPressed[0], 0);  // held, not pressed again
}

// ---- Held keys through a dialog or a menu that takes the keyboard -----------------

class HeldKeyTest : public DesktopInputTest {
protected:
    void SetUp() override {
        DesktopInputTest::SetUp();
        ASSERT_TRUE(startGame());
        // The desktop gives the window the keyboard.
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        focus.window.windowID = SDL_GetWindowID(app->window);
        push(focus);
        app->sendMessage(WindowMessageKind::setFocus);
        runLoopFor(100);
        queueKey(SDL_SCANCODE_UP, true);
        runLoopFor(300);
        ASSERT_EQ(app->controls.keyDown[0], 1);
        ASSERT_GT(engine(), 0.0f);
    }
};

TEST_F(HeldKeyTest, AKeyHeldThroughTheFileChooserDrivesOnAfterIt) {
    // The game's own chooser, a modal dialog of the layer that takes the
    // keyboard; Esc cancels it.
    gamePump = modalLoopPump;
    modalLoopPump = &answerChooser;
    chooserKey = SDL_SCANCODE_ESCAPE;
    chooserPasses = 0;
    pushChord(SDL_SCANCODE_G);  // File -> Open Game
    runLoopFor(500);
    modalLoopPump = gamePump;
    ASSERT_GE(chooserPasses, 3) << "the chooser did not open";
    runLoopFor(300);
    EXPECT_EQ(app->controls.keyDown[0], 1) << "Up, still held, reads as released";
    EXPECT_GT(engine(), 0.0f);
    queueKey(SDL_SCANCODE_UP, false);
    runLoopFor(300);
    EXPECT_EQ(app->controls.keyDown[0], 0);
}

TEST_F(HeldKeyTest, AKeyHeldThroughAMenuDrivesOnAfterIt) {
    pushClick(12.0f, static_cast<float>(app->menuBarHeightPx()) * 0.5f);
    runLoopFor(200);
    ASSERT_TRUE(guiMenuOpen());
    pushKey(SDL_SCANCODE_ESCAPE);
    runLoopFor(300);
    ASSERT_FALSE(guiMenuOpen());
    EXPECT_EQ(app->controls.keyDown[0], 1) << "Up, still held, reads as released";
    EXPECT_GT(engine(), 0.0f);
}

// ---- The error box ----------------------------------------------------------------

// The program's box, with a note of what it was asked to show and answered.
class NotedGuiBox final : public ErrorBox {
public:
    void showError(SDL_Window* owner, const char* caption, const char* text) override {
        showMessage(owner, caption, text, MessageIcon::stop, MessageButtons::ok);
    }
    MessageAnswer showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                              MessageButtons buttons) override {
        ++shown;
        lastText = text;
        lastIcon = icon;
        lastAnswer = box.showMessage(owner, caption, text, icon, buttons);
        return lastAnswer;
    }
    GuiErrorBox box;
    int shown = 0;
    std::string lastText;
    MessageIcon lastIcon = MessageIcon::warning;
    MessageAnswer lastAnswer = MessageAnswer::cancel;
};

// The key that answers a box, pressed while it is up; whether it was up.
SDL_Scancode boxKey = SDL_SCANCODE_RETURN;
int boxPasses = 0;
bool boxDrawn = false;
void answerBox() {
    ++boxPasses;
    ImGuiWindow* box = ImGui::FindWindowByName("###messageBox");
    if (box != nullptr && box->Active) boxDrawn = true;
    if (boxPasses == 3) pushKey(boxKey);
}

class ErrorBoxTest : public DesktopInputTest {
protected:
    void SetUp() override {
        DesktopInputTest::SetUp();
        app = std::make_unique<GameApp>(box, clock, settings, (root / "quorvellans").c_str());
        app->midiDevice = &midi;
        boxPasses = 0;
        boxDrawn = false;
    }
    NotedGuiBox box;
};

TEST_F(ErrorBoxTest, ABadModelShowsItsErrorInTheLayersBoxAndTheGameGoesOnAfterOk) {
    ASSERT_TRUE(startGame());
    app->sendMessage(WindowMessageKind::setFocus);
    const int chips = chipTableCount;
    harness::writeWhole(data() / "Bad.txt", "Val\n{\n}\nKey\n{\n}\nBody {\n\tCore() {\n\t\tN:Chip(color=#FF0000 {}\n\t}\n}\n");
    ScriptedFileChooser chooser;
    chooser.addAnswer((data() / "Bad.txt").c_str());
    app->fileChooser = &chooser;
    void (*gamePump)() = modalLoopPump;
    modalLoopPump = &answerBox;
    pushChord(SDL_SCANCODE_O);  // File -> Open Chips
    runLoopFor(300);
    modalLoopPump = gamePump;
    ASSERT_EQ(box.shown, 1);
    EXPECT_EQ(box.lastText.rfind("Error at line 9.  ", 0), 0u) << box.lastText;
    EXPECT_EQ(box.lastIcon, MessageIcon::stop);
    EXPECT_TRUE(boxDrawn);
    EXPECT_EQ(box.lastAnswer, MessageAnswer::ok);
    // The old model runs on.
    const int ticks = app->systemTickCounter;
    runLoopFor(300);
    ASSERT_NE(app->window, nullptr);
    EXPECT_GT(app->systemTickCounter, ticks);
    EXPECT_EQ(chipTableCount, chips);
}

TEST_F(ErrorBoxTest, EscIsCancelWhereTheBoxHasOneAndOkWhereItHasNot) {
    ASSERT_TRUE(startGame());
    struct Case {
        MessageButtons buttons;
        SDL_Scancode key;
        MessageAnswer answer;
    };
    const Case cases[] = {
        {MessageButtons::ok, SDL_SCANCODE_RETURN, MessageAnswer::ok},
        {MessageButtons::ok, SDL_SCANCODE_ESCAPE, MessageAnswer::ok},
        {MessageButtons::okCancel, SDL_SCANCODE_RETURN, MessageAnswer::ok},
        {MessageButtons::okCancel, SDL_SCANCODE_ESCAPE, MessageAnswer::cancel},
    };
    void (*gamePump)() = modalLoopPump;
    modalLoopPump = &answerBox;
    for (const Case& c : cases) {
        boxKey = c.key;
        boxPasses = 0;
        boxDrawn = false;
        EXPECT_EQ(box.showMessage(nullptr, "Quorvellans Network", "It failed.", MessageIcon::warning, c.buttons),
                  c.answer);
        EXPECT_TRUE(boxDrawn);
    }
    modalLoopPump = gamePump;
    boxKey = SDL_SCANCODE_RETURN;
}

TEST(GuiErrorBoxAlone, WithoutTheLayerTheMessageStillReachesTheStandardError) {
    GuiErrorBox box;
    ::testing::internal::CaptureStderr();
    box.showError(nullptr, "Error", "No layer yet.");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("No layer yet."), std::string::npos);
}

// Without the layer and without a display no box asks the player: a question
// then answers as its way out does (Cancel where there is one).
TEST(GuiErrorBoxAlone, WithoutAnyBoxAQuestionIsNotTakenAsOk) {
    const char* const displays[] = {"DISPLAY", "WAYLAND_DISPLAY"};
    std::string kept[2];
    bool had[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (const char* value = std::getenv(displays[i])) {
            had[i] = true;
            kept[i] = value;
        }
        unsetenv(displays[i]);
    }
    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        MessageAnswer answer;
    };
    const Case cases[] = {
        {MessageIcon::stop, MessageButtons::ok, MessageAnswer::ok},
        {MessageIcon::warning, MessageButtons::ok, MessageAnswer::ok},
        {MessageIcon::warning, MessageButtons::okCancel, MessageAnswer::cancel},
    };
    GuiErrorBox box;
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(box.showMessage(nullptr, "Save Log", "Replace it?", c.icon, c.buttons), c.answer);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("Save Log: Replace it?"), std::string::npos);
    }
    for (int i = 0; i < 2; ++i) {
        if (had[i]) setenv(displays[i], kept[i].c_str(), 1);
    }
}

// ---- The rules at start-up --------------------------------------------------------

TEST_F(DesktopInputTest, TheRegulationMenuShowsEveryRuleFromTheStart) {
    ASSERT_TRUE(startGame());
    for (int i = 0; i < mainMenu.popups[3].itemCount; ++i) {
        const MenuItem& item = mainMenu.popups[3].items[i];
        EXPECT_TRUE(menuItemChecked(item.command)) << item.caption;
    }
}

// ---- The menu names the keys the player presses ------------------------------------

// With the game's window open, SDL knows the keyboard's layout (the offscreen
// display's is the US one): the Log menu's keys are named from it.
TEST_F(DesktopInputTest, TheMenusKeysAreNamedByTheKeyboardsLayout) {
    ASSERT_TRUE(startGame());
    struct Case {
        int command;
        const char* text;  // null: the menu's own text
    };
    const Case cases[] = {
        {40041, "'"}, {40042, ";"}, {40040, "]"}, {40014, "Ctrl+O"}, {40028, "1"},
        {40030, nullptr}, {40006, nullptr}, {40151, nullptr}, {40127, nullptr},
    };
    for (const Case& c : cases) {
        char text[32] = "";
        EXPECT_EQ(mainMenuShortcutText(c.command, text, sizeof text), c.text != nullptr) << c.command;
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.command;
        }
    }
}

}  // namespace
