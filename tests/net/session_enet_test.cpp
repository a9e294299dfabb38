// Sessions over real ENet sockets on the loopback interface, every peer in
// this one process with its own network thread. Waits are bounded: each
// polls for its condition and gives up after a few seconds.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "enet_test_peers.h"

namespace {

class EnetSession : public ::testing::Test {
protected:
    EnetPeer& add() {
        peers.push_back(std::make_unique<EnetPeer>());
        return *peers.back();
    }
    // Pumps every session until `done` holds or 5 s pass.
    template <typename F>
    bool pumpUntil(F done) {
        const uint32_t start = steadyClockMs();
        while (steadyClockMs() - start < 5000) {
            for (auto& p : peers) p->session.pumpEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<uint32_t> roster(EnetPeer& p) {
        uint32_t ids[32];
        int n = p.session.enumPlayers(ids, 32);
        return std::vector<uint32_t>(ids, ids + n);
    }
    std::vector<std::unique_ptr<EnetPeer>> peers;
};

TEST_F(EnetSession, HostJoinChatLeaveAndTheHostMoves) {
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    ASSERT_TRUE(pumpUntil([&] { return h.session.playerCount.load() == 1; }));

    std::vector<EnetPeer*> members;
    for (const char* name : {"Ann#FF8000", "Bob", "Cy"}) {
        EnetPeer& p = add();
        p.session.connect("127.0.0.1", name, port, applicationGuid);
        ASSERT_EQ(p.box.shownCount, 0) << name << ": " << p.box.lastText;
        ASSERT_NE(p.session.localPlayerId, 0u) << name;
        members.push_back(&p);
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (auto& p : peers)
            if (p->session.playerCount.load() != 4) return false;
        return true;
    }));
    for (auto& p : peers) {
        EXPECT_EQ(roster(*p), roster(h));
        EXPECT_EQ(p->session.hostPlayerId, h.session.localPlayerId);
        char name[128];
        p->session.getPeerName(members[0]->session.localPlayerId, name);
        EXPECT_STREQ(name, "Ann#FF8000");
        char session[256];
        p->session.getSessionName(session);
        EXPECT_STREQ(session, "Quorvellans");
    }
    char text[256], provider[16];
    members[1]->session.getHostAddressText(text, sizeof text, provider);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_STREQ(provider, "TCP/IP");

    // Chat lines reach everyone else, once and in order.
    static std::vector<std::string> heard;
    heard.clear();
    members[2]->session.onReceive = [](PeerRecord*, int size, const uint8_t* d) {
        if (size > 3 && d[0] == 1) heard.emplace_back(reinterpret_cast<const char*>(d + 2), size - 3);
        return 0;
    };
    std::vector<std::string> sent;
    for (int i = 0; i < 10; ++i) {
        std::string line = "hello " + std::to_string(i);
        std::vector<uint8_t> chat(line.size() + 3, 0);
        chat[0] = 1;
        std::copy(line.begin(), line.end(), chat.begin() + 2);
        members[0]->session.sendToAll(chat.data(), static_cast<int>(chat.size()));
        sent.push_back(line);
    }
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= sent.size(); }));
    EXPECT_EQ(heard, sent);

    // The host ends its session: the earliest joiner hosts for everyone.
    const uint32_t first = members[0]->session.localPlayerId;
    h.session.recreatePeer();
    EXPECT_EQ(h.session.playerCount.load(), 0);
    EXPECT_EQ(h.session.localPlayerId, 0u);
    ASSERT_TRUE(pumpUntil([&] {
        for (EnetPeer* p : members)
            if (p->session.playerCount.load() != 3 || p->session.hostPlayerId != first) return false;
        return true;
    }));
    for (EnetPeer* p : members) EXPECT_EQ(roster(*p), roster(*members[0]));
}

TEST_F(EnetSession, NewsFromTheNetworkWakesAWindowAsleepInItsWait) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EnetPeer& h = add();
    ASSERT_NE(hostOnTestPort(h.session, h.box, "Quorvellans", "Host"), 0) << h.box.lastText;
    const Uint32 wake = networkWakeEventType();
    SDL_Event event;
    bool woken = false;
    for (int i = 0; i < 2500 && !woken; ++i) {
        woken = SDL_PeepEvents(&event, 1, SDL_GETEVENT, wake, wake) == 1;
        if (!woken) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(woken);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(EnetSession, RefusalsAndWarnings) {
    EnetPeer& h = add();
    h.session.maxPlayers = 2;
    const int port = hostOnTestPort(h.session, h.box, "Small", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;

    EnetPeer& taken = add();
    taken.session.host("Other", "X", port, applicationGuid);
    EXPECT_EQ(taken.box.shownCount, 1);
    EXPECT_STREQ(taken.box.lastText, textHostFailed);
    taken.session.host("Other", "X", 0, applicationGuid);
    EXPECT_STREQ(taken.box.lastText, textPortFailed);

    EnetPeer& second = add();
    second.session.connect("127.0.0.1", "Second", port, applicationGuid);
    ASSERT_NE(second.session.localPlayerId, 0u) << second.box.lastText;

    EnetPeer& third = add();
    third.session.connect("127.0.0.1", "Third", port, applicationGuid);
    EXPECT_EQ(third.session.localPlayerId, 0u);
    EXPECT_EQ(third.box.shownCount, 1);
    EXPECT_STREQ(third.box.lastText, textSessionFull);
    EXPECT_STREQ(third.box.lastCaption, "Quorvellans Network");
    // Refused, it may Start again: the same answer, then a session of its own.
    third.session.connect("127.0.0.1", "Third", port, applicationGuid);
    EXPECT_EQ(third.box.shownCount, 2);
    EXPECT_STREQ(third.box.lastText, textSessionFull);
    EXPECT_NE(hostOnTestPort(third.session, third.box, "Own", "Third"), 0);
    EXPECT_EQ(third.box.shownCount, 2) << third.box.lastText;
    EXPECT_TRUE(pumpUntil([&] { return third.session.playerCount.load() == 1; }));

    // A port nobody answers on: Esc ends the wait, and nothing is shown.
    static int asked = 0;
    asked = 0;
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    EnetPeer& lonely = add();
    lonely.session.escapeHeld = [] { return ++asked > 20; };
    lonely.session.connect("127.0.0.1", "Lonely", silent.port(), applicationGuid);
    EXPECT_GT(asked, 20);
    EXPECT_EQ(lonely.box.shownCount, 0);
    EXPECT_EQ(lonely.session.connectHandle, 0u);
    EXPECT_EQ(lonely.session.playerCount.load(), 0);
    EXPECT_EQ(lonely.transport.boundPort(), 0) << "the socket is given back";
}

}  // namespace
