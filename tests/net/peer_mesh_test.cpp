// The mesh logic of one peer, fed link events and messages by hand: what it
// does with data that arrives before it knows who sent it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/peer_mesh.h"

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

class MeshMemberTest : public ::testing::Test {
protected:
    void SetUp() override {
        mesh->attach(&links, &events);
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
    void control(int link, const ControlMessage& message) {
        uint8_t bytes[maxControlBytes];
        mesh->receive(link, controlChannel, bytes, encodeControlMessage(message, bytes), 0);
    }
    std::vector<PeerEvent> drain() {
        std::vector<PeerEvent> out;
        auto event = std::make_unique<PeerEvent>();
        while (events.pop(*event)) out.push_back(*event);
        return out;
    }

    ScriptedLinks links;
    PeerEventQueue events;
    std::unique_ptr<PeerMesh> mesh = std::make_unique<PeerMesh>();
};

TEST_F(MeshMemberTest, ManyLinesThatOvertakeTheHostsNewsAllArriveInOrder) {
    // A joiner dials us, introduces itself and talks before the host has
    // told us it joined: more short lines than a handful.
    mesh->linkUp(1, joinerAddress, 2347, 0);
    ControlMessage intro;
    intro.kind = ControlKind::intro;
    intro.id = 3;
    control(1, intro);
    const int lines = 200;
    for (int i = 0; i < lines; ++i) {
        const std::string text = "line " + std::to_string(i);
        mesh->receive(1, textChannel, reinterpret_cast<const uint8_t*>(text.c_str()),
                      static_cast<int>(text.size()) + 1, 0);
    }
    EXPECT_TRUE(drain().empty()) << "nothing before the sender is known";

    ControlMessage joined;
    joined.kind = ControlKind::joined;
    joined.entryCount = 1;
    joined.entries[0] = RosterEntry{3, joinerAddress, 2347, "Bob"};
    control(0, joined);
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
        ControlMessage intro;
        intro.kind = ControlKind::intro;
        intro.id = 2 + static_cast<uint32_t>(link);
        control(link, intro);
    }
    const uint8_t fromFirst[] = "first", fromSecond[] = "second";
    for (int i = 0; i < 3; ++i) {
        mesh->receive(1, textChannel, fromFirst, sizeof fromFirst, 0);
        mesh->receive(2, textChannel, fromSecond, sizeof fromSecond, 0);
    }
    mesh->linkDown(1, 0);
    ControlMessage joined;
    joined.kind = ControlKind::joined;
    joined.entryCount = 1;
    joined.entries[0] = RosterEntry{4, joinerAddress + (2u << 24), 2347, "Cy"};
    control(0, joined);
    const std::vector<PeerEvent> got = drain();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].playerId, 4u);
        EXPECT_STREQ(reinterpret_cast<const char*>(got[i].data), "second");
    }
}

}  // namespace
