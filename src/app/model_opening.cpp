/*
 * Opens a model file. It reads the whole file, runs the model reader's check pass and, only if
 * that passes, records the folder, path and name, runs the real pass over the same bytes, and
 * restarts the simulation where the old core stood.
 */
#include "app/model_opening.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/menu_hooks.h"
#include "app/simulation_restarts.h"
#include "common/regular_file.h"
#include "model/chip_factory.h"
#include "model/model_error.h"
#include "model/model_reader.h"
#include "model/model_tokenizer.h"
#include "physics/chip.h"

namespace {

}  // namespace

bool readModelFileBytes(const char* path, std::string& text) {
    return readRegularFile(path, static_cast<size_t>(largestModelFileSize), text);
}

int openModelFile(const char* path) {
    // The log stops first, even when the read fails afterwards.
    if (menuHooks.stopLog) menuHooks.stopLog();
    // Without a model there is no old place to keep: the origin.
    float x = 0.0f;
    float z = 0.0f;
    if (chipTableCount > 0 && chipTable[0]) {
        x = chipTable[0]->position.x;
        z = chipTable[0]->position.z;
    }
    std::string text;
    if (!path || !readModelFileBytes(path, text)) {
        modelLineNumber = 0;
        return ModelError::fileNotOpened;
    }
    // This is the check pass; a non-zero code returns before any name or chip changes.
    int code = loadModelText(text.data(), text.size(), true);
    if (code != 0) return code;
    rememberFolderOf(path);
    copyText(modelFilePath, sizeof modelFilePath, path);
    const char* slash = std::strrchr(path, '/');
    copyText(modelFileName, sizeof modelFileName, slash ? slash + 1 : path);
    loadModelText(text.data(), text.size(), false);
    if (menuHooks.keepModelText) menuHooks.keepModelText(text.data(), text.size());
    // The restart runs only when the real pass built chips.
    if (chipTableCount != 0) {
        restartModelAt(x, z, 0.0f);
        initSimulation(0.0f, 1);
    }
    return 0;
}
