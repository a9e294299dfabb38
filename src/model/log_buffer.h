#pragma once
// A recorded run: the levels of the 17 model keys frame by frame, and the
// state the run started from, so that a playback from that state with the
// same keys and the same random sequence repeats the run exactly.
//
// The start state is spread over the tables it belongs to: the world's saved
// chips and objects (model_copy.h), every variable's rememberedValue and
// rememberedTick (model_reset.h); the rest of it is kept here: the rules,
// the course state, the camera's target chip and the link-break grace, as
// they were when the recording started.

#include "common/regulation_flags.h"
#include "model/model_variables.h"

inline constexpr int maxLogFrames = 5400;

enum class LogState : int {
    idle = 0,
    recording = 1,
    playing = 2,
};

// What the Log menu leaves for the next frame (and the end of a playback).
namespace LogRequest {
inline constexpr int none = 0;
inline constexpr int record = 1;
inline constexpr int stop = 2;
inline constexpr int play = 3;
}  // namespace LogRequest

struct LogBuffer {
    int frames[maxLogFrames][modelKeyCount];  // per frame, each model key's level (0 or 1)
    LogState logState;                         // idle, recording or playing
    int logFrameCount;                         // frames recorded (at most 5,399 after the automatic stop)
    int logFrame;                              // the frame being recorded or played
    int logRequest;                            // a LogRequest value
};

extern LogBuffer logBuffer;

extern RegulationFlags recordedRegulation;  // the rules when the recording started
extern int recordedNextCheckpoint;          // nextCheckpoint then
extern int recordedCourseTimer;             // courseTimer then
extern int recordedCountdown;               // startCountdown then
extern int recordedTargetChip;              // the camera's target chip then
// linkBreakGrace then: a run started within the grace after a restart breaks
// links differently from one started later. A log file does not hold it; a
// loaded log plays with the grace over (-1).
extern int recordedLinkBreakGrace;

// The land a loaded log names: a bare file name (folders dropped).
inline constexpr int logLandNameCapacity = 256;
extern char logLandFileName[logLandNameCapacity];

// Stops a recording or a playback: a recording keeps the frames it has
// (logFrameCount := logFrame); the state becomes idle.
void stopLogBuffer();
