#pragma once
// Everything the heads-up display reads in one frame, gathered in one record
// so that the display logic depends on no global of the application: the
// frame drawing fills it from the game's state (gatherHudFrame takes what the
// model and physics hold; the application adds its switches, the log, the
// loudness, the consoles and the land's checksum). A missing input reads as
// its neutral state: null consoles show nothing, a null core hides what needs
// the model's first chip, course 0 is no course.

#include <cstddef>
#include <cstdint>

#include "common/regulation_flags.h"
#include "model/game_data.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "script/script_console.h"

// The log's state as the display shows it.
inline constexpr int hudLogIdle = 0;
inline constexpr int hudLogRecording = 1;
inline constexpr int hudLogPlaying = 2;

// compassTarget's y at or below this: the scenario set no target.
inline constexpr float noCompassTargetY = -100000.0f;

struct HudFrame {
    int width = 640;   // back buffer, pixels
    int height = 480;

    // Display switches of the settings.
    bool showMessage = true;
    bool showRegulation = true;
    bool showMeter = true;
    bool showVariable = true;

    bool worldStopped = false;  // the network pause: no text at all
    float frameTime = 1.0f / 30.0f;
    float substepTime = 1.0f / 300.0f;
    RegulationFlags rules;
    int viewType = 0;

    const Chip* core = nullptr;  // the first chip of the model, or null without chips
    float engineLoudness = 0.0f;
    bool aboutOverlayShown = false;

    // Courses.
    int currentCourse = 0;
    int nextCheckpoint = 0;
    int courseTimer = -1;
    int startCountdown = 0;
    const CourseRecord* courses = nullptr;  // courseTableSize records, or null: no course
    Vec3 compassTarget{0.0f, noCompassTargetY, 0.0f};
    uint32_t gameDataByteSum = 0;
    uint64_t landChecksum = 0;

    // The log.
    int logState = hudLogIdle;
    int logFrame = 0;

    // Scripts.
    const ScriptConsole* modelConsole = nullptr;
    const ScriptConsole* scenarioConsole = nullptr;
    ScriptKind modelScriptKind = ScriptKind::none;
    const char* modelScriptText = nullptr;  // up to scriptTextCapacity bytes, NUL-terminated within them or cut there
    size_t scriptTextCapacity = 0;

    // Model variables.
    const ModelVariable* variables = nullptr;
    int variableCount = 0;
};

// Everything the game keeps: the back buffer's size (renderDevice), the
// display switches (displaySettings), the view type, the log, the loudness
// and the About overlay (renderHooks), the course state and table, the
// game-data sum and the land's checksum, the rules, both consoles, the
// model's script and variables, the world's times and stop flag and the
// first chip of chipTable. The scenario's compass target keeps what frame
// had.
void gatherHudFrame(HudFrame& frame);

// The course record being driven, or null for no course (0, or a slot
// outside the table).
const CourseRecord* activeCourse(const HudFrame& frame);
