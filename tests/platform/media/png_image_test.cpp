// The PNG reader on files: a picture reads; a name that is a pipe, a link to
// /dev/zero or a folder, or a file larger than the largest picture of the
// size cap can be, is refused at once and unread.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/png_image.h"
#include "platform/media/x_file_reader.h"

namespace fs = std::filesystem;

namespace {

class MediaFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_media_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(MediaFileTest, OnlyAPictureFileOfAUsableSizeIsRead) {
    const fs::path picture = std::string(QV_FIXTURES) + "/images/quarters.png";
    PixelImage image;
    ASSERT_TRUE(decodePngFile(picture.c_str(), image));
    EXPECT_GT(image.width, 0u);

    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.png");
    fs::create_directories(folder / "folder.png");
    // A picture with its bytes, then zeros up to one byte beyond the cap: a
    // sparse file, read as a wall of zeros.
    const fs::path huge = folder / "huge.png";
    fs::copy_file(picture, huge);
    fs::resize_file(huge, pngMaxFileBytes + 1);
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"pipe.png", "zero.png", "folder.png", "huge.png", "missing.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decodePngFile((folder / name).c_str(), image));
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(image.pixels.empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The cap holds the largest picture the reader decodes.
    EXPECT_GE(pngMaxFileBytes, size_t{pngMaxSide} * pngMaxSide * 8);
}

TEST_F(MediaFileTest, AMeshThatIsAPipeOrAnEndlessDeviceIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((folder / "pipe.x").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.x");
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"pipe.x", "zero.x"}) {
        SCOPED_TRACE(name);
        XMeshData mesh;
        XReadError error{};
        EXPECT_FALSE(readXFile((folder / name).c_str(), mesh, error));
        EXPECT_NE(std::string(error.message).find("cannot open the file"), std::string::npos) << error.message;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
