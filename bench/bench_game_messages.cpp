// What the game messages of one frame cost a player in a full session of 30:
// receiving a model state from each of the 29 others (a 512-chip model with
// its one root, or the worst case of 1,024 records, every chip its own
// root), a batch of 100 bullets, a batch of 100 impacts, a statistics notice
// and a chat line; and what sending one frame costs (the model state of the
// 512-chip mat, 100 bullets and 100 impacts).
//
// Counters: messages_per_second and bytes_per_second for the receiver.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/physics/generated_models.h"
#include "net/game_message_handler.h"
#include "net/net_hooks.h"
#include "net/game_records.h"
#include "net/game_senders.h"
#include "net/model_state_message.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"
#include "platform/net/peer_transport.h"

namespace {

// Sends go nowhere: the cost measured is the game's, not a network's.
class NullTransport final : public PeerTransport {
public:
    PeerResult start() override { return PeerResult::ok; }
    void stop() override {}
    PeerResult host(const PeerSessionSetup&, int) override { return PeerResult::ok; }
    PeerResult connect(const PeerSessionSetup&, const char*, int) override { return PeerResult::ok; }
    void cancelConnect() override {}
    // Each send only adds its size to bytes; DoNotOptimize keeps the payload pointer live, so the
    // caller's encoding work is not dropped as unused.
    void send(uint32_t, int, const void* data, int size) override {
        benchmark::DoNotOptimize(data);
        bytes += size;
    }
    // Nothing in this class pushes into the queue, so the session sees no peer events.
    PeerEventQueue& events() override { return queue; }
    void copySessionName(char* out, int capacity) override {
        // With a positive capacity, the session name comes back empty.
        if (capacity > 0) out[0] = '\0';
    }
    int hostAddresses(uint32_t*, int) override { return 0; }
    long long bytes = 0;
    PeerEventQueue queue;
};

// The transport, box and clock are declared before session, so they are built first and exist when
// their references are handed to the NetSession constructor.
struct Session {
    Session() : session(transport, box, clock) {
        session.createPeer();
        session.playerCount = 30;
        session.localPlayerId = 1;
        // The global netSession is pointed here, so the game's handlers and senders work through
        // this session of 30 players, local id 1.
        netSession = &session;
    }
    NullTransport transport;
    RecordingErrorBox box;
    FakeClock clock;
    NetSession session;
};

Session& theSession() {
    // The session is allocated once and never deleted, so the global netSession pointer stays
    // valid for every benchmark in the run.
    static Session* s = new Session;
    return *s;
}

PhysicsWorld& matWorld() {
    static PhysicsWorld* world = [] {
        auto* w = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        physicsWorld = w;
        generated_models::buildMat(*w);
        return w;
    }();
    return *world;
}

// Discards chat lines, so delivering the chat message costs its handling but prints nothing.
void quietChat(const char*, const char*) {}

std::vector<uint8_t> withType(NetMessageType type, int payload) {
    // The message is a 2-byte type header followed by a zeroed payload; a payload of 40 gives 42
    // bytes.
    std::vector<uint8_t> m(static_cast<size_t>(2 + payload), 0);
    writeMessageType(m.data(), type);
    return m;
}

void BM_ReceiveFrameOf29Peers(benchmark::State& state) {
    theSession();
    matWorld();
    netHooks.appendChat = quietChat;
    // The peers carry ids 2 to 30 and match remotePlayers slots 1 to 29, while slot 0 holds the
    // local player, id 1.
    PeerRecord peers[29];
    for (int k = 0; k < 29; ++k) {
        peers[k].playerId = static_cast<uint32_t>(k + 2);
        remotePlayers[k + 1].playerId = peers[k].playerId;
    }
    remotePlayers[0].playerId = 1;

    // The mat as it would arrive, or every chip a root of its own.
    const bool worstCase = state.range(0) != 0;
    std::vector<uint8_t> model(maxModelStateBytes);
    if (worstCase) {
        writeMessageType(model.data(), NetMessageType::modelState);
        // Each chip takes a 32-byte slot after the header: its root record at offset 0 and its
        // chip state at offset 16, with rootIndex i pointing at its own root.
        for (int i = 0; i < maxWorldChips; ++i) {
            RootPositionRecord root;
            root.index = static_cast<int16_t>(rootRecordBase + i);
            root.position = Vec3(static_cast<float>(i), 1, 2);
            encodeRootPosition(root, model.data() + 2 + 32 * i);
            ChipStateRecord chip;
            chip.rootIndex = i;
            encodeChipState(chip, model.data() + 2 + 32 * i + 16);
        }
    } else {
        // buildModelState returns the encoded length, and the vector is cut to it, so each
        // delivery carries only the mat's real bytes.
        model.resize(static_cast<size_t>(buildModelState(matWorld(), model.data())));
    }

    std::vector<uint8_t> shots = withType(NetMessageType::plainBullets, 100 * bulletRecordBytes);
    std::vector<uint8_t> impacts = withType(NetMessageType::plainImpacts, 100 * targetedImpactRecordBytes);
    for (int k = 0; k < 100; ++k) {
        BulletRecord b;
        b.startPosition = Vec3(static_cast<float>(k), 1, 0);
        b.velocity = Vec3(0, 0, 10);
        b.power = 250000.0f;
        b.range = 600.0f;
        encodeBullet(b, shots.data() + 2 + bulletRecordBytes * k);
        TargetedImpactRecord i;
        // Impact kinds alternate, 1 for even k and 2 for odd k.
        i.impact.kind = 1 + k % 2;
        i.impact.position = Vec3(static_cast<float>(k), 0, 0);
        i.impact.power = 2.5f;
        i.ownerId = 5;
        encodeTargetedImpact(i, impacts.data() + 2 + targetedImpactRecordBytes * k);
    }
    StatsMessage stats;
    encodeStatsMessage(localPlayerStats, stats);
    std::vector<uint8_t> chat = withType(NetMessageType::chatText, 40);
    // The 38 characters plus their terminator fill 39 of the 40 payload bytes; the last byte stays
    // zero.
    std::memcpy(chat.data() + 2, "a chat line of an ordinary length here", 39);

    const auto deliver = [](PeerRecord& from, const std::vector<uint8_t>& m) {
        handleGameMessage(&from, static_cast<int>(m.size()), m.data());
    };
    // Each frame delivers 33 messages: 29 model states, then one each of bullets, impacts, stats
    // and chat. That matches the 33.0 used for messages_per_second.
    for (auto _ : state) {
        for (PeerRecord& p : peers) deliver(p, model);
        deliver(peers[0], shots);
        deliver(peers[1], impacts);
        handleGameMessage(&peers[2], playerStatsMessageBytes, stats.bytes);
        deliver(peers[3], chat);
        benchmark::ClobberMemory();
    }
    const double perFrame = static_cast<double>(29 * model.size() + shots.size() + impacts.size() +
                                                playerStatsMessageBytes + chat.size());
    state.counters["messages_per_second"] =
        benchmark::Counter(33.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_second"] =
        benchmark::Counter(perFrame * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The chat hook is cleared again, so quietChat does not linger for later benchmarks.
    netHooks.appendChat = nullptr;
}
BENCHMARK(BM_ReceiveFrameOf29Peers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SendFrame(benchmark::State& state) {
    Session& s = theSession();
    matWorld();
    uint32_t now = 1000;
    for (auto _ : state) {
        // Each iteration queues 100 bullets and 100 impacts into the global pools, for the sender
        // to pick up.
        for (int k = 0; k < 100; ++k) {
            bullets.add(nullptr, Vec3(static_cast<float>(k), 1, 0), Vec3(0, 0, 10), 250000.0f, 0.5f, 600.0f, Vec3(),
                        -1);
            explosionParticles.spawnImpact(2, Vec3(static_cast<float>(k), 0, 0), Vec3(), Vec3(), 0.1f, 2.5f, 0.04f,
                                           Vec3(1, 1, 1), -1);
        }
        // sendReady is set before every call, not only once before the loop.
        sendReady = 1;
        now += 201;  // every frame a model state, bullets and impacts
        sendGameMessages(now);
    }
    // The byte total the transport accumulated is kept live, so the sends cannot be optimised
    // away.
    benchmark::DoNotOptimize(s.transport.bytes);
}
BENCHMARK(BM_SendFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
