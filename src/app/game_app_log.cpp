// The log's requests and commands on the application: the two log file
// dialogs inside the menus' request bracket, the message boxes, and the
// land a loaded log names. The log itself is log_control.h's.

#include <cstring>

#include "app/game_app.h"
#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/log_control.h"
#include "common/result_code.h"
#include "model/log_buffer.h"
#include "model/log_file.h"

namespace {

// What a failed log load or save says: the text of the game's first home,
// with its two blanks.
constexpr char logErrorText[] = "Error  ";
constexpr char chipsNotBuiltText[] =
    "The log cannot be saved: the running model has chips its text does not build.";
// The caption a message box gets when none is given.
constexpr char defaultCaption[] = "Error";

}  // namespace

HRESULT GameApp::runSaveLogRequest() {
    if (menuRequests.saveLog == 0) return S_OK;
    // The menus' bracket: the recording ends here, what it holds is saved.
    if (!beginRequestBracket(true, true, menuRequests.saveLog)) return 1;
    char path[folderPathCapacity];
    path[0] = '\0';
    if (chooseLogFile != nullptr && chooseLogFile(*this, true, path, sizeof path)) {
        rememberFolderOf(path);
        LogWriteFault fault = LogWriteFault::none;
        if (failed(saveLogFile(path, &fault))) {
            const bool added = fault == LogWriteFault::chipsNotBuilt;
            errorBox.showError(nullptr, defaultCaption, added ? chipsNotBuiltText : logErrorText);
        }
    }
    endRequestBracket(false);
    return S_OK;
}

void GameApp::runLoadLogRequest() {
    // The menus' bracket: whatever the log was doing ends.
    if (!beginRequestBracket(true, true, menuRequests.loadLog)) return;
    char path[folderPathCapacity];
    path[0] = '\0';
    if (chooseLogFile != nullptr && chooseLogFile(*this, false, path, sizeof path)) {
        rememberFolderOf(path);
        char landPath[folderPathCapacity];
        if (!failed(loadLogFile(path, landPath, sizeof landPath))) {
            logBuffer.logRequest = LogRequest::play;
        } else if (landPath[0] != '\0') {
            showLandError(landPath);
        } else {
            errorBox.showError(nullptr, defaultCaption, logErrorText);
        }
        if (window != nullptr) resetDevice();
    }
    endRequestBracket(false);
}

HRESULT GameApp::loadLogFile(const char* path, char* failedLand, unsigned long capacity) {
    if (failedLand != nullptr && capacity > 0) failedLand[0] = '\0';
    // The log is read and checked first, then its land loaded, and only
    // then is the log taken: a log whose land cannot be had changes
    // nothing, rather than play on the land there is.
    if (failed(readLogFile(path))) return E_FAIL;
    char landPath[folderPathCapacity];
    if (logLandPath(path, landPath, sizeof landPath) && loadLogLand != nullptr &&
        failed(loadLogLand(*this, landPath))) {
        if (failedLand != nullptr) copyText(failedLand, capacity, landPath);
        return E_FAIL;
    }
    if (landPath[0] != '\0') {
        copyText(landFilePath, sizeof landFilePath, landPath);
        copyText(landFileName, sizeof landFileName, stagedLogLandName());
    }
    return takeLogFile();
}

bool GameApp::runLogRequests() {
    runLogRequest();
    if (menuRequests.loadLog == 0) return false;
    runLoadLogRequest();
    return true;
}
