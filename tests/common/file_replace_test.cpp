// Replacing a file whole: the new text or the old file, never a mix, with
// the old file's permissions, at a link's end, for names as long as the
// system allows, and no temporary file left behind either way.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/file_replace.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_replace_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    int entries() const {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
        return n;
    }
    static unsigned modeOf(const fs::path& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    fs::path folder;
};

TEST_F(FileReplaceTest, TheNewTextTakesThePlaceWithTheOldPermissions) {
    struct Case {
        const char* name;
        const char* oldText;  // null: no file yet
        unsigned oldMode;
        unsigned expectedMode;
    } cases[] = {
        {"new.txt", nullptr, 0, 0644},
        {"private.txt", "old text, longer than the new", 0600, 0600},
        {"shared.txt", "old", 0664, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        if (c.oldText) {
            std::ofstream(path) << c.oldText;
            ASSERT_EQ(chmod(path.c_str(), c.oldMode), 0);
        }
        EXPECT_TRUE(replaceFileWith(path.c_str(), "new\n"));
        EXPECT_EQ(readFile(path), "new\n");
        EXPECT_EQ(modeOf(path), c.expectedMode);
    }
    EXPECT_EQ(entries(), 3) << "no temporary file is left";
}

// A name as long as the folder allows still gets its temporary file.
TEST_F(FileReplaceTest, TheLongestNameIsReplacedToo) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    const fs::path path = folder / std::string(static_cast<size_t>(longest), 'n');
    std::ofstream(path) << "old";
    EXPECT_TRUE(replaceFileWith(path.c_str(), "new"));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(entries(), 1);
}

TEST_F(FileReplaceTest, ALinkIsReplacedAtItsEndAndStaysALink) {
    const fs::path real = folder / "real.txt";
    const fs::path link = folder / "link.txt";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    EXPECT_TRUE(replaceFileWith(link.c_str(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "new");
    EXPECT_EQ(entries(), 2);
}

TEST_F(FileReplaceTest, AFailedWriteKeepsTheOldFileAndLeavesNothing) {
    const fs::path path = folder / "kept.txt";
    std::ofstream(path) << "old";
    FileReplacement replacement;
    ASSERT_TRUE(beginFileReplacement(path.c_str(), replacement));
    std::fputs("half of the new", replacement.file);
    EXPECT_FALSE(finishFileReplacement(replacement, false));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(entries(), 1);

    // A missing folder is not made here, and nothing is written.
    const fs::path missing = folder / "no folder" / "file.txt";
    EXPECT_FALSE(replaceFileWith(missing.c_str(), "new"));
    EXPECT_FALSE(replaceFileWith("", "new"));
    EXPECT_FALSE(replaceFileWith(nullptr, "new"));
    EXPECT_EQ(entries(), 1);
    // makeParentFolders makes it.
    EXPECT_TRUE(makeParentFolders(missing.c_str()));
    EXPECT_TRUE(replaceFileWith(missing.c_str(), "new"));
    EXPECT_EQ(readFile(missing), "new");
}

// Written in place: the new text over the old, whatever their lengths, at a
// link's end; a missing file or a folder is never made or written.
TEST_F(FileReplaceTest, InPlaceTheNewTextReplacesTheOldAndNothingIsMade) {
    const fs::path path = folder / "settings.ini";
    const fs::path link = folder / "link.ini";
    std::ofstream(path) << "a long old text\nwith two lines\n";
    fs::create_symlink(path, link);
    EXPECT_TRUE(rewriteFileInPlace(link.c_str(), "short\n"));
    EXPECT_EQ(readFile(path), "short\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(rewriteFileInPlace(path.c_str(), "a text longer than the one before\n"));
    EXPECT_EQ(readFile(path), "a text longer than the one before\n");
    EXPECT_TRUE(rewriteFileInPlace(path.c_str(), ""));
    EXPECT_EQ(readFile(path), "");

    EXPECT_FALSE(rewriteFileInPlace((folder / "missing.ini").c_str(), "new"));
    EXPECT_FALSE(rewriteFileInPlace(folder.c_str(), "new"));
    EXPECT_FALSE(rewriteFileInPlace("", "new"));
    EXPECT_FALSE(rewriteFileInPlace(nullptr, "new"));
    EXPECT_EQ(entries(), 2);
}

}  // namespace
