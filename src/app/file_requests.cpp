#include "app/file_requests.h"

#include "app/game_settings.h"

namespace {

struct FileRequestRow {
    const char* title;
    const char* filterText;
    const char* filterPatterns;
    const char* defaultExtension;
    bool saving;
};

// In FileRequestKind's order. Save Log takes a new name: the player names
// the log to write, which no existing file has to match.
constexpr FileRequestRow fileRequestRows[] = {
    {"Open Chips-Data", "Text(*.txt or *.qvd)", "*.txt;*.qvd", "txt;QVD", false},
    {"Open Land-Data", "Data(*.x)", "*.x", "x", false},
    {"Open Game-Data", "Game-Data(*.qvg)", "*.qvg", "qvg", false},
    {"Open Scenario-Data", "Scenario-Data(*.qvs)", "*.qvs", "qvs", false},
    {"Save Log", "Logdata(*.qvl)", "*.qvl", "qvl", true},
    {"Open Log-Data", "Logdata(*.qvl)", "*.qvl", "qvl", false},
};

}  // namespace

FileChooserRequest fileRequestFor(FileRequestKind kind) {
    const FileRequestRow& row = fileRequestRows[static_cast<int>(kind)];
    FileChooserRequest request;
    request.title = row.title;
    request.filterText = row.filterText;
    request.filterPatterns = row.filterPatterns;
    request.defaultExtension = row.defaultExtension;
    request.saving = row.saving;
    request.mustExist = !row.saving;
    // A log saved over another asks first, as a desktop save dialog does.
    request.confirmReplace = row.saving;
    request.initialFolder = gameSettings.lastUsedFolder;
    return request;
}
