#pragma once
// The tokenizers of the model file. readModelToken cuts the model blocks (VAL,
// KEY, BODY) into identifiers, numbers, strings and single characters;
// readScriptToken cuts a SCRIPT block so that it can be stored with its
// blanks folded and its identifiers upper-cased. Both read through the
// TextScanner, whose one character of look-ahead is the tokenizer's: the log
// reader goes on with the same scanner where the model reader stopped.
//
// modelLineNumber is the line reported with a model error. It counts the line
// feeds the model tokenizer skips between tokens and ends comments with; the
// line feed that ends an unterminated string is not counted, so an error
// about that string names the string's own line.

#include "common/text_scanner.h"

// Token types besides single characters, whose type is their character code
// ('{' 123, '}' 125, '(' 40, ')' 41, ',' 44, ':' 58, '=' 61, '/' 47, ...).
namespace ModelToken {
inline constexpr int endOfFile = -1;
inline constexpr int blank = 0;  // script tokenizer: one blank character
inline constexpr int identifier = 1;
inline constexpr int number = 2;
inline constexpr int string = 3;
}  // namespace ModelToken

// A token text holds at most 255 characters and the terminator; longer
// identifiers, numbers, colour numbers and strings are read to their end and
// cut.
inline constexpr int modelTokenCapacity = 256;

extern int modelLineNumber;

// Next token of the model blocks; text receives at most modelTokenCapacity
// bytes. A "#" with no hexadecimal digit after it is the single character
// "#" (type 35), which no value accepts.
int readModelToken(TextScanner& stream, char* text);

// Next token of a SCRIPT block (blanks one by one, "#hex" and strings kept
// as written, identifiers upper-cased). A comment becomes the blank its line
// end would have been, and a string cut short by a line end leaves that line
// end to be read as a blank: the stored program keeps its statements apart.
// Only at the end of the text does a comment leave nothing.
int readScriptToken(TextScanner& stream, char* text);

// Skips blanks, counting the line feeds, and leaves the first other character
// as the next one to read.
void skipWhitespace(TextScanner& stream);

// The character the last skip left in place, now taken.
int takeLookahead(TextScanner& stream);

// Reads characters up to and including c, or to the end of the text.
void skipToChar(TextScanner& stream, int c);
