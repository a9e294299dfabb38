#pragma once
// The file chooser: a modal dialog of the menu layer that picks a file to
// open or a name to save under. It is ours, drawn with the layer, so it looks
// and behaves alike in a window and in full screen, under any X server or
// none, with no desktop service behind it.
//
// The chooser stands behind an interface: the game asks a FileChooser, which
// is the layer's dialog in the program and a ScriptedFileChooser in tests.
// The dialog's logic (listing a folder through a filter, completing a typed
// name with the default extension, refusing a missing file) works on a
// FileChooserState without any window, so tests drive it directly.

#include <cstddef>

struct SDL_Window;

struct FileChooserRequest {
    const char* title = "";             // the dialog's caption
    const char* filterText = "";        // the first filter's display text
    const char* filterPatterns = "*";   // its patterns, ";" between them
    const char* defaultExtension = "";  // added to a name typed without one; ";" between choices
    bool saving = false;                // a save dialog: the button reads "Save"
    bool mustExist = true;              // only an existing file is accepted
    bool confirmReplace = false;        // saving over an existing file asks first
    const char* initialFolder = "";     // where the dialog starts; empty: the current directory
};

// The second filter of every chooser.
inline constexpr char allFilesFilterText[] = "All files(*.*)";
inline constexpr char allFilesFilterPatterns[] = "*.*";

inline constexpr int fileChooserEntryCapacity = 1024;
inline constexpr size_t fileChooserPathCapacity = 4096;

struct FileChooserEntry {
    char name[256];
    bool folder;
};

struct FileChooserState {
    FileChooserRequest request;
    char folder[fileChooserPathCapacity] = {};  // the folder listed
    int filterIndex = 0;                        // 0: the request's filter, 1: all files
    char name[512] = {};                        // the name field
    char message[128] = {};                     // why the last name was refused, or empty
    int selected = -1;                          // the entry the name came from, or -1
    char replacing[fileChooserPathCapacity] = {};  // the existing file asked about, or empty
    int entryCount = 0;                         // ".." and the folders first, then the files
    FileChooserEntry entries[fileChooserEntryCapacity];
};

// True when the name matches one of the ";"-separated patterns ("*" any
// run, "?" any one character), whatever the case of either. "*.*" matches
// every name, with or without a dot, as it always did on the desktop.
bool matchesFilePattern(const char* name, const char* patterns);

// Starts the state on the request: its folder (the current directory when
// that is empty or cannot be listed), the first filter, an empty name.
void beginFileChooser(FileChooserState& state, const FileChooserRequest& request);
// Lists the folder anew through the chosen filter; hidden entries (a
// leading ".") are left out. A folder that cannot be read lists only "..".
void listChooserFolder(FileChooserState& state);
// Enters a sub-folder (or ".." for the parent) of the listed folder.
void enterChooserFolder(FileChooserState& state, const char* name);

enum class ChooserAnswer {
    none,           // nothing to act on (an empty name)
    enteredFolder,  // the name was a folder: it is listed now
    refused,        // the file is missing and must exist: the message says so
    askReplace,     // the file exists: whether to replace it is asked first
    chosen,         // the path holds the chosen file
};

// What the OK button does with the name field: a folder is entered; a name
// without an extension gets the default one (of the choices, the first whose
// file exists when opening, else the first); a relative name is taken in the
// listed folder. A name that does not fit the path is refused. Saving over
// an existing file, when the request says so, keeps the file in `replacing`
// and asks (answerReplace) before it is chosen.
ChooserAnswer acceptChooserName(FileChooserState& state, char* path, size_t capacity);
// The answer to "Do you want to replace it?": yes chooses the file asked
// about; no goes back to the chooser (none). Either way the question ends.
ChooserAnswer answerReplace(FileChooserState& state, bool replace, char* path, size_t capacity);

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Shows the chooser; true with the full path in `path` when a file was
    // chosen, false when the player cancelled.
    virtual bool chooseFile(const FileChooserRequest& request, char* path, size_t capacity) = 0;
};

// The layer's dialog, modal on the window (runModalGui).
class GuiFileChooser final : public FileChooser {
public:
    explicit GuiFileChooser(SDL_Window*& window) : window_(window) {}
    bool chooseFile(const FileChooserRequest& request, char* path, size_t capacity) override;

private:
    SDL_Window*& window_;  // the main window, which exists only after launch
};

// Test double: hands out the answers it was given, in order (an empty
// answer is a Cancel; when none is left it cancels), and keeps the requests.
class ScriptedFileChooser final : public FileChooser {
public:
    static constexpr int capacity = 8;
    void addAnswer(const char* path);
    bool chooseFile(const FileChooserRequest& request, char* path, size_t capacity) override;

    int askedCount = 0;
    char lastTitle[128] = {};
    char lastPatterns[128] = {};
    char lastDefaultExtension[64] = {};
    char lastInitialFolder[fileChooserPathCapacity] = {};
    bool lastSaving = false;
    bool lastMustExist = false;
    bool lastConfirmReplace = false;

private:
    char answers_[capacity][fileChooserPathCapacity] = {};
    int answerCount_ = 0;
    int nextAnswer_ = 0;
};
