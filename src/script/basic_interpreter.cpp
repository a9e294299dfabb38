#include "script/basic_interpreter.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/number_convert.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "script/basic_builtins.h"
#include "script/script_console.h"
#include "script/script_locale.h"
#include "script/variable_exchange.h"

BasicInterpreter basicInterpreter;
SymbolEntry symbolTable[basicSymbolCount];

namespace {

// Identifiers, numbers and strings keep this many characters.
constexpr int keptTokenLength = basicTokenCapacity - 2;
constexpr int printLineCapacity = 256;
constexpr int errorExcerptLength = 38;

BasicInterpreter& in = basicInterpreter;
const char* source = modelScriptText;
int sourceLength = 0;     // characters before the text's NUL (or the buffer's end)
int nestingDepth = 0;     // open parentheses, unary minuses and argument lists
int statementCount = 0;   // statements executed in this run
int tokenCount = 0;       // tokens read in this run, label scan included
bool runEnded = false;    // END was met

const char* const errorTexts[] = {
    "",
    "Cant divide by 0",
    "missing '('",
    "missing ')'",
    "Expression syntax ScriptError",
    "Label not found",
    "Variable or Label memory ScriptError( ",  // followed by the name and " ))"
    "Syntax ScriptError",
    "Non ','",
    "Statement limit ScriptError",
};

// Appends text to a NUL-ended buffer of the given capacity, cutting it.
void appendText(char* buffer, int capacity, const char* text) {
    int length = static_cast<int>(strnlen(buffer, static_cast<size_t>(capacity - 1)));
    while (*text && length < capacity - 1) buffer[length++] = *text++;
    buffer[length] = 0;
}

void recordError(int code) {
    ScriptConsole& console = modelConsole;
    if (console.errorCode != 0) return;
    console.errorText[0] = 0;
    if (code == BasicError::symbolMemory) {
        // The name may be 254 characters long: the message is cut, never overrun.
        appendText(console.errorText, SCRIPT_ERROR_TEXT_SIZE, errorTexts[code]);
        appendText(console.errorText, SCRIPT_ERROR_TEXT_SIZE, in.tokenText);
        appendText(console.errorText, SCRIPT_ERROR_TEXT_SIZE, " ))");
    } else {
        appendText(console.errorText, SCRIPT_ERROR_TEXT_SIZE, errorTexts[code]);
    }
    console.errorCode = code;
    // The first token of the text starts before any character was read
    // (tokenStart -1): its errors point at the start.
    if (in.readPosition > 1) console.errorPosition = in.tokenStart > 0 ? in.tokenStart : 0;
}

bool failed() { return modelConsole.errorCode != 0; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// The text ends at its NUL; past it every read gives 0 and the position
// stops one beyond the NUL, so nothing outside the text is ever read.
void readChar() {
    char c = 0;
    if (in.readPosition >= 0 && in.readPosition < sourceLength) c = source[in.readPosition];
    if (in.readPosition <= sourceLength) ++in.readPosition;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 1 && c <= 19 && c != '\n') c = ' ';
    in.currentChar = c;
}

void readNumber() {
    int n = 0;
    while (isDigit(in.currentChar) || in.currentChar == '.') {
        if (n < keptTokenLength) in.tokenText[n++] = in.currentChar;
        readChar();
    }
    in.tokenText[n] = 0;
    // Read like "%lf" in the C locale: the longest number at the start, so
    // "1.2.3" is 1.2; a value beyond the double range is infinite.
    double value = 0;
    const auto result = std::from_chars(in.tokenText, in.tokenText + n, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) value = HUGE_VAL;
    in.tokenValue = value;
}

void readHexNumber() {
    int n = 0;
    in.tokenText[n++] = '#';
    readChar();
    uint32_t value = 0;
    while (isHexDigit(in.currentChar)) {
        const char c = in.currentChar;
        // Beyond eight digits the low 32 bits stay, as a 32-bit shift register.
        value = value * 16u + static_cast<uint32_t>(isDigit(c) ? c - '0' : c - 'A' + 10);
        if (n < keptTokenLength) in.tokenText[n++] = c;
        readChar();
    }
    in.tokenText[n] = 0;
    in.tokenValue = static_cast<int32_t>(value);
}

// A string is taken from the source as it stands, not upper-cased or mapped.
void readString() {
    int n = 0;
    while (in.readPosition < sourceLength) {
        const char c = source[in.readPosition];
        if (c == '"' || c == '\n') break;
        if (n < keptTokenLength) in.tokenText[n++] = c;
        ++in.readPosition;
    }
    in.tokenText[n] = 0;
    if (in.readPosition < sourceLength && source[in.readPosition] == '"') ++in.readPosition;
    in.tokenValue = 0;
    readChar();
}

void nextToken() {
    ++tokenCount;
    in.tokenStart = in.readPosition - 1;
    in.tokenText[0] = 0;
    while (in.currentChar == ' ') readChar();
    const char c = in.currentChar;
    if (isLetter(c)) {
        in.tokenType = BasicToken::identifier;
        int n = 0;
        while (isLetter(in.currentChar) || isDigit(in.currentChar)) {
            if (n < keptTokenLength) in.tokenText[n++] = in.currentChar;
            readChar();
        }
        in.tokenText[n] = 0;
    } else if (isDigit(c)) {
        in.tokenType = BasicToken::number;
        readNumber();
    } else if (c == '#') {
        in.tokenType = BasicToken::number;
        readHexNumber();
    } else if (c == '"') {
        in.tokenType = BasicToken::string;
        readString();
    } else {
        in.tokenType = c;
        in.tokenText[0] = c;
        in.tokenText[1] = 0;
        readChar();
    }
}

bool tokenIs(const char* keyword) { return std::strcmp(in.tokenText, keyword) == 0; }

int findOrAddSymbol(const char* name, bool add) {
    in.tokenStart = in.readPosition - 1;
    for (int i = 0; i < basicSymbolCount; ++i) {
        SymbolEntry& entry = symbolTable[i];
        if (entry.name[0] == 0) {
            if (!add) {
                recordError(BasicError::labelNotFound);
                return -1;
            }
            entry.name[0] = 0;
            appendText(entry.name, basicTokenCapacity, name);
            return i;
        }
        if (std::strcmp(entry.name, name) == 0) return i;
    }
    recordError(BasicError::symbolMemory);
    return -1;
}

int findBuiltin(const char* name) {
    // Every built-in's name starts with "_": other names skip the scan.
    if (name[0] != '_') return -1;
    for (int i = 0; i < builtinCount; ++i) {
        if (std::strcmp(builtinTable[i].name, name) == 0) return i;
    }
    return -1;
}

// The label's symbol name: the identifier followed by ":". The token's text
// takes the ":" too, so that an error about the label names it as stored.
void labelName(char* name) {
    appendText(in.tokenText, basicTokenCapacity, ":");
    name[0] = 0;
    appendText(name, basicTokenCapacity, in.tokenText);
}

void evalLogic();

// Parentheses, unary minus and argument lists count one level each; beyond
// the limit the operand is a syntax error, so the C stack stays bounded.
bool enterNesting() {
    if (nestingDepth >= basicMaxNesting) {
        recordError(BasicError::expressionSyntax);
        return false;
    }
    ++nestingDepth;
    return true;
}

double invoke(const BuiltinEntry& entry, const double* a) {
    switch (entry.arity) {
        case 0: return entry.call0();
        case 1: return entry.call1(a[0]);
        case 2: return entry.call2(a[0], a[1]);
        default: return entry.call3(a[0], a[1], a[2]);
    }
}

// Reads the token after an operand while the operand keeps its value: the
// token's own number would otherwise overwrite it.
void advanceKeeping(double value) {
    nextToken();
    in.tokenValue = value;
}

void callBuiltin(int index) {
    const BuiltinEntry& entry = builtinTable[index];
    double args[3] = {0, 0, 0};
    nextToken();
    if (in.tokenType != '(') {
        // A function without arguments may be named bare: A = _PI is pi.
        if (entry.arity > 0) {
            recordError(BasicError::missingOpen);
        } else {
            in.tokenValue = invoke(entry, args);
        }
        return;
    }
    if (!enterNesting()) return;
    nextToken();
    if (in.tokenType != ')') {
        int count = 0;
        for (;;) {
            evalLogic();
            if (count < 3) args[count] = in.tokenValue;
            ++count;
            if (in.tokenType != ',') break;
            nextToken();
        }
        if (count < entry.arity) {
            recordError(BasicError::missingComma);
            --nestingDepth;
            return;
        }
        if (in.tokenType != ')') {
            recordError(BasicError::missingClose);
            --nestingDepth;
            return;
        }
    }
    --nestingDepth;
    advanceKeeping(invoke(entry, args));  // past the ")"
}

void evalPrimary() {
    in.tokenStart = in.readPosition - 1;
    switch (in.tokenType) {
        case BasicToken::identifier: {
            const int builtin = findBuiltin(in.tokenText);
            if (builtin >= 0) {
                callBuiltin(builtin);
                return;
            }
            const int symbol = findOrAddSymbol(in.tokenText, true);
            advanceKeeping(symbol >= 0 ? symbolTable[symbol].value : 0);
            return;
        }
        case BasicToken::number: {
            advanceKeeping(in.tokenValue);
            return;
        }
        case '(': {
            if (!enterNesting()) return;
            nextToken();
            evalLogic();
            --nestingDepth;
            if (in.tokenType != ')') {
                recordError(BasicError::missingClose);
                return;
            }
            advanceKeeping(in.tokenValue);
            return;
        }
        case '-': {
            if (!enterNesting()) return;
            nextToken();
            evalPrimary();
            --nestingDepth;
            in.tokenValue = -in.tokenValue;
            return;
        }
        default:
            recordError(BasicError::expressionSyntax);
            return;
    }
}

void evalTerm() {
    evalPrimary();
    while (in.tokenType == '*' || in.tokenType == '/') {
        const char op = in.tokenType;
        const double left = in.tokenValue;
        nextToken();
        evalPrimary();
        if (op == '*') {
            in.tokenValue = left * in.tokenValue;
        } else if (in.tokenValue == 0) {
            // The quotient becomes the divisor, 0, and the level gives up.
            recordError(BasicError::divideByZero);
            return;
        } else {
            in.tokenValue = left / in.tokenValue;
        }
    }
}

void evalSum() {
    evalTerm();
    while (in.tokenType == '+' || in.tokenType == '-') {
        const char op = in.tokenType;
        const double left = in.tokenValue;
        nextToken();
        evalTerm();
        in.tokenValue = op == '+' ? left + in.tokenValue : left - in.tokenValue;
    }
}

enum class Comparison { less, lessEqual, notEqual, equal, greater, greaterEqual };

// Reads a comparison operator at the current token (the second character of
// "<=", "<>", "==" and ">=" is the lookahead); false when there is none.
bool readComparison(Comparison& op) {
    const char next = in.currentChar;
    switch (in.tokenType) {
        case '<':
            op = next == '=' ? Comparison::lessEqual : next == '>' ? Comparison::notEqual : Comparison::less;
            if (op != Comparison::less) nextToken();
            return true;
        case '>':
            op = next == '=' ? Comparison::greaterEqual : Comparison::greater;
            if (op != Comparison::greater) nextToken();
            return true;
        case '=':
            op = Comparison::equal;
            if (next == '=') nextToken();
            return true;
        default:
            return false;
    }
}

void evalComparison() {
    evalSum();
    Comparison op;
    while (readComparison(op)) {
        const double left = in.tokenValue;
        nextToken();
        evalSum();
        const double right = in.tokenValue;
        bool result = false;
        switch (op) {
            case Comparison::less: result = left < right; break;
            case Comparison::lessEqual: result = left <= right; break;
            case Comparison::notEqual: result = left != right; break;
            case Comparison::equal: result = left == right; break;
            case Comparison::greater: result = left > right; break;
            case Comparison::greaterEqual: result = left >= right; break;
        }
        in.tokenValue = result ? 1 : 0;
    }
}

void evalLogic() {
    evalComparison();
    while (in.tokenType == '&' || in.tokenType == '|') {
        const char op = in.tokenType;
        const double left = in.tokenValue;
        nextToken();
        evalComparison();
        const bool a = left != 0, b = in.tokenValue != 0;
        in.tokenValue = (op == '&' ? (a && b) : (a || b)) ? 1 : 0;
    }
}

// A packed name is an unsigned 32-bit number (a name whose fourth byte is
// above 127 packs to 2^31 or more): the value is taken modulo 2^32, so
// negative numbers give the same bytes as their 32-bit pattern. NaN and the
// infinities give no whole number and print nothing.
uint32_t packedNameBits(double value) {
    const double whole = std::trunc(value);
    if (!std::isfinite(whole)) return 0;
    double wrapped = std::fmod(whole, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

// "$" items: the value as up to four characters, low byte first.
int unpackName(double value, char* text) {
    const uint32_t bits = packedNameBits(value);
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = static_cast<char>((bits >> (8 * k)) & 0xFF);
        if (c == 0) break;
        text[n++] = c;
    }
    text[n] = 0;
    return n;
}

void printStatement() {
    nextToken();
    evalLogic();
    const int line = toInt(in.tokenValue);
    if (in.tokenType != ',') {
        recordError(BasicError::missingComma);
        return;
    }
    char buffer[printLineCapacity];
    int length = 0;
    buffer[0] = 0;
    do {
        nextToken();
        char item[400];
        int itemLength = 0;
        if (in.tokenType == BasicToken::string) {
            item[0] = 0;
            appendText(item, sizeof item, in.tokenText);
            itemLength = static_cast<int>(std::strlen(item));
            nextToken();
        } else if (in.tokenType == '$') {
            nextToken();
            evalLogic();
            itemLength = unpackName(in.tokenValue, item);
        } else {
            evalLogic();
            itemLength = snprintf(item, sizeof item, "%.2f", in.tokenValue);
        }
        if (itemLength >= 0 && length + itemLength < printLineCapacity - 1) {
            std::memcpy(buffer + length, item, static_cast<size_t>(itemLength));
            length += itemLength;
            buffer[length] = 0;
        }
    } while (in.tokenType == ',');
    if (line >= 0 && line < SCRIPT_CONSOLE_LINES) {
        std::memcpy(modelConsole.outputLines[line], buffer, static_cast<size_t>(length) + 1);
    }
}

void gotoStatement() {
    nextToken();
    if (in.tokenType != BasicToken::identifier) {
        recordError(BasicError::syntax);
        return;
    }
    char name[basicTokenCapacity];
    labelName(name);
    const int symbol = findOrAddSymbol(name, false);
    if (symbol < 0) return;
    // Only the pre-scan writes label positions, but a model variable may
    // carry a label-like name: a position outside the text is no label.
    const double target = symbolTable[symbol].value;
    if (!(target >= 0 && target <= sourceLength)) {
        recordError(BasicError::labelNotFound);
        return;
    }
    in.readPosition = static_cast<int>(target);
    in.currentChar = ' ';
    nextToken();
}

void ifStatement() {
    nextToken();
    evalLogic();
    const double condition = in.tokenValue;
    if (in.tokenType != '{') {
        recordError(BasicError::syntax);
        return;
    }
    if (condition != 0) {
        nextToken();
        return;
    }
    // Braces do not nest: the first "}" ends the skipped block.
    while (in.tokenType != '}' && in.tokenType != BasicToken::end) nextToken();
    if (in.tokenType == '}') nextToken();
}

float toFloatValue(double v) {
    // Beyond the float range (from the halfway point above FLT_MAX) a value
    // rounds to infinity; the conversion itself would be undefined there.
    constexpr double floatOverflow = 3.4028235677973366e38;
    if (v >= floatOverflow) return INFINITY;
    if (v <= -floatOverflow) return -INFINITY;
    return static_cast<float>(v);
}

void assignmentStatement() {
    const int symbol = findOrAddSymbol(in.tokenText, true);
    nextToken();
    if (in.tokenType != '=') {
        recordError(BasicError::syntax);
        return;
    }
    nextToken();
    evalLogic();
    if (symbol < 0) return;  // no room for the name: the value is dropped
    SymbolEntry& entry = symbolTable[symbol];
    entry.value = in.tokenValue;
    if (entry.kind == 2 && symbol < variableCount) {
        ModelVariable& variable = variableTable[symbol];
        variable.changed = 1;
        float value = toFloatValue(in.tokenValue);
        if (value > variable.maxValue) value = variable.maxValue;
        if (value < variable.minValue) value = variable.minValue;
        variable.value = value;
        applyVariablesToChips();
    }
}

void interpretStatements() {
    while (in.tokenType != BasicToken::end && !runEnded) {
        // One statement may hold thousands of tokens, so the work is bounded
        // by tokens as well. A statement never reads the text more than once,
        // so checking between statements overshoots by at most one text.
        if (++statementCount > basicStatementLimit || tokenCount > basicTokenLimit) {
            recordError(BasicError::statementLimit);
            return;
        }
        if (tokenIs("LABEL")) {
            nextToken();
            nextToken();
        } else if (tokenIs("PRINT") || tokenIs("OUT") || tokenIs("FPRINT") || tokenIs("FOUT")) {
            printStatement();
        } else if (tokenIs("GOTO")) {
            gotoStatement();
        } else if (tokenIs("IF")) {
            ifStatement();
        } else if (tokenIs("END")) {
            runEnded = true;
        } else if (in.tokenType == BasicToken::identifier) {
            const int builtin = findBuiltin(in.tokenText);
            if (builtin >= 0) {
                callBuiltin(builtin);
                nextToken();  // the token after a call statement is dropped
            } else {
                assignmentStatement();
            }
        } else if (in.tokenType == ':' || in.tokenType == '}') {
            nextToken();
        } else {
            recordError(BasicError::syntax);
        }
        if (failed()) return;
    }
}

void scanLabels() {
    in.readPosition = 0;
    in.currentChar = ' ';
    nextToken();
    while (in.tokenType != BasicToken::end) {
        if (tokenIs("LABEL")) {
            nextToken();
            if (in.tokenType != BasicToken::identifier) {
                recordError(BasicError::syntax);
                return;
            }
            char name[basicTokenCapacity];
            labelName(name);
            const int symbol = findOrAddSymbol(name, true);
            if (symbol >= 0) symbolTable[symbol].value = in.readPosition - 1;
        }
        nextToken();
    }
}

void loadSymbols() {
    for (int i = 0; i < basicSymbolCount; ++i) {
        SymbolEntry& entry = symbolTable[i];
        if (i < variableCount) {
            const ModelVariable& variable = variableTable[i];
            int n = 0;
            for (; n < basicTokenCapacity - 1 && variable.name[n]; ++n) {
                const char c = variable.name[n];
                entry.name[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            }
            entry.name[n] = 0;
            entry.value = variable.value;
            entry.kind = 2;
        } else {
            entry.name[0] = 0;
            entry.value = 0;
            entry.kind = 0;
        }
    }
}

}  // namespace

int runBasicScript() {
    ScriptConsole& console = modelConsole;
    console.errorCode = 0;
    console.errorPosition = 0;
    console.errorText[0] = 0;
    in = BasicInterpreter{};
    resetScriptPen(basicPen);
    sourceLength = static_cast<int>(strnlen(source, modelScriptCapacity - 1));
    nestingDepth = 0;
    statementCount = 0;
    tokenCount = 0;
    runEnded = false;

    {
        // Numbers print with "." whatever locale the player runs.
        const CLocaleScope cLocale;
        loadSymbols();
        scanLabels();
        in.readPosition = 0;
        in.currentChar = ' ';
        nextToken();
        interpretStatements();
    }

    advancePositionJitter();
    return console.errorCode;
}

void formatBasicErrorLine(char* line, int capacity) {
    if (capacity <= 0) return;
    const int length = static_cast<int>(strnlen(modelScriptText, modelScriptCapacity - 1));
    int end = modelConsole.errorPosition;
    if (end < 0) end = 0;
    if (end > length) end = length;
    const int start = end > errorExcerptLength ? end - errorExcerptLength : 0;
    snprintf(line, static_cast<size_t>(capacity), "Script Error  %d:%s [ %.*s ]", modelConsole.errorCode,
             modelConsole.errorText, end - start, modelScriptText + start);
}
