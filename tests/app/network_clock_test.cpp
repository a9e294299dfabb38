// The running game in a session with another player: over real ENet
// sockets on the program's own clock, and over the harness's simulated
// network on the game's fake clock. The game runs its message loop and uses
// its Network dialog as a player would; the other player is a session on a
// transport of its own. The transport stamps what arrives and the game
// reads its own time for the frame and the ping: another player's model
// glides between its states, and a ping's four times are on one clock.

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "harness/game_start_harness.h"
#include "net/test_ports.h"
#include "net/net_test_peers.h"
#include "net/game_records.h"
#include "net/network_dialog.h"
#include "net/remote_players.h"
#include "physics/chip.h"
#include "platform/graphics/recording_render_device.h"

namespace {

// A model state of a model that is its core alone, standing at x.
void sendCoreAt(NetSession& player, float x) {
    uint8_t message[messageTypeBytes + rootPositionRecordBytes + chipStateRecordBytes] = {};
    writeMessageType(message, NetMessageType::modelState);
    RootPositionRecord root;
    root.position = Vec3{x, 5.0f, 0.0f};
    encodeRootPosition(root, message + messageTypeBytes);
    ChipStateRecord core;
    core.type = ChipType::core;
    core.quaternion[3] = 100;
    encodeChipState(core, message + messageTypeBytes + rootPositionRecordBytes);
    player.sendToAll(message, sizeof message);
}

class NetworkClockTest : public GameStartHarness {
protected:
    void TearDown() override {
        GameStartHarness::TearDown();
        gamePeerTransport = nullptr;
    }
    // The game made as the program makes it, on `time`, its session over
    // `transport`.
    void startOn(MillisecondClock& time, PeerTransport& transport) {
        gameClock = &time;
        gamePeerTransport = &transport;
        makeApp();
        app->replacementDevice = &recording;
        ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    }
    // The game hosts from its Network dialog, as a player does; the port.
    int hostFromTheDialog() {
        openNetworkDialog();
        return hostOnTestPort(errorBox, [&](int port) {
            std::snprintf(networkDialog->portText, sizeof networkDialog->portText, "%d", port);
            networkDialogProc(networkDialog, dialogCommand, ctlStart);
        });
    }
    // The game's own message loop until it has drawn one frame. What the
    // simulated network has due by the time arrives first, as a network
    // thread takes it in (nothing moves there for a session over ENet).
    void loopOneFrame() {
        recording.clearLog();
        while (recording.callsOf(DeviceCall::beginScene).empty()) {
            network.advance(0);
            app->runMessageLoopFor(5);
        }
    }
    // The game joins the session on `port` from its Network dialog.
    void connectFromTheDialog(int port) {
        openNetworkDialog();
        networkDialogProc(networkDialog, dialogCommand, ctlConnectRadio);
        std::snprintf(networkDialog->hostText, sizeof networkDialog->hostText, "127.0.0.1");
        std::snprintf(networkDialog->portText, sizeof networkDialog->portText, "%d", port);
        networkDialogProc(networkDialog, dialogCommand, ctlStart);
    }
    static int slotOf(uint32_t playerId) {
        for (int i = 0; i < remotePlayerSlots; ++i)
            if (remotePlayers[i].playerId == playerId) return i;
        return -1;
    }

    EnetPeerTransport enetTransport;
    LoopbackPeerTransport loopbackTransport{network};
    RecordingRenderDevice recording{640, 480};
};

// Over ENet on the program's clock (true), or over the simulated network on
// the game's fake clock.
class GlideTest : public NetworkClockTest, public ::testing::WithParamInterface<bool> {};

// 10 units a second, a state every 200 ms (or every seven frames, should
// the frames be slower), frames every 33 ms. Once the game has taken a
// state in, each of its next three frames shows the model further on than
// the one before, as long as it is drawn within the time that passed
// between the last two states' arrivals (after that the model rests at one
// step on, and a slow machine may get there). The first state has nothing
// to glide from and is only taken in.
TEST_P(GlideTest, AnotherPlayersModelMovesOnInEveryFrameBetweenItsStates) {
    const bool overEnet = GetParam();
    if (overEnet) {
        ASSERT_NO_FATAL_FAILURE(startOn(programClock(), enetTransport));
    } else {
        ASSERT_NO_FATAL_FAILURE(startOn(clock, loopbackTransport));
    }
    const int port = hostFromTheDialog();
    ASSERT_NE(port, 0) << errorBox.lastText;
    std::unique_ptr<EnetPeer> enetMover;
    std::unique_ptr<LoopbackPeer> loopbackMover;
    if (overEnet) enetMover = std::make_unique<EnetPeer>();
    else loopbackMover = std::make_unique<LoopbackPeer>(network);
    NetSession& mover = overEnet ? enetMover->session : loopbackMover->session;
    mover.connect("127.0.0.1", "Mover", port, applicationGuid);
    const uint32_t moverId = mover.localPlayerId;
    ASSERT_NE(moverId, 0u);
    for (int i = 0; i < 300 && slotOf(moverId) < 0; ++i) loopOneFrame();
    const int slot = slotOf(moverId);
    ASSERT_GE(slot, 0);
    const RemotePlayer& latest = remotePlayers[slot];

    int gliding = 0;
    for (int state = 0; state < 8; ++state) {
        const uint32_t sentAt = gameClock->nowMs();
        const uint32_t arrivedBefore = latest.receiveTime;
        // A state that could not leave in time is dropped, as unreliable
        // data is: it goes again.
        for (int tries = 0; tries < 5 && latest.receiveTime == arrivedBefore; ++tries) {
            sendCoreAt(mover, 100.0f + 2.0f * static_cast<float>(state));
            for (int i = 0; i < 10 && latest.receiveTime == arrivedBefore; ++i) loopOneFrame();
        }
        ASSERT_NE(latest.receiveTime, arrivedBefore) << "state " << state << " never arrived";
        const uint32_t period = latest.receiveTime - previousRemotePlayers[slot].receiveTime;
        float x = 0.0f;
        for (int frame = 1; frame <= 3; ++frame) {
            const float before = x;
            loopOneFrame();
            x = latest.rootPosition.x;
            const bool withinPeriod = gameClock->nowMs() - latest.receiveTime < period;
            if (state > 0 && frame > 1 && withinPeriod) {
                EXPECT_GT(x, before) << "state " << state << ", frame " << frame;
                ++gliding;
            }
        }
        // The next state comes after 200 ms and at least as many frames
        // again as were watched.
        for (int more = 0; more < 3 || gameClock->nowMs() - sentAt < 200; ++more) loopOneFrame();
    }
    EXPECT_GE(gliding, 7) << "too few frames fell between two states to tell";
}

INSTANTIATE_TEST_SUITE_P(Wiring, GlideTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ProgramClockOverEnet" : "FakeClockOverLoopback";
                         });

// The other player answers a ping as a game does, and keeps the four times
// of the confirmation.
NetSession* pinged = nullptr;
int32_t pingTimes[4] = {};
bool pingConfirmed = false;

int answerPing(PeerRecord* from, int size, const uint8_t* data) {
    if (size != pingMessageBytes) return 0;
    const auto now = static_cast<int32_t>(pinged->eventArrivalMs);
    const int type = readMessageType(data);
    if (type == static_cast<int>(NetMessageType::pingRequest)) {
        uint8_t reply[pingMessageBytes] = {};
        writeMessageType(reply, NetMessageType::pingReply);
        writeInt32(reply + 2, readInt32(data + 2));
        writeInt32(reply + 6, now);
        pinged->sendTo(from->playerId, reply, pingMessageBytes);
    } else if (type == static_cast<int>(NetMessageType::pingConfirm)) {
        for (int k = 0; k < 3; ++k) pingTimes[k] = readInt32(data + 2 + 4 * k);
        pingTimes[3] = now;
        pingConfirmed = true;
    }
    return 0;
}

// "@@2" pings the host: t0 the game's time of sending, t1 the host's of the
// request's arrival, t2 the game's of the reply's, t3 the host's of the
// confirmation's. On one clock each follows the last by a round trip's part.
TEST_F(NetworkClockTest, APingsFourTimesAreOnOneClock) {
    ASSERT_NO_FATAL_FAILURE(startOn(programClock(), enetTransport));
    EnetPeer host;
    const int port = hostOnTestPort(host.session, host.box, "Quorvellans", "Ann");
    ASSERT_NE(port, 0) << host.box.lastText;
    pinged = &host.session;
    pingConfirmed = false;
    host.session.onReceive = &answerPing;
    connectFromTheDialog(port);
    ASSERT_NE(netSession->localPlayerId, 0u) << errorBox.lastText;

    // A ping goes as unreliable data: one that is lost is sent again.
    for (int tries = 0; tries < 3 && !pingConfirmed; ++tries) {
        std::snprintf(networkDialog->inputText, sizeof networkDialog->inputText, "@@2");
        networkDialogProc(networkDialog, dialogCommand, ctlSend);
        for (int i = 0; i < 100 && !pingConfirmed; ++i) {
            host.session.pumpEvents();
            loopOneFrame();
        }
    }
    ASSERT_TRUE(pingConfirmed);
    for (int k = 1; k < 4; ++k) {
        const uint32_t step = static_cast<uint32_t>(pingTimes[k]) - static_cast<uint32_t>(pingTimes[k - 1]);
        EXPECT_LT(step, 5000u) << "t" << k - 1 << " " << pingTimes[k - 1] << ", t" << k << " " << pingTimes[k];
    }
    pinged = nullptr;
}

}  // namespace
