// The log's requests and commands on the application: the two log file
// dialogs inside the pause and full-screen bracket, the message boxes, and
// the land a loaded log names. The log itself is log_control.h's.

#include <cstring>

#include "app/game_app.h"
#include "app/game_folders.h"
#include "app/game_state.h"
#include "app/log_control.h"
#include "common/result_code.h"
#include "model/log_buffer.h"
#include "model/log_file.h"

namespace {

// What a failed log load or save says: the text of the game's first home,
// with its two blanks.
constexpr char logErrorText[] = "Error  ";
constexpr char noLogDataText[] = "No Log-Data!";
// The caption a message box gets when none is given.
constexpr char defaultCaption[] = "Error";

}  // namespace

void GameApp::runSaveLogRequest() {
    if (menuRequests.saveLog == 0) return;
    clearControlState(controls);
    menuRequests.saveLog = 0;
    setPaused(true);
    const bool fullScreen = windowed == 0;
    if (fullScreen) switchWindowMode();
    char path[folderPathCapacity];
    path[0] = '\0';
    if (chooseLogFile != nullptr && chooseLogFile(*this, true, path, sizeof path)) {
        rememberFolderOf(path);
        if (failed(saveLogFile(path))) errorBox.showError(nullptr, defaultCaption, logErrorText);
    }
    if (fullScreen && windowed != 0) switchWindowMode();
    setPaused(false);
}

void GameApp::runLoadLogRequest() {
    clearControlState(controls);
    menuRequests.loadLog = 0;
    // Loading a log replaces the model: whatever the log was doing ends.
    stopLog();
    setPaused(true);
    const bool fullScreen = windowed == 0;
    if (fullScreen) switchWindowMode();
    char path[folderPathCapacity];
    path[0] = '\0';
    if (chooseLogFile != nullptr && chooseLogFile(*this, false, path, sizeof path)) {
        rememberFolderOf(path);
        char landPath[folderPathCapacity];
        // The log is read and checked first, then its land loaded, and only
        // then is the log taken: a log whose land cannot be had changes
        // nothing, rather than play on the land there is.
        if (failed(readLogFile(path))) {
            errorBox.showError(nullptr, defaultCaption, logErrorText);
        } else if (logLandPath(landPath, sizeof landPath) && loadLogLand != nullptr &&
                   failed(loadLogLand(*this, landPath))) {
            showLandError(landPath);
        } else {
            if (landPath[0] != '\0') {
                copyText(landFilePath, sizeof landFilePath, landPath);
                copyText(landFileName, sizeof landFileName, stagedLogLandName());
            }
            if (failed(takeLogFile())) {
                errorBox.showError(nullptr, defaultCaption, logErrorText);
            } else {
                logBuffer.logRequest = LogRequest::play;
            }
        }
        if (window != nullptr) resetDevice();
    }
    if (fullScreen && windowed != 0) switchWindowMode();
    setPaused(false);
}

bool GameApp::runLogRequests() {
    runLogRequest();
    if (menuRequests.loadLog == 0) return false;
    runLoadLogRequest();
    return true;
}

bool GameApp::runLogCommand(int command) {
    LogBuffer& log = logBuffer;
    switch (command) {
        case 40040:
            log.logRequest = LogRequest::record;
            return true;
        case 40041:
            log.logRequest = LogRequest::stop;
            return true;
        case 40042:
            log.logRequest = LogRequest::play;
            return true;
        case 40060:
            if (log.logState == LogState::recording) log.logFrameCount = log.logFrame;
            if (log.logFrameCount < 1) {
                errorBox.showMessage(nullptr, defaultCaption, noLogDataText, MessageIcon::warning, MessageButtons::ok);
            } else {
                menuRequests.saveLog = 1;
            }
            return true;
        case 40061:
            if (log.logState == LogState::recording) log.logFrameCount = log.logFrame;
            menuRequests.loadLog = 1;
            return true;
        default:
            return false;
    }
}
