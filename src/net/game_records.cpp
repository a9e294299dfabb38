/*
 * Encodes each record field by field into its fixed little-endian layout and decodes it back,
 * using the int16, int32 and float writers and readers at the top. Padding bytes are written as
 * zero and skipped on reading. Chip-state and root-position records share one 16-byte size and are
 * told apart by the low 12 bits of their first word. encodeStatsMessage wraps the stats record
 * into a whole 48-byte message.
 */
#include "net/game_records.h"

#include <cstring>

LocalPlayerStats localPlayerStats;

// Low byte first on any host: -2 (0xFFFE) is written as FE FF.
void writeInt16(uint8_t* out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out[0] = static_cast<uint8_t>(u & 0xFF);
    out[1] = static_cast<uint8_t>(u >> 8);
}

void writeInt32(uint8_t* out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

// The float's bit pattern is copied with memcpy rather than a pointer cast, then written as a
// little-endian int32.
void writeFloat(uint8_t* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    writeInt32(out, static_cast<int32_t>(bits));
}

// The unsigned word is rebuilt before the signed cast, so FE FF reads back as -2.
int16_t readInt16(const uint8_t* in) { return static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8))); }

int32_t readInt32(const uint8_t* in) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

float readFloat(const uint8_t* in) {
    const auto bits = static_cast<uint32_t>(readInt32(in));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void writeMessageType(uint8_t* out, NetMessageType type) { writeInt16(out, static_cast<int16_t>(type)); }

int readMessageType(const uint8_t* in) { return readInt16(in); }

namespace {

void writeVec3(uint8_t* out, const Vec3& v) {
    writeFloat(out, v.x);
    writeFloat(out + 4, v.y);
    writeFloat(out + 8, v.z);
}

Vec3 readVec3(const uint8_t* in) { return {readFloat(in), readFloat(in + 4), readFloat(in + 8)}; }

}  // namespace

void encodeChipState(const ChipStateRecord& r, uint8_t* out) {
    // rootIndex goes in the low 12 bits and dir in the top 4, so rootIndex 5 with dir 3 gives
    // 0x3005. Root-position records put 512 or more in the low 12 bits instead.
    const int word = (r.rootIndex & 0xFFF) | ((r.dir & 0xF) << 12);
    writeInt16(out, static_cast<int16_t>(static_cast<uint16_t>(word)));
    writeInt16(out + 2, static_cast<int16_t>(r.color));
    // One byte carries both: type in bits 0-5 and the two flag bits in 6-7, so a type above 63
    // loses its high bits.
    out[4] = static_cast<uint8_t>((r.type & 0x3F) | (r.flags & 0xC0));
    out[5] = r.option;
    for (int k = 0; k < 3; ++k) writeInt16(out + 6 + 2 * k, r.offset[k]);
    for (int k = 0; k < 4; ++k) out[12 + k] = static_cast<uint8_t>(r.quaternion[k]);
}

ChipStateRecord decodeChipState(const uint8_t* in) {
    ChipStateRecord r;
    const auto word = static_cast<uint16_t>(readInt16(in));
    r.rootIndex = word & 0xFFF;
    r.dir = word >> 12;
    r.color = static_cast<uint16_t>(readInt16(in + 2));
    r.type = in[4] & 0x3F;
    r.flags = static_cast<uint8_t>(in[4] & 0xC0);
    r.option = in[5];
    for (int k = 0; k < 3; ++k) r.offset[k] = readInt16(in + 6 + 2 * k);
    for (int k = 0; k < 4; ++k) r.quaternion[k] = static_cast<int8_t>(in[12 + k]);
    return r;
}

void encodeRootPosition(const RootPositionRecord& r, uint8_t* out) {
    writeInt16(out, r.index);
    // Bytes 2-3 are zero padding that the decoder skips, so the position starts at 4 and the
    // record fills 16 bytes, the same as a chip record.
    writeInt16(out + 2, 0);
    writeVec3(out + 4, r.position);
}

RootPositionRecord decodeRootPosition(const uint8_t* in) {
    RootPositionRecord r;
    r.index = readInt16(in);
    r.position = readVec3(in + 4);
    return r;
}

void encodeBullet(const BulletRecord& r, uint8_t* out) {
    writeVec3(out, r.startPosition);
    writeVec3(out + 12, r.velocity);
    writeFloat(out + 24, r.power);
    writeFloat(out + 28, r.splashSize);
    writeVec3(out + 32, r.puffPoint);
    writeFloat(out + 44, r.range);
    // Four zero bytes pad the record to 52, and the decoder never reads them.
    writeInt32(out + 48, 0);
}

BulletRecord decodeBullet(const uint8_t* in) {
    BulletRecord r;
    r.startPosition = readVec3(in);
    r.velocity = readVec3(in + 12);
    r.power = readFloat(in + 24);
    r.splashSize = readFloat(in + 28);
    r.puffPoint = readVec3(in + 32);
    r.range = readFloat(in + 44);
    return r;
}

void encodeImpact(const ImpactRecord& r, uint8_t* out) {
    writeInt32(out, r.kind);
    writeVec3(out + 4, r.position);
    writeFloat(out + 16, r.power);
}

ImpactRecord decodeImpact(const uint8_t* in) {
    ImpactRecord r;
    r.kind = readInt32(in);
    r.position = readVec3(in + 4);
    r.power = readFloat(in + 16);
    return r;
}

void encodeTargetedImpact(const TargetedImpactRecord& r, uint8_t* out) {
    encodeImpact(r.impact, out);
    // The owner follows the 20-byte impact layout, so a targeted record is an impact record plus 4
    // bytes.
    writeInt32(out + 20, r.ownerId);
}

TargetedImpactRecord decodeTargetedImpact(const uint8_t* in) {
    TargetedImpactRecord r;
    r.impact = decodeImpact(in);
    r.ownerId = readInt32(in + 20);
    return r;
}

void encodeLocalPlayerStats(const LocalPlayerStats& r, uint8_t* out) {
    writeInt32(out, static_cast<int32_t>(r.marker));
    writeInt32(out + 4, r.arms);
    writeInt32(out + 8, r.crushes);
    writeInt32(out + 12, r.inits);
    writeInt32(out + 16, r.resets);
    writeInt32(out + 20, r.yForces);
    writeInt32(out + 24, static_cast<int32_t>(r.frameRateWord));
    // Seven 4-byte words fill 28 bytes, and the 16 trailing bytes are copied as they are, for 44
    // in all.
    std::memcpy(out + 28, r.zero, sizeof r.zero);
}

LocalPlayerStats decodeLocalPlayerStats(const uint8_t* in) {
    LocalPlayerStats r;
    r.marker = static_cast<uint32_t>(readInt32(in));
    r.arms = readInt32(in + 4);
    r.crushes = readInt32(in + 8);
    r.inits = readInt32(in + 12);
    r.resets = readInt32(in + 16);
    r.yForces = readInt32(in + 20);
    r.frameRateWord = static_cast<uint32_t>(readInt32(in + 24));
    std::memcpy(r.zero, in + 28, sizeof r.zero);
    return r;
}

bool isRootPositionRecord(const uint8_t* record) {
    // The top 4 bits, where a chip record keeps dir, are masked off before the value is compared
    // with 512.
    return (static_cast<uint16_t>(readInt16(record)) & 0xFFF) >= rootRecordBase;
}

void encodeStatsMessage(const LocalPlayerStats& stats, StatsMessage& out) {
    writeMessageType(out.bytes, NetMessageType::playerStats);
    encodeLocalPlayerStats(stats, out.bytes + messageTypeBytes);
    // The 2 type bytes and 44 record bytes fill 46. The last two bytes are zeroed on every call,
    // so a reused buffer sends no leftovers.
    out.bytes[playerStatsMessageBytes - 2] = 0;
    out.bytes[playerStatsMessageBytes - 1] = 0;
}
