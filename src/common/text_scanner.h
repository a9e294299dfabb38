#pragma once
// TextScanner is the one reader of the game's text files: models, logs,
// game data, settings and scripts. It reads a file or a block of memory byte
// by byte in the C locale, whatever locale the player runs, so that "1.5" is
// always one and a half. It keeps one character of look-ahead that a caller
// can put back, counts line feeds, and offers the few scans the file formats
// need ("%d", "%f", "%s" and line reads), each bounded by the caller's buffer.
// A carriage return right before a line feed is dropped, so files written on
// Windows read exactly like ours.
//
// The scanner belongs to one reader at a time; a reader may hand the same
// scanner to the next one (the log reader goes on after the model reader
// stops), and the character held in the look-ahead travels with it.

#include <cstddef>
#include <cstdio>

class TextScanner {
public:
    static constexpr int endOfText = -1;

    TextScanner() = default;
    ~TextScanner();
    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    // Opens a file for reading; false when it cannot be opened or is not a
    // regular file (a folder, a pipe, a device). Any previous source is closed first.
    bool openFile(const char* path);
    // Reads from memory the caller keeps alive while the scanner reads it.
    void openMemory(const char* data, size_t size);
    void close();
    bool isOpen() const { return file_ != nullptr || memory_ != nullptr; }

    // The next character (0..255) or endOfText.
    int get();
    // The next character without taking it.
    int peek();
    // Puts one taken character back; it is the next one get() returns. Only
    // one character may be held; putting back endOfText does nothing.
    void unget(int c);
    bool atEnd() { return peek() == endOfText; }

    // 1 on the first line; one more for every line feed taken.
    int lineNumber() const { return line_; }

    // Blank characters are those of the C locale's isspace.
    static bool isBlank(int c);
    void skipBlanks();

    // "%d": blanks, an optional sign, decimal digits. Values beyond the int
    // range saturate. False (value untouched) when no digit stands there.
    bool readInt(int& value);
    // "%f" and "%lf": blanks, then a decimal or hexadecimal number, "inf",
    // "infinity" or "nan", converted in the C locale. An exponent marker
    // without digits ends the number (as the C library does). False (value
    // untouched) when no number stands there.
    bool readFloat(float& value);
    bool readDouble(double& value);
    // "%s": blanks, then the characters up to the next blank. At most
    // capacity - 1 are kept (the rest are read and dropped); the buffer is
    // always terminated. False at the end of the text.
    bool readWord(char* buffer, size_t capacity);
    // fgets: the characters up to and including the next line feed, at most
    // capacity - 1 of them; the rest of a longer line stays for the next read.
    // False when nothing was left to read. length, when given, receives the
    // number of characters read: a NUL byte read as a character makes
    // strlen short of it.
    bool readLine(char* buffer, size_t capacity, size_t* length = nullptr);
    // Takes characters up to and including c; false when the text ended first.
    bool skipPast(int c);
    // Takes the next character when it is c (no blanks skipped, as a literal
    // in a scanf format); false otherwise, the character staying in place.
    bool matchChar(int c);

private:
    int rawGet();
    int fileGet();
    bool collectNumber(char* text, size_t capacity);

    std::FILE* file_ = nullptr;
    const unsigned char* memory_ = nullptr;
    size_t memorySize_ = 0;
    size_t memoryPos_ = 0;
    int held_ = noChar;     // the caller's look-ahead (a put-back character)
    int rawHeld_ = noChar;  // a byte read past a carriage return
    int line_ = 1;

    static constexpr int noChar = -2;
};

// The character readers run once per byte of every file, so they are inline;
// only the read from a file goes through the C library's stream.

inline int TextScanner::rawGet() {
    if (rawHeld_ != noChar) {
        int c = rawHeld_;
        rawHeld_ = noChar;
        return c;
    }
    if (file_ != nullptr) return fileGet();
    if (memoryPos_ < memorySize_) return memory_[memoryPos_++];
    return endOfText;
}

inline int TextScanner::get() {
    int c;
    if (held_ != noChar) {
        c = held_;
        held_ = noChar;
    } else {
        c = rawGet();
        if (c == '\r') {
            int next = rawGet();
            if (next == '\n') {
                c = '\n';
            } else {
                rawHeld_ = next;
            }
        }
    }
    if (c == '\n') ++line_;
    return c;
}

inline void TextScanner::unget(int c) {
    if (c == endOfText || c == noChar) {
        // Nothing to hold, but a later get() must still see the end.
        return;
    }
    held_ = c;
    if (c == '\n') --line_;
}

inline bool TextScanner::isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Conversions of a whole text with the same rules, for token texts that a
// reader has already cut out. They give false and leave value untouched when
// the text does not start with a number.
bool scanIntText(const char* text, int& value);
bool scanFloatText(const char* text, float& value);
