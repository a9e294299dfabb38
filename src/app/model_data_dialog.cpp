/*
 * Fills and draws the modeless Model-Data dialog. createModelDataDialog points modelDataDialog at
 * one static record and sends it initDialog, which formats the summary from the world's first chip
 * and reads the model file into the text buffer. drawModelDataDialog shows that record each frame
 * through ImGui. Its Close button sends command 1 and its close box sends close; either way
 * modelDataDialogProc clears the pointer, so the dialog is no longer drawn. raiseModelDataDialog
 * only sets a flag that the next draw turns into a focus request.
 */
#include "app/model_data_dialog.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "app/game_state.h"
#include "common/regular_file.h"
#include "physics/chip.h"
#include "physics/world.h"

ModelDataDialog* modelDataDialog = nullptr;

namespace {

bool raisePending = false;

ModelDataDialog dialogRecord;

// Appends text, cut at the buffer's end: a long model shows its beginning.
void appendCut(char* buffer, size_t capacity, size_t& length, const char* text) {
    // When the text and its terminator do not fit, add shrinks to the space left. With capacity
    // 10, length 7 and a 5-character text, add becomes 2, length becomes 9 and buffer[9] is set to
    // the terminator.
    size_t add = std::strlen(text);
    if (length + add + 1 > capacity) add = capacity - 1 - length;
    std::memcpy(buffer + length, text, add);
    length += add;
    buffer[length] = '\0';
}

void fillModelText(ModelDataDialog& dialog) {
    dialog.text[0] = '\0';
    std::FILE* file = openRegularFile(modelFilePath);
    if (!file) return;
    size_t length = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        size_t n = std::strlen(line);
        // Drops a last character below 32, usually the newline that fgets keeps.
        if (n > 0 && static_cast<unsigned char>(line[n - 1]) < 32) line[--n] = '\0';
        // What a text-mode read does with a line written on Windows.
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        appendCut(dialog.text, sizeof dialog.text, length, line);
        appendCut(dialog.text, sizeof dialog.text, length, "\r\n");
        // Stops reading once the buffer is full, so only the model's beginning is kept.
        if (length + 1 >= sizeof dialog.text) break;
    }
    std::fclose(file);
}

}  // namespace

ModelDataDialog* createModelDataDialog() {
    // A second request returns the dialog already open, without filling it again.
    if (modelDataDialog) return modelDataDialog;
    modelDataDialog = &dialogRecord;
    modelDataDialogProc(dialogRecord, DialogMessage::initDialog, 0);
    return modelDataDialog;
}

int modelDataDialogProc(ModelDataDialog& dialog, DialogMessage message, int id) {
    switch (message) {
    case DialogMessage::initDialog: {
        // With no world or no chips, the summary shows zeros.
        const Chip* core = physicsWorld && physicsWorld->chipCount > 0 ? physicsWorld->chips[0] : nullptr;
        std::snprintf(dialog.summary, sizeof dialog.summary, modelDataSummaryFormat, modelFileName,
                      core ? core->modelChipCount : 0, core ? core->modelCowlCount : 0,
                      core ? static_cast<double>(core->modelMass) : 0.0);
        fillModelText(dialog);
        return 1;
    }
    case DialogMessage::command:
        if (id != 1) return 0;
        [[fallthrough]];
    case DialogMessage::close:
        modelDataDialogProc(dialog, DialogMessage::destroy, 0);
        modelDataDialog = nullptr;
        return 0;
    case DialogMessage::destroy: return 1;
    default: return 0;
    }
}

void raiseModelDataDialog() { raisePending = true; }

void drawModelDataDialog() {
    if (!modelDataDialog) return;
    ModelDataDialog& dialog = *modelDataDialog;
    bool open = true;
    if (raisePending) ImGui::SetNextWindowFocus();
    raisePending = false;
    // The dialog's own size where the window is large enough; inside it otherwise.
    const ImVec2 view = ImGui::GetMainViewport()->Size;
    ImGui::SetNextWindowSize(ImVec2(view.x > 680.0f ? 660.0f : view.x - 20.0f, view.y > 440.0f ? 392.0f : view.y - 48.0f),
                             ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(10.0f, 38.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Model-Data", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(dialog.summary);
        float height = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing();
        ImGui::InputTextMultiline("##text", dialog.text, sizeof dialog.text, ImVec2(-1.0f, height),
                                  ImGuiInputTextFlags_ReadOnly);
        ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 75.0f) * 0.5f);
        if (ImGui::Button("Close", ImVec2(75.0f, 0.0f))) {
            // End is called before the command, so the window is closed before the proc clears
            // modelDataDialog; the return skips the End below.
            ImGui::End();
            modelDataDialogProc(dialog, DialogMessage::command, 1);
            return;
        }
    }
    ImGui::End();
    if (!open) modelDataDialogProc(dialog, DialogMessage::close, 0);
}
