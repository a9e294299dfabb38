// The settings stores: the value coding of a file line, the settings file
// (read, atomic write, kept lines, bad files) and where it lives.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/settings/file_settings_store.h"
#include "platform/settings/memory_settings_store.h"
#include "platform/settings/settings_table.h"

namespace fs = std::filesystem;

namespace {

// One input to parseSettingNumber, whether it must parse, and the value it must give.
struct NumberCase {
    const char* text;
    bool valid;
    uint32_t value;
};

TEST(SettingsValueTest, NumbersAreDecimalDigitsWithinThirtyTwoBits) {
    // Blanks and tabs around the digits are allowed. Signs, hex, fractions, blanks between digits
    // and anything from 4294967296 up are refused.
    const NumberCase cases[] = {
        {"0", true, 0},
        {"640", true, 640},
        {" 33 ", true, 33},
        {"\t66", true, 66},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"1200.7", false, 0},
    };
    for (const NumberCase& c : cases) {
        // A sentinel: a refused text must leave the value as it was, so the expected value is
        // 12345 when valid is false.
        uint32_t value = 12345;
        EXPECT_EQ(parseSettingNumber(c.text, value), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(value, c.valid ? c.value : 12345u) << '"' << c.text << '"';
    }
}

TEST(SettingsValueTest, CodingKeepsEveryValueOnItsOwnLineAndReadsBackExactly) {
    // Each value holds something that could break a name=value line: a line feed, a trailing
    // return, backslash sequences, or a leading '='. The empty string must also come back empty.
    const char* values[] = {
        "",
        "plain text",
        "/home/player/My Models",
        "line one\nline two",
        "ends in a return\r",
        "back\\slash and \\n as two characters",
        "=starts with equals=",
    };
    for (const char* value : values) {
        char coded[256];
        encodeSettingValue(value, coded, sizeof coded);
        // The coded form has neither a line feed nor a return, so every setting stays on a line of
        // its own.
        EXPECT_EQ(std::strpbrk(coded, "\n\r"), nullptr) << value;
        char decoded[256];
        decodeSettingValue(coded, decoded, sizeof decoded);
        EXPECT_STREQ(decoded, value);
    }
    // A backslash before any other character is an ordinary character, so a
    // hand-written value needs no escapes.
    char decoded[64];
    // A Windows path keeps its backslashes because "\D" and "\x" are not escape pairs.
    decodeSettingValue("C:\\Data\\x", decoded, sizeof decoded);
    EXPECT_STREQ(decoded, "C:\\Data\\x");
}

TEST(SettingsValueTest, TableMatchesNamesWithoutCaseAndRefusesUnstorableNames) {
    auto table = std::make_unique<SettingsTable>();
    EXPECT_TRUE(setSetting(*table, "Width", "640"));
    // Names are matched without case, so "WIDTH" replaces the value of "Width" rather than adding
    // an entry.
    EXPECT_TRUE(setSetting(*table, "WIDTH", "800"));
    EXPECT_EQ(table->count, 1);
    EXPECT_STREQ(table->entries[0].value, "800");
    EXPECT_EQ(findSetting(*table, "width"), 0);
    // An empty name, or one holding '=' or a line feed, could not be written back as a name=value
    // line, so it is refused and the count stays at 1.
    EXPECT_FALSE(setSetting(*table, "", "x"));
    EXPECT_FALSE(setSetting(*table, "A=B", "x"));
    EXPECT_FALSE(setSetting(*table, "A\nB", "x"));
    EXPECT_EQ(table->count, 1);
    // Together with "Width" this fills every slot of the table.
    for (int i = 1; i < settingsTableCapacity; ++i) {
        EXPECT_TRUE(setSetting(*table, ("Name" + std::to_string(i)).c_str(), "v"));
    }
    // A full table refuses a new name, while a name already present can still be set.
    EXPECT_FALSE(setSetting(*table, "OneTooMany", "v"));
    EXPECT_TRUE(setSetting(*table, "Width", "1024"));  // an existing name still takes a value
}

TEST(SettingsValueTest, MemoryStoreReadsOnlyWhileOpen) {
    auto store = std::make_unique<MemorySettingsStore>();
    // putNumber seeds the store before it is opened, but readNumber answers only between open and
    // close.
    store->putNumber("Width", 800);
    uint32_t value = 1;
    EXPECT_FALSE(store->readNumber("Width", value));
    ASSERT_TRUE(store->open());
    EXPECT_TRUE(store->readNumber("Width", value));
    EXPECT_EQ(value, 800u);
    store->writeText("PlayerName", "Ann");
    EXPECT_TRUE(store->close());
    // find still sees what writeText stored after close.
    EXPECT_STREQ(store->find("PlayerName"), "Ann");
    // refuseOpen makes open fail, for tests of callers that must cope with an unreadable store.
    store->refuseOpen = true;
    EXPECT_FALSE(store->open());
}

// A settings file in a fresh temporary folder.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp makes a fresh folder. The settings folder below it is not made, so every test
        // starts with neither the folder nor the file present.
        char pattern[] = "/tmp/qv_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder / "quorvellans" / "settings.ini";
    }
    void TearDown() override { fs::remove_all(folder); }

    // The parent folder is made first. Binary mode writes "\r\n" exactly as given.
    void writeFile(const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string readFile() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::unique_ptr<FileSettingsStore> makeStore() { return std::make_unique<FileSettingsStore>(path.c_str()); }

    fs::path folder;
    fs::path path;
};

// A missing file opens as an empty store. A failed read leaves the value at 7, and close writes
// the lines in the order they were written.
TEST_F(SettingsFileTest, MissingFileIsAnEmptyStoreThatIsCreatedOnWrite) {
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    uint32_t value = 7;
    EXPECT_FALSE(store->readNumber("Width", value));
    EXPECT_EQ(value, 7u);
    store->writeNumber("Width", 640);
    store->writeText("PlayerName", "Ann");
    EXPECT_TRUE(store->close());
    EXPECT_EQ(readFile(), "Width=640\nPlayerName=Ann\n");
    // Only the settings file is left in its folder: the temporary was renamed.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFileTest, ReadsWindowsLineEndsBlanksAroundNamesAndLastDuplicate) {
    // A line without '=' is skipped. Blanks around a name are dropped. "WIDTH=1024" comes after
    // "Width=800" and wins because names match without case.
    writeFile("Width=800\r\n  Height =600\r\nbroken line\r\nWIDTH=1024\r\nPlayerName= Ann \r\nFogLevel=1200");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fog = 0;
    EXPECT_TRUE(store->readNumber("Width", width));
    EXPECT_TRUE(store->readNumber("Height", height));
    EXPECT_TRUE(store->readNumber("FogLevel", fog));  // the last line has no line feed
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 600u);
    EXPECT_EQ(fog, 1200u);
    char name[16];
    EXPECT_TRUE(store->readText("PlayerName", name, sizeof name));
    EXPECT_STREQ(name, " Ann ");  // a text value keeps its blanks
    EXPECT_TRUE(store->close());
}

// The unknown "Future" line keeps its place, Width is changed where it stands, and Height, which
// is new, is added at the end.
TEST_F(SettingsFileTest, SaveKeepsUnknownLinesAndTheirOrder) {
    writeFile("Future=keep me\nWidth=800\n");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    store->writeNumber("Width", 1024);
    store->writeNumber("Height", 768);
    ASSERT_TRUE(store->close());
    EXPECT_EQ(readFile(), "Future=keep me\nWidth=1024\nHeight=768\n");
}

TEST_F(SettingsFileTest, FileFullOfUnknownNamesStillSavesTheGamesValues) {
    std::string text;
    // Fills every table slot with unknown names, so the Width line after them finds no room when
    // the file is read.
    for (int i = 0; i < settingsTableCapacity; ++i) text += "Junk" + std::to_string(i) + "=x\n";
    text += "Width=800\n";
    writeFile(text);
    const char* gameNames[] = {"Width", "Height", "Sound", "LimidFPS", "PlayerName"};
    const int gameCount = static_cast<int>(std::size(gameNames));

    auto store = makeStore();
    ASSERT_TRUE(store->open());
    uint32_t value = 0;
    EXPECT_FALSE(store->readNumber("Width", value));  // beyond the table: not read this time
    // Five game values must fit, so the five oldest unknown names, Junk0 to Junk4, give up their
    // slots.
    for (int i = 0; i < gameCount; ++i) store->writeNumber(gameNames[i], 100u + i);
    ASSERT_TRUE(store->close());

    ASSERT_TRUE(store->open());
    for (int i = 0; i < gameCount; ++i) {
        EXPECT_TRUE(store->readNumber(gameNames[i], value)) << gameNames[i];
        EXPECT_EQ(value, 100u + i) << gameNames[i];
    }
    // The oldest unknown names made room; the later ones are kept in order.
    char kept[8];
    EXPECT_FALSE(store->readText("Junk0", kept, sizeof kept));
    EXPECT_FALSE(store->readText(("Junk" + std::to_string(gameCount - 1)).c_str(), kept, sizeof kept));
    EXPECT_TRUE(store->readText(("Junk" + std::to_string(gameCount)).c_str(), kept, sizeof kept));
    EXPECT_TRUE(store->readText("Junk63", kept, sizeof kept));
    store->close();
    // After the save the file starts with the first unknown line still kept: "Junk5=x".
    EXPECT_EQ(readFile().rfind("Junk" + std::to_string(gameCount) + "=x\n", 0), 0u);
}

// The settings path is a symbolic link. The save must write through to the target, keep the link,
// and leave no temporary beside either one.
TEST_F(SettingsFileTest, LinkedSettingsFileIsWrittenAtItsTargetAndStaysALink) {
    fs::path target = folder / "kept" / "quorvellans.ini";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "Width=800\n";
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);

    auto store = makeStore();
    ASSERT_TRUE(store->open());
    store->writeNumber("Width", 1024);
    ASSERT_TRUE(store->close());
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile(), "Width=1024\n");
    // Nothing was left beside the link or the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ValueWithLineBreakRoundTripsWithoutBreakingTheFile) {
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    // The value holds a line break followed by a fake "PortNo=1". Coded, it stays one line, so the
    // real PortNo of 2345 is the one read back.
    store->writeText("CurrWorkDir", "/tmp/odd\nPortNo=1");
    store->writeNumber("PortNo", 2345);
    ASSERT_TRUE(store->close());
    ASSERT_TRUE(store->open());
    char folderText[64];
    uint32_t port = 0;
    EXPECT_TRUE(store->readText("CurrWorkDir", folderText, sizeof folderText));
    EXPECT_STREQ(folderText, "/tmp/odd\nPortNo=1");
    EXPECT_TRUE(store->readNumber("PortNo", port));
    EXPECT_EQ(port, 2345u);
    store->close();
}

TEST_F(SettingsFileTest, OverlongLineIsCutAndTheNextLineStillReads) {
    // A value three times the capacity. It is read back cut below the capacity, and the Width line
    // after it is still found.
    std::string longValue(3 * settingValueCapacity, 'x');
    writeFile("CurrWorkDir=" + longValue + "\nWidth=800\n");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    auto text = std::make_unique<char[]>(2 * settingValueCapacity);
    EXPECT_TRUE(store->readText("CurrWorkDir", text.get(), 2 * settingValueCapacity));
    EXPECT_LT(std::strlen(text.get()), settingValueCapacity);
    uint32_t width = 0;
    EXPECT_TRUE(store->readNumber("Width", width));
    EXPECT_EQ(width, 800u);
    store->close();
}

// A NUL byte inside a line cuts that line's value there; the line after it
// is a line of its own, read as written - also after a long line cut short.
TEST_F(SettingsFileTest, ANulByteInALineLosesNoOtherLine) {
    const std::string nul(1, '\0');
    const std::string longValue(3 * settingValueCapacity, 'x');
    struct Case {
        const char* name;
        std::string text;
        const char* playerName;  // as read
    } cases[] = {
        {"in the value", "PlayerName=Ann" + nul + "e\nWidth=800\nHeight=600\n", "Ann"},
        {"at the line's start", nul + "PlayerName=Anne\nWidth=800\nHeight=600\n", nullptr},
        {"in a line cut short", "PlayerName=Anne\nCurrWorkDir=" + nul + longValue + "\nWidth=800\nHeight=600\n", "Anne"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        auto store = makeStore();
        ASSERT_TRUE(store->open());
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_TRUE(store->readNumber("Width", width));
        EXPECT_EQ(width, 800u);
        EXPECT_TRUE(store->readNumber("Height", height));
        EXPECT_EQ(height, 600u);
        // Pre-filled so the output is defined whether or not readText writes to it. readText
        // returns false when the name is absent.
        char name[64] = "unread";
        EXPECT_EQ(store->readText("PlayerName", name, sizeof name), c.playerName != nullptr);
        if (c.playerName != nullptr) {
            EXPECT_STREQ(name, c.playerName);
        }
        store->close();
    }
}

TEST_F(SettingsFileTest, ReadTextCutsToTheCallersCapacity) {
    writeFile("PlayerName=abcdefghij\n");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    // Five bytes hold four characters and the terminator, so "abcdefghij" comes back as "abcd".
    char name[5];
    EXPECT_TRUE(store->readText("PlayerName", name, sizeof name));
    EXPECT_STREQ(name, "abcd");
    store->close();
}

// With nothing written, close succeeds and the file stays byte for byte the same, its "\r\n"
// included, so it was not rewritten.
TEST_F(SettingsFileTest, NothingWrittenLeavesTheFileAlone) {
    writeFile("Width=800\r\n");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    EXPECT_TRUE(store->close());
    EXPECT_EQ(readFile(), "Width=800\r\n");
}

TEST_F(SettingsFileTest, PathThatIsAFolderCannotBeOpened) {
    // A folder stands at the file's path. open fails, the write is dropped, close reports failure,
    // and the folder is left as it was.
    fs::create_directories(path);
    auto store = makeStore();
    EXPECT_FALSE(store->open());
    store->writeNumber("Width", 800);  // dropped: the store is not open
    EXPECT_FALSE(store->close());
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(SettingsFileTest, FolderThatCannotBeMadeFailsTheSave) {
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    store->writeNumber("Width", 1024);
    // A file stands where the settings folder should be made.
    std::ofstream(path.parent_path()) << "in the way";
    EXPECT_FALSE(store->close());
    EXPECT_TRUE(fs::is_regular_file(path.parent_path()));
}

TEST_F(SettingsFileTest, FailedWriteKeepsTheOldFile) {
    writeFile("Width=800\n");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    store->writeNumber("Width", 1024);
    // A disk that fills up after four bytes of the new file (a file-size
    // limit, which holds for every user).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Past the file-size limit the kernel sends SIGXFSZ, which would end the test process.
    // Ignored, the write just fails with an error.
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4;
    // Only the soft limit is lowered, so the previous one can be restored after close.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool closed = store->close();
    // The limit and handler are restored before any check, so a failing check cannot leave them in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(closed);
    EXPECT_EQ(readFile(), "Width=800\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

// A read-only folder stops a new file only for a user without the right to
// pass over permissions: the save runs in a child process, as the unprivileged
// user "nobody" when the tests run as root. The child's answer is its exit
// code: 1 when close() succeeded, 0 when it failed, 2 when it could not start.
int saveAsPlainUser(const fs::path& folderTree, const fs::path& path, uint32_t width) {
    // As root, the tree is given to uid and gid 65534 so the child, running as that user, owns the
    // files as the test's own user would. lchown changes links themselves rather than their
    // targets.
    if (geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(folderTree)) {
            if (lchown(entry.path().c_str(), 65534, 65534) != 0) return 2;
        }
        if (chown(folderTree.c_str(), 65534, 65534) != 0) return 2;
    }
    // Output still buffered would otherwise be written twice, once by each process after the fork.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        // The group is dropped before the user. Once the user is no longer root, setgid would be
        // refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        FileSettingsStore store(path.c_str());
        if (!store.open()) _exit(2);
        store.writeNumber("Width", width);
        // _exit ends the child without running the test framework's exit handlers, which belong to
        // the parent.
        _exit(store.close() ? 1 : 0);
    }
    int status = 0;
    // A child killed by a signal, or one that could not be waited for, counts as not started.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

int entriesIn(const fs::path& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(SettingsFileTest, ReadOnlyFolderWithAWritableFileIsSavedInPlace) {
    // The new contents are shorter than the old: no old tail may remain.
    writeFile("Width=800000000\nFuture=keep me\n");
    // mkdtemp makes the top folder readable by its owner only, so group and others need read and
    // search rights to reach the settings folder.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The settings folder becomes read-only, so no temporary file can be made there, but the file
    // itself stays writable.
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(saveAsPlainUser(folder, path, 1024), 1);
    // Write permission is given back so that TearDown can remove the tree.
    fs::permissions(path.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(), "Width=1024\nFuture=keep me\n");
    EXPECT_EQ(entriesIn(path.parent_path()), 1) << "nothing was made beside it";
}

TEST_F(SettingsFileTest, ReadOnlyFolderAndFileFailTheSaveAndKeepTheFile) {
    writeFile("Width=800\n");
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read);
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    // The file is read-only too, so the child's close must fail (answer 0) and the file must keep
    // its old text.
    EXPECT_EQ(saveAsPlainUser(folder, path, 1024), 0);
    fs::permissions(path.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(), "Width=800\n");
    EXPECT_EQ(entriesIn(path.parent_path()), 1);
}

// A save whose new file cannot take the old one's place writes the old file
// in place. The disk and the mount are the child process's own (a mount
// namespace, which needs root: elsewhere the test is skipped). The child
// saves Width=1024 over `old` after `prepare` and answers by its exit code:
// 10 saved and the file reads `expected`, 11 the save failed, 12 saved but
// the file reads otherwise, 2 the stage could not be set, 3 no namespace.
enum class Stage { fullDisk, fileMountedOnItself };

int saveOnAStage(Stage stage, const fs::path& path, const std::string& old, const std::string& expected) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        // A mount namespace of the child's own. Without root this fails, and the answer is 3.
        if (unshare(CLONE_NEWNS) != 0) _exit(3);
        // Mounts are made private so that the tmpfs and the bind mount below do not reach back to
        // the parent's view.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(3);
        const fs::path folder = path.parent_path();
        if (stage == Stage::fullDisk) {
            // A 64 KiB tmpfs over the settings folder stands for a small disk.
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(3);
        }
        { std::ofstream(path, std::ios::binary) << old; }
        if (stage == Stage::fullDisk) {
            // Every page of the disk taken, but the settings file's own.
            const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
            if (filler < 0) _exit(2);
            static const char page[4096] = {};
            // Pages are written until the tmpfs refuses more, so a second copy of the settings
            // file cannot be made.
            while (::write(filler, page, sizeof page) > 0) {
            }
            ::close(filler);
        } else if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            _exit(3);
        }
        FileSettingsStore store(path.c_str());
        if (!store.open()) _exit(2);
        store.writeNumber("Width", 1024);
        if (!store.close()) _exit(11);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The answer is 10 only if close succeeded and the file reads back exactly as expected.
        _exit(text.str() == expected ? 10 : 12);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

TEST_F(SettingsFileTest, ASaveThatCannotReplaceTheFileWritesItInPlace) {
    // The old Width value is longer than 1024, so the in-place write must cut the file's old tail.
    const std::string future(300, 'x');
    const std::string old = "Width=800000000\nFuture=" + future + "\n";
    const std::string expected = "Width=1024\nFuture=" + future + "\n";
    fs::create_directories(path.parent_path());
    for (Stage stage : {Stage::fullDisk, Stage::fileMountedOnItself}) {
        const int answer = saveOnAStage(stage, path, old, expected);
        // 3 means the user cannot have a mount namespace of its own, so the whole test is skipped
        // rather than failed.
        if (answer == 3) GTEST_SKIP() << "no mount namespace of its own for this user";
        EXPECT_EQ(answer, 10) << "stage " << static_cast<int>(stage);
    }
    // The file mounted on itself was the real one: the child's save is here.
    EXPECT_EQ(readFile(), expected);
    EXPECT_EQ(entriesIn(path.parent_path()), 1) << "no temporary file is left";
}

TEST(SettingsPathTest, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;   // null: unset
        const char* home;
        const char* expected;
    };
    // An absolute XDG_CONFIG_HOME is used as it is. When it is unset, empty or relative, the path
    // falls back to HOME/.config.
    const Case cases[] = {
        {"/cfg", "/home/ann", "/cfg/quorvellans/settings.ini"},
        {nullptr, "/home/ann", "/home/ann/.config/quorvellans/settings.ini"},
        {"", "/home/ann", "/home/ann/.config/quorvellans/settings.ini"},
        {"relative/cfg", "/home/ann", "/home/ann/.config/quorvellans/settings.ini"},
    };
    // Both variables are saved so they can be restored after the cases. hadXdg tells an unset
    // variable from one set to empty.
    std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        setenv("HOME", c.home, 1);
        char path[256];
        ASSERT_TRUE(settingsFilePath(path, sizeof path));
        EXPECT_STREQ(path, c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // Ten bytes cannot hold any of the paths, so settingsFilePath must report failure.
    char tooSmall[10];
    EXPECT_FALSE(settingsFilePath(tooSmall, sizeof tooSmall));
    if (hadXdg) {
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
