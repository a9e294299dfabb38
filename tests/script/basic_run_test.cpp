// What a run does around the language: model variables, the pen and the
// jitter phase, the first error with its text and display line, the symbol
// table's limit, and scripts that try to hang or exhaust the interpreter.

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "basic_test_world.h"
#include "physics/chip.h"

namespace {

TEST_F(BasicTest, ModelVariableIsClampedWhileSymbolKeepsDouble) {
    EXPECT_EQ(run("V = 1000000000 PRINT 0, V SPEED = 50"), 0);
    EXPECT_FLOAT_EQ(variable("V").value, 10);
    EXPECT_EQ(variable("V").changed, 1);
    EXPECT_STREQ(modelConsole.outputLines[0], "1000000000.00");
    // The assignment reaches the bound link angle at once.
    EXPECT_FLOAT_EQ(chipTable[1]->ownLink->angle, 50);

    // The next run starts from the clamped float; plain names start at 0.
    EXPECT_EQ(run("A = A + V B = SPEED"), 0);
    EXPECT_DOUBLE_EQ(*symbol("A"), 10);
    EXPECT_DOUBLE_EQ(*symbol("B"), 50);
}

TEST_F(BasicTest, ModelVariableBoundsAndNaN) {
    struct Case {
        const char* source;
        float expected;  // NaN: stays NaN
    } cases[] = {
        {"SPEED = -1000", -100},
        {"SPEED = 0 - 2.5", -2.5f},
        {"V = -3", 0},
        {"V = _SQRT(-1)", NAN},
        {"V = _POW(10, 300)", 10},
        {"SPEED = _POW(10, 300) * -1", -100},
    };
    for (const Case& c : cases) {
        variable("V").value = 1;
        variable("SPEED").value = 1;
        EXPECT_EQ(run(c.source), 0) << c.source;
        const float value = std::string(c.source).rfind("V", 0) == 0 ? variable("V").value : variable("SPEED").value;
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(value)) << c.source;
        } else {
            EXPECT_FLOAT_EQ(value, c.expected) << c.source;
        }
    }
}

TEST_F(BasicTest, AssignmentMarksChangedEvenWhenClampedBack) {
    variable("V").value = 10;
    variable("V").changed = 0;
    variable("SPEED").changed = 0;
    EXPECT_EQ(run("V = 99 A = SPEED"), 0);
    EXPECT_EQ(variable("V").changed, 1);
    EXPECT_FLOAT_EQ(variable("V").value, 10);
    EXPECT_EQ(variable("SPEED").changed, 0);  // read, never assigned
}

TEST_F(BasicTest, RunResetsPenButKeeps2dPointAndAdvancesJitter) {
    basicPen.color = 5;
    basicPen.position3d = Vec3(1, 2, 3);
    basicPen.position2d[0] = 4;
    basicPen.position2d[1] = 5;
    gameSrand(0);  // the first draw is 38: the phase advances by 38 % 3 + 1
    EXPECT_EQ(run("A = 1"), 0);
    EXPECT_EQ(basicPen.color, 0xFFFFFF);
    EXPECT_EQ(basicPen.position3d.x, 0);
    EXPECT_EQ(basicPen.position3d.z, 0);
    EXPECT_EQ(basicPen.position2d[0], 4);
    EXPECT_EQ(basicPen.position2d[1], 5);
    EXPECT_EQ(positionJitterTick, 3);

    // A failed run advances it too, and it wraps above 20,000,000.
    positionJitterTick = 20000000;
    EXPECT_EQ(run("A = 1/0"), 1);
    EXPECT_EQ(positionJitterTick, 0);
}

TEST_F(BasicTest, OnlyFirstErrorCountsAndNextRunClearsIt) {
    EXPECT_EQ(run("A = 1/0 + _LEN2(1) + (2"), 1);
    EXPECT_STREQ(modelConsole.errorText, "Cant divide by 0");
    // The statement went on after the first error, up to the argument list
    // that stopped it: 0 + the last value evaluated.
    EXPECT_DOUBLE_EQ(*symbol("A"), 1);
    EXPECT_EQ(run("A = 1"), 0);
    EXPECT_EQ(modelConsole.errorPosition, 0);
}

// Each error code: its exact text and the display line with the source
// just before the error.
struct ErrorCase {
    const char* source;
    int code;
    const char* text;
    const char* hudLine;
};

std::string manyNames(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "N" + std::to_string(i) + " = 1 ";
    return s;
}

std::string manyLabels(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "LABEL L" + std::to_string(i) + " ";
    return s;
}

TEST_F(BasicTest, ErrorCodesTextAndDisplayLine) {
    // The model has two variables, so the 255th new name is the 257th symbol.
    const std::string tooMany = manyNames(255);
    const ErrorCase cases[] = {
        {"A = 1/0", 1, "Cant divide by 0", "Script Error  1:Cant divide by 0 [ A = 1/0 ]"},
        {"A = _SIN 1", 2, "missing '('", "Script Error  2:missing '(' [ A = _SIN ]"},
        {"A = (1", 3, "missing ')'", "Script Error  3:missing ')' [ A = (1 ]"},
        {"A = *", 4, "Expression syntax ScriptError", "Script Error  4:Expression syntax ScriptError [ A = * ]"},
        {"GOTO NOWHERE", 5, "Label not found", "Script Error  5:Label not found [ GOTO NOWHERE ]"},
        {tooMany.c_str(), 6, "Variable or Label memory ScriptError( N254 ))",
         "Script Error  6:Variable or Label memory ScriptError( N254 )) [ 50 = 1 N251 = 1 N252 = 1 N253 = 1 N254 ]"},
        {"A = 1 +", 4, "Expression syntax ScriptError", "Script Error  4:Expression syntax ScriptError [ A = 1 + ]"},
        {"IF 1 A = 1", 7, "Syntax ScriptError", "Script Error  7:Syntax ScriptError [ IF 1 ]"},
        {"PRINT 0 \"X\"", 8, "Non ','", "Script Error  8:Non ',' [ PRINT 0 ]"},
        {"LABEL L GOTO L", 9, "Statement limit ScriptError", "Script Error  9:Statement limit ScriptError [ LABEL  ]"},
        // An error at the very start has no excerpt.
        {"5", 7, "Syntax ScriptError", "Script Error  7:Syntax ScriptError [  ]"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(run(c.source), c.code) << c.source;
        EXPECT_STREQ(modelConsole.errorText, c.text) << c.source;
        char line[600];
        formatBasicErrorLine(line, sizeof line);
        EXPECT_STREQ(line, c.hudLine) << c.source;
    }
}

TEST_F(BasicTest, SymbolTableLimit) {
    // 254 new names fill the table; the next one, variable or label, fails
    // and nothing beyond the table is written.
    EXPECT_EQ(run(manyNames(254)), 0);
    EXPECT_DOUBLE_EQ(*symbol("N253"), 1);
    // Labels enter the table before the run: the last variable has no room.
    EXPECT_EQ(run(manyNames(254) + "LABEL L"), 6);
    EXPECT_STREQ(modelConsole.errorText, "Variable or Label memory ScriptError( N253 ))");
    // A label that finds no room is named as it is stored, with its ":".
    EXPECT_EQ(run(manyLabels(255)), 6);
    EXPECT_STREQ(modelConsole.errorText, "Variable or Label memory ScriptError( L254: ))");
    // Reading an unstored name gives 0, storing to it is dropped.
    EXPECT_EQ(run(manyNames(254) + "A = 7 B = A + 1"), 6);
    EXPECT_FALSE(symbol("A").has_value());
    // A 254-character name: the message is cut to the text's capacity.
    EXPECT_EQ(run(manyNames(254) + std::string(300, 'X') + " = 1"), 6);
    EXPECT_EQ(std::strlen(modelConsole.errorText), 255u);
    EXPECT_EQ(std::string(modelConsole.errorText).rfind("Variable or Label memory ScriptError( XXX", 0), 0u);
}

TEST_F(BasicTest, LongExcerptKeepsLast38Characters) {
    EXPECT_EQ(run("A1 = 1 A2 = 2 A3 = 3 A4 = 4 A5 = 5 A6 = 6 A7 = 1/0"), 1);
    char line[600];
    formatBasicErrorLine(line, sizeof line);
    EXPECT_STREQ(line, "Script Error  1:Cant divide by 0 [ 2 A3 = 3 A4 = 4 A5 = 5 A6 = 6 A7 = 1/0 ]");
    // A short buffer cuts the line, never overruns it.
    char shortLine[12];
    formatBasicErrorLine(shortLine, sizeof shortLine);
    EXPECT_STREQ(shortLine, "Script Erro");
}

TEST_F(BasicTest, HostileScriptsEndWithAnError) {
    struct Case {
        std::string source;
        int code;
    } cases[] = {
        {"A = " + std::string(10000, '('), 4},
        {"A = " + std::string(10000, '-') + "1", 4},
        {[] {
             std::string s = "A = ";
             for (int i = 0; i < 10000; ++i) s += "_SIN(";
             return s;
         }(),
         4},
        {"LABEL L GOTO L", 9},
        {"IF 1 { LABEL L } GOTO L", 9},
        // 256 levels are allowed.
        {"A = " + std::string(256, '(') + "1" + std::string(256, ')'), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.source), c.code) << c.source.substr(0, 40);
    }
    // A counting loop reads 7 tokens a pass: the token budget ends it
    // before the statement limit (2 statements a pass) would.
    EXPECT_EQ(run("LABEL L A = A + 1 GOTO L"), 9);
    EXPECT_LE(*symbol("A") * 7, basicTokenLimit);
    EXPECT_GT(*symbol("A") * 8, basicTokenLimit);
}

std::string longSum(size_t length) {
    std::string s = "1";
    while (s.size() + 2 <= length) s += "+1";
    return s;
}

TEST_F(BasicTest, LongStatementsSpendTheTokenBudget) {
    // One pass reads about 1000 tokens; counting statements alone would let
    // it run 333333 passes, seconds of one frame.
    EXPECT_EQ(run("LABEL L N = N + 1 A = " + longSum(2000) + " GOTO L"), 9);
    EXPECT_STREQ(modelConsole.errorText, "Statement limit ScriptError");
    EXPECT_GT(*symbol("N"), 0);
    EXPECT_LE(*symbol("N") * 1000, basicTokenLimit);

    // The whole buffer as one endless statement ends the same way.
    const std::string tail = " GOTO L";
    const std::string head = "LABEL L A = ";
    EXPECT_EQ(run(head + longSum(modelScriptCapacity - 1 - head.size() - tail.size()) + tail), 9);

    // Read once, the longest statement stays well inside the budget.
    const std::string sum = longSum(modelScriptCapacity - 5);
    EXPECT_EQ(run("A = " + sum), 0);
    EXPECT_DOUBLE_EQ(*symbol("A"), static_cast<double>(sum.size() / 2 + 1));
}

TEST_F(BasicTest, TextEndIsNeverPassed) {
    // The full buffer without a NUL inside its capacity, and strings that run
    // to the end, stop at the text's end.
    std::memset(modelScriptText, 'A', modelScriptCapacity);
    EXPECT_EQ(runBasicScript(), 7);
    EXPECT_EQ(run("PRINT 0, \"open"), 0);
    EXPECT_STREQ(modelConsole.outputLines[0], "open");
    EXPECT_EQ(run("A = #"), 0);
    EXPECT_DOUBLE_EQ(*symbol("A"), 0);
}

}  // namespace

namespace {

TEST_F(BasicTest, NumbersUseTheDotInAnyLocale) {
    // A player whose locale writes 1,5: the script still reads and prints
    // "1.5" (skipped where the system has no such locale).
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8")) {
        GTEST_SKIP() << "no comma locale here";
    }
    EXPECT_EQ(run("A = 1.5 PRINT 0, A, \" \", 0.125"), 0);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_DOUBLE_EQ(*symbol("A"), 1.5);
    EXPECT_STREQ(modelConsole.outputLines[0], "1.50 0.12");
}

}  // namespace
