// libFuzzer target for the game-data reader: any bytes are read into the
// course table, which must stay inside its bounds (the sanitizers watch every
// write), with slot 0 still "no course", every checkpoint count within its
// list and every name terminated inside its buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/text_scanner.h"
#include "model/game_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextScanner scanner;
    scanner.openMemory(reinterpret_cast<const char*>(data), size);
    readGameData(scanner);

    if (courseTable[0].checkpointCount != 0) std::abort();
    for (const CourseRecord& course : courseTable) {
        if (course.checkpointCount < 0 || course.checkpointCount > maxCourseCheckpoints) std::abort();
        if (std::memchr(course.name, '\0', sizeof course.name) == nullptr) std::abort();
        for (uint8_t rule : course.rules)
            if (rule > 1) std::abort();
    }
    if (std::memchr(gameDataLandFileName, '\0', sizeof gameDataLandFileName) == nullptr) std::abort();
    if (std::strchr(gameDataLandFileName, '/') != nullptr || std::strchr(gameDataLandFileName, '\\') != nullptr)
        std::abort();
    return 0;
}
