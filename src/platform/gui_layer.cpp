#include "platform/gui_layer.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

namespace {
bool attached = false;
}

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
    return static_cast<int>(fontSize + 2.0f * ImGui::GetStyle().FramePadding.y);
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
    if (!attached) return;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void endGuiFrame(bool draw) {
    if (!attached) return;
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
