// The game-data reader: what a file leaves in the course table, through the
// real file path (byte sum, land name, timer), on ordinary files, on the odd
// ones the format allows, and on files that run past every bound or stop
// short.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "common/text_scanner.h"
#include "model/course_state.h"
#include "model/game_data.h"

namespace {

// One line per course slot that holds anything: name, checkpoint count and
// the seven rules in file order, e.g. `1 "Hill" n=3 rules=1101110`.
std::string describeTable() {
    // Only slots with a name or a checkpoint appear, so an empty table gives an empty string.
    std::string out;
    for (int k = 0; k < courseTableSize; ++k) {
        const CourseRecord& c = courseTable[k];
        if (c.name[0] == '\0' && c.checkpointCount == 0) continue;
        out += std::to_string(k) + " \"" + c.name + "\" n=" + std::to_string(c.checkpointCount) + " rules=";
        // Each rule prints as one digit; the reader stores 0 or 1, as NonZeroRulesAreOn shows with
        // 5 and -1 both coming out as 1.
        for (int r = 0; r < courseRuleCount; ++r) out += static_cast<char>('0' + c.rules[r]);
        out += "\n";
    }
    return out;
}

// Arrays let EXPECT_EQ compare all three components at once and print them on failure.
std::array<float, 3> xyz(const Vec3& v) { return {v.x, v.y, v.z}; }
std::array<float, 3> xyz(float x, float y, float z) { return {x, y, z}; }

// Turns every newline into CR LF, e.g. "a\nb" into "a\r\nb", so a file can read the same while its
// bytes differ.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// One checkpoint line per index, with x = x0 + i and radius 5; 101 lines from x0 = 0 run x from 0
// to 100.
std::string checkpointLines(int count, float x0) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::to_string(x0 + static_cast<float>(i)) + ",0,0,0,0,0,5\n";
    return out;
}

// A header line, then the land, then for each course: a quoted name, start x, y, z and heading,
// eight rule values, a 0 line, and checkpoint lines (position, three angles, radius) up to one
// whose x is -9999 or -10000. The "END" name closes the file.
const std::string kTwoCourses =
    "QVGAME 1.0\n"
    "Hills.x\n"
    "\"First, the long one\"\n"
    "10,2,-5,90\n"
    "1,1,0,1,1,1,0,0\n"
    "0\n"
    "10,2,0,0,90,0,4\n"
    "20,2.5,0,15,30,45,6.5\n"
    "-9999,0,0,0,0,0,0\n"
    "\"Second\"\n"
    "0,0,0,0\n"
    "0,0,0,0,0,0,1,1\n"
    "0\n"
    "1,1,1,0,0,0,3\n"
    "-10000,0,0,0,0,0,0\n"
    "\"END\"\n";

// Each test starts from an empty table, land name and byte sum, with courseTimer at -1 so a test
// can see whether loading set it. Files go in a folder named after the test.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (CourseRecord& c : courseTable) c = CourseRecord{};
        gameDataLandFileName[0] = '\0';
        gameDataByteSum = 0;
        courseTimer = -1;
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("qv_game_data_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Binary mode writes the bytes unchanged, so CR LF line ends and the byte sum see exactly the
    // given text.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }

    // Straight from memory, as the fuzz target feeds it.
    static void read(const std::string& text) {
        TextScanner scanner;
        scanner.openMemory(text.data(), text.size());
        readGameData(scanner);
    }

    std::filesystem::path folder;
};

TEST_F(GameDataTest, ReadsEveryFieldOfACourse) {
    const std::string path = write("two.qvg", kTwoCourses);
    // The returned name is the global buffer itself, and loading sets the timer to 0.
    const char* land = loadGameData(path.c_str());
    ASSERT_NE(land, nullptr);
    EXPECT_STREQ(land, "Hills.x");
    EXPECT_EQ(land, gameDataLandFileName);
    EXPECT_EQ(courseTimer, 0);

    // Rules "1,1,0,1,1,1,0,0": wheel torque and script off, the eighth unused;
    // the name keeps its blanks and comma; the terminator is counted.
    EXPECT_EQ(describeTable(),
              "1 \"First, the long one\" n=3 rules=1101110\n"
              "2 \"Second\" n=2 rules=0000001\n"
              "3 \"END\" n=0 rules=0000000\n");
    // Slot 1 holds the first course because slot 0 means no course. The terminator line is kept as
    // the third checkpoint, with x -9999.
    const CourseRecord& c = courseTable[1];
    EXPECT_EQ(xyz(c.startPosition), xyz(10, 2, -5));
    EXPECT_EQ(c.startHeading, 90.0f);
    EXPECT_EQ(xyz(c.checkpointPositions[1]), xyz(20, 2.5f, 0));
    EXPECT_EQ(xyz(c.checkpointAngles[1]), xyz(15, 30, 45));
    EXPECT_EQ(c.checkpointRadii[1], 6.5f);
    EXPECT_EQ(c.checkpointPositions[2].x, -9999.0f);
    EXPECT_EQ(courseTable[0].checkpointCount, 0);
}

struct ReaderCase {
    const char* label;
    std::string text;
    std::string table;  // describeTable() afterwards
    const char* land;
};

// Makes gtest print the label instead of the struct's bytes when a case fails.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.label; }

// Ten courses, each with one checkpoint plus the terminator (n=2) and every rule on, then "END".
// Only C1 to C9 are kept; C10 and END are dropped.
std::string tenCourses() {
    std::string text = "T 1\nL.x\n";
    for (int k = 1; k <= 10; ++k)
        text += "\"C" + std::to_string(k) + "\"\n0,0,0,0\n1,1,1,1,1,1,1,0\n0\n1,0,0,0,0,0,2\n-9999,0,0,0,0,0,0\n";
    return text + "\"END\"\n";
}

// 200 characters, of which a course name keeps 127.
const std::string kLongName(200, 'n');

class GameDataReaderTable : public GameDataTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(GameDataReaderTable, FillsTheTable) {
    const ReaderCase& c = GetParam();
    read(c.text);
    EXPECT_EQ(describeTable(), c.table);
    EXPECT_STREQ(gameDataLandFileName, c.land);
    // Slot 0 is "no course" whatever the file says.
    EXPECT_EQ(courseTable[0].checkpointCount, 0);
    EXPECT_EQ(courseTable[0].name[0], '\0');
}

// There is no "END" line; the file stops after the course, whose rules 1,0,1,0,1,0,1 read as
// 1010101.
const std::string kOneCourse = "T 1\nL.x\n\"A\"\n1,2,3,4\n1,0,1,0,1,0,1,0\n0\n1,0,0,0,0,0,2\n-9999,0,0,0,0,0,0\n";

// An "END" first course stops the read, so B is never seen. A name cut off by the end of file is
// kept with n=0. A cut checkpoint line still counts: one full line plus "2,0,0,0" gives n=2. A
// land path keeps only what follows its last slash or backslash. An empty file leaves no table and
// no land.
INSTANTIATE_TEST_SUITE_P(
    Files, GameDataReaderTable,
    ::testing::Values(
        ReaderCase{"FirstCourseEnd", "T 1\nL.x\n\"END\"\n\"B\"\n0,0,0,0\n1,1,1,1,1,1,1,1\n0\n-9999,0,0,0,0,0,0\n",
                   "1 \"END\" n=0 rules=0000000\n", "L.x"},
        ReaderCase{"CrLfLines", withCrLf(kTwoCourses),
                   "1 \"First, the long one\" n=3 rules=1101110\n2 \"Second\" n=2 rules=0000001\n"
                   "3 \"END\" n=0 rules=0000000\n",
                   "Hills.x"},
        ReaderCase{"NoEndLine", kOneCourse, "1 \"A\" n=2 rules=1010101\n", "L.x"},
        ReaderCase{"CutInsideAName", kOneCourse + "\"Half a na", "1 \"A\" n=2 rules=1010101\n2 \"Half a na\" n=0 rules=0000000\n",
                   "L.x"},
        ReaderCase{"CutInsideTheCheckpoints", "T 1\nL.x\n\"A\"\n0,0,0,0\n1,1,1,1,1,1,1,0\n0\n1,0,0,0,0,0,2\n2,0,0,0",
                   "1 \"A\" n=2 rules=1111111\n", "L.x"},
        ReaderCase{"NonZeroRulesAreOn", "T 1\nL.x\n\"A\"\n0,0,0,0\n5,-1,0,0,0,0,2,0\n0\n-9999,0,0,0,0,0,0\n",
                   "1 \"A\" n=1 rules=1100001\n", "L.x"},
        // The C library's scan stops at the first missing comma; the rest stay off.
        ReaderCase{"ShortRuleLine", "T 1\nL.x\n\"A\"\n0,0,0,0\n1,1\n0\n-9999,0,0,0,0,0,0\n",
                   "1 \"A\" n=1 rules=1100000\n", "L.x"},
        // A line that is no checkpoint ends the list; the next course is read.
        ReaderCase{"GarbageCheckpointLine",
                   "T 1\nL.x\n\"A\"\n0,0,0,0\n1,1,1,1,1,1,1,0\n0\n1,0,0,0,0,0,2\nnonsense\n\"B\"\n0,0,0,0\n"
                   "0,0,0,0,0,0,0,0\n0\n-9999,0,0,0,0,0,0\n\"END\"\n",
                   "1 \"A\" n=1 rules=1111111\n2 \"B\" n=1 rules=0000000\n3 \"END\" n=0 rules=0000000\n", "L.x"},
        ReaderCase{"TenCoursesKeepNine", tenCourses(),
                   "1 \"C1\" n=2 rules=1111111\n2 \"C2\" n=2 rules=1111111\n3 \"C3\" n=2 rules=1111111\n"
                   "4 \"C4\" n=2 rules=1111111\n5 \"C5\" n=2 rules=1111111\n6 \"C6\" n=2 rules=1111111\n"
                   "7 \"C7\" n=2 rules=1111111\n8 \"C8\" n=2 rules=1111111\n9 \"C9\" n=2 rules=1111111\n",
                   "L.x"},
        // Checkpoint 101 and the terminator are skipped up to the next quote.
        ReaderCase{"HundredAndOneCheckpoints",
                   "T 1\nL.x\n\"A\"\n0,0,0,0\n1,1,1,1,1,1,1,0\n0\n" + checkpointLines(101, 0) +
                       "-9999,0,0,0,0,0,0\n\"B\"\n0,0,0,0\n0,0,0,0,0,0,0,0\n0\n-9999,0,0,0,0,0,0\n\"END\"\n",
                   "1 \"A\" n=100 rules=1111111\n2 \"B\" n=1 rules=0000000\n3 \"END\" n=0 rules=0000000\n", "L.x"},
        ReaderCase{"LongNameIsCut",
                   "T 1\nL.x\n\"" + kLongName + "\"\n0,0,0,0\n1,1,1,1,1,1,1,0\n0\n-9999,0,0,0,0,0,0\n\"END\"\n",
                   "1 \"" + kLongName.substr(0, 127) + "\" n=1 rules=1111111\n2 \"END\" n=0 rules=0000000\n", "L.x"},
        ReaderCase{"LandInAFolder", "T 1\nLands\\Sub/Hill.x\n\"END\"\n", "1 \"END\" n=0 rules=0000000\n", "Hill.x"},
        ReaderCase{"EmptyFile", "", "", ""}, ReaderCase{"NoCourses", "T 1\nL.x\n", "", "L.x"}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.label); });

TEST_F(GameDataTest, LongLandNameIsCutToItsBuffer) {
    // Both lines are 600 characters. Only the land is checked, cut to the capacity minus one for
    // its terminator.
    read(std::string(600, 't') + " 1\n" + std::string(600, 'l') + "\n\"END\"\n");
    EXPECT_EQ(std::string(gameDataLandFileName), std::string(gameDataLandNameCapacity - 1, 'l'));
}

TEST_F(GameDataTest, ASecondShorterFileLeavesNothingOfTheFirst) {
    // Slot 2's first checkpoint was (1,1,1) from the first file's second course. Zero afterwards
    // shows that a read clears the slots it does not fill.
    read(kTwoCourses);
    read(kOneCourse);
    EXPECT_EQ(describeTable(), "1 \"A\" n=2 rules=1010101\n");
    EXPECT_EQ(xyz(courseTable[2].checkpointPositions[0]), xyz(0, 0, 0));
    EXPECT_EQ(xyz(courseTable[1].checkpointAngles[1]), xyz(0, 0, 0));
}

TEST_F(GameDataTest, UnopenablePathsLeaveTheTable) {
    read(kTwoCourses);
    const std::string before = describeTable();
    // A nonzero sum and a timer of 7 show that a failed open resets the sum to 0 but leaves the
    // timer and the table.
    gameDataByteSum = 1234;
    const std::string missing = (folder / "missing.qvg").string();
    // A missing file and a folder must both fail to open.
    for (const std::string& path : {missing, folder.string()}) {
        SCOPED_TRACE(path);
        courseTimer = 7;
        EXPECT_EQ(loadGameData(path.c_str()), nullptr);
        EXPECT_EQ(describeTable(), before);
        EXPECT_EQ(gameDataByteSum, 0u);
        EXPECT_EQ(courseTimer, 7);
    }
}

// The land is read alone before the courses, and is the name the whole
// read then gives; the table is not touched.
TEST_F(GameDataTest, TheLandIsReadAloneAsTheWholeReadNamesIt) {
    // The table is loaded first so that each land-only read can be shown to leave it alone.
    read(kTwoCourses);
    const std::string before = describeTable();
    // The land need not have its own line: in the second case it follows the header and keeps only
    // what follows the last backslash. A file with no land line gives an empty name.
    struct Case {
        const char* text;
        const char* land;
    } cases[] = {
        {"QVG 1.0\nHills.x\n\"A\"\n", "Hills.x"},
        {"QVG 1.0 C:\\Lands\\Big.x", "Big.x"},
        {"QVG 1.0\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write("land.qvg", c.text);
        // Starting from "old" proves the name is overwritten even when it comes out empty.
        char land[gameDataLandNameCapacity] = "old";
        ASSERT_TRUE(readGameDataLandName(path.c_str(), land, sizeof land));
        EXPECT_STREQ(land, c.land);
        EXPECT_EQ(describeTable(), before);
        ASSERT_NE(loadGameData(path.c_str()), nullptr);
        EXPECT_STREQ(gameDataLandFileName, land);
        // loadGameData replaced the table, so it is read again to keep before valid for the next
        // case.
        read(kTwoCourses);
    }
    char land[gameDataLandNameCapacity];
    // A file that cannot be opened makes the land read return false.
    EXPECT_FALSE(readGameDataLandName((folder / "missing.qvg").c_str(), land, sizeof land));
}

TEST_F(GameDataTest, ByteSumFollowsTheBytes) {
    // FNV-1a of "a" is a published value.
    const unsigned char a = 'a';
    EXPECT_EQ(fnv1a(fnv1aStart, &a, 1), 0xE40C292Cu);

    const std::string one = write("one.qvg", kTwoCourses);
    ASSERT_NE(loadGameData(one.c_str()), nullptr);
    const uint32_t first = gameDataByteSum;
    // The sum is FNV-1a from fnv1aStart over every byte of the file as stored.
    EXPECT_EQ(first, fnv1a(fnv1aStart, reinterpret_cast<const unsigned char*>(kTwoCourses.data()), kTwoCourses.size()));

    // One changed digit, and line ends that read the same: both change the sum.
    std::string changed = kTwoCourses;
    // Turns the radius 6.5 into 7.5.
    changed[changed.find("6.5")] = '7';
    // The CR LF copy reads to the same table (as in CrLfLines) yet changes the sum, so the sum
    // follows raw bytes, not parsed values.
    for (const std::string& text : {changed, withCrLf(kTwoCourses)}) {
        const std::string path = write("other.qvg", text);
        ASSERT_NE(loadGameData(path.c_str()), nullptr);
        EXPECT_NE(gameDataByteSum, first);
    }
    // Loading the first file again gives the first sum back, so nothing carries over between
    // loads.
    ASSERT_NE(loadGameData(one.c_str()), nullptr);
    EXPECT_EQ(gameDataByteSum, first);
}

}  // namespace
