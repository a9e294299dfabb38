// Network play in the running game: the Network dialog opened from the menu,
// driven through the game's command path, over the game's own session on a
// transport given as the program gives its own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "app/menu_hooks.h"
#include "harness/game_harness.h"
#include "net/net_hooks.h"
#include "net/network_dialog.h"
#include "net/net_test_peers.h"

namespace {

constexpr int loopbackPort = 2345;
constexpr int enetPort = 41460;
constexpr int networkMenuCommand = 40151;

class GameNetworkTest : public GameHarness {
protected:
    void TearDown() override {
        GameHarness::TearDown();
        gamePeerTransport = nullptr;
        gameApp = nullptr;
    }
    // The game, made as the program makes it, its session on `transport`.
    void startOn(PeerTransport& transport, MillisecondClock& gameClock) {
        gamePeerTransport = &transport;
        app = std::make_unique<GameApp>(errorBox, gameClock, settings, (root / "quorvellans").c_str());
        app->midiDevice = &midi;
        gameApp = app.get();
        useRecordingDevice();
        ASSERT_TRUE(startGame()) << errorBox.lastText;
    }
    // The menu's "Network ..." opens the dialog at the next frame.
    void openDialog() {
        app->sendMessage(WindowMessageKind::command, networkMenuCommand);
        runLoopFor(100);
        ASSERT_NE(networkDialog, nullptr);
        ASSERT_TRUE(networkDialog->shown);
    }
    static void command(int control) { menuHooks.networkDialogCommand(control); }
    static void expectStartState() {
        EXPECT_STREQ(networkDialog->status, "Push 'Start' to Hosting or Connecting");
        EXPECT_STREQ(networkDialog->startCaption, "Start");
        EXPECT_FALSE(networkDialog->sendEnabled);
        EXPECT_TRUE(networkDialog->colorEnabled);
        EXPECT_TRUE(networkDialog->inputReadOnly);
        EXPECT_TRUE(networkDialog->hostRadioEnabled);
        EXPECT_TRUE(networkDialog->connectRadioEnabled);
        EXPECT_FALSE(networkDialog->userReadOnly);
        EXPECT_FALSE(networkDialog->portReadOnly);
    }

    // The game's transports outlive it: it is closed after the test's body.
    LoopbackNetwork network;
    LoopbackPeerTransport loopback{network};
    EnetPeerTransport enet;
};

TEST_F(GameNetworkTest, APlayerPutOutOfTheSessionFindsTheDialogBackAtItsStart) {
    network.delayMs = 2;
    LoopbackPeer host(network), other(network);
    host.session.host("Quorvellans", "Ann", loopbackPort, applicationGuid);
    other.session.connect("127.0.0.1", "Bob", loopbackPort, applicationGuid);
    // The game's clock is the network's: its connect wait moves the frames.
    startOn(loopback, network);
    openDialog();
    command(ctlConnectRadio);
    std::strcpy(networkDialog->hostText, "127.0.0.1");
    std::strcpy(networkDialog->userText, "Cy");
    std::snprintf(networkDialog->portText, sizeof networkDialog->portText, "%d", loopbackPort);
    command(ctlStart);
    // The dialog's Pause: nothing is simulated, the session goes on.
    networkDialog->pauseChecked = true;
    command(ctlPause);
    runLoopFor(1500);
    ASSERT_EQ(netSession->playerCount.load(), 3) << errorBox.lastText;
    ASSERT_STREQ(networkDialog->startCaption, "End");

    // The host loses its link to the game's player and puts it out; the
    // word reaches it through Bob.
    network.cut(host.transport, loopback);
    for (uint32_t t = 0; t < peerTimeoutMs + 1000; t += 100) {
        runLoopFor(100);
        host.session.pumpEvents();
        other.session.pumpEvents();
    }
    EXPECT_EQ(netSession->playerCount.load(), 0);
    expectStartState();
    EXPECT_EQ(host.session.playerCount.load(), 2);
}

TEST_F(GameNetworkTest, EndWithAMemberThatStoppedAnsweringReturnsPromptly) {
    startOn(enet, clock);
    openDialog();
    std::snprintf(networkDialog->portText, sizeof networkDialog->portText, "%d", enetPort);
    command(ctlStart);
    EnetPeer member;
    member.session.connect("127.0.0.1", "Member", enetPort, applicationGuid);
    ASSERT_NE(member.session.localPlayerId, 0u) << member.box.lastText;
    for (int i = 0; i < 500 && netSession->playerCount.load() != 2; ++i) {
        runLoopFor(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(netSession->playerCount.load(), 2);

    uint32_t endTookMs = 0;
    {
        // The member's network thread waits on its lock: it answers nothing.
        std::lock_guard<std::recursive_mutex> stopped(member.session.lock);
        const uint32_t before = peerClockMs();
        command(ctlStart);  // End
        endTookMs = peerClockMs() - before;
    }
    // Far below the seconds a goodbye could be waited for.
    EXPECT_LT(endTookMs, 1000u);
    EXPECT_EQ(netSession->playerCount.load(), 0);
    expectStartState();
}

}  // namespace
