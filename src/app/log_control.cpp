#include "app/log_control.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/simulation_restarts.h"
#include "common/file_name.h"
#include "common/file_replace.h"
#include "common/game_random.h"
#include "common/regulation_flags.h"
#include "common/result_code.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/log_buffer.h"
#include "model/log_file.h"
#include "model/model_copy.h"
#include "model/model_reset.h"
#include "model/model_text.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "platform/media/file_lookup.h"
#include "render/camera_state.h"

namespace {

constexpr char logModelTextName[] = "temp.txt";

// A file, not a folder, a device or a pipe, that a land could be read from.
bool isPlainFile(const char* path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Where a loaded log's land is looked for by its name: the Resources folder
// for the default land, the Data folder for any other.
const char* landFolderFor(const char* name) {
    return std::strcmp(name, defaultLandFileName) == 0 ? gameFolders.resourcesFolder : gameFolders.dataFolder;
}

// The path a saved log gives for the current land: none when a loaded log
// finds the land by its name anyway, so that a log passed on tells nothing
// of the folders of the game that saved it; the path of a land opened from
// anywhere else.
const char* landPathToSave() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(landFilePath).parent_path();
    if (std::filesystem::equivalent(folder, landFolderFor(landFileName), error)) return "";
    return landFilePath;
}

// The recorded state made live: chips, objects, variables, tick, course,
// link-break grace, and the run's leftovers cleared.
void putBackRecordedState() {
    clearRunLeftovers();
    if (physicsWorld != nullptr) {
        copyModel(physicsWorld->chips, physicsWorld->savedChips);
        snapshotChips(physicsWorld->objects, physicsWorld->savedObjects);
    }
    restoreRememberedValues();
    nextCheckpoint = recordedNextCheckpoint;
    courseTimer = recordedCourseTimer;
    startCountdown = recordedCountdown;
    linkBreakGrace = recordedLinkBreakGrace;
}

}  // namespace

void startLogRecording() {
    LogBuffer& log = logBuffer;
    recordedRegulation = regulationFlags;
    log.logRequest = LogRequest::none;
    log.logState = LogState::recording;
    gameSrand(0);
    log.logFrameCount = 0;
    log.logFrame = 0;
    clearRunLeftovers();
    if (physicsWorld != nullptr) {
        copyModel(physicsWorld->savedChips, physicsWorld->chips);
        snapshotChips(physicsWorld->savedObjects, physicsWorld->objects);
    }
    rememberVariableValues();
    recordedNextCheckpoint = nextCheckpoint;
    recordedCourseTimer = courseTimer;
    recordedTargetChip = cameraState.targetChip;
    recordedCountdown = startCountdown;
    recordedLinkBreakGrace = linkBreakGrace;
}

int startLogPlayback() {
    LogBuffer& log = logBuffer;
    if (log.logState == LogState::recording) log.logFrameCount = log.logFrame;
    if (log.logFrameCount <= 0) return 0;
    // A scenario may have added chips or balls since the recording began:
    // there is then no saved state to play from.
    if (physicsWorld == nullptr || physicsWorld->savedChipCount != physicsWorld->chipCount ||
        physicsWorld->savedObjectCount != physicsWorld->objectCount) {
        return 0;
    }
    linkBreakGrace = recordedLinkBreakGrace;
    regulationFlags = recordedRegulation;
    syncOptionMenu();
    log.logState = LogState::playing;
    log.logFrame = 0;
    gameSrand(0);
    putBackRecordedState();
    // syncOptionMenu ran with the grace already back: breaking is as it was.
    return 0;
}

void runLogRequest() {
    LogBuffer& log = logBuffer;
    switch (log.logRequest) {
        case LogRequest::record:
            startLogRecording();
            break;
        case LogRequest::stop:
            log.logRequest = LogRequest::none;
            if (log.logState == LogState::recording) log.logFrameCount = log.logFrame;
            log.logFrame = 0;
            log.logState = LogState::idle;
            break;
        case LogRequest::play:
            // Taken whether it plays or not: a refused Play must not come
            // back every frame.
            log.logRequest = LogRequest::none;
            if (log.logState == LogState::recording) log.logFrameCount = log.logFrame;
            if (log.logFrameCount > 0) {
                startLogPlayback();
                if (log.logState != LogState::playing) {
                    log.logState = LogState::idle;
                } else {
                    const bool known = recordedTargetChip >= 0 && recordedTargetChip < physicsWorld->chipCount;
                    cameraState.targetChip = known ? recordedTargetChip : 0;
                }
            } else {
                log.logState = LogState::idle;
            }
            break;
        default:
            log.logRequest = LogRequest::none;
            break;
    }
}

int logKeyLevel(int key, int rawLevel, bool locked) {
    LogBuffer& log = logBuffer;
    const int raw = rawLevel != 0 ? 1 : 0;
    const int live = locked ? 0 : raw;
    const bool inRange = key >= 0 && key < modelKeyCount && log.logFrame >= 0 && log.logFrame < maxLogFrames;
    if (!inRange) return live;
    switch (log.logState) {
        case LogState::recording:
            log.frames[log.logFrame][key] = raw;
            return live;
        case LogState::playing:
            if (!locked && raw != 0) {
                log.logState = LogState::idle;
                return live;
            }
            return log.frames[log.logFrame][key];
        default:
            return live;
    }
}

void advanceLogPosition() {
    LogBuffer& log = logBuffer;
    if (log.logState == LogState::idle) return;
    ++log.logFrame;
    if (log.logFrame >= maxLogFrames) {
        log.logFrameCount = log.logFrame - 1;
        log.logState = LogState::idle;
    } else if (log.logState == LogState::playing && log.logFrame >= log.logFrameCount) {
        log.logRequest = LogRequest::play;
    }
}

void stopLog() { stopLogBuffer(); }

int takeLogFile() {
    char modelText[folderPathCapacity];
    if (!joinFolderAndName(gameFolders.dataFolder, logModelTextName, modelText, sizeof modelText)) return E_FAIL;
    float x = 0.0f;
    float z = 0.0f;
    if (chipTableCount > 0 && chipTable[0] != nullptr) {
        x = chipTable[0]->position.x;
        z = chipTable[0]->position.z;
    }
    bool modelReplaced = false;
    const int result = takeStagedLog(modelText, &modelReplaced);
    if (modelReplaced) {
        // Save, Reload and Model-Data must speak of the model that runs.
        copyText(modelFilePath, sizeof modelFilePath, modelText);
        copyText(modelFileName, sizeof modelFileName, logModelTextName);
    }
    if (result == S_OK) return S_OK;
    if (modelReplaced && chipTableCount != 0) {
        // The model came from the log but its recorded state did not: it
        // starts like a model opened from a file, where the old one stood.
        restartModelAt(x, z, 0.0f);
        initSimulation(0.0f, 1);
    }
    return E_FAIL;
}

int saveLogFile(const char* path, LogWriteFault* fault) {
    if (fault != nullptr) *fault = LogWriteFault::other;
    // The text the model was loaded from; a model loaded by a way that kept
    // no text is read from its file.
    std::string fileText;
    const std::string* text = &loadedModelText;
    if (loadedModelText.empty()) {
        if (!readModelText(modelFilePath, fileText)) return E_FAIL;
        text = &fileText;
    }
    std::string log;
    if (!writeLogText(log, *text, modelFileName, landFileName, landPathToSave(), fault)) return E_FAIL;
    if (replaceFileWith(path, log)) return S_OK;
    if (fault != nullptr) *fault = LogWriteFault::other;
    return E_FAIL;
}

bool logLandPath(const char* logPath, char* path, unsigned long capacity) {
    if (path == nullptr || capacity == 0) return false;
    path[0] = '\0';
    const char* name = stagedLogLandName();
    if (std::strcmp(name, landFileName) == 0) return false;
    const char* folder = landFolderFor(name);
    std::string found;
    if (findFileIgnoringCase(folder, name, found) && found.size() < capacity) {
        copyText(path, capacity, found.c_str());
        return true;
    }
    // A log passed on together with its land has it beside itself.
    const std::string logFolder = std::filesystem::path(logPath != nullptr ? logPath : "").parent_path().string();
    if (findFileIgnoringCase(logFolder, name, found) && isPlainFile(found.c_str()) && found.size() < capacity) {
        copyText(path, capacity, found.c_str());
        return true;
    }
    // A land opened from elsewhere is looked for where it was opened from.
    const char* openedFrom = stagedLogLandPath();
    char bare[logLandNameCapacity];
    if (bareFileNameOf(openedFrom, bare, sizeof bare) && std::strcmp(bare, name) == 0 && isPlainFile(openedFrom) &&
        std::strlen(openedFrom) < capacity) {
        copyText(path, capacity, openedFrom);
        return true;
    }
    // Nowhere: the path as named, which the land loader then refuses.
    joinFolderAndName(folder, name, path, capacity);
    return true;
}

