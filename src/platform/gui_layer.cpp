#include "platform/gui_layer.h"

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
    return true;
}

void destroyGui() {
    if (frameOpen && ImGui::GetCurrentContext()) ImGui::EndFrame();
    frameOpen = false;
    if (attached) {
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        attached = false;
    }
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

bool passEventToGui(const SDL_Event& event) {
    return attached && ImGui_ImplSDL2_ProcessEvent(&event);
}

void beginGuiFrame() {
    if (!attached || frameOpen) return;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    frameOpen = true;
}

bool guiFrameOpen() { return frameOpen; }

void endGuiFrame(bool draw) {
    if (!attached || !frameOpen) return;
    frameOpen = false;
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

void (*modalLoopPump)() = nullptr;

ModalResult runModalGui(SDL_Window* window, const ModalGui& dialog) {
    if (!attached || !window || !dialog.draw) return ModalResult::cancelled;
    bool resumeFrame = frameOpen;
    endGuiFrame(false);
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
        beginGuiFrame();
        result = dialog.draw(dialog.context);
        endGuiFrame(true);
        SDL_GL_SwapWindow(window);
    }
    if (handBack) SDL_PushEvent(&closing);
    if (resumeFrame) beginGuiFrame();
    return result;
}
