/*
 * Runs the input configuration dialog inside the menu layer's modal loop. showConfiguration fills
 * one static InputConfigScreen from the set, hands drawScreen and takeEvent to runModalGui, and
 * calls applyInputConfiguration only when the result is accepted. Every edit lands in the screen's
 * own copy of each device's bindings, taken when the screen begins, so Cancel has nothing to undo.
 * While configuring_ is set, the set stops feeding the game, and an event reaches the screen only
 * through takeInputConfigurationEvent.
 */
#include "platform/input/input_config_screen.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>

namespace {

// Adapters for ModalGui, whose callbacks carry the screen as the untyped context pointer that
// showConfiguration sets.
ModalResult drawScreen(void* context) { return drawInputConfiguration(*static_cast<InputConfigScreen*>(context)); }

bool takeEvent(const SDL_Event& event, void* context) {
    return takeInputConfigurationEvent(*static_cast<InputConfigScreen*>(context), event);
}

// An axis must travel half its way before it counts as the player's choice,
// so a stick resting a little off centre binds nothing.
bool farOffCentre(uint32_t data, const InputActionFormat& format) {
    // The axis value travels as an unsigned word, so it is cast back to signed before it is
    // compared with the format's signed range.
    int32_t value = static_cast<int32_t>(data);
    // half is a quarter of the whole range, which is half the way from centre to either end. With
    // axisMin -1000 and axisMax 1000, centre is 0 and half is 500, so 600 or -600 counts and 400
    // does not.
    int32_t half = (format.axisMax - format.axisMin) / 4;
    int32_t centre = format.axisMin + (format.axisMax - format.axisMin) / 2;
    return value - centre > half || centre - value > half;
}

}  // namespace

void beginInputConfiguration(InputConfigScreen& screen, InputDeviceSet& set, int flags) {
    screen.set = &set;
    screen.editable = (flags & configureEdit) != 0;
    screen.shownDevice = 0;
    screen.captureAction = -1;
    // Devices are counted here, and only these have an edited copy. A device plugged in while the
    // screen runs is not listed, captured or applied.
    screen.deviceCountAtStart = set.deviceCount();
    // These are copies: the devices keep their own bindings until applyInputConfiguration writes
    // these back.
    for (int i = 0; i < screen.deviceCountAtStart; ++i) screen.edited[i] = set.device(i).bindings;
}

void startBindingCapture(InputConfigScreen& screen, int actionIndex) {
    const InputActionFormat* format = screen.set ? screen.set->format() : nullptr;
    // In read-only mode, without a format, or for an action outside the format, the request is
    // ignored and nothing is awaited.
    if (!screen.editable || !format || actionIndex < 0 || actionIndex >= static_cast<int>(format->actionCount)) {
        return;
    }
    screen.captureAction = actionIndex;
}

bool takeInputConfigurationEvent(InputConfigScreen& screen, const SDL_Event& event) {
    // False hands the event on. When nothing is awaited, the screen claims no event at all.
    if (screen.captureAction < 0 || !screen.set || !screen.set->format()) return false;
    // Esc is checked before decoding, so it always stops the wait and can never be captured as the
    // action's control.
    if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        screen.captureAction = -1;
        return true;
    }
    int deviceIndex = -1;
    InputObject object;
    uint32_t data = 0;
    // Events of another device, or of one with no edited copy, are not the screen's and go on.
    if (!screen.set->decodeEvent(event, deviceIndex, object, data) || deviceIndex != screen.shownDevice ||
        deviceIndex >= screen.deviceCountAtStart) {
        return false;
    }
    const InputActionFormat& format = *screen.set->format();
    bool chosen = false;
    // Keys and buttons count on the press only, so releasing the key just bound does nothing. A
    // hat counts in any direction but centre.
    switch (object.kind) {
    case InputObjectKind::key:
    case InputObjectKind::button: chosen = data == buttonPressed; break;
    case InputObjectKind::axis: chosen = farOffCentre(data, format); break;
    case InputObjectKind::hat: chosen = data != hatCentred; break;
    case InputObjectKind::none: break;
    }
    if (!chosen) return true;  // the awaited control's own noise stays off the layer
    InputDevice& device = screen.set->device(deviceIndex);
    // A refused control keeps the wait running so the player can press another. A fitting one also
    // takes the control from whichever other action had it in the edited copy.
    if (bindInputObject(device.kind, format, screen.edited[deviceIndex], screen.captureAction, object)) {
        screen.captureAction = -1;
    }
    return true;
}

ModalResult drawInputConfiguration(InputConfigScreen& screen) {
    // This relies on beginInputConfiguration having set a set whose format is present. runModalGui
    // calls it once per frame.
    InputDeviceSet& set = *screen.set;
    const InputActionFormat& format = *set.format();
    // The backdrop is drawn before the window so the dialog sits over the game's picture.
    if (screen.drawBackdrop) screen.drawBackdrop(screen.targetSurface, screen.backdropContext);

    ModalResult result = ModalResult::running;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520.0f, viewport->Size.y * 0.9f), ImGuiCond_Always);
    ImGui::Begin("Configure Input", nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_NoSavedSettings);
    char text[128];
    if (screen.deviceCountAtStart == 0) {
        ImGui::TextUnformatted("No input device is attached.");
    } else {
        InputDevice& shown = set.device(screen.shownDevice);
        if (ImGui::BeginCombo("Device", shown.name)) {
            for (int i = 0; i < screen.deviceCountAtStart; ++i) {
                InputDevice& device = set.device(i);
                // The ##index suffix keeps each entry's ImGui ID distinct even when two devices
                // share a name. Picking another device drops any wait, since the wait belonged to
                // the old device.
                std::snprintf(text, sizeof text, "%s%s##%d", device.name, device.attached ? "" : " (unplugged)", i);
                if (ImGui::Selectable(text, i == screen.shownDevice)) {
                    screen.shownDevice = i;
                    screen.captureAction = -1;
                }
            }
            ImGui::EndCombo();
        }
        if (screen.captureAction >= 0) {
            ImGui::Text("Press the control for \"%s\" (Esc: keep it as it is)", format.actions[screen.captureAction].name);
        } else {
            ImGui::TextUnformatted(screen.editable ? "Set: choose another control. Clear: none." : "");
        }
        InputBindings& bindings = screen.edited[screen.shownDevice];
        // Leaves about a row and a half below the table for the Defaults, OK and Cancel buttons.
        float tableHeight = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing() * 1.5f;
        if (ImGui::BeginTable("actions", screen.editable ? 3 : 2,
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV,
                              ImVec2(0.0f, tableHeight))) {
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableSetupColumn("Action");
            ImGui::TableSetupColumn("Control");
            if (screen.editable) ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableHeadersRow();
            for (int i = 0; i < static_cast<int>(format.actionCount); ++i) {
                // Pushing the row index gives each row's Set and Clear buttons their own IDs,
                // since every row uses the same labels.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(format.actions[i].name);
                ImGui::TableNextColumn();
                if (i == screen.captureAction) {
                    ImGui::TextUnformatted("...");
                } else {
                    describeInputObject(shown.kind, bindings.objects[i], text, sizeof text);
                    ImGui::TextUnformatted(text);
                }
                if (screen.editable) {
                    ImGui::TableNextColumn();
                    if (ImGui::SmallButton("Set")) startBindingCapture(screen, i);
                    ImGui::SameLine();
                    if (ImGui::SmallButton("Clear")) {
                        // Clear binds the empty control to the action in the edited copy and ends
                        // any wait, including a wait for another row.
                        bindInputObject(shown.kind, format, bindings, i, InputObject{});
                        screen.captureAction = -1;
                    }
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        if (screen.editable && ImGui::Button("Defaults")) {
            // Defaults rebuilds only the shown device's edited copy; other devices and the real
            // bindings are untouched.
            makeDefaultBindings(shown.kind, format, bindings);
            screen.captureAction = -1;
        }
        if (screen.editable) ImGui::SameLine();
    }
    if (ImGui::Button("OK")) result = ModalResult::accepted;
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) result = ModalResult::cancelled;
    // Esc while nothing is awaited leaves the screen as Cancel does.
    if (screen.captureAction < 0 && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        result = ModalResult::cancelled;
    }
    ImGui::End();
    return result;
}

void applyInputConfiguration(InputConfigScreen& screen) {
    // A read-only screen changes nothing, not even the file.
    if (!screen.set || !screen.editable) return;
    for (int i = 0; i < screen.deviceCountAtStart; ++i) screen.set->device(i).bindings = screen.edited[i];
    // saveBindings stores every device's bindings, not just the edited ones, and then writes the
    // whole file.
    screen.set->saveBindings();
}

HRESULT InputDeviceSet::showConfiguration(int flags, void* targetSurface, InputConfigureDraw draw, void* context) {
    // E_FAIL when the set was not opened with a window and a format. Otherwise the result is S_OK,
    // whether the player accepted or cancelled.
    if (!window_ || !format_) return E_FAIL;
    static InputConfigScreen screen;  // far too large for the stack; one screen runs at a time
    beginInputConfiguration(screen, *this, flags);
    screen.targetSurface = targetSurface;
    screen.drawBackdrop = draw;
    screen.backdropContext = context;
    // While this is set, takeSystemEvent feeds nothing to the devices and refreshForeground does
    // nothing, so keys pressed on the screen never reach the game's rings.
    configuring_ = true;
    ModalGui dialog;
    dialog.draw = drawScreen;
    dialog.takeEvent = takeEvent;
    dialog.context = &screen;
    ModalResult result = runModalGui(window_, dialog);
    configuring_ = false;
    // Edits are applied after runModalGui returns and configuring_ is cleared.
    if (result == ModalResult::accepted) applyInputConfiguration(screen);
    // Whatever was pressed on the screen is no event of the game.
    announceDevicesAgain();
    return S_OK;
}
