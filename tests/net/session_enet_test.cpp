// Sessions over real ENet sockets on the loopback interface, every peer in
// this one process with its own network thread, and a hostile peer that
// speaks the mesh's protocol by hand. Waits are bounded: each polls for its
// condition and gives up after a few seconds.

#include <SDL.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_test_peers.h"
#include "platform/peer_control_message.h"

namespace {

// A port of its own for each test process, so parallel runs do not meet.
int testPort() { return 20000 + static_cast<int>(getpid() % 20000); }

constexpr uint32_t localhost = 0x0100007Fu;
constexpr uint32_t otherLocalhost = 0x0200007Fu;  // 127.0.0.2: another address of this machine

// A peer that is no game: its own ENet socket, on which the test writes the
// mesh's control messages by hand. It may join as any member does and then
// say what it likes, or open links and leave them unfinished.
class HostilePeer {
public:
    explicit HostilePeer(uint32_t ipv4 = ENET_HOST_ANY) {
        ENetAddress any;
        any.host = ipv4;
        any.port = 0;
        host_ = enet_host_create(&any, 64, peerChannelCount, 0, 0);
        ENetAddress bound{};
        if (host_ != nullptr) enet_socket_get_address(host_->socket, &bound);
        port = bound.port;
    }
    ~HostilePeer() {
        if (host_ != nullptr) enet_host_destroy(host_);
    }
    bool ready() const { return host_ != nullptr; }
    int dial(uint32_t ipv4, uint16_t toPort) {
        ENetAddress address;
        address.host = ipv4;
        address.port = toPort;
        ENetPeer* peer = enet_host_connect(host_, &address, peerChannelCount, 0);
        if (peer == nullptr) return -1;
        state_[peer - host_->peers] = LinkState::dialled;
        return static_cast<int>(peer - host_->peers);
    }
    void send(int link, const ControlMessage& message) {
        uint8_t bytes[maxControlBytes];
        const int size = encodeControlMessage(message, bytes);
        ENetPacket* packet = enet_packet_create(bytes, static_cast<size_t>(size), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(&host_->peers[link], controlChannel, packet) != 0) enet_packet_destroy(packet);
        enet_host_flush(host_);
    }
    void service() {
        ENetEvent event;
        while (enet_host_service(host_, &event, 0) > 0) {
            const auto link = event.peer - host_->peers;
            if (event.type == ENET_EVENT_TYPE_CONNECT) state_[link] = LinkState::up;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) state_[link] = LinkState::closed;
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            ControlMessage message;
            if (event.channelID == controlChannel &&
                parseControlMessage(event.packet->data, static_cast<int>(event.packet->dataLength), message) &&
                message.kind == ControlKind::welcome) {
                welcome = message;
                welcomed = true;
            }
            enet_packet_destroy(event.packet);
        }
    }
    bool up(int link) const { return state_[link] == LinkState::up; }
    bool closed(int link) const { return state_[link] == LinkState::closed; }
    int upCount() const {
        int count = 0;
        for (LinkState state : state_) count += state == LinkState::up;
        return count;
    }
    bool allClosed() const {
        for (LinkState state : state_)
            if (state == LinkState::dialled || state == LinkState::up) return false;
        return true;
    }
    // Everything sent has been received and acknowledged.
    bool allDelivered() const {
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer& peer = host_->peers[i];
            if (peer.state == ENET_PEER_STATE_CONNECTED &&
                (!enet_list_empty(&peer.sentReliableCommands) || !enet_list_empty(&peer.outgoingCommands)))
                return false;
        }
        return true;
    }

    uint16_t port = 0;
    bool welcomed = false;
    ControlMessage welcome;

private:
    enum class LinkState : uint8_t { none, dialled, up, closed };
    ENetHost* host_ = nullptr;
    LinkState state_[64] = {};
};

// Ports of this suite's newer tests, apart from the older ones' range.
constexpr int hostilePort = 41410;
constexpr int lockoutPort = 41420;
constexpr int stoppedMemberPort = 41430;  // to 41437
constexpr int programEndPort = 41450;

class EnetSession : public ::testing::Test {
protected:
    void TearDown() override {
        // The players leave while the hostile peer still answers, so that no
        // goodbye to it is waited for when they are destroyed.
        if (hostile == nullptr) return;
        for (auto& p : peers) p->session.recreatePeer();
        pumpUntil([&] { return hostile->allClosed(); }, 2000);
    }
    EnetPeer& add() {
        peers.push_back(std::make_unique<EnetPeer>());
        return *peers.back();
    }
    // Pumps every session (and services the hostile peer) until `done`
    // holds or `limitMs` pass.
    template <typename F>
    bool pumpUntil(F done, uint32_t limitMs = 5000) {
        const uint32_t start = peerClockMs();
        while (peerClockMs() - start < limitMs) {
            for (auto& p : peers) p->session.pumpEvents();
            if (hostile != nullptr) hostile->service();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A host on `port` and a member linked to it, peers 0 and 1.
    void hostAndMember(int port) {
        add().session.host("Quorvellans", "Host", port, applicationGuid);
        add().session.connect("127.0.0.1", "Member", port, applicationGuid);
        ASSERT_TRUE(pumpUntil([&] { return allHave(2); }));
    }
    bool allHave(int players) {
        for (auto& p : peers)
            if (p->session.playerCount.load() != players) return false;
        return true;
    }
    std::vector<uint32_t> roster(EnetPeer& p) {
        uint32_t ids[32];
        int n = p.session.enumPlayers(ids, 32);
        return std::vector<uint32_t>(ids, ids + n);
    }
    // The hostile peer joins the session hosted at `port` as a member does:
    // hello, the welcome, a link to every member and an introduction to all.
    // Fills `links` with its link to each player by id.
    void joinHostile(int port, std::vector<std::pair<uint32_t, int>>& links) {
        const int toHost = hostile->dial(localhost, static_cast<uint16_t>(port));
        ASSERT_TRUE(pumpUntil([&] { return hostile->up(toHost); }));
        ControlMessage hello;
        hello.kind = ControlKind::hello;
        std::memcpy(hello.gameId, applicationGuid, gameIdBytes);
        hello.port = hostile->port;
        std::strcpy(hello.name, "Z");
        hostile->send(toHost, hello);
        ASSERT_TRUE(pumpUntil([&] { return hostile->welcomed; }));
        const ControlMessage welcome = hostile->welcome;
        links.assign(1, {welcome.hostId, toHost});
        for (int i = 0; i < welcome.entryCount; ++i)
            if (welcome.entries[i].id != welcome.hostId)
                links.emplace_back(welcome.entries[i].id, hostile->dial(welcome.entries[i].ipv4, welcome.entries[i].port));
        ASSERT_TRUE(pumpUntil([&] {
            for (auto [id, link] : links)
                if (!hostile->up(link)) return false;
            return true;
        }));
        for (auto [id, link] : links) {
            ControlMessage intro;
            intro.kind = ControlKind::intro;
            std::memcpy(intro.gameId, applicationGuid, gameIdBytes);
            intro.id = welcome.id;
            intro.word = 0x1234u + id;
            hostile->send(link, intro);
        }
    }

    std::vector<std::unique_ptr<EnetPeer>> peers;
    std::unique_ptr<HostilePeer> hostile;
};

TEST_F(EnetSession, HostJoinChatLeaveAndTheHostMoves) {
    const int port = testPort();
    EnetPeer& h = add();
    h.session.host("Quorvellans", "Host", port, applicationGuid);
    ASSERT_EQ(h.box.shownCount, 0) << h.box.lastText;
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
    h.session.host("Quorvellans", "Host", testPort() + 4, applicationGuid);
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
    const int port = testPort() + 1;
    EnetPeer& h = add();
    h.session.maxPlayers = 2;
    h.session.host("Small", "Host", port, applicationGuid);
    ASSERT_EQ(h.box.shownCount, 0);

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
    third.session.host("Own", "Third", port + 3, applicationGuid);
    EXPECT_EQ(third.box.shownCount, 2) << third.box.lastText;
    EXPECT_TRUE(pumpUntil([&] { return third.session.playerCount.load() == 1; }));

    // A port nobody answers on: Esc ends the wait, and nothing is shown.
    static int asked = 0;
    asked = 0;
    EnetPeer& lonely = add();
    lonely.session.escapeHeld = [] { return ++asked > 20; };
    lonely.session.connect("127.0.0.1", "Lonely", testPort() + 2, applicationGuid);
    EXPECT_GT(asked, 20);
    EXPECT_EQ(lonely.box.shownCount, 0);
    EXPECT_EQ(lonely.session.connectHandle, 0u);
    EXPECT_EQ(lonely.session.playerCount.load(), 0);
    EXPECT_EQ(lonely.transport.boundPort(), 0) << "the socket is given back";
}

TEST_F(EnetSession, AHostileMemberCannotEndOrEvictAnyone) {
    EnetPeer& h = add();
    h.session.host("Quorvellans", "Host", hostilePort, applicationGuid);
    ASSERT_EQ(h.box.shownCount, 0) << h.box.lastText;
    for (const char* name : {"A", "B"}) {
        add().session.connect("127.0.0.1", name, hostilePort, applicationGuid);
        ASSERT_NE(peers.back()->session.localPlayerId, 0u) << name;
    }
    hostile = std::make_unique<HostilePeer>();
    ASSERT_TRUE(hostile->ready());
    std::vector<std::pair<uint32_t, int>> links;
    joinHostile(hostilePort, links);
    ASSERT_TRUE(pumpUntil([&] { return allHave(4); })) << "the hostile peer is a member like any other";

    const uint32_t host = h.session.localPlayerId;
    const uint32_t a = peers[1]->session.localPlayerId, b = peers[2]->session.localPlayerId;
    auto forge = [&](uint32_t to, ControlKind kind, uint32_t id) {
        ControlMessage m;
        m.kind = kind;
        m.id = id;
        m.hostId = host;
        m.word = 0x5EC0DE5EC0DE5EC0u;  // a guess
        for (auto [player, link] : links)
            if (player == to) hostile->send(link, m);
    };
    for (uint32_t victim : {host, a, b}) forge(victim, ControlKind::left, victim);
    forge(a, ControlKind::left, b);
    forge(b, ControlKind::left, host);
    forge(host, ControlKind::lost, a);
    forge(host, ControlKind::lost, b);
    // Each was taken in once the hostile peer holds its acknowledgement;
    // then a little while for whatever it would set going.
    ASSERT_TRUE(pumpUntil([&] { return hostile->allDelivered(); }));
    pumpUntil([] { return false; }, 300);
    for (auto& p : peers) {
        EXPECT_EQ(p->session.playerCount.load(), 4) << p->session.localPlayerId;
        EXPECT_EQ(roster(*p), roster(h));
        EXPECT_EQ(p->session.hostPlayerId, host);
    }
}

TEST_F(EnetSession, LinksFromOneAddressThatNeverFinishJoiningCannotLockTheSession) {
    EnetPeer& h = add();
    h.session.host("Quorvellans", "Host", lockoutPort, applicationGuid);
    ASSERT_EQ(h.box.shownCount, 0) << h.box.lastText;
    hostile = std::make_unique<HostilePeer>(otherLocalhost);
    ASSERT_TRUE(hostile->ready());
    // As many links as the host has room for, and a hello on each that
    // never goes on: the host keeps a few and closes the rest at once.
    std::vector<int> links;
    for (int i = 0; i < maxMeshLinks; ++i) links.push_back(hostile->dial(localhost, lockoutPort));
    ASSERT_TRUE(pumpUntil([&] {
        for (int link : links)
            if (!hostile->up(link) && !hostile->closed(link)) return false;
        return true;
    }));
    ControlMessage hello;
    hello.kind = ControlKind::hello;
    std::memcpy(hello.gameId, applicationGuid, gameIdBytes);
    hello.port = hostile->port;
    std::strcpy(hello.name, "ghost");
    for (int link : links)
        if (hostile->up(link)) hostile->send(link, hello);
    pumpUntil([] { return false; }, 300);
    EXPECT_LE(hostile->upCount(), maxPendingLinksPerAddress);

    // A player from another address gets in at once.
    EnetPeer& joiner = add();
    joiner.session.connect("127.0.0.1", "Real", lockoutPort, applicationGuid);
    EXPECT_EQ(joiner.box.shownCount, 0) << joiner.box.lastText;
    ASSERT_NE(joiner.session.localPlayerId, 0u);
    EXPECT_TRUE(pumpUntil([&] { return allHave(2); }));

    // The links kept are closed once a join would have completed.
    EXPECT_TRUE(pumpUntil([&] { return hostile->upCount() == 0; }, joinGraceMs + 5000));
    EXPECT_TRUE(allHave(2));
}

TEST_F(EnetSession, EndWithAStoppedMemberReturnsAtOnceAndItsGoodbyeStillLeaves) {
    struct Case {
        const char* what;
        bool hostAgainAtOnce;  // on the port whose socket is still saying goodbye
        bool endAnotherSoon;   // a session on another port, ended while that goodbye waits
    };
    const Case cases[] = {
        {"End", false, false},
        {"End, then Start at once", true, false},
        {"End, then Start and End again elsewhere", false, true},
    };
    int port = stoppedMemberPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers.clear();
        port += 2;
        ASSERT_NO_FATAL_FAILURE(hostAndMember(port));
        EnetPeer& h = *peers[0];
        EnetPeer& m = *peers[1];
        uint32_t endTookMs = 0;
        {
            // The member stops answering: its network thread waits on its
            // lock. A line to it waits for its acknowledgement, and the
            // goodbye after the line.
            std::lock_guard<std::recursive_mutex> stopped(m.session.lock);
            const uint8_t chat[] = {1, 0, 'b', 'y', 'e', 0};
            h.session.sendToAll(chat, sizeof chat);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const uint32_t before = peerClockMs();
            h.session.recreatePeer();  // End
            endTookMs = peerClockMs() - before;
            if (c.hostAgainAtOnce) h.session.host("Again", "Host", port, applicationGuid);
            if (c.endAnotherSoon) {
                h.session.host("Again", "Host", port + 1, applicationGuid);
                h.session.recreatePeer();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Far below the seconds a goodbye could be waited for.
        EXPECT_LT(endTookMs, 1000u) << "End waited for the stopped member";
        if (c.hostAgainAtOnce) {
            EXPECT_EQ(h.box.shownCount, 0) << h.box.lastText;
            EXPECT_TRUE(pumpUntil([&] { return h.session.playerCount.load() == 1; }));
            continue;
        }
        EXPECT_EQ(h.session.playerCount.load(), 0);
        // Going again, the member hears the goodbye, sooner than it would take
        // the host's silence for its end.
        EXPECT_TRUE(pumpUntil(
            [&] { return m.session.playerCount.load() == 1 && m.session.hostPlayerId == m.session.localPlayerId; },
            peerTimeoutMs / 2));
    }
}

TEST_F(EnetSession, AtTheProgramsEndAStoppedMemberHoldsNothingUp) {
    ASSERT_NO_FATAL_FAILURE(hostAndMember(programEndPort));
    EnetPeer& m = *peers[1];
    uint32_t endTookMs = 0;
    {
        std::lock_guard<std::recursive_mutex> stopped(m.session.lock);
        const uint32_t before = peerClockMs();
        peers.erase(peers.begin());  // the host's session and transport go, as at the program's end
        endTookMs = peerClockMs() - before;
    }
    // Far below the seconds a goodbye could be waited for.
    EXPECT_LT(endTookMs, 1000u);
}

}  // namespace
