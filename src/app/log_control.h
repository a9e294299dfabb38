#pragma once
// What the per-frame update does with the log (model/log_buffer.h): the
// Record, Stop and Play requests, the key levels recorded or played back,
// the log position after the step, the stops other requests make, and the
// log files. A recording copies the world's chips and objects, the
// variables, the rules and the course state when it starts; a playback puts
// all of it back and restarts the random sequence, so that the same keys
// make the same run.
//
// Where the per-frame update calls in, in its order:
//   stage 8   GameApp::runSaveLogRequest (game_app_log.cpp)
//   stage 9   GameApp::runLogRequests: the log request (runLogRequest),
//             then the Load Log request; true when that ran (the update
//             ends there for the frame)
//   stage 12  logKeyLevel, once per model key 0..16 after its raw state and
//             lock are known; its result is the level that steps the
//             variables
//   stage 20  advanceLogPosition, after the step (not while paused or
//             stopped)
// Init, Reset, Y Force, the dialog requests and the Network dialog call
// stopLog first.

enum class LogWriteFault;  // model/log_file.h

// The log request of this frame (logBuffer.logRequest), carried out and
// cleared: 1 record, 2 stop, 3 play.
void runLogRequest();

// Record: the start state kept and the recording started from frame 0.
void startLogRecording();
// Play: the recorded state put back and the playback started from frame 0;
// 0 always. With no recorded frames nothing changes. A recording under way
// is ended first and what it holds plays.
int startLogPlayback();

// The level model key `key` (0..16) has this frame. rawLevel is the key as
// polled, locked whether the scenario locked it. Recording stores rawLevel
// (also for a locked key) and gives the live level; playing gives the
// recorded level unless an unlocked key is down live, which ends the
// playback (this key and the later ones then use their live levels); idle
// gives the live level. The live level of a locked key is 0.
int logKeyLevel(int key, int rawLevel, bool locked);

// After the step: the next frame; at 5,400 frames a recording ends by itself
// with 5,399 counted; a playback that reached its end asks to play again.
void advanceLogPosition();

// The stop other requests make: a recording keeps what it has.
void stopLog();

// Makes the log read by readLogFile (model/log_file.h) the game's; 0 or
// E_FAIL. The model text is kept in a new file of the data folder, which
// becomes the model's path and name: "temp.txt", made anew (the file the
// last log's load made there is removed first), or, when something this run
// did not make holds that name (a link, a player's file), "temp.XXXXXX.txt"
// with a new suffix: no existing file is ever written or replaced. The land
// the log names is in logLandFileName. Nothing changes when no log was read
// well or the file cannot be made - except after a model part that passed
// the check pass but not the real pass: that model then runs, under the
// file's name with its text, started like an opened model file where the
// old core stood, and the result is still E_FAIL (nothing recorded was
// taken).
int takeLogFile();
// Removes the model-text file takeLogFile made, when it is still the very
// file it made; at exit.
void removeLogModelText();

// Writes the log file: the loaded model's text, the start state and the
// recorded frames, replacing the file whole. The land is named, never given
// with its folder: a loaded log finds it by name in the game's folders or
// beside the log. 0, or E_FAIL (the old file stays) when nothing was
// recorded on the current chips, the model's text does not build them
// (fault, when given, says which) or the file cannot be written.
int saveLogFile(const char* path, LogWriteFault* fault = nullptr);

// Where the land of the log just read from logPath is: false when it is the
// land already loaded (byte-wise the same name), else true with path :=
// the Resources folder for "Land.x", the Data folder for any other name,
// looked up there ignoring case; when it is not there, the file of that
// name beside the log; else, for a log of an earlier version that gives
// it, the file the land was loaded from when the log was recorded (only a
// file of the land's name); else the name in the first folder, which does
// not load. Only a regular file is found.
bool logLandPath(const char* logPath, char* path, unsigned long capacity);

