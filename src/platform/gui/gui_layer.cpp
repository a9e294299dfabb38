#include "platform/gui/gui_layer.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <cstring>

#include "common/number_convert.h"

namespace {
bool attached = false;
bool frameOpen = false;
SDL_Window* attachedWindow = nullptr;
// The window of the layer that held the focus when a modal dialog began
// (null: none, the game's own window had it), given the focus again at the
// end of the first frame after the dialog: the layer's windows not drawn
// while the dialog ran take the focus when they are drawn again.
ImGuiWindow* focusAfterModal = nullptr;
bool focusAfterModalDue = false;
// Likewise a menu of the menu bar, once closed, gives the focus back to the
// window that had it before (the layer would give it to the top-most of its
// windows): the window of the layer holding the focus while no menu was open.
ImGuiWindow* focusOutsideMenus = nullptr;
bool menuWasOpen = false;

// The layer's input queue: keys, text and buttons in the order they came,
// and the commands of a dialog's key table among them (an entry with a
// command holds no event).
struct QueuedInput {
    SDL_Event event;
    int command;
};
constexpr int inputQueueCapacity = 512;
QueuedInput inputQueue[inputQueueCapacity];
int queueStart = 0;
int queueCount = 0;
// The command at the head of the queue has had a frame that took every
// event before it.
bool commandDue = false;

// What the current frame has taken so far, to tell which event it could not
// see apart from them.
struct FrameIntake {
    bool keyChanged[SDL_NUM_SCANCODES];
    bool buttonPressed[8];
    bool anyButtonPressed;
    bool editingKeyPressed;  // a key that text typed after it must not overtake
    bool modifiersFixed;     // a key was taken with these modifiers
    Uint16 modifiers;
};
FrameIntake intake;

constexpr Uint16 heldModifiers = KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI;

bool queuesForGui(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    case SDL_MOUSEMOTION: return event.motion.which != SDL_TOUCH_MOUSEID;
    default: return false;
    }
}

// Where the pointer is, as its events in the queue put it; the layer sees
// it there, in order with the buttons, whether or not the desktop reports
// the pointer over the window.
bool pointerKnown = false;
ImVec2 pointer;

bool isModifierKey(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

// A key press that a text field acts on: anything but a character typed
// without Ctrl, Alt or the system key (its text does the typing).
bool editsText(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || isModifierKey(event.key.keysym.scancode)) return false;
    SDL_Keycode sym = event.key.keysym.sym;
    bool character = sym >= 32 && sym < 127;
    return !character || (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
}

// True when the current frame can take the event after what it took.
bool frameCanTake(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Scancode key = event.key.keysym.scancode;
        if (key < 0 || key >= SDL_NUM_SCANCODES) return true;
        if (intake.keyChanged[key]) return false;
        Uint16 modifiers = event.key.keysym.mod & heldModifiers;
        return !intake.modifiersFixed || modifiers == intake.modifiers;
    }
    case SDL_TEXTINPUT: return !intake.editingKeyPressed;
    case SDL_MOUSEBUTTONDOWN: return event.button.button >= 8 || !intake.buttonPressed[event.button.button];
    // A press is where it happened, for its whole frame.
    case SDL_MOUSEMOTION: return !intake.anyButtonPressed;
    default: return true;
    }
}

// Left and Right taken for the open menu in this frame: the menu bar moves
// to the menu beside it (the layer's own keyboard moves in a menu bar do not
// carry a move from one menu to the next).
int menuMove = 0;
// A menu was open when the frame began taking its input.
bool menuOpenForIntake = false;

bool movesBetweenMenus(const SDL_Event& event) {
    if (!menuOpenForIntake || (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)) return false;
    const SDL_Scancode key = event.key.keysym.scancode;
    return key == SDL_SCANCODE_LEFT || key == SDL_SCANCODE_RIGHT;
}

void applyToGui(const SDL_Event& event) {
    if (movesBetweenMenus(event)) {
        if (event.type == SDL_KEYDOWN) menuMove += event.key.keysym.scancode == SDL_SCANCODE_RIGHT ? 1 : -1;
        intake.keyChanged[event.key.keysym.scancode] = true;
        return;
    }
    if (menuOpenForIntake && (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
        (event.key.keysym.scancode == SDL_SCANCODE_RETURN || event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
        // In a menu Enter chooses the item, which the layer's keyboard moves
        // do with Space.
        SDL_Event chosen = event;
        chosen.key.keysym.scancode = SDL_SCANCODE_SPACE;
        ImGui_ImplSDL2_ProcessEvent(&chosen);
    } else {
        ImGui_ImplSDL2_ProcessEvent(&event);
    }
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Scancode key = event.key.keysym.scancode;
        if (key < 0 || key >= SDL_NUM_SCANCODES) break;
        // The modifiers as they were with this key, not as they are by now.
        Uint16 modifiers = event.key.keysym.mod & heldModifiers;
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = (modifiers & KMOD_CTRL) != 0;
        io.KeyShift = (modifiers & KMOD_SHIFT) != 0;
        io.KeyAlt = (modifiers & KMOD_ALT) != 0;
        io.KeySuper = (modifiers & KMOD_GUI) != 0;
        intake.keyChanged[key] = true;
        if (!isModifierKey(key)) {
            intake.modifiersFixed = true;
            intake.modifiers = modifiers;
        }
        if (editsText(event)) intake.editingKeyPressed = true;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button < 8) intake.buttonPressed[event.button.button] = true;
        intake.anyButtonPressed = true;
        [[fallthrough]];
    case SDL_MOUSEBUTTONUP:
        pointer = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        pointerKnown = true;
        break;
    case SDL_MOUSEMOTION:
        pointer = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        pointerKnown = true;
        break;
    default: break;
    }
}

void dropHead() {
    queueStart = (queueStart + 1) % inputQueueCapacity;
    --queueCount;
}

// The frame's share of the queue, before the frame begins.
void takeQueuedInput() {
    intake = FrameIntake{};
    while (queueCount > 0) {
        const QueuedInput& head = inputQueue[queueStart];
        if (head.command != 0) {
            commandDue = true;
            return;
        }
        if (!frameCanTake(head.event)) return;
        applyToGui(head.event);
        dropHead();
    }
}

void clearInputQueue() {
    queueStart = 0;
    queueCount = 0;
    commandDue = false;
    pointerKnown = false;
}

bool (*backdrop)(void* context) = nullptr;
void* backdropContext = nullptr;

void (*commandSink)(int command, void* context) = nullptr;
void* commandSinkContext = nullptr;

void sendCommand(int command) {
    if (command != 0 && commandSink != nullptr) commandSink(command, commandSinkContext);
}

void pushQueued(const SDL_Event* event, int command) {
    // No frame has come for a long while: the oldest entry goes ahead of its
    // turn rather than anything be lost. A command there goes out once the
    // new entry is in (it comes after the command all the same).
    int overdue = 0;
    if (queueCount == inputQueueCapacity) {
        const QueuedInput& head = inputQueue[queueStart];
        if (head.command != 0) {
            overdue = head.command;
            commandDue = false;
        } else {
            applyToGui(head.event);
        }
        dropHead();
    }
    QueuedInput& entry = inputQueue[(queueStart + queueCount) % inputQueueCapacity];
    entry.event = event ? *event : SDL_Event{};
    entry.command = command;
    ++queueCount;
    sendCommand(overdue);
}

// The menu bar's window and the menus that open from it belong to the main
// window, not to a dialog.
bool belongsToMenuBar(const ImGuiWindow* window) {
    for (; window; window = window->ParentWindow) {
        if (window->Name && std::strcmp(window->Name, "##MainMenuBar") == 0) return true;
    }
    return false;
}

bool changesGuiInput(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_MOUSEBUTTONDOWN ||
           event.type == SDL_MOUSEBUTTONUP;
}

// The window is to be closed: the modal loop hands the event back.
bool closesWindow(const SDL_Event& event, SDL_Window* window) {
    if (event.type == SDL_QUIT) return true;
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
           event.window.windowID == SDL_GetWindowID(window);
}
}  // namespace

bool createGuiContext() {
    if (ImGui::GetCurrentContext()) return true;
    if (!ImGui::CreateContext()) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.Fonts->AddFontDefault();
    return true;
}

int menuBarHeight() {
    // The font's size is known from its configuration before the atlas is
    // built (the font itself gets it only then).
    if (!ImGui::GetCurrentContext() || ImGui::GetIO().Fonts->ConfigData.empty()) return 0;
    float fontSize = ImGui::GetIO().Fonts->ConfigData[0].SizePixels;
    return toInt(fontSize + 2.0f * ImGui::GetStyle().FramePadding.y);
}

bool attachGui(SDL_Window* window, SDL_GLContext context) {
    if (!ImGui::GetCurrentContext()) return false;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context)) return false;
    if (!ImGui_ImplOpenGL2_Init()) {
        ImGui_ImplSDL2_Shutdown();
        return false;
    }
    attached = true;
    attachedWindow = window;
    return true;
}

void destroyGui() {
    if (frameOpen && ImGui::GetCurrentContext()) ImGui::EndFrame();
    frameOpen = false;
    if (attached) {
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        attached = false;
        attachedWindow = nullptr;
    }
    clearInputQueue();
    setGuiCommandSink(nullptr, nullptr);
    setModalBackdrop(nullptr, nullptr);
    focusAfterModal = nullptr;
    focusAfterModalDue = false;
    focusOutsideMenus = nullptr;
    menuWasOpen = false;
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

bool passEventToGui(const SDL_Event& event) {
    if (!attached) return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) pointerKnown = false;
    if (!queuesForGui(event)) return ImGui_ImplSDL2_ProcessEvent(&event);
    pushQueued(&event, 0);
    return true;
}

bool guiInputPending() {
    // Releases and moves change nothing a command could read; a command
    // already waiting keeps the ones after it in line.
    for (int i = 0; i < queueCount; ++i) {
        const QueuedInput& entry = inputQueue[(queueStart + i) % inputQueueCapacity];
        const Uint32 type = entry.event.type;
        if (entry.command != 0 || (type != SDL_KEYUP && type != SDL_MOUSEMOTION && type != SDL_MOUSEBUTTONUP)) {
            return true;
        }
    }
    return false;
}

void setModalBackdrop(bool (*draw)(void* context), void* context) {
    backdrop = draw;
    backdropContext = context;
}

void setGuiCommandSink(void (*sink)(int command, void* context), void* context) {
    commandSink = sink;
    commandSinkContext = context;
}

void queueGuiCommand(int command) {
    if (command != 0) pushQueued(nullptr, command);
}

int takeDueGuiCommand() {
    if (!commandDue || queueCount == 0 || inputQueue[queueStart].command == 0) {
        commandDue = false;
        return 0;
    }
    int command = inputQueue[queueStart].command;
    dropHead();
    commandDue = queueCount > 0 && inputQueue[queueStart].command != 0;
    return command;
}

void beginGuiFrame() {
    if (!attached || frameOpen) return;
    // The keyboard moves through a menu only while one is open; otherwise
    // the arrows, Space and Enter are the game's and the dialogs' own.
    ImGuiIO& io = ImGui::GetIO();
    menuOpenForIntake = guiMenuOpen();
    if (menuOpenForIntake) {
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    }
    menuMove = 0;
    takeQueuedInput();
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (pointerKnown) io.MousePos = pointer;
    ImGui::NewFrame();
    frameOpen = true;
}

bool guiFrameOpen() { return frameOpen; }

void endGuiFrame(bool draw) {
    if (!attached || !frameOpen) return;
    frameOpen = false;
    if (focusAfterModalDue) {
        focusAfterModalDue = false;
        ImGui::FocusWindow(focusAfterModal);
    }
    const bool menuOpen = guiMenuOpen();
    ImGuiWindow* focused = ImGui::GetCurrentContext()->NavWindow;
    if (!menuOpen && menuWasOpen) {
        ImGui::FocusWindow(focusOutsideMenus);
    } else if (!menuOpen && !belongsToMenuBar(focused)) {
        focusOutsideMenus = focused;
    }
    menuWasOpen = menuOpen;
    // Text input (and with it any input method) is on only while a text
    // field of the layer wants it: otherwise letters are the game's keys.
    bool wantsText = ImGui::GetIO().WantTextInput;
    if (wantsText != (SDL_IsTextInputActive() == SDL_TRUE)) {
        if (wantsText) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
    if (!draw) {
        ImGui::EndFrame();
        return;
    }
    ImGui::Render();
    // The layer's renderer sets most of its state, but not these.
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_ALPHA_TEST);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

bool guiDialogHasFocus() {
    if (!attached) return false;
    const ImGuiWindow* focused = ImGui::GetCurrentContext()->NavWindow;
    // The layer's own stand-in window of a frame with nothing in it is no dialog.
    return focused && !focused->IsFallbackWindow && !belongsToMenuBar(focused);
}

bool guiMenuOpen() {
    if (!attached) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiPopupData& popup : g.OpenPopupStack) {
        if (belongsToMenuBar(popup.Window)) return true;
    }
    return false;
}

SDL_Window* guiWindow() { return attachedWindow; }

int takeMenuMove() {
    const int move = menuMove;
    menuMove = 0;
    return move;
}

void (*modalLoopPump)() = nullptr;

ModalResult runModalGui(SDL_Window* window, const ModalGui& dialog) {
    if (!attached || !window || !dialog.draw) return ModalResult::cancelled;
    bool resumeFrame = frameOpen;
    endGuiFrame(false);
    // As a desktop's modal box does, the dialog gives the focus back to the
    // window that had it.
    ImGuiWindow* focusedBefore = ImGui::GetCurrentContext()->NavWindow;
    // A dialog needs the pointer, also where the game hides it (full
    // screen); hidden again after, where it was.
    const int pointerShown = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    ModalResult result = ModalResult::running;
    bool handBack = false;
    SDL_Event closing{};
    while (result == ModalResult::running) {
        if (modalLoopPump != nullptr) modalLoopPump();
        SDL_Event event;
        // Wait for the player, but not longer than a frame of a blinking caret.
        bool taken = SDL_WaitEventTimeout(&event, 16) != 0;
        while (taken) {
            if (closesWindow(event, window)) {
                closing = event;
                handBack = true;
                result = ModalResult::cancelled;
                break;
            }
            bool takenByDialog = dialog.takeEvent && dialog.takeEvent(event, dialog.context);
            if (!takenByDialog) passEventToGui(event);
            // The layer sees only each frame's state of the keys and buttons:
            // a press and its release must not meet in one frame, or the
            // press is lost.
            if (!takenByDialog && changesGuiInput(event)) break;
            taken = SDL_PollEvent(&event) != 0;
        }
        if (result != ModalResult::running) break;

        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.16f, 0.16f, 0.18f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (backdrop != nullptr) backdrop(backdropContext);
        glViewport(0, 0, width, height);
        beginGuiFrame();
        result = dialog.draw(dialog.context);
        endGuiFrame(true);
        SDL_GL_SwapWindow(window);
    }
    if (pointerShown == SDL_DISABLE) SDL_ShowCursor(SDL_DISABLE);
    if (handBack) SDL_PushEvent(&closing);
    focusAfterModal = focusedBefore;
    focusAfterModalDue = true;
    if (resumeFrame) beginGuiFrame();
    return result;
}
