// The per-frame update of the running game, headless: which stages run
// while the world is stopped or paused, the action keys, the statistics
// notice, the mouse, a pause held by a menu, and the start-up car driven by
// its keys.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "app/menu_marks.h"
#include "app/mouse_state.h"
#include "common/regulation_flags.h"
#include "common/game_random.h"
#include "harness/game_harness.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/log_buffer.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "net/game_records.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "platform/net/loopback_peer_transport.h"
#include "render/camera_state.h"

namespace {

// Bit for bit: the world did not move at all.
bool same(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class FrameUpdateTest : public GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        cameraState = CameraState{};
        currentCourse = 0;
        nextCheckpoint = 0;
        startCountdown = 0;  // a countdown left by an earlier test would hold the car
        ASSERT_TRUE(startGame()) << errorBox.lastText;
        engine = findVariable("ENGINE");
        steer = findVariable("STEER");
        ASSERT_GE(engine, 0);
        ASSERT_GE(steer, 0);
    }
    void TearDown() override {
        currentCourse = 0;
        courseTable[1] = CourseRecord{};
        GameHarness::TearDown();
    }
    Chip& core() { return *chipTable[0]; }
    float engineValue() const { return variableTable[engine].value; }

    int engine = -1;
    int steer = -1;
};

TEST_F(FrameUpdateTest, AStoppedWorldRunsOnlyTheDialogStages) {
    frames(2);
    physicsWorld->stopped = 1;
    const int ticks = tickCounter;
    const int systemTicks = app->systemTickCounter;
    const Vec3 position = core().position;
    press(SDL_SCANCODE_UP);
    frames(40);  // more than a second: the status refresh still runs
    EXPECT_EQ(tickCounter, ticks);
    EXPECT_EQ(app->systemTickCounter, systemTicks);
    EXPECT_EQ(engineValue(), 0.0f);            // no poll, no keys
    EXPECT_EQ(keyBindings[0].rawDown, 0);
    EXPECT_TRUE(same(core().position, position));       // no step
    EXPECT_GT(app->statusRefreshTime, 0u);
}

TEST_F(FrameUpdateTest, TheStatusRefreshesAtMostOnceASecond) {
    std::vector<uint32_t> refreshes;
    uint32_t last = app->statusRefreshTime;
    for (int f = 0; f < 100; ++f) {
        frames(1);
        if (app->statusRefreshTime != last) refreshes.push_back(last = app->statusRefreshTime);
    }
    ASSERT_GE(refreshes.size(), 2u);
    for (size_t i = 1; i < refreshes.size(); ++i) {
        EXPECT_GT(refreshes[i] - refreshes[i - 1], 1000u);
        EXPECT_LE(refreshes[i] - refreshes[i - 1], 1000u + app->frameIntervalMs);
    }
}

TEST_F(FrameUpdateTest, APausedWorldStepsItsKeysButNeitherReturnsDrivesNorSteps) {
    frames(2);
    physicsWorld->paused = 1;
    const int ticks = tickCounter;
    const Vec3 position = core().position;
    hold(SDL_SCANCODE_UP, 3);
    EXPECT_EQ(engineValue(), 900.0f);
    frames(3);  // released: no return toward the default while paused
    EXPECT_EQ(engineValue(), 900.0f);
    EXPECT_EQ(tickCounter, ticks);
    EXPECT_TRUE(same(core().position, position));
    // Resumed, the variable returns one step a frame.
    physicsWorld->paused = 0;
    frames(1);
    EXPECT_EQ(engineValue(), 600.0f);
    EXPECT_EQ(tickCounter, ticks + 1);
}

TEST_F(FrameUpdateTest, HeldInitFacesTheCourseStartThenTurns) {
    courseTable[1].startHeading = 90.0f;
    courseTable[1].checkpointCount = 0;
    currentCourse = 1;
    nextCheckpoint = 3;
    press(SDL_SCANCODE_U);
    frames(1);
    EXPECT_EQ(app->restartHeading, 0.0f);  // the press restarts at heading 0
    const float course = 90.0f * 0.017453292f;
    for (int held = 1; held <= 19; ++held) {
        frames(1);
        const float expected = held <= 16 ? course : static_cast<float>(course + (held - 16) * 0.05235988);
        EXPECT_NEAR(app->restartHeading, expected, 1e-5f) << "held frame " << held;
        EXPECT_NEAR(chipHeading(core()), expected, 2e-3f) << "held frame " << held;
        EXPECT_EQ(currentCourse, held <= 16 ? 1 : 0) << "held frame " << held;
        EXPECT_EQ(nextCheckpoint, 0);
        EXPECT_NEAR(core().position.x, 0.0f, 0.05f);
        EXPECT_NEAR(core().position.z, 0.0f, 0.05f);
    }
    release(SDL_SCANCODE_U);
}

TEST_F(FrameUpdateTest, HeldResetKeepsTheHeightAndHeadingOfItsPress) {
    // Drive off and turn a little first, so that the press has a heading.
    press(SDL_SCANCODE_UP);
    press(SDL_SCANCODE_LEFT);
    frames(40);
    release(SDL_SCANCODE_UP);
    release(SDL_SCANCODE_LEFT);
    frames(10);
    const float heading = chipHeading(core());
    press(SDL_SCANCODE_R);
    frames(1);
    EXPECT_NEAR(app->restartHeading, heading, 1e-3f);
    EXPECT_NEAR(chipHeading(core()), heading, 2e-3f);
    const float height = app->restartHeight;
    const Vec3 place = core().position;
    for (int held = 1; held <= 18; ++held) {
        frames(1);
        EXPECT_EQ(app->restartHeight, height);
        const float expected = held <= 16 ? heading : static_cast<float>(heading + (held - 16) * 0.05235988);
        EXPECT_NEAR(app->restartHeading, expected, 1e-5f) << "held frame " << held;
        EXPECT_NEAR(core().position.y, height, 0.05f) << "held frame " << held;
        EXPECT_NEAR(core().position.x, place.x, 0.05f);
        // The hold clears the other controls but keeps its own level.
        EXPECT_EQ(app->controls.actionDown[actionReset], 1);
    }
    release(SDL_SCANCODE_R);
}

TEST_F(FrameUpdateTest, CameraKeysZoomWithinTheirLimitsAndTurn) {
    struct Case {
        SDL_Scancode key;
        int presses;
        float fieldOfView, yaw, pitch;
    };
    const Case cases[] = {
        {SDL_SCANCODE_I, 7, 9.437184f, 0, 0},  {SDL_SCANCODE_I, 1, 9.437184f, 0, 0},
        {SDL_SCANCODE_P, 1, 45.0f, 0, 0},      {SDL_SCANCODE_O, 4, 109.86328f, 0, 0},
        {SDL_SCANCODE_O, 1, 109.86328f, 0, 0}, {SDL_SCANCODE_COMMA, 1, 109.86328f, 0.17453292f, 0},
        {SDL_SCANCODE_K, 2, 109.86328f, 0.17453292f, 0.17453292f},
        {SDL_SCANCODE_PERIOD, 2, 109.86328f, -0.17453292f, 0.17453292f},
        {SDL_SCANCODE_L, 1, 109.86328f, -0.17453292f, 0.08726646f},
        {SDL_SCANCODE_P, 1, 45.0f, 0, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.presses; ++i) {
            press(c.key);
            frames(1);
            release(c.key);
            frames(1);
        }
        EXPECT_EQ(cameraState.fieldOfView, c.fieldOfView) << SDL_GetScancodeName(c.key);
        EXPECT_FLOAT_EQ(cameraState.yawOffset, c.yaw) << SDL_GetScancodeName(c.key);
        EXPECT_FLOAT_EQ(cameraState.pitchOffset, c.pitch) << SDL_GetScancodeName(c.key);
    }
    press(SDL_SCANCODE_T);
    frames(1);
    EXPECT_EQ(app->aboutOverlayShown, 1);
}

// The About picture has two switches, the T key and Help -> About; the
// menu's mark shows the picture's state whichever of them moved it.
TEST_F(FrameUpdateTest, TheAboutMarkFollowsThePictureFromTheKeyAndTheMenu) {
    struct Step {
        const char* name;
        bool key;  // T, else the menu command
        int shown;
    } steps[] = {{"key", true, 1}, {"menu", false, 0}, {"key again", true, 1}, {"key off", true, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.key) {
            press(SDL_SCANCODE_T);
            frames(1);
            release(SDL_SCANCODE_T);
            frames(1);
        } else {
            app->sendMessage(WindowMessageKind::command, 40018);
        }
        EXPECT_EQ(app->aboutOverlayShown, step.shown);
        EXPECT_EQ(menuItemChecked(40018), step.shown != 0);
    }
}

TEST_F(FrameUpdateTest, StatisticsCountOnlyInANetworkSession) {
    localPlayerStats = LocalPlayerStats{};
    frames(2);
    press(SDL_SCANCODE_Y);
    frames(1);
    release(SDL_SCANCODE_Y);
    frames(1);
    EXPECT_EQ(app->localStats.yForces, 0);
    EXPECT_EQ(linkBreakGrace, 3 - 1);  // Y Force's grace, counted down by the next frame

    LoopbackPeerTransport transport(network);
    NetSession session(transport, errorBox, clock);
    netSession = &session;
    session.playerCount = 1;
    const float momentum = core().momentum.y;
    (void)momentum;
    press(SDL_SCANCODE_Y);
    press(SDL_SCANCODE_R);
    frames(1);
    release(SDL_SCANCODE_Y);
    release(SDL_SCANCODE_R);
    frames(1);
    EXPECT_EQ(app->localStats.yForces, 1);
    EXPECT_EQ(app->localStats.resets, 1);
    EXPECT_EQ(app->localStats.crushes, 0);
    EXPECT_EQ(localPlayerStats.yForces, 1) << "the counters the statistics message carries";
    netSession = nullptr;
}

// While Init or Reset is held the model is put back every frame, and every
// step of the hold, the press's included, leaves out the chips' air and
// water forces; the first step after the release has them again.
TEST_F(FrameUpdateTest, AHeldRestartStepsWithoutTheChipsAirForces) {
    const Vec3 marker(123.0f, 456.0f, 789.0f);
    auto markAll = [&] {
        for (int i = 0; i < chipTableCount; ++i) chipTable[i]->fluidForce = marker;
    };
    // Chips whose fluid force a step worked out (a restart may only zero it).
    auto workedOut = [&] {
        int n = 0;
        for (int i = 0; i < chipTableCount; ++i) {
            const Vec3& f = chipTable[i]->fluidForce;
            n += !same(f, marker) && !same(f, Vec3());
        }
        return n;
    };
    for (SDL_Scancode key : {SDL_SCANCODE_U, SDL_SCANCODE_R}) {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        frames(10);
        press(key);
        for (int held = 0; held < 20; ++held) {
            markAll();
            frames(1);
            EXPECT_EQ(workedOut(), 0) << "held frame " << held;
        }
        release(key);
        markAll();
        frames(1);
        EXPECT_GT(workedOut(), 0);
    }
}

// A held model key moves its variable by the key's step in every frame of
// the hold, up to the bound; once released, the variable comes back by its own step a frame.
TEST_F(FrameUpdateTest, AHeldModelKeyStepsEveryFrameAndReturnsOnceReleased) {
    struct Case {
        SDL_Scancode key;
        const char* variable;
        float keyStep, bound, returnStep;
    };
    const Case cases[] = {
        {SDL_SCANCODE_UP, "ENGINE", 300.0f, 1500.0f, 300.0f},
        {SDL_SCANCODE_LEFT, "STEER", -5.0f, -25.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const ModelVariable& v = variableTable[findVariable(c.variable)];
        press(c.key);
        float expected = 0.0f;
        for (int f = 1; f <= 8; ++f) {
            frames(1);
            expected = c.keyStep > 0 ? std::fmin(expected + c.keyStep, c.bound) : std::fmax(expected + c.keyStep, c.bound);
            EXPECT_EQ(v.value, expected) << "held frame " << f;
        }
        release(c.key);
        for (int f = 1; f <= 7; ++f) {
            frames(1);
            expected = expected > 0 ? std::fmax(expected - c.returnStep, 0.0f) : std::fmin(expected + c.returnStep, 0.0f);
            EXPECT_EQ(v.value, expected) << "released frame " << f;
        }
        EXPECT_EQ(v.value, 0.0f);
    }
}

// The crush notice: a shot that crushes the world's first chip in the
// frame's step counts one crush while a network session runs; a crush of
// another chip, or another hit on a chip already crushed, counts none.
TEST_F(FrameUpdateTest, CrushingTheFirstChipInTheStepCountsOneCrush) {
    LoopbackPeerTransport transport(network);
    NetSession session(transport, errorBox, clock);
    localPlayerStats = LocalPlayerStats{};
    frames(10);
    struct Case {
        bool inSession;
        int chip;
        int crushes;  // counted after this shot
    };
    const Case cases[] = {{false, 0, 0}, {true, 1, 0}, {true, 0, 1}, {true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << (c.inSession ? " in a session" : ""));
        netSession = c.inSession ? &session : nullptr;
        session.playerCount = c.inSession ? 1 : 0;
        // Shots strike chips only in a model with guns, after its first
        // five seconds.
        physicsWorld->armChipCount = 1;
        tickCounter = 1000;
        Chip& target = *chipTable[c.chip];
        bullets.add(nullptr, target.position + Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, -2.0f, 0.0f), 1.0e7f, 1.0f,
                    100.0f, target.position, -1);
        frames(1);
        EXPECT_EQ(target.crushed, 1);
        EXPECT_EQ(localPlayerStats.crushes, c.crushes);
        EXPECT_EQ(app->localStats.crushes, c.crushes);
        if (!c.inSession) {
            // Whole again for the cases in the session.
            target.crushed = 0;
            target.energy = 10000.0f;
        }
    }
    netSession = nullptr;
}

// A Reset tap makes crushed chips whole, as the three restarts do: the
// core's next crush counts again.
TEST_F(FrameUpdateTest, AResetTapLetsACrushedCoreCountItsNextCrush) {
    LoopbackPeerTransport transport(network);
    NetSession session(transport, errorBox, clock);
    netSession = &session;
    session.playerCount = 1;
    localPlayerStats = LocalPlayerStats{};
    frames(10);
    const auto shootTheCore = [&] {
        physicsWorld->armChipCount = 1;
        tickCounter = 1000;
        bullets.add(nullptr, core().position + Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, -2.0f, 0.0f), 1.0e7f, 1.0f,
                    100.0f, core().position, -1);
        frames(1);
    };
    shootTheCore();
    EXPECT_EQ(localPlayerStats.crushes, 1);
    hold(SDL_SCANCODE_R, 1);
    frames(1);
    EXPECT_EQ(core().crushed, 0);
    shootTheCore();
    EXPECT_EQ(core().crushed, 1);
    EXPECT_EQ(localPlayerStats.crushes, 2);
    netSession = nullptr;
}

// The engine note never outlasts the frames that drive it: switching the
// sound off ends it, as does every way the world stops stepping; once the
// car is driven again the note starts again.
TEST_F(FrameUpdateTest, TheEngineNoteEndsWhenTheSoundGoesOffOrTheWorldStopsStepping) {
    struct Case {
        const char* name;
        std::function<void()> stop;
        std::function<void()> resume;
    };
    const Case cases[] = {
        {"sound off and on", [&] { app->sendMessage(WindowMessageKind::command, 40137); },
         [&] { app->sendMessage(WindowMessageKind::command, 40137); }},
        {"the scenario's pause", [&] {
             physicsWorld->paused = 1;
             frames(1);
         }, [&] { physicsWorld->paused = 0; }},
        {"the network pause", [&] {
             physicsWorld->stopped = 1;
             frames(1);
         }, [&] { physicsWorld->stopped = 0; }},
        {"a menu held open", [&] {
             app->setPaused(true);
             runLoopFor(2000);
         }, [&] { app->setPaused(false); }},
    };
    const auto sent = [&](uint32_t message) {
        return std::count(midi.messages, midi.messages + midi.messageCount, message);
    };
    frames(10);
    press(SDL_SCANCODE_UP);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames(2);
        ASSERT_EQ(app->chipSound.engineNoteOn, 1);
        midi.messageCount = 0;
        c.stop();
        EXPECT_EQ(sent(0x5090u), 1);  // the note ended once
        EXPECT_EQ(app->chipSound.engineNoteOn, 0);
        c.resume();
        midi.messageCount = 0;
        frames(1);
        EXPECT_EQ(sent(0x1F5090u), 1);  // and started again
    }
    release(SDL_SCANCODE_UP);
}

// A minimised or hidden window stays active (the game runs on, as a network
// session needs it to): its frames go on through the real loop, and with them
// the engine stage, which ends the note once the throttle is let go.
TEST_F(FrameUpdateTest, AMinimisedWindowKeepsSteppingAndTheEngineNoteFollowsTheThrottle) {
    for (const Uint8 windowEvent : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
        SCOPED_TRACE(static_cast<int>(windowEvent));
        press(SDL_SCANCODE_UP);
        frames(2);
        ASSERT_EQ(app->chipSound.engineNoteOn, 1);
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = windowEvent;
        SDL_PushEvent(&event);
        const int ticks = tickCounter;
        runLoopFor(500);
        EXPECT_EQ(app->active, 1);
        EXPECT_GT(tickCounter, ticks);
        EXPECT_EQ(app->chipSound.engineNoteOn, 1);  // still driven
        release(SDL_SCANCODE_UP);
        runLoopFor(500);
        EXPECT_EQ(app->chipSound.engineNoteOn, 0);
        app->sendMessage(WindowMessageKind::size, sizeRestored);
    }
}

// Y Force kicks the first chip upward by ten times its whole model's mass
// and keeps the links whole for three frames. In a paused world no step
// follows, so the kick is all that moves.
TEST_F(FrameUpdateTest, YForceKicksTheFirstChipByTenTimesItsModelsMass) {
    frames(30);
    physicsWorld->paused = 1;
    std::vector<Vec3> momenta;
    float modelMass = 0.0f;
    for (int i = 0; i < chipTableCount; ++i) {
        momenta.push_back(chipTable[i]->momentum);
        modelMass += chipTable[i]->mass;
    }
    ASSERT_NEAR(core().modelMass, modelMass, 1e-3f * modelMass);
    press(SDL_SCANCODE_Y);
    frames(1);
    release(SDL_SCANCODE_Y);
    EXPECT_EQ(core().momentum.y, momenta[0].y + 10.0f * core().modelMass);
    EXPECT_EQ(core().momentum.x, momenta[0].x);
    EXPECT_EQ(core().momentum.z, momenta[0].z);
    for (int i = 1; i < chipTableCount; ++i) EXPECT_TRUE(same(chipTable[i]->momentum, momenta[i])) << "chip " << i;
    EXPECT_EQ(linkBreakGrace, 3);
    EXPECT_EQ(physicsWorld->linkBreaking, 0);
    physicsWorld->paused = 0;
}

TEST_F(FrameUpdateTest, AClickBetweenFramesReadsOnceAndTheCursorIsInTheView) {
    moveMouse(100, 50 + app->menuBarHeightPx());
    click(SDL_BUTTON_LEFT);
    frames(1);
    EXPECT_EQ(mouseState.left, 1);
    EXPECT_EQ(mouseState.x, 100);
    EXPECT_EQ(mouseState.y, 50);
    frames(1);
    EXPECT_EQ(mouseState.left, 0);
    EXPECT_EQ(mouseState.right, 0);
}

TEST_F(FrameUpdateTest, AMenuHeldForTwoSecondsMovesNothing) {
    frames(10);
    press(SDL_SCANCODE_UP);
    frames(5);
    const uint32_t random = gameRandState();
    const int ticks = tickCounter;
    const int systemTicks = app->systemTickCounter;
    const float engineBefore = engineValue();
    std::vector<Vec3> positions;
    for (int i = 0; i < chipTableCount; ++i) positions.push_back(chipTable[i]->position);
    // What a menu or a sizing loop does: the pause, with the loop running.
    app->setPaused(true);
    const uint32_t start = clock.now;
    runLoopFor(2000);
    EXPECT_GE(clock.now - start, 2000u);
    EXPECT_EQ(gameRandState(), random);
    EXPECT_EQ(tickCounter, ticks);
    EXPECT_EQ(app->systemTickCounter, systemTicks);
    EXPECT_EQ(engineValue(), engineBefore);
    for (int i = 0; i < chipTableCount; ++i) EXPECT_TRUE(same(chipTable[i]->position, positions[i])) << "chip " << i;
    app->setPaused(false);
    release(SDL_SCANCODE_UP);
}

// Passing a course's start in the frame that drives: the course stage runs
// before the keys, the drives and their engine note before the countdown,
// and the countdown, which stops every chip, before the step. The car's
// wheels are driven and heard, yet it stays where it stands.
TEST_F(FrameUpdateTest, TheCountdownStopsWhatTheDrivesOfItsFrameDid) {
    frames(30);
    const Vec3 start = core().position;
    CourseRecord& course = courseTable[1];
    std::memset(course.rules, 1, sizeof course.rules);  // every rule on: the wheels drive
    course.checkpointPositions[0] = start;
    course.checkpointRadii[0] = 3.0f;
    course.checkpointPositions[1] = start + Vec3(0.0f, 0.0f, -50.0f);
    course.checkpointRadii[1] = 3.0f;
    course.checkpointPositions[2] = Vec3(0.0f, -100000.0f, 0.0f);
    course.checkpointCount = 3;
    currentCourse = 1;
    nextCheckpoint = 0;
    midi.messageCount = 0;
    press(SDL_SCANCODE_UP);
    frames(1);
    EXPECT_EQ(nextCheckpoint, 1);
    EXPECT_EQ(startCountdown, 89);
    EXPECT_EQ(courseTimer, 0);
    EXPECT_GT(app->chipSound.engineLoudness, 0.1f);
    ASSERT_GE(midi.messageCount, 1);
    EXPECT_EQ(midi.messages[0], 0x1F5090u);  // the engine note, started by this frame's drives
    frames(29);
    EXPECT_EQ(startCountdown, 60);
    EXPECT_LT(Vec3(core().position.x - start.x, 0.0f, core().position.z - start.z).length(), 0.05f);
    release(SDL_SCANCODE_UP);
}

// The course's own rules hold from its start on, the menu and the world with
// them; while a log records, the start leaves the rules to the log.
TEST_F(FrameUpdateTest, PassingTheStartMakesTheCourseRulesLive) {
    const RegulationFlags before = regulationFlags;
    frames(30);
    CourseRecord& course = courseTable[1];
    const uint8_t rules[7] = {0, 1, 1, 1, 0, 0, 1};  // gravity, air, torque, jet, unbreakable, ccd, script
    std::memcpy(course.rules, rules, sizeof rules);
    course.checkpointPositions[0] = core().position;
    course.checkpointRadii[0] = 3.0f;
    course.checkpointPositions[1] = Vec3(0.0f, -100000.0f, 0.0f);
    course.checkpointCount = 2;
    currentCourse = 1;

    for (bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "idle");
        regulationFlags = RegulationFlags{};
        nextCheckpoint = 5;  // beyond the course: no start this frame
        logBuffer.logRequest = recording ? LogRequest::record : LogRequest::stop;
        frames(1);
        nextCheckpoint = 0;
        startCountdown = 0;
        recordedNextCheckpoint = 7;
        frames(1);
        ASSERT_EQ(nextCheckpoint, 1);
        if (recording) {
            EXPECT_EQ(regulationFlags.gravity, 1);
            EXPECT_EQ(regulationFlags.ccd, 1);
            EXPECT_EQ(recordedNextCheckpoint, 7);
            continue;
        }
        EXPECT_EQ(regulationFlags.gravity, 0);
        EXPECT_EQ(regulationFlags.unbreakable, 0);
        EXPECT_EQ(regulationFlags.ccd, 0);
        EXPECT_EQ(regulationFlags.script, 1);
        EXPECT_EQ(regulationFlags.wheelTorque, 1);
        EXPECT_EQ(recordedNextCheckpoint, 0);
        EXPECT_EQ(physicsWorld->gravity.y, 0.0f);
        for (const RegulationRule& rule : regulationRules)
            EXPECT_EQ(menuItemChecked(rule.menuId), regulationFlags.*rule.field == 1) << rule.name;
    }
    logBuffer.logRequest = LogRequest::stop;
    frames(1);
    regulationFlags = before;
    syncOptionMenu();
}

// The start-up car on the land of Resources: Up drives it toward its front
// (the model's -z, where its steered wheels are), Left (with Up) turns its
// front to its left.
TEST_F(FrameUpdateTest, TheStartUpCarDrivesForwardAndTurnsLeft) {
    const Vec3 up(0.0f, 1.0f, 0.0f);
    auto front = [&] {
        const float h = chipHeading(core());
        return Vec3(-std::sin(h), 0.0f, -std::cos(h));
    };
    frames(30);  // settle on the land
    ASSERT_GT(dot(chipTable[1]->position - core().position, front()), 0.5f)
        << "the steered wheels' chip lies ahead of the core";
    const Vec3 start = core().position;
    const Vec3 ahead = front();
    hold(SDL_SCANCODE_UP, 60);
    const Vec3 moved = core().position - start;
    const float along = dot(moved, ahead);
    const Vec3 across = moved - ahead * along;
    EXPECT_GT(along, 2.0f);
    EXPECT_LT(Vec3(across.x, 0.0f, across.z).length(), 0.2f * along);

    const Vec3 before = front();
    const Vec3 left = -cross(up, before);  // the world is left-handed: up x front is right
    press(SDL_SCANCODE_UP);
    hold(SDL_SCANCODE_LEFT, 60);
    release(SDL_SCANCODE_UP);
    EXPECT_GT(dot(front(), left), std::sin(0.2f));
}

}  // namespace
