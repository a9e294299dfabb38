// The interpreter's language: expressions, statements, errors and their
// places, and what a run leaves behind.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "basic_test_world.h"
#include "script/basic_builtins.h"

namespace {

// A quiet NaN marks a symbol the run must never have entered. The check below tests it with
// std::isnan, so any NaN in an Expect means "absent", and a symbol that really holds NaN cannot be
// expected through this table.
constexpr double absent = std::numeric_limits<double>::quiet_NaN();

// One symbol check made after a run: the name as it is stored, and the value it must hold.
struct Expect {
    const char* name;
    double value;  // `absent`: the run must not have entered the name
};

// One row of the parameterized test below. The same code is compared with both the return of run()
// and modelConsole.errorCode. Every row here gives a position of 0 or more, so errorPosition is
// checked on each row, and rows that run without error expect it at 0.
struct LanguageCase {
    const char* label;
    const char* source;
    int code;          // errorCode after the run
    int position;      // errorPosition, -1 when not checked
    std::vector<Expect> symbols;
    const char* line0;  // output line 0, nullptr when not checked
};

// Used for the _PI rows, which are compared with EXPECT_DOUBLE_EQ and so must match to within a
// few ULPs.
const double pi = 3.141592653589793;

// Worked examples: "Precedence" gives 2 + 12 - 3 = 11. In "DivideByZeroStoresDivisor" the position
// 7 is the index just past "1/0", A keeps the divisor 0, and B is never entered because the run
// stops after that statement. In "HexSignedAndMasked", #FFFFFFFF reads as the signed 32-bit -1,
// and #123456789 keeps only its low 32 bits.
const std::vector<LanguageCase> languageCases = {
    // Arithmetic, precedence and the one value register.
    {"Precedence", "A = 2 + 3 * 4 - 6 / 2", 0, 0, {{"A", 11}}, nullptr},
    {"UnaryMinusBindsTighterThanTimes", "A = - - 3 * 2 B = 2 - -3 C = -(1 + 1)", 0, 0, {{"A", 6}, {"B", 5}, {"C", -2}}, nullptr},
    {"LeftAssociative", "A = 8 - 4 - 2 B = 16 / 4 / 2", 0, 0, {{"A", 2}, {"B", 2}}, nullptr},
    {"DivideByZeroStoresDivisor", "A = 1/0 B = 3", 1, 7, {{"A", 0}, {"B", absent}}, nullptr},
    {"DivideByZeroFinishesStatement", "A = 1/0 + 5", 1, 7, {{"A", 5}}, nullptr},
    {"ChainedComparisonUp", "A = 1 < 2 < 3", 0, 0, {{"A", 1}}, nullptr},
    {"ChainedComparisonDown", "A = 3 > 2 > 1", 0, 0, {{"A", 0}}, nullptr},
    {"TwoCharacterComparisons", "A = 2 <= 2 B = 2 >= 3 C = 1 <> 2 D = 2 == 2 E = 2 = 3", 0, 0,
     {{"A", 1}, {"B", 0}, {"C", 1}, {"D", 1}, {"E", 0}}, nullptr},
    {"NaNComparesUnequalOnly", "N = _SQRT(-1) A = N = N B = N <> N C = N < 1 D = N & 1", 0, 0,
     {{"A", 0}, {"B", 1}, {"C", 0}, {"D", 1}}, nullptr},
    {"LogicOneLevelLeftToRight", "A = 1 & 0 | 1 B = 0 | 0 C = 2 & -1", 0, 0, {{"A", 1}, {"B", 0}, {"C", 1}}, nullptr},
    {"HexSignedAndMasked", "A = #FF B = #FFFFFFFF C = # D = #123456789", 0, 0,
     {{"A", 255}, {"B", -1}, {"C", 0}, {"D", 0x23456789}}, nullptr},
    {"NumberStopsAtSecondDot", "A = 1.2.3", 0, 0, {{"A", 1.2}}, nullptr},
    {"ControlCharactersAreBlanks", "A\t=\x01\x13" "1\rb = a", 0, 0, {{"A", 1}, {"B", 1}}, nullptr},
    {"LineFeedIsNoBlank", "A = 1\nB = 2", 7, 5, {{"A", 1}, {"B", absent}}, nullptr},
    {"TrailingDotAndLeadingZeros", "A = 1. + 2 B = 000.50", 0, 0, {{"A", 3}, {"B", 0.5}}, nullptr},
    {"ExponentIsAnIdentifier", "A = 1E5", 7, 7, {{"A", 1}}, nullptr},
    {"PlainVariableStartsAtZero", "A = B + 1", 0, 0, {{"A", 1}, {"B", 0}}, nullptr},
    {"BareArityZeroBuiltinIsCalled", "A = _PI B = _PI()", 0, 0, {{"A", pi}, {"B", pi}}, nullptr},
    // Built-in calls.
    {"EmptyArgumentsAreZeros", "A = _SIN() B = _ATAN2()", 0, 0, {{"A", 0}, {"B", 0}}, nullptr},
    {"ExtraArgumentsEvaluatedAndDropped", "A = _SIN(1, 2, C = 3)", 0, 0, {{"A", std::sin(1.0)}}, nullptr},
    {"TooFewArguments", "A = _LEN2(3)", 8, 11, {{"A", 3}}, nullptr},
    {"MissingOpenParenthesis", "A = _SIN 1", 2, 8, {{"A", 1}}, nullptr},
    {"ArgumentListNotClosed", "A = _SIN(1 2)", 3, 10, {}, nullptr},
    {"CallStatementDropsNextToken", "_SETCOLOR(1):_MOVE2D(3, 4): A = 2", 0, 0, {{"A", 2}}, nullptr},
    {"CallStatementEatsFollowingName", "_SETCOLOR(1) A = 2", 7, 14, {{"A", absent}}, nullptr},
    // IF, GOTO, LABEL, END.
    {"IfTrueRunsBlock", "IF 1 { A = 1 } B = 2", 0, 0, {{"A", 1}, {"B", 2}}, nullptr},
    {"IfNaNIsTrue", "IF _SQRT(-1) { A = 1 }", 0, 0, {{"A", 1}}, nullptr},
    {"OpenIfSkipsToEnd", "IF 0 { X = 1", 0, 0, {{"X", absent}}, nullptr},
    {"BracesDoNotNest", "IF 0 { IF 1 { X = 1 } Y = 2 }", 0, 0, {{"X", absent}, {"Y", 2}}, nullptr},
    {"IfWithoutBrace", "IF 1 A = 2", 7, 4, {{"A", absent}}, nullptr},
    {"ForwardLabel", "GOTO L A = 1 LABEL L B = 2", 0, 0, {{"A", absent}, {"B", 2}}, nullptr},
    {"DoubledLabelJumpsToLater", "GOTO L LABEL L A = 1 END LABEL L B = 2", 0, 0, {{"A", absent}, {"B", 2}}, nullptr},
    {"LoopCountsInPlainVariable", "LABEL TOP N = N + 1 IF N < 50 { GOTO TOP }", 0, 0, {{"N", 50}}, nullptr},
    {"LabelNotFound", "A = 1 GOTO NOWHERE B = 2", 5, 18, {{"A", 1}, {"B", absent}}, nullptr},
    {"GotoNeedsName", "GOTO 5", 7, 4, {}, nullptr},
    {"LabelNeedsNameScanStopsRunStarts", "A = 1 LABEL 5", 7, 11, {{"A", 1}}, nullptr},
    {"EndStops", "A = 1 END A = 2", 0, 0, {{"A", 1}}, nullptr},
    {"SeparatorsAreSkipped", ": } : A = 1", 0, 0, {{"A", 1}}, nullptr},
    {"ErrorAtFirstTokenPointsAtStart", "5 A = 1", 7, 0, {{"A", absent}}, nullptr},
    {"StatementStartingWithNumber", "A = 1 5", 7, 5, {{"A", 1}}, nullptr},
    {"AssignmentWithoutEquals", "A 1", 7, 1, {}, nullptr},
    {"OperandMissing", "A = * 2", 4, 5, {}, nullptr},
    {"ParenthesisNotClosed", "A = (1 + 2", 3, 10, {{"A", 3}}, nullptr},
    // PRINT.
    {"PrintFormatsTwoDecimals", "PRINT 0, \"a=\", 1.5, \" \", 0.125, -2", 0, 0, {}, "a=1.50 0.12-2.00"},
    {"PrintUnpacksCharacters", "PRINT 0, $ 4276801, $ 256, \"!\"", 0, 0, {}, "ABA!"},
    // Packed names are unsigned: a fourth byte above 127 packs to 2^31 or
    // more, and every value is taken modulo 2^32.
    {"PrintUnpacksHighBytesModulo2To32", "PRINT 0, $ 3279122250, $ -1, $ 4294967361", 0, 0, {},
     "Jos\xC3" "\xFF\xFF\xFF\xFF" "A"},
    {"PrintLineIsTruncated", "PRINT 2.9, \"X\"", 0, 0, {}, ""},
    {"PrintWithoutComma", "PRINT 0", 8, 7, {}, ""},
    {"PrintOutsideLinesIsNoError", "PRINT 25, \"X\" PRINT -1, \"Y\"", 0, 0, {}, ""},
    {"OutAndFprintAreAliases", "OUT 0, \"A\" FOUT 1, \"B\" FPRINT 0, \"C\"", 0, 0, {}, "C"},
    {"StringKeepsCase", "PRINT 0, \"MiXed\"", 0, 0, {}, "MiXed"},
};

// Supplies the gtest name of each case from its label. Labels must therefore be unique and made
// only of letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.label; }

// Each parameter gets its own BasicTest SetUp, so every case starts from a fresh world, empty
// symbols and a cleared console.
class LanguageTest : public BasicTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, RunLeavesSymbolsLineAndError) {
    const LanguageCase& c = GetParam();
    // The streamed errorText puts the interpreter's own message into a failing case's output.
    EXPECT_EQ(run(c.source), c.code) << modelConsole.errorText;
    EXPECT_EQ(modelConsole.errorCode, c.code);
    // A negative position skips the errorPosition check.
    if (c.position >= 0) {
        EXPECT_EQ(modelConsole.errorPosition, c.position);
    }
    // symbol() scans the table up to the first empty name. It returns nothing for a name the run
    // never stored.
    for (const Expect& e : c.symbols) {
        const std::optional<double> value = symbol(e.name);
        // The `absent` marker: the name must not be in the table at all, not even with a value of
        // 0.
        if (std::isnan(e.value)) {
            EXPECT_FALSE(value.has_value()) << e.name;
        } else {
            // ASSERT ends this case here, so *value is never read from an empty optional.
            ASSERT_TRUE(value.has_value()) << e.name;
            EXPECT_DOUBLE_EQ(*value, e.value) << e.name;
        }
    }
    if (c.line0) {
        EXPECT_STREQ(modelConsole.outputLines[0], c.line0);
    }
}

// With the "Basic" prefix and caseName, each row runs as
// Basic/LanguageTest.RunLeavesSymbolsLineAndError/<label>.
INSTANTIATE_TEST_SUITE_P(Basic, LanguageTest, ::testing::ValuesIn(languageCases), caseName);

}  // namespace
