/*
 * Holds the log buffer and the recorded start state, and stops a run.
 */
#include "model/log_buffer.h"

LogBuffer logBuffer{};

RegulationFlags recordedRegulation;
int recordedNextCheckpoint = 0;
int recordedCourseTimer = 0;
int recordedCountdown = 0;
int recordedTargetChip = 0;
int recordedLinkBreakGrace = -1;

char logLandFileName[logLandNameCapacity] = {};

void stopLogBuffer() {
    // Only a recording sets its length; a playback keeps the count it was given.
    if (logBuffer.logState == LogState::recording) logBuffer.logFrameCount = logBuffer.logFrame;
    logBuffer.logState = LogState::idle;
}
