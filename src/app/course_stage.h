#pragma once
// The course logic of the per-frame update: the checkpoint stage, which
// watches the first chip pass the active course's checkpoints in order, and
// the start countdown, which holds the model still for 90 frames after the
// start. The course state itself (currentCourse, nextCheckpoint, courseTimer,
// startCountdown) is in model/course_state.h; the courses in courseTable.
//
// Passing the start while no log is recorded or played makes the course's
// rule flags the live ones. The rule flags, the menu that shows them and the
// log's own copy of the course state belong to the application object; the
// stage reaches them through courseHooks, which GameApp fills at start-up.
// An empty slot means the rules are left as they are.

#include <cstdint>

// A course's rule flags by name, for the live rule flags.
struct CourseRuleFlags {
    uint8_t gravity;
    uint8_t airResistance;
    uint8_t wheelTorque;
    uint8_t jet;
    uint8_t unbreakable;
    uint8_t script;
    uint8_t ccd;
};

struct CourseHooks {
    // Called when the start is passed while the log is idle: the rules
    // become the live rule flags (field by field), the menu marks, the
    // world's gravity and link breaking follow them, and the log's recorded
    // next checkpoint goes back to 0.
    void (*applyCourseRules)(const CourseRuleFlags& rules) = nullptr;
};

extern CourseHooks courseHooks;

// The rule flags of courseTable[course] by name (all 0 for a slot out of range).
CourseRuleFlags courseRuleFlags(int course);

// The checkpoint stage; the per-frame update runs it only while the world is
// neither paused nor stopped. logIdle: no log is being recorded or played.
void runCourseStage(bool logIdle);

// The start countdown, after the chip drives and before the physics step:
// while it runs every chip's motion is zeroed and the timer held at 0.
void runStartCountdown();

// The active course's start heading in radians (a held Init turns the model
// to it); 0 with no course.
float courseStartHeading();
