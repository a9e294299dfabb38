#include "common/text_scanner.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "common/regular_file.h"

namespace {

// One C locale object for every conversion: the player's locale may use a
// decimal comma, the files never do.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Longest number text kept for conversion. Digits beyond it are still read;
// see collectNumber for how they keep their weight.
constexpr size_t numberCapacity = 512;

}  // namespace

TextScanner::~TextScanner() { close(); }

bool TextScanner::openFile(const char* path) {
    close();
    if (path == nullptr) return false;
    // Linux opens a folder for reading and only the first read fails, which
    // would look like an empty file; a pipe would hang the reader and a
    // device feed it without end. Only a regular file is "opened".
    file_ = openRegularFile(path);
    return file_ != nullptr;
}

void TextScanner::openMemory(const char* data, size_t size) {
    close();
    memory_ = reinterpret_cast<const unsigned char*>(data != nullptr ? data : "");
    memorySize_ = data != nullptr ? size : 0;
}

void TextScanner::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    memory_ = nullptr;
    memorySize_ = 0;
    memoryPos_ = 0;
    held_ = noChar;
    rawHeld_ = noChar;
    line_ = 1;
}

int TextScanner::fileGet() {
    int c = std::getc(file_);
    return c == EOF ? endOfText : c;
}

int TextScanner::peek() {
    int c = get();
    unget(c);
    return c;
}

void TextScanner::skipBlanks() {
    int c;
    do {
        c = get();
    } while (isBlank(c));
    unget(c);
}

bool TextScanner::readInt(int& value) {
    skipBlanks();
    int c = get();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = get();
    }
    if (!isDigit(c)) {
        unget(c);
        return false;
    }
    long long magnitude = 0;
    while (isDigit(c)) {
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (c - '0');
        c = get();
    }
    unget(c);
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) signedValue = INT_MAX;
    if (signedValue < INT_MIN) signedValue = INT_MIN;
    value = static_cast<int>(signedValue);
    return true;
}

// Reads the longest number text the C library's "%f" would take, with the
// single character of look-ahead it has too: "1e" and "1e+" end after the
// marker, "0x" with no digit and a lone sign are no number.
bool TextScanner::collectNumber(char* text, size_t capacity) {
    size_t length = 0;
    bool overflowDigits = false;  // integer digits that did not fit
    auto keep = [&](int ch) {
        if (length + 1 < capacity) text[length++] = static_cast<char>(ch);
    };
    skipBlanks();
    int c = get();
    if (c == '-' || c == '+') {
        keep(c);
        c = get();
    }
    int lc = lower(c);
    if (lc == 'i' || lc == 'n') {
        const char* word = lc == 'i' ? "inf" : "nan";
        for (int k = 0; k < 3; ++k) {
            if (lower(c) != word[k]) {
                unget(c);
                return false;
            }
            keep(c);
            c = get();
        }
        if (word[0] == 'i' && lower(c) == 'i') {
            // "infinity": once past "infi" the rest must follow.
            const char* rest = "inity";
            for (int k = 0; k < 5; ++k) {
                if (lower(c) != rest[k]) {
                    unget(c);
                    text[length] = '\0';
                    return false;
                }
                keep(c);
                c = get();
            }
        }
        unget(c);
        text[length] = '\0';
        return true;
    }
    bool hex = false;
    bool anyDigit = false;
    if (c == '0') {
        keep(c);
        anyDigit = true;
        c = get();
        if (lower(c) == 'x') {
            keep(c);
            hex = true;
            anyDigit = false;
            c = get();
        }
    }
    auto digit = [&](int ch) { return hex ? isHexDigit(ch) : isDigit(ch); };
    // The integer part. A mantissa longer than the buffer keeps its weight
    // through the exponent added below, so only precision is lost.
    long extraIntegerDigits = 0;
    while (digit(c)) {
        anyDigit = true;
        if (length + 16 < capacity) {
            keep(c);
        } else {
            ++extraIntegerDigits;
            overflowDigits = true;
        }
        c = get();
    }
    if (c == '.') {
        keep(c);
        c = get();
        while (digit(c)) {
            anyDigit = true;
            if (length + 16 < capacity) keep(c);  // later digits cannot matter
            c = get();
        }
    }
    if (!anyDigit) {
        unget(c);
        text[length] = '\0';
        return false;
    }
    int marker = hex ? 'p' : 'e';
    long exponentShift = hex ? extraIntegerDigits * 4 : extraIntegerDigits;
    if (lower(c) == marker) {
        c = get();
        bool expNegative = false;
        if (c == '-' || c == '+') {
            expNegative = c == '-';
            c = get();
        }
        long exponent = 0;
        bool expDigits = false;
        while (isDigit(c)) {
            expDigits = true;
            if (exponent < 100000) exponent = exponent * 10 + (c - '0');
            c = get();
        }
        if (expDigits) exponentShift += expNegative ? -exponent : exponent;
    }
    unget(c);
    if (exponentShift != 0 || overflowDigits) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%c%ld", marker, exponentShift);
        for (const char* s = suffix; *s != '\0'; ++s) keep(*s);
    }
    text[length] = '\0';
    return true;
}

bool TextScanner::readFloat(float& value) {
    char text[numberCapacity];
    if (!collectNumber(text, sizeof text)) return false;
    value = strtof_l(text, nullptr, cLocale());
    return true;
}

bool TextScanner::readDouble(double& value) {
    char text[numberCapacity];
    if (!collectNumber(text, sizeof text)) return false;
    value = strtod_l(text, nullptr, cLocale());
    return true;
}

bool TextScanner::readWord(char* buffer, size_t capacity) {
    skipBlanks();
    int c = get();
    if (c == endOfText) {
        if (capacity > 0) buffer[0] = '\0';
        return false;
    }
    size_t length = 0;
    while (c != endOfText && !isBlank(c)) {
        if (length + 1 < capacity) buffer[length++] = static_cast<char>(c);
        c = get();
    }
    unget(c);
    if (capacity > 0) buffer[length] = '\0';
    return true;
}

bool TextScanner::readLine(char* buffer, size_t capacity, size_t* lengthRead) {
    if (lengthRead != nullptr) *lengthRead = 0;
    if (capacity == 0) return false;
    size_t length = 0;
    int c = endOfText;
    while (length + 1 < capacity) {
        c = get();
        if (c == endOfText) break;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    if (lengthRead != nullptr) *lengthRead = length;
    return length > 0;
}

bool TextScanner::skipPast(int c) {
    for (;;) {
        int ch = get();
        if (ch == endOfText) return false;
        if (ch == c) return true;
    }
}

bool TextScanner::matchChar(int c) {
    int ch = get();
    if (ch == c) return true;
    unget(ch);
    return false;
}

bool scanIntText(const char* text, int& value) {
    TextScanner scanner;
    scanner.openMemory(text, std::strlen(text));
    return scanner.readInt(value);
}

bool scanFloatText(const char* text, float& value) {
    TextScanner scanner;
    scanner.openMemory(text, std::strlen(text));
    return scanner.readFloat(value);
}
