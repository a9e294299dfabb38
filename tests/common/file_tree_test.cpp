/*
 * Checks bareFileNameOf, which drops folders split by either separator, and findFileInTree, which
 * searches depth first, the folder's own files before its subfolders and those in sorted order.
 * Names match without regard to case, an exact match winning. Any refusal leaves an empty output,
 * and the search ends at link loops and finds a file eight folders down but not nine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_name.h"
#include "common/file_tree.h"

namespace fs = std::filesystem;

namespace {

TEST(BareFileNameOf, FoldersAreDroppedWhicheverSeparatorTheyUse) {
    struct Case {
        const char* text;
        const char* bare;  // null: refused
    } cases[] = {
        {"Land.x", "Land.x"},
        {"My Land.x", "My Land.x"},
        {"C:\\Games\\Lands\\Hill.x", "Hill.x"},
        {"lands/Dune.x", "Dune.x"},
        {"lands\\", nullptr},
        {"..", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that each refusal also clears the output.
        char out[64] = "stale";
        EXPECT_EQ(bareFileNameOf(c.text, out, sizeof out), c.bare != nullptr) << c.text;
        EXPECT_STREQ(out, c.bare != nullptr ? c.bare : "") << c.text;
    }
    char small[4];
    // "Land.x" needs seven bytes with its terminator, so a four-byte buffer makes the call fail.
    EXPECT_FALSE(bareFileNameOf("Land.x", small, sizeof small));
}

class FileTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_tree_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // Creates the file and any missing parent folders under root.
    void file(const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "x";
    }
    std::string find(const char* name) {
        char out[4096];
        const char* found = findFileInTree(root.c_str(), name, out, sizeof out);
        // A failed search must also leave the output empty, which every "" expectation below
        // relies on.
        if (found == nullptr) {
            EXPECT_STREQ(out, "");
            return "";
        }
        // Gives the found path relative to root, so expectations read like "a/Hill.x".
        return fs::path(found).lexically_relative(root).string();
    }

    fs::path root;
};

TEST_F(FileTreeTest, TheFolderItselfComesBeforeItsSubFoldersWhichGoInSortedOrder) {
    file("b/deep/Hill.x");
    file("a/Hill.x");
    EXPECT_EQ(find("Hill.x"), "a/Hill.x");
    file("Hill.x");
    EXPECT_EQ(find("Hill.x"), "Hill.x");
    // Depth first: a's whole tree before b.
    file("a/x/y/Dune.x");
    file("b/Dune.x");
    EXPECT_EQ(find("Dune.x"), "a/x/y/Dune.x");
}

TEST_F(FileTreeTest, NamesMatchIgnoringCaseAnExactMatchFirst) {
    file("lands/HILL.X");
    EXPECT_EQ(find("hill.x"), "lands/HILL.X");
    file("lands/hill.x");
    EXPECT_EQ(find("hill.x"), "lands/hill.x");
    // A folder of that name is no file.
    fs::create_directories(root / "Rock.x");
    // "Rock.x" exists only as a folder, so the search finds nothing.
    EXPECT_EQ(find("Rock.x"), "");
}

TEST_F(FileTreeTest, LinkLoopsAndDeepTreesEndTheSearch) {
    fs::create_directories(root / "a");
    fs::create_directory_symlink(root, root / "a" / "loop");
    EXPECT_EQ(find("Missing.x"), "");
    fs::path deep = "d1/d2/d3/d4/d5/d6/d7/d8";
    file(deep / "Eight.x");
    EXPECT_EQ(find("Eight.x"), (deep / "Eight.x").string());
    file(deep / "d9" / "Nine.x");
    EXPECT_EQ(find("Nine.x"), "");
    // A name with folders, or none, finds nothing.
    EXPECT_EQ(find("d1/d2"), "");
    EXPECT_EQ(find(""), "");
}

}  // namespace
