#pragma once
// The model reader's error codes and the texts the player sees for them. The
// texts are part of the game's face and stay exactly as they always read,
// quirks included. Codes outside the table read "Syntax error."; the reader
// uses two such codes of its own for input it refuses beyond the table: more
// chips than the world holds, which says so ("There are too many chips."),
// and a BODY that does not start with a CORE.

#include <cstddef>

namespace ModelError {
inline constexpr int none = 0;
inline constexpr int fileNotOpened = 1;
inline constexpr int openBraceExpected = 2;
inline constexpr int tooManyVariables = 3;
inline constexpr int variableNameExpected = 4;   // reads "'}' is necessary."
inline constexpr int openParenExpected = 5;
inline constexpr int unknownVariableKey = 6;
inline constexpr int noValBlock = 7;
inline constexpr int keyColonExpected = 8;
inline constexpr int tooManyKeyEntries = 9;      // reads "The variable doesn't exist."
inline constexpr int noKeyBlock = 10;
inline constexpr int unknownKeyEntryKey = 11;
inline constexpr int noBodyBlock = 12;
inline constexpr int directionColonExpected = 100;
inline constexpr int unused101 = 101;
inline constexpr int chipTypeExpected = 102;
inline constexpr int chipParenExpected = 103;
inline constexpr int cowlUnderCowl = 104;
inline constexpr int equalsExpected = 105;
inline constexpr int valueExpected = 106;
inline constexpr int unknownChipKey = 107;
inline constexpr int closeParenExpected = 108;
// Beyond the table.
inline constexpr int tooManyChips = 121;      // reads "There are too many chips."
inline constexpr int firstChipNotCore = 122;  // reads "Syntax error."
}  // namespace ModelError

// Enough for the longest text with any int line number.
inline constexpr size_t modelErrorTextCapacity = 128;

// The message of one code, without prefix or trailing blanks.
const char* modelErrorMessage(int code);

// "Error at line %d.  " (only when line is not 0), the message, five blanks;
// cut to fit capacity. Openers pass modelLineNumber as the line.
void formatModelError(int code, int line, char* buffer, size_t capacity);
