#pragma once
// Where the player stands on the active course. The course logic of the
// per-frame update moves these; the game-data reader, the restarts, the
// model copies and the log keep or clear them, and the display reads them.
// They sit with the model's files because the readers and copies below the
// application need them too.

extern int currentCourse;    // slot of courseTable being driven; 0 = no course
extern int nextCheckpoint;   // the checkpoint to pass next; 0 = the start not yet passed
extern int courseTimer;      // frames: -1 before the start, 0 in the countdown, then +1 per frame to the finish
extern int startCountdown;   // frames the model is still held after passing the start (90 at the start)

// Frames the model is held still after it passes the start.
inline constexpr int startCountdownFrames = 90;
