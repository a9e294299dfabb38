/*
 * Implements the message boxes behind the ErrorBox interface: a base fallback, SDL's own box, a
 * box drawn by the menu layer, and a recorder for tests. Each subclass's showError forwards to its
 * own showMessage with the stop icon and OK. GuiErrorBox hands runModalGui a ModalGui whose draw
 * is drawMessage and whose context is a MessageRun on its stack; drawMessage answers running until
 * a button or key settles the box. When guiWindow gives no window, GuiErrorBox uses the SDL box
 * instead. A null caption or text becomes an empty string through orEmpty.
 */
#include "platform/shell/error_box.h"

#include <SDL.h>

#include <imgui.h>

#include <cstdio>

#include "platform/gui/gui_layer.h"

namespace {

// Turns a null text into the empty string, so %s formatting and SDL's title and message fields
// never receive null.
const char* orEmpty(const char* text) { return text ? text : ""; }

// One box on the layer, while it is shown.
struct MessageRun {
    // Both texts are borrowed from showMessage's arguments and stay valid only while runModalGui
    // runs.
    const char* caption;
    const char* text;
    MessageIcon icon;
    MessageButtons buttons;
};

// Layout sizes in pixels: the icon's square, each button's width, and how far a text line runs
// before it wraps.
constexpr float iconSize = 32.0f;
constexpr float buttonWidth = 80.0f;
constexpr float textWrapWidth = 480.0f;

// Paints at the cursor with the window's draw list, then reserves the 32x32 square with Dummy so
// the layout moves past it; any icon other than stop gets the yellow triangle.
void drawIcon(MessageIcon icon) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + iconSize * 0.5f, at.y + iconSize * 0.5f);
    if (icon == MessageIcon::stop) {
        draw->AddCircleFilled(centre, iconSize * 0.5f, IM_COL32(200, 30, 30, 255));
        // The cross's arms reach 0.2 of the size from the centre: 6.4 px each way for a 32 px
        // icon.
        const float d = iconSize * 0.2f;
        draw->AddLine(ImVec2(centre.x - d, centre.y - d), ImVec2(centre.x + d, centre.y + d), IM_COL32_WHITE, 3.0f);
        draw->AddLine(ImVec2(centre.x - d, centre.y + d), ImVec2(centre.x + d, centre.y - d), IM_COL32_WHITE, 3.0f);
    } else {
        draw->AddTriangleFilled(ImVec2(centre.x, at.y + 1.0f), ImVec2(at.x + iconSize, at.y + iconSize - 2.0f),
                                ImVec2(at.x, at.y + iconSize - 2.0f), IM_COL32(240, 200, 20, 255));
        draw->AddLine(ImVec2(centre.x, at.y + iconSize * 0.35f), ImVec2(centre.x, at.y + iconSize * 0.7f),
                      IM_COL32_BLACK, 3.0f);
        draw->AddCircleFilled(ImVec2(centre.x, at.y + iconSize * 0.82f), 2.0f, IM_COL32_BLACK);
    }
    ImGui::Dummy(ImVec2(iconSize, iconSize));
}

// Repeat is off, so a held key counts only on the frame it goes down, not again on auto-repeat.
bool keyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

ModalResult drawMessage(void* context) {
    const MessageRun& run = *static_cast<const MessageRun*>(context);
    ModalResult result = ModalResult::running;
    char title[320];
    // The ###messageBox suffix fixes the ImGui id, so every caption maps to the same window;
    // snprintf cuts a caption too long for the 320-byte buffer.
    std::snprintf(title, sizeof title, "%s###messageBox", run.caption);
    // Position (pivot 0.5, 0.5) and focus are applied every frame, keeping the box centred on the
    // main viewport and in front, where it receives the keys.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowFocus();
    ImGui::Begin(title, nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove);
    drawIcon(run.icon);
    ImGui::SameLine(0.0f, 12.0f);
    // The wrap limit is 480 px past the text's start, which sits right of the icon and the 12 px
    // gap.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + textWrapWidth);
    ImGui::TextUnformatted(run.text);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const bool withCancel = run.buttons == MessageButtons::okCancel;
    // Width of the button row: with Cancel, two buttons plus the item spacing, e.g. 80 + 80 + 8 =
    // 168 with ImGui's default spacing; else 80.
    const float row = withCancel ? 2.0f * buttonWidth + ImGui::GetStyle().ItemSpacing.x : buttonWidth;
    const float left = (ImGui::GetWindowContentRegionMax().x - row) * 0.5f;
    // Only moves the cursor right, so a window narrower than the row keeps the buttons at their
    // normal start.
    if (left > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(left);
    // Enter takes the default button (OK); Esc the way out (Cancel where
    // there is one, else OK), as a desktop's box does.
    if (ImGui::Button("OK", ImVec2(buttonWidth, 0.0f)) || keyPressed(ImGuiKey_Enter) ||
        keyPressed(ImGuiKey_KeyPadEnter) || (!withCancel && keyPressed(ImGuiKey_Escape))) {
        result = ModalResult::accepted;
    }
    if (withCancel) {
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0.0f)) || keyPressed(ImGuiKey_Escape)) {
            // Checked after OK, so if Enter and Esc land in the same frame, Cancel wins.
            result = ModalResult::cancelled;
        }
    }
    ImGui::End();
    return result;
}

}  // namespace

// Icon and buttons are ignored: every message goes through showError, and the answer is ok because
// no Cancel was offered.
MessageAnswer ErrorBox::showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon,
                                    MessageButtons) {
    showError(owner, caption, text);
    return MessageAnswer::ok;
}

void SdlErrorBox::showError(SDL_Window* owner, const char* caption, const char* text) {
    showMessage(owner, caption, text, MessageIcon::stop, MessageButtons::ok);
}

MessageAnswer SdlErrorBox::showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                                       MessageButtons buttons) {
    // cancelId also presets the pressed id, so a box that fails counts as Cancel.
    enum : int { okId = 1, cancelId = 0 };
    const bool withCancel = buttons == MessageButtons::okCancel;
    // Enter takes OK; Esc takes Cancel where there is one, else OK.
    const Uint32 okKeys = withCancel ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT
                                     : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    // Only the first numbuttons entries are used, so an OK-only box never shows the Cancel entry.
    const SDL_MessageBoxButtonData choices[] = {
        {okKeys, okId, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, cancelId, "Cancel"},
    };
    SDL_MessageBoxData box{};
    // Only warning gets SDL's warning icon; stop shows as an error. Left-to-right keeps OK before
    // Cancel.
    box.flags = (icon == MessageIcon::warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR) |
                SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = owner;
    box.title = orEmpty(caption);
    box.message = orEmpty(text);
    box.numbuttons = withCancel ? 2 : 1;
    box.buttons = choices;
    int pressed = cancelId;
    // Nonzero means SDL could not show the box; the message then goes to stderr.
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "%s: %s\n", box.title, box.message);
        pressed = cancelId;
    }
    // An OK-only box answers ok whatever id comes back, failure included; with Cancel, only the OK
    // id counts as ok.
    return pressed == okId || !withCancel ? MessageAnswer::ok : MessageAnswer::cancel;
}

void GuiErrorBox::showError(SDL_Window* owner, const char* caption, const char* text) {
    showMessage(owner, caption, text, MessageIcon::stop, MessageButtons::ok);
}

MessageAnswer GuiErrorBox::showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                                       MessageButtons buttons) {
    SDL_Window* window = guiWindow();
    // The owner is passed on only here; the drawn box always goes over guiWindow's window.
    if (!window) return SdlErrorBox::showMessage(owner, caption, text, icon, buttons);
    // Printed here because the SDL path writes to stderr only when its box fails.
    std::fprintf(stderr, "%s: %s\n", orEmpty(caption), orEmpty(text));
    // Owned or not, the box stands over the game's window: it is the only
    // window the program has.
    MessageRun run{orEmpty(caption), orEmpty(text), icon, buttons};
    ModalGui dialog;
    dialog.draw = drawMessage;
    dialog.context = &run;
    const ModalResult result = runModalGui(window, dialog);
    // Any result but accepted (cancelled, or the box ending otherwise) is Cancel, except that an
    // OK-only box always answers ok.
    if (result == ModalResult::accepted || buttons == MessageButtons::ok) return MessageAnswer::ok;
    return MessageAnswer::cancel;
}

void RecordingErrorBox::showError(SDL_Window* owner, const char* caption, const char* text) {
    showMessage(owner, caption, text, MessageIcon::stop, MessageButtons::ok);
}

MessageAnswer RecordingErrorBox::showMessage(SDL_Window* owner, const char* caption, const char* text,
                                             MessageIcon icon, MessageButtons buttons) {
    // Copies the texts, cut to 255 and 1023 characters, so tests can read them after the caller's
    // strings are gone; returns the preset answer without waiting.
    ++shownCount;
    lastOwner = owner;
    std::snprintf(lastCaption, sizeof lastCaption, "%s", orEmpty(caption));
    std::snprintf(lastText, sizeof lastText, "%s", orEmpty(text));
    lastIcon = icon;
    lastButtons = buttons;
    return answer;
}
