#pragma once
// The records players exchange during a session, and their byte forms.
//
// Every game message is a little-endian byte block that opens with an int16
// NetMessageType; nothing else frames it, so its size is part of what it
// says. The records below are what the messages carry: one chip of a model
// (ChipStateRecord), the position of a model's root (RootPositionRecord), a
// new shot (BulletRecord), an explosion (ImpactRecord, TargetedImpactRecord)
// and the local player's counters (LocalPlayerStats).
//
// Each record has one encoder and one decoder that write and read it field
// by field at its fixed offsets, whatever the machine's byte order and the
// compiler's padding: the structs here are for the program, the bytes are
// for the wire. Decoders read exactly the record's bytes and check nothing;
// whoever hands them bytes has checked the length first.

#include <cstdint>

#include "physics/math3d.h"

enum class NetMessageType : int16_t {
    modelGone = -1,
    modelState = 0,
    chatText = 1,
    pingRequest = 2,
    pingReply = 3,
    pingConfirm = 4,
    rootPosition = 10,
    scenarioBullets = 11,
    scenarioImpacts = 12,
    plainBullets = 21,
    plainImpacts = 22,
    playerStats = 100,
};

inline constexpr int messageTypeBytes = 2;
inline constexpr int chipStateRecordBytes = 16;
inline constexpr int rootPositionRecordBytes = 16;
inline constexpr int bulletRecordBytes = 52;
inline constexpr int impactRecordBytes = 20;
inline constexpr int targetedImpactRecordBytes = 24;
inline constexpr int localPlayerStatsBytes = 44;
inline constexpr int playerStatsMessageBytes = 48;
inline constexpr int pingMessageBytes = 18;
inline constexpr int rootPositionMessageBytes = messageTypeBytes + rootPositionRecordBytes;
// Bullets and impacts go in batches of at most this many.
inline constexpr int maxRecordsPerMessage = 100;
// A model state holds at most one record per chip and one per root.
inline constexpr int maxModelStateRecords = 1024;
inline constexpr int maxModelStateBytes = messageTypeBytes + chipStateRecordBytes * maxModelStateRecords;

// The first word of a model-state record: a root's position when its low 12
// bits are at least this (512 + the root's index), else a chip.
inline constexpr int rootRecordBase = 512;

// Flag bits of ChipStateRecord::flags.
inline constexpr uint8_t chipFlagSpinning = 0x40;  // a wheel turning fast; a jet with an option
inline constexpr uint8_t chipFlagReverse = 0x80;   // a plain jet pushing backwards

// One chip of a model state, relative to its root.
struct ChipStateRecord {
    int rootIndex = 0;     // 12 bits: the root chip's index in the sender's chip list
    int dir = 0;           // 4 bits
    uint16_t color = 0;    // RGB555: red << 10 | green << 5 | blue
    int type = 0;          // 6 bits: a ChipType value
    uint8_t flags = 0;     // chipFlagSpinning, chipFlagReverse
    uint8_t option = 0;    // option code by type
    int16_t offset[3] = {};      // chip position - root position, in hundredths
    int8_t quaternion[4] = {};   // orientation x, y, z, w in hundredths
};

// The position of one root of a model state; precedes the root's own record.
struct RootPositionRecord {
    int16_t index = rootRecordBase;  // 512 + the root's index in the sender's chip list
    Vec3 position;
};

// A shot as the firing player made it; the receiver flies its own copy.
struct BulletRecord {
    Vec3 startPosition;
    Vec3 velocity;  // per frame
    float power = 0;
    float splashSize = 0;
    Vec3 puffPoint;
    float range = 0;
};

// An explosion on the sender's model.
struct ImpactRecord {
    int32_t kind = 0;  // 1 crush; anything else is a hit
    Vec3 position;
    float power = 0;   // the explosion's life before its kind scaled it
};

// An impact and the player whose shot made it.
struct TargetedImpactRecord {
    ImpactRecord impact;
    int32_t ownerId = 0;  // the shooter's player id; 0 when none
};

// The local player's counters as the others see them.
inline constexpr uint32_t localPlayerStatsMarker = 0x3B740000u;
struct LocalPlayerStats {
    uint32_t marker = localPlayerStatsMarker;
    int32_t arms = 0;  // ARM chips in the loaded model
    int32_t crushes = 0;
    int32_t inits = 0;
    int32_t resets = 0;
    int32_t yForces = 0;
    uint32_t frameRateWord = 0;  // frame-rate setting << 16 + frames per second measured
    uint8_t zero[16] = {};
};

// The local player's counters; changed only while a session runs.
extern LocalPlayerStats localPlayerStats;

// The send buffers: a type word and up to 100 records, `size` bytes in use.
struct BulletMessage {
    int size = 0;
    uint8_t bytes[messageTypeBytes + bulletRecordBytes * maxRecordsPerMessage] = {};
};
struct ImpactMessage {
    int size = 0;
    uint8_t bytes[messageTypeBytes + impactRecordBytes * maxRecordsPerMessage] = {};
};
struct TargetedImpactMessage {
    int size = 0;
    uint8_t bytes[messageTypeBytes + targetedImpactRecordBytes * maxRecordsPerMessage] = {};
};
struct StatsMessage {
    uint8_t bytes[playerStatsMessageBytes] = {};
};

// Little-endian fields.
void writeInt16(uint8_t* out, int16_t v);
void writeInt32(uint8_t* out, int32_t v);
void writeFloat(uint8_t* out, float v);
int16_t readInt16(const uint8_t* in);
int32_t readInt32(const uint8_t* in);
float readFloat(const uint8_t* in);

// The type word of a message of at least 2 bytes.
void writeMessageType(uint8_t* out, NetMessageType type);
int readMessageType(const uint8_t* in);

// Encoders write exactly the record's size; decoders read it.
void encodeChipState(const ChipStateRecord& r, uint8_t* out);
ChipStateRecord decodeChipState(const uint8_t* in);
void encodeRootPosition(const RootPositionRecord& r, uint8_t* out);
RootPositionRecord decodeRootPosition(const uint8_t* in);
void encodeBullet(const BulletRecord& r, uint8_t* out);
BulletRecord decodeBullet(const uint8_t* in);
void encodeImpact(const ImpactRecord& r, uint8_t* out);
ImpactRecord decodeImpact(const uint8_t* in);
void encodeTargetedImpact(const TargetedImpactRecord& r, uint8_t* out);
TargetedImpactRecord decodeTargetedImpact(const uint8_t* in);
void encodeLocalPlayerStats(const LocalPlayerStats& r, uint8_t* out);
LocalPlayerStats decodeLocalPlayerStats(const uint8_t* in);

// Whether a model-state record is a root's position (else a chip).
bool isRootPositionRecord(const uint8_t* record);

// The whole playerStats message: the type, the 44 bytes, 2 unused bytes.
void encodeStatsMessage(const LocalPlayerStats& stats, StatsMessage& out);
