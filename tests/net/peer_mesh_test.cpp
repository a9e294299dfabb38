// The mesh logic of one peer, fed link events and messages by hand: what it
// does with data that arrives before it knows who sent it, whom it takes
// back on a new link, and how long a host waits for a joiner.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/peer_mesh.h"

namespace {

class ScriptedLinks final : public MeshLinkDriver {
public:
    int dial(uint32_t, uint16_t) override { return nextLink++; }
    void send(int, int, const uint8_t*, int) override {}
    void drop(int) override {}
    int localAddresses(uint32_t*, int) override { return 0; }
    int nextLink = 0;
};

constexpr uint32_t hostAddress = 0x0100000Au;    // 10.0.0.1
constexpr uint32_t joinerAddress = 0x0300000Au;  // 10.0.0.3

// A mesh fed by hand, with what it hands the game.
class MeshTest : public ::testing::Test {
protected:
    void control(int link, const ControlMessage& message, uint32_t nowMs = 0) {
        uint8_t bytes[maxControlBytes];
        mesh->receive(link, controlChannel, bytes, encodeControlMessage(message, bytes), nowMs);
    }
    void text(int link, const char* line) {
        mesh->receive(link, textChannel, reinterpret_cast<const uint8_t*>(line), static_cast<int>(std::strlen(line)) + 1, 0);
    }
    std::vector<PeerEvent> drain() {
        std::vector<PeerEvent> out;
        auto event = std::make_unique<PeerEvent>();
        while (events.pop(*event)) out.push_back(*event);
        return out;
    }
    // A fresh mesh, and the events of the last one gone.
    void renew() {
        mesh = std::make_unique<PeerMesh>();
        mesh->attach(&links, &events);
        events.clear();
    }
    // The token the host gives a joiner for this peer, in the tests where the
    // joiner is honest.
    static constexpr uint64_t pairToken = 0x70CE70CE70CE70CEu;
    static ControlMessage intro(uint32_t id, uint64_t word = 0, uint64_t token = pairToken) {
        ControlMessage m;
        m.kind = ControlKind::intro;
        m.id = id;
        m.word = word;
        m.token = token;
        return m;
    }
    // The host's news of a joiner.
    static ControlMessage joined(uint32_t id, uint32_t ipv4, const char* name, uint64_t token = pairToken) {
        ControlMessage m;
        m.kind = ControlKind::joined;
        m.entryCount = 1;
        m.entries[0] = RosterEntry{id, ipv4, 2347, ""};
        std::strcpy(m.entries[0].name, name);
        m.token = token;
        return m;
    }
    int heardFrom(uint32_t id) {
        int count = 0;
        for (const PeerEvent& e : drain()) count += e.kind == PeerEventKind::received && e.playerId == id;
        return count;
    }

    ScriptedLinks links;
    PeerEventQueue events;
    std::unique_ptr<PeerMesh> mesh = std::make_unique<PeerMesh>();
};

// Player 2 of a session hosted by player 1, linked to it on link 0.
class MeshMemberTest : public MeshTest {
protected:
    void SetUp() override { beginAsMember(); }
    void beginAsMember() {
        renew();
        links.nextLink = 0;
        PeerSessionSetup setup;
        setup.playerName = "Ann";
        ASSERT_TRUE(mesh->beginJoin(setup, 2346, hostAddress, 2345));
        mesh->linkUp(0, hostAddress, 2345, 0);
        ControlMessage welcome;
        welcome.kind = ControlKind::welcome;
        welcome.id = 2;
        welcome.hostId = 1;
        welcome.entryCount = 1;
        welcome.entries[0] = RosterEntry{1, hostAddress, 2345, "Host"};
        control(0, welcome);
        ASSERT_EQ(mesh->phase(), MeshPhase::inSession);
        drain();
    }
};

TEST_F(MeshMemberTest, ManyLinesThatOvertakeTheHostsNewsAllArriveInOrder) {
    // A joiner dials us, introduces itself and talks before the host has
    // told us it joined: more short lines than a handful.
    mesh->linkUp(1, joinerAddress, 2347, 0);
    control(1, intro(3));
    const int lines = 200;
    for (int i = 0; i < lines; ++i) {
        const std::string text = "line " + std::to_string(i);
        mesh->receive(1, textChannel, reinterpret_cast<const uint8_t*>(text.c_str()),
                      static_cast<int>(text.size()) + 1, 0);
    }
    EXPECT_TRUE(drain().empty()) << "nothing before the sender is known";

    control(0, joined(3, joinerAddress, "Bob"));
    const std::vector<PeerEvent> got = drain();
    ASSERT_EQ(got.size(), static_cast<size_t>(lines) + 1);
    EXPECT_EQ(got[0].kind, PeerEventKind::playerCreated);
    for (int i = 0; i < lines; ++i) {
        const PeerEvent& e = got[static_cast<size_t>(i) + 1];
        EXPECT_EQ(e.kind, PeerEventKind::received);
        EXPECT_EQ(e.playerId, 3u);
        EXPECT_STREQ(reinterpret_cast<const char*>(e.data), ("line " + std::to_string(i)).c_str());
    }
}

TEST_F(MeshMemberTest, HeldDataOfALinkThatGoesIsForgottenAndTheRestKept) {
    // Two joiners talk before the host's news; one of them drops its link.
    for (int link : {1, 2}) {
        mesh->linkUp(link, joinerAddress + static_cast<uint32_t>(link << 24), 2347, 0);
        control(link, intro(2 + static_cast<uint32_t>(link)));
    }
    const uint8_t fromFirst[] = "first", fromSecond[] = "second";
    for (int i = 0; i < 3; ++i) {
        mesh->receive(1, textChannel, fromFirst, sizeof fromFirst, 0);
        mesh->receive(2, textChannel, fromSecond, sizeof fromSecond, 0);
    }
    mesh->linkDown(1, 0);
    control(0, joined(4, joinerAddress + (2u << 24), "Cy"));
    const std::vector<PeerEvent> got = drain();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].playerId, 4u);
        EXPECT_STREQ(reinterpret_cast<const char*>(got[i].data), "second");
    }
}

TEST_F(MeshMemberTest, LinesThatOvertakeTheirSendersOwnIntroductionAreKept) {
    // The channels are not ordered with each other: a joiner's first lines
    // may come before its introduction on the same link.
    mesh->linkUp(1, joinerAddress, 2347, 0);
    text(1, "first");
    text(1, "second");
    control(1, intro(3));
    control(0, joined(3, joinerAddress, "Bob"));
    const std::vector<PeerEvent> got = drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, PeerEventKind::playerCreated);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[1].data), "first");
    EXPECT_STREQ(reinterpret_cast<const char*>(got[2].data), "second");
}

TEST_F(MeshMemberTest, ALinkThatNeverSaidWhoItIsCannotCrowdOutAJoinersEarlyLines) {
    // A link that introduced itself to nobody pours out lines; then a joiner
    // talks before the host's news of it, as in the test above.
    mesh->linkUp(1, 0x0900000Au, 5000, 0);
    std::vector<uint8_t> big(maxPeerPayload, 'x');
    big.back() = 0;
    for (int i = 0; i < 8; ++i) mesh->receive(1, textChannel, big.data(), static_cast<int>(big.size()), 0);
    mesh->linkUp(2, joinerAddress, 2347, 0);
    control(2, intro(3));
    text(2, "early");
    control(0, joined(3, joinerAddress, "Bob"));
    const std::vector<PeerEvent> got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, PeerEventKind::playerCreated);
    EXPECT_EQ(got[1].playerId, 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[1].data), "early");
}

TEST_F(MeshMemberTest, APlayerWhoseLinkWentDownIsTakenBackOnlyWithTheWordItGaveHere) {
    constexpr uint64_t given = 0x0123456789ABCDEFu;
    struct Case {
        const char* what;
        uint64_t word;
        bool believed;
    };
    const Case cases[] = {
        {"a guess", 0x5EC0DE5EC0DE5EC0u, false},
        {"no word", 0, false},
        {"the word it gave", given, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginAsMember();
        // Bob joined after us and introduced himself with his word; then
        // his link went down.
        mesh->linkUp(1, joinerAddress, 2347, 0);
        control(0, joined(3, joinerAddress, "Bob"));
        control(1, intro(3, given));
        mesh->linkDown(1, 0);
        drain();
        // Someone dials in, says it is Bob, and talks.
        mesh->linkUp(2, 0x0900000Au, 5000, 0);
        control(2, intro(3, c.word));
        text(2, "as Bob");
        int heardAsBob = 0;
        for (const PeerEvent& e : drain()) heardAsBob += e.kind == PeerEventKind::received && e.playerId == 3;
        EXPECT_EQ(heardAsBob, c.believed ? 1 : 0);
    }
}

TEST_F(MeshMemberTest, AJoinersIdIsTakenOnlyWithTheTokenTheHostGaveItForThisPeer) {
    // Ids count up, so anyone can guess the next joiner's; a stranger dials
    // in and introduces itself under it before or after the host's news,
    // showing no token or one the host gave for some other member.
    struct Case {
        const char* what;
        bool newsFirst;
        uint64_t forgedToken;
    };
    const Case cases[] = {
        {"before the news, no token", false, 0},
        {"before the news, another pair's token", false, 0x0DD0DD0DD0DD0DD0u},
        {"after the news, no token", true, 0},
        {"after the news, another pair's token", true, 0x0DD0DD0DD0DD0DD0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginAsMember();
        if (c.newsFirst) control(0, joined(3, joinerAddress, "Bob"));
        mesh->linkUp(1, 0x0900000Au, 5000, 0);
        control(1, intro(3, 0, c.forgedToken));
        text(1, "forged");
        if (!c.newsFirst) control(0, joined(3, joinerAddress, "Bob"));
        EXPECT_EQ(heardFrom(3), 0) << "the stranger's line is not Bob's";
        // Bob himself comes with the token and is heard.
        mesh->linkUp(2, joinerAddress, 2347, 0);
        control(2, intro(3));
        text(2, "Bob");
        text(1, "forged");
        EXPECT_EQ(heardFrom(3), 1);
    }
}

// The host, player 1, with a joiner dialling in on link 0.
class MeshHostTest : public MeshTest {
protected:
    void beginAsHost(int maxPlayers = maxMeshPlayers) {
        renew();
        PeerSessionSetup setup;
        setup.playerName = "Host";
        setup.maxPlayers = maxPlayers;
        mesh->beginHost(setup, 2345, 0);
        drain();
    }
    void hello(int link, uint32_t nowMs) {
        ControlMessage m;
        m.kind = ControlKind::hello;
        m.port = 2347;
        std::strcpy(m.name, "Bob");
        control(link, m, nowMs);
    }
};

TEST_F(MeshHostTest, AJoinerHasItsOwnWaitAndAMessagesTimeToIntroduceItself) {
    // The hello arrives at 0. The joiner waits joinWaitMs for itself; its
    // introduction may leave just before that and be a while on the way.
    struct Case {
        const char* what;
        uint32_t introAtMs;  // 0: never
        bool joins;
    };
    const Case cases[] = {
        {"soon", 300, true},
        {"just after the joiner's own wait", joinWaitMs + 500, true},
        {"a slow message later", joinWaitMs + peerTimeoutMs - 100, true},
        {"never", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginAsHost();
        mesh->linkUp(0, joinerAddress, 2347, 0);
        hello(0, 0);
        for (uint32_t t = 100; t <= joinWaitMs + peerTimeoutMs + 1000; t += 100) {
            if (t == c.introAtMs) control(0, intro(2), t);
            mesh->checkDeadlines(t);
        }
        int created = 0;
        for (const PeerEvent& e : drain()) created += e.kind == PeerEventKind::playerCreated && e.playerId == 2;
        EXPECT_EQ(created, c.joins ? 1 : 0);
        EXPECT_EQ(mesh->memberCount(), c.joins ? 1 : 0);
    }
}

TEST_F(MeshHostTest, OnlyPlayersFillTheSessionAndTheFirstToFinishTakesTheLastPlace) {
    // One place is left. A stranger says hello first (id 2), an honest
    // joiner next (id 3); then either the stranger never goes on, or both
    // finish and the first to finish keeps the place.
    struct Case {
        const char* what;
        bool strangerFinishes;
    };
    for (const Case c : {Case{"a stranger that never finishes", false}, Case{"both finish", true}}) {
        SCOPED_TRACE(c.what);
        beginAsHost(2);
        mesh->linkUp(0, 0x0900000Au, 5000, 0);
        hello(0, 0);
        mesh->linkUp(1, joinerAddress, 2347, 0);
        hello(1, 0);
        if (c.strangerFinishes) control(0, intro(2), 100);
        control(1, intro(3), 200);
        int created[4] = {};
        for (const PeerEvent& e : drain())
            if (e.kind == PeerEventKind::playerCreated && e.playerId < 4) ++created[e.playerId];
        EXPECT_EQ(created[2], c.strangerFinishes ? 1 : 0);
        EXPECT_EQ(created[3], c.strangerFinishes ? 0 : 1);
        EXPECT_EQ(mesh->memberCount(), c.strangerFinishes ? 1 : 2) << "the stranger waits out its join";
    }
}

TEST_F(MeshHostTest, OnlyBothEndsOfABrokenLinkPutAPlayerOutAndThenTheLaterJoinerGoes) {
    // Players 2, 3 and 4 joined at 0 on links 0, 1 and 2; each report is
    // "from lost to". Reports are weighed as they come and again as time
    // passes.
    struct Report {
        uint32_t from, lost;
        uint32_t atMs;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;
        int leavesAtMs;  // player 3's link goes down then (-1: never)
        uint32_t gone;   // the player put out (0: nobody)
    };
    const uint32_t later = memberDialWaitMs + 100;
    const Case cases[] = {
        {"two others say 2 lost", {{3, 2, later}, {4, 2, later}}, -1, 0},
        {"both ends, once both waited on their dials", {{2, 4, later}, {4, 2, later}}, -1, 4},
        {"both ends at once: weighed once the joiners have waited", {{2, 4, 10}, {4, 2, 10}}, -1, 4},
        {"the earlier joiner stays whatever others said",
         {{3, 2, later}, {4, 2, later}, {2, 4, later}, {4, 2, later}}, -1, 4},
        {"a gone player's report is forgotten", {{3, 2, 10}, {2, 4, later}, {4, 2, later}}, 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginAsHost();
        for (int link = 0; link < 3; ++link) {
            mesh->linkUp(link, joinerAddress, static_cast<uint16_t>(2347 + link), 0);
            hello(link, 0);
            control(link, intro(static_cast<uint32_t>(2 + link)), 0);
        }
        ASSERT_EQ(mesh->memberCount(), 3);
        size_t next = 0;
        for (uint32_t t = 0; t <= 2 * memberDialWaitMs; t += 10) {
            for (; next < c.reports.size() && c.reports[next].atMs <= t; ++next) {
                ControlMessage lost;
                lost.kind = ControlKind::lost;
                lost.id = c.reports[next].lost;
                control(static_cast<int>(c.reports[next].from - 2), lost, t);
            }
            if (c.leavesAtMs >= 0 && t == static_cast<uint32_t>(c.leavesAtMs)) mesh->linkDown(1, t);
            mesh->checkDeadlines(t);
        }
        std::vector<uint32_t> destroyed;
        for (const PeerEvent& e : drain())
            if (e.kind == PeerEventKind::playerDestroyed && !(e.playerId == 3 && c.leavesAtMs >= 0))
                destroyed.push_back(e.playerId);
        EXPECT_EQ(destroyed, c.gone != 0 ? std::vector<uint32_t>{c.gone} : std::vector<uint32_t>{});
    }
}

TEST_F(MeshHostTest, ReportsOfPlayersGoneLeaveNoTraceAndTwoWhoLostEachOtherAreStillHeard) {
    // Players 2 and 3 joined at 0. Then more players than a session holds
    // come one by one, each says 2 lost and goes. Only then do 2 and 3 lose
    // each other: the later joiner, 3, goes, as if nobody else had spoken.
    beginAsHost();
    for (int link = 0; link < 2; ++link) {
        mesh->linkUp(link, joinerAddress, static_cast<uint16_t>(2347 + link), 0);
        hello(link, 0);
        control(link, intro(static_cast<uint32_t>(2 + link)), 0);
    }
    ControlMessage lost;
    lost.kind = ControlKind::lost;
    for (int k = 0; k < 2 * maxMeshPlayers; ++k) {
        const int link = 2 + k;
        const uint32_t at = 10 + static_cast<uint32_t>(k);
        mesh->linkUp(link, joinerAddress + (static_cast<uint32_t>(k) << 24), 2347, at);
        hello(link, at);
        control(link, intro(static_cast<uint32_t>(4 + k)), at);
        lost.id = 2;
        control(link, lost, at);
        mesh->linkDown(link, at);
    }
    ASSERT_EQ(mesh->memberCount(), 2);
    drain();
    const uint32_t later = memberDialWaitMs + 100;
    lost.id = 3;
    control(0, lost, later);
    lost.id = 2;
    control(1, lost, later);
    mesh->checkDeadlines(later + 200);
    std::vector<uint32_t> destroyed;
    for (const PeerEvent& e : drain())
        if (e.kind == PeerEventKind::playerDestroyed) destroyed.push_back(e.playerId);
    EXPECT_EQ(destroyed, std::vector<uint32_t>{3});
}

}  // namespace
