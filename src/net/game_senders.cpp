/*
 * Sends the local player's part of a session from the per-frame update. Bullets and explosion
 * particles with a nonzero sendCounter are batched into fixed buffers and cleared once written,
 * and every stateInterval a full model state goes out. sendReady and the two timestamps pace these
 * sends. The anonymous-namespace senders are reached only through sendGameMessages, which checks
 * the session first, so they use netSession without a null test.
 */
#include "net/game_senders.h"

#include <cstring>

#include "net/game_records.h"
#include "net/model_state_message.h"
#include "net/net_session.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

uint8_t sendReady = 0;
uint32_t lastStateSendTime = 0;
uint32_t lastFullStateTime = 0;

namespace {

// The send buffers live for the whole run: a frame allocates nothing.
BulletMessage bulletMessage;
ImpactMessage impactMessage;
TargetedImpactMessage targetedImpactMessage;
uint8_t modelStateMessage[maxModelStateBytes];

bool sessionRuns() { return netSession != nullptr && netSession->playerCount.load() > 0; }
// This chooses between the scenario and plain message types and record layouts.
bool scenarioSwitch() { return physicsWorld != nullptr && physicsWorld->scenarioInNetwork != 0; }

void sendBullets() {
    const bool scenario = scenarioSwitch();
    writeMessageType(bulletMessage.bytes, scenario ? NetMessageType::scenarioBullets : NetMessageType::plainBullets);
    int n = 0;
    // The whole pool is scanned in slot order and the scan stops after 100 records. Marked bullets
    // left over keep their counters and wait for a later call.
    for (int i = 0; i < bullets.capacity && n < maxRecordsPerMessage; ++i) {
        Bullet& b = bullets.items[i];
        if (b.sendCounter == 0) continue;
        BulletRecord r;
        r.startPosition = b.startPosition;
        r.velocity = b.velocity;
        r.power = b.power;
        r.splashSize = b.splashSize;
        r.puffPoint = b.puffPoint;
        r.range = b.range;
        encodeBullet(r, bulletMessage.bytes + messageTypeBytes + n * bulletRecordBytes);
        // The counter is cleared once the bullet is written, so each bullet goes out at most once.
        b.sendCounter = 0;
        ++n;
    }
    bulletMessage.size = messageTypeBytes + n * bulletRecordBytes;
    // An empty batch sends nothing, but size is still set to the bare 2-byte header.
    if (n > 0) netSession->sendToAll(bulletMessage.bytes, bulletMessage.size);
}

void sendImpacts() {
    const bool scenario = scenarioSwitch();
    uint8_t* out = scenario ? impactMessage.bytes : targetedImpactMessage.bytes;
    // Scenario impacts carry no owner and use 20-byte records; plain impacts add the owner, for 24
    // bytes.
    const int recordBytes = scenario ? impactRecordBytes : targetedImpactRecordBytes;
    writeMessageType(out, scenario ? NetMessageType::scenarioImpacts : NetMessageType::plainImpacts);
    int n = 0;
    for (int i = 0; i < explosionParticles.capacity && n < maxRecordsPerMessage; ++i) {
        Particle& p = explosionParticles.items[i];
        if (p.sendCounter == 0) continue;
        TargetedImpactRecord r;
        r.impact.kind = p.kind;
        r.impact.position = p.position;
        // The particle's initial life goes out as the impact's power.
        r.impact.power = p.initialLife;
        r.ownerId = p.ownerId;
        uint8_t* at = out + messageTypeBytes + n * recordBytes;
        if (scenario) {
            encodeImpact(r.impact, at);
        } else {
            encodeTargetedImpact(r, at);
        }
        p.sendCounter = 0;
        ++n;
    }
    const int size = messageTypeBytes + n * recordBytes;
    (scenario ? impactMessage.size : targetedImpactMessage.size) = size;
    if (n > 0) netSession->sendToAll(out, size);
}

void sendModelState() {
    if (physicsWorld == nullptr) return;
    // The size is 2 bytes plus 16 per chip and per root, at most maxModelStateBytes.
    const int size = buildModelState(*physicsWorld, modelStateMessage);
    netSession->sendToAll(modelStateMessage, size);
}

void sendRootPosition(uint32_t nowMs) {
    if (physicsWorld == nullptr || physicsWorld->chipCount <= 0 || physicsWorld->chips[0] == nullptr) return;
    uint8_t out[rootPositionMessageBytes];
    writeMessageType(out, NetMessageType::rootPosition);
    RootPositionRecord r;
    r.index = rootRecordBase;
    r.position = physicsWorld->chips[0]->position;
    encodeRootPosition(r, out + messageTypeBytes);
    netSession->sendToAll(out, rootPositionMessageBytes);
    lastStateSendTime = nowMs;
}

}  // namespace

void sendGameMessages(uint32_t nowMs) {
    if (!sessionRuns() || sendReady == 0) return;
    // Integer division: 200 / 3 gives 66, so bullets and impacts need more than 66 ms since the
    // last state or root send.
    const uint32_t thirdInterval = stateInterval / 3;
    // Unsigned subtraction keeps the elapsed time correct when the millisecond clock wraps past
    // zero.
    if (nowMs - lastStateSendTime > thirdInterval) {
        sendReady = 0;
        sendBullets();
    }
    if (nowMs - lastStateSendTime > thirdInterval) {
        sendReady = 0;
        sendImpacts();
    }
    if (nowMs - lastFullStateTime > stateInterval) {
        // Both timestamps move here, so later bullets and impacts wait 66 ms from now. In this
        // frame they were already checked above, so they can go out alongside this state.
        lastStateSendTime = nowMs;
        lastFullStateTime = nowMs;
        sendReady = 0;
        sendModelState();
    }
    // Root positions between model states: the bullet sender above clears
    // sendReady under the same condition, so this stays silent. Receivers
    // take the message all the same.
    if (nowMs - lastStateSendTime > thirdInterval && sendReady != 0) sendRootPosition(nowMs);
}

void sendStatsNotice(StatsCounter counter) {
    if (!sessionRuns()) return;
    switch (counter) {
    case StatsCounter::inits: ++localPlayerStats.inits; break;
    case StatsCounter::resets: ++localPlayerStats.resets; break;
    case StatsCounter::yForces: ++localPlayerStats.yForces; break;
    case StatsCounter::crushes: ++localPlayerStats.crushes; break;
    }
    StatsMessage message;
    encodeStatsMessage(localPlayerStats, message);
    netSession->sendToAll(message.bytes, playerStatsMessageBytes);
}

void resetLocalPlayerStats(int frameRateSetting) {
    localPlayerStats.marker = localPlayerStatsMarker;
    // A setting of 2 gives 0x0002001E: the setting in the high half and 30 in the low half.
    localPlayerStats.frameRateWord = (static_cast<uint32_t>(frameRateSetting) << 16) + 30u;
    localPlayerStats.crushes = 0;
    localPlayerStats.inits = 0;
    localPlayerStats.resets = 0;
    localPlayerStats.yForces = 0;
    std::memset(localPlayerStats.zero, 0, sizeof localPlayerStats.zero);
}

void resetGameSenders() {
    sendReady = 0;
    lastStateSendTime = 0;
    lastFullStateTime = 0;
    // Shots and impacts made before the session are no news to its players.
    for (int i = 0; i < bullets.capacity; ++i) bullets.items[i].sendCounter = 0;
    for (int i = 0; i < explosionParticles.capacity; ++i) explosionParticles.items[i].sendCounter = 0;
}
