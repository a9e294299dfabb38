/*
 * Encodes and decodes control messages as a kind byte followed by a little-endian body. The
 * encoder writes through ByteWriter, which does no bounds checks, so the caller's buffer must be
 * large enough. The parser reads through ByteReader, whose first failure sticks; the parser checks
 * that failure and any leftover bytes once at the end. Then entriesValid checks every roster entry
 * together: ids, addresses and repeats.
 */
#include "platform/net/peer_control_message.h"

#include <cstring>

namespace {

// A bounds-checked reader over received bytes: every read past the end
// fails and leaves the reader failed, so a parse only checks once.
struct ByteReader {
    const uint8_t* data;
    int size;
    int at = 0;
    bool failed = false;

    bool take(int count) {
        // `size - at` is the number of bytes left. Comparing against it, not computing `at +
        // count`, cannot overflow. A negative count fails too.
        if (failed || count < 0 || size - at < count) {
            failed = true;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!take(1)) return 0;
        return data[at++];
    }
    uint16_t u16() {
        if (!take(2)) return 0;
        uint16_t v = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t u32() {
        if (!take(4)) return 0;
        uint32_t v = static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
                     (static_cast<uint32_t>(data[at + 2]) << 16) |
                     (static_cast<uint32_t>(data[at + 3]) << 24);
        at += 4;
        return v;
    }
    uint64_t u64() {
        // Low half first. The two reads are separate statements, so the order is fixed.
        const uint64_t low = u32();
        return low | (static_cast<uint64_t>(u32()) << 32);
    }
    void bytes(uint8_t* out, int count) {
        if (!take(count)) return;
        std::memcpy(out, data + at, static_cast<size_t>(count));
        at += count;
    }
    // A text of one length byte (at most `maxBytes`) and its bytes.
    void text(char* out, int capacity, int maxBytes) {
        int length = u8();
        // An overlong text fails the whole message. The take that follows then refuses as well, so
        // no bytes are read.
        if (length > maxBytes) failed = true;
        if (!take(length)) return;
        cleanPeerText(reinterpret_cast<const char*>(data + at), length, out, capacity);
        at += length;
    }
};

// Writes with no bounds checks; the size of `out` is the caller's promise.
struct ByteWriter {
    uint8_t* out;
    int at = 0;

    void u8(uint32_t v) { out[at++] = static_cast<uint8_t>(v); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void bytes(const uint8_t* data, int count) {
        std::memcpy(out + at, data, static_cast<size_t>(count));
        at += count;
    }
    void text(const char* text, int maxBytes) {
        char clean[sessionNameBytes + 1];
        int length = cleanPeerText(text, maxBytes + 1, clean, maxBytes + 1);
        // The length byte written is the cleaned text's length, so the reader's length check sees
        // the same count as the bytes that follow.
        u8(static_cast<uint32_t>(length));
        bytes(reinterpret_cast<const uint8_t*>(clean), length);
    }
};

void readEntry(ByteReader& in, RosterEntry& entry) {
    entry.id = in.u32();
    entry.ipv4 = in.u32();
    entry.port = in.u16();
    in.text(entry.name, sizeof entry.name, peerNameBytes);
}

void writeEntry(ByteWriter& out, const RosterEntry& entry) {
    out.u32(entry.id);
    out.u32(entry.ipv4);
    out.u16(entry.port);
    out.text(entry.name, peerNameBytes);
}

bool readRoster(ByteReader& in, ControlMessage& out) {
    int count = in.u8();
    if (count > maxMeshPlayers) return false;
    out.entryCount = count;
    for (int i = 0; i < count && !in.failed; ++i) {
        readEntry(in, out.entries[i]);
        // Only a welcome carries a token after each entry.
        if (out.kind == ControlKind::welcome) out.tokens[i] = in.u64();
    }
    return !in.failed;
}

bool entriesValid(const ControlMessage& message) {
    for (int i = 0; i < message.entryCount; ++i) {
        const RosterEntry& e = message.entries[i];
        if (!isPlayerId(e.id) || !isDialableAddress(e.ipv4, e.port)) return false;
        // Repeated ids are found by comparing each entry with every earlier one. For 30 entries
        // that is at most 435 comparisons.
        for (int k = 0; k < i; ++k)
            if (message.entries[k].id == e.id) return false;
    }
    return true;
}

bool inRoster(const ControlMessage& message, uint32_t id) {
    for (int i = 0; i < message.entryCount; ++i)
        if (message.entries[i].id == id) return true;
    return false;
}

}  // namespace

bool isDialableAddress(uint32_t ipv4, uint16_t port) {
    const uint32_t firstByte = ipv4 & 0xFF;  // network order: a of a.b.c.d
    if (port == 0 || ipv4 == 0 || ipv4 == 0xFFFFFFFFu) return false;
    if (firstByte == 0 || firstByte >= 224) return false;  // "this network", multicast, reserved
    return true;
}

int encodeControlMessage(const ControlMessage& m, uint8_t* out) {
    ByteWriter w{out};
    w.u8(static_cast<uint8_t>(m.kind));
    switch (m.kind) {
    case ControlKind::hello:
        w.bytes(m.gameId, gameIdBytes);
        w.u16(m.port);
        w.text(m.name, peerNameBytes);
        break;
    case ControlKind::welcome:
        // A welcome's layout is kind, id, hostId and session name, then the shared roster body:
        // count, then for each entry its id, address, port, name and token.
        w.u32(m.id);
        w.u32(m.hostId);
        w.text(m.sessionName, sessionNameBytes);
        [[fallthrough]];
    case ControlKind::roster:
        // A roster names its host before the count. A welcome has already written its hostId
        // above, so it skips this write.
        if (m.kind == ControlKind::roster) w.u32(m.hostId);
        {
            // The count is clamped into 0..maxMeshPlayers so it fits its byte and the entries
            // array.
            int count = m.entryCount < 0 ? 0 : (m.entryCount > maxMeshPlayers ? maxMeshPlayers : m.entryCount);
            w.u8(static_cast<uint32_t>(count));
            for (int i = 0; i < count; ++i) {
                writeEntry(w, m.entries[i]);
                if (m.kind == ControlKind::welcome) w.u64(m.tokens[i]);
            }
        }
        break;
    case ControlKind::refuse:
        w.u8(static_cast<uint8_t>(m.reason));
        break;
    case ControlKind::joined:
        writeEntry(w, m.entries[0]);
        w.u64(m.token);
        break;
    case ControlKind::intro:
        w.bytes(m.gameId, gameIdBytes);
        w.u32(m.id);
        w.u64(m.word);
        w.u64(m.token);
        break;
    case ControlKind::left:
        w.u32(m.id);
        w.u32(m.hostId);
        w.u64(m.word);
        break;
    case ControlKind::lost:
        w.u32(m.id);
        break;
    case ControlKind::hostQuery:
        break;
    }
    return w.at;
}

bool parseControlMessage(const uint8_t* data, int size, ControlMessage& out) {
    if (data == nullptr || size < 1) return false;
    ByteReader in{data, size};
    out.kind = static_cast<ControlKind>(in.u8());
    // Fields are reset so nothing from an earlier parse into the same `out` survives into this
    // one.
    out.entryCount = 0;
    out.port = 0;
    out.id = 0;
    out.hostId = 0;
    out.word = 0;
    out.token = 0;
    out.name[0] = '\0';
    out.sessionName[0] = '\0';
    switch (out.kind) {
    case ControlKind::hello:
        in.bytes(out.gameId, gameIdBytes);
        out.port = in.u16();
        in.text(out.name, sizeof out.name, peerNameBytes);
        // A joiner must give a port it can be dialled back on.
        if (out.port == 0) return false;
        break;
    case ControlKind::welcome:
        out.id = in.u32();
        out.hostId = in.u32();
        in.text(out.sessionName, sizeof out.sessionName, sessionNameBytes);
        if (!readRoster(in, out)) return false;
        // The new id must be a player id not yet in the roster, and the host must be in it.
        if (!isPlayerId(out.id) || !inRoster(out, out.hostId) || inRoster(out, out.id)) return false;
        // The roster and the joiner together fit in a session.
        if (out.entryCount >= maxMeshPlayers) return false;
        break;
    case ControlKind::roster:
        out.hostId = in.u32();
        if (!readRoster(in, out)) return false;
        if (!inRoster(out, out.hostId)) return false;
        break;
    case ControlKind::refuse: {
        uint8_t reason = in.u8();
        // Reasons are checked against the known values, so an unknown byte never becomes a
        // RefuseReason.
        if (reason != static_cast<uint8_t>(RefuseReason::full) &&
            reason != static_cast<uint8_t>(RefuseReason::otherGame))
            return false;
        out.reason = static_cast<RefuseReason>(reason);
        break;
    }
    case ControlKind::joined:
        readEntry(in, out.entries[0]);
        out.token = in.u64();
        // A count of 1 makes entriesValid check the joined entry's id and address.
        out.entryCount = 1;
        break;
    case ControlKind::intro:
        in.bytes(out.gameId, gameIdBytes);
        out.id = in.u32();
        out.word = in.u64();
        out.token = in.u64();
        if (!isPlayerId(out.id)) return false;
        break;
    case ControlKind::left:
        out.id = in.u32();
        out.hostId = in.u32();
        out.word = in.u64();
        if (!isPlayerId(out.id) || !isPlayerId(out.hostId)) return false;
        break;
    case ControlKind::lost:
        out.id = in.u32();
        if (!isPlayerId(out.id)) return false;
        break;
    case ControlKind::hostQuery:
        break;
    default:
        return false;
    }
    // Leftover bytes refuse the message just as missing ones do.
    if (in.failed || in.at != size) return false;
    return entriesValid(out);
}
