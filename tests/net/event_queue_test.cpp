// The queue between the network thread and the window thread: game data may
// fill it only up to the reserve, events about who is in the session always
// find room, unreliable data never takes the room of reliable data, nor one
// sender's data all of it, what comes out is what went in, in
// order, and the window thread is woken once per empty-to-waiting change.

#include <gtest/gtest.h>

#include <memory>

#include "platform/net/peer_event_queue.h"

namespace {

int wakes = 0;

// Offers `count` copies of one message received from `from` on `channel`;
// how many the queue took.
int pushReceived(PeerEventQueue& queue, PeerEvent& event, uint32_t from, int channel, int count) {
    event.kind = PeerEventKind::received;
    event.playerId = from;
    event.channel = static_cast<uint8_t>(channel);
    int accepted = 0;
    for (int i = 0; i < count; ++i) accepted += queue.push(event) ? 1 : 0;
    return accepted;
}

TEST(PeerEventQueue, DataStopsAtTheReserveAndControlAlwaysFits) {
    PeerEventQueue queue(8, 3);
    wakes = 0;
    queue.setWake([] { ++wakes; });
    auto event = std::make_unique<PeerEvent>();
    event->kind = PeerEventKind::received;
    event->size = 3;
    int accepted = 0;
    for (int i = 0; i < 10; ++i) {
        event->playerId = static_cast<uint32_t>(100 + i);
        event->data[0] = static_cast<uint8_t>(i);
        accepted += queue.push(*event) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 5);
    EXPECT_EQ(queue.droppedData(), 5);
    event->kind = PeerEventKind::playerDestroyed;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.push(*event)) << "control event " << i;
    EXPECT_EQ(wakes, 1);

    auto out = std::make_unique<PeerEvent>();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.pop(*out));
        EXPECT_EQ(out->kind, PeerEventKind::received);
        EXPECT_EQ(out->playerId, static_cast<uint32_t>(100 + i));
        EXPECT_EQ(out->size, 3);
        EXPECT_EQ(out->data[0], i);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.pop(*out));
        EXPECT_EQ(out->kind, PeerEventKind::playerDestroyed);
    }
    EXPECT_FALSE(queue.pop(*out));

    // Emptied, the next event wakes again; a size out of range is clamped.
    event->kind = PeerEventKind::received;
    event->size = maxPeerPayload + 100;
    EXPECT_TRUE(queue.push(*event));
    EXPECT_EQ(wakes, 2);
    ASSERT_TRUE(queue.pop(*out));
    EXPECT_EQ(out->size, maxPeerPayload);
}

TEST(PeerEventQueue, UnreliableDataLeavesRoomForReliableData) {
    PeerEventQueue queue(12, 3, 4);
    auto event = std::make_unique<PeerEvent>();
    event->kind = PeerEventKind::received;
    auto pushOn = [&](int channel, int count) {
        int accepted = 0;
        event->channel = static_cast<uint8_t>(channel);
        for (int i = 0; i < count; ++i) {
            event->playerId = static_cast<uint32_t>(1 + i);
            accepted += queue.push(*event) ? 1 : 0;
        }
        return accepted;
    };
    // Model states pour in while the window thread is busy; then chat lines
    // of as many players.
    EXPECT_EQ(pushOn(gameChannel, 300), 5);
    EXPECT_EQ(pushOn(textChannel, 10), 4);
    event->kind = PeerEventKind::playerCreated;
    EXPECT_EQ(pushOn(controlChannel, 3), 3);
    EXPECT_EQ(queue.droppedData(), 295 + 6);

    auto out = std::make_unique<PeerEvent>();
    int channels[3] = {};
    while (queue.pop(*out)) ++channels[out->channel];
    EXPECT_EQ(channels[gameChannel], 5);
    EXPECT_EQ(channels[textChannel], 4);
    EXPECT_EQ(channels[controlChannel], 3);
}

TEST(PeerEventQueue, OneSendersReliableFloodLeavesOthersTheirShare) {
    // 36 slots for data, 28 of them for unreliable data; a sender's share of
    // the reliable room is 4, and past it its lines go to the unreliable
    // room, short of the quarter kept for each sender's first two.
    struct Case {
        const char* what;
        bool unreliableFirst;
    };
    for (const Case c : {Case{"the flood comes first", false}, Case{"model states come first", true}}) {
        SCOPED_TRACE(c.what);
        PeerEventQueue queue(40, 4, 8);
        auto event = std::make_unique<PeerEvent>();
        auto push = [&](uint32_t from, int channel, int count) { return pushReceived(queue, *event, from, channel, count); };
        if (c.unreliableFirst) push(9, gameChannel, 100);
        const int flood = push(7, textChannel, 100);
        if (!c.unreliableFirst) push(9, gameChannel, 100);
        EXPECT_LE(flood, 4 + 21);
        // Another player's model states still go in.
        EXPECT_EQ(push(8, gameChannel, 1), 1);
        int others = 0;
        for (uint32_t from = 1; from <= 6; ++from) others += push(from, textChannel, 1);
        EXPECT_EQ(others, 6) << "the flood took " << flood;

        // Taken out, the flood's lines give its room back.
        auto out = std::make_unique<PeerEvent>();
        while (queue.pop(*out)) {
        }
        EXPECT_EQ(push(7, textChannel, 100), 4 + 21);
        EXPECT_EQ(push(8, gameChannel, 1), 1);
    }
}

TEST(PeerEventQueue, OneSendersUnreliableFloodLeavesOthersRoomForTheirModelStates) {
    // 16 slots for unreliable data; a sender may hold a quarter of them.
    PeerEventQueue queue(28, 4, 8);
    auto event = std::make_unique<PeerEvent>();
    auto push = [&](uint32_t from, int count) { return pushReceived(queue, *event, from, gameChannel, count); };
    EXPECT_EQ(push(7, 1000), 4);
    for (uint32_t from = 1; from <= 3; ++from) EXPECT_EQ(push(from, 1), 1) << from;
    // Taken out, the flood's states give its room back, and the others keep
    // theirs.
    auto out = std::make_unique<PeerEvent>();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.pop(*out));
    EXPECT_EQ(push(7, 1000), 4);
    EXPECT_EQ(push(1, 1), 1);
    EXPECT_EQ(queue.count(), 4 + 4);
}

TEST(PeerEventQueue, FloodsUnderManyNamesLeaveAnotherSendersModelStatesTheirWay) {
    // The game's own sizes. Four names pour out model states, chat lines,
    // or both, between two frames; every honest player's state goes in each
    // time, and so does a chat line of one of them.
    struct Case {
        const char* what;
        bool states, lines;
    };
    for (const Case c : {Case{"model states", true, false}, Case{"chat lines", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        PeerEventQueue queue;
        auto event = std::make_unique<PeerEvent>();
        auto push = [&](uint32_t from, int channel, int count) { return pushReceived(queue, *event, from, channel, count); };
        auto out = std::make_unique<PeerEvent>();
        for (int frame = 0; frame < 3; ++frame) {
            for (uint32_t name = 100; name < 104; ++name) {
                if (c.lines) push(name, textChannel, 1000);
                if (c.states) push(name, gameChannel, 1000);
            }
            for (uint32_t honest = 1; honest <= 25; ++honest) EXPECT_EQ(push(honest, gameChannel, 1), 1) << honest;
            EXPECT_EQ(push(1, textChannel, 1), 1);
            // The frame takes what waits.
            for (int waiting = queue.count(); waiting > 0; --waiting) queue.pop(*out);
        }
    }
}

}  // namespace
