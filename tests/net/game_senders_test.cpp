// The per-frame senders on a fake clock: what goes out on the first stepped
// frame, how bullets and impacts wait after a model state, batches of 100,
// silence without a step or a session, the message types the scenario
// switch picks, and the statistics notice.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/game_records.h"
#include "net/game_senders.h"
#include "physics/generated_models.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "recording_transport.h"

namespace {

using namespace generated_models;

// Drives sendGameMessages and sendStatsNotice frame by frame against a recording transport, on a
// fake clock given in milliseconds. SetUp swaps a new world with a core and one chip into the
// global physicsWorld, points netSession at the recording peer, and empties the bullet and impact
// pools before resetGameSenders. TearDown puts the world back and clears the same state, so no
// test sees another's shots or timers. frame marks a physics step by setting sendReady, calls the
// senders and returns each sent message's type in order. Here 21 and 22 are plain bullets and
// impacts, 11 and 12 their scenario forms, 0 the model state and 100 the stats notice.
class GameSendersTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedWorld = physicsWorld;
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
        physicsWorld = world.get();
        Chip* core = makeChip(*world, corePanel);
        // A core plus one chip gives a model state of one root record and two chip records, 2 + 16
        // × 3 bytes.
        attach(*world, core, north, plainChip);
        netSession = &peer.session;
        bullets.clear();
        explosionParticles.clear();
        resetGameSenders();
    }
    void TearDown() override {
        physicsWorld = savedWorld;
        netSession = nullptr;
        bullets.clear();
        explosionParticles.clear();
        resetGameSenders();
    }
    void fire(int count) {
        for (int k = 0; k < count; ++k)
            bullets.add(nullptr, Vec3(static_cast<float>(k), 1, 2), Vec3(0, 0, 3), 250000.0f, 0.5f, 600.0f,
                        Vec3(4, 5, 6), -1);
    }
    void explode(int kind, int owner) {
        explosionParticles.spawnImpact(kind, Vec3(7, 8, 9), Vec3(), Vec3(), 0.1f, 2.5f, 0.04f, Vec3(1, 1, 1), owner);
    }
    // One frame: a physics step ran (or not), then the senders at `ms`.
    std::vector<int> frame(uint32_t ms, bool stepped = true) {
        peer.transport.sent.clear();
        // sendReady is the step's mark: a frame that sends clears it, and one that sends nothing
        // leaves it set.
        if (stepped) sendReady = 1;
        sendGameMessages(ms);
        std::vector<int> types;
        for (const SentMessage& m : peer.transport.sent) types.push_back(m.type());
        return types;
    }
    const SentMessage& sent(int k) { return peer.transport.sent.at(static_cast<size_t>(k)); }

    PhysicsWorld* savedWorld = nullptr;
    std::unique_ptr<PhysicsWorld> world;
    RecordingSession peer;
};

TEST_F(GameSendersTest, TheFirstSteppedFrameSendsBulletsImpactsAndTheModelState) {
    fire(2);
    explode(2, 7);
    explode(0, 0);  // smoke: not an impact, not sent
    // Bullets, then impacts, then the model state, all on the first stepped frame.
    EXPECT_EQ(frame(1000), (std::vector<int>{21, 22, 0}));
    EXPECT_EQ(sendReady, 0);
    EXPECT_EQ(lastFullStateTime, 1000u);
    EXPECT_EQ(lastStateSendTime, 1000u);
    for (const SentMessage& m : peer.transport.sent) {
        EXPECT_EQ(m.target, allPlayersId);
        EXPECT_EQ(m.channel, gameChannel);
    }
    ASSERT_EQ(sent(0).bytes.size(), 2u + 2u * 52u);
    const BulletRecord b = decodeBullet(sent(0).bytes.data() + 2 + 52);
    EXPECT_EQ(b.startPosition.x, 1.0f);
    EXPECT_EQ(b.velocity.z, 3.0f);
    EXPECT_EQ(b.power, 250000.0f);
    EXPECT_EQ(b.range, 600.0f);
    EXPECT_EQ(b.puffPoint.y, 5.0f);
    ASSERT_EQ(sent(1).bytes.size(), 2u + 24u);
    const TargetedImpactRecord i = decodeTargetedImpact(sent(1).bytes.data() + 2);
    EXPECT_EQ(i.impact.kind, 2);
    EXPECT_EQ(i.impact.power, 2.5f) << "the life before the hit scaled it";
    EXPECT_EQ(i.ownerId, 7);
    EXPECT_EQ(sent(2).bytes.size(), 2u + 16u * 3u);
    // Sent bullets and impacts have their send counters cleared.
    for (int k = 0; k < bulletCapacity; ++k) EXPECT_EQ(bullets.items[k].sendCounter, 0);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(explosionParticles.items[k].sendCounter, 0);
    // Sent once: the next window sends no bullets, only the next model state.
    EXPECT_EQ(frame(1300), (std::vector<int>{0}));
}

TEST_F(GameSendersTest, BulletsFiredWithin66MsOfAModelStateWaitForTheNextSteppedFrameAfter) {
    EXPECT_EQ(frame(1000), (std::vector<int>{0}));
    fire(1);
    explode(1, 0);
    // A bullet and impact made after the model state at 1000 wait until more than 66 ms have
    // passed; 1067 is the first frame that sends them.
    EXPECT_TRUE(frame(1033).empty());
    EXPECT_TRUE(frame(1066).empty()) << "66 ms is not more than a third of the interval";
    EXPECT_EQ(frame(1067), (std::vector<int>{21, 22}));
    fire(1);
    EXPECT_TRUE(frame(1100, false).empty()) << "no step since the last send";
    // The same time, now stepped: the new bullet goes out.
    EXPECT_EQ(frame(1100), (std::vector<int>{21}));
    // 1201 brings the next model state and no bullets, none being pending.
    EXPECT_EQ(frame(1201), (std::vector<int>{0}));
}

TEST_F(GameSendersTest, AtMostOneHundredRecordsAMessageTheRestNextTime) {
    fire(150);
    for (int k = 0; k < 130; ++k) explode(k % 2 + 1, 0);
    // 100 bullets and 100 impacts go first, the bullets in pool order from x 0 to 99.
    EXPECT_EQ(frame(1000), (std::vector<int>{21, 22, 0}));
    ASSERT_EQ(sent(0).bytes.size(), 2u + 100u * 52u);
    EXPECT_EQ(decodeBullet(sent(0).bytes.data() + 2 + 99 * 52).startPosition.x, 99.0f) << "pool order";
    EXPECT_EQ(sent(1).bytes.size(), 2u + 100u * 24u);
    // The 50 bullets and 30 impacts left go at the next allowed frame, starting with x 100; it is
    // too early for another model state.
    EXPECT_EQ(frame(1067), (std::vector<int>{21, 22}));
    ASSERT_EQ(sent(0).bytes.size(), 2u + 50u * 52u);
    EXPECT_EQ(decodeBullet(sent(0).bytes.data() + 2).startPosition.x, 100.0f);
    EXPECT_EQ(sent(1).bytes.size(), 2u + 30u * 24u);
}

TEST_F(GameSendersTest, ASessionStartsWithoutTheShotsAndImpactsMadeBeforeIt) {
    fire(3);
    explode(0, -1);
    // resetGameSenders drops the bullets and impact made so far.
    resetGameSenders();
    EXPECT_EQ(frame(1000), (std::vector<int>{0})) << "only the model state";
}

TEST_F(GameSendersTest, NothingGoesOutWithoutAStepOrASession) {
    fire(3);
    EXPECT_TRUE(frame(1000, false).empty());
    // playerCount 0 means no session: nothing is sent and the marks stay.
    peer.session.playerCount = 0;
    EXPECT_TRUE(frame(1000).empty());
    EXPECT_EQ(sendReady, 1) << "a sender that does not send leaves the step's mark";
    EXPECT_EQ(bullets.items[0].sendCounter, 1) << "unsent bullets stay marked";
    netSession = nullptr;
    EXPECT_TRUE(frame(1000).empty());
    netSession = &peer.session;
    peer.session.playerCount = 1;  // alone in a session: still sends
    EXPECT_EQ(frame(1000), (std::vector<int>{21, 0}));
}

TEST_F(GameSendersTest, TheScenarioSwitchPicksTheMessageTypes) {
    world->scenarioInNetwork = 1;
    fire(1);
    explode(1, 5);
    // With scenarioInNetwork set the types are 11 and 12 and the impact is 20 bytes; clearing it
    // brings back 21 and 22.
    EXPECT_EQ(frame(1000), (std::vector<int>{11, 12, 0}));
    ASSERT_EQ(sent(1).bytes.size(), 2u + 20u) << "no shooter in a scenario impact";
    EXPECT_EQ(decodeImpact(sent(1).bytes.data() + 2).kind, 1);
    world->scenarioInNetwork = 0;
    fire(1);
    explode(2, 5);
    EXPECT_EQ(frame(1067), (std::vector<int>{21, 22}));
    EXPECT_EQ(sent(1).bytes.size(), 2u + 24u);
}

TEST_F(GameSendersTest, AStatsNoticeCountsAndGoesReliablyOnlyInASession) {
    localPlayerStats = LocalPlayerStats{};
    // A reset at frame rate 30 gives a frameRateWord of 30 in both halves.
    resetLocalPlayerStats(30);
    localPlayerStats.arms = 2;
    sendStatsNotice(StatsCounter::crushes);
    sendStatsNotice(StatsCounter::yForces);
    sendStatsNotice(StatsCounter::yForces);
    // Each notice bumps its counter and sends the whole stats message, so three notices give three
    // messages and the last shows crushes 1 and yForces 2.
    ASSERT_EQ(peer.transport.sent.size(), 3u);
    const SentMessage& last = sent(2);
    EXPECT_EQ(last.type(), 100);
    EXPECT_EQ(last.channel, textChannel);
    // 48 bytes: the two-byte type and 46 bytes of stats.
    ASSERT_EQ(last.bytes.size(), 48u);
    const LocalPlayerStats s = decodeLocalPlayerStats(last.bytes.data() + 2);
    EXPECT_EQ(s.marker, localPlayerStatsMarker);
    EXPECT_EQ(s.arms, 2);
    EXPECT_EQ(s.crushes, 1);
    EXPECT_EQ(s.yForces, 2);
    EXPECT_EQ(s.frameRateWord, (30u << 16) + 30u);

    peer.session.playerCount = 0;
    sendStatsNotice(StatsCounter::inits);
    EXPECT_EQ(peer.transport.sent.size(), 3u);
    EXPECT_EQ(localPlayerStats.inits, 0) << "counters change only in a session";

    // A reset to 15 zeroes the counters and puts 15 in the high half, while the low half keeps 30.
    resetLocalPlayerStats(15);
    EXPECT_EQ(localPlayerStats.crushes, 0);
    EXPECT_EQ(localPlayerStats.yForces, 0);
    EXPECT_EQ(localPlayerStats.arms, 2) << "arms follows the model, not Start";
    EXPECT_EQ(localPlayerStats.frameRateWord, (15u << 16) + 30u);
    // Restores the global so later tests start from zeros.
    localPlayerStats = LocalPlayerStats{};
}

}  // namespace
