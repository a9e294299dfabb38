#include "app/course_stage.h"

#include <climits>

#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/model_reset.h"
#include "physics/chip.h"

CourseHooks courseHooks;

namespace {

const CourseRecord* activeCourse() {
    if (currentCourse < 0 || currentCourse >= courseTableSize) return nullptr;
    return &courseTable[currentCourse];
}

}  // namespace

CourseRuleFlags courseRuleFlags(int course) {
    CourseRuleFlags flags{};
    if (course < 0 || course >= courseTableSize) return flags;
    const uint8_t* rules = courseTable[course].rules;
    // The file lists ccd before script; the live flags keep script first, so
    // every flag is copied by its name, never by its place.
    flags.gravity = rules[CourseRule::gravity];
    flags.airResistance = rules[CourseRule::airResistance];
    flags.wheelTorque = rules[CourseRule::wheelTorque];
    flags.jet = rules[CourseRule::jet];
    flags.unbreakable = rules[CourseRule::unbreakable];
    flags.script = rules[CourseRule::script];
    flags.ccd = rules[CourseRule::ccd];
    return flags;
}

void runCourseStage(bool logIdle) {
    const CourseRecord* course = activeCourse();
    const int count = course != nullptr ? course->checkpointCount : 0;
    const int k = nextCheckpoint;

    // Only the first chip passes checkpoints; a world without chips passes none.
    const Chip* first = chipTableCount > 0 ? chipTable[0] : nullptr;
    if (course != nullptr && first != nullptr && k >= 0 && k < count) {
        const float distance = (first->position - course->checkpointPositions[k]).length();
        if (distance < course->checkpointRadii[k]) {
            if (k == 0 && startCountdown <= 0) {
                if (logIdle && courseHooks.applyCourseRules != nullptr)
                    courseHooks.applyCourseRules(courseRuleFlags(currentCourse));
                courseTimer = 0;
                startCountdown = startCountdownFrames;
            }
            nextCheckpoint = k + 1;
        }
    }

    // The timer runs between the start and the last checkpoint that can be
    // passed (the terminator, the last one counted, lies out of reach).
    const int next = nextCheckpoint;
    if (next > 0) {
        if (next < count - 1 && courseTimer < INT_MAX) ++courseTimer;
    } else {
        courseTimer = -1;
    }
}

void runStartCountdown() {
    // One frame of the countdown per update: it holds the model for exactly
    // its 90 frames.
    if (startCountdown > 0) {
        stopChipMotion();
        --startCountdown;
        courseTimer = 0;
    }
}

float courseStartHeading() {
    const CourseRecord* course = activeCourse();
    if (course == nullptr || currentCourse == 0) return 0.0f;
    return course->startHeading * degreesToRadians;
}
