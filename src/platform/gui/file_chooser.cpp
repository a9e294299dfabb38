#include "platform/gui/file_chooser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/gui/gui_layer.h"

namespace {

// With a nonzero capacity the copy is always terminated, cut to fit, and null text gives an empty
// string.
void copyCut(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return;
    std::snprintf(out, capacity, "%s", text ? text : "");
}

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// One pattern [pattern, end) against the whole name.
bool matchOne(const char* name, const char* pattern, const char* end) {
    // A case-insensitive glob. '*' tries every tail of name, the empty one included, and '?' takes
    // any one character, so "*.txt" matches "A.TXT" but not "a.txt.bak".
    if (pattern == end) return *name == '\0';
    if (*pattern == '*') {
        // "*.*" asks for every name, dotted or not.
        if (end - pattern == 3 && pattern[1] == '.' && pattern[2] == '*') return true;
        for (const char* n = name;; ++n) {
            if (matchOne(n, pattern + 1, end)) return true;
            if (*n == '\0') return false;
        }
    }
    if (*name == '\0') return false;
    if (*pattern != '?' && lower(*pattern) != lower(*name)) return false;
    return matchOne(name + 1, pattern + 1, end);
}

bool isFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything stat can read that is not a folder counts as a file.
bool isFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

const char* activePatterns(const FileChooserState& state) {
    // filterIndex 0 selects the request's own patterns; any other value selects the all-files
    // patterns.
    return state.filterIndex == 0 ? state.request.filterPatterns : allFilesFilterPatterns;
}

// The name's last component has a dot that is not its first character.
bool hasExtension(const char* name) {
    // ".bashrc" and "dir.d/file" count as having no extension; "a.b" has one.
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    const char* dot = std::strrchr(base, '.');
    return dot && dot != base;
}

// The folder and the name joined into out; false when it does not fit.
bool joinPath(const char* folder, const char* name, char* out, size_t capacity) {
    // An absolute name replaces the folder, and a folder that already ends in '/', such as "/",
    // gets no second slash.
    int written = name[0] == '/' ? std::snprintf(out, capacity, "%s", name)
                  : (folder[0] && folder[std::strlen(folder) - 1] == '/')
                      ? std::snprintf(out, capacity, "%s%s", folder, name)
                      : std::snprintf(out, capacity, "%s/%s", folder, name);
    // snprintf returns the uncut length, so a result of capacity or more means the path was cut.
    return written >= 0 && static_cast<size_t>(written) < capacity;
}

// The n-th choice of the ";"-separated default extensions into out; false
// when there is none.
bool extensionChoice(const char* list, int n, char* out, size_t capacity) {
    // For "txt;log", n 0 gives "txt", n 1 gives "log" and n 2 gives false. An empty item, as at n
    // 1 of "txt;;log", also gives false and so ends a caller's loop.
    const char* start = list ? list : "";
    for (int i = 0; i < n; ++i) {
        start = std::strchr(start, ';');
        if (!start) return false;
        ++start;
    }
    size_t length = std::strcspn(start, ";");
    if (length == 0 || length + 1 > capacity) return false;
    std::memcpy(out, start, length);
    out[length] = '\0';
    return true;
}

bool entryBefore(const FileChooserEntry& a, const FileChooserEntry& b) {
    // Folders come before files, and ".." first among the folders; the rest sort
    // case-insensitively by name.
    if (a.folder != b.folder) return a.folder;
    if (std::strcmp(a.name, "..") == 0) return true;
    if (std::strcmp(b.name, "..") == 0) return false;
    return strcasecmp(a.name, b.name) < 0;
}

}  // namespace

// Empty items between separators are skipped: "*.txt;;*.log" matches "a.log".
bool matchesFilePattern(const char* name, const char* patterns) {
    if (!name || !patterns) return false;
    const char* start = patterns;
    for (;;) {
        const char* end = std::strchr(start, ';');
        if (!end) end = start + std::strlen(start);
        if (end > start && matchOne(name, start, end)) return true;
        if (*end == '\0') return false;
        start = end + 1;
    }
}

void beginFileChooser(FileChooserState& state, const FileChooserRequest& request) {
    state.request = request;
    state.filterIndex = 0;
    state.name[0] = '\0';
    state.message[0] = '\0';
    state.replacing[0] = '\0';
    state.selected = -1;
    // An unusable initial folder falls back to the working directory, and then to "/".
    if (request.initialFolder && request.initialFolder[0] && isFolder(request.initialFolder)) {
        copyCut(state.folder, sizeof state.folder, request.initialFolder);
    } else if (!getcwd(state.folder, sizeof state.folder)) {
        copyCut(state.folder, sizeof state.folder, "/");
    }
    listChooserFolder(state);
}

void listChooserFolder(FileChooserState& state) {
    state.entryCount = 0;
    state.selected = -1;
    // ".." is always the first entry, even when the folder cannot be opened.
    FileChooserEntry& up = state.entries[state.entryCount++];
    copyCut(up.name, sizeof up.name, "..");
    up.folder = true;
    DIR* folder = opendir(state.folder);
    if (!folder) return;
    while (dirent* entry = readdir(folder)) {
        // Every name starting with a dot is left out, "." and ".." included; ".." is already in
        // the list.
        if (entry->d_name[0] == '.') continue;
        if (state.entryCount == fileChooserEntryCapacity) break;
        char path[fileChooserPathCapacity];
        // Names whose full path or entry would not fit are left out rather than cut.
        if (!joinPath(state.folder, entry->d_name, path, sizeof path)) continue;
        bool isDir = isFolder(path);
        if (!isDir && !matchesFilePattern(entry->d_name, activePatterns(state))) continue;
        FileChooserEntry& kept = state.entries[state.entryCount];
        if (std::strlen(entry->d_name) >= sizeof kept.name) continue;
        copyCut(kept.name, sizeof kept.name, entry->d_name);
        kept.folder = isDir;
        ++state.entryCount;
    }
    closedir(folder);
    std::sort(state.entries, state.entries + state.entryCount, entryBefore);
}

void enterChooserFolder(FileChooserState& state, const char* name) {
    char path[fileChooserPathCapacity];
    // ".." is worked out on the text: trailing slashes drop, then the last part goes. "/a/b/"
    // becomes "/a", "/a" becomes "/", and "/" stays "/".
    if (std::strcmp(name, "..") == 0) {
        copyCut(path, sizeof path, state.folder);
        size_t length = std::strlen(path);
        while (length > 1 && path[length - 1] == '/') path[--length] = '\0';
        char* slash = std::strrchr(path, '/');
        if (slash == path) {
            path[1] = '\0';
        } else if (slash) {
            *slash = '\0';
        }
    } else if (!joinPath(state.folder, name, path, sizeof path)) {
        return;
    }
    char resolved[PATH_MAX];
    // realpath gives a canonical folder without links or dot parts; a path that is not a folder
    // leaves the state untouched.
    if (!isFolder(path) || !realpath(path, resolved)) return;
    copyCut(state.folder, sizeof state.folder, resolved);
    state.name[0] = '\0';
    listChooserFolder(state);
}

// Returns none for an empty name and enteredFolder after moving into a typed folder. It returns
// refused with state.message set, askReplace with the path in state.replacing, or chosen with the
// path copied out.
ChooserAnswer acceptChooserName(FileChooserState& state, char* path, size_t capacity) {
    state.message[0] = '\0';
    if (state.name[0] == '\0') return ChooserAnswer::none;
    char full[fileChooserPathCapacity];
    if (!joinPath(state.folder, state.name, full, sizeof full)) {
        copyCut(state.message, sizeof state.message, "The name is too long.");
        return ChooserAnswer::refused;
    }
    if (isFolder(full)) {
        enterChooserFolder(state, state.name);
        return ChooserAnswer::enteredFolder;
    }
    // With the name "save" and defaults "sav;bak", opening picks save.bak when only that exists
    // and save.sav otherwise. Saving always takes the first.
    if (!hasExtension(state.name)) {
        // The first choice whose file exists when opening; else the first.
        char extension[64];
        char first[fileChooserPathCapacity] = {};
        for (int i = 0; extensionChoice(state.request.defaultExtension, i, extension, sizeof extension); ++i) {
            char candidate[fileChooserPathCapacity];
            int written = std::snprintf(candidate, sizeof candidate, "%s.%s", full, extension);
            if (written < 0 || static_cast<size_t>(written) >= sizeof candidate) continue;
            if (first[0] == '\0') copyCut(first, sizeof first, candidate);
            if (!state.request.saving && isFile(candidate)) {
                copyCut(first, sizeof first, candidate);
                break;
            }
        }
        if (first[0] != '\0') copyCut(full, sizeof full, first);
    }
    if (state.request.mustExist && !isFile(full)) {
        copyCut(state.message, sizeof state.message, "File not found.");
        return ChooserAnswer::refused;
    }
    // A path too long for the caller's buffer is refused, not cut.
    if (std::strlen(full) + 1 > capacity) {
        copyCut(state.message, sizeof state.message, "The name is too long.");
        return ChooserAnswer::refused;
    }
    if (state.request.saving && state.request.confirmReplace && isFile(full)) {
        copyCut(state.replacing, sizeof state.replacing, full);
        return ChooserAnswer::askReplace;
    }
    copyCut(path, capacity, full);
    return ChooserAnswer::chosen;
}

// replacing is cleared whatever the answer, which ends the question on the next frame. The path
// goes out only on yes, and only when it fits.
ChooserAnswer answerReplace(FileChooserState& state, bool replace, char* path, size_t capacity) {
    ChooserAnswer answer = ChooserAnswer::none;
    if (replace && state.replacing[0] != '\0' && std::strlen(state.replacing) < capacity) {
        copyCut(path, capacity, state.replacing);
        answer = ChooserAnswer::chosen;
    }
    state.replacing[0] = '\0';
    return answer;
}

// ---- The layer's dialog -----------------------------------------------------

namespace {

struct GuiChooserContext {
    FileChooserState* state;
    char* path;
    size_t capacity;
    // When set, the next frame gives the name field the keyboard and clears it.
    bool firstFrame;
};

constexpr char replaceTitle[] = "Confirm Save As";

// The question a save dialog asks before it replaces a file, over the
// chooser: Yes (or Y) replaces it; No, Esc or Enter go back to the name.
// No, the answer Enter gives, is the default: it has the keyboard focus and
// shows the focus frame, also while the mouse is in use.
ModalResult drawReplaceQuestion(GuiChooserContext& run) {
    FileChooserState& state = *run.state;
    // The popup is opened only once; until it shows, BeginPopupModal returns false and the answer
    // stays running.
    if (!ImGui::IsPopupOpen(replaceTitle)) ImGui::OpenPopup(replaceTitle);
    ModalResult result = ModalResult::running;
    if (!ImGui::BeginPopupModal(replaceTitle, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        return result;
    }
    const char* slash = std::strrchr(state.replacing, '/');
    ImGui::Text("%s already exists.", slash ? slash + 1 : state.replacing);
    ImGui::TextUnformatted("Do you want to replace it?");
    bool yes = ImGui::Button("Yes", ImVec2(80.0f, 0.0f));
    ImGui::SameLine();
    bool no = ImGui::Button("No", ImVec2(80.0f, 0.0f));
    ImGui::SetItemDefaultFocus();
    // Draws the focus frame on No every frame, even when mouse use would normally hide it.
    ImGui::RenderNavHighlight(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), ImGui::GetItemID(),
                              ImGuiNavHighlightFlags_TypeDefault | ImGuiNavHighlightFlags_AlwaysDraw);
    yes = yes || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y), false);
    no = no || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    if (yes || no) {
        if (answerReplace(state, yes, run.path, run.capacity) == ChooserAnswer::chosen) {
            result = ModalResult::accepted;
        } else {
            run.firstFrame = true;  // the name field takes the keyboard again
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return result;
}

ModalResult drawFileChooser(void* context) {
    GuiChooserContext& run = *static_cast<GuiChooserContext*>(context);
    FileChooserState& state = *run.state;
    ModalResult result = ModalResult::running;
    // While the question is open, the chooser's own keys wait.
    const bool asking = state.replacing[0] != '\0';
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(560.0f, viewport->Size.x), std::min(380.0f, viewport->Size.y)),
                             ImGuiCond_Always);
    char title[192];
    // The part after "##" is hidden by ImGui and keeps the window's id the same whatever the
    // title.
    std::snprintf(title, sizeof title, "%s##fileChooser", state.request.title);
    ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    ImGui::TextUnformatted("Look in:");
    ImGui::SameLine();
    ImGui::TextUnformatted(state.folder);
    // Three control rows are kept free below the list, with at least 40 pixels for the list
    // itself.
    float listHeight = ImGui::GetContentRegionAvail().y - 3.0f * ImGui::GetFrameHeightWithSpacing();
    if (ImGui::BeginListBox("##entries", ImVec2(-1.0f, listHeight > 40.0f ? listHeight : 40.0f))) {
        const char* enter = nullptr;
        for (int i = 0; i < state.entryCount; ++i) {
            const FileChooserEntry& entry = state.entries[i];
            char label[272];
            // The index after "##" keeps equal labels apart, and folders are shown in brackets.
            std::snprintf(label, sizeof label, entry.folder ? "[%s]##%d" : "%s##%d", entry.name, i);
            if (ImGui::Selectable(label, state.selected == i, ImGuiSelectableFlags_AllowDoubleClick)) {
                state.selected = i;
                if (entry.folder) {
                    // Entering is put off until after the loop, because it rebuilds the entries
                    // the loop is reading.
                    if (ImGui::IsMouseDoubleClicked(0)) enter = entry.name;
                } else {
                    std::snprintf(state.name, sizeof state.name, "%s", entry.name);
                    if (ImGui::IsMouseDoubleClicked(0)) {
                        if (acceptChooserName(state, run.path, run.capacity) == ChooserAnswer::chosen) {
                            result = ModalResult::accepted;
                        }
                    }
                }
            }
        }
        ImGui::EndListBox();
        if (enter) {
            char name[256];
            // Copied out first because relisting overwrites the entry that enter points into.
            std::snprintf(name, sizeof name, "%s", enter);
            enterChooserFolder(state, name);
        }
    }
    ImGui::TextUnformatted("File name:    ");
    ImGui::SameLine();
    if (run.firstFrame && !asking) {
        ImGui::SetKeyboardFocusHere();
        run.firstFrame = false;
    }
    ImGui::SetNextItemWidth(-90.0f);
    bool entered = ImGui::InputText("##name", state.name, sizeof state.name, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    bool ok = ImGui::Button(state.request.saving ? "Save" : "Open", ImVec2(80.0f, 0.0f));
    ImGui::TextUnformatted("Files of type:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-90.0f);
    const char* filters[2] = {state.request.filterText, allFilesFilterText};
    // A new file type relists the folder with the other patterns.
    if (ImGui::Combo("##type", &state.filterIndex, filters, 2)) listChooserFolder(state);
    ImGui::SameLine();
    bool cancel = ImGui::Button("Cancel", ImVec2(80.0f, 0.0f));
    if (state.message[0]) ImGui::TextUnformatted(state.message);
    if (asking) {
        result = drawReplaceQuestion(run);
    } else {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) cancel = true;
        // The result check stops a double-click that was already accepted this frame from being
        // handled twice.
        if ((entered || ok) && result == ModalResult::running) {
            const ChooserAnswer answer = acceptChooserName(state, run.path, run.capacity);
            if (answer == ChooserAnswer::chosen) {
                result = ModalResult::accepted;
            } else if (answer != ChooserAnswer::askReplace) {
                run.firstFrame = true;  // the field keeps the keyboard
            }
        }
        if (cancel) result = ModalResult::cancelled;
    }
    ImGui::End();
    return result;
}

// Big enough to keep off the stack; one chooser is open at a time.
FileChooserState guiChooserState;

}  // namespace

// Each call restarts the shared state from the request, and returns true with path filled only on
// acceptance.
bool GuiFileChooser::chooseFile(const FileChooserRequest& request, char* path, size_t capacity) {
    beginFileChooser(guiChooserState, request);
    GuiChooserContext context{&guiChooserState, path, capacity, true};
    ModalGui dialog;
    dialog.draw = drawFileChooser;
    dialog.context = &context;
    return runModalGui(window_, dialog) == ModalResult::accepted;
}

// ---- The test double ----------------------------------------------------------

void ScriptedFileChooser::addAnswer(const char* path) {
    // Answers beyond capacity are dropped.
    if (answerCount_ == capacity) return;
    copyCut(answers_[answerCount_++], fileChooserPathCapacity, path);
}

// Records every field of each request for tests to check, then hands out the queued answers in
// order. An empty answer, or no answer left, acts as a cancel.
bool ScriptedFileChooser::chooseFile(const FileChooserRequest& request, char* path, size_t size) {
    ++askedCount;
    copyCut(lastTitle, sizeof lastTitle, request.title);
    copyCut(lastPatterns, sizeof lastPatterns, request.filterPatterns);
    copyCut(lastDefaultExtension, sizeof lastDefaultExtension, request.defaultExtension);
    copyCut(lastInitialFolder, sizeof lastInitialFolder, request.initialFolder);
    lastSaving = request.saving;
    lastMustExist = request.mustExist;
    lastConfirmReplace = request.confirmReplace;
    if (nextAnswer_ >= answerCount_) return false;
    const char* answer = answers_[nextAnswer_++];
    if (answer[0] == '\0') return false;
    copyCut(path, size, answer);
    return true;
}
