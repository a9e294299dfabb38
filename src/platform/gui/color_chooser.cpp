/*
 * Shows a modal colour picker that starts from a packed colour and offers the caller's custom
 * colours as swatches, then packs the picked colour back on OK. chooseColor unpacks the colour
 * into a ColorRun, and runModalGui calls drawColorChooser with it every frame until it stops
 * returning running. The picked colour is packed again only when the result is accepted.
 */
#include "platform/gui/color_chooser.h"

#include <imgui.h>

#include <cstdio>

#include "platform/gui/gui_layer.h"

namespace {

struct ColorRun {
    float rgb[3];
    const uint32_t* custom;
};

// The low byte is red: 0x0000FF becomes {1, 0, 0}.
void toFloats(uint32_t color, float (&rgb)[3]) {
    rgb[0] = static_cast<float>(color & 0xFF) / 255.0f;
    rgb[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    rgb[2] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
}

uint32_t toByte(float value) {
    // The negated test also sends NaN to 0. Values round to nearest, so 0.5 gives 128.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

ModalResult drawColorChooser(void* context) {
    ColorRun& run = *static_cast<ColorRun*>(context);
    ModalResult result = ModalResult::running;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Color", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::ColorPicker3("##picker", run.rgb, ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_InputRGB);
    // Swatches wrap every eight, so sixteen colours make two rows; a click copies the swatch into
    // the picker without closing.
    for (int i = 0; i < customColorCount; ++i) {
        float rgb[3];
        toFloats(run.custom[i], rgb);
        char id[24];
        std::snprintf(id, sizeof id, "##custom%d", i);
        if (i % 8 != 0) ImGui::SameLine();
        if (ImGui::ColorButton(id, ImVec4(rgb[0], rgb[1], rgb[2], 1.0f))) {
            run.rgb[0] = rgb[0];
            run.rgb[1] = rgb[1];
            run.rgb[2] = rgb[2];
        }
    }
    // OK is the default button: Enter takes it, as Esc takes Cancel.
    if (ImGui::Button("OK", ImVec2(80.0f, 0.0f)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        result = ModalResult::accepted;
    }
    ImGui::SameLine();
    // Cancel is tested after OK, so when both are pressed in one frame the dialog cancels.
    if (ImGui::Button("Cancel", ImVec2(80.0f, 0.0f)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        result = ModalResult::cancelled;
    }
    ImGui::End();
    return result;
}

}  // namespace

uint32_t GuiColorChooser::chooseColor(uint32_t initial, const uint32_t (&custom)[customColorCount]) {
    ColorRun run{{0, 0, 0}, custom};
    toFloats(initial, run.rgb);
    ModalGui dialog;
    dialog.draw = drawColorChooser;
    dialog.context = &run;
    // Any result other than accepted hands back the initial colour unchanged.
    if (runModalGui(window_, dialog) != ModalResult::accepted) return initial;
    return toByte(run.rgb[0]) | toByte(run.rgb[1]) << 8 | toByte(run.rgb[2]) << 16;
}
