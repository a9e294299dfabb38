#include "model/game_data.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/regular_file.h"
#include "common/text_scanner.h"
#include "model/course_state.h"

CourseRecord courseTable[courseTableSize];
uint32_t gameDataByteSum = 0;
char gameDataLandFileName[gameDataLandNameCapacity];

uint32_t fnv1a(uint32_t hash, const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

void clearCourseTable() {
    for (int k = 1; k < courseTableSize; ++k) courseTable[k] = CourseRecord{};
    // Slot 0 is never written by a file, but it must read as "no course"
    // whatever happened before.
    courseTable[0].checkpointCount = 0;
}

namespace {

// The course lines are "%f,%f,...": like the C library, the scan stops at the
// first number or comma that is not there, and the values it did not reach
// keep what they held. Returns how many numbers were read.
int readFloatList(TextScanner& scanner, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !scanner.matchChar(',')) return i;
        if (!scanner.readFloat(values[i])) return i;
    }
    return count;
}

int readIntList(TextScanner& scanner, int* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !scanner.matchChar(',')) return i;
        if (!scanner.readInt(values[i])) return i;
    }
    return count;
}

// Backslashes become slashes and everything up to the last slash goes: the
// land is always looked up in the data folder, never where a name points.
void keepBareName(char* name) {
    const char* base = name;
    for (char* c = name; *c != '\0'; ++c) {
        if (*c == '\\') *c = '/';
        if (*c == '/') base = c + 1;
    }
    std::memmove(name, base, std::strlen(base) + 1);
}

// Reads the characters up to the closing quote into name, keeping at most
// capacity - 1. False when the text ended before the quote.
bool readQuotedName(TextScanner& scanner, char* name, size_t capacity) {
    size_t length = 0;
    for (;;) {
        const int c = scanner.get();
        if (c == TextScanner::endOfText) {
            name[length] = '\0';
            return false;
        }
        if (c == '"') break;
        if (length + 1 < capacity) name[length++] = static_cast<char>(c);
    }
    name[length] = '\0';
    return true;
}

// The checkpoint lines of one course, to the terminator line. The list also
// ends at the end of the text, at a line that does not begin with a number
// (the C library's scan would never move past it), and after 100 lines,
// whose followers are left for the skip to the next course's quote.
void readCheckpoints(TextScanner& scanner, CourseRecord& course) {
    course.checkpointCount = 0;
    while (course.checkpointCount < maxCourseCheckpoints) {
        const int i = course.checkpointCount;
        float line[7] = {course.checkpointPositions[i].x, course.checkpointPositions[i].y,
                         course.checkpointPositions[i].z, course.checkpointAngles[i].x,
                         course.checkpointAngles[i].y,    course.checkpointAngles[i].z,
                         course.checkpointRadii[i]};
        if (readFloatList(scanner, line, 7) == 0) return;
        course.checkpointPositions[i] = Vec3(line[0], line[1], line[2]);
        course.checkpointAngles[i] = Vec3(line[3], line[4], line[5]);
        course.checkpointRadii[i] = line[6];
        course.checkpointCount = i + 1;
        if (line[0] <= checkpointTerminatorX) return;
    }
}

// One course after its name: start line, rule line, the unused value and the
// checkpoints.
void readCourseBody(TextScanner& scanner, CourseRecord& course) {
    float start[4] = {course.startPosition.x, course.startPosition.y, course.startPosition.z,
                      course.startHeading};
    readFloatList(scanner, start, 4);
    course.startPosition = Vec3(start[0], start[1], start[2]);
    course.startHeading = start[3];

    int rules[8] = {};
    const int ruleCount = readIntList(scanner, rules, 8);
    for (int i = 0; i < courseRuleCount && i < ruleCount; ++i) course.rules[i] = rules[i] != 0 ? 1 : 0;

    float unused = 0.0f;
    scanner.readFloat(unused);

    readCheckpoints(scanner, course);
}

// The tag, the version and the land's name, kept bare.
void readLandName(TextScanner& scanner, char* name, size_t capacity) {
    char tag[gameDataLandNameCapacity];
    float version = 0.0f;
    name[0] = '\0';
    if (scanner.readWord(tag, sizeof tag)) {
        scanner.readFloat(version);
        scanner.readWord(name, capacity);
    }
    keepBareName(name);
}

}  // namespace

void readGameData(TextScanner& scanner) {
    clearCourseTable();
    readLandName(scanner, gameDataLandFileName, sizeof gameDataLandFileName);

    for (int k = 1; k < courseTableSize; ++k) {
        CourseRecord& course = courseTable[k];
        if (!scanner.skipPast('"')) return;
        if (!readQuotedName(scanner, course.name, sizeof course.name)) return;
        if (std::strcmp(course.name, "END") == 0) return;
        readCourseBody(scanner, course);
    }
}

const char* loadGameData(const char* path) {
    gameDataByteSum = 0;
    // Read once, within the cap: the sum and the reading see the same bytes,
    // and a huge file is refused by its size before anything is read.
    std::string bytes;
    if (!readRegularFile(path, largestGameDataFileSize, bytes)) return nullptr;
    gameDataByteSum = fnv1a(fnv1aStart, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());

    TextScanner scanner;
    scanner.openMemory(bytes.data(), bytes.size());
    readGameData(scanner);
    scanner.close();
    courseTimer = 0;
    return gameDataLandFileName;
}

bool readGameDataLandName(const char* path, char* name, size_t capacity) {
    if (name == nullptr || capacity == 0) return false;
    name[0] = '\0';
    struct stat info;
    TextScanner scanner;
    if (!isRegularFile(path) || stat(path, &info) != 0 ||
        static_cast<unsigned long long>(info.st_size) > largestGameDataFileSize || !scanner.openFile(path)) {
        return false;
    }
    readLandName(scanner, name, capacity);
    return true;
}
