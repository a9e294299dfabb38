/*
 * Turns a model reader error code into the text the player sees: modelErrorMessage looks up the
 * message, and formatModelError writes it into the caller's buffer, with a line prefix when a line
 * number is given.
 */
#include "model/model_error.h"

#include <cstdio>

const char* modelErrorMessage(int code) {
    switch (code) {
    case 1: return "The file doesn't open it.";
    case 2: return "'{' is necessary.";
    case 3: return "There are a lot of variables.";
    case 4: return "'}' is necessary.";
    case 5: return "'(' is necessary.";
    case 6: return "It is a key-word doesn't know.";
    case 7: return "There is no 'VAL' block.";
    case 8: return "':' is necessary";
    case 9: return "The variable doesn't exist.";
    case 10: return "There is no 'KEY' block.";
    case 11: return "It is a key-word doesn't know.";
    case 12: return "There is no 'BODY' block.";
    case 100: return "':' is necessary.";
    case 101: return "";
    case 102: return "The chip-type is necessary.";
    case 103: return "'(' is necessary.";
    case 104: return "The caul cannot be connected with the caul.";
    case 105: return "'=' is necessary.";
    case 106: return "The numerical value or the variable is necessary.";
    case 107: return "It is a key-word doesn't know.";
    case 108: return "')' is necessary.";
    // Code 122 has no case and so reads the default text, as does any other unlisted code.
    case ModelError::tooManyChips: return "There are too many chips.";
    default: return "Syntax error.";
    }
}

void formatModelError(int code, int line, char* buffer, size_t capacity) {
    // A null or zero-sized buffer is left untouched; otherwise snprintf cuts the text to fit and
    // terminates it.
    if (buffer == nullptr || capacity == 0) return;
    if (line != 0) {
        std::snprintf(buffer, capacity, "Error at line %d.  %s     ", line, modelErrorMessage(code));
    } else {
        std::snprintf(buffer, capacity, "%s     ", modelErrorMessage(code));
    }
}
