#include "app/network_dialog_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "net/network_dialog.h"

namespace {

constexpr ImU32 eventLogGreen = IM_COL32(0, 255, 0, 255);
constexpr float listWidth = 300.0f;
constexpr float paneHeight = 120.0f;

ImU32 opaque(uint32_t rgb) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

// The controls' commands of one frame of the window, run after its End: a
// command may open a modal dialog (the colour chooser, a warning box),
// which ends the layer's frame and must not find the window still open.
constexpr int pendingCommandCapacity = 8;
int pendingCommands[pendingCommandCapacity];
int pendingCommandCount = 0;

void command(int control) {
    if (pendingCommandCount < pendingCommandCapacity) pendingCommands[pendingCommandCount++] = control;
}

void runPendingCommands() {
    const int count = pendingCommandCount;
    pendingCommandCount = 0;
    for (int i = 0; i < count && networkDialog != nullptr; ++i) {
        networkDialogProc(networkDialog, dialogCommand, pendingCommands[i]);
    }
}

// A text field; read-only ones show their text and take no typing.
void field(const char* label, const char* id, char* text, size_t capacity, bool readOnly, float width) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(id, text, capacity, readOnly ? ImGuiInputTextFlags_ReadOnly : 0);
}

bool button(const char* caption, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(caption);
    ImGui::EndDisabled();
    return pressed;
}

void drawPlayerList(const NetworkDialog& dialog) {
    ImGui::BeginChild("players", ImVec2(listWidth, paneHeight), true, ImGuiWindowFlags_HorizontalScrollbar);
    const float h = ImGui::GetTextLineHeightWithSpacing();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < dialog.playerItemCount; ++i) {
        PlayerItemLook look{};
        if (!playerItemLook(dialog.players[i], look)) continue;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        draw->AddRectFilled(at, ImVec2(at.x + h, at.y + h), opaque(look.squareColor));
        const ImVec2 inner0(at.x + 3.0f, at.y + 3.0f);
        const ImVec2 inner1(at.x + h - 6.0f, at.y + h - 6.0f);
        if (look.squareMarker) {
            draw->AddRectFilled(inner0, inner1, opaque(static_cast<uint32_t>(look.markerColor)));
        } else {
            draw->AddCircleFilled(ImVec2((inner0.x + inner1.x) * 0.5f, (inner0.y + inner1.y) * 0.5f),
                                  (inner1.x - inner0.x) * 0.5f, opaque(static_cast<uint32_t>(look.markerColor)));
        }
        ImGui::SetCursorScreenPos(ImVec2(at.x + h + 6.0f, at.y));
        ImGui::TextUnformatted(look.label);
    }
    ImGui::EndChild();
}

// A pane that always shows its end, as the dialog's edit controls did.
void drawPane(const char* id, const char* text, float width, bool eventLog) {
    if (eventLog) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 255));
        ImGui::PushStyleColor(ImGuiCol_Text, eventLogGreen);
    }
    ImGui::BeginChild(id, ImVec2(width, paneHeight), true);
    ImGui::TextUnformatted(text);
    ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    if (eventLog) ImGui::PopStyleColor(2);
}

int lastFocus = -1;
int inputTakenSeen = 0;

}  // namespace

void forgetNetworkDialogWindow() {
    lastFocus = -1;
    inputTakenSeen = 0;
    pendingCommandCount = 0;
}

void drawNetworkDialogWindow() {
    NetworkDialog* dialog = networkDialog;
    if (dialog == nullptr || !dialog->shown) {
        lastFocus = -1;
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(networkWindowX, networkWindowY), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(networkWindowWidth, networkWindowHeight), ImGuiCond_Always);
    bool open = true;
    const bool focusNow = dialog->focus != lastFocus;
    if (focusNow && dialog->focus != 0) ImGui::SetNextWindowFocus();
    ImGui::Begin("Network", &open,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    // Tab goes back to the game, as the dialog's own key table says.
    const bool windowFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGui::PushAllowKeyboardFocus(false);

    ImGui::TextUnformatted("Online");
    ImGui::SameLine();
    ImGui::BeginDisabled(!dialog->hostRadioEnabled);
    if (ImGui::RadioButton("Host", dialog->hostChecked)) command(ctlHostRadio);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!dialog->connectRadioEnabled);
    if (ImGui::RadioButton("Connect", dialog->connectChecked)) command(ctlConnectRadio);
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, 40.0f);
    if (ImGui::Checkbox("Scenario", &dialog->scenarioChecked)) command(ctlScenario);
    ImGui::SameLine();
    if (ImGui::Checkbox("Pause", &dialog->pauseChecked)) command(ctlPause);

    field("Session", "##session", dialog->sessionText, sizeof dialog->sessionText, dialog->sessionReadOnly, 200.0f);
    ImGui::SameLine();
    field("User", "##user", dialog->userText, sizeof dialog->userText, dialog->userReadOnly, 200.0f);
    ImGui::SameLine();
    if (button("Color", dialog->colorEnabled)) command(ctlColor);

    field("Host   ", "##host", dialog->hostText, sizeof dialog->hostText, dialog->hostReadOnly, 200.0f);
    ImGui::SameLine();
    field("Port#", "##port", dialog->portText, sizeof dialog->portText, dialog->portReadOnly, 70.0f);
    ImGui::SameLine();
    ImGui::PushID("start");
    if (ImGui::Button(dialog->startCaption, ImVec2(80.0f, 0.0f))) command(ctlStart);
    ImGui::PopID();

    ImGui::TextUnformatted(dialog->status);

    drawPlayerList(*dialog);
    ImGui::SameLine();
    drawPane("eventlog", dialog->eventLogPane, 0.0f, true);

    ImGui::TextUnformatted("Chat");
    drawPane("chat", dialog->chatPane, 0.0f, false);
    if (focusNow && dialog->focus == ctlChatInput) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(networkWindowWidth - 190.0f);
    const ImGuiInputTextFlags inputFlags =
        ImGuiInputTextFlags_EnterReturnsTrue | (dialog->inputReadOnly ? ImGuiInputTextFlags_ReadOnly : 0);
    // A line sent (by Send, Enter or the dialog's key table) empties the
    // field. The field being typed in keeps a copy of its text, which would
    // show the sent line again: the copy is emptied too, and the field stays
    // active, so what is typed right after Enter lands in it. A field that
    // lost the focus (to the Send button) takes it again next frame.
    const ImGuiID inputId = ImGui::GetID("##input");
    bool refocus = false;
    if (dialog->inputTakenCount != inputTakenSeen) {
        inputTakenSeen = dialog->inputTakenCount;
        if (ImGui::GetActiveID() == inputId) {
            if (ImGuiInputTextState* state = ImGui::GetInputTextState(inputId)) state->ClearText();
        } else {
            refocus = true;
        }
    }
    bool send = ImGui::InputText("##input", dialog->inputText, sizeof dialog->inputText, inputFlags);
    ImGui::SameLine();
    send = button("Send", dialog->sendEnabled) || (send && dialog->sendEnabled);
    ImGui::SameLine();
    const bool backToGame = ImGui::SmallButton("Button4");
    ImGui::PopAllowKeyboardFocus();

    lastFocus = refocus ? -1 : dialog->focus;
    if (send) command(ctlSend);
    if (backToGame || (windowFocused && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false))) {
        command(ctlButton4);
    }
    if (dialog->focus == 0 && windowFocused) ImGui::SetWindowFocus(nullptr);
    ImGui::End();
    runPendingCommands();
    if (!open && networkDialog != nullptr) networkDialogProc(networkDialog, dialogClose, 0);
}
