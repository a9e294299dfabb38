// libFuzzer target for the game messages peers send each other. The input's
// first byte picks the scenario switch (bit 2); then come messages, each a
// byte of sender (0 and 1 hold slots, 2 holds none), a 16-bit little-endian
// length and the message's bytes, handed to handleGameMessage in turn.
//
// After each input: every snapshot length is 0 or 2 + 16 n and its records
// pass the model-state check, the players' ids are as they were, every pane
// line is a clean text, and one world step of a small model with live guns
// leaves every chip finite. The step takes any finite shot (a hit of the
// largest float power, even at point-blank range, leaves the chips finite),
// so the receiver bounds no shot; it bounds only an impact's power, whose
// doubled life would otherwise overflow.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../physics/generated_models.h"
#include "common/game_random.h"
#include "net/game_message_handler.h"
#include "net/net_hooks.h"
#include "net/game_records.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "platform/net/loopback_peer_transport.h"

namespace {

constexpr uint32_t senderIds[3] = {11, 12, 13};
constexpr uint32_t localId = 10;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkLine(const char* text) {
    const size_t n = std::strlen(text);
    check(n < 256);
    for (size_t i = 0; i < n; ++i) check(static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != 0x7F);
}
void eventLine(const char* text, int) { checkLine(text); }
void chatLine(const char* name, const char* text) {
    checkLine(name);
    checkLine(text);
}

int openTicks() { return 1000; }

struct Fixture {
    Fixture() : transport(network), session(transport, box, network) {
        session.createPeer();
        session.localPlayerId = localId;
        netSession = &session;
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        readTickCounter = openTicks;
        netHooks.appendChat = chatLine;
        netHooks.appendEventLog = eventLine;
    }
    LoopbackNetwork network;
    LoopbackPeerTransport transport;
    RecordingErrorBox box;
    NetSession session;
};

bool snapshotSound(const RemotePlayer& p) {
    if (p.snapshotLength == 0) return true;
    const int payload = p.snapshotLength - messageTypeBytes;
    return payload >= 0 && payload % chipStateRecordBytes == 0 && modelStatePayloadValid(p.snapshot, payload);
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size < 1) return 0;
    PhysicsWorld& world = *physicsWorld;
    world.removeAllChips();
    world.armChipCount = 0;
    generated_models::buildCar(world);
    world.scenarioInNetwork = (data[0] & 4) != 0 ? 1 : 0;
    bullets.clear();
    explosionParticles.clear();
    // Only the first three slots hold players; no message can reach the
    // others, and the checks below see that it did not.
    for (int i = 0; i < 3; ++i) {
        remotePlayers[i] = RemotePlayer{};
        previousRemotePlayers[i] = RemotePlayer{};
    }
    remotePlayers[0].playerId = localId;
    remotePlayers[1].playerId = senderIds[0];
    remotePlayers[2].playerId = senderIds[1];
    PeerRecord senders[3];
    for (int k = 0; k < 3; ++k) {
        senders[k].playerId = senderIds[k];
        std::snprintf(senders[k].name, sizeof senders[k].name, "Peer%d", k);
    }

    size_t at = 1;
    while (at + 3 <= size) {
        const int from = data[at] % 3;
        size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        if (length > size - at) length = size - at;
        fixture.session.eventArrivalMs = static_cast<uint32_t>(at);
        handleGameMessage(&senders[from], static_cast<int>(length), data + at);
        at += length;
    }

    for (int i = 0; i < remotePlayerSlots; ++i) {
        check(snapshotSound(remotePlayers[i]));
        check(snapshotSound(previousRemotePlayers[i]));
    }
    check(remotePlayers[0].playerId == localId && remotePlayers[1].playerId == senderIds[0] &&
          remotePlayers[2].playerId == senderIds[1]);
    for (int i = 3; i < remotePlayerSlots; ++i)
        check(remotePlayers[i].playerId == 0 && remotePlayers[i].snapshotLength == 0 &&
              previousRemotePlayers[i].snapshotLength == 0);

    gameSrand(0);
    world.step(false);
    for (int k = 0; k < world.chipCount; ++k) {
        const Chip& c = *world.chips[k];
        check(finite(c.position) && finite(c.velocity) && finite(c.angularVelocity) && finite(c.momentum));
    }
    return 0;
}
