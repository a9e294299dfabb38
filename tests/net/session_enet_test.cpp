// Sessions over real ENet sockets on the loopback interface, every peer in
// this one process with its own network thread, and a hostile peer that
// speaks the mesh's protocol by hand. Waits are bounded: each polls for its
// condition and gives up after a few seconds.

#include <SDL.h>
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/game_message_handler.h"
#include "net/game_records.h"
#include "net/game_senders.h"
#include "net/remote_players.h"
#include "test_ports.h"
#include "platform/net/peer_control_message.h"

namespace {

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
        host_ = enet_host_create(&any, maxMeshLinks, peerChannelCount, 0, 0);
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
    // The first packet of a handshake, and nothing more ever: the other
    // side's answer is left unread.
    void knock(uint32_t ipv4, uint16_t toPort) {
        ENetAddress address;
        address.host = ipv4;
        address.port = toPort;
        if (enet_host_connect(host_, &address, peerChannelCount, 0) != nullptr) enet_host_flush(host_);
    }
    void send(int link, const ControlMessage& message) {
        uint8_t bytes[maxControlBytes];
        const int size = encodeControlMessage(message, bytes);
        ENetPacket* packet = enet_packet_create(bytes, static_cast<size_t>(size), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(&host_->peers[link], controlChannel, packet) != 0) enet_packet_destroy(packet);
        enet_host_flush(host_);
    }
    // Reliable data on a link that can never be handed on: the message
    // before it is never sent. `count` messages of `size` bytes.
    void sendBehindAGap(int link, int channel, int count, int size) {
        ++host_->peers[link].channels[channel].outgoingReliableSequenceNumber;
        std::vector<uint8_t> bytes(static_cast<size_t>(size), 1);
        for (int i = 0; i < count; ++i) {
            ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
            packet->freeCallback = [](ENetPacket* p) { acknowledgedBytes += p->dataLength; };
            if (enet_peer_send(&host_->peers[link], static_cast<enet_uint8>(channel), packet) != 0)
                enet_packet_destroy(packet);
        }
        enet_host_flush(host_);
    }
    // Bytes of the reliable messages sent so far whose every piece the other
    // side acknowledged (and so holds).
    static inline size_t acknowledgedBytes = 0;
    // Small game data on a link, as fast as it is called: unreliable, or
    // reliable on the chat channel.
    void sendGameData(int link, int count, bool reliable = false) {
        const uint8_t bytes[4] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            ENetPacket* packet = enet_packet_create(bytes, sizeof bytes, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (enet_peer_send(&host_->peers[link], reliable ? textChannel : gameChannel, packet) != 0)
                enet_packet_destroy(packet);
        }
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
                parseControlMessage(event.packet->data, static_cast<int>(event.packet->dataLength), message)) {
                if (message.kind == ControlKind::welcome) {
                    welcome = message;
                    welcomed = true;
                }
                if (message.kind == ControlKind::joined && onJoined) onJoined(message.entries[0].id);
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

    // Cuts a link at once: the other end sees it go.
    void cut(int link) {
        enet_peer_disconnect_now(&host_->peers[link], 0);
        state_[link] = LinkState::closed;
    }
    // Leaves at once, every link cut.
    void cutAll() {
        for (size_t i = 0; i < host_->peerCount; ++i)
            if (state_[i] == LinkState::up || state_[i] == LinkState::dialled) cut(static_cast<int>(i));
    }

    uint16_t port = 0;
    bool welcomed = false;
    ControlMessage welcome;
    // Called with the id of every joiner the host tells of.
    std::function<void(uint32_t)> onJoined;

private:
    enum class LinkState : uint8_t { none, dialled, up, closed };
    ENetHost* host_ = nullptr;
    LinkState state_[maxMeshLinks] = {};
};

// 127.0.a.b: one of the many addresses of this machine's loopback.
constexpr uint32_t loopbackAddress(int a, int b) { return 0x7Fu | (uint32_t(a) << 16) | (uint32_t(b) << 24); }

// The first packet of a handshake, again and again, each from the next of
// many addresses, as a flood whose source addresses are forged brings them:
// nothing that comes back is answered. It runs on a thread of its own until
// it is destroyed (or for a minute at most).
class KnockFlood {
public:
    KnockFlood(uint16_t port, int perSecond) : thread_([this, port, perSecond] { run(port, perSecond); }) {}
    ~KnockFlood() {
        stop_ = true;
        thread_.join();
    }

private:
    void run(uint16_t port, int perSecond) {
        constexpr int addressCount = 200;
        std::vector<ENetHost*> hosts;
        for (int i = 0; i < addressCount; ++i) {
            ENetAddress from;
            from.host = loopbackAddress(1, 1 + i);
            from.port = 0;
            if (ENetHost* h = enet_host_create(&from, 1, peerChannelCount, 0, 0)) hosts.push_back(h);
        }
        ENetAddress to;
        to.host = 0x0100007Fu;
        to.port = port;
        const auto start = std::chrono::steady_clock::now();
        for (size_t n = 0; !stop_ && !hosts.empty() && std::chrono::steady_clock::now() - start < std::chrono::minutes(1);
             ++n) {
            ENetHost* h = hosts[n % hosts.size()];
            if (ENetPeer* peer = enet_host_connect(h, &to, peerChannelCount, 0)) {
                enet_host_flush(h);
                enet_peer_reset(peer);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / perSecond));
        }
        for (ENetHost* h : hosts) enet_host_destroy(h);
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The tests' ports lie beside the system's passing range, on the side with
// more room, or there are none (and the tests say so) when neither side has
// room for their spread.
TEST(TestPorts, LieOutsideThePassingRange) {
    struct Case {
        int low, high;
        int first, count;
    };
    const Case cases[] = {
        {32768, 60999, 1024, 31744},  // Linux's usual range
        {1024, 40000, 40001, 25535},  // a range from the lowest port: above it
        {10000, 65000, 1024, 8976},
        {40000, 44000, 1024, 38976},
        {2000, 64000, 64001, 1535},   // too little room below
        {1024, 65535, 0, 0},          // the whole range: nothing left
        {1500, 64800, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "-" << c.high);
        const PortSpan span = testPortSpan(c.low, c.high);
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.count, c.count);
        for (long processId : {1L, 4321L, 4194303L})
            for (int n = 0; span.count > 0 && n < 500; ++n) {
                const int port = testPortCandidate(span, processId, n);
                ASSERT_TRUE(port >= 1024 && port <= 65535 && (port < c.low || port > c.high)) << port;
            }
    }
}

class EnetSession : public ::testing::Test {
protected:
    void TearDown() override { endAll(); }
    // The players leave while the hostile peers still answer, so that no
    // goodbye to them is waited for when they are destroyed; then all go.
    void endAll() {
        if (hostile != nullptr || !identities.empty()) {
            for (auto& p : peers) p->session.recreatePeer();
            pumpUntil(
                [&] {
                    for (auto& x : identities)
                        if (!x->allClosed()) return false;
                    return hostile == nullptr || hostile->allClosed();
                },
                2000);
        }
        peers.clear();
        identities.clear();
        hostile.reset();
    }
    // One more name the hostile player speaks under: a socket of its own at
    // `ipv4`.
    HostilePeer& addIdentity(uint32_t ipv4) {
        identities.push_back(std::make_unique<HostilePeer>(ipv4));
        EXPECT_TRUE(identities.back()->ready());
        return *identities.back();
    }
    static void sendLost(HostilePeer& from, int toHost, uint32_t id) {
        ControlMessage m;
        m.kind = ControlKind::lost;
        m.id = id;
        from.send(toHost, m);
    }
    EnetPeer& add() {
        peers.push_back(std::make_unique<EnetPeer>());
        return *peers.back();
    }
    // Pumps every session (and services the hostile peer) until `done`
    // holds or `limitMs` pass.
    template <typename F>
    bool pumpUntil(F done, uint32_t limitMs = 5000) {
        const uint32_t start = programClock().nowMs();
        while (programClock().nowMs() - start < limitMs) {
            for (auto& p : peers) p->session.pumpEvents();
            if (hostile != nullptr) hostile->service();
            for (auto& x : identities) x->service();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A host on a test port and a member linked to it, peers 0 and 1; the
    // port.
    int hostAndMember() {
        EnetPeer& h = add();
        const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
        EXPECT_NE(port, 0) << h.box.lastText;
        add().session.connect("127.0.0.1", "Member", port, applicationGuid);
        EXPECT_TRUE(pumpUntil([&] { return allHave(2); }));
        return allHave(2) ? port : 0;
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
    void joinHostile(int port, std::vector<std::pair<uint32_t, int>>& links) { joinAs(*hostile, port, links); }
    // One more hostile name, at `ipv4`, joined as above; its links in `links`.
    HostilePeer& addJoinedName(uint32_t ipv4, int port, std::vector<std::pair<uint32_t, int>>& links) {
        HostilePeer& x = addIdentity(ipv4);
        joinAs(x, port, links);
        return x;
    }
    // A host on a test port, peer 0, and a member under each of `names`
    // connected to it in turn, peers 1 on; fills `port`.
    void hostWith(std::initializer_list<const char*> names, int& port) {
        EnetPeer& h = add();
        port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
        ASSERT_NE(port, 0) << h.box.lastText;
        for (const char* name : names) {
            add().session.connect("127.0.0.1", name, port, applicationGuid);
            ASSERT_NE(peers.back()->session.localPlayerId, 0u) << name;
        }
    }
    // Once a member's dial wait is over, every player still counts
    // `players` and holds the host's roster.
    void expectEveryoneStaysPastTheDialWait(int players) {
        pumpUntil([] { return false; }, memberDialWaitMs + 1000);
        for (auto& p : peers) {
            EXPECT_EQ(p->session.playerCount.load(), players) << p->session.localPlayerId;
            EXPECT_EQ(roster(*p), roster(*peers[0]));
        }
    }
    void joinAs(HostilePeer& as, int port, std::vector<std::pair<uint32_t, int>>& links) {
        HostilePeer* const hostile = &as;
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
        uint64_t tokens[maxMeshPlayers] = {};  // by link, as the welcome gave them
        for (int i = 0; i < welcome.entryCount; ++i)
            if (welcome.entries[i].id != welcome.hostId) {
                links.emplace_back(welcome.entries[i].id, hostile->dial(welcome.entries[i].ipv4, welcome.entries[i].port));
                tokens[links.size() - 1] = welcome.tokens[i];
            }
        ASSERT_TRUE(pumpUntil([&] {
            for (auto [id, link] : links)
                if (!hostile->up(link)) return false;
            return true;
        }));
        for (size_t i = 0; i < links.size(); ++i) {
            ControlMessage intro;
            intro.kind = ControlKind::intro;
            std::memcpy(intro.gameId, applicationGuid, gameIdBytes);
            intro.id = welcome.id;
            intro.word = 0x1234u + links[i].first;
            intro.token = tokens[i];
            hostile->send(links[i].second, intro);
        }
    }

    std::vector<std::unique_ptr<EnetPeer>> peers;
    std::unique_ptr<HostilePeer> hostile;
    std::vector<std::unique_ptr<HostilePeer>> identities;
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

TEST_F(EnetSession, AHostileMemberCannotEndOrEvictAnyone) {
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(hostWith({"A", "B"}, port));
    EnetPeer& h = *peers[0];
    hostile = std::make_unique<HostilePeer>();
    ASSERT_TRUE(hostile->ready());
    std::vector<std::pair<uint32_t, int>> links;
    joinHostile(port, links);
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

TEST_F(EnetSession, ThreeHonestPeersJoinChatDriveAndEndWithEveryRosterWhole) {
    // The control of the hostile tests below: nobody is put out of a session
    // whose players all keep their links, however long it runs.
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(hostWith({"A", "B"}, port));
    EnetPeer& h = *peers[0];
    ASSERT_TRUE(pumpUntil([&] { return allHave(3); }));
    static int states[3], lines[3];
    for (int i = 0; i < 3; ++i) states[i] = lines[i] = 0;
    peers[0]->session.onReceive = [](PeerRecord*, int, const uint8_t* d) { return (d[0] == 0 ? ++states[0] : ++lines[0]), 0; };
    peers[1]->session.onReceive = [](PeerRecord*, int, const uint8_t* d) { return (d[0] == 0 ? ++states[1] : ++lines[1]), 0; };
    peers[2]->session.onReceive = [](PeerRecord*, int, const uint8_t* d) { return (d[0] == 0 ? ++states[2] : ++lines[2]), 0; };
    // Past every newcomer's dial wait: each drives (a model state five times
    // a second) and says a line now and then.
    const uint8_t state[2 + 32] = {};
    const uint8_t chat[] = {1, 0, 'h', 'i', 0};
    const uint32_t start = programClock().nowMs();
    int sent = 0;
    pumpUntil([&] {
        const int due = static_cast<int>((programClock().nowMs() - start) / 200);
        for (; sent < due; ++sent)
            for (auto& p : peers) {
                p->session.sendToAll(state, sizeof state);
                if (sent % 5 == 0) p->session.sendToAll(chat, sizeof chat);
            }
        return false;
    }, memberDialWaitMs + 1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(states[i], sent) << "player " << i << " heard the others drive";
        EXPECT_GT(lines[i], 0) << "player " << i;
    }
    ASSERT_TRUE(pumpUntil([&] { return allHave(3); }, 1000));
    for (auto& p : peers) EXPECT_EQ(roster(*p), roster(h));
    // They end one by one; the rest keep one roster.
    peers[2]->session.recreatePeer();
    EXPECT_TRUE(pumpUntil([&] { return h.session.playerCount.load() == 2 && peers[1]->session.playerCount.load() == 2; }));
    EXPECT_EQ(roster(*peers[1]), roster(h));
    h.session.recreatePeer();
    EXPECT_TRUE(pumpUntil([&] { return peers[1]->session.playerCount.load() == 1; }));
    EXPECT_EQ(peers[1]->session.hostPlayerId, peers[1]->session.localPlayerId);
}

TEST_F(EnetSession, HostileNamesCannotReportAPlayerOutWhoseLinkToTheHostStands) {
    // Two hostile names, from one address or from two, say the one honest
    // member lost, though their links to it stand: two of the three players
    // besides it, yet it stays, before it has had its dial wait and after.
    struct Case {
        const char* what;
        uint32_t first, second;
    };
    const Case cases[] = {
        {"two names from one address", otherLocalhost, otherLocalhost},
        {"two names from two addresses", localhost, otherLocalhost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        endAll();
        int port = 0;
        ASSERT_NO_FATAL_FAILURE(hostWith({"A"}, port));
        std::vector<std::pair<uint32_t, int>> links1, links2;
        HostilePeer& x1 = addJoinedName(c.first, port, links1);
        HostilePeer& x2 = addJoinedName(c.second, port, links2);
        ASSERT_TRUE(pumpUntil([&] { return allHave(4); }));
        for (size_t i = 1; i < peers.size(); ++i) {
            sendLost(x1, links1[0].second, peers[i]->session.localPlayerId);
            sendLost(x2, links2[0].second, peers[i]->session.localPlayerId);
        }
        ASSERT_TRUE(pumpUntil([&] { return x1.allDelivered() && x2.allDelivered(); }));
        expectEveryoneStaysPastTheDialWait(4);
    }
}

TEST_F(EnetSession, ANewcomerReportedAsSoonAsItIsAnnouncedStays) {
    // Two hostile names say a joiner lost the moment the host tells of it,
    // while it is still joining, and keep their links to it.
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(hostWith({}, port));
    std::vector<std::pair<uint32_t, int>> links1, links2;
    HostilePeer& x1 = addJoinedName(otherLocalhost, port, links1);
    HostilePeer& x2 = addJoinedName(otherLocalhost, port, links2);
    ASSERT_TRUE(pumpUntil([&] { return allHave(3); }));
    x1.onJoined = [&](uint32_t id) { sendLost(x1, links1[0].second, id); };
    x2.onJoined = [&](uint32_t id) { sendLost(x2, links2[0].second, id); };
    EnetPeer& n = add();
    {
        // The connect waits on this thread; the hostile names answer the
        // newcomer's dials (and say it lost) on another meanwhile.
        std::atomic<bool> connected{false};
        std::thread answering([&] {
            for (int i = 0; i < 10000 && !connected; ++i) {
                x1.service();
                x2.service();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        n.session.connect("127.0.0.1", "Newcomer", port, applicationGuid);
        connected = true;
        answering.join();
    }
    ASSERT_NE(n.session.localPlayerId, 0u) << n.box.lastText;
    ASSERT_TRUE(pumpUntil([&] { return allHave(4); }));
    expectEveryoneStaysPastTheDialWait(4);
}

TEST_F(EnetSession, ReportsOfANameGoneAreForgottenAndOfTwoWhoLostEachOtherTheLaterJoinerGoes) {
    // Name after name, more than a session holds, says A lost and leaves;
    // then one more comes, says the same and cuts its link to A. A and that
    // name cannot reach each other: the session ends that link by putting
    // out the later joiner, not A, as if the names gone had never spoken.
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(hostWith({"A", "B"}, port));
    EnetPeer& h = *peers[0];
    const uint32_t a = peers[1]->session.localPlayerId;
    std::vector<std::pair<uint32_t, int>> links1, links2;
    for (int n = 0; n < maxMeshPlayers; ++n) {
        HostilePeer& x1 = addJoinedName(otherLocalhost, port, links1);
        ASSERT_TRUE(pumpUntil([&] { return allHave(4); }));
        sendLost(x1, links1[0].second, a);
        ASSERT_TRUE(pumpUntil([&] { return x1.allDelivered(); }));
        x1.cutAll();
        ASSERT_TRUE(pumpUntil([&] { return allHave(3); }));
    }

    HostilePeer& x2 = addJoinedName(otherLocalhost, port, links2);
    ASSERT_TRUE(pumpUntil([&] { return allHave(4); }));
    const uint32_t second = x2.welcome.id;
    sendLost(x2, links2[0].second, a);
    for (auto [id, link] : links2)
        if (id == a) x2.cut(link);
    EXPECT_TRUE(pumpUntil([&] { return allHave(3); }, memberDialWaitMs + peerTimeoutMs));
    for (auto& p : peers) {
        const std::vector<uint32_t> ids = roster(*p);
        EXPECT_EQ(ids, roster(h));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), a), 1);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), second), 0);
    }
}

TEST_F(EnetSession, AnIntroductionUnderAnIdNobodyGaveSkewsNoOrder) {
    // A player leaves, freeing a small id; a stranger introduces itself to
    // the host and to B under the largest id there is. The next joiner, a
    // hostile name, still gets an id past B's (it would host after B), and
    // when it and B lose each other it goes, not B.
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(hostWith({"A", "B"}, port));
    EnetPeer& b = *peers[2];  // stays put while A's peer goes
    const uint32_t bId = b.session.localPlayerId;
    peers.erase(peers.begin() + 1);
    ASSERT_TRUE(pumpUntil([&] { return allHave(2); }));

    HostilePeer& stranger = addIdentity(otherLocalhost);
    const uint16_t bPort = b.transport.boundPort();
    const int toHost = stranger.dial(localhost, static_cast<uint16_t>(port));
    const int toB = stranger.dial(localhost, bPort);
    ASSERT_TRUE(pumpUntil([&] { return stranger.up(toHost) && stranger.up(toB); }));
    ControlMessage intro;
    intro.kind = ControlKind::intro;
    std::memcpy(intro.gameId, applicationGuid, gameIdBytes);
    intro.id = 0xFFFFFFFEu;
    intro.word = 77;
    stranger.send(toHost, intro);
    stranger.send(toB, intro);
    // The host has no joiner of its own to wait for: the liar's link goes
    // at once.
    EXPECT_TRUE(pumpUntil([&] { return stranger.closed(toHost); }, 1000));

    std::vector<std::pair<uint32_t, int>> links;
    HostilePeer& x = addJoinedName(otherLocalhost, port, links);
    ASSERT_TRUE(pumpUntil([&] { return allHave(3); }));
    const uint32_t xId = x.welcome.id;
    EXPECT_GT(xId, bId);
    sendLost(x, links[0].second, bId);
    for (auto [id, link] : links)
        if (id == bId) x.cut(link);
    EXPECT_TRUE(pumpUntil([&] { return allHave(2); }, memberDialWaitMs + peerTimeoutMs));
    for (auto& p : peers) {
        const std::vector<uint32_t> ids = roster(*p);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), bId), 1);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), xId), 0);
    }
}

TEST_F(EnetSession, LinksFromOneAddressThatNeverFinishJoiningCannotLockTheSession) {
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    hostile = std::make_unique<HostilePeer>(otherLocalhost);
    ASSERT_TRUE(hostile->ready());
    // As many links as the host has room for, and a hello on each that
    // never goes on: the host keeps a few and closes the rest at once.
    std::vector<int> links;
    for (int i = 0; i < maxMeshLinks; ++i) links.push_back(hostile->dial(localhost, static_cast<uint16_t>(port)));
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
    joiner.session.connect("127.0.0.1", "Real", port, applicationGuid);
    EXPECT_EQ(joiner.box.shownCount, 0) << joiner.box.lastText;
    ASSERT_NE(joiner.session.localPlayerId, 0u);
    EXPECT_TRUE(pumpUntil([&] { return allHave(2); }));

    // The links kept are closed once a join would have completed.
    EXPECT_TRUE(pumpUntil([&] { return hostile->upCount() == 0; }, joinGraceMs + 5000));
    EXPECT_TRUE(allHave(2));
}

TEST_F(EnetSession, HandshakesFromOneAddressThatNeverFinishCannotTakeEverySlot) {
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    hostile = std::make_unique<HostilePeer>(otherLocalhost);
    ASSERT_TRUE(hostile->ready());
    // As many handshakes as the host has slots, each one packet, none ever
    // answered.
    for (int i = 0; i < maxMeshLinks; ++i) hostile->knock(localhost, static_cast<uint16_t>(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    EnetPeer& joiner = add();
    joiner.session.connect("127.0.0.1", "Real", port, applicationGuid);
    EXPECT_EQ(joiner.box.shownCount, 0) << joiner.box.lastText;
    EXPECT_NE(joiner.session.localPlayerId, 0u);
    hostile.reset();
}

TEST_F(EnetSession, AFloodOfHandshakesFromManyAddressesLeavesRoomForAJoiner) {
    // About seventy first packets of a handshake a second, each from another
    // address, none ever finished, at the host or at a member: a real joiner
    // still gets in, linked to everyone.
    for (const bool atMember : {false, true}) {
        SCOPED_TRACE(atMember ? "at a member" : "at the host");
        endAll();
        EnetPeer& h = add();
        const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
        ASSERT_NE(port, 0) << h.box.lastText;
        EnetPeer& m = add();
        m.session.connect("127.0.0.1", "Member", port, applicationGuid);
        ASSERT_NE(m.session.localPlayerId, 0u);
        KnockFlood flood(atMember ? m.transport.boundPort() : static_cast<uint16_t>(port), 70);
        // Long enough for the flood to fill every slot a handshake could hold
        // for as long as a silent peer.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        EnetPeer& joiner = add();
        const uint32_t before = programClock().nowMs();
        joiner.session.connect("127.0.0.1", "Real", port, applicationGuid);
        const uint32_t tookMs = programClock().nowMs() - before;
        EXPECT_EQ(joiner.box.shownCount, 0) << joiner.box.lastText;
        ASSERT_NE(joiner.session.localPlayerId, 0u);
        EXPECT_EQ(joiner.session.playerCount.load(), 3) << "linked to every player";
        // Let in, not merely squeezed in when a slot held by the flood
        // happened to come free at the very end of its wait.
        EXPECT_LT(tookMs, connectWaitMs - 1000);
        EXPECT_TRUE(pumpUntil([&] { return allHave(3); }));
    }
}

TEST_F(EnetSession, AMembersLinksRunShortStrangersSilentLinksAreClosedSooner) {
    // Strangers from many addresses open links to a member, as many as each
    // address may hold, and say nothing: once its links run short, enough of
    // them to leave a quarter free are closed within a joiner's dial wait and
    // a hello's, well before a join could take, and a joiner still reaches
    // the member.
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    EnetPeer& m = add();
    m.session.connect("127.0.0.1", "Member", port, applicationGuid);
    ASSERT_NE(m.session.localPlayerId, 0u);
    std::vector<std::pair<HostilePeer*, int>> silent;
    for (int i = 0; i < 52; ++i) {
        HostilePeer& x = addIdentity(loopbackAddress(3, 1 + i));
        for (int k = 0; k < maxPendingLinksPerAddress; ++k) silent.emplace_back(&x, x.dial(localhost, m.transport.boundPort()));
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (auto [x, link] : silent)
            if (!x->up(link) && !x->closed(link)) return false;
        return true;
    }));
    EXPECT_TRUE(pumpUntil(
        [&] {
            int up = 0;
            for (auto [x, link] : silent) up += x->up(link);
            return up < maxMeshLinks - maxMeshLinks / 4;
        },
        (memberDialWaitMs + helloWaitMs + joinGraceMs) / 2));
    EnetPeer& joiner = add();
    joiner.session.connect("127.0.0.1", "Real", port, applicationGuid);
    ASSERT_NE(joiner.session.localPlayerId, 0u) << joiner.box.lastText;
    EXPECT_EQ(joiner.session.playerCount.load(), 3);
    EXPECT_TRUE(pumpUntil([&] { return allHave(3); }));
}

TEST_F(EnetSession, LinksFromManyAddressesThatNeverSayHelloAreClosedLongBeforeAJoinCouldTake) {
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    std::vector<std::pair<HostilePeer*, int>> silent;
    for (int i = 0; i < 40; ++i) {
        HostilePeer& x = addIdentity(loopbackAddress(2, 1 + i));
        silent.emplace_back(&x, x.dial(localhost, static_cast<uint16_t>(port)));
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (auto [x, link] : silent)
            if (!x->up(link) && !x->closed(link)) return false;
        return true;
    }));
    // Each is closed within a short wait for its hello, not held as long as
    // a joiner may take to complete.
    EXPECT_TRUE(pumpUntil(
        [&] {
            for (auto [x, link] : silent)
                if (!x->closed(link)) return false;
            return true;
        },
        joinGraceMs / 2));
    EnetPeer& joiner = add();
    joiner.session.connect("127.0.0.1", "Real", port, applicationGuid);
    ASSERT_NE(joiner.session.localPlayerId, 0u) << joiner.box.lastText;
    EXPECT_TRUE(pumpUntil([&] { return allHave(2); }));
}

TEST_F(EnetSession, AMembersFloodOfModelStatesLeavesAnotherPlayersStatesTheirWay) {
    // Hostile names pour out some 25,000 small messages a second between
    // them, model states or chat lines; A drives, a model state five times
    // a second. The host's window thread takes its events once a frame: A's
    // states still reach it, most of them.
    struct Case {
        const char* what;
        int names;
        bool reliable;
    };
    const Case cases[] = {
        {"model states from one name", 1, false},
        {"model states from four names", 4, false},
        {"chat lines from one name", 1, true},
        {"chat lines from four names", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        endAll();
        int port = 0;
        ASSERT_NO_FATAL_FAILURE(hostWith({"A"}, port));
        EnetPeer& h = *peers[0];
        EnetPeer& a = *peers[1];
        std::vector<std::pair<HostilePeer*, int>> floods;  // each name's link to the host
        for (int n = 0; n < c.names; ++n) {
            std::vector<std::pair<uint32_t, int>> links;
            HostilePeer& x = addJoinedName(otherLocalhost, port, links);
            ASSERT_TRUE(pumpUntil([&] { return allHave(3 + n); }));
            floods.emplace_back(&x, links[0].second);
        }
        static uint32_t fromA;
        static int statesFromA;
        fromA = a.session.localPlayerId;
        statesFromA = 0;
        h.session.onReceive = [](PeerRecord* r, int size, const uint8_t*) {
            if (r != nullptr && r->playerId == fromA && size == 34) ++statesFromA;
            return 0;
        };
        const uint8_t state[34] = {};
        int sent = 0;
        const uint32_t start = programClock().nowMs();
        uint32_t lastFrame = start, lastState = start;
        while (programClock().nowMs() - start < 4000) {
            const uint32_t now = programClock().nowMs();
            for (auto [x, link] : floods) {
                x->sendGameData(link, 50 / c.names, c.reliable);  // every 2 ms
                x->service();
            }
            if (now - lastState >= stateInterval) {
                lastState = now;
                a.session.sendToAll(state, sizeof state);
                ++sent;
            }
            if (now - lastFrame >= 33) {
                lastFrame = now;
                for (auto& p : peers) p->session.pumpEvents();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pumpUntil([] { return false; }, 200);
        // Two in three at least, on a slow build too (a socket this busy
        // loses some before the queue); held out, fewer than half came.
        EXPECT_GE(statesFromA * 3, sent * 2) << statesFromA << " of " << sent;
        EXPECT_TRUE(allHave(2 + c.names));
        h.session.onReceive = nullptr;
    }
}

TEST_F(EnetSession, AFloodUnderFourNamesLeavesAnotherPlayersModelOnTheHostsTableFresh) {
    // The host's session runs the game's own handlers. Four hostile names
    // pour out chat lines and model states; A drives, a model state five
    // times a second: A's slot takes most of them as they come.
    EnetPeer& h = add();
    for (int i = 0; i < remotePlayerSlots; ++i) remotePlayers[i] = previousRemotePlayers[i] = RemotePlayer{};
    netSession = &h.session;
    h.session.onPlayerJoined = handlePlayerJoined;
    h.session.onPlayerLeft = handlePlayerLeft;
    h.session.onReceive = handleGameMessage;
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    EnetPeer& a = add();
    a.session.connect("127.0.0.1", "A", port, applicationGuid);
    ASSERT_NE(a.session.localPlayerId, 0u);
    std::vector<std::pair<HostilePeer*, int>> floods;
    for (int n = 0; n < 4; ++n) {
        std::vector<std::pair<uint32_t, int>> links;
        HostilePeer& x = addJoinedName(otherLocalhost, port, links);
        ASSERT_TRUE(pumpUntil([&] { return allHave(3 + n); }));
        floods.emplace_back(&x, links[0].second);
    }
    int slotOfA = -1;
    for (int i = 0; i < remotePlayerSlots; ++i)
        if (remotePlayers[i].playerId == a.session.localPlayerId) slotOfA = i;
    ASSERT_GE(slotOfA, 0);

    uint8_t state[2 + 2 * chipStateRecordBytes] = {};
    writeMessageType(state, NetMessageType::modelState);
    RootPositionRecord root;
    root.index = 512;
    root.position = Vec3(1, 2, 3);
    encodeRootPosition(root, state + 2);
    ChipStateRecord chip;
    chip.rootIndex = 0;
    chip.type = 1;
    encodeChipState(chip, state + 2 + chipStateRecordBytes);
    int sent = 0, taken = 0;
    uint32_t lastTaken = remotePlayers[slotOfA].receiveTime;
    const uint32_t start = programClock().nowMs();
    uint32_t lastFrame = start, lastState = start;
    while (programClock().nowMs() - start < 4000) {
        const uint32_t now = programClock().nowMs();
        for (size_t n = 0; n < floods.size(); ++n) {
            floods[n].first->sendGameData(floods[n].second, 12, n % 2 == 0);
            floods[n].first->service();
        }
        if (now - lastState >= stateInterval) {
            lastState = now;
            a.session.sendToAll(state, sizeof state);
            ++sent;
        }
        if (now - lastFrame >= 33) {
            lastFrame = now;
            for (auto& p : peers) p->session.pumpEvents();
            if (remotePlayers[slotOfA].receiveTime != lastTaken) {
                lastTaken = remotePlayers[slotOfA].receiveTime;
                ++taken;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(taken * 3, sent * 2) << taken << " of " << sent;
    EXPECT_EQ(remotePlayers[slotOfA].snapshotLength, static_cast<int>(sizeof state));
    EXPECT_TRUE(allHave(6));
    endAll();
    netSession = nullptr;
    for (int i = 0; i < remotePlayerSlots; ++i) remotePlayers[i] = previousRemotePlayers[i] = RemotePlayer{};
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers.clear();
        const int port = hostAndMember();
        ASSERT_NE(port, 0);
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
            const uint32_t before = programClock().nowMs();
            const uint32_t roundsBefore = closingSocketRoundsOnThisThread();
            h.session.recreatePeer();  // End
            endTookMs = programClock().nowMs() - before;
            // Whatever the machine's load, End itself services no socket: the
            // goodbye leaves from the network thread.
            EXPECT_EQ(closingSocketRoundsOnThisThread(), roundsBefore);
            if (c.hostAgainAtOnce) h.session.host("Again", "Host", port, applicationGuid);
            if (c.endAnotherSoon) {
                EXPECT_NE(hostOnTestPort(h.session, h.box, "Again", "Host"), 0) << h.box.lastText;
                h.session.recreatePeer();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Far below the seconds a goodbye could be waited for, and loose
        // enough for a loaded machine under the sanitizers.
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

TEST_F(EnetSession, AtTheProgramsEndAStoppedMemberOrAHalfFinishedHandshakeHoldsNothingUp) {
    struct Case {
        const char* what;
        bool memberStops;
        bool strangerKnocks;  // one packet of a handshake, never answered
    };
    const Case cases[] = {
        {"a stopped member", true, false},
        {"a half-finished handshake", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers.clear();
        const int port = hostAndMember();
        ASSERT_NE(port, 0);
        EnetPeer& m = *peers[1];
        if (c.strangerKnocks) {
            hostile = std::make_unique<HostilePeer>();
            ASSERT_TRUE(hostile->ready());
            hostile->knock(localhost, static_cast<uint16_t>(port));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        uint32_t endTookMs = 0;
        {
            std::unique_lock<std::recursive_mutex> stopped(m.session.lock, std::defer_lock);
            if (c.memberStops) stopped.lock();
            const uint32_t before = programClock().nowMs();
            peers.erase(peers.begin());  // the host's session and transport go, as at the program's end
            endTookMs = programClock().nowMs() - before;
        }
        // Far below the seconds a goodbye could be waited for.
        EXPECT_LT(endTookMs, 1000u);
        hostile.reset();
    }
}

TEST_F(EnetSession, AtTheProgramsEndAPeerThatAnswersSlowlyHoldsItUpOnlyBriefly) {
    // Z acknowledges what the host sends only every 400 ms, then not at all
    // once the host's program ends: the end waits a short time for the
    // goodbye, not the round trips of so slow a peer.
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    hostile = std::make_unique<HostilePeer>(otherLocalhost);
    ASSERT_TRUE(hostile->ready());
    std::vector<std::pair<uint32_t, int>> links;
    joinHostile(port, links);
    ASSERT_TRUE(pumpUntil([&] { return allHave(2); }));
    const uint8_t chat[] = {1, 0, 'h', 'i', 0};
    for (int i = 0; i < 8; ++i) {
        h.session.sendToAll(chat, sizeof chat);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        hostile->service();
        h.session.pumpEvents();
    }
    h.session.sendToAll(chat, sizeof chat);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t before = programClock().nowMs();
    peers.clear();  // the host's session and transport go, as at the program's end
    const uint32_t endTookMs = programClock().nowMs() - before;
    // Well below the seconds such a peer's round trips would take, and
    // loose enough for a loaded machine under the sanitizers.
    EXPECT_LT(endTookMs, 2500u);
    hostile.reset();
}

TEST_F(EnetSession, AMemberThatHoldsBackOneMessageCannotMakeAPeerHoldMuchBehindIt) {
    // Z never sends one chat message and then sends on: whatever comes after
    // it waits at the host for the missing one. The host takes in little of
    // it and stops acknowledging the rest, and goes on with its session.
    EnetPeer& h = add();
    const int port = hostOnTestPort(h.session, h.box, "Quorvellans", "Host");
    ASSERT_NE(port, 0) << h.box.lastText;
    hostile = std::make_unique<HostilePeer>(otherLocalhost);
    ASSERT_TRUE(hostile->ready());
    std::vector<std::pair<uint32_t, int>> links;
    joinHostile(port, links);
    ASSERT_TRUE(pumpUntil([&] { return allHave(2); }));
    HostilePeer::acknowledgedBytes = 0;
    constexpr int count = 200, size = 16000;  // 3.2 MB
    hostile->sendBehindAGap(links[0].second, textChannel, count, size);
    pumpUntil([] { return false; }, 2000);
    EXPECT_LT(HostilePeer::acknowledgedBytes, 1000000u) << "of " << count * size;
    EnetPeer& joiner = add();
    joiner.session.connect("127.0.0.1", "Real", port, applicationGuid);
    ASSERT_NE(joiner.session.localPlayerId, 0u) << joiner.box.lastText;
    EXPECT_TRUE(pumpUntil([&] { return h.session.playerCount.load() >= 2 && joiner.session.playerCount.load() >= 2; }));
}

}  // namespace
