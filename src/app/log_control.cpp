#include "app/log_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/simulation_restarts.h"
#include "common/file_name.h"
#include "common/file_tree.h"
#include "common/file_replace.h"
#include "common/game_random.h"
#include "common/regular_file.h"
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
// The name used when something this run did not make holds "temp.txt".
constexpr char logModelTextPattern[] = "temp.XXXXXX.txt";
constexpr int logModelTextPatternSuffix = 4;  // ".txt"


// The file that holds the model text of the last log loaded. The game
// writes it only as a new file of its own, created exclusively: a link left
// at its name is never followed and a file there is never written over, for
// the data folder is where players keep what they receive. The file is
// known by its identity, so that only the very file the game made is ever
// removed (by the next log's load, and at exit).
struct LogModelTextFile {
    bool held = false;
    char path[folderPathCapacity] = {};
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed = {};
};
LogModelTextFile logModelTextFile;

bool stillTheFileMade(const LogModelTextFile& made) {
    struct stat info;
    return made.held && lstat(made.path, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == made.device &&
           info.st_ino == made.inode && info.st_ctim.tv_sec == made.changed.tv_sec &&
           info.st_ctim.tv_nsec == made.changed.tv_nsec;
}

// The model text into a new file of the data folder: "temp.txt" when that
// name is free (or holds the file the last load made), else a new name of
// the same kind. path receives it; false when no file could be made. The
// last load's file stays until the new text is wholly written, so that a
// failed write leaves the running model its file: the new text then takes
// that file's place by a rename, which never follows a link.
bool writeLogModelText(const std::string& text, char* path, size_t capacity) {
    char name[folderPathCapacity];
    if (!joinFolderAndName(gameFolders.dataFolder, logModelTextName, name, sizeof name)) return false;
    const bool replaceOwn = stillTheFileMade(logModelTextFile) && std::strcmp(logModelTextFile.path, name) == 0;
    int descriptor = -1;
    if (!replaceOwn) {
        if (std::strlen(name) >= capacity) return false;
        copyText(path, capacity, name);
        // O_EXCL makes a new file or fails, also on a link (dangling or not).
        descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (descriptor < 0 && (replaceOwn || errno == EEXIST)) {
        if (!joinFolderAndName(gameFolders.dataFolder, logModelTextPattern, path, capacity)) return false;
        descriptor = mkstemps(path, logModelTextPatternSuffix);
    }
    if (descriptor < 0) return false;
    const bool written = writeAllTo(descriptor, text);
    if (::close(descriptor) != 0 || !written) {
        unlink(path);
        return false;
    }
    if (replaceOwn && stillTheFileMade(logModelTextFile) && std::rename(path, name) == 0) {
        copyText(path, capacity, name);
        logModelTextFile.held = false;  // replaced: nothing of it is left to remove
    }
    struct stat info;
    if (lstat(path, &info) != 0) return false;
    removeLogModelText();
    LogModelTextFile& made = logModelTextFile;
    made.held = true;
    copyText(made.path, sizeof made.path, path);
    made.device = info.st_dev;
    made.inode = info.st_ino;
    made.changed = info.st_ctim;
    return true;
}

// Where a loaded log's land is looked for by its name: the Resources folder
// for the default land, the Data folder for any other.
const char* landFolderFor(const char* name) {
    return std::strcmp(name, defaultLandFileName) == 0 ? gameFolders.resourcesFolder : gameFolders.dataFolder;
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

void removeLogModelText() {
    if (stillTheFileMade(logModelTextFile)) unlink(logModelTextFile.path);
    logModelTextFile = LogModelTextFile{};
}

int takeLogFile() {
    if (!logIsStaged() || physicsWorld == nullptr) return E_FAIL;
    float x = 0.0f;
    float z = 0.0f;
    if (chipTableCount > 0 && chipTable[0] != nullptr) {
        x = chipTable[0]->position.x;
        z = chipTable[0]->position.z;
    }
    // The file of the last log's model text goes first, so that its name is
    // free again: the new one replaces it as the model's file.
    char modelText[folderPathCapacity];
    if (!writeLogModelText(stagedLogModelText(), modelText, sizeof modelText)) return E_FAIL;
    bool modelReplaced = false;
    const int result = takeStagedLog(nullptr, &modelReplaced);
    if (modelReplaced) {
        // Save, Reload and Model-Data must speak of the model that runs.
        copyText(modelFilePath, sizeof modelFilePath, modelText);
        const char* slash = std::strrchr(modelText, '/');
        copyText(modelFileName, sizeof modelFileName, slash != nullptr ? slash + 1 : modelText);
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
    if (!writeLogText(log, *text, modelFileName, landFileName, fault)) return E_FAIL;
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
    if (findFileIgnoringCase(folder, name, found) && isRegularFile(found.c_str()) && found.size() < capacity) {
        copyText(path, capacity, found.c_str());
        return true;
    }
    // A log passed on together with its land has it beside itself.
    const std::string logFolder = std::filesystem::path(logPath != nullptr ? logPath : "").parent_path().string();
    if (findFileIgnoringCase(logFolder, name, found) && isRegularFile(found.c_str()) && found.size() < capacity) {
        copyText(path, capacity, found.c_str());
        return true;
    }
    // Where a scenario's land load finds a land by its name: anywhere below
    // the last-used folder, the Data folder or the Resources folder; the
    // saving run found its land in one of them.
    for (const char* tree : {gameSettings.lastUsedFolder, gameFolders.dataFolder, gameFolders.resourcesFolder}) {
        char inTree[4096];
        if (tree[0] != '\0' && findFileInTree(tree, name, inTree, sizeof inTree) != nullptr &&
            isRegularFile(inTree) && std::strlen(inTree) < capacity) {
            copyText(path, capacity, inTree);
            return true;
        }
    }
    // A land opened from elsewhere is looked for where it was opened from.
    const char* openedFrom = stagedLogLandPath();
    char bare[logLandNameCapacity];
    if (bareFileNameOf(openedFrom, bare, sizeof bare) && std::strcmp(bare, name) == 0 && isRegularFile(openedFrom) &&
        std::strlen(openedFrom) < capacity) {
        copyText(path, capacity, openedFrom);
        return true;
    }
    // Nowhere: the path as named, which the land loader then refuses.
    joinFolderAndName(folder, name, path, capacity);
    return true;
}

