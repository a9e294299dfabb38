// Opening the files players pass on: only a regular file opens; a pipe
// that nobody writes, an endless device, a folder or a link to either is
// refused at once, and a file larger than its reader can use is refused by
// its size, unread.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/regular_file.h"
#include "common/text_scanner.h"

namespace fs = std::filesystem;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_regular_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::ofstream(folder / "plain.txt", std::ios::binary) << "12 words\n";
        ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", folder / "zero");
        fs::create_symlink(folder / "pipe", folder / "to_pipe");
        fs::create_symlink(folder / "plain.txt", folder / "to_plain");
        fs::create_directories(folder / "folder");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

// Every way in refuses what is no regular file, without waiting on the pipe
// (a blocking open would never return: nobody writes it).
TEST_F(RegularFileTest, OnlyRegularFilesOpenAndNothingWaitsOnAPipe) {
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {
        {"plain.txt", true}, {"to_plain", true}, {"pipe", false},   {"to_pipe", false},
        {"zero", false},     {"folder", false},  {"missing", false}, {"/dev/null", false},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.name[0] == '/' ? std::string(c.name) : (folder / c.name).string();
        EXPECT_EQ(isRegularFile(path.c_str()), c.opens);
        std::FILE* file = openRegularFile(path.c_str());
        EXPECT_EQ(file != nullptr, c.opens);
        if (file != nullptr) {
            char text[16] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, file), 9u);
            std::fclose(file);
        }
        std::string bytes = "old";
        EXPECT_EQ(readRegularFile(path.c_str(), 1024, bytes), c.opens);
        EXPECT_EQ(bytes, c.opens ? "12 words\n" : "");
        TextScanner scanner;
        EXPECT_EQ(scanner.openFile(path.c_str()), c.opens);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(isRegularFile(nullptr));
    EXPECT_EQ(openRegularFile(""), nullptr);
}

// The cap is the largest file the reader takes: a file of that size reads,
// one byte more is refused - also a sparse file of gigabytes, which would
// read as endless zeros.
TEST_F(RegularFileTest, AFileLargerThanTheCapIsRefusedUnread) {
    std::string bytes;
    EXPECT_TRUE(readRegularFile((folder / "plain.txt").c_str(), 9, bytes));
    EXPECT_EQ(bytes, "12 words\n");
    EXPECT_FALSE(readRegularFile((folder / "plain.txt").c_str(), 8, bytes));
    EXPECT_TRUE(bytes.empty());
    const fs::path huge = folder / "huge";
    std::ofstream(huge).close();
    fs::resize_file(huge, std::uintmax_t{4} << 30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(readRegularFile(huge.c_str(), size_t{64} << 20, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
