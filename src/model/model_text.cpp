#include "model/model_text.h"

#include <cstdio>
#include <cstring>

#include "common/text_scanner.h"
#include "model/model_error.h"
#include "model/model_reader.h"

std::string loadedModelText;

bool readModelText(const char* path, std::string& text) {
    text.clear();
    if (path == nullptr) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > 0) {
            if (text.size() + got > maxModelTextBytes) {
                ok = false;
                break;
            }
            text.append(buffer, got);
        }
        if (got < sizeof buffer) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    if (!ok) text.clear();
    return ok;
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

