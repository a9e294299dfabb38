#include "model/model_text.h"

#include <cstdio>
#include <cstring>

#include "common/regular_file.h"
#include "common/text_scanner.h"
#include "model/model_error.h"
#include "model/model_reader.h"

std::string loadedModelText;

bool readModelText(const char* path, std::string& text) {
    text.clear();
    if (path == nullptr) return false;
    return readRegularFile(path, maxModelTextBytes, text);
}

size_t modelPartLength(const char* text, size_t size, size_t* blockStart, bool* found) {
    // Whole lines, whatever their length: a piece of a long line is no line
    // of its own and never ends the model.
    std::string line;
    size_t start = 0;
    while (start < size) {
        const void* feed = std::memchr(text + start, '\n', size - start);
        const size_t end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - text) + 1 : size;
        line.assign(text + start, end - start);
        if (isModelEndLine(line.c_str()) && line.size() == std::strlen(line.c_str())) {
            if (blockStart != nullptr) *blockStart = end;
            if (found != nullptr) *found = true;
            return start;
        }
        start = end;
    }
    if (blockStart != nullptr) *blockStart = size;
    if (found != nullptr) *found = false;
    return size;
}


namespace {

// The first word of the line at text (blanks before it skipped) is word:
// it stands there followed by a blank, the line's end or the text's end.
bool lineStartsWithWord(const char* text, size_t size, const char* word, bool ignoreCase) {
    size_t i = 0;
    while (i < size && text[i] != '\n' && TextScanner::isBlank(static_cast<unsigned char>(text[i]))) ++i;
    const size_t length = std::strlen(word);
    if (size - i < length) return false;
    for (size_t k = 0; k < length; ++k) {
        char c = text[i + k];
        if (ignoreCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[k]) return false;
    }
    return i + length == size || TextScanner::isBlank(static_cast<unsigned char>(text[i + length]));
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The line (size bytes, no line feed) holds word, in any case, standing
// apart from letters, digits and underscores.
bool lineHoldsWord(const char* line, size_t size, const char* word) {
    const size_t length = std::strlen(word);
    for (size_t i = 0; i + length <= size; ++i) {
        if (i > 0 && isWordChar(line[i - 1])) continue;
        if (i + length < size && isWordChar(line[i + length])) continue;
        size_t k = 0;
        while (k < length && (line[i + k] == word[k] || line[i + k] - 'a' + 'A' == word[k])) ++k;
        if (k == length) return true;
    }
    return false;
}

}  // namespace

size_t firstModelEndWordLine(const char* text, size_t size, bool* luaBefore) {
    if (luaBefore != nullptr) *luaBefore = false;
    size_t start = 0;
    while (start < size) {
        if (lineStartsWithWord(text + start, size - start, "MODELEND", false)) return start;
        const void* feed = std::memchr(text + start, '\n', size - start);
        // The word LUA anywhere on the line ("} LUA {" opens the block as
        // well as a line of its own does): whether it opens a block or not,
        // a line that follows may be the script's.
        const size_t end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - text) : size;
        if (luaBefore != nullptr && lineHoldsWord(text + start, end - start, "LUA")) *luaBefore = true;
        if (feed == nullptr) break;
        start = static_cast<size_t>(static_cast<const char*>(feed) - text) + 1;
    }
    return size;
}
