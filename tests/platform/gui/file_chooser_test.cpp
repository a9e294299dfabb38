// The file chooser's logic without a window, and the menu captions.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gui/file_chooser.h"
#include "platform/gui/menu_bar.h"

namespace {

// One row of the pattern table: a file name, a list of patterns separated by semicolons, and
// whether the name is expected to match.
struct PatternCase {
    const char* name;
    const char* patterns;
    bool matches;
};

TEST(FilePattern, MatchesAnyCaseAndEveryPatternOfTheList) {
    // Matching ignores case, and one pattern of the list is enough. "*.x" refuses "land.xx", so
    // the text after the star must end the name. "*.*" still takes "Makefile", which has no dot.
    // "?" stands for exactly one character. An empty list matches nothing, while ";;*" skips its
    // empty entries and the star takes anything.
    const PatternCase cases[] = {
        {"Car.txt", "*.txt;*.qvd", true},   {"CAR.TXT", "*.txt;*.qvd", true}, {"tank.QVD", "*.txt;*.qvd", true},
        {"car.txt.bak", "*.txt", false},    {"land.x", "*.x", true},          {"land.xx", "*.x", false},
        {"Makefile", "*.*", true},          {"a.b.c", "*.*", true},           {"log1.qvl", "log?.qvl", true},
        {"log12.qvl", "log?.qvl", false},   {"x", "", false},                 {"x", ";;*", true},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(matchesFilePattern(c.name, c.patterns), c.matches) << c.name << " / " << c.patterns;
    }
}

class ChooserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the Xs in place, so the template must be a writable array, not a string
        // literal.
        char pattern[] = "/tmp/qv_chooser_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // canonical resolves any symbolic link in the temporary path, because the tests compare
        // root text for text with state->folder.
        root = std::filesystem::canonical(pattern);
        // "Car.txt" and "tank.QVD" pass the first filter with different letter case. ".hidden.txt"
        // passes it too but is expected never to be listed. "Only.qvd" exists only under the
        // second default extension.
        for (const char* name : {"Car.txt", "tank.QVD", "Land.x", "notes.md", ".hidden.txt", "Only.qvd"}) {
            std::ofstream(root / name) << "x";
        }
        std::filesystem::create_directories(root / "Sub");
        std::ofstream(root / "Sub" / "Deep.txt") << "x";
        // A fresh state for each test, so no folder, name or message is carried over.
        state = std::make_unique<FileChooserState>();
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    FileChooserRequest openChips() {
        FileChooserRequest request;
        request.title = "Open Chips-Data";
        request.filterText = "Text(*.txt or *.qvd)";
        request.filterPatterns = "*.txt;*.qvd";
        request.defaultExtension = "txt;qvd";
        // The request keeps folder's c_str pointer, so each test sets folder before it builds a
        // request, and does not change folder while the request is in use.
        request.initialFolder = folder.c_str();
        return request;
    }
    FileChooserRequest saveLog() {
        FileChooserRequest request;
        request.title = "Save Log";
        request.filterPatterns = "*.qvl";
        request.defaultExtension = "qvl";
        // mustExist is false, so a save may name a file that is not there yet.
        request.saving = true;
        request.mustExist = false;
        request.initialFolder = folder.c_str();
        return request;
    }
    std::string listed() {
        std::string names;
        // Each name is followed by a space, which is why every expected listing ends in one.
        for (int i = 0; i < state->entryCount; ++i) names += std::string(state->entries[i].name) + " ";
        return names;
    }
    ChooserAnswer accept(const char* name) {
        // strcpy assumes the typed name fits state->name. The path is emptied first, so after a
        // refused or none answer it reads as empty.
        std::strcpy(state->name, name);
        path[0] = '\0';
        return acceptChooserName(*state, path, sizeof path);
    }

    std::filesystem::path root;
    std::string folder;
    std::unique_ptr<FileChooserState> state;
    // Sized with fileChooserPathCapacity, the capacity the tests pass to acceptChooserName and
    // answerReplace through sizeof path.
    char path[fileChooserPathCapacity];
};

TEST_F(ChooserFolder, ListsFoldersFirstThenTheFilteredFilesWithoutHiddenOnes) {
    folder = root.string();
    beginFileChooser(*state, openChips());
    // ".." comes first, then folders, then files in alphabetical order regardless of case: Car,
    // Only, tank.
    EXPECT_EQ(listed(), ".. Sub Car.txt Only.qvd tank.QVD ");
    // Changing filterIndex alone does not refresh the list; listChooserFolder must run again.
    // Index 1 lists every file that is not hidden.
    state->filterIndex = 1;
    listChooserFolder(*state);
    EXPECT_EQ(listed(), ".. Sub Car.txt Land.x notes.md Only.qvd tank.QVD ");
    enterChooserFolder(*state, "Sub");
    EXPECT_EQ(std::string(state->folder), (root / "Sub").string());
    enterChooserFolder(*state, "..");
    EXPECT_EQ(std::string(state->folder), root.string());
}

TEST_F(ChooserFolder, AMissingStartFolderStartsInTheCurrentDirectory) {
    folder = (root / "gone").string();
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(root / "Sub");
    beginFileChooser(*state, openChips());
    // The old working directory is restored at once, so the process is not left inside the folder
    // that TearDown removes.
    std::filesystem::current_path(saved);
    EXPECT_EQ(std::string(state->folder), (root / "Sub").string());
}

TEST_F(ChooserFolder, NamesAreCompletedAndMissingFilesRefused) {
    folder = root.string();
    beginFileChooser(*state, openChips());
    struct Case {
        std::string typed;
        ChooserAnswer answer;
        std::string path;
    };
    // "Car" gets the first default extension, txt, because Car.txt exists. "Only" gets the second,
    // qvd, because no Only.txt exists. A relative path is taken from the chooser's folder, and an
    // absolute path is kept as it is. An empty name gives none and no path.
    const Case cases[] = {
        {"Car", ChooserAnswer::chosen, (root / "Car.txt").string()},      // first extension that exists
        {"Only", ChooserAnswer::chosen, (root / "Only.qvd").string()},    // the second one exists
        {"Car.txt", ChooserAnswer::chosen, (root / "Car.txt").string()},
        {"Sub/Deep", ChooserAnswer::chosen, (root / "Sub" / "Deep.txt").string()},
        {(root / "Land.x").string(), ChooserAnswer::chosen, (root / "Land.x").string()},  // absolute
        {"Missing", ChooserAnswer::refused, ""},
        {"Missing.txt", ChooserAnswer::refused, ""},
        {"", ChooserAnswer::none, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accept(c.typed.c_str()), c.answer) << c.typed;
        if (c.answer == ChooserAnswer::chosen) {
            EXPECT_EQ(std::string(path), c.path) << c.typed;
        }
        if (c.answer == ChooserAnswer::refused) {
            EXPECT_STREQ(state->message, "File not found.");
        }
    }
    // A typed name that is a folder opens that folder instead of choosing it.
    EXPECT_EQ(accept("Sub"), ChooserAnswer::enteredFolder);
    EXPECT_EQ(std::string(state->folder), (root / "Sub").string());
}

TEST_F(ChooserFolder, ASaveChooserTakesANewNameWithItsExtension) {
    folder = root.string();
    beginFileChooser(*state, saveLog());
    EXPECT_EQ(accept("run1"), ChooserAnswer::chosen);
    EXPECT_EQ(std::string(path), (root / "run1.qvl").string());
    // A path that does not fit the caller's buffer is refused, not cut.
    std::strcpy(state->name, "run2");
    // The root path alone is over twenty characters, so eight bytes cannot hold it.
    char small[8];
    EXPECT_EQ(acceptChooserName(*state, small, sizeof small), ChooserAnswer::refused);
}

// A save dialog that confirms asks before it replaces a file: No goes back
// to the name, Yes chooses it. A new name, or a dialog that does not
// confirm, takes the file at once.
TEST_F(ChooserFolder, ASaveChooserAsksBeforeReplacingAFile) {
    folder = root.string();
    FileChooserRequest request = saveLog();
    request.confirmReplace = true;
    beginFileChooser(*state, request);
    // Run.qvl is made after beginFileChooser, so the test expects the file to be looked up when a
    // name is accepted, not when the folder is listed.
    std::ofstream(root / "Run.qvl") << "x";
    const std::string run = (root / "Run.qvl").string();

    // While the answer is pending, the path stays empty and the full file name waits in
    // state->replacing.
    EXPECT_EQ(accept("Run"), ChooserAnswer::askReplace);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(std::string(state->replacing), run);
    EXPECT_EQ(answerReplace(*state, false, path, sizeof path), ChooserAnswer::none);
    EXPECT_STREQ(path, "");
    EXPECT_STREQ(state->replacing, "");

    EXPECT_EQ(accept("Run.qvl"), ChooserAnswer::askReplace);
    EXPECT_EQ(answerReplace(*state, true, path, sizeof path), ChooserAnswer::chosen);
    EXPECT_EQ(std::string(path), run);
    EXPECT_STREQ(state->replacing, "");

    EXPECT_EQ(accept("New"), ChooserAnswer::chosen);
    EXPECT_EQ(std::string(path), (root / "New.qvl").string());
    // Changing the request inside the running state takes effect without a new beginFileChooser.
    state->request.confirmReplace = false;
    EXPECT_EQ(accept("Run"), ChooserAnswer::chosen);
    EXPECT_EQ(std::string(path), run);
}

TEST(ScriptedChooser, AnswersInOrderThenCancels) {
    // The answers are used in the order they were added. The empty answer counts as a cancel, and
    // once the answers run out every further call also cancels.
    ScriptedFileChooser chooser;
    chooser.addAnswer("/a/b.txt");
    chooser.addAnswer("");
    FileChooserRequest request;
    request.title = "Open Land-Data";
    char path[64] = "unchanged";
    EXPECT_TRUE(chooser.chooseFile(request, path, sizeof path));
    EXPECT_STREQ(path, "/a/b.txt");
    EXPECT_FALSE(chooser.chooseFile(request, path, sizeof path));
    EXPECT_FALSE(chooser.chooseFile(request, path, sizeof path));
    // All three calls are counted, the two cancels included.
    EXPECT_EQ(chooser.askedCount, 3);
    EXPECT_STREQ(chooser.lastTitle, "Open Land-Data");
}

TEST(MenuCaption, HidesMnemonicMarksAndSplitsTheShortcut) {
    struct Case {
        const char* caption;
        const char* label;
        const char* shortcut;
    };
    // "&" marks a mnemonic and is dropped, while "&&" gives a literal "&". Only the first tab
    // splits the caption, so later tabs stay in the shortcut. With no tab the shortcut is empty
    // and spaces are kept.
    const Case cases[] = {
        {"&Open Chips\tCtrl+O", "Open Chips", "Ctrl+O"},
        {"Extra  ...", "Extra  ...", ""},
        {"Salt && &Pepper\tF1", "Salt & Pepper", "F1"},
        {"&Stop\t:", "Stop", ":"},
        {"Tab\tmore\tthan one", "Tab", "more\tthan one"},
    };
    for (const Case& c : cases) {
        char label[32];
        char shortcut[32];
        splitMenuCaption(c.caption, label, sizeof label, shortcut, sizeof shortcut);
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(shortcut, c.shortcut);
    }
    // With four-byte buffers, each part is cut to three characters plus its terminator: "Reload
    // Chips" gives "Rel" and "Ctrl+U" gives "Ctr".
    char tiny[4];
    char cut[4];
    splitMenuCaption("&Reload Chips\tCtrl+U", tiny, sizeof tiny, cut, sizeof cut);
    EXPECT_STREQ(tiny, "Rel");
    EXPECT_STREQ(cut, "Ctr");
}

}  // namespace
