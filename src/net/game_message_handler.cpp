/*
 * Receives one peer message at a time. handleGameMessage maps the sender's player id to its first
 * remote-player slot, reads the type word and passes the bytes to one receiver per type, each of
 * which checks the size before it reads anything. The model-state and root-position receivers
 * share the current and previous snapshot tables, and they hold both lengths at 0 while they copy.
 * The impact receiver runs its random draws inside ReceiverDraws. The ping receivers bounce a
 * three-step exchange between two peers, and each step stamps the local arrival time.
 */
#include "net/game_message_handler.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/game_random.h"
#include "net/game_records.h"
#include "net/net_hooks.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "platform/net/peer_text.h"

// Only ReceiverDraws reads and writes this state, so it carries on from one impact record to the
// next and across messages.
uint32_t receiverRandomState = 1;

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float atLeastZero(float v) { return v < 0.0f ? 0.0f : v; }

// Id 0 is refused before the scan, so it can never match a slot that holds 0. When one id appears
// in several slots, the lowest slot wins.
int firstSlotOf(uint32_t playerId) {
    if (playerId == 0) return -1;
    for (int i = 0; i < remotePlayerSlots; ++i)
        if (remotePlayers[i].playerId == playerId) return i;
    return -1;
}

// Both helpers give 0 when there is no session, so a message handled then is stamped at time 0.
uint32_t now() { return netSession != nullptr ? netSession->eventArrivalMs : 0; }
uint32_t localId() { return netSession != nullptr ? netSession->localPlayerId : 0; }
bool scenarioSwitch() { return physicsWorld != nullptr && physicsWorld->scenarioInNetwork != 0; }

// n records of recordBytes after the type word, 1 <= n <= 100: else 0.
int batchCount(int size, int recordBytes) {
    const int payload = size - messageTypeBytes;
    if (payload <= 0 || payload % recordBytes != 0) return 0;
    const int n = payload / recordBytes;
    return n <= maxRecordsPerMessage ? n : 0;
}

// Draws from the receiver's own sequence: the pool's spawn draws through
// gameRand(), so the game's state steps aside while it runs. Everything
// here runs on the window thread, the only one that draws.
class ReceiverDraws {
public:
    ReceiverDraws() : saved_(gameRandState()) { setGameRandState(receiverRandomState); }
    // The state is read before the saved one is restored. The other order would store the game's
    // own state as the receiver's.
    ~ReceiverDraws() {
        receiverRandomState = gameRandState();
        setGameRandState(saved_);
    }
    ReceiverDraws(const ReceiverDraws&) = delete;
    ReceiverDraws& operator=(const ReceiverDraws&) = delete;

private:
    uint32_t saved_;
};

// Every slot holding the sender's id is cleared, unlike the other receivers, which use only the
// first slot.
void receiveModelGone(uint32_t sender) {
    for (int i = 0; i < remotePlayerSlots; ++i) {
        if (remotePlayers[i].playerId != sender) continue;
        remotePlayers[i].snapshotLength = 0;
        previousRemotePlayers[i].snapshotLength = 0;
    }
}

void receiveModelState(int slot, int size, const uint8_t* data) {
    const int payload = size - messageTypeBytes;
    // An empty payload passes these checks, and the snapshot is then kept with no records.
    if (payload % chipStateRecordBytes != 0 || payload > snapshotBytes) return;
    if (!modelStatePayloadValid(data + messageTypeBytes, payload)) return;
    RemotePlayer& current = remotePlayers[slot];
    RemotePlayer& previous = previousRemotePlayers[slot];
    // Both lengths read 0 while the snapshots change hands: a reader skips them.
    const int remembered = current.snapshotLength;
    current.snapshotLength = 0;
    previous.snapshotLength = 0;
    // The whole record moves, so previous's length stays 0 until it is set to the remembered value
    // below.
    previous = current;
    std::memcpy(current.snapshot, data + messageTypeBytes, static_cast<size_t>(payload));
    current.receiveTime = now();
    previous.snapshotLength = remembered;
    // The stored length is the whole message size, type word included.
    current.snapshotLength = size;
}

// Only the first record is replaced: previous takes the old one and current the new one. Both
// lengths go back to their old values afterwards, so no new snapshot is marked.
void receiveRootPosition(int slot, int size, const uint8_t* data) {
    if (size != rootPositionMessageBytes) return;
    const RootPositionRecord record = decodeRootPosition(data + messageTypeBytes);
    if (record.index < rootRecordBase || record.index >= rootRecordBase + maxWorldChips) return;
    if (!finite(record.position)) return;
    RemotePlayer& current = remotePlayers[slot];
    RemotePlayer& previous = previousRemotePlayers[slot];
    const int currentLength = current.snapshotLength;
    const int previousLength = previous.snapshotLength;
    current.snapshotLength = 0;
    previous.snapshotLength = 0;
    std::memcpy(previous.snapshot, current.snapshot, rootPositionRecordBytes);
    previous.rootPositions[0] = current.rootPositions[0];
    std::memcpy(current.snapshot, data + messageTypeBytes, rootPositionRecordBytes);
    current.snapshotLength = currentLength;
    previous.snapshotLength = previousLength;
}

// The sender's id is passed to the pool as the bullet's owner.
void receiveBullets(uint32_t sender, int size, const uint8_t* data) {
    const int n = batchCount(size, bulletRecordBytes);
    for (int k = 0; k < n; ++k) {
        BulletRecord r = decodeBullet(data + messageTypeBytes + k * bulletRecordBytes);
        if (!finite(r.startPosition) || !finite(r.velocity) || !finite(r.puffPoint) || !std::isfinite(r.power) ||
            !std::isfinite(r.splashSize) || !std::isfinite(r.range))
            continue;
        Bullet* b = bullets.add(nullptr, r.startPosition, r.velocity, atLeastZero(r.power),
                                atLeastZero(r.splashSize), atLeastZero(r.range), r.puffPoint,
                                static_cast<int>(sender));
        b->sendCounter = 0;
    }
}

void receiveImpacts(uint32_t sender, int size, const uint8_t* data, bool targeted) {
    const int recordBytes = targeted ? targetedImpactRecordBytes : impactRecordBytes;
    const int n = batchCount(size, recordBytes);
    if (n == 0) return;
    const uint32_t me = localId();
    const Vec3 white(1.0f, 1.0f, 1.0f);
    for (int k = 0; k < n; ++k) {
        const uint8_t* at = data + messageTypeBytes + k * recordBytes;
        const TargetedImpactRecord r =
            targeted ? decodeTargetedImpact(at) : TargetedImpactRecord{decodeImpact(at), 0};
        if (!finite(r.impact.position) || !std::isfinite(r.impact.power)) continue;
        const bool crush = r.impact.kind == 1;
        // Example: a power of 5000 is drawn as 1000, and a power of -3 is drawn as 0.
        const float power = std::fmin(atLeastZero(r.impact.power), maxReceivedImpactPower);
        Particle* p;
        {
            ReceiverDraws draws;
            const int draw = gameRand() % 50;
            // Example: a crush of power 100 with a draw of 10 gives 100 * (0.05 + 0.3) * 0.08 =
            // 2.8. A hit with the same draw gives 100 * 0.25 * 0.08 = 2.0.
            const float s = static_cast<float>(power * (draw * 0.005 + (crush ? 0.3 : 0.2)) * 0.08);
            p = explosionParticles.spawnImpact(crush ? 1 : 2, r.impact.position, Vec3(), Vec3(), s, power, 0.04f,
                                               white, 0);
        }
        p->sendCounter = 0;
        // The local player's shot struck the sender's model.
        if (targeted && me != 0 && static_cast<uint32_t>(r.ownerId) == me && netHooks.appendEventLog != nullptr)
            netHooks.appendEventLog(crush ? "O >> Crush " : "O >> Hit ", static_cast<int>(sender));
    }
}

void receivePlayerStats(int slot, int size, const uint8_t* data) {
    // The exact-size check keeps these fixed offsets inside the message.
    if (size != playerStatsMessageBytes) return;
    RemotePlayer& p = remotePlayers[slot];
    p.crushes = readInt32(data + 10);
    p.inits = readInt32(data + 14);
    p.resets = readInt32(data + 18);
    p.yForces = readInt32(data + 22);
}

void receiveChat(const PeerRecord& sender, int size, const uint8_t* data) {
    if (size < messageTypeBytes + 1 || netHooks.appendChat == nullptr) return;
    char text[256];
    // The length is passed in, so the text need not end in a zero byte.
    cleanPeerText(reinterpret_cast<const char*>(data + messageTypeBytes), size - messageTypeBytes, text,
                  sizeof text);
    netHooks.appendChat(sender.name, text);
}

void sendPing(uint32_t to, NetMessageType type, const int32_t* times, int count) {
    if (netSession == nullptr) return;
    // The buffer starts zeroed, so the time slots beyond count go out as 0.
    uint8_t out[pingMessageBytes] = {};
    writeMessageType(out, type);
    for (int k = 0; k < count; ++k) writeInt32(out + messageTypeBytes + 4 * k, times[k]);
    netSession->sendTo(to, out, pingMessageBytes);
}

// A request gets a reply carrying the asker's time and our arrival time. That reply gets a confirm
// with three times, and the confirm's receiver adds a fourth and shows all four as a chat line.
void receivePing(const PeerRecord& sender, int type, int size, const uint8_t* data) {
    if (size != pingMessageBytes || netHooks.appendChat == nullptr) return;
    int32_t times[4] = {readInt32(data + 2), readInt32(data + 6), readInt32(data + 10), 0};
    const auto t = static_cast<int32_t>(now());
    switch (static_cast<NetMessageType>(type)) {
    case NetMessageType::pingRequest:
        times[1] = t;
        sendPing(sender.playerId, NetMessageType::pingReply, times, 2);
        break;
    case NetMessageType::pingReply:
        times[2] = t;
        sendPing(sender.playerId, NetMessageType::pingConfirm, times, 3);
        break;
    default: {
        times[3] = t;
        char line[64];
        std::snprintf(line, sizeof line, "%d %d %d %d", times[0], times[1], times[2], times[3]);
        netHooks.appendChat(sender.name, line);
        break;
    }
    }
}

}  // namespace

bool modelStatePayloadValid(const uint8_t* payload, int bytes) {
    if (bytes < 0 || bytes % chipStateRecordBytes != 0 || bytes > snapshotBytes) return false;
    // Up to 29 peers send a thousand records each five times a second: the
    // test reads only the first word and, for a root, the exponents of its
    // three floats (all ones: infinite or NaN).
    const auto nonFinite = [](const uint8_t* f) { return (f[3] & 0x7F) == 0x7F && (f[2] & 0x80) != 0; };
    int chips = 0;
    for (int at = 0; at < bytes; at += chipStateRecordBytes) {
        const uint8_t* record = payload + at;
        const int word = record[0] | (record[1] << 8);
        // Only the low 12 bits decide between a chip and a root, since a chip's word may carry
        // bits above them.
        if ((word & 0xFFF) < rootRecordBase) {
            // Example: when maxWorldChips is 512, the 513th chip record fails the whole payload.
            if (++chips > maxWorldChips) return false;
            continue;
        }
        // The whole word, not only its low 12 bits: a root's record carries
        // no direction bits, and no reader need mask them off.
        if (word >= rootRecordBase + maxWorldChips) return false;
        if (nonFinite(record + 4) || nonFinite(record + 8) || nonFinite(record + 12)) return false;
    }
    return true;
}

int handleGameMessage(PeerRecord* record, int size, const uint8_t* data) {
    // The return value is 0 on every path, including a message that is dropped.
    if (record == nullptr || data == nullptr || size < messageTypeBytes) return 0;
    const int slot = firstSlotOf(record->playerId);
    // A sender without a remote-player slot is ignored whole.
    if (slot < 0) return 0;
    const int type = readMessageType(data);
    switch (static_cast<NetMessageType>(type)) {
    case NetMessageType::modelGone:
        // modelGone is accepted only with no payload after the type word.
        if (size == messageTypeBytes) receiveModelGone(record->playerId);
        break;
    case NetMessageType::modelState:
        receiveModelState(slot, size, data);
        break;
    case NetMessageType::rootPosition:
        receiveRootPosition(slot, size, data);
        break;
    case NetMessageType::scenarioBullets:
    case NetMessageType::plainBullets:
        // Scenario bullets count only while the world's scenario network switch is on, and plain
        // bullets only while it is off.
        if ((type == static_cast<int>(NetMessageType::scenarioBullets)) == scenarioSwitch())
            receiveBullets(record->playerId, size, data);
        break;
    case NetMessageType::scenarioImpacts:
    case NetMessageType::plainImpacts: {
        const bool scenario = type == static_cast<int>(NetMessageType::scenarioImpacts);
        // The plain impact type is the one whose records carry an owner id, so it alone is read as
        // targeted.
        if (scenario == scenarioSwitch()) receiveImpacts(record->playerId, size, data, !scenario);
        break;
    }
    case NetMessageType::playerStats:
        receivePlayerStats(slot, size, data);
        break;
    case NetMessageType::chatText:
        receiveChat(*record, size, data);
        break;
    case NetMessageType::pingRequest:
    case NetMessageType::pingReply:
    case NetMessageType::pingConfirm:
        receivePing(*record, type, size, data);
        break;
    default:
        break;
    }
    return 0;
}
