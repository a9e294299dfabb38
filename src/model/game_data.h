#pragma once
// The game-data file (".qvg"): the land a set of courses is driven on and the
// courses themselves. Each course has a start pose, the seven rule flags that
// hold while it is driven, and the checkpoints to pass in order. The file
// fills courseTable slots 1 and up; slot 0 stands for "no course" and always
// keeps 0 checkpoints, so code that reads the active course needs no test.
//
// The list of checkpoints a file gives ends with a terminator line (x at
// -9999 or below) that is stored and counted like a checkpoint but lies where
// no model reaches: the checkpoints that can be passed are 0 to count - 2.
//
// The format, as text in the C locale:
//   tag version                      ("%s %f", both unused)
//   landName                         ("%s", one word)
//   per course:
//     "name"                         (anything before the opening quote is skipped; "END" ends the list)
//     x,y,z,heading                  (start position; heading in degrees)
//     g,a,t,j,u,c,s,unused           (rule flags; any value other than 0 is on)
//     unused                         ("%f")
//     x,y,z,ax,ay,az,size            (checkpoint lines, to the terminator)

#include <cstddef>
#include <cstdint>

#include "physics/math3d.h"

class TextScanner;

inline constexpr int courseTableSize = 10;         // slot 0 and nine courses
inline constexpr int maxCourseCheckpoints = 100;
inline constexpr int courseNameCapacity = 128;     // 127 characters and the terminator
inline constexpr int courseRuleCount = 7;
inline constexpr size_t gameDataLandNameCapacity = 256;
inline constexpr float checkpointTerminatorX = -9999.0f;  // a line with x at or below this ends the list

// Indexes of CourseRecord::rules, in the order the file gives them.
namespace CourseRule {
inline constexpr int gravity = 0;
inline constexpr int airResistance = 1;
inline constexpr int wheelTorque = 2;
inline constexpr int jet = 3;
inline constexpr int unbreakable = 4;
inline constexpr int ccd = 5;
inline constexpr int script = 6;
}  // namespace CourseRule

struct CourseRecord {
    char name[courseNameCapacity];                  // as written between the double quotes, cut to 127 characters
    uint8_t rules[courseRuleCount];                 // 1 or 0, indexed by CourseRule (file order)
    Vec3 startPosition;                             // where the course starts
    float startHeading;                             // degrees; a held Init faces the model this way
    Vec3 checkpointPositions[maxCourseCheckpoints];
    Vec3 checkpointAngles[maxCourseCheckpoints];    // turn of the drawn ring about x, y, z in degrees
    float checkpointRadii[maxCourseCheckpoints];    // passed within this distance; the ring is drawn this size
    int checkpointCount;                            // lines read, the terminator included
};

extern CourseRecord courseTable[courseTableSize];
// FNV-1a (32 bits) over the bytes of the last game-data file read, 0 when it
// could not be read; the goal code shown at a course's finish is made from it.
extern uint32_t gameDataByteSum;
// The land named by the last file read, as a bare file name: backslashes
// read as slashes and any folders dropped. The opener looks it up in the
// data folder without regard to case.
extern char gameDataLandFileName[gameDataLandNameCapacity];

// FNV-1a, 32 bits, continued from hash (start with fnv1aStart).
inline constexpr uint32_t fnv1aStart = 2166136261u;
uint32_t fnv1a(uint32_t hash, const unsigned char* bytes, size_t size);

// Reads a whole game-data text into the land name and courseTable. Slots 1
// to 9 are emptied first, so no course of an earlier file survives; the
// reader stops at the end of the text, after nine courses, and never writes
// past a name, a checkpoint list or the table.
void readGameData(TextScanner& scanner);

// A game-data file is a few kilobytes of text; one larger than this is
// refused unread (a file passed on may be any size).
inline constexpr size_t largestGameDataFileSize = size_t{64} << 20;

// Reads the file at path: the byte sum, the land name and the courses; then
// courseTimer := 0. Returns gameDataLandFileName, or null when the file
// cannot be opened or is larger than largestGameDataFileSize (the table is
// then unchanged and the byte sum 0).
const char* loadGameData(const char* path);

// The land the file at path names (bare, as loadGameData gives it; empty
// for none), read before anything else of it: an opener loads that land
// first and takes the courses only once it has it. False when the file
// cannot be opened or is larger than largestGameDataFileSize.
bool readGameDataLandName(const char* path, char* name, size_t capacity);

// Empties slots 1 to 9 (names, rules, start, checkpoints); slot 0 is always empty.
void clearCourseTable();
