// The seed corpus of the game-message fuzz target is made by the encoders:
// one input per message type, framed as the target reads it (a switch
// byte, then sender, 16-bit length and message). The committed files must be
// what the encoders give today; QV_WRITE_SEEDS=1 rewrites them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "net/game_records.h"
#include "net/model_state_message.h"
#include "physics/generated_models.h"
#include "physics/world.h"

namespace {

// Builds one framed input per game message type with the real encoders and compares each with the
// committed corpus file of the same name. makeSeeds starts each message from typeOnly's zeroed
// buffer with a two-byte type in front and lets an encoder fill the payload. framed then adds a
// four-byte header, and the result is stored under the seed's name. The test walks that list; with
// QV_WRITE_SEEDS set it first writes each file, then reads it back and compares, so a changed
// encoder fails until the corpus is rewritten.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Byte 0 is 4 for a scenario message and 0 otherwise, byte 1 the sender, and bytes 2 and 3 the
// length, low byte first: a 106-byte message gives 6A 00. Only the low 16 bits of size reach the
// header.
std::vector<uint8_t> framed(bool scenario, const uint8_t* message, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(4 + size));
    out[0] = scenario ? 4 : 0;
    out[1] = 0;  // the first sender
    out[2] = static_cast<uint8_t>(size & 0xFF);
    out[3] = static_cast<uint8_t>(size >> 8);
    std::memcpy(out.data() + 4, message, static_cast<size_t>(size));
    return out;
}

// The result is 2 + payload bytes, all zero but the type, so payload 16 gives 18 bytes and any
// field the caller leaves alone goes out as zero.
std::vector<uint8_t> typeOnly(NetMessageType type, int payload) {
    std::vector<uint8_t> m(static_cast<size_t>(2 + payload), 0);
    writeMessageType(m.data(), type);
    return m;
}

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    auto add = [&](const char* name, bool scenario, const std::vector<uint8_t>& m) {
        seeds.push_back({name, framed(scenario, m.data(), static_cast<int>(m.size()))});
    };

    add("model_gone", false, typeOnly(NetMessageType::modelGone, 0));

    // Detaching chip 3 of the car cuts part of the model off, so the state seed also holds that
    // part's root record.
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    generated_models::buildCar(world);
    world.detachChip(world.chips[3]);
    std::vector<uint8_t> state(maxModelStateBytes);
    // buildModelState returns how many bytes it wrote; the buffer starts at the largest size and
    // is cut down to that.
    state.resize(static_cast<size_t>(buildModelState(world, state.data())));
    add("model_state", false, state);

    const char text[] = "hello";
    // sizeof text is 6, so the terminating zero is part of the message.
    std::vector<uint8_t> chat = typeOnly(NetMessageType::chatText, sizeof text);
    std::memcpy(chat.data() + 2, text, sizeof text);
    add("chat_text", false, chat);

    const NetMessageType pings[] = {NetMessageType::pingRequest, NetMessageType::pingReply,
                                    NetMessageType::pingConfirm};
    const char* pingNames[] = {"ping_request", "ping_reply", "ping_confirm"};
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> m = typeOnly(pings[k], 16);
        // Ping k fills k + 1 of its four words: the request holds 1000, the reply 1000 and 1007,
        // the confirm 1000, 1007 and 1014.
        for (int t = 0; t <= k; ++t) writeInt32(m.data() + 2 + 4 * t, 1000 + 7 * t);
        add(pingNames[k], false, m);
    }

    std::vector<uint8_t> root = typeOnly(NetMessageType::rootPosition, 16);
    RootPositionRecord r;
    r.position = Vec3(1, 2, 3);
    encodeRootPosition(r, root.data() + 2);
    add("root_position", false, root);

    BulletRecord b;
    b.startPosition = Vec3(0, 0.5f, -10);
    b.velocity = Vec3(0, 0, 20);
    b.power = 250000.0f;
    b.splashSize = 0.5f;
    b.puffPoint = Vec3(0, 0, 600);
    b.range = 600.0f;
    // b is shared by both passes and x becomes 0.3 after the scenario pass's first bullet, so the
    // scenario seed holds bullets at x 0 and 0.3 and the plain seed two at 0.3; each bullet takes
    // 52 bytes.
    for (bool scenario : {true, false}) {
        std::vector<uint8_t> m =
            typeOnly(scenario ? NetMessageType::scenarioBullets : NetMessageType::plainBullets, 2 * 52);
        encodeBullet(b, m.data() + 2);
        b.startPosition.x = 0.3f;
        encodeBullet(b, m.data() + 2 + 52);
        add(scenario ? "scenario_bullets" : "plain_bullets", scenario, m);
    }

    TargetedImpactRecord i;
    i.impact.kind = 1;
    i.impact.position = Vec3(0, 1, 0);
    i.impact.power = 2.5f;
    i.ownerId = 10;  // the fuzz target's local player
    // A scenario impact is 20 bytes with no owner; the plain one is 24, the owner id following the
    // impact.
    std::vector<uint8_t> scenarioImpacts = typeOnly(NetMessageType::scenarioImpacts, 20);
    encodeImpact(i.impact, scenarioImpacts.data() + 2);
    add("scenario_impacts", true, scenarioImpacts);
    std::vector<uint8_t> plainImpacts = typeOnly(NetMessageType::plainImpacts, 24);
    encodeTargetedImpact(i, plainImpacts.data() + 2);
    add("plain_impacts", false, plainImpacts);

    LocalPlayerStats stats;
    stats.crushes = 1;
    stats.inits = 2;
    stats.resets = 3;
    stats.yForces = 4;
    stats.frameRateWord = (30u << 16) + 30u;
    StatsMessage statsMessage;
    encodeStatsMessage(stats, statsMessage);
    // The stats message already starts with its own type, so it is copied whole instead of going
    // through typeOnly.
    add("player_stats", false,
        std::vector<uint8_t>(statsMessage.bytes, statsMessage.bytes + playerStatsMessageBytes));
    return seeds;
}

TEST(GameMessageSeeds, TheCommittedCorpusIsWhatTheEncodersMake) {
    const std::string dir = std::string(QV_FIXTURES) + "/../fuzz/corpus/net_game_message_fuzz/";
    const bool write = std::getenv("QV_WRITE_SEEDS") != nullptr;
    for (const Seed& seed : makeSeeds()) {
        SCOPED_TRACE(seed.name);
        if (write) {
            // Writing comes before the read, so in write mode the comparison also checks that the
            // file landed.
            std::ofstream(dir + seed.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        }
        std::ifstream in(dir + seed.name, std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(onDisk, seed.bytes);
    }
}

}  // namespace
