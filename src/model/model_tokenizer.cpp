#include "model/model_tokenizer.h"

#include <cstdint>

int modelLineNumber = 0;

namespace {

// The C locale's classes, written out so that no player locale and no byte
// above 127 changes what a letter is.
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isIdentifierChar(int c) { return isLetter(c) || isDigit(c) || c == '_'; }
int upper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
int hexValue(int c) {
    if (isDigit(c)) return c - '0';
    return upper(c) - 'A' + 10;
}

constexpr int lastKept = modelTokenCapacity - 1;

// Appends while there is room; the rest of a long token is read and dropped.
struct TokenText {
    char* text;
    int length = 0;
    void add(int c) {
        if (length < lastKept) text[length++] = static_cast<char>(c);
    }
    void finish() { text[length] = '\0'; }
};

int readIdentifier(TextScanner& stream, int first, char* text) {
    TokenText out{text};
    out.add(upper(first));
    int c = stream.get();
    while (isIdentifierChar(c)) {
        out.add(upper(c));
        c = stream.get();
    }
    stream.unget(c);
    out.finish();
    return ModelToken::identifier;
}

// Digits and points after a first digit, point or minus; no exponent.
int readNumber(TextScanner& stream, int first, char* text) {
    TokenText out{text};
    out.add(first);
    int c = stream.get();
    while (isDigit(c) || c == '.') {
        out.add(c);
        c = stream.get();
    }
    stream.unget(c);
    out.finish();
    return ModelToken::number;
}

// The decimal text of a colour number, as "%u" writes it.
void writeDecimal(char* text, uint32_t value) {
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int k = 0; k < count; ++k) text[k] = reversed[count - 1 - k];
    text[count] = '\0';
}

// Reads the hexadecimal digits after "#". keepText: the script form, which
// keeps "#" and the digits as written; otherwise the digits become the
// decimal text of their 32-bit value (more than eight digits saturate at
// 0xFFFFFFFF). Without a digit the token is the lone "#", type 35.
int readColour(TextScanner& stream, char* text, bool keepText) {
    TokenText out{text};
    out.add('#');
    uint64_t value = 0;
    int c = stream.get();
    int digits = 0;
    while (isHexDigit(c)) {
        out.add(c);
        value = value * 16 + static_cast<uint64_t>(hexValue(c));
        if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
        ++digits;
        c = stream.get();
    }
    stream.unget(c);
    out.finish();
    if (digits == 0) return '#';
    if (!keepText) writeDecimal(text, static_cast<uint32_t>(value));
    return ModelToken::number;
}

// The text of a one-character token.
void writeOneChar(char* text, int c) {
    text[0] = static_cast<char>(c);
    text[1] = '\0';
}

// Takes a comment's characters up to and including its line feed; true when
// the line feed was there (the file may end first).
bool skipComment(TextScanner& stream) {
    int d;
    do {
        d = stream.get();
    } while (d != '\n' && d != TextScanner::endOfText);
    return d == '\n';
}

}  // namespace

void skipWhitespace(TextScanner& stream) {
    int c;
    for (;;) {
        c = stream.get();
        if (!TextScanner::isBlank(c)) break;
        if (c == '\n') ++modelLineNumber;
    }
    stream.unget(c);
}

int takeLookahead(TextScanner& stream) { return stream.get(); }

void skipToChar(TextScanner& stream, int c) { stream.skipPast(c); }

int readModelToken(TextScanner& stream, char* text) {
    for (;;) {
        skipWhitespace(stream);
        int c = takeLookahead(stream);
        text[0] = '\0';
        if (c == TextScanner::endOfText) return ModelToken::endOfFile;
        if (c == '/') {
            int next = stream.get();
            if (next != '/') {
                stream.unget(next);
                writeOneChar(text, '/');
                return '/';
            }
            if (skipComment(stream)) ++modelLineNumber;
            continue;
        }
        if (isLetter(c) || c == '_') return readIdentifier(stream, c, text);
        if (c == '#') return readColour(stream, text, false);
        if (isDigit(c) || c == '.' || c == '-') return readNumber(stream, c, text);
        if (c == '"') {
            // Ended by the closing quote or by any character below 32 (a
            // line feed or the end of the file), which is taken and, being
            // part of the bad token, not counted as a new line.
            TokenText out{text};
            for (;;) {
                int d = stream.get();
                if (d == '"' || d < 32) break;
                out.add(d);
            }
            out.finish();
            return ModelToken::string;
        }
        writeOneChar(text, c);
        return c;
    }
}

int readScriptToken(TextScanner& stream, char* text) {
    for (;;) {
        int c = stream.get();
        text[0] = '\0';
        if (c == TextScanner::endOfText) return ModelToken::endOfFile;
        if (TextScanner::isBlank(c)) {
            writeOneChar(text, ' ');
            return ModelToken::blank;
        }
        if (c == '/') {
            int next = stream.get();
            if (next != '/') {
                // The type is the character after the slash, which stays to
                // be read as a token of its own.
                stream.unget(next);
                writeOneChar(text, '/');
                return next;
            }
            // The comment goes, but its line end stays a blank: without it
            // the statement on the next line would run on from this one.
            if (skipComment(stream)) {
                writeOneChar(text, ' ');
                return ModelToken::blank;
            }
            continue;
        }
        if (isLetter(c) || c == '_') return readIdentifier(stream, c, text);
        if (c == '#') return readColour(stream, text, true);
        if (isDigit(c) || c == '.' || c == '-') return readNumber(stream, c, text);
        if (c == '"') {
            // Both quotes are kept, the closing one even when the string ran
            // into a line end; one place stays free for it. That line end is
            // left to be read as the blank it is, so the next line's
            // statement stays a statement of its own.
            int length = 0;
            text[length++] = '"';
            for (;;) {
                int d = stream.get();
                if (d == '"') break;
                if (d < 32) {
                    if (TextScanner::isBlank(d)) stream.unget(d);
                    break;
                }
                if (length < lastKept - 1) text[length++] = static_cast<char>(d);
            }
            text[length++] = '"';
            text[length] = '\0';
            return ModelToken::string;
        }
        writeOneChar(text, c);
        return c;
    }
}
