/*
 * Checks isBareFileName and joinFolderAndName: a bare name is one path component, not "." or "..",
 * with no slash, backslash or control byte and at most 255 bytes, and joining refuses any other
 * name or any result that does not fit, leaving an empty output.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/file_name.h"

namespace {

struct NameCase {
    std::string name;
    bool bare;
};

TEST(FileName, OnlyOneHarmlessPathComponentIsBare) {
    // Either separator disqualifies a name, and length is the edge: 255 characters pass while 256
    // fail.
    const NameCase cases[] = {
        {"car.txt", true},
        {"my car (2).qvd", true},
        {".hidden", true},
        {"...", true},
        {std::string(255, 'x'), true},
        {"\xc3\xa9t\xc3\xa9.txt", true},  // UTF-8 bytes are not control bytes
        {"", false},
        {".", false},
        {"..", false},
        {"../car.txt", false},
        {"/etc/passwd", false},
        {"sub/car.txt", false},
        {"sub\\car.txt", false},
        {"car.txt/", false},
        {"line\nfeed", false},
        {"tab\t", false},
        {"\x1b[31m", false},
        {"del\x7f", false},
        {std::string(256, 'x'), false},
    };
    for (const NameCase& c : cases) EXPECT_EQ(isBareFileName(c.name.c_str()), c.bare) << '"' << c.name << '"';
    EXPECT_FALSE(isBareFileName(nullptr));
}

TEST(FileName, JoinChecksTheNameAndTheLength) {
    // A 16-byte buffer holds 15 characters and the terminator; "Data/" takes 5, so a 10-letter
    // name fits and an 11-letter one does not.
    char out[16];
    EXPECT_TRUE(joinFolderAndName("Data", "car.txt", out, sizeof out));
    EXPECT_STREQ(out, "Data/car.txt");
    // 15 characters and the terminator fit exactly; one more does not.
    EXPECT_TRUE(joinFolderAndName("Data", "abcdefghij", out, sizeof out));
    EXPECT_STREQ(out, "Data/abcdefghij");
    EXPECT_FALSE(joinFolderAndName("Data", "abcdefghijk", out, sizeof out));
    // A refused join clears the output rather than leaving part of the path in it.
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(joinFolderAndName("Data", "../car.txt", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(joinFolderAndName(nullptr, "car.txt", out, sizeof out));
    EXPECT_FALSE(joinFolderAndName("Data", "car.txt", out, 0));
}

}  // namespace
