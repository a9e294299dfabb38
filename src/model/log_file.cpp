#include "model/log_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/file_name.h"
#include "common/file_replace.h"
#include "common/game_random.h"
#include "common/result_code.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/model_copy.h"
#include "model/model_reset.h"
#include "model/model_text.h"
#include "physics/particles.h"

namespace {

constexpr int numberWidth = 50;

void appendNumbers(std::string& out, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        appendLogNumber(out, values[i]);
    }
    out += '\n';
}

void appendVec3(std::string& out, const Vec3& v) {
    const float values[3] = {v.x, v.y, v.z};
    appendNumbers(out, values, 3);
}

void appendRows(std::string& out, const float* m, int rows, int columns) {
    for (int r = 0; r < rows; ++r) appendNumbers(out, m + r * columns, columns);
}

void appendInt(std::string& out, int value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

bool readFinite(TextScanner& in, float& value) { return in.readFloat(value) && std::isfinite(value); }

bool readFloats(TextScanner& in, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!readFinite(in, values[i])) return false;
    }
    return true;
}

bool readVec3(TextScanner& in, Vec3& v) { return readFinite(in, v.x) && readFinite(in, v.y) && readFinite(in, v.z); }

bool isMark(int value) { return value == 0 || value == 1; }

// The world's bounds (log_file.h) on what a log may hold.
bool within(float value, float limit) { return value >= -limit && value <= limit; }

bool within(const float* values, int count, float limit) {
    for (int i = 0; i < count; ++i) {
        if (!within(values[i], limit)) return false;
    }
    return true;
}

bool within(const Vec3& v, float limit) { return within(v.x, limit) && within(v.y, limit) && within(v.z, limit); }

bool unitLength(float squaredLength) {
    return squaredLength >= 1.0f - logRotationTolerance && squaredLength <= 1.0f + logRotationTolerance;
}

// A turn as a 4x4 matrix: rows of the 3x3 block of unit length, the rest
// (a translation, the fourth column and corner) within the world.
bool isTurnMatrix(const Mat4& m) {
    for (int r = 0; r < 3; ++r) {
        const float* row = m.m + 4 * r;
        if (!unitLength(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]) || !within(row[3], logPositionLimit)) {
            return false;
        }
    }
    return within(m.m + 12, 4, logPositionLimit);
}

// What no run of the world reaches: a chip beyond the world's reach, moving
// or turning past its bounds, or not turned at all (a zero orientation).
bool isReachableChipState(const ChipStateBlock& b) {
    const Quat& q = b.orientationQuat;
    bool ok = within(b.position, logPositionLimit) && isTurnMatrix(b.orientation) &&
              isTurnMatrix(b.orientationTransposed) && isTurnMatrix(b.worldMatrix) &&
              unitLength(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    for (const Vec3* v : {&b.momentum, &b.angularMomentum, &b.velocity, &b.previousVelocity, &b.angularVelocity}) {
        ok = ok && within(*v, logMotionLimit);
    }
    return ok && within(b.worldInertia.m, 9, logMotionLimit) && within(b.worldInverseInertia.m, 9, logMotionLimit);
}

// The rest of the current line is dropped; the next line is read whole, up
// to capacity - 1 bytes kept, without its line feed. False at the end of the
// text.
bool readWholeLine(TextScanner& in, char* out, size_t capacity) {
    size_t length = 0;
    int c = in.get();
    if (c == TextScanner::endOfText) return false;
    while (c != TextScanner::endOfText && c != '\n') {
        if (length + 1 < capacity) out[length++] = static_cast<char>(c);
        c = in.get();
    }
    out[length] = '\0';
    return true;
}

// The rule line in display order G A T J U C S.
constexpr uint8_t RegulationFlags::*ruleLineOrder[7] = {
    &RegulationFlags::gravity, &RegulationFlags::airResistance, &RegulationFlags::wheelTorque,
    &RegulationFlags::jet,     &RegulationFlags::unbreakable,   &RegulationFlags::ccd,
    &RegulationFlags::script};

}  // namespace

void appendLogNumber(std::string& out, float v) {
    char text[128];
    int length = std::snprintf(text, sizeof text, "%50.30f", static_cast<double>(v));
    float back = 0.0f;
    const bool same = std::isfinite(v) && scanFloatText(text, back) &&
                      std::memcmp(&back, &v, sizeof v) == 0;
    if (!same && std::isfinite(v)) {
        // Thirty decimals keep too few digits of the smallest magnitudes.
        char exact[80];
        const std::to_chars_result r = std::to_chars(exact, exact + sizeof exact, v, std::chars_format::fixed);
        const int digits = static_cast<int>(r.ptr - exact);
        const int pad = digits < numberWidth ? numberWidth - digits : 0;
        std::memset(text, ' ', static_cast<size_t>(pad));
        std::memcpy(text + pad, exact, static_cast<size_t>(digits));
        length = pad + digits;
        text[length] = '\0';
    }
    out.append(text, static_cast<size_t>(length));
}

ChipStateBlock chipStateOf(const Chip& chip) {
    ChipStateBlock b{};
    b.position = chip.position;
    b.orientation = chip.orientation;
    b.orientationTransposed = chip.orientationTransposed;
    b.orientationQuat = chip.orientationQuat;
    b.momentum = chip.momentum;
    b.angularMomentum = chip.angularMomentum;
    b.frameImpulse = chip.frameImpulse;
    b.frameAngularImpulse = chip.frameAngularImpulse;
    b.velocity = chip.velocity;
    b.previousVelocity = chip.previousVelocity;
    b.angularVelocity = chip.angularVelocity;
    b.worldInertia = chip.worldInertia;
    b.worldInverseInertia = chip.worldInverseInertia;
    b.worldMatrix = chip.worldMatrix;
    b.power = chip.power;
    b.detachedPower = chip.detachedPower;
    b.initialPower = chip.initialPower;
    b.meshKind = chip.meshKind;
    b.noShadow = chip.noShadow;
    b.noParent = chip.parent == nullptr ? 1 : 0;
    b.peakContactImpulse = chip.peakContactImpulse;
    b.color = chip.color;
    return b;
}

void writeChipState(std::string& out, int chipIndex) {
    if (physicsWorld == nullptr || chipIndex < 0 || chipIndex >= maxWorldChips) return;
    const Chip* chip = physicsWorld->savedChips[chipIndex];
    if (chip == nullptr) return;
    const ChipStateBlock b = chipStateOf(*chip);
    appendVec3(out, b.position);
    appendRows(out, b.orientation.m, 4, 4);
    appendRows(out, b.orientationTransposed.m, 4, 4);
    const float quat[4] = {b.orientationQuat.x, b.orientationQuat.y, b.orientationQuat.z, b.orientationQuat.w};
    appendNumbers(out, quat, 4);
    for (const Vec3* v : {&b.momentum, &b.angularMomentum, &b.frameImpulse, &b.frameAngularImpulse, &b.velocity,
                          &b.previousVelocity, &b.angularVelocity}) {
        appendVec3(out, *v);
    }
    appendRows(out, b.worldInertia.m, 3, 3);
    appendRows(out, b.worldInverseInertia.m, 3, 3);
    appendRows(out, b.worldMatrix.m, 4, 4);
    const float powers[3] = {b.power, b.detachedPower, b.initialPower};
    appendNumbers(out, powers, 3);
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d\n", b.meshKind, b.noShadow, b.noParent);
    out += text;
    appendNumbers(out, &b.peakContactImpulse, 1);
    appendNumbers(out, &b.color, 1);
}

bool readChipState(TextScanner& in, ChipStateBlock& b) {
    Quat& q = b.orientationQuat;
    bool ok = readVec3(in, b.position) && readFloats(in, b.orientation.m, 16) &&
              readFloats(in, b.orientationTransposed.m, 16) && readFinite(in, q.x) && readFinite(in, q.y) &&
              readFinite(in, q.z) && readFinite(in, q.w);
    for (Vec3* v : {&b.momentum, &b.angularMomentum, &b.frameImpulse, &b.frameAngularImpulse, &b.velocity,
                    &b.previousVelocity, &b.angularVelocity}) {
        ok = ok && readVec3(in, *v);
    }
    ok = ok && readFloats(in, b.worldInertia.m, 9) && readFloats(in, b.worldInverseInertia.m, 9) &&
         readFloats(in, b.worldMatrix.m, 16) && readFinite(in, b.power) && readFinite(in, b.detachedPower) &&
         readFinite(in, b.initialPower) && in.readInt(b.meshKind) && in.readInt(b.noShadow) &&
         in.readInt(b.noParent) && readFinite(in, b.peakContactImpulse) && readFinite(in, b.color);
    return ok && b.meshKind >= 0 && b.meshKind < meshSlotCount && isMark(b.noShadow) && isMark(b.noParent) &&
           isReachableChipState(b);
}

void applyChipState(Chip& chip, const ChipStateBlock& b) {
    chip.position = b.position;
    chip.orientation = b.orientation;
    chip.orientationTransposed = b.orientationTransposed;
    chip.orientationQuat = b.orientationQuat;
    chip.momentum = b.momentum;
    chip.angularMomentum = b.angularMomentum;
    chip.frameImpulse = b.frameImpulse;
    chip.frameAngularImpulse = b.frameAngularImpulse;
    chip.velocity = b.velocity;
    chip.previousVelocity = b.previousVelocity;
    chip.angularVelocity = b.angularVelocity;
    chip.worldInertia = b.worldInertia;
    chip.worldInverseInertia = b.worldInverseInertia;
    chip.worldMatrix = b.worldMatrix;
    chip.power = b.power;
    chip.detachedPower = b.detachedPower;
    chip.initialPower = b.initialPower;
    chip.meshKind = b.meshKind;
    chip.noShadow = b.noShadow;
    chip.peakContactImpulse = b.peakContactImpulse;
    chip.color = b.color;
}

ChipReplayState chipReplayStateOf(const Chip& chip) {
    ChipReplayState r{};
    r.modelPush = chip.modelPush;
    r.modelMeanPosition = chip.modelMeanPosition;
    r.modelCentreOfMass = chip.modelCentreOfMass;
    r.modelRadius = chip.modelRadius;
    r.modelMass = chip.modelMass;
    r.energy = chip.energy;
    r.armCharge = chip.armCharge;
    r.linkLoad = chip.linkLoad;
    r.detachState = chip.detachState;
    r.crushed = chip.crushed;
    r.linkCount = chip.linkCount;
    for (int k = 0; k < chip.linkCount; ++k) r.lastSeparation[k] = chip.links[k].lastSeparation;
    return r;
}

// One line: the push, the mean position and the centre of mass, then
// radius, mass, energy, charge and load, then the two marks and the slots'
// count and gaps.
void writeChipReplayState(std::string& out, const ChipReplayState& r) {
    const float values[14] = {r.modelPush.x,         r.modelPush.y,         r.modelPush.z,
                              r.modelMeanPosition.x, r.modelMeanPosition.y, r.modelMeanPosition.z,
                              r.modelCentreOfMass.x, r.modelCentreOfMass.y, r.modelCentreOfMass.z,
                              r.modelRadius,         r.modelMass,           r.energy,
                              r.armCharge,           r.linkLoad};
    for (float v : values) {
        appendLogNumber(out, v);
        out += ' ';
    }
    appendInt(out, r.detachState, "%d ");
    appendInt(out, r.crushed, "%d ");
    appendInt(out, r.linkCount, "%d");
    for (int k = 0; k < r.linkCount; ++k) {
        out += ' ';
        appendLogNumber(out, r.lastSeparation[k]);
    }
    out += '\n';
}

bool readChipReplayState(TextScanner& in, ChipReplayState& r) {
    r = ChipReplayState{};
    bool ok = readVec3(in, r.modelPush) && readVec3(in, r.modelMeanPosition) && readVec3(in, r.modelCentreOfMass) &&
              readFinite(in, r.modelRadius) && readFinite(in, r.modelMass) && readFinite(in, r.energy) &&
              readFinite(in, r.armCharge) && readFinite(in, r.linkLoad) && in.readInt(r.detachState) &&
              in.readInt(r.crushed) && in.readInt(r.linkCount);
    ok = ok && r.detachState >= 0 && r.detachState <= 2 && isMark(r.crushed) && r.linkCount >= 0 &&
         r.linkCount <= maxChipLinks;
    ok = ok && readFloats(in, r.lastSeparation, r.linkCount);
    // Pushes and gaps are moves within the world; a model's radius and mass
    // are no larger than the world and its motions.
    return ok && within(r.modelPush, logPositionLimit) && within(r.modelMeanPosition, logPositionLimit) &&
           within(r.modelCentreOfMass, logPositionLimit) && r.modelRadius >= 0.0f &&
           r.modelRadius <= logExtentLimit && r.modelMass >= 0.0f && r.modelMass <= logMotionLimit &&
           within(r.lastSeparation, r.linkCount, logExtentLimit);
}

void applyChipReplayState(Chip& chip, const ChipReplayState& r) {
    chip.modelPush = r.modelPush;
    chip.modelMeanPosition = r.modelMeanPosition;
    chip.modelCentreOfMass = r.modelCentreOfMass;
    chip.modelRadius = r.modelRadius;
    chip.modelMass = r.modelMass;
    chip.energy = r.energy;
    chip.armCharge = r.armCharge;
    chip.linkLoad = r.linkLoad;
    chip.detachState = r.detachState;
    chip.crushed = r.crushed;
    for (int k = 0; k < r.linkCount && k < chip.linkCount; ++k) chip.links[k].lastSeparation = r.lastSeparation[k];
}

namespace {

// Static: the staging record is large (the frames alone are 360 KiB). It
// holds the log being read, or the one just written while it is checked.
LogFileData stagedLog;
// The model part of the staged log, and whether a read log waits in
// stagedLog to be taken.
std::string stagedModelText;
bool logStaged = false;

// Checks a model part and its block as the reader will: the model text
// passes the check pass with the counts given, and the block reads with
// them. The result is left in stagedLog (and lastModelPassCounts).
bool stageLog(const char* text, size_t size, size_t* modelLength, const int* chipCount, const int* variables) {
    size_t blockStart = 0;
    bool found = false;
    const size_t length = modelPartLength(text, size, &blockStart, &found);
    if (!found || checkModelText(text, length) != 0) return false;
    const ModelPassCounts counts = lastModelPassCounts();
    if (counts.chips == 0) return false;
    if (chipCount != nullptr && counts.chips != *chipCount) return false;
    if (variables != nullptr && counts.variables != *variables) return false;
    TextScanner block;
    block.openMemory(text + blockStart, size - blockStart);
    if (!readLogBlock(block, counts, stagedLog)) return false;
    if (modelLength != nullptr) *modelLength = length;
    return true;
}

// The model part of modelText passes the check and builds another number
// of chips than the world has.
bool buildsOtherChips(const std::string& modelText) {
    return physicsWorld != nullptr &&
           checkModelText(modelText.data(), modelPartLength(modelText.data(), modelText.size())) == 0 &&
           lastModelPassCounts().chips != physicsWorld->chipCount;
}

// writeLogText without the fault.
bool writeLogTextChecked(std::string& out, const std::string& modelText, const char* modelFileName,
                         const char* landFileName) {
    if (physicsWorld == nullptr) return false;
    const PhysicsWorld& world = *physicsWorld;
    if (world.savedChipCount != world.chipCount) return false;
    for (int i = 0; i < world.chipCount; ++i) {
        if (world.savedChips[i] == nullptr) return false;
    }
    const LogBuffer& log = logBuffer;
    int frameCount = log.logFrameCount;
    if (frameCount < 0) frameCount = 0;
    if (frameCount > maxLogFrames) frameCount = maxLogFrames;

    std::string text;
    text.reserve(modelText.size() + 4096 + static_cast<size_t>(world.chipCount) * 5200 +
                 static_cast<size_t>(frameCount) * 40);
    // The model part ends where every reader ends it: before the first line
    // whose first word is MODELEND. A line such as "MODELEND // the end"
    // before the bare line ended the model anyway - unless it is a line of
    // a LUA block, which goes on to a bare MODELEND line: the script would
    // then be cut, and the log is not written.
    size_t modelLength = modelPartLength(modelText.data(), modelText.size());
    bool luaBefore = false;
    const size_t wordLine = firstModelEndWordLine(modelText.data(), modelLength, &luaBefore);
    if (wordLine < modelLength) {
        if (luaBefore) return false;
        modelLength = wordLine;
    }
    text.append(modelText, 0, modelLength);
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += "MODELEND\n";
    text += "Log ";
    text += logFileVersionText;
    text += " {\n";
    for (auto field : ruleLineOrder) appendInt(text, recordedRegulation.*field, "%d ");
    text += "0\n";
    text += modelFileName != nullptr ? modelFileName : "";
    text += '\n';
    // The land by its name alone: where it lay on this machine is nobody's
    // business, and a loaded log finds it by its name.
    char landName[logLandNameCapacity];
    if (!bareFileNameOf(landFileName != nullptr ? landFileName : "", landName, sizeof landName)) return false;
    text += landName;
    text += '\n';
    for (int i = 0; i < world.chipCount; ++i) writeChipState(text, i);
    appendInt(text, rememberedTick, "%d\n");
    for (int i = 0; i < variableCount; ++i) appendNumbers(text, &variableTable[i].rememberedValue, 1);
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d\n", recordedNextCheckpoint, recordedCourseTimer, recordedCountdown);
    text += line;
    std::snprintf(line, sizeof line, "%d %d %d\n", recordedTargetChip, logReplayMark, 0);
    text += line;
    for (int i = 0; i < 3; ++i) {
        std::snprintf(line, sizeof line, "%f %f %f\n", 0.0, 0.0, 0.0);
        text += line;
    }
    for (int f = 0; f < frameCount; ++f) {
        for (int k = 0; k < modelKeyCount; ++k) appendInt(text, log.frames[f][k], " %d");
        text += '\n';
    }
    text += "-1\n}\n";
    text += "Replay {\n";
    appendInt(text, recordedLinkBreakGrace, "%d\n");
    // The line that once held the path the land was loaded from stays, empty,
    // so that older readers read the block where it stands.
    text += '\n';
    for (int i = 0; i < world.chipCount; ++i) writeChipReplayState(text, chipReplayStateOf(*world.savedChips[i]));
    text += "}\n";
    // A file this program cannot read back as this log is never written.
    logStaged = false;
    if (!stageLog(text.data(), text.size(), nullptr, &world.chipCount, &variableCount)) return false;
    out.swap(text);
    return true;
}

}  // namespace

bool writeLogText(std::string& out, const std::string& modelText, const char* modelFileName,
                  const char* landFileName, LogWriteFault* fault) {
    const bool written = writeLogTextChecked(out, modelText, modelFileName, landFileName);
    if (fault != nullptr) {
        *fault = written                        ? LogWriteFault::none
                 : buildsOtherChips(modelText) ? LogWriteFault::chipsNotBuilt
                                                : LogWriteFault::other;
    }
    return written;
}

bool readLogBlock(TextScanner& in, const ModelPassCounts& counts, LogFileData& data) {
    if (counts.chips < 0 || counts.chips > maxWorldChips) return false;
    if (counts.valEntries > maxModelVariables || counts.variables > maxModelVariables) return false;
    char word[16];
    if (!in.readWord(word, sizeof word) || std::strcmp(word, "Log") != 0) return false;
    if (!in.readFloat(data.version) || !std::isfinite(data.version)) return false;
    if (!in.readWord(word, sizeof word) || std::strcmp(word, "{") != 0) return false;
    for (auto field : ruleLineOrder) {
        int value = 0;
        if (!in.readInt(value)) return false;
        data.regulation.*field = value != 0 ? 1 : 0;
    }
    int reserved = 0;
    if (!in.readInt(reserved)) return false;
    // The names are whole lines: a name may hold blanks.
    if (!in.skipPast('\n')) return false;
    if (!readWholeLine(in, data.modelFileName, sizeof data.modelFileName)) return false;
    char landLine[logNameCapacity];
    if (!readWholeLine(in, landLine, sizeof landLine)) return false;
    if (!bareFileNameOf(landLine, data.landFileName, sizeof data.landFileName)) return false;

    data.chipCount = counts.chips;
    for (int i = 0; i < data.chipCount; ++i) {
        if (!readChipState(in, data.chips[i])) return false;
    }
    // The tick and the course timer go on counting through a playback.
    if (!in.readInt(data.rememberedTick) || data.rememberedTick > logTickLimit) return false;
    data.variableCount = counts.variables;
    if (!readFloats(in, data.rememberedValues, data.variableCount)) return false;
    if (!in.readInt(data.nextCheckpoint) || !in.readInt(data.courseTimer) || !in.readInt(data.countdown)) {
        return false;
    }
    if (data.nextCheckpoint < 0 || data.nextCheckpoint > maxCourseCheckpoints || data.courseTimer < -1 ||
        data.courseTimer > logTickLimit || data.countdown < 0 || data.countdown > startCountdownFrames) {
        return false;
    }
    data.targetChip = 0;
    int replayMark = 0;
    if (data.version > 1.2f) {
        int ignored = 0;
        if (!in.readInt(data.targetChip) || !in.readInt(replayMark) || !in.readInt(ignored)) return false;
        float reservedValues[9];
        if (!readFloats(in, reservedValues, 9)) return false;
    }
    if (data.targetChip < 0 || data.targetChip >= data.chipCount) data.targetChip = 0;

    // Frames up to the first negative value; a frame it cuts short is not
    // counted, nor are frames beyond the buffer's, which are read past so
    // that what follows the end value is read where it stands. A file that
    // ends first is refused.
    data.frameCount = 0;
    int key = 0;
    for (;;) {
        int value = 0;
        if (!in.readInt(value)) return false;
        if (value < 0) break;
        if (data.frameCount == maxLogFrames) continue;
        data.frames[data.frameCount][key] = value != 0 ? 1 : 0;
        if (++key == modelKeyCount) {
            key = 0;
            ++data.frameCount;
        }
    }

    // A log that says it has a Replay block must have it whole.
    data.hasReplay = replayMark == logReplayMark;
    data.linkBreakGrace = -1;
    data.landPath[0] = '\0';
    if (!data.hasReplay) return true;
    if (!in.readWord(word, sizeof word) || std::strcmp(word, "}") != 0) return false;
    if (!in.readWord(word, sizeof word) || std::strcmp(word, "Replay") != 0) return false;
    if (!in.readWord(word, sizeof word) || std::strcmp(word, "{") != 0) return false;
    if (!in.readInt(data.linkBreakGrace) || data.linkBreakGrace < -1 || data.linkBreakGrace > logLinkBreakGraceLimit) {
        return false;
    }
    if (!in.skipPast('\n') || !readWholeLine(in, data.landPath, sizeof data.landPath)) return false;
    // Each chip's gaps are for the slots the model part fills.
    for (int i = 0; i < data.chipCount; ++i) {
        if (!readChipReplayState(in, data.replay[i]) || data.replay[i].linkCount != counts.linkSlots[i]) return false;
    }
    return in.readWord(word, sizeof word) && std::strcmp(word, "}") == 0;
}

void clearRunLeftovers() {
    if (physicsWorld != nullptr) {
        for (int i = 0; i < maxWorldChips; ++i) physicsWorld->chipOrder[i] = i;
    }
    dustParticles.clear();
    splashParticles.clear();
    explosionParticles.clear();
    bullets.clear();
}

namespace {

// The staged block made the saved state and the log, then made live. The
// model part has just been built from the same text.
void applyLogData(const LogFileData& data) {
    PhysicsWorld& world = *physicsWorld;
    if (chipTableCount > 0 && chipTable[0] != nullptr) world.resetTreePose(chipTable[0], chipTable[0]);
    recordedRegulation = data.regulation;
    std::memcpy(logLandFileName, data.landFileName, sizeof logLandFileName);
    copyModel(world.savedChips, world.chips);
    snapshotChips(world.savedObjects, world.objects);
    for (int i = 0; i < data.chipCount; ++i) applyChipState(*world.savedChips[i], data.chips[i]);
    rememberedTick = data.rememberedTick;
    for (int i = 0; i < data.chipCount; ++i) {
        Chip* chip = world.savedChips[i];
        if (data.chips[i].noParent == 0 || chip->parent == nullptr) continue;
        world.detachChip(chip);
        // Cutting freezes the power; the block holds the frozen value itself.
        chip->detachedPower = data.chips[i].detachedPower;
    }
    if (data.hasReplay) {
        for (int i = 0; i < data.chipCount; ++i) applyChipReplayState(*world.savedChips[i], data.replay[i]);
    }
    for (int i = 0; i < data.variableCount; ++i) variableTable[i].rememberedValue = data.rememberedValues[i];
    recordedNextCheckpoint = data.nextCheckpoint;
    recordedCourseTimer = data.courseTimer;
    recordedCountdown = data.countdown;
    recordedTargetChip = data.targetChip;
    // A plain log does not say: it plays with the grace over.
    recordedLinkBreakGrace = data.hasReplay ? data.linkBreakGrace : -1;
    for (int f = 0; f < data.frameCount; ++f) {
        std::memcpy(logBuffer.frames[f], data.frames[f], sizeof logBuffer.frames[f]);
    }
    logBuffer.logFrame = 0;
    logBuffer.logFrameCount = data.frameCount;
    gameSrand(0);
    world.landCheckFrame = 0;
    clearRunLeftovers();
    copyModel(world.chips, world.savedChips);
    snapshotChips(world.objects, world.savedObjects);
    restoreRememberedValues();
    nextCheckpoint = recordedNextCheckpoint;
    courseTimer = recordedCourseTimer;
    startCountdown = recordedCountdown;
    linkBreakGrace = recordedLinkBreakGrace;
}

// The model the real pass built has the link slots the Replay block was
// written for.
bool sameLinkCounts(const LogFileData& data) {
    if (!data.hasReplay) return true;
    for (int i = 0; i < data.chipCount; ++i) {
        if (physicsWorld->chips[i]->linkCount != data.replay[i].linkCount) return false;
    }
    return true;
}

}  // namespace

int readLogText(const char* text, size_t size) {
    logStaged = false;
    size_t modelLength = 0;
    if (text == nullptr || !stageLog(text, size, &modelLength, nullptr, nullptr)) return E_FAIL;
    stagedModelText.assign(text, modelLength);
    logStaged = true;
    return S_OK;
}

int readLogFile(const char* logPath) {
    logStaged = false;
    std::string text;
    if (!readModelText(logPath, text)) return E_FAIL;
    return readLogText(text.data(), text.size());
}

const std::string& stagedLogModelText() { return stagedModelText; }
bool logIsStaged() { return logStaged; }

const char* stagedLogLandName() { return logStaged ? stagedLog.landFileName : ""; }
const char* stagedLogLandPath() { return logStaged ? stagedLog.landPath : ""; }

int takeStagedLog(const char* modelTextPath, bool* modelReplaced) {
    if (modelReplaced != nullptr) *modelReplaced = false;
    if (!logStaged || physicsWorld == nullptr) return E_FAIL;
    if (modelTextPath != nullptr && !replaceFileWith(modelTextPath, stagedModelText)) return E_FAIL;
    logStaged = false;

    // From here on the model part is the game's model, whatever the real
    // pass makes of it: as with every opener, a real pass that fails part-way
    // leaves what it built, and the text kept must be the one it was built
    // from. Only the block waits for a model that came out whole.
    stopLogBuffer();
    if (modelReplaced != nullptr) *modelReplaced = true;
    std::string modelText;
    modelText.swap(stagedModelText);
    const bool built = loadModelText(modelText.data(), modelText.size(), false) == 0;
    loadedModelText.swap(modelText);
    if (!built || physicsWorld->chipCount != stagedLog.chipCount || variableCount != stagedLog.variableCount ||
        !sameLinkCounts(stagedLog)) {
        return E_FAIL;
    }
    applyLogData(stagedLog);
    return S_OK;
}

int loadLogText(const char* text, size_t size, const char* modelTextPath, bool* modelReplaced) {
    if (modelReplaced != nullptr) *modelReplaced = false;
    if (failed(readLogText(text, size))) return E_FAIL;
    return takeStagedLog(modelTextPath, modelReplaced);
}
