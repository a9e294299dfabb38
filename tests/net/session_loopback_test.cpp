// Whole sessions on the loopback double: hosting, joining, leaving, the host
// moving, refusals and every warning, with the player tables following.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/net_hooks.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "net_test_peers.h"

namespace {

constexpr int hostPort = 2345;

class LoopbackSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < remotePlayerSlots; ++i) {
            remotePlayers[i] = RemotePlayer{};
            previousRemotePlayers[i] = RemotePlayer{};
        }
        netHooks = NetHooks{};
        network.delayMs = 1;
    }
    void TearDown() override { netSession = nullptr; }

    LoopbackPeer& add(uint32_t ipv4 = 0x0100007Fu) {
        peers.push_back(std::make_unique<LoopbackPeer>(network, ipv4));
        return *peers.back();
    }
    // The peer whose tables the game keeps.
    void observe(LoopbackPeer& p) {
        netSession = &p.session;
        p.session.onPlayerJoined = handlePlayerJoined;
        p.session.onPlayerLeft = handlePlayerLeft;
        p.session.onSessionEnded = handleSessionEnded;
    }
    void settle(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            network.advance(10);
            for (auto& p : peers) p->session.pumpEvents();
        }
    }
    LoopbackPeer& hostPeer(const char* name = "Host") {
        LoopbackPeer& h = add();
        h.session.host("Quorvellans", name, hostPort, applicationGuid);
        settle(10);
        return h;
    }
    LoopbackPeer& join(const char* name, const char* hostName = "127.0.0.1", uint32_t ipv4 = 0x0100007Fu,
                       int port = hostPort) {
        LoopbackPeer& p = add(ipv4);
        p.session.connect(hostName, name, port, applicationGuid);
        settle(50);
        return p;
    }
    std::vector<uint32_t> roster(LoopbackPeer& p) {
        uint32_t ids[32];
        int n = p.session.enumPlayers(ids, 32);
        return std::vector<uint32_t>(ids, ids + n);
    }
    void expectAgreement() {
        std::vector<uint32_t> first;
        uint32_t host = 0;
        for (auto& p : peers) {
            if (p->session.playerCount.load() == 0) continue;
            if (first.empty()) {
                first = roster(*p);
                host = p->session.hostPlayerId;
            }
            EXPECT_EQ(roster(*p), first);
            EXPECT_EQ(p->session.hostPlayerId, host);
            EXPECT_EQ(p->session.playerCount.load(), static_cast<int>(first.size()));
            // Names ride with the roster: every peer knows every name alike.
            for (uint32_t id : first) {
                char mine[128], theirs[128];
                p->session.getPeerName(id, mine);
                peers.front()->session.getPeerName(id, theirs);
                if (peers.front()->session.playerCount.load() > 0) {
                    EXPECT_STREQ(mine, theirs);
                }
            }
        }
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(host, first.front()) << "the earliest joined survivor hosts";
    }

    // A joiner at an address of its own whose links others dial never answer.
    LoopbackPeer& joinUnreachable(const char* name) {
        LoopbackPeer& p = add(0x0200007Fu);
        p.transport.unreachable = true;
        p.session.connect("127.0.0.1", name, hostPort, applicationGuid);
        settle(50);
        return p;
    }

    // `from` dials the host past its mesh and says hello there, giving a
    // port where nothing answers; the link, which stays its own.
    int sayHello(LoopbackPeer& from) {
        const int link = from.transport.dialRaw(0x0100007Fu, hostPort);
        settle(20);
        ControlMessage hello;
        hello.kind = ControlKind::hello;
        std::memcpy(hello.gameId, applicationGuid, gameIdBytes);
        hello.port = 4000;
        std::strcpy(hello.name, "ghost");
        uint8_t bytes[maxControlBytes];
        from.transport.sendRaw(link, controlChannel, bytes, encodeControlMessage(hello, bytes));
        return link;
    }

    LoopbackNetwork network;
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
};

TEST_F(LoopbackSession, HostingThenEndClearsEverythingAndStartWorksAgain) {
    LoopbackPeer& h = hostPeer("Ann#FF8000");
    observe(h);
    h.session.recreatePeer();
    h.session.host("Quorvellans", "Ann#FF8000", hostPort, applicationGuid);
    settle(10);
    ASSERT_EQ(h.session.playerCount.load(), 1);
    EXPECT_NE(h.session.localPlayerId, 0u);
    EXPECT_EQ(h.session.hostPlayerId, h.session.localPlayerId);
    EXPECT_EQ(h.session.inSession, 1);
    EXPECT_EQ(remotePlayers[0].playerId, h.session.localPlayerId);
    EXPECT_STREQ(remotePlayers[0].name, "Ann");
    EXPECT_EQ(remotePlayers[0].color, 0xFF8000);
    char name[256];
    h.session.getSessionName(name);
    EXPECT_STREQ(name, "Quorvellans");
    char provider[16];
    h.session.getHostAddressText(name, sizeof name, provider);
    EXPECT_STREQ(name, "127.0.0.1");
    EXPECT_STREQ(provider, "TCP/IP");

    remotePlayers[0].snapshotLength = 40;
    h.session.recreatePeer();  // End
    EXPECT_EQ(h.session.playerCount.load(), 0);
    EXPECT_EQ(h.session.localPlayerId, 0u);
    EXPECT_EQ(h.session.hostPlayerId, 0u);
    EXPECT_EQ(h.session.inSession, 0);
    for (const RemotePlayer& slot : remotePlayers) {
        EXPECT_EQ(slot.playerId, 0u);
        EXPECT_EQ(slot.snapshotLength, 0);
    }
    h.session.getHostAddressText(name, sizeof name, provider);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(h.box.shownCount, 0);

    // The port is free again and Start hosts anew.
    h.session.host("Again", "Ann", hostPort, applicationGuid);
    settle(10);
    EXPECT_EQ(h.session.playerCount.load(), 1);
    EXPECT_EQ(h.box.shownCount, 0);
}

TEST_F(LoopbackSession, ASilentPortWaitsTenSecondsOrUntilEscWithoutABox) {
    struct Case {
        bool escape;
        uint32_t atLeast, below;
    };
    static int escapeCalls = 0;
    for (const Case c : {Case{false, connectWaitMs, connectWaitMs + 100}, Case{true, 0, 100}}) {
        LoopbackPeer& p = add();
        escapeCalls = 0;
        if (c.escape) p.session.escapeHeld = [] { return ++escapeCalls > 3; };
        const uint32_t before = network.nowMs();
        p.session.connect("127.0.0.1", "Bob", 3999, applicationGuid);  // nobody there
        const uint32_t waited = network.nowMs() - before;
        EXPECT_GE(waited, c.atLeast);
        EXPECT_LT(waited, c.below);
        EXPECT_EQ(p.box.shownCount, 0);
        EXPECT_EQ(p.session.connectHandle, 0u);
        EXPECT_EQ(p.session.playerCount.load(), 0);
        EXPECT_EQ(p.transport.mesh().phase(), MeshPhase::idle);
    }
}

TEST_F(LoopbackSession, EveryFailureShowsItsOwnText) {
    struct Case {
        const char* what;
        PeerResult start;
        bool host;
        bool noSocket;
        const char* hostName;
        int port;
        const char* text;
    };
    const Case cases[] = {
        {"transport will not start", PeerResult::startFailed, true, false, "", hostPort, textPeerCreateFailed},
        {"network thread will not start", PeerResult::threadFailed, true, false, "", hostPort, textPeerInitFailed},
        {"host on port 0", PeerResult::ok, true, false, "", 0, textPortFailed},
        {"host on port 65536", PeerResult::ok, true, false, "", 65536, textPortFailed},
        {"host on a taken port", PeerResult::ok, true, false, "", hostPort, textHostFailed},
        {"connect to port -1", PeerResult::ok, false, false, "127.0.0.1", -1, textPortFailed},
        {"connect to an unknown host", PeerResult::ok, false, false, "no.such.host", hostPort, textConnectFailed},
        {"connect without a socket", PeerResult::ok, false, true, "127.0.0.1", hostPort, textAddressCreateFailed},
    };
    LoopbackPeer& taker = hostPeer();
    for (const Case& c : cases) {
        LoopbackPeer& p = add();
        p.box.shownCount = 0;
        p.transport.startResult = c.start;
        p.transport.noFreeSocket = c.noSocket;
        p.session.recreatePeer();
        if (c.start != PeerResult::ok) {
            // The warning came from starting; the session then does nothing.
            EXPECT_EQ(p.session.peer, nullptr) << c.what;
            p.session.host("S", "P", hostPort + 1, applicationGuid);
        } else if (c.host) {
            p.session.host("S", "P", c.port, applicationGuid);
        } else {
            p.session.connect(c.hostName, "P", c.port, applicationGuid);
        }
        EXPECT_EQ(p.box.shownCount, 1) << c.what;
        EXPECT_STREQ(p.box.lastCaption, "Quorvellans Network") << c.what;
        EXPECT_STREQ(p.box.lastText, c.text) << c.what;
        EXPECT_EQ(p.session.playerCount.load(), 0) << c.what;
        EXPECT_EQ(p.session.connectHandle, 0u) << c.what;
    }
    EXPECT_EQ(taker.session.playerCount.load(), 1);
}

TEST_F(LoopbackSession, TheThirtyFirstJoinerIsRefusedAndAnotherGameSilently) {
    network.delayMs = 3;
    LoopbackPeer& h = hostPeer();
    for (int i = 1; i < 30; ++i) {
        LoopbackPeer& p = join(("P" + std::to_string(i)).c_str());
        ASSERT_EQ(p.session.playerCount.load(), i + 1) << i;
    }
    settle(100);
    expectAgreement();

    LoopbackPeer& late = join("Late");
    EXPECT_EQ(late.session.playerCount.load(), 0);
    EXPECT_EQ(late.box.shownCount, 1);
    EXPECT_STREQ(late.box.lastText, textSessionFull);

    uint8_t otherGame[gameIdBytes] = {1};
    LoopbackPeer& stranger = add();
    stranger.session.connect("127.0.0.1", "X", hostPort, otherGame);
    EXPECT_EQ(stranger.session.playerCount.load(), 0);
    EXPECT_EQ(stranger.box.shownCount, 0);
    EXPECT_LT(network.nowMs(), 20000u + 10u * 30u * 50u) << "refused at once, not after the wait";
    settle(100);
    EXPECT_EQ(h.session.playerCount.load(), 30);
}

TEST_F(LoopbackSession, WhenTheHostLeavesTheEarliestJoinedSurvivorHostsForAll) {
    struct Case {
        const char* what;
        uint32_t delayMs;
        int lossPercent;
        bool kill;  // the host's process dies instead of leaving
    };
    for (const Case c : {Case{"leaves", 1, 0, false}, Case{"leaves on a slow lossy net", 40, 20, false},
                         Case{"dies", 5, 5, true}}) {
        SCOPED_TRACE(c.what);
        peers.clear();
        network.delayMs = c.delayMs;
        network.lossPercent = c.lossPercent;
        LoopbackPeer& h = hostPeer();
        LoopbackPeer& a = join("A");
        join("B");
        join("C");
        settle(500);
        expectAgreement();
        const uint32_t oldHost = h.session.localPlayerId;
        if (c.kill) h.transport.kill();
        else h.session.recreatePeer();
        peers.erase(peers.begin());
        settle(peerTimeoutMs + 1000);
        expectAgreement();
        EXPECT_EQ(a.session.hostPlayerId, a.session.localPlayerId);
        EXPECT_EQ(a.session.playerCount.load(), 3);
        std::vector<uint32_t> ids = roster(a);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), oldHost), 0);
        // The new host takes joiners.
        LoopbackPeer& d = add();
        d.session.connect("127.0.0.1", "D", a.transport.boundPort(), applicationGuid);
        settle(500);
        EXPECT_EQ(d.session.playerCount.load(), 4);
        expectAgreement();
    }
}

TEST_F(LoopbackSession, AMemberThatDiesIsDroppedEverywhere) {
    network.delayMs = 10;
    hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& b = join("B");
    join("C");
    settle(200);
    const uint32_t gone = b.session.localPlayerId;
    b.transport.kill();
    peers.erase(peers.begin() + 2);
    settle(peerTimeoutMs + 500);
    expectAgreement();
    std::vector<uint32_t> ids = roster(a);
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), gone), 0);
}

TEST_F(LoopbackSession, BrokenLinksPutOutOnlyAPlayerTheHostOrBothEndsLostAndThatPlayerSeesTheEnd) {
    // The host stands behind its own link, or the reports of both ends of a
    // broken link (then the later joiner goes), or of more than half of the
    // players: C cut off from B, from the host, or from both other members,
    // is put out, and hears so (through the others, or from the host).
    struct Case {
        const char* what;
        std::vector<int> cutFromC;  // 0 the host, 1 A, 2 B
        bool cOut;
    };
    const Case cases[] = {
        {"B and C", {2}, true},
        {"the host and C", {0}, true},
        {"A and C, B and C", {1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers.clear();
        network.delayMs = 2;
        hostPeer();
        join("A");
        join("B");
        LoopbackPeer& cPeer = join("C");
        observe(cPeer);
        settle(100);
        for (RemotePlayer& slot : remotePlayers) slot.snapshotLength = 99;
        for (int from : c.cutFromC) network.cut(peers[static_cast<size_t>(from)]->transport, cPeer.transport);
        settle(peerTimeoutMs + 500);
        EXPECT_EQ(peers[0]->session.playerCount.load(), c.cOut ? 3 : 4);
        if (c.cOut) {
            EXPECT_EQ(cPeer.session.playerCount.load(), 0);
            EXPECT_EQ(cPeer.session.localPlayerId, 0u);
            EXPECT_EQ(cPeer.session.inSession, 0);
            // The session ended for the observed peer: no slot keeps an id.
            for (const RemotePlayer& slot : remotePlayers) {
                EXPECT_EQ(slot.playerId, 0u);
                EXPECT_EQ(slot.snapshotLength, 0);
            }
            peers.pop_back();
        }
        expectAgreement();
    }
}

TEST_F(LoopbackSession, TwoMembersWhoLoseEachOtherStayNeitherDeafNorTwoHostsWhenTheHostLeaves) {
    network.delayMs = 2;
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& b = join("B");
    settle(100);
    network.cut(a.transport, b.transport);
    settle(peerTimeoutMs + 500);
    EXPECT_EQ(b.session.playerCount.load(), 0) << "the later joiner of the two is out";
    EXPECT_EQ(a.session.playerCount.load(), 2);
    EXPECT_EQ(h.session.playerCount.load(), 2);
    h.session.recreatePeer();
    settle(1000);
    EXPECT_EQ(a.session.playerCount.load(), 1);
    EXPECT_EQ(a.session.hostPlayerId, a.session.localPlayerId);
    EXPECT_EQ(b.session.playerCount.load(), 0) << "no second host";
}

TEST_F(LoopbackSession, APlayerTheNewHostPutsOutBeforeItSawTheOldOneGoIsOutOnceItDoes) {
    // C's links to A and to the host break; the host leaves, which C cannot
    // hear, and A, hosting now, puts C out: C is told (through B) while it
    // still takes the old host for its host.
    network.delayMs = 1;
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& b = join("B");
    LoopbackPeer& c = join("C");
    settle(100);
    network.cut(a.transport, c.transport);
    settle(peerTimeoutMs - 100);
    network.cut(h.transport, c.transport);
    settle(10);
    h.session.recreatePeer();
    peers.erase(peers.begin());
    settle(2 * peerTimeoutMs);
    EXPECT_EQ(c.session.playerCount.load(), 0);
    EXPECT_EQ(a.session.hostPlayerId, a.session.localPlayerId);
    EXPECT_EQ(b.session.playerCount.load(), 2);
    peers.pop_back();
    expectAgreement();
}

TEST_F(LoopbackSession, OnAJitteryNetTheSurvivorsOfAnEndADeathAndABrokenLinkAgree) {
    // Each peer hears of the host's end, of a death and of a link between
    // two members breaking at its own time, in any order with the others'
    // reports: every ordering must end in one roster held by everyone still
    // in the session, and at most one of the broken link's ends out of it.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        auto below = [&draw](int n) { return static_cast<int>(draw() % static_cast<uint32_t>(n)); };
        peers.clear();
        network.delayMs = 20;
        network.jitterMs = 400;
        network.lossSeed = seed;
        const int count = 6 + below(7);
        hostPeer();
        for (int i = 1; i < count; ++i) join(("P" + std::to_string(i)).c_str()), settle(200);
        settle(2000);
        ASSERT_EQ(peers.back()->session.playerCount.load(), count);
        const int cutA = 1 + below(count - 1), cutB = 1 + below(count - 1);
        int dead = 1 + below(count - 1);
        if (cutA != cutB) network.cut(peers[cutA]->transport, peers[cutB]->transport);
        settle(below(1000));
        peers.front()->session.recreatePeer();
        settle(below(1500));
        peers[dead]->transport.kill();
        peers.erase(peers.begin() + dead);
        peers.erase(peers.begin());
        settle(2 * peerTimeoutMs + 3000);
        int inSession = 0;
        for (auto& p : peers) inSession += p->session.playerCount.load() > 0;
        EXPECT_GE(inSession, count - 3);
        for (auto& p : peers) {
            const int players = p->session.playerCount.load();
            if (players == 0) EXPECT_EQ(p->session.localPlayerId, 0u);
            else EXPECT_EQ(players, inSession) << "player " << p->session.localPlayerId;
        }
        expectAgreement();
    }
}

// Control messages as a hostile member writes them, past its own mesh.
void sendForged(LoopbackPeer& from, uint32_t to, ControlKind kind, uint32_t id, uint32_t hostId = 0) {
    ControlMessage m;
    m.kind = kind;
    m.id = id;
    m.hostId = hostId;
    m.word = 0x5EC0DE5EC0DE5EC0u;  // a guess
    uint8_t bytes[maxControlBytes];
    from.transport.sendRaw(from.transport.linkTo(to), controlChannel, bytes, encodeControlMessage(m, bytes));
}

TEST_F(LoopbackSession, AHostileMemberCannotPutAnyoneOut) {
    network.delayMs = 5;
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& b = join("B");
    LoopbackPeer& z = join("Z");
    settle(200);
    const uint32_t host = h.session.localPlayerId, idA = a.session.localPlayerId, idB = b.session.localPlayerId;
    // "You have left", to each player, in the host's name; the others told
    // of players gone; the host told that Z lost its links to A and B.
    for (uint32_t victim : {host, idA, idB}) sendForged(z, victim, ControlKind::left, victim, host);
    sendForged(z, idA, ControlKind::left, host, host);
    sendForged(z, idA, ControlKind::left, idB, host);
    sendForged(z, idB, ControlKind::left, idA, z.session.localPlayerId);
    sendForged(z, host, ControlKind::lost, idA);
    sendForged(z, host, ControlKind::lost, idB);
    settle(500);
    for (auto& p : peers) EXPECT_EQ(p->session.playerCount.load(), 4) << p->session.localPlayerId;
    expectAgreement();
}


TEST_F(LoopbackSession, UnfinishedJoinsFromOneAddressHoldFewPlacesAndNoneBeyondTheJoinWait) {
    // Z, at an address of its own, opens links to the host and says hello on
    // each, never to go on. It holds no place, however few are left, and
    // its hellos wait no longer than a join may take.
    struct Case {
        const char* what;
        int maxPlayers;
    };
    for (const Case c : {Case{"a session with room", 30}, Case{"a session two places would fill", 4}}) {
        SCOPED_TRACE(c.what);
        peers.clear();
        network.delayMs = 5;
        LoopbackPeer& h = add();
        h.session.maxPlayers = c.maxPlayers;
        h.session.host("Quorvellans", "Host", hostPort, applicationGuid);
        join("A");
        LoopbackPeer& z = add(0x0200007Fu);
        settle(100);
        // Enough to fill the session, were they all taken.
        for (int i = 0; i < maxMeshPlayers - 2; ++i) sayHello(z);
        settle(100);
        EXPECT_LE(h.transport.mesh().memberCount(), 3);
        // A player behind Z's router hears why it cannot join now.
        LoopbackPeer& neighbour = join("Neighbour", "127.0.0.1", 0x0200007Fu);
        EXPECT_EQ(neighbour.session.playerCount.load(), 0);
        EXPECT_EQ(neighbour.box.shownCount, 1);
        EXPECT_STREQ(neighbour.box.lastText, textSessionFull);
        LoopbackPeer& early = join("Early");
        EXPECT_EQ(early.session.playerCount.load(), 3);

        settle(joinWaitMs + peerTimeoutMs);
        LoopbackPeer& late = join("Late");
        EXPECT_EQ(late.box.shownCount, 0) << late.box.lastText;
        EXPECT_EQ(late.session.playerCount.load(), 4);
        EXPECT_EQ(h.transport.mesh().memberCount(), 3) << "nobody else holds a place";
        settle(100);
        expectAgreement();
    }
}

TEST_F(LoopbackSession, AJoinerLeftHalfwayIsForgottenWhenTheHostMoves) {
    // A hello reaches the host, which tells its members of the joiner; the
    // host ends before the joiner goes on. The new host must not keep it: it
    // would hold a place and every later joiner would dial its dead address.
    network.delayMs = 5;
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& z = add(0x0200007Fu);
    settle(100);
    sayHello(z);
    settle(50);
    ASSERT_EQ(a.transport.mesh().memberCount(), 2) << "A heard of the joiner";
    h.session.recreatePeer();
    peers.erase(peers.begin());
    settle(500);
    ASSERT_EQ(a.session.hostPlayerId, a.session.localPlayerId);
    EXPECT_EQ(a.transport.mesh().memberCount(), 0);

    const uint32_t before = network.nowMs();
    LoopbackPeer& late = join("Late", "127.0.0.1", 0x0100007Fu, a.transport.boundPort());
    EXPECT_EQ(late.session.playerCount.load(), 2);
    EXPECT_LT(network.nowMs() - before, 1000u);
    settle(joinWaitMs + peerTimeoutMs);
    expectAgreement();
}

TEST_F(LoopbackSession, AMemberNoJoinerCanReachHoldsUpNoJoinAndCostsOnlyTheJoinersTheirPlace) {
    // X is behind a home router: it dials out, but every later joiner's dial
    // to it goes nowhere. Each joiner gets in within the connect wait, with
    // no warning; once X has waited out its join, X and the joiner have
    // lost each other and the joiner, the later of the two, goes. X and the
    // players before it stay, and everyone agrees.
    network.delayMs = 5;
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& x = joinUnreachable("X");
    ASSERT_EQ(h.session.playerCount.load(), 3);

    for (const char* name : {"B", "C"}) {
        SCOPED_TRACE(name);
        const uint32_t before = network.nowMs();
        LoopbackPeer& p = join(name);
        EXPECT_EQ(p.box.shownCount, 0) << p.box.lastText;
        EXPECT_NE(p.session.localPlayerId, 0u);
        EXPECT_LT(network.nowMs() - before, connectWaitMs);
        settle(100);
        EXPECT_EQ(h.session.playerCount.load(), 4);
        EXPECT_EQ(a.session.playerCount.load(), 4);
        settle(joinGraceMs + peerTimeoutMs);
        EXPECT_EQ(p.session.playerCount.load(), 0) << name << " goes";
        EXPECT_EQ(h.session.playerCount.load(), 3);
        EXPECT_EQ(a.session.playerCount.load(), 3);
        EXPECT_EQ(x.session.playerCount.load(), 3);
        expectAgreement();
    }
}

TEST_F(LoopbackSession, OfAMemberAndTheNewcomersItLosesTheNewcomersGoAndTheOthersAllAgree) {
    // Both ends of each link between X and a newcomer report it broken: X
    // cannot take links (behind a home router), or breaks them on purpose.
    // Newcomers come one by one, each after the last one's reports are in.
    // The two ends of a broken link cannot both stay; whoever else says so,
    // a newcomer cannot put out a player who was there before it, so each
    // newcomer goes and X, and everyone else, stays.
    struct Case {
        const char* what;
        bool cuts;
    };
    for (const Case c : {Case{"unreachable", false}, Case{"breaking its links", true}}) {
        SCOPED_TRACE(c.what);
        peers.clear();
        network.delayMs = 5;
        LoopbackPeer& h = hostPeer();
        join("A");
        LoopbackPeer& x = c.cuts ? join("X", "127.0.0.1", 0x0200007Fu) : joinUnreachable("X");
        ASSERT_EQ(h.session.playerCount.load(), 3);
        std::vector<LoopbackPeer*> newcomers;
        for (const char* name : {"B", "C", "D"}) {
            LoopbackPeer& p = join(name);
            ASSERT_NE(p.session.localPlayerId, 0u) << name;
            if (c.cuts) network.cut(x.transport, p.transport);
            settle(joinGraceMs + peerTimeoutMs);
            EXPECT_EQ(p.session.playerCount.load(), 0) << name << " goes";
            EXPECT_EQ(p.session.localPlayerId, 0u) << name;
            newcomers.push_back(&p);
        }
        EXPECT_EQ(x.session.playerCount.load(), 3) << "X stays";
        EXPECT_EQ(h.session.playerCount.load(), 3);
        expectAgreement();
    }
}

TEST_F(LoopbackSession, AChatLineAfterManyModelStatesIsNotLostWhileTheReceiverIsBusy) {
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    settle(100);
    static std::vector<std::string> lines;
    static int states;
    lines.clear();
    states = 0;
    h.session.onReceive = [](PeerRecord*, int size, const uint8_t* d) {
        if (d[0] == 1) lines.emplace_back(reinterpret_cast<const char*>(d + 2), size - 3);
        if (d[0] == 0) ++states;
        return 0;
    };
    // The host's window thread is busy: nothing is taken from its queue.
    const uint8_t state[2 + 16] = {};
    for (int i = 0; i < 300; ++i) {
        a.session.sendToAll(state, sizeof state);
        network.advance(1);
    }
    const uint8_t chat[] = {1, 0, 'h', 'i', 0};
    a.session.sendToAll(chat, sizeof chat);
    network.advance(100);
    settle(10);
    EXPECT_GT(states, 0);
    EXPECT_LT(states, 300) << "the queue filled, as it should have";
    EXPECT_EQ(lines, std::vector<std::string>{"hi"});
}

TEST_F(LoopbackSession, OneMembersFloodOfChatLeavesRoomForAnothersLineWhileTheReceiverIsBusy) {
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& b = join("B");
    settle(100);
    static std::vector<std::string> lines;
    lines.clear();
    h.session.onReceive = [](PeerRecord*, int size, const uint8_t* d) {
        if (d[0] == 1) lines.emplace_back(reinterpret_cast<const char*>(d + 2), size - 3);
        return 0;
    };
    const uint8_t flood[] = {1, 0, 'x', 0};
    for (int i = 0; i < 300; ++i) a.session.sendToAll(flood, sizeof flood);
    network.advance(100);
    const uint8_t chat[] = {1, 0, 'h', 'i', 0};
    b.session.sendToAll(chat, sizeof chat);
    network.advance(100);
    settle(10);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "hi");
}

TEST_F(LoopbackSession, GameDataGoesToOthersOnlyAndOnlyOnceAHandlerIsSet) {
    network.delayMs = 20;
    network.lossPercent = 30;
    LoopbackPeer& h = hostPeer();
    LoopbackPeer& a = join("A");
    LoopbackPeer& b = join("B");
    settle(200);
    static std::vector<std::string> lines[3];
    static int received[3];
    for (auto& l : lines) l.clear();
    for (int& r : received) r = 0;
    // Before any handler: dropped.
    const uint8_t early[] = {1, 0, 'x', 0};
    a.session.sendToAll(early, sizeof early);
    settle(200);
    NetSession* sessions[3] = {&h.session, &a.session, &b.session};
    sessions[0]->onReceive = [](PeerRecord*, int size, const uint8_t* d) {
        ++received[0];
        if (d[0] == 1) lines[0].emplace_back(reinterpret_cast<const char*>(d + 2), size - 3);
        return 0;
    };
    sessions[1]->onReceive = [](PeerRecord*, int size, const uint8_t* d) {
        ++received[1];
        if (d[0] == 1) lines[1].emplace_back(reinterpret_cast<const char*>(d + 2), size - 3);
        return 0;
    };
    sessions[2]->onReceive = [](PeerRecord*, int size, const uint8_t* d) {
        ++received[2];
        if (d[0] == 1) lines[2].emplace_back(reinterpret_cast<const char*>(d + 2), size - 3);
        return 0;
    };
    // Chat lines are reliable: each arrives once, in order, despite the loss.
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        std::string text = "line " + std::to_string(i);
        std::vector<uint8_t> chat(text.size() + 3, 0);
        chat[0] = 1;
        std::memcpy(chat.data() + 2, text.data(), text.size());
        a.session.sendToAll(chat.data(), static_cast<int>(chat.size()));
        sent.push_back(text);
        settle(10);
    }
    // One to the host only.
    const uint8_t ping[] = {2, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    a.session.sendTo(h.session.localPlayerId, ping, sizeof ping);
    settle(500);
    EXPECT_EQ(lines[0], sent);
    EXPECT_EQ(lines[2], sent);
    EXPECT_TRUE(lines[1].empty()) << "never to the sender";
    EXPECT_EQ(received[0], 21);
    EXPECT_EQ(received[2], 20);
    EXPECT_EQ(h.session.eventArrivalMs != 0, true);
}

TEST_F(LoopbackSession, TablesFollowJoinsAndLeaves) {
    network.delayMs = 2;
    LoopbackPeer& h = hostPeer("Host");
    observe(h);
    h.session.recreatePeer();
    h.session.host("Quorvellans", "Host", hostPort, applicationGuid);
    settle(10);
    LoopbackPeer& a = join("Ann#FF8000");
    for (RemotePlayer& slot : remotePlayers) slot.snapshotLength = 50;
    join("A#B#00FF00");
    EXPECT_EQ(remotePlayers[0].playerId, h.session.localPlayerId);
    EXPECT_STREQ(remotePlayers[1].name, "Ann");
    EXPECT_EQ(remotePlayers[1].color, 0xFF8000);
    EXPECT_STREQ(remotePlayers[2].name, "A#B");
    EXPECT_EQ(remotePlayers[2].color, 0x00FF00);
    EXPECT_EQ(remotePlayers[3].playerId, 0u);
    EXPECT_EQ(remotePlayers[3].name[0], '0');
    for (const RemotePlayer& slot : remotePlayers) EXPECT_EQ(slot.snapshotLength, 0) << "after a join";

    // Of three, the second leaves: the third moves to slot 1 and shows slot
    // 1's counters until it sends its own.
    const uint32_t third = remotePlayers[2].playerId;
    remotePlayers[1].crushes = 7;
    remotePlayers[2].crushes = 2;
    for (RemotePlayer& slot : remotePlayers) slot.snapshotLength = 50;
    a.session.recreatePeer();
    settle(100);
    EXPECT_EQ(h.session.playerCount.load(), 2);
    EXPECT_EQ(remotePlayers[1].playerId, third);
    EXPECT_STREQ(remotePlayers[1].name, "A#B");
    EXPECT_EQ(remotePlayers[1].crushes, 7);
    EXPECT_EQ(remotePlayers[2].playerId, 0u);
    for (const RemotePlayer& slot : remotePlayers) EXPECT_EQ(slot.snapshotLength, 0) << "after a leave";

    // A joiner's counters start at 0, in whatever slot it lands.
    remotePlayers[2].crushes = 5;
    join("Bob#zz");
    EXPECT_EQ(remotePlayers[2].crushes, 0);
    EXPECT_STREQ(remotePlayers[2].name, "Bob");
}

TEST(ColorSuffix, NamesKeepTheirTextAndGiveTheirColour) {
    struct Case {
        const char* full;
        const char* name;
        int colorBefore;
        int color;
    };
    const Case cases[] = {
        {"Ann#FF8000", "Ann", 0x123456, 0xFF8000},
        {"Ann", "Ann", 0x123456, 0xFFFFFF},
        {"A#B#00FF00", "A#B", 0x123456, 0x00FF00},
        {"Bob#zz", "Bob", 0x123456, 0x123456},
        {"Big#1ff8000", "Big", 0, 0xFF8000},  // low 24 bits
        {"Low#abc", "Low", 0, 0xABC},
        {"Trail#", "Trail", 0x42, 0x42},
        {"#00ff00", "", 0, 0x00FF00},
    };
    for (const Case& c : cases) {
        char name[128];
        std::strcpy(name, c.full);
        int color = c.colorBefore;
        splitColorSuffix(name, color);
        EXPECT_STREQ(name, c.name) << c.full;
        EXPECT_EQ(color, c.color) << c.full;
    }
}

}  // namespace
