/*
 * Tests the model tokenizer and the script tokenizer on text held in memory. modelTokens collects
 * every token as a (type, text) pair until end of file and reports the final line counter. It
 * first resets that counter to 1, because it is a global the tokenizer advances on line feeds. A
 * table of cases compares both the tokens and the final line. The script tokenizer is checked
 * separately, since it keeps blanks, hex colours and quotes that the model tokenizer drops or
 * converts.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text_scanner.h"
#include "model/model_tokenizer.h"

namespace {

using Token = std::pair<int, std::string>;

// Every token of the text up to the end, and the line the tokenizer ends on.
std::vector<Token> modelTokens(const std::string& text, int* lastLine = nullptr) {
    TextScanner stream;
    stream.openMemory(text.data(), text.size());
    modelLineNumber = 1;
    std::vector<Token> tokens;
    char buffer[modelTokenCapacity];
    // The 1000-read guard ends the loop if end of file never comes, so a faulty tokenizer fails
    // the test instead of hanging it.
    for (int guard = 0; guard < 1000; ++guard) {
        int type = readModelToken(stream, buffer);
        if (type == ModelToken::endOfFile) break;
        tokens.emplace_back(type, buffer);
    }
    if (lastLine != nullptr) *lastLine = modelLineNumber;
    return tokens;
}

// One table row: a label printed on failure, the input, the expected tokens, and the line the
// tokenizer should end on.
struct TokenCase {
    const char* name;
    std::string text;
    std::vector<Token> tokens;
    int lastLine;
};

// Short names keep the rows readable. Punctuation and bytes above ASCII use the character's own
// code as their type.
const int ident = ModelToken::identifier;
const int number = ModelToken::number;
const int string = ModelToken::string;

}  // namespace

TEST(ModelTokenizer, CutsTheModelTextIntoTokens) {
    const std::vector<TokenCase> cases = {
        {"keywords are upper-cased", "val Body core\tN:chip", {{ident, "VAL"}, {ident, "BODY"}, {ident, "CORE"},
         {ident, "N"}, {':', ":"}, {ident, "CHIP"}}, 1},
        {"colour number becomes decimal", "COLOR=#00FF00", {{ident, "COLOR"}, {'=', "="}, {number, "65280"}}, 1},
        {"colour in lower case", "#ff0000", {{number, "16711680"}}, 1},
        {"colour wider than 32 bits saturates", "#123456789", {{number, "4294967295"}}, 1},
        {"hash without digits is no number", "# 5", {{'#', "#"}, {number, "5"}}, 1},
        {"negated binding", "ANGLE=-SPEED", {{ident, "ANGLE"}, {'=', "="}, {number, "-"}, {ident, "SPEED"}}, 1},
        {"negative number", "-15 -.5 1.2.3", {{number, "-15"}, {number, "-.5"}, {number, "1.2.3"}}, 1},
        {"no exponent in a number", "1e5", {{number, "1"}, {ident, "E5"}}, 1},
        {"minus ends a number", "3-4", {{number, "3"}, {number, "-4"}}, 1},
        {"punctuation", "{(,)}=:", {{'{', "{"}, {'(', "("}, {',', ","}, {')', ")"}, {'}', "}"}, {'=', "="},
         {':', ":"}}, 1},
        {"lone slash", "a / b", {{ident, "A"}, {'/', "/"}, {ident, "B"}}, 1},
        {"comments end at the line", "a // b c\nd//e", {{ident, "A"}, {ident, "D"}}, 2},
        {"line feeds between tokens", "\n\na\r\n\r\nb\n", {{ident, "A"}, {ident, "B"}}, 6},
        {"string", "\"red car\" x", {{string, "red car"}, {ident, "X"}}, 1},
        {"string ended by a line feed does not count it", "\"open\nx\ny", {{string, "open"}, {ident, "X"},
         {ident, "Y"}}, 2},
        {"string ended by the file", "\"open", {{string, "open"}}, 1},
        {"identifier with digits and underscore", "_a1_B2 9x", {{ident, "_A1_B2"}, {number, "9"}, {ident, "X"}}, 1},
        {"bytes above ascii are single characters", "\xe9t\xe9", {{0xE9, "\xe9"}, {ident, "T"}, {0xE9, "\xe9"}}, 1},
    };
    for (const TokenCase& c : cases) {
        int lastLine = 0;
        EXPECT_EQ(modelTokens(c.text, &lastLine), c.tokens) << c.name;
        EXPECT_EQ(lastLine, c.lastLine) << c.name;
    }
}

// Tokens longer than the buffer keep their first 255 characters and the rest is skipped, not split
// off. So 300 q's, 400 s's and 300 sevens still give exactly four tokens.
TEST(ModelTokenizer, LongTokensAreReadWholeAndCut) {
    const std::string longName(300, 'q');
    std::vector<Token> tokens = modelTokens(longName + " next \"" + std::string(400, 's') + "\" " +
                                            std::string(300, '7'));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0], Token(ident, std::string(255, 'Q')));
    EXPECT_EQ(tokens[1], Token(ident, "NEXT"));
    EXPECT_EQ(tokens[2], Token(string, std::string(255, 's')));
    EXPECT_EQ(tokens[3], Token(number, std::string(255, '7')));
}

// At end of input the text comes back empty, and later reads keep returning endOfFile.
TEST(ModelTokenizer, EndOfFileRepeats) {
    TextScanner stream;
    stream.openMemory("", 0);
    char text[modelTokenCapacity];
    EXPECT_EQ(readModelToken(stream, text), ModelToken::endOfFile);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(readModelToken(stream, text), ModelToken::endOfFile);
}

// readScriptToken returns each blank as a type-0 token whose text is one space. It splits "<>"
// into two tokens, keeps #ff0 as written in lower case, and keeps the quotes around strings, while
// identifiers are still upper-cased.
TEST(ModelTokenizer, ScriptTokensKeepBlanksHashesAndQuotes) {
    const std::string text = "if a<>#ff0 { x=\"hi\" } // note\n\"open\ny/2 z";
    TextScanner stream;
    stream.openMemory(text.data(), text.size());
    std::vector<Token> tokens;
    char buffer[modelTokenCapacity];
    for (int type = readScriptToken(stream, buffer); type != ModelToken::endOfFile;
         type = readScriptToken(stream, buffer)) {
        tokens.emplace_back(type, buffer);
    }
    const std::vector<Token> expected = {
        {ident, "IF"}, {0, " "}, {ident, "A"}, {'<', "<"}, {'>', ">"}, {number, "#ff0"}, {0, " "},
        {'{', "{"}, {0, " "}, {ident, "X"}, {'=', "="}, {string, "\"hi\""}, {0, " "}, {'}', "}"}, {0, " "},
        // the comment leaves its line end as a blank; the string that ran
        // into a line end leaves that line end too
        {0, " "}, {string, "\"open\""}, {0, " "}, {ident, "Y"},
        // a lone slash reports the character after it, which stays to be read
        {'2', "/"}, {number, "2"}, {0, " "}, {ident, "Z"},
    };
    EXPECT_EQ(tokens, expected);
}
