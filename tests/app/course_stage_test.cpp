// The course logic on a real world: the cart fixture (a second model beside
// it) on a sloping land, the course fixture read by the game-data reader, and
// the per-frame update's course stages run in their order around a physics
// step (the checkpoint stage, the chip "drives", the countdown, the step).

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/course_stage.h"
#include "common/game_random.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

namespace {

// Courses of the fixture.
constexpr int slopeCourse = 1;      // start, two checkpoints, terminator
constexpr int startOnlyCourse = 2;  // start and terminator

// Chips of the fixture: the cart's core and its front chip; in the table
// otherModel stands for the core of the model beside it.
constexpr int cartCore = 0;
constexpr int cartFrontChip = 1;
constexpr int otherModel = 1000;
int otherCore = -1;  // found after the load: wheels bring chips of their own

// The land falls along z by 0.15 per metre to z = 60, then lies flat.
float slopeHeight(float, float z) { return z < 60.0f ? 0.15f * (60.0f - z) : 0.0f; }

std::vector<CourseRuleFlags> appliedRules;
void recordRules(const CourseRuleFlags& rules) { appliedRules.push_back(rules); }

class CourseStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        clearChipTable();
        clearModelVariables();
        modelHooks = ModelHooks{};
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;
        courseHooks.applyCourseRules = &recordRules;
        appliedRules.clear();

        ASSERT_NE(physicsWorld->createLand(generated_land::unitGridLand(41, 101, &slopeHeight)), nullptr);
        const std::string model = std::string(QV_FIXTURES) + "/model_course_cart.txt";
        ASSERT_EQ(loadModelFile(model.c_str(), true), 0);
        ASSERT_EQ(loadModelFile(model.c_str(), false), 0);
        otherCore = -1;
        for (int i = chipTableCount - 1; i > cartCore && otherCore < 0; --i)
            if (chipTable[i]->type == ChipType::core) otherCore = i;
        ASSERT_GT(otherCore, cartFrontChip);
        const std::string game = std::string(QV_FIXTURES) + "/game_course_stage.qvg";
        ASSERT_NE(loadGameData(game.c_str()), nullptr);

        // Open Game's start: course 1, the start not yet passed.
        currentCourse = slopeCourse;
        nextCheckpoint = 0;
        startCountdown = 0;
        seat(cartCore, 20.0f, 10.0f);     // inside the start
        seat(otherCore, 30.0f, 80.0f);    // far from every checkpoint
    }

    void TearDown() override {
        delete physicsWorld;
        physicsWorld = nullptr;
        clearChipTable();
        clearModelVariables();
        courseHooks = CourseHooks{};
        currentCourse = 0;
        nextCheckpoint = 0;
        courseTimer = -1;
        startCountdown = 0;
    }

    // Puts a model down on the land at (x, z) the way a restart does.
    static void seat(int core, float x, float z) {
        chipTable[core]->position = Vec3(x, physicsWorld->land->heightAt(x, z), z);
        resetModel(core, 0.0f);
    }

    // One frame of the update's course stages: checkpoints, a "drive" that
    // pushes every chip, the countdown, the step.
    static void frame(bool logIdle) {
        runCourseStage(logIdle);
        for (int i = 0; i < physicsWorld->chipCount; ++i) physicsWorld->chips[i]->velocity = Vec3(0, 0, 3);
        runStartCountdown();
        physicsWorld->step(false);
    }

    static Vec3 checkpoint(int course, int k) { return courseTable[course].checkpointPositions[k]; }
};

// One checkpoint stage from a given state.
struct StageCase {
    const char* label;
    int course;
    int next;
    int countdown;
    int timer;
    bool logIdle;
    int chipAt;   // the chip put on a checkpoint (cartCore, cartFrontChip, otherModel), or -1 for none
    int atCheckpoint;
    float offset; // added to x, in units of the checkpoint's radius
    // Afterwards:
    int wantNext;
    int wantTimer;
    int wantCountdown;
    size_t wantRulesApplied;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.label; }

class CourseStageTable : public CourseStageTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(CourseStageTable, OneStage) {
    const StageCase& c = GetParam();
    currentCourse = c.course;
    nextCheckpoint = c.next;
    startCountdown = c.countdown;
    courseTimer = c.timer;
    chipTable[cartCore]->position = Vec3(-100, 0, -100);
    if (c.chipAt >= 0) {
        const CourseRecord& course = courseTable[slopeCourse];
        chipTable[c.chipAt == otherModel ? otherCore : c.chipAt]->position =
            checkpoint(slopeCourse, c.atCheckpoint) + Vec3(c.offset * course.checkpointRadii[c.atCheckpoint], 0, 0);
    }
    runCourseStage(c.logIdle);
    EXPECT_EQ(nextCheckpoint, c.wantNext);
    EXPECT_EQ(courseTimer, c.wantTimer);
    EXPECT_EQ(startCountdown, c.wantCountdown);
    EXPECT_EQ(appliedRules.size(), c.wantRulesApplied);
}

INSTANTIATE_TEST_SUITE_P(
    Checkpoints, CourseStageTable,
    ::testing::Values(
        //        label                   course           next cd  timer idle  chip           cp off   next timer cd  rules
        StageCase{"StartWhileIdle",       slopeCourse,     0,   0,  -1,   true,  cartCore,      0, 0.0f,  1,   1,    90, 1},
        StageCase{"StartWhileLogging",    slopeCourse,     0,   0,  -1,   false, cartCore,      0, 0.9f,  1,   1,    90, 0},
        StageCase{"StartOnItsEdge",       slopeCourse,     0,   0,  -1,   true,  cartCore,      0, 1.0f,  0,   -1,   0,  0},
        StageCase{"StartOfStartOnly",     startOnlyCourse, 0,   0,  -1,   true,  cartCore,      0, 0.0f,  1,   0,    90, 1},
        StageCase{"StartInACountdown",    slopeCourse,     0,   30, 0,    true,  cartCore,      0, 0.0f,  1,   1,    30, 0},
        StageCase{"WaitingForTheStart",   slopeCourse,     0,   0,  -1,   true,  -1,            0, 0.0f,  0,   -1,   0,  0},
        StageCase{"NextCheckpoint",       slopeCourse,     1,   0,  5,    true,  cartCore,      1, 0.5f,  2,   6,    0,  0},
        StageCase{"TimerAtItsEnd",        slopeCourse,     1,   0,  2147483647, true, -1,       0, 0.0f,  1,   2147483647, 0, 0},
        StageCase{"OutOfOrder",           slopeCourse,     1,   0,  5,    true,  cartCore,      2, 0.0f,  1,   6,    0,  0},
        StageCase{"StartAgainWhileRunning", slopeCourse,   1,   0,  5,    true,  cartCore,      0, 0.0f,  1,   6,    0,  0},
        StageCase{"OtherChipOfTheModel",  slopeCourse,     1,   0,  5,    true,  cartFrontChip, 1, 0.0f,  1,   6,    0,  0},
        StageCase{"OtherModelsCore",      slopeCourse,     1,   0,  5,    true,  otherModel,    1, 0.0f,  1,   6,    0,  0},
        StageCase{"Finish",               slopeCourse,     2,   0,  57,   true,  cartCore,      2, 0.0f,  3,   57,   0,  0},
        StageCase{"AfterTheFinish",       slopeCourse,     3,   0,  57,   true,  -1,            0, 0.0f,  3,   57,   0,  0},
        StageCase{"BeyondTheList",        slopeCourse,     9,   0,  57,   true,  -1,            0, 0.0f,  9,   57,   0,  0},
        StageCase{"NextBelowZero",        slopeCourse,     -1,  0,  57,   true,  cartCore,      0, 0.0f,  -1,  -1,   0,  0},
        StageCase{"NoCourse",             0,               0,   0,  57,   true,  cartCore,      0, 0.0f,  0,   -1,   0,  0},
        StageCase{"CourseOutOfTheTable",  courseTableSize, 0,   0,  57,   true,  cartCore,      0, 0.0f,  0,   -1,   0,  0},
        StageCase{"UnusedSlot",           5,               0,   0,  57,   true,  cartCore,      0, 0.0f,  0,   -1,   0,  0}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.label); });

TEST_F(CourseStageTest, StartAppliesTheRulesByName) {
    // The file's rule line is "1,0,1,0,1,1,0,0": its sixth flag (ccd) is on,
    // its seventh (script) off.
    runCourseStage(true);
    ASSERT_EQ(appliedRules.size(), 1u);
    const CourseRuleFlags& r = appliedRules[0];
    EXPECT_EQ(r.gravity, 1);
    EXPECT_EQ(r.airResistance, 0);
    EXPECT_EQ(r.wheelTorque, 1);
    EXPECT_EQ(r.jet, 0);
    EXPECT_EQ(r.unbreakable, 1);
    EXPECT_EQ(r.ccd, 1);
    EXPECT_EQ(r.script, 0);

    // An empty hook leaves the rules alone and still starts the course.
    courseHooks = CourseHooks{};
    nextCheckpoint = 0;
    startCountdown = 0;
    runCourseStage(true);
    EXPECT_EQ(startCountdown, startCountdownFrames);
}

TEST_F(CourseStageTest, CountdownHoldsEveryChipForNinetyFramesThenTimes) {
    const Vec3 start = chipTable[cartCore]->position;
    for (int f = 0; f < startCountdownFrames; ++f) {
        SCOPED_TRACE(f);
        runCourseStage(true);
        for (int i = 0; i < physicsWorld->chipCount; ++i) physicsWorld->chips[i]->momentum = Vec3(0, 0, 50);
        runStartCountdown();
        // The drive of this frame is gone before the step sees it.
        for (int i = 0; i < physicsWorld->chipCount; ++i) {
            const Chip& chip = *physicsWorld->chips[i];
            EXPECT_EQ(chip.momentum.length(), 0.0f);
            EXPECT_EQ(chip.velocity.length(), 0.0f);
            EXPECT_EQ(chip.angularMomentum.length(), 0.0f);
        }
        EXPECT_EQ(courseTimer, 0);
        EXPECT_EQ(startCountdown, startCountdownFrames - 1 - f);
        physicsWorld->step(false);
    }
    EXPECT_EQ(nextCheckpoint, 1);
    EXPECT_EQ(appliedRules.size(), 1u);
    // Held: it settles onto the land from the restart's lift, but it does not
    // roll down the slope.
    EXPECT_LT(std::fabs(chipTable[cartCore]->position.z - start.z), 0.2f);

    for (int f = 1; f <= 5; ++f) {
        frame(true);
        EXPECT_EQ(courseTimer, f);
    }
    EXPECT_GT(chipTable[cartCore]->velocity.length(), 1.0f);
}

TEST_F(CourseStageTest, StartOnlyCourseNeverCounts) {
    currentCourse = startOnlyCourse;
    for (int f = 0; f < startCountdownFrames + 60; ++f) frame(true);
    EXPECT_EQ(nextCheckpoint, 1);
    EXPECT_EQ(startCountdown, 0);
    EXPECT_EQ(courseTimer, 0);
}

TEST_F(CourseStageTest, WithoutChipsOnlyTheTimerRuns) {
    clearChipTable();
    runCourseStage(true);
    EXPECT_EQ(nextCheckpoint, 0);
    EXPECT_EQ(courseTimer, -1);
    EXPECT_TRUE(appliedRules.empty());
    nextCheckpoint = 1;
    courseTimer = 4;
    runCourseStage(true);
    EXPECT_EQ(nextCheckpoint, 1);
    EXPECT_EQ(courseTimer, 5);
}

TEST_F(CourseStageTest, HeadingOfTheActiveCourse) {
    EXPECT_FLOAT_EQ(courseStartHeading(), 45.0f * 0.017453292f);
    currentCourse = 0;
    EXPECT_EQ(courseStartHeading(), 0.0f);
    currentCourse = -3;
    EXPECT_EQ(courseStartHeading(), 0.0f);
}

// The cart rolls down the slope course with its brakes as the only control:
// held while the countdown runs, released once it ends. The timer must equal
// the frames it drove after the countdown, and a second run from the same
// start the same.
struct DriveResult {
    bool finished = false;
    int timer = -2;
    int drivenFrames = 0;
};

DriveResult driveToTheFinish() {
    DriveResult r;
    ModelVariable& brake = variableTable[findVariable("BRAKE")];
    constexpr int lastCheckpoint = 3;  // the finish is checkpoint 2 of 0..3
    for (int f = 0; f < 3000; ++f) {
        runCourseStage(true);
        if (nextCheckpoint >= lastCheckpoint) {
            r.finished = true;
            break;
        }
        const bool held = startCountdown > 0 || nextCheckpoint == 0;
        brake.value = held ? brake.maxValue : 0.0f;
        pushVariable(brake);
        if (nextCheckpoint > 0 && startCountdown == 0) ++r.drivenFrames;
        runStartCountdown();
        physicsWorld->step(false);
    }
    // A few frames more: the time stays.
    for (int f = 0; f < 30; ++f) {
        runCourseStage(true);
        runStartCountdown();
        physicsWorld->step(false);
    }
    r.timer = courseTimer;
    return r;
}

TEST_F(CourseStageTest, SlopeCourseDrivenToTheFinish) {
    const DriveResult first = driveToTheFinish();
    ASSERT_TRUE(first.finished);
    EXPECT_GT(first.drivenFrames, 30);
    EXPECT_EQ(first.timer, first.drivenFrames);

    // Open Game again: the same start, the same course.
    seat(cartCore, 20.0f, 10.0f);
    seat(otherCore, 30.0f, 80.0f);
    physicsWorld->removeAllObjects();
    gameSrand(0);
    nextCheckpoint = 0;
    startCountdown = 0;
    const DriveResult second = driveToTheFinish();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.timer, first.timer);
}

}  // namespace
