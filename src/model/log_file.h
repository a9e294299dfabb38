#pragma once
// The log file (".qvl"): a recorded run with the model it was recorded on.
// Text, in the C locale: the model's text (model_text.h), a "MODELEND" line,
// then the block "Log 1.3 {" with the rules when the recording started, the
// model's and the land's file names, one state block per chip (from the
// world's saved chips), rememberedTick, every variable's remembered value,
// the course state, the target chip, three reserved lines, the key frames
// (17 levels each), "-1" and "}".
//
// A plain log leaves out some of what a run depends on, so its playback
// drifts from the run it recorded. This program writes that state too, in
// a "Replay" block after the log block's closing "}", where a reader of the
// plain format has stopped; the first reserved value of the target-chip
// line says the block is there (1), a plain log has 0 and loads as before.
// The block: "Replay {", the link-break grace, a line that logs of earlier
// versions filled with the path the land was loaded from (written empty: a
// log passed on must not tell the folders of the game that saved it), one
// line per chip (ChipReplayState) and "}".
//
// Numbers are written "%50.30f"; a float whose text that way would not read
// back to the same float (the smallest magnitudes) is written instead in the
// shortest fixed text that does, right-aligned in the same 50 characters.
// The reader skips blanks and line ends, so the widths do not matter to it.
//
// Reading a log replaces the model, the log and the start state, so it is
// done in two halves: everything is checked and read into a staging record
// first (the model part by the reader's check pass, whose counts size the
// block), and only a file that reads well is built and made live.

#include <cstddef>
#include <string>

#include "common/regulation_flags.h"
#include "common/text_scanner.h"
#include "model/log_buffer.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"

// The slots of the drawing's mesh table; a chip's meshKind indexes it.
inline constexpr int meshSlotCount = 38;

// What a run of the world can hold; a log beyond is broken (a playback from
// it would overflow, or turn the model to NaN).
//
// A scenario may warp a model to any point and a course may start anywhere,
// so a position is bounded only where the step's arithmetic would stop being
// finite: squared distances and their sums stay far below a float's range.
inline constexpr float logPositionLimit = 1.0e15f;  // positions, pushes
// Within one model chips stay close: the step's motion (at most 175 m/s)
// never carries them 2^26 m apart, and a warp moves the whole model. A
// model's radius and its links' gaps are bounded by that, so that a gap
// squared and weighed by a mass stays finite.
inline constexpr float logExtentLimit = 67108864.0f;  // 2^26 m
// A script's forces add to the momenta without bound; the step squares
// momenta, speeds and inertias and multiplies them together (a mass by a
// speed squared, an inertia by a turn rate twice), which stays finite up to
// this. The impulses of a frame are cleared when the next one begins, and
// need only be finite.
inline constexpr float logMotionLimit = 1.0e12f;
// A turn (a quaternion, a row of a rotation) has unit length; a run keeps it
// so to a few float steps, a log within this of it.
inline constexpr float logRotationTolerance = 0.5f;
// The tick counter and a course's timer count frames: 2^30 of them are
// over a year of play, which no run nears, and the counters go on counting
// long after a playback from there ends.
inline constexpr int logTickLimit = 1 << 30;
// The links' grace after a restart (90 frames) counts down to -1.
inline constexpr int logLinkBreakGraceLimit = 90;

// The version this program writes.
inline constexpr char logFileVersionText[] = "1.3";

// The file-name lines are kept up to this many bytes.
inline constexpr int logNameCapacity = 4096;

// One chip's state as a log holds it.
struct ChipStateBlock {
    Vec3 position;
    Mat4 orientation;
    Mat4 orientationTransposed;
    Quat orientationQuat;
    Vec3 momentum, angularMomentum, frameImpulse, frameAngularImpulse;
    Vec3 velocity, previousVelocity, angularVelocity;
    Mat3 worldInertia;
    Mat3 worldInverseInertia;
    Mat4 worldMatrix;
    float power, detachedPower, initialPower;
    int meshKind;
    int noShadow;
    int noParent;  // 1: the chip had no parent when the recording started
    float peakContactImpulse;
    float color;
};

// What a replay needs of a chip beyond its block: the root's push that the
// next substep applies, the aggregates the next step reads before it works
// them out again, the damage, the arm's charge, the smoothed load of the
// chip's own link and the last gap of each of its link slots.
struct ChipReplayState {
    Vec3 modelPush;
    Vec3 modelMeanPosition;
    Vec3 modelCentreOfMass;
    float modelRadius, modelMass;
    float energy, armCharge, linkLoad;
    int detachState;  // 0, 1 or 2
    int crushed;      // 0 or 1
    int linkCount;    // slots in use, as the model builds them
    float lastSeparation[maxChipLinks];
};

// The mark of a log with a Replay block.
inline constexpr int logReplayMark = 1;

// Everything a log's block holds, read before anything is changed.
struct LogFileData {
    float version;
    RegulationFlags regulation;
    char modelFileName[logNameCapacity];
    char landFileName[logLandNameCapacity];  // bare
    int chipCount;
    ChipStateBlock chips[maxWorldChips];
    int rememberedTick;
    int variableCount;
    float rememberedValues[maxModelVariables];
    int nextCheckpoint, courseTimer, countdown, targetChip;
    int frameCount;
    int frames[maxLogFrames][modelKeyCount];
    // From the Replay block; hasReplay false for a plain log.
    bool hasReplay;
    int linkBreakGrace;
    char landPath[logNameCapacity];
    ChipReplayState replay[maxWorldChips];
};

// One number as the log writes it (see above), appended to out.
void appendLogNumber(std::string& out, float v);

// The state block of the saved chip chipIndex, appended to out.
void writeChipState(std::string& out, int chipIndex);
// The state of a chip as its block would hold it.
ChipStateBlock chipStateOf(const Chip& chip);

// Reads one block. False when a value is missing or not finite, meshKind is
// outside the mesh table, noShadow or the no-parent mark is not 0 or 1, or
// the state is one no run reaches: beyond the bounds above, or a turn (a
// rotation block, the quaternion) without unit length.
bool readChipState(TextScanner& in, ChipStateBlock& block);
// Writes every field of the block into the chip (not the no-parent mark).
void applyChipState(Chip& chip, const ChipStateBlock& block);

ChipReplayState chipReplayStateOf(const Chip& chip);
// Appends the chip's line of the Replay block.
void writeChipReplayState(std::string& out, const ChipReplayState& state);
// False when a value is missing or not finite, a mark or count is out of
// its range, or a value is beyond the bounds above.
bool readChipReplayState(TextScanner& in, ChipReplayState& state);
// Every field into the chip; its link slots beyond linkCount are left alone.
void applyChipReplayState(Chip& chip, const ChipReplayState& state);

// Why a log was not written.
enum class LogWriteFault {
    none,
    chipsNotBuilt,  // the model text builds other chips than run (a scenario added some)
    other,          // nothing recorded, other variables or link slots, a text that fails the check
};

// The whole log file: the model part of modelText, "MODELEND", the block
// from the world's saved copies, the remembered values and logBuffer (the
// land by the bare name of landFileName), and the Replay block. False
// (out untouched) when the text would not read back as this log: the saved
// chips are not a copy of the world's current chips (nothing recorded, or
// chips added since), or the model text does not build the model that ran
// (other counts of chips, variables or link slots, a text that fails the
// check); fault, when given, says which.
bool writeLogText(std::string& out, const std::string& modelText, const char* modelFileName,
                  const char* landFileName, LogWriteFault* fault = nullptr);

// Reads the block that follows a log's MODELEND line: counts from the
// model part's check pass (lastModelPassCounts). False on any fault; data
// is then partly written and must not be used.
bool readLogBlock(TextScanner& in, const ModelPassCounts& counts, LogFileData& data);

// Reads a whole log held in memory into the staging record and checks it:
// S_OK when it reads well, else E_FAIL. Nothing of the game changes; the
// staged log is what takeStagedLog takes, and its land is named below.
int readLogText(const char* text, size_t size);
// The same, from a file.
int readLogFile(const char* logPath);
// The staged log's land: its bare name and the path it was loaded from when
// recorded (empty when the log does not say).
const char* stagedLogLandName();
const char* stagedLogLandPath();
// The staged log's model part, as the file it is kept in is to hold it.
const std::string& stagedLogModelText();
// A log read well waits to be taken.
bool logIsStaged();
// Makes the staged log the game's, as loadLogText describes; E_FAIL when no
// log is staged. The staged log is taken once. With no modelTextPath no file
// is written: the caller has written stagedLogModelText where it keeps it.
int takeStagedLog(const char* modelTextPath, bool* modelReplaced = nullptr);

// Reads a whole log held in memory and, when it reads well, makes it the
// game's: the model part written to modelTextPath (replacing that file
// whole) and kept as loadedModelText, the model built from it, the block
// made the saved state and the log, and that state made live. 0, or E_FAIL
// with the model, the log and the file at modelTextPath untouched - unless
// modelReplaced comes back true: the model part passed the check pass but
// its real pass failed part-way (or built other counts than the block was
// read for). The model is then what that pass left, as from a model file,
// its text written and kept as above; the log was stopped, and neither the
// block nor the start state is taken. The caller sets the model's path and
// name (also in that case), and the land.
int loadLogText(const char* text, size_t size, const char* modelTextPath, bool* modelReplaced = nullptr);

// The start state of a recording or a playback that the world itself does
// not copy: the chips' visiting order back to the identity, and no effect
// particles or bullets left from before.
void clearRunLeftovers();
