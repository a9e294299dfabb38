#pragma once
// The interpreter of a model's SCRIPT block: a small BASIC-like language run
// straight from its text, once per frame, from the first character to the
// end, to END or to the first error. Every value is a double. The program
// reads the simulation through the built-ins (basic_builtins.h), moves the
// model by assigning to its variables, prints up to 25 lines into
// modelConsole and draws through basicPen.
//
// One static interpreter, not re-entrant. Nothing outlives a run but the
// model variables, the printed lines, the first error with its place, the
// pen's 2-D point and positionJitterTick. A run allocates nothing, nests at
// most basicMaxNesting levels, executes at most basicStatementLimit
// statements and reads at most about basicTokenLimit tokens (one statement
// can be thousands of tokens long), so no script can hang a frame or
// overflow the stack.

inline constexpr int basicTokenCapacity = 256;
inline constexpr int basicSymbolCount = 256;
inline constexpr int basicMaxNesting = 256;
inline constexpr int basicStatementLimit = 1000000;
inline constexpr int basicTokenLimit = 1000000;

// The error codes a run records (the first one of a run counts).
namespace BasicError {
inline constexpr int divideByZero = 1;
inline constexpr int missingOpen = 2;
inline constexpr int missingClose = 3;
inline constexpr int expressionSyntax = 4;
inline constexpr int labelNotFound = 5;
inline constexpr int symbolMemory = 6;
inline constexpr int syntax = 7;
inline constexpr int missingComma = 8;
inline constexpr int statementLimit = 9;
}  // namespace BasicError

// Token types other than single characters (whose type is their code).
namespace BasicToken {
inline constexpr char end = 0;
inline constexpr char identifier = 1;
inline constexpr char number = 2;
inline constexpr char string = 3;
}  // namespace BasicToken

struct BasicInterpreter {
    int readPosition;                  // index of the next source character to read
    char currentChar;                  // lookahead, upper-cased, control characters blanked
    char tokenType;                    // a BasicToken value or the code of a one-character token
    char tokenText[basicTokenCapacity];  // identifiers, numbers and strings keep at most 254 characters
    double tokenValue;                 // the number token's value and the one value register
    int tokenStart;                    // where the last token, operand or symbol lookup began; errors point here
};

// Model variables, plain variables and labels ("NAME:") of one run. Entry i
// below variableCount is model variable i (kind 2); free entries have an
// empty name.
struct SymbolEntry {
    char name[basicTokenCapacity];
    double value;  // a label's value is the source index right after its name
    int kind;      // 2: bound to the model variable of the same index; 0: plain or label
};

extern BasicInterpreter basicInterpreter;
extern SymbolEntry symbolTable[basicSymbolCount];

// One complete run over modelScriptText; returns modelConsole's errorCode.
int runBasicScript();

// The heads-up display's line for a failed run: "Script Error  %d:%s [ %s ]"
// with the code, the error text and the up to 38 source characters before
// the error's position. Cut to the buffer.
void formatBasicErrorLine(char* line, int capacity);
