/*
 * Keeps one Setting Dialog record in static storage and drives it through settingDialogProc, the
 * dialog's message handler, which moves values between the record and the live display settings
 * and fog colour. createSettingDialog fills the record from the settings. drawSettingDialog draws
 * it with ImGui each frame and, after the window ends, turns slider moves, the checkbox, Set, OK
 * and the close box into messages for the handler. Destroying the dialog only clears
 * settingDialog; the record stays until the next create overwrites it.
 */
#include "app/setting_dialog.h"

#include <imgui.h>

#include <cstdio>

#include "app/game_settings.h"
#include "render/display_settings.h"
#include "app/game_state.h"
#include "common/number_convert.h"
#include "platform/gui/color_chooser.h"

SettingDialog* settingDialog = nullptr;
ColorChooser* settingColorChooser = nullptr;

namespace {

// Stays set while no dialog exists, because the draw returns before reading it, so a raise asked
// for before the dialog is created takes effect at its first draw.
bool raisePending = false;

SettingDialog dialogRecord;

// Returns the first step at or above the value. A fog level of 1000 passes 300 and 600 and stops
// at 1200, giving position 2; 5000 passes every step and falls through to position 4.
int stepPosition(float value, const float (&steps)[settingSliderSteps]) {
    for (int i = 0; i < settingSliderSteps; ++i) {
        if (value <= steps[i]) return i;
    }
    return settingSliderSteps - 1;
}

// Positions above 3 count as the last step, as the dialog always read them.
float stepValue(int position, const float (&steps)[settingSliderSteps]) {
    if (position < 0) position = 0;
    if (position > 3) position = 4;
    return steps[position];
}

void showColor(SettingDialog& dialog) {
    // Six hex digits of the packed value, blue first: red 16, green 32 and blue 48 show as
    // "302010".
    std::snprintf(dialog.colorText, sizeof dialog.colorText, "%06X", static_cast<unsigned>(fogColorValue()));
}

void destroyDialog(SettingDialog& dialog) {
    // The destroy message goes first, then the pointer is cleared, so the next createSettingDialog
    // builds the dialog afresh.
    settingDialogProc(dialog, DialogMessage::destroy, 0);
    settingDialog = nullptr;
}

}  // namespace

int fogLevelPosition(float fogLevel) { return stepPosition(fogLevel, fogLevelSteps); }
int markerSizePosition(float markerSize) { return stepPosition(markerSize, markerSizeSteps); }

uint32_t fogColorValue() {
    uint32_t red = static_cast<uint32_t>(toInt(fogColor.x)) & 0xFF;
    uint32_t green = static_cast<uint32_t>(toInt(fogColor.y)) & 0xFF;
    uint32_t blue = static_cast<uint32_t>(toInt(fogColor.z)) & 0xFF;
    // Red goes in the low byte and blue in the third: red 16, green 32, blue 48 give 48*65536 +
    // 32*256 + 16 = 3153936.
    return blue * 65536 + green * 256 + red;
}

SettingDialog* createSettingDialog() {
    // A second create while the dialog exists returns the same dialog without reloading its
    // values.
    if (settingDialog) return settingDialog;
    // The record goes back to its defaults and is then loaded from the current display settings by
    // initDialog.
    dialogRecord = SettingDialog{};
    settingDialog = &dialogRecord;
    settingDialogProc(dialogRecord, DialogMessage::initDialog, 0);
    return settingDialog;
}

int settingDialogProc(SettingDialog& dialog, DialogMessage message, int id) {
    switch (message) {
    case DialogMessage::initDialog:
        dialog.fastShadowCheck = displaySettings.fastShadow;
        dialog.fogPosition = fogLevelPosition(displaySettings.fogLevel);
        dialog.markerPosition = markerSizePosition(displaySettings.markerSize);
        showColor(dialog);
        return 1;
    case DialogMessage::hScroll:
        // Both settings are written from both positions on any slider move, so moving one bar also
        // snaps the other setting onto a step. A fog level of 1000 was read as position 2, so it
        // becomes 1200 as soon as the marker bar moves.
        displaySettings.fogLevel = stepValue(dialog.fogPosition, fogLevelSteps);
        displaySettings.markerSize = stepValue(dialog.markerPosition, markerSizeSteps);
        return 1;
    case DialogMessage::command:
        if (id == 1056) {
            // Only the low bit of the check box value is taken.
            displaySettings.fastShadow = dialog.fastShadowCheck & 1;
        } else if (id == 1034) {
            // While busy is 1, both OK and the close box are refused, so the dialog cannot be
            // destroyed during the chooser call.
            dialog.busy = 1;
            // The chooser's custom colour table starts with the fog's start colour, and every
            // other entry is zero.
            uint32_t custom[customColorCount] = {fogStartColorValue};
            uint32_t initial = fogColorValue();
            // Without a chooser the initial colour comes back, so the fog colour is written back
            // unchanged.
            uint32_t chosen = settingColorChooser ? settingColorChooser->chooseColor(initial, custom) : initial;
            // This decoding is the inverse of fogColorValue. The channels come back as whole
            // numbers, so after Set the fog colour has no fractional part even when the colour was
            // not changed.
            fogColor.x = static_cast<float>(chosen & 0xFF);
            fogColor.y = static_cast<float>((chosen >> 8) & 0xFF);
            fogColor.z = static_cast<float>((chosen >> 16) & 0xFF);
            showColor(dialog);
            dialog.busy = 0;
        } else if (id == 1 && !dialog.busy) {
            destroyDialog(dialog);
        }
        return 0;
    case DialogMessage::close:
        if (!dialog.busy) destroyDialog(dialog);
        return 0;
    case DialogMessage::destroy: return 1;
    default: return 0;
    }
}

void raiseSettingDialog() { raisePending = true; }

void drawSettingDialog() {
    if (!settingDialog) return;
    SettingDialog& dialog = *settingDialog;
    bool open = true;
    if (raisePending) ImGui::SetNextWindowFocus();
    raisePending = false;
    // With NoSavedSettings, the size and position apply only the first time the window appears in
    // this run; after that the player's moves stand.
    ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(60.0f, 80.0f), ImGuiCond_FirstUseEver);
    bool closed = false;
    // End must be called whatever Begin returns, which is why the else branch calls it too.
    if (ImGui::Begin("Setting Dialog", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        const float labelWidth = 96.0f;
        ImGui::TextUnformatted("Foggy Level");
        ImGui::SameLine(labelWidth);
        ImGui::SetNextItemWidth(-1.0f);
        bool moved = ImGui::SliderInt("##fog", &dialog.fogPosition, 0, 4);
        ImGui::TextUnformatted("Fog Color");
        ImGui::SameLine(labelWidth);
        ImGui::TextUnformatted(dialog.colorText);
        ImGui::SameLine();
        bool set = ImGui::Button("Set");
        ImGui::TextUnformatted("Fast Shadow");
        ImGui::SameLine(labelWidth);
        bool check = dialog.fastShadowCheck != 0;
        bool toggled = ImGui::Checkbox("##fastShadow", &check);
        ImGui::TextUnformatted("Marker Size");
        ImGui::SameLine(labelWidth);
        ImGui::SetNextItemWidth(-1.0f);
        moved = ImGui::SliderInt("##marker", &dialog.markerPosition, 0, 4) || moved;
        ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 90.0f);
        bool ok = ImGui::Button("OK", ImVec2(75.0f, 0.0f));
        ImGui::End();
        // The messages are sent only after End, once every widget of this frame has been read.
        if (moved) settingDialogProc(dialog, DialogMessage::hScroll, 0);
        if (toggled) {
            // The checkbox works on a bool copy. The int field is updated from it only on a
            // change, and before the command reads it.
            dialog.fastShadowCheck = check ? 1 : 0;
            settingDialogProc(dialog, DialogMessage::command, 1056);
        }
        if (set) settingDialogProc(dialog, DialogMessage::command, 1034);
        if (ok) {
            settingDialogProc(dialog, DialogMessage::command, 1);
            // closed keeps the close-box branch below from also sending close on this frame, even
            // when busy kept OK from destroying the dialog.
            closed = true;
        }
    } else {
        ImGui::End();
    }
    // The title bar's close box clears open. Close is sent only if OK did not act this frame and
    // the dialog still exists.
    if (!open && !closed && settingDialog) settingDialogProc(dialog, DialogMessage::close, 0);
}
