// The receiver: what each message does to the tables, the pools and the
// dialog's panes, pings between two real sessions, and every message a
// hostile peer can make that must change nothing at all.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "net/game_message_handler.h"
#include "net/net_hooks.h"
#include "net/game_records.h"
#include "net/remote_players.h"
#include "net_test_peers.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "recording_transport.h"

namespace {

// Slot 0 of the table and the session's local player id; an impact whose owner equals it is the
// only kind that writes an event line.
constexpr uint32_t localId = 1;
// Slot 1 holds this id, so every message received from `sender` lands in remotePlayers[1] and in
// nowhere else.
constexpr uint32_t senderId = 2;
// No table slot holds this id; every hostile case marked fromStranger is sent from this record and
// must change nothing.
constexpr uint32_t strangerId = 99;

// One line a pane hook was given; `session` is the global netSession at the moment of the call,
// which lets the ping test tell which side's handler wrote it.
struct PaneLine {
    std::string who;
    std::string text;
    NetSession* session;  // whose handler wrote it
};
std::vector<PaneLine> chatLines;
std::vector<PaneLine> eventLines;
// Has the signature of netHooks.appendChat and is installed in SetUp; TearDown clears the hook
// again.
void recordChat(const char* name, const char* text) { chatLines.push_back({name, text, netSession}); }
// Keeps the player id as text in `who`, so tests compare it with std::to_string(senderId).
void recordEvent(const char* text, int playerId) {
    eventLines.push_back({std::to_string(playerId), text, netSession});
}

// Message builders.
std::vector<uint8_t> message(NetMessageType type, int payloadBytes) {
    // Two bytes for the type word, then a zeroed payload; message(playerStats, 46) is 48 bytes
    // long.
    std::vector<uint8_t> m(static_cast<size_t>(2 + payloadBytes), 0);
    writeMessageType(m.data(), type);
    return m;
}
// Record n starts at 2 + 16 * n: root positions and chip states share the 16-byte width, so they
// can be mixed in one model state.
void putRoot(std::vector<uint8_t>& m, int record, int index, Vec3 p) {
    RootPositionRecord r;
    r.index = static_cast<int16_t>(index);
    r.position = p;
    encodeRootPosition(r, m.data() + 2 + 16 * record);
}
void putChip(std::vector<uint8_t>& m, int record, int root, int type) {
    ChipStateRecord r;
    r.rootIndex = root;
    r.type = type;
    encodeChipState(r, m.data() + 2 + 16 * record);
}
// A root and `chips` chip records.
std::vector<uint8_t> modelState(int chips, Vec3 at = Vec3(1, 2, 3)) {
    std::vector<uint8_t> m = message(NetMessageType::modelState, 16 * (chips + 1));
    putRoot(m, 0, 512, at);
    for (int k = 0; k < chips; ++k) putChip(m, k + 1, 0, 1);
    return m;
}
std::vector<uint8_t> bulletMessage(NetMessageType type, const std::vector<BulletRecord>& records) {
    // Bullet records are 52 bytes each, so one bullet makes a 54-byte message.
    std::vector<uint8_t> m = message(type, 52 * static_cast<int>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) encodeBullet(records[k], m.data() + 2 + 52 * k);
    return m;
}
// Every field is finite and non-negative; later tests spoil one field of a copy to see that record
// skipped or bounded.
BulletRecord plainBullet() {
    BulletRecord b;
    b.startPosition = Vec3(1, 2, 3);
    b.velocity = Vec3(0, 0, 5);
    b.power = 250000.0f;
    b.splashSize = 0.5f;
    b.puffPoint = Vec3(1, 0, 100);
    b.range = 500.0f;
    return b;
}
std::vector<uint8_t> impactMessage(bool targeted, const std::vector<TargetedImpactRecord>& records) {
    // Targeted records (24 bytes, with an owner) go out as plainImpacts; untargeted ones (20
    // bytes) go out as scenarioImpacts and lose their ownerId.
    const int each = targeted ? 24 : 20;
    std::vector<uint8_t> m =
        message(targeted ? NetMessageType::plainImpacts : NetMessageType::scenarioImpacts,
                each * static_cast<int>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
        if (targeted) {
            encodeTargetedImpact(records[k], m.data() + 2 + each * k);
        } else {
            encodeImpact(records[k].impact, m.data() + 2 + each * k);
        }
    }
    return m;
}
TargetedImpactRecord impact(int kind, int owner, float power = 2.0f) {
    TargetedImpactRecord r;
    r.impact.kind = kind;
    r.impact.position = Vec3(5, 6, 7);
    r.impact.power = power;
    r.ownerId = owner;
    return r;
}

// Everything a message may write: both tables and the two pools.
struct WorldCopy {
    // Raw bytes, compared byte for byte, so any write at all to the copied memory counts as a
    // change.
    std::vector<uint8_t> bytes;
    static void add(std::vector<uint8_t>& out, const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // Both tables whole, each pool's items up to its capacity, and each pool's writePosition, so
    // even a message that only moves a write position shows up.
    static WorldCopy take() {
        WorldCopy c;
        add(c.bytes, remotePlayers, sizeof remotePlayers);
        add(c.bytes, previousRemotePlayers, sizeof previousRemotePlayers);
        add(c.bytes, bullets.items, sizeof(Bullet) * static_cast<size_t>(bullets.capacity));
        add(c.bytes, &bullets.writePosition, sizeof bullets.writePosition);
        add(c.bytes, explosionParticles.items, sizeof(Particle) * static_cast<size_t>(explosionParticles.capacity));
        add(c.bytes, &explosionParticles.writePosition, sizeof explosionParticles.writePosition);
        return c;
    }
};

// Swaps in a fresh PhysicsWorld for the global one and puts the saved pointer back in TearDown, so
// no test sees another's world.
class GameMessageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedWorld = physicsWorld;
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        physicsWorld = world.get();
        for (int i = 0; i < remotePlayerSlots; ++i) {
            remotePlayers[i] = RemotePlayer{};
            previousRemotePlayers[i] = RemotePlayer{};
        }
        // The table names slot 1 "Bob", but the peer record is "Bob#FF0000"; the chat test expects
        // the latter, so chat lines take the sender's name from its record.
        remotePlayers[0].playerId = localId;
        remotePlayers[1].playerId = senderId;
        std::snprintf(remotePlayers[1].name, sizeof remotePlayers[1].name, "Bob");
        sender.playerId = senderId;
        std::snprintf(sender.name, sizeof sender.name, "Bob#FF0000");
        stranger.playerId = strangerId;
        // The hostile test checks peer.transport.sent, so the handler's replies are expected to go
        // out through this global session.
        netSession = &peer.session;
        peer.session.localPlayerId = localId;
        // The first model state's receiveTime is expected to be this 5000.
        peer.session.eventArrivalMs = 5000;
        bullets.clear();
        explosionParticles.clear();
        netHooks.appendChat = recordChat;
        netHooks.appendEventLog = recordEvent;
        chatLines.clear();
        eventLines.clear();
        // The impact test replays the game sequence from this seed to predict the receiver's
        // draws.
        receiverRandomState = 1;
    }
    void TearDown() override {
        physicsWorld = savedWorld;
        netSession = nullptr;
        netHooks.appendChat = nullptr;
        netHooks.appendEventLog = nullptr;
        bullets.clear();
        explosionParticles.clear();
        for (int i = 0; i < remotePlayerSlots; ++i) {
            remotePlayers[i] = RemotePlayer{};
            previousRemotePlayers[i] = RemotePlayer{};
        }
    }
    // Sends as `sender` unless another record is given.
    void receive(const std::vector<uint8_t>& m, PeerRecord* from = nullptr) {
        handleGameMessage(from != nullptr ? from : &sender, static_cast<int>(m.size()), m.data());
    }
    // Scans the whole capacity and counts items with energy above zero, so it does not depend on
    // writePosition.
    int liveBullets() {
        int n = 0;
        for (int k = 0; k < bullets.capacity; ++k) n += bullets.items[k].energy > 0.0f ? 1 : 0;
        return n;
    }
    int liveImpacts() {
        int n = 0;
        for (int k = 0; k < explosionParticles.capacity; ++k) n += explosionParticles.items[k].life > 0.0f ? 1 : 0;
        return n;
    }

    PhysicsWorld* savedWorld = nullptr;
    std::unique_ptr<PhysicsWorld> world;
    RecordingSession peer;
    PeerRecord sender;
    PeerRecord stranger;
};

// Switch 0 takes plain bullets and impacts, switch 1 takes scenario ones; the other pairing must
// leave every copied byte unchanged.
TEST_F(GameMessageHandlerTest, BulletsAndImpactsOfTheOtherSwitchSettingAreIgnoredBothWays) {
    struct Row {
        uint8_t ourSwitch;
        bool scenarioMessages;
        bool accepted;
    };
    const Row rows[] = {{0, false, true}, {0, true, false}, {1, true, true}, {1, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "switch " << int(row.ourSwitch) << " scenario " << row.scenarioMessages);
        bullets.clear();
        explosionParticles.clear();
        world->scenarioInNetwork = row.ourSwitch;
        const WorldCopy before = WorldCopy::take();
        receive(bulletMessage(row.scenarioMessages ? NetMessageType::scenarioBullets : NetMessageType::plainBullets,
                              {plainBullet()}));
        // Passing !scenarioMessages makes the impacts the same kind as the bullets: true gives
        // plainImpacts.
        receive(impactMessage(!row.scenarioMessages, {impact(2, 0)}));
        if (!row.accepted) {
            EXPECT_EQ(WorldCopy::take().bytes, before.bytes);
            continue;
        }
        ASSERT_EQ(liveBullets(), 1);
        const Bullet& b = bullets.items[0];
        EXPECT_EQ(b.ownerId, static_cast<int>(senderId));
        EXPECT_EQ(b.sendCounter, 0) << "a received shot is not sent on";
        EXPECT_EQ(b.firingChip, nullptr);
        EXPECT_EQ(b.position.z, 3.0f);
        EXPECT_EQ(b.range, 500.0f);
        EXPECT_EQ(b.puffPoint.z, 100.0f);
        ASSERT_EQ(liveImpacts(), 1);
        const Particle& p = explosionParticles.items[0];
        EXPECT_EQ(p.sendCounter, 0);
        EXPECT_EQ(p.kind, 2);
        // Owner is 0 in both kinds: the plain record was built with owner 0, and the scenario
        // record carries no owner.
        EXPECT_EQ(p.ownerId, 0);
        EXPECT_EQ(p.initialLife, 2.0f);
        EXPECT_EQ(p.decay, 0.04f);
    }
}

// Owners 7, local and 0: only the local owner's impact writes a line, "Crush" for kind 1 and "Hit"
// for any other kind.
TEST_F(GameMessageHandlerTest, OnlyTheImpactOfOurOwnShotWritesAnEventLine) {
    const uint32_t gameState = gameRandState();
    receive(impactMessage(true, {impact(2, 7), impact(1, static_cast<int>(localId)), impact(5, 0)}));
    EXPECT_EQ(liveImpacts(), 3);
    ASSERT_EQ(eventLines.size(), 1u);
    EXPECT_EQ(eventLines[0].text, "O >> Crush ");
    EXPECT_EQ(eventLines[0].who, std::to_string(senderId));
    EXPECT_EQ(explosionParticles.items[1].kind, 1);
    EXPECT_EQ(explosionParticles.items[2].kind, 2) << "any kind but 1 is a hit";
    receive(impactMessage(true, {impact(2, static_cast<int>(localId))}));
    ASSERT_EQ(eventLines.size(), 2u);
    EXPECT_EQ(eventLines[1].text, "O >> Hit ");
    // With the event hook null, the impact must still go into the pool.
    netHooks.appendEventLog = nullptr;
    receive(impactMessage(true, {impact(2, static_cast<int>(localId))}));
    EXPECT_EQ(liveImpacts(), 5) << "no pane, still an impact";

    // The sizes come from the receiver's own draws: the game's sequence has
    // not moved, the receiver's has moved twice per impact.
    EXPECT_EQ(gameRandState(), gameState);
    // Replay: from seed 1, the first impact's draws are taken mod 50 and mod 100; five impacts
    // made ten draws, so eight more reach the receiver's state.
    setGameRandState(1);
    const int first = gameRand() % 50;
    const int second = gameRand() % 100;
    for (int k = 0; k < 8; ++k) gameRand();
    EXPECT_EQ(receiverRandomState, gameRandState());
    // Puts the game sequence back so the replay leaves it where the test found it.
    setGameRandState(gameState);
    // With first = 0 and second = 0: s = 2 * 0.2 * 0.08 = 0.032, so size = 0.4 - 0.064 = 0.336.
    const float s = static_cast<float>(2.0f * (first * 0.005 + 0.2) * 0.08);
    EXPECT_FLOAT_EQ(explosionParticles.items[0].size, static_cast<float>(second) * s * 0.04f + 0.4f - 2.0f * s);
}

// The second state pushes the first, with its arrival time, into the previous table.
TEST_F(GameMessageHandlerTest, TwoModelStatesLeaveTheFirstInThePreviousTable) {
    const std::vector<uint8_t> first = modelState(2);
    const std::vector<uint8_t> second = modelState(3, Vec3(9, 9, 9));
    receive(first);
    // A different arrival time, so the two entries' receiveTime can be told apart.
    peer.session.eventArrivalMs = 5200;
    receive(second);
    const RemotePlayer& now = remotePlayers[1];
    const RemotePlayer& before = previousRemotePlayers[1];
    EXPECT_EQ(now.snapshotLength, static_cast<int>(second.size()));
    EXPECT_EQ(now.receiveTime, 5200u);
    // The snapshot holds the payload without the type word, while snapshotLength counts the whole
    // message, type word included.
    EXPECT_EQ(std::memcmp(now.snapshot, second.data() + 2, second.size() - 2), 0);
    EXPECT_EQ(before.snapshotLength, static_cast<int>(first.size()));
    EXPECT_EQ(before.receiveTime, 5000u);
    EXPECT_EQ(std::memcmp(before.snapshot, first.data() + 2, first.size() - 2), 0);
    EXPECT_EQ(before.playerId, senderId);
    EXPECT_EQ(remotePlayers[0].snapshotLength, 0) << "only the sender's slot";

    // A root position between states moves the first record only.
    std::vector<uint8_t> root = message(NetMessageType::rootPosition, 16);
    putRoot(root, 0, 512, Vec3(4, 4, 4));
    // Expected: the current first record (x 9) and rootPositions[0] (set to 8 here) are copied
    // into the previous entry before the new position is written, while the previous length and
    // later records stay the first state's.
    remotePlayers[1].rootPositions[0] = Vec3(8, 8, 8);
    receive(root);
    EXPECT_EQ(now.snapshotLength, static_cast<int>(second.size()));
    EXPECT_EQ(before.snapshotLength, static_cast<int>(first.size()));
    EXPECT_EQ(decodeRootPosition(now.snapshot).position.x, 4.0f);
    EXPECT_EQ(decodeRootPosition(before.snapshot).position.x, 9.0f);
    EXPECT_EQ(before.rootPositions[0].x, 8.0f);
    // Every record after the root is left as the second state had it.
    EXPECT_EQ(std::memcmp(now.snapshot + 16, second.data() + 18, second.size() - 18), 0);

    // modelGone with no payload empties both the current and the previous entry.
    receive(message(NetMessageType::modelGone, 0));
    EXPECT_EQ(now.snapshotLength, 0);
    EXPECT_EQ(before.snapshotLength, 0);
}

// Expects exactly 46 payload bytes, with int32 fields at message offsets 10, 14, 18 and 22; the
// word at offset 6 must be ignored.
TEST_F(GameMessageHandlerTest, PlayerStatsAreReadAtTheirOffsetsAndArmsAreNot) {
    std::vector<uint8_t> m = message(NetMessageType::playerStats, 46);
    // 77 at the arms offset, yet the table's arms (set to 1 below) must stay 1.
    writeInt32(m.data() + 6, 77);  // arms
    writeInt32(m.data() + 10, 3);
    writeInt32(m.data() + 14, 4);
    writeInt32(m.data() + 18, 5);
    writeInt32(m.data() + 22, 6);
    remotePlayers[1].arms = 1;
    receive(m);
    const RemotePlayer& p = remotePlayers[1];
    EXPECT_EQ(p.crushes, 3);
    EXPECT_EQ(p.inits, 4);
    EXPECT_EQ(p.resets, 5);
    EXPECT_EQ(p.yForces, 6);
    EXPECT_EQ(p.arms, 1);
}

TEST_F(GameMessageHandlerTest, ChatTextIsCleanedAndCutAndNeedsTheDialog) {
    struct Row {
        const char* what;
        std::string bytes;  // after the type word
        std::string shown;
    };
    // Expected: a NUL ends the text, without one every byte is used, each control byte becomes
    // '?', and 300 bytes are cut to 255; 254 'y' plus a two-byte UTF-8 character is 256 bytes, and
    // a cut at 255 would split the character, so it is dropped whole.
    const Row rows[] = {
        {"terminated", std::string("hello\0junk", 10), "hello"},
        {"unterminated", "to the end", "to the end"},
        {"control bytes", "a\tb\x1b" "c", "a?b?c"},
        {"long", std::string(300, 'x'), std::string(255, 'x')},
        {"cut on a character", std::string(254, 'y') + "\xC3\xA9", std::string(254, 'y')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        chatLines.clear();
        // The payload is exactly the row's bytes, with no terminator added.
        std::vector<uint8_t> m = message(NetMessageType::chatText, static_cast<int>(row.bytes.size()));
        std::memcpy(m.data() + 2, row.bytes.data(), row.bytes.size());
        receive(m);
        ASSERT_EQ(chatLines.size(), 1u);
        EXPECT_EQ(chatLines[0].who, "Bob#FF0000");
        EXPECT_EQ(chatLines[0].text, row.shown);
    }
    chatLines.clear();
    // With no chat hook, nothing is recorded and the call must not fail.
    netHooks.appendChat = nullptr;
    receive(message(NetMessageType::chatText, 3));
    EXPECT_TRUE(chatLines.empty());
}

// One row per check: each message is dropped whole and changes nothing.
struct HostileCase {
    // Doubles as the gtest name through the generator at INSTANTIATE, so it must be a valid test
    // name.
    const char* what;
    // A captureless lambda turned into a function pointer, so each run builds its message afresh.
    std::vector<uint8_t> (*make)();
    bool fromStranger;
};

// `bytes` counts the type word too: cut(modelState(1), 1) leaves half of it, and cut to 17 leaves
// a 15-byte payload.
std::vector<uint8_t> cut(std::vector<uint8_t> m, int bytes) {
    m.resize(static_cast<size_t>(bytes));
    return m;
}
// One extra zero byte, so the payload is no longer a whole number of records.
std::vector<uint8_t> withByte(std::vector<uint8_t> m) {
    m.push_back(0);
    return m;
}
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

const HostileCase hostileCases[] = {
    {"OneByte", [] { return cut(modelState(1), 1); }, false},
    {"ModelGoneWithPayload", [] { return withByte(message(NetMessageType::modelGone, 0)); }, false},
    {"ModelStatePartRecord", [] { return withByte(modelState(1)); }, false},
    {"ModelStateAboveTheSnapshot", [] {
         // 1,027 records, none of them at fault but their number.
         auto m = message(NetMessageType::modelState, 16 * 1027);
         // 1,027 records of 16 bytes, with indices cycling from 512 to 1023, so only their count
         // can reject the message.
         for (int k = 0; k < 1027; ++k) putRoot(m, k, 512 + k % 512, Vec3());
         return m;
     }, false},
    {"ModelStateRootIndex512", [] {
         auto m = modelState(1);
         // Index 1024 replaces the root's valid 512.
         putRoot(m, 0, 1024, Vec3());
         return m;
     }, false},
    {"ModelStateRootWithDirectionBits", [] {
         auto m = modelState(1);
         putRoot(m, 0, 0x1200, Vec3());
         return m;
     }, false},
    {"ModelStateOver512Chips", [] { return modelState(513); }, false},
    {"ModelStateNaNRoot", [] { return modelState(1, Vec3(0, nan, 0)); }, false},
    {"ModelStateInfiniteSecondRoot", [] {
         auto m = modelState(3);
         // Record 2 becomes a second root, index 513, at an infinite x; a bad value in a later
         // record must still drop the whole message.
         putRoot(m, 2, 513, Vec3(inf, 0, 0));
         return m;
     }, false},
    {"ModelStateFromAStranger", [] { return modelState(1); }, true},
    {"RootPositionBelow512", [] {
         auto m = message(NetMessageType::rootPosition, 16);
         putRoot(m, 0, 511, Vec3());
         return m;
     }, false},
    {"RootPositionAbove1023", [] {
         auto m = message(NetMessageType::rootPosition, 16);
         putRoot(m, 0, 1024, Vec3());
         return m;
     }, false},
    {"RootPositionNaN", [] {
         auto m = message(NetMessageType::rootPosition, 16);
         putRoot(m, 0, 512, Vec3(0, 0, nan));
         return m;
     }, false},
    {"RootPositionShort", [] { return cut(message(NetMessageType::rootPosition, 16), 17); }, false},
    {"BulletsNone", [] { return message(NetMessageType::plainBullets, 0); }, false},
    {"BulletsPartRecord", [] { return withByte(bulletMessage(NetMessageType::plainBullets, {plainBullet()})); },
     false},
    {"Bullets101", [] {
         // 101 bullets, each valid on its own, rejected for their number alone.
         return bulletMessage(NetMessageType::plainBullets, std::vector<BulletRecord>(101, plainBullet()));
     }, false},
    {"BulletsFromAStranger", [] { return bulletMessage(NetMessageType::plainBullets, {plainBullet()}); }, true},
    {"ImpactsNone", [] { return message(NetMessageType::plainImpacts, 0); }, false},
    {"ImpactsScenarioSizeAsPlain", [] { return message(NetMessageType::plainImpacts, 20); }, false},
    {"Impacts101", [] { return impactMessage(true, std::vector<TargetedImpactRecord>(101, impact(1, 1))); }, false},
    {"PlayerStatsShort", [] { return message(NetMessageType::playerStats, 45); }, false},
    {"PlayerStatsLong", [] { return message(NetMessageType::playerStats, 47); }, false},
    {"PlayerStatsFromAStranger", [] { return message(NetMessageType::playerStats, 46); }, true},
    {"PingRequestShort", [] { return message(NetMessageType::pingRequest, 15); }, false},
    {"PingConfirmLong", [] { return message(NetMessageType::pingConfirm, 17); }, false},
    {"ChatWithoutText", [] { return message(NetMessageType::chatText, 0); }, false},
    {"ChatFromAStranger", [] { return message(NetMessageType::chatText, 3); }, true},
    {"UnknownType", [] { return message(static_cast<NetMessageType>(5), 16); }, false},
};

class HostileMessage : public GameMessageHandlerTest, public ::testing::WithParamInterface<HostileCase> {};

// Makes gtest print a failing case by its name instead of its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// Fills both tables and both pools and moves the receiver's sequence, clears the panes and the
// sent list, then one hostile message must change none of them.
TEST_P(HostileMessage, LeavesTablesPoolsAndPanesAsTheyWere) {
    // Something in every place a message could write.
    receive(modelState(2));
    // A second state, so the previous table holds data too.
    receive(modelState(4));
    receive(bulletMessage(NetMessageType::plainBullets, {plainBullet()}));
    // Owner 1 is localId, so this writes an event line, which is cleared just below.
    receive(impactMessage(true, {impact(1, 1)}));
    chatLines.clear();
    eventLines.clear();
    peer.transport.sent.clear();
    const uint32_t random = receiverRandomState;
    const WorldCopy before = WorldCopy::take();
    const std::vector<uint8_t> m = GetParam().make();
    receive(m, GetParam().fromStranger ? &stranger : nullptr);
    EXPECT_TRUE(WorldCopy::take().bytes == before.bytes);
    EXPECT_TRUE(chatLines.empty());
    EXPECT_TRUE(eventLines.empty());
    EXPECT_TRUE(peer.transport.sent.empty());
    EXPECT_EQ(receiverRandomState, random);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileMessage, ::testing::ValuesIn(hostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.what; });

// Each record in the first two messages holds a non-finite value, so every record is skipped and
// nothing changes.
TEST_F(GameMessageHandlerTest, ABadRecordIsSkippedAndOutOfRangeValuesAreBounded) {
    BulletRecord badFloat = plainBullet();
    badFloat.range = nan;
    BulletRecord badPuff = plainBullet();
    badPuff.puffPoint.y = -inf;
    BulletRecord negative = plainBullet();
    negative.power = -5.0f;
    negative.splashSize = -1.0f;
    negative.range = -3.0f;
    BulletRecord huge = plainBullet();
    huge.power = 1.0e30f;
    const WorldCopy before = WorldCopy::take();
    receive(bulletMessage(NetMessageType::plainBullets, {badFloat, badPuff}));
    receive(impactMessage(true, {impact(1, 1, inf), impact(2, 1, nan)}));
    EXPECT_TRUE(WorldCopy::take().bytes == before.bytes) << "a skipped record adds nothing";

    // badFloat is skipped and takes no slot, so `negative` and `huge` land in items 0 and 1.
    receive(bulletMessage(NetMessageType::plainBullets, {badFloat, negative, huge}));
    ASSERT_EQ(liveBullets(), 2);
    EXPECT_EQ(bullets.items[0].power, 0.0f);
    EXPECT_EQ(bullets.items[0].splashSize, 0.0f);
    EXPECT_EQ(bullets.items[0].range, 0.0f);
    EXPECT_EQ(bullets.items[1].power, 1.0e30f) << "the step takes any finite push";
    // Power -4 gives initialLife 0; 1e30 is capped at maxReceivedImpactPower, which keeps life
    // finite.
    receive(impactMessage(true, {impact(1, 1, -4.0f), impact(1, 1, 1.0e30f)}));
    EXPECT_EQ(explosionParticles.items[0].initialLife, 0.0f);
    EXPECT_EQ(explosionParticles.items[1].initialLife, maxReceivedImpactPower);
    EXPECT_TRUE(std::isfinite(explosionParticles.items[1].life));
}

// Two real sessions on the loopback network: the joiner pings the host, and
// the four times end up in the host's chat pane, as the joiner's line.
TEST(GamePing, FourTimesReachThePingedSidesChat) {
    // Simulated sockets, where each message takes 7 ms to arrive.
    LoopbackNetwork network;
    network.delayMs = 7;
    LoopbackPeer host(network);
    LoopbackPeer joiner(network);
    // TEST without a fixture, so the table is cleared here and again at the end.
    for (int i = 0; i < remotePlayerSlots; ++i) remotePlayers[i] = RemotePlayer{};
    // Per millisecond: advance the network, then pump each side with netSession pointing at it, so
    // sends and a chat line's `session` follow the side being pumped.
    auto pump = [&](int ms) {
        for (int t = 0; t < ms; ++t) {
            network.advance(1);
            netSession = &host.session;
            host.session.pumpEvents();
            netSession = &joiner.session;
            joiner.session.pumpEvents();
        }
    };
    // Both sides run the same join, leave and message handlers as the game does.
    for (LoopbackPeer* p : {&host, &joiner}) {
        p->session.onPlayerJoined = handlePlayerJoined;
        p->session.onPlayerLeft = handlePlayerLeft;
        p->session.onReceive = handleGameMessage;
    }
    netSession = &host.session;
    host.session.host("Quorvellans", "Hostess", 2345, applicationGuid);
    pump(10);
    netSession = &joiner.session;
    // 50 ms is given for the join to finish, so that both sides count two players.
    joiner.session.connect("127.0.0.1", "Pinger#00FF00", 2345, applicationGuid);
    pump(50);
    ASSERT_EQ(host.session.playerCount.load(), 2);
    ASSERT_EQ(joiner.session.playerCount.load(), 2);

    chatLines.clear();
    netHooks.appendChat = recordChat;
    const int32_t t0 = static_cast<int32_t>(network.nowMs());
    // Type word plus a 16-byte payload, with t0 at offset 2 and the rest zero.
    uint8_t ping[18] = {};
    writeMessageType(ping, NetMessageType::pingRequest);
    writeInt32(ping + 2, t0);
    joiner.session.sendTo(joiner.session.hostPlayerId, ping, sizeof ping);
    // Three legs of 7 ms end 21 ms after t0, well inside the 40 ms pumped.
    pump(40);
    netHooks.appendChat = nullptr;
    // Clears the globals so later tests start without a hook or a session.
    netSession = nullptr;

    ASSERT_EQ(chatLines.size(), 1u);
    EXPECT_EQ(chatLines[0].session, &host.session) << "the pinged side shows the times";
    EXPECT_EQ(chatLines[0].who, "Pinger#00FF00");
    int t[4] = {};
    // The line must hold exactly four integers.
    ASSERT_EQ(std::sscanf(chatLines[0].text.c_str(), "%d %d %d %d", &t[0], &t[1], &t[2], &t[3]), 4);
    EXPECT_EQ(t[0], t0);
    // Each leg takes the network's delay; each time is when its message arrived.
    EXPECT_EQ(t[1] - t[0], 7);
    EXPECT_EQ(t[2] - t[1], 7);
    EXPECT_EQ(t[3] - t[2], 7);
    for (int i = 0; i < remotePlayerSlots; ++i) remotePlayers[i] = RemotePlayer{};
}

}  // namespace
