#pragma once
// The log file (".qvl"): a recorded run with the model it was recorded on.
// Text, in the C locale: the model's text (model_text.h), a "MODELEND" line,
// then the block "Log 1.3 {" with the rules when the recording started, the
// model's and the land's file names, one state block per chip (from the
// world's saved chips), rememberedTick, every variable's remembered value,
// the course state, the target chip, three reserved lines, the key frames
// (17 levels each), "-1" and "}".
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
};

// One number as the log writes it (see above), appended to out.
void appendLogNumber(std::string& out, float v);

// The state block of the saved chip chipIndex, appended to out.
void writeChipState(std::string& out, int chipIndex);
// The state of a chip as its block would hold it.
ChipStateBlock chipStateOf(const Chip& chip);

// Reads one block. False when a value is missing or not finite, meshKind is
// outside the mesh table, or noShadow or the no-parent mark is not 0 or 1.
bool readChipState(TextScanner& in, ChipStateBlock& block);
// Writes every field of the block into the chip (not the no-parent mark).
void applyChipState(Chip& chip, const ChipStateBlock& block);

// The whole log file: the model part of modelText, "MODELEND", the block
// from the world's saved copies, the remembered values and logBuffer. False
// (out untouched) when the saved chips are not a copy of the world's
// current chips (nothing recorded, or chips added since).
bool writeLogText(std::string& out, const std::string& modelText, const char* modelFileName,
                  const char* landFileName);

// Reads the block that follows a log's MODELEND line: counts from the
// model part's check pass (lastModelPassCounts). False on any fault; data
// is then partly written and must not be used.
bool readLogBlock(TextScanner& in, const ModelPassCounts& counts, LogFileData& data);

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
// The same, from a file.
int loadLogText(const char* logPath, const char* modelTextPath, bool* modelReplaced = nullptr);

// The start state of a recording or a playback that the world itself does
// not copy: the chips' visiting order back to the identity, and no effect
// particles or bullets left from before.
void clearRunLeftovers();
