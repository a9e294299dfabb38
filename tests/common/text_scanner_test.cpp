/*
 * Checks TextScanner, a character reader over memory or a file: it drops a carriage return only
 * before a line feed, counts lines, and reads integers, floats, doubles, words and lines the way
 * the C conversions and fgets do, but whatever the C numeric locale. A CommaLocale helper switches
 * LC_NUMERIC to a decimal-comma locale to prove that last point.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text_scanner.h"

namespace {

// The text member is declared first, so it is built before the constructor body opens the scanner
// on it, and it lives as long as the scanner does.
struct MemoryScanner {
    std::string text;
    TextScanner scanner;
    explicit MemoryScanner(std::string t) : text(std::move(t)) { scanner.openMemory(text.data(), text.size()); }
};

}  // namespace

TEST(TextScanner, DropsCarriageReturnBeforeLineFeedAndCountsLines) {
    MemoryScanner in("a\r\nb\rc\n\r\n");
    TextScanner& s = in.scanner;
    EXPECT_EQ(s.lineNumber(), 1);
    EXPECT_EQ(s.get(), 'a');
    EXPECT_EQ(s.get(), '\n');
    EXPECT_EQ(s.lineNumber(), 2);
    EXPECT_EQ(s.get(), 'b');
    EXPECT_EQ(s.get(), '\r');  // a lone carriage return stays
    EXPECT_EQ(s.get(), 'c');
    int c = s.get();
    EXPECT_EQ(c, '\n');
    EXPECT_EQ(s.lineNumber(), 3);
    // Putting back a '\n' lowers the count from 3 to 2; reading it again raises it to 3.
    s.unget(c);  // putting a line feed back takes its line back too
    EXPECT_EQ(s.lineNumber(), 2);
    EXPECT_EQ(s.peek(), '\n');
    EXPECT_EQ(s.get(), '\n');
    EXPECT_EQ(s.get(), '\n');
    EXPECT_EQ(s.lineNumber(), 4);
    // Past the end every get keeps returning endOfText.
    EXPECT_EQ(s.get(), TextScanner::endOfText);
    EXPECT_EQ(s.get(), TextScanner::endOfText);
    EXPECT_TRUE(s.atEnd());
}

TEST(TextScanner, BytesAboveAsciiAreCharactersNotTheEnd) {
    // 0xFF must come back as 255, not as a negative value or endOfText, and a zero byte is an
    // ordinary character: the scanner reads the given length, not up to a terminator.
    const char bytes[] = {'\xff', '\x80', '\0', 'x'};
    TextScanner s;
    s.openMemory(bytes, sizeof bytes);
    EXPECT_EQ(s.get(), 0xFF);
    EXPECT_EQ(s.get(), 0x80);
    EXPECT_EQ(s.get(), 0);
    EXPECT_EQ(s.get(), 'x');
    EXPECT_EQ(s.get(), TextScanner::endOfText);
}

TEST(TextScanner, ReadIntLikePercentD) {
    struct Case {
        const char* text;
        bool ok;
        int value;
        int next;  // the character left to read
    };
    // Out-of-range values clamp to INT_MAX or INT_MIN, "+3.9" reads 3 and stops at '.', and a
    // failed read leaves value at 99; after a lone "-" the sign is gone and the space comes next.
    const Case cases[] = {
        {"42", true, 42, TextScanner::endOfText},
        {" \n -7x", true, -7, 'x'},
        {"+3.9", true, 3, '.'},
        {"abc", false, 99, 'a'},
        {"- 5", false, 99, ' '},
        {"99999999999", true, 2147483647, TextScanner::endOfText},
        {"-99999999999999999999999", true, -2147483647 - 1, TextScanner::endOfText},
        {"", false, 99, TextScanner::endOfText},
    };
    for (const Case& c : cases) {
        MemoryScanner in(c.text);
        int value = 99;
        EXPECT_EQ(in.scanner.readInt(value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(in.scanner.get(), c.next) << c.text;
    }
}

TEST(TextScanner, ReadFloatLikePercentF) {
    struct Case {
        const char* text;
        bool ok;
        float value;
        int next;
    };
    const float inf = INFINITY;
    // An exponent marker with no digits is taken but adds nothing ("1e+x" leaves 'x'), hex floats
    // read ("0x1p3" is 8), overflow gives infinity, underflow gives 0, and "0x" alone fails with
    // nothing left to read.
    const Case cases[] = {
        {"1.5", true, 1.5f, TextScanner::endOfText},
        {"  -0.25 ", true, -0.25f, ' '},
        {"1e5", true, 100000.0f, TextScanner::endOfText},
        {"2.5E-1,", true, 0.25f, ','},
        {"1e", true, 1.0f, TextScanner::endOfText},  // the marker is taken, the number ends
        {"1e+x", true, 1.0f, 'x'},
        {".5", true, 0.5f, TextScanner::endOfText},
        {"1.2.3", true, 1.2f, '.'},
        {"1,5", true, 1.0f, ','},  // a comma is never a decimal point
        {"+7", true, 7.0f, TextScanner::endOfText},
        {"inf", true, inf, TextScanner::endOfText},
        {"-Infinity!", true, -inf, '!'},
        {"0x1p3", true, 8.0f, TextScanner::endOfText},
        {"1e999", true, inf, TextScanner::endOfText},
        {"1e-999", true, 0.0f, TextScanner::endOfText},
        {"-", false, 9.0f, TextScanner::endOfText},
        {".", false, 9.0f, TextScanner::endOfText},
        {"abc", false, 9.0f, 'a'},
        {"0x", false, 9.0f, TextScanner::endOfText},
    };
    for (const Case& c : cases) {
        MemoryScanner in(c.text);
        float value = 9.0f;
        EXPECT_EQ(in.scanner.readFloat(value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(in.scanner.get(), c.next) << c.text;
    }
    // NaN never compares equal, so it is checked on its own with isnan.
    MemoryScanner nan("nan");
    float value = 0.0f;
    EXPECT_TRUE(nan.scanner.readFloat(value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(TextScanner, VeryLongNumbersKeepTheirMagnitude) {
    // More digits than the scanner keeps: the integer digits beyond its
    // buffer still count as powers of ten, the fraction digits only add
    // precision.
    MemoryScanner big(std::string(600, '9'));
    double value = 0;
    EXPECT_TRUE(big.scanner.readDouble(value));
    EXPECT_TRUE(std::isinf(value));
    MemoryScanner wide("1" + std::string(300, '0'));
    EXPECT_TRUE(wide.scanner.readDouble(value));
    EXPECT_DOUBLE_EQ(value, 1e300);
    // 700 fraction zeros and then a 1 fall below the double range, so the value is 0, yet every
    // digit is consumed.
    MemoryScanner tiny("0." + std::string(700, '0') + "1");
    EXPECT_TRUE(tiny.scanner.readDouble(value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(tiny.scanner.atEnd());
}

namespace {

// Switches LC_NUMERIC to a locale whose decimal point is a comma: an
// installed one, or else one made here from a definition of that category
// alone (localedef comes with the C library; the locale sources may not).
// Gives back the previous state when it goes.
class CommaLocale {
public:
    // The current locale name and LOCPATH are copied into strings, since setlocale may overwrite
    // the text it returned; the destructor restores both from these copies.
    CommaLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current != nullptr ? current : "C";
        const char* path = std::getenv("LOCPATH");
        hadLocPath_ = path != nullptr;
        if (hadLocPath_) previousLocPath_ = path;
        // Short-circuit order: de_DE first, then fr_FR, and only when both are missing does
        // makeOwn build a locale.
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                  std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr || makeOwn();
        // The test means something only where the C library itself now reads
        // "3.75" as 3.
        if (active_ && std::strtof("3.75", nullptr) != 3.0f) active_ = false;
    }
    // Restores the numeric locale, then LOCPATH as it was, set or unset, and removes the temporary
    // folder only if makeOwn created one.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (hadLocPath_) {
            setenv("LOCPATH", previousLocPath_.c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    bool active() const { return active_; }

private:
    // Writes an LC_NUMERIC-only definition with a comma decimal point into a new temporary folder,
    // compiles it there and points LOCPATH at it; once mkdtemp succeeds folder_ is set, so the
    // destructor removes it even when a later step fails.
    bool makeOwn() {
        char folder[] = "/tmp/comma_localeXXXXXX";
        if (mkdtemp(folder) == nullptr) return false;
        folder_ = folder;
        const std::string definition = folder_ + "/comma.def";
        std::FILE* f = std::fopen(definition.c_str(), "w");
        if (f == nullptr) return false;
        std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
        std::fclose(f);
        // It warns about the categories left out, and says so in its exit code.
        const std::string command =
            "localedef -c -i '" + definition + "' '" + folder_ + "/xx_COMMA' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        setenv("LOCPATH", folder_.c_str(), 1);
        // Success is judged only by whether setlocale now accepts the compiled name.
        return std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
    }

    std::string previous_;
    std::string previousLocPath_;
    std::string folder_;
    bool hadLocPath_ = false;
    bool active_ = false;
};

}  // namespace

// All reads happen while the comma locale is set and the values are checked after it is restored;
// when no such locale could be set the checks still run, and the test is then marked skipped.
TEST(TextScanner, NumbersIgnoreThePlayersLocale) {
    float value = 0;
    double wide = 0;
    float fromText = 0;
    bool active = false;
    {
        CommaLocale comma;
        active = comma.active();
        MemoryScanner in("3.75 -0.5");
        EXPECT_TRUE(in.scanner.readFloat(value));
        EXPECT_TRUE(in.scanner.readDouble(wide));
        EXPECT_TRUE(scanFloatText("1.25", fromText));
    }
    EXPECT_EQ(value, 3.75f);
    EXPECT_EQ(wide, -0.5);
    EXPECT_EQ(fromText, 1.25f);
    if (!active) GTEST_SKIP() << "no locale with a decimal comma could be set";
}

TEST(TextScanner, ReadWordIsBoundedAndDropsTheRest) {
    // 40 'w' into a 16-byte buffer keeps 15 and drops the other 25, so the next read gets "next";
    // at the end readWord returns false with an empty word.
    MemoryScanner in("  Land.x\n" + std::string(40, 'w') + " next");
    char word[16];
    EXPECT_TRUE(in.scanner.readWord(word, sizeof word));
    EXPECT_STREQ(word, "Land.x");
    EXPECT_TRUE(in.scanner.readWord(word, sizeof word));
    EXPECT_EQ(std::string(word), std::string(15, 'w'));
    EXPECT_TRUE(in.scanner.readWord(word, sizeof word));
    EXPECT_STREQ(word, "next");
    EXPECT_FALSE(in.scanner.readWord(word, sizeof word));
    EXPECT_STREQ(word, "");
}

TEST(TextScanner, ReadLineSplitsLongLinesLikeFgets) {
    MemoryScanner in("abcdef\r\nxy");
    char line[5];
    EXPECT_TRUE(in.scanner.readLine(line, sizeof line));
    EXPECT_STREQ(line, "abcd");
    EXPECT_TRUE(in.scanner.readLine(line, sizeof line));
    EXPECT_STREQ(line, "ef\n");
    EXPECT_TRUE(in.scanner.readLine(line, sizeof line));
    EXPECT_STREQ(line, "xy");
    EXPECT_FALSE(in.scanner.readLine(line, sizeof line));
    EXPECT_EQ(in.scanner.lineNumber(), 2);
}

TEST(TextScanner, LiteralsAndSkipping) {
    // readFloat stops at a comma, so matchChar must consume it; the second matchChar fails because
    // '2' is next.
    MemoryScanner in("1.5,2 \"name, with comma\" 3");
    TextScanner& s = in.scanner;
    float a = 0, b = 0;
    EXPECT_TRUE(s.readFloat(a));
    EXPECT_TRUE(s.matchChar(','));
    EXPECT_FALSE(s.matchChar(','));
    EXPECT_TRUE(s.readFloat(b));
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, 2.0f);
    // skipPast consumes through the opening quote, so the loop collects the name up to the closing
    // one; after the final 3 no quote remains and skipPast returns false.
    EXPECT_TRUE(s.skipPast('"'));
    std::string name;
    for (int c = s.get(); c != '"' && c != TextScanner::endOfText; c = s.get()) name += static_cast<char>(c);
    EXPECT_EQ(name, "name, with comma");
    int last = 0;
    EXPECT_TRUE(s.readInt(last));
    EXPECT_EQ(last, 3);
    EXPECT_FALSE(s.skipPast('"'));
}

TEST(TextScanner, ReadsFilesAndReportsMissingOnes) {
    TextScanner s;
    EXPECT_FALSE(s.openFile("/nonexistent/dir/model.txt"));
    EXPECT_FALSE(s.isOpen());
    // A folder opens for reading on Linux, but it is no text to read.
    EXPECT_FALSE(s.openFile("/tmp"));
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.openFile(nullptr));
    // mkstemp makes a uniquely named file, wrapped by fdopen for writing and removed at the end.
    char path[] = "/tmp/text_scanner_testXXXXXX";
    std::FILE* f = fdopen(mkstemp(path), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Log 1.3 {\r\n7\r\n", f);
    std::fclose(f);
    ASSERT_TRUE(s.openFile(path));
    char word[8];
    float version = 0;
    int n = 0;
    EXPECT_TRUE(s.readWord(word, sizeof word));
    EXPECT_TRUE(s.readFloat(version));
    // readWord stops at whitespace, so "Log", 1.3, "{" and 7 come out in turn; word keeps only the
    // last word read.
    EXPECT_TRUE(s.readWord(word, sizeof word));
    EXPECT_TRUE(s.readInt(n));
    EXPECT_STREQ(word, "{");
    EXPECT_EQ(version, 1.3f);
    EXPECT_EQ(n, 7);
    // The final "\r\n" arrives as a single '\n', after which the scanner is at its end.
    EXPECT_EQ(s.get(), '\n');
    EXPECT_TRUE(s.atEnd());
    s.close();
    std::remove(path);
}

// On failure scanIntText and scanFloatText leave the target untouched; on success they overwrite
// it.
TEST(TextScanner, TextConversionsLeaveTheValueWhenNothingScans) {
    int i = 5;
    float f = 5.0f;
    EXPECT_FALSE(scanIntText("-", i));
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(scanFloatText("SPEED", f));
    EXPECT_EQ(f, 5.0f);
    EXPECT_TRUE(scanIntText("16711680", i));
    EXPECT_EQ(i, 16711680);
    EXPECT_TRUE(scanFloatText("-15", f));
    EXPECT_EQ(f, -15.0f);
}
