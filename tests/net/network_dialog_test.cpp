// The Network dialog's procedure on its state record: the panes' rings, what
// Send does with each kind of line, the player list, the name's colour, the
// status texts and the two switches, with sessions on the loopback double.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/game_records.h"
#include "net/net_hooks.h"
#include "net/network_dialog.h"
#include "net/remote_players.h"
#include "net_test_peers.h"
#include "physics/world.h"

namespace {

constexpr int hostPort = 2345;

// Each pane line ends in CRLF and the trailing "_" mark has none, so counting CRLFs counts lines;
// for example "a\r\nb\r\n_" gives 2.
int countLines(const char* pane) {
    int lines = 0;
    // Stepping past the two bytes of each match keeps strstr from finding the same CRLF again.
    for (const char* p = pane; (p = std::strstr(p, "\r\n")) != nullptr; p += 2) ++lines;
    return lines;
}

// The pane is rebuilt after every push, so the cap and the tail are checked at every size from 1
// to 250 lines.
TEST(LineRingPane, KeepsTheLastHundredLinesAndEndsInTheMark) {
    LineRing ring;
    static char pane[ringPaneBytes];
    for (int i = 1; i <= 250; ++i) {
        pushRingLine(ring, ("line " + std::to_string(i)).c_str());
        ringPaneText(ring, pane, sizeof pane);
        const int expected = i < 100 ? i : 100;
        ASSERT_EQ(countLines(pane), expected) << "after line " << i;
        // The newest line always comes last, followed by its CRLF and the "_" mark.
        const std::string last = "line " + std::to_string(i) + "\r\n_";
        // Only the tail of the pane is compared, so the lines before it do not matter here.
        ASSERT_EQ(std::string(pane).substr(std::strlen(pane) - last.size()), last);
    }
    // Lines 151..250 remain, oldest first.
    EXPECT_EQ(std::string(pane).rfind("line 151\r\n", 0), 0u);
}

// Each case gives the text bytes the ring keeps before it appends CRLF; from the first two cases,
// a line keeps at most 253 text bytes.
TEST(LineRingPane, ALongLineIsCutOnACharacterAndStillEnds) {
    struct Case {
        const char* label;
        std::string text;
        size_t keptTextBytes;
    };
    const std::string e = "\xC3\xA9";  // two bytes
    std::string alternating;
    // Each group is one ASCII byte plus the two-byte sequence, so 200 groups make 600 bytes.
    for (int i = 0; i < 200; ++i) alternating += "a" + e;  // 600 bytes
    // With "bb" in front, groups start at byte 2+3k, so the group at 251 has its ASCII byte there
    // and its two-byte sequence at 252..253. Keeping 253 bytes would cut that sequence in half, so
    // 252 are kept.
    const Case cases[] = {
        {"fits exactly", std::string(253, 'x'), 253},
        {"ASCII too long", std::string(400, 'x'), 253},
        // Byte 253 falls inside a two-byte character.
        {"cut before a split character", "bb" + alternating, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh ring puts the single pushed line at lines[0].
        LineRing ring;
        pushRingLine(ring, c.text.c_str());
        const char* line = ring.lines[0];
        // The stored line is the kept text plus the two CRLF bytes.
        ASSERT_EQ(std::strlen(line), c.keptTextBytes + 2);
        EXPECT_EQ(std::string(line + c.keptTextBytes), "\r\n");
        EXPECT_EQ(std::string(line, c.keptTextBytes), c.text.substr(0, c.keptTextBytes));
    }
}

// Resets the game tables and dialog globals before each test, and points the dialog's links at the
// fixture's static setting buffers.
class NetworkDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the current and the previous remote-player tables are cleared, so no row survives
        // from an earlier test.
        for (int i = 0; i < remotePlayerSlots; ++i) {
            remotePlayers[i] = RemotePlayer{};
            previousRemotePlayers[i] = RemotePlayer{};
        }
        netHooks = NetHooks{};
        eventLogRing = LineRing{};
        chatRing = LineRing{};
        localPlayerStats = LocalPlayerStats{};
        std::strcpy(sessionName, "Quorvellans");
        std::strcpy(playerName, "Player");
        std::strcpy(hostName, "127.0.0.1");
        portNumber = hostPort;
        networkDialogLinks = NetworkDialogLinks{};
        networkDialogLinks.sessionName = sessionName;
        networkDialogLinks.playerName = playerName;
        networkDialogLinks.hostName = hostName;
        networkDialogLinks.portNumber = &portNumber;
        // Time is frozen at 4242, which is the number a ping carries in the Send test.
        networkDialogLinks.now = [] { return 4242u; };
        // The lambda captures nothing and reaches chosenColor only because it is static. A
        // negative value acts like a cancelled picker: rgb is left as it was.
        networkDialogLinks.chooseColor = [](int* rgb) {
            if (chosenColor >= 0) *rgb = chosenColor;
        };
        chosenColor = -1;
        // With a 1 ms delay, anything sent is delivered within one 10 ms step of settle.
        network.delayMs = 1;
        // Clears any dialog left from before, so each test starts with no dialog; the event-log
        // test depends on that.
        destroyNetworkDialog();
        physicsWorld = &world;
    }
    // netSession and physicsWorld point into fixture members, so they are cleared before those
    // members are destroyed.
    void TearDown() override {
        destroyNetworkDialog();
        netSession = nullptr;
        physicsWorld = nullptr;
    }

    // Each peer sits behind a unique_ptr, so the references handed out stay valid when the vector
    // grows.
    LoopbackPeer& add() {
        peers.push_back(std::make_unique<LoopbackPeer>(network));
        return *peers.back();
    }
    // Time moves in 10 ms steps, pumping every peer after each step, so ms is rounded up to a
    // multiple of 10: settle(25) runs three steps, 30 ms in all.
    void settle(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            network.advance(10);
            for (auto& p : peers) p->session.pumpEvents();
        }
    }
    // The dialog belongs to this peer: the game's tables follow it.
    void own(LoopbackPeer& p) { netSession = &p.session; }
    // Delivers one dialogCommand for the given control id to the dialog procedure, as a button
    // press would.
    static void command(int control) { networkDialogProc(networkDialog, dialogCommand, control); }
    static void send(const char* text) {
        // snprintf cuts text that is too long to fit inputText and always ends it with a
        // terminator.
        std::snprintf(networkDialog->inputText, sizeof networkDialog->inputText, "%s", text);
        command(ctlSend);
    }
    // The dialog's own Start, hosting as `name`.
    LoopbackPeer& hostWithDialog(const char* name) {
        // The peer is owned before the dialog opens, so the dialog works on this peer's session.
        LoopbackPeer& h = add();
        own(h);
        openNetworkDialog();
        std::snprintf(networkDialog->userText, sizeof networkDialog->userText, "%s", name);
        command(ctlStart);
        settle(20);
        return h;
    }
    LoopbackPeer& join(const char* name) {
        LoopbackPeer& p = add();
        // Joins through the session directly, with no dialog, at the port the dialog hosts on.
        p.session.connect("127.0.0.1", name, hostPort, applicationGuid);
        settle(50);
        return p;
    }
    // Collects the chat texts and pings a peer receives.
    static std::vector<std::string>& inbox(int i) {
        // The boxes are function-local statics because collect is a static template with no
        // fixture to reach. They outlive each test, so callers clear them.
        static std::vector<std::string> boxes[4];
        return boxes[i];
    }
    template <int I>
    static int collect(PeerRecord*, int size, const uint8_t* data) {
        // The first 16-bit field picks the kind: 1 for a chat text, 2 for a ping carrying a 32-bit
        // number.
        const int type = readInt16(data);
        // The text starts after the 2-byte kind and drops the final terminator byte: a payload for
        // "hi" is 2+2+1 = 5 bytes, giving 5-3 = 2 characters.
        if (type == 1) inbox(I).emplace_back(reinterpret_cast<const char*>(data + 2), size - 3);
        if (type == 2) inbox(I).push_back("ping " + std::to_string(readInt32(data + 2)));
        return 0;
    }

    // These are static so the links' pointers and the capture-free lambda can reach them; they are
    // defined just after the class.
    static char sessionName[256];
    static char playerName[128];
    static char hostName[256];
    static int portNumber;
    static int chosenColor;
    LoopbackNetwork network;
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    PhysicsWorld world{1.0f / 30.0f, 10};
};

char NetworkDialogTest::sessionName[256];
char NetworkDialogTest::playerName[128];
char NetworkDialogTest::hostName[256];
int NetworkDialogTest::portNumber;
int NetworkDialogTest::chosenColor;

TEST_F(NetworkDialogTest, StartHostsThenEndLeavesAndTheStatusFollows) {
    LoopbackPeer& h = add();
    own(h);
    openNetworkDialog();
    EXPECT_STREQ(networkDialog->status, "Push 'Start' to Hosting or Connecting");
    EXPECT_TRUE(networkDialog->hostChecked);
    EXPECT_STREQ(networkDialog->startCaption, "Start");
    EXPECT_FALSE(networkDialog->sendEnabled);
    EXPECT_TRUE(networkDialog->inputReadOnly);
    EXPECT_TRUE(networkDialog->hostReadOnly) << "host mode: the host field is not typed in";
    EXPECT_EQ(networkDialog->focus, ctlChatInput);

    // Start must zero counters such as crushes while leaving arms, which comes from the model.
    localPlayerStats.arms = 3;
    localPlayerStats.crushes = 9;
    std::strcpy(networkDialog->sessionText, "Race night");
    std::strcpy(networkDialog->userText, "Ann#FF0000");
    command(ctlStart);
    EXPECT_STREQ(sessionName, "Race night");
    EXPECT_STREQ(playerName, "Ann#FF0000");
    EXPECT_EQ(localPlayerStats.crushes, 0);
    EXPECT_EQ(localPlayerStats.arms, 3) << "arms is the model's, not a counter";
    EXPECT_EQ(localPlayerStats.marker, localPlayerStatsMarker);
    // The word packs baseFrameRate into the high 16 bits and 30 into the low 16.
    EXPECT_EQ(localPlayerStats.frameRateWord, (static_cast<uint32_t>(baseFrameRate) << 16) + 30u);
    EXPECT_STREQ(networkDialog->status, "Hosting. 1 players in this session.");
    EXPECT_STREQ(networkDialog->startCaption, "End");
    EXPECT_TRUE(networkDialog->sendEnabled);
    EXPECT_FALSE(networkDialog->colorEnabled);
    EXPECT_STREQ(networkDialog->hostText, "127.0.0.1") << "hosting shows the addresses";

    join("Bob#0000FF");
    // The status is read as of the last refresh, so it is refreshed after the join.
    refreshNetworkStatus();
    EXPECT_STREQ(networkDialog->status, "Hosting. 2 players in this session.");
    EXPECT_FALSE(networkDialog->hostRadioEnabled);
    EXPECT_TRUE(networkDialog->userReadOnly);

    // The same button now reads "End", and a second press leaves the session.
    command(ctlStart);  // End
    EXPECT_EQ(h.session.playerCount.load(), 0);
    EXPECT_STREQ(networkDialog->status, "Push 'Start' to Hosting or Connecting");
    EXPECT_STREQ(networkDialog->startCaption, "Start");
    EXPECT_TRUE(networkDialog->connectRadioEnabled);
    EXPECT_FALSE(networkDialog->userReadOnly);
}

TEST_F(NetworkDialogTest, ConnectModeReadsTheHostAndShowsConnecting) {
    LoopbackPeer& h = add();
    // The host is started on its session directly; only the joining peer uses the dialog.
    h.session.host("Quorvellans", "Ann", hostPort, applicationGuid);
    settle(10);
    LoopbackPeer& b = add();
    own(b);
    openNetworkDialog();
    // Connect mode makes the host field editable and the session field read-only; the session name
    // is filled in from the host once connected.
    command(ctlConnectRadio);
    EXPECT_TRUE(networkDialog->connectChecked);
    EXPECT_STREQ(networkDialog->hostText, "127.0.0.1");
    EXPECT_FALSE(networkDialog->hostReadOnly);
    EXPECT_TRUE(networkDialog->sessionReadOnly);
    std::strcpy(networkDialog->userText, "Bob");
    command(ctlStart);
    settle(50);
    refreshNetworkStatus();
    EXPECT_STREQ(networkDialog->status, "Connecting. 2 players in this session.");
    EXPECT_STREQ(networkDialog->sessionText, "Quorvellans");
    EXPECT_EQ(b.session.playerCount.load(), 2);
}

TEST_F(NetworkDialogTest, APlayerPutOutFindsTheDialogAsItOpensWithNoEndAndNoSend) {
    LoopbackPeer& h = add();
    h.session.host("Quorvellans", "Ann", hostPort, applicationGuid);
    settle(10);
    join("Bob");
    LoopbackPeer& me = add();
    own(me);
    openNetworkDialog();
    command(ctlConnectRadio);
    std::strcpy(networkDialog->userText, "Cy");
    command(ctlStart);
    settle(50);
    refreshNetworkStatus();
    ASSERT_STREQ(networkDialog->startCaption, "End");
    std::strcpy(networkDialog->inputText, "typed meanwhile");

    // The host loses its link to this player and puts it out; the word
    // reaches it through Bob.
    network.cut(h.transport, me.transport);
    // Waiting past peerTimeoutMs lets the host's timeout expire and the word of the removal travel
    // through Bob.
    settle(peerTimeoutMs + 500);
    ASSERT_EQ(me.session.playerCount.load(), 0);
    // The first pass checks the state at once; the refresh at the end of that pass means the
    // second pass checks it after a refresh.
    for (int refreshed = 0; refreshed < 2; ++refreshed) {
        SCOPED_TRACE(refreshed ? "after the status refresh" : "at once");
        EXPECT_STREQ(networkDialog->status, "Push 'Start' to Hosting or Connecting");
        EXPECT_STREQ(networkDialog->startCaption, "Start");
        EXPECT_FALSE(networkDialog->sendEnabled);
        EXPECT_TRUE(networkDialog->colorEnabled);
        EXPECT_TRUE(networkDialog->inputReadOnly);
        // Text typed before the removal is cleared.
        EXPECT_STREQ(networkDialog->inputText, "");
        EXPECT_TRUE(networkDialog->hostRadioEnabled);
        EXPECT_TRUE(networkDialog->connectRadioEnabled);
        EXPECT_FALSE(networkDialog->userReadOnly);
        EXPECT_FALSE(networkDialog->portReadOnly);
        EXPECT_FALSE(networkDialog->hostReadOnly) << "connect mode: the host is typed in";
        EXPECT_TRUE(networkDialog->sessionReadOnly);
        refreshNetworkStatus();
    }
}

// Host boxes are checked only when Bob sends, and the third player's box in every case; Bob's own
// box is not checked.
TEST_F(NetworkDialogTest, SendDecidesByPrefixWhereALineGoes) {
    struct Case {
        const char* text;
        bool fromHost;
        const char* hostGets;   // "" when nothing
        const char* otherGets;  // the third player
        bool pinged;            // the host got a ping with t0
        const char* shown;      // the local chat line's text
    };
    const Case cases[] = {
        {"&&1 hi", false, "&&1 hi", "", false, "&&1 hi"},
        {"&&1 hi", true, "", "&&1 hi", false, "&&1 hi"},
        {"&&2", false, "", "", true, "4242"},
        {"&&2", true, "", "&&2", false, "&&2"},
        {"@@1x", false, "@@1x", "", false, "@@1x"},
        {"@@2", false, "", "", true, "4242"},
        {"@@x", false, "", "", false, "@@x"},
        {"&&3", false, "&&3", "&&3", false, "&&3"},
        {"plain words", false, "plain words", "plain words", false, "plain words"},
    };
    LoopbackPeer& h = add();
    h.session.host("Quorvellans", "Ann", hostPort, applicationGuid);
    settle(10);
    LoopbackPeer& b = join("Bob");
    LoopbackPeer& c = join("Cy");
    h.session.onReceive = &collect<0>;
    b.session.onReceive = &collect<1>;
    c.session.onReceive = &collect<2>;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text) + (k.fromHost ? " from the host" : " from a member"));
        for (int i = 0; i < 3; ++i) inbox(i).clear();
        // Each case gets a new dialog and an empty chat ring, owned by the case's sender.
        destroyNetworkDialog();
        chatRing = LineRing{};
        own(k.fromHost ? h : b);
        openNetworkDialog();
        send(k.text);
        settle(50);
        const std::vector<std::string>& hostBox = inbox(0);
        const std::vector<std::string>& otherBox = inbox(2);
        if (!k.fromHost) {
            std::vector<std::string> expected;
            if (*k.hostGets) expected.emplace_back(k.hostGets);
            if (k.pinged) expected.emplace_back("ping 4242");
            EXPECT_EQ(hostBox, expected);
        }
        EXPECT_EQ(otherBox, *k.otherGets ? std::vector<std::string>{k.otherGets} : std::vector<std::string>{});
        const std::string pane = networkDialog->chatPane;
        const std::string tail = std::string(k.fromHost ? "Ann" : "Bob") + ">" + k.shown + "\r\n_";
        // When the pane is shorter than the tail, pane.size() - tail.size() would wrap around and
        // substr would throw, so the whole pane is compared instead.
        EXPECT_EQ(pane.size() >= tail.size() ? pane.substr(pane.size() - tail.size()) : pane, tail);
        EXPECT_STREQ(networkDialog->inputText, "");
        EXPECT_EQ(networkDialog->focus, ctlChatInput);
    }
    // An empty line sends nothing and only takes the focus.
    inbox(0).clear();
    // Focus is cleared first so the check below shows the empty Send restoring it.
    networkDialog->focus = 0;
    send("");
    settle(50);
    EXPECT_TRUE(inbox(0).empty());
    EXPECT_EQ(networkDialog->focus, ctlChatInput);
}

TEST_F(NetworkDialogTest, PlayerListFlagsHostLocalAndArms) {
    LoopbackPeer& h = hostWithDialog("Ann#FF0000");
    join("Bob#0000FF");
    LoopbackPeer& c = join("Cy");
    (void)c;
    // Values set in remotePlayers[1] appear in Bob's row as C4/I1, and the local resets appear as
    // Ann's R5.
    remotePlayers[1].arms = 2;
    remotePlayers[1].crushes = 4;
    remotePlayers[1].inits = 1;
    localPlayerStats.resets = 5;
    refreshNetworkStatus();
    ASSERT_EQ(networkDialog->playerItemCount, 3);
    EXPECT_STREQ(networkDialog->players[0].text, "FF0000 # Ann:C0/I0/R5/Y0");
    EXPECT_STREQ(networkDialog->players[1].text, "0000FF  !Bob:C4/I1/R0/Y0");
    // Cy's name has no colour suffix, so its row shows FFFFFF, the same white the Color button
    // starts from.
    EXPECT_STREQ(networkDialog->players[2].text, "FFFFFF   Cy:C0/I0/R0/Y0");
    EXPECT_EQ(h.session.playerCount.load(), 3);

    struct Look {
        int item;
        uint32_t square;
        bool squareMarker;
        int marker;
        const char* label;
    };
    const Look looks[] = {
        {0, 0xFF80FF, false, 0xFF0000, "Ann:C0/I0/R5/Y0"},
        {1, 0xFFFFFF, true, 0x0000FF, "Bob:C4/I1/R0/Y0"},
    };
    for (const Look& l : looks) {
        PlayerItemLook look{};
        // Parsing returns true and fills the look for rows long enough to hold the colour field.
        ASSERT_TRUE(playerItemLook(networkDialog->players[l.item], look));
        EXPECT_EQ(look.squareColor, l.square);
        EXPECT_EQ(look.squareMarker, l.squareMarker);
        EXPECT_EQ(look.markerColor, l.marker);
        EXPECT_STREQ(look.label, l.label);
    }
    // A one-character text cannot hold the colour field, so parsing fails.
    PlayerListItem shortItem;
    std::strcpy(shortItem.text, "F");
    PlayerItemLook look{};
    EXPECT_FALSE(playerItemLook(shortItem, look));
}

TEST_F(NetworkDialogTest, ColorAppendsItsSuffixAndKeepsTheNameWithinTheSetting) {
    LoopbackPeer& p = add();
    own(p);
    openNetworkDialog();
    std::strcpy(networkDialog->userText, "Pilot");
    chosenColor = 0xFF0000;
    // The chosen colour is written as "#RRGGBB" after the name, both in the field and in the saved
    // setting.
    command(ctlColor);
    EXPECT_STREQ(networkDialog->userText, "Pilot#FF0000");
    EXPECT_STREQ(playerName, "Pilot#FF0000");
    chosenColor = 0x00FF80;
    command(ctlColor);
    EXPECT_STREQ(networkDialog->userText, "Pilot#00FF80") << "a second choice replaces the suffix";
    chosenColor = -1;  // cancelled: the starting colour stays
    command(ctlColor);
    EXPECT_STREQ(networkDialog->userText, "Pilot#00FF80");
    std::strcpy(networkDialog->userText, "Plain");
    command(ctlColor);
    EXPECT_STREQ(networkDialog->userText, "Plain#FFFFFF") << "no suffix starts from white";

    // A 127-byte name plus a 7-byte suffix would not fit playerName[128]. The name is cut to 120
    // bytes, so 120 + 7 = 127 bytes plus the terminator fill it exactly.
    const std::string longName(127, 'n');
    std::strcpy(networkDialog->userText, longName.c_str());
    chosenColor = 0x123456;
    command(ctlColor);
    EXPECT_EQ(std::string(playerName), std::string(120, 'n') + "#123456");
}

TEST_F(NetworkDialogTest, SwitchesSetThePauseAndScenarioFlags) {
    LoopbackPeer& p = add();
    own(p);
    openNetworkDialog();
    // The procedure reads the checkbox state already set on the record and copies it into the
    // world's flag.
    networkDialog->pauseChecked = true;
    command(ctlPause);
    EXPECT_EQ(world.stopped, 1);
    networkDialog->scenarioChecked = true;
    command(ctlScenario);
    EXPECT_EQ(world.scenarioInNetwork, 1);
    networkDialog->pauseChecked = false;
    command(ctlPause);
    EXPECT_EQ(world.stopped, 0);
    // Control 4711 matches no control, and the procedure returns 0 for it.
    EXPECT_EQ(networkDialogProc(networkDialog, dialogCommand, 4711), 0) << "unknown controls are not handled";
    // Close hides the dialog but does not destroy it; the record is still used below.
    networkDialogProc(networkDialog, dialogClose, 0);
    EXPECT_FALSE(networkDialog->shown);
    command(ctlButton4);
    EXPECT_EQ(networkDialog->focus, 0) << "Tab in the dialog gives the game the keys";
}

TEST_F(NetworkDialogTest, TheEventLogNamesThePlayerWithoutItsColour) {
    // With no dialog open the line is dropped, and writeIndex stays at 0.
    writeEventLogLine("dropped: no dialog", 0);
    EXPECT_EQ(eventLogRing.writeIndex, 0);
    LoopbackPeer& h = hostWithDialog("Ann#FF0000");
    writeEventLogLine("O >> Crush ", h.session.localPlayerId);
    writeEventLogLine("nobody", 12345);
    // The text keeps its own trailing space and gains a space plus the name without "#FF0000". An
    // unknown id adds only the space.
    EXPECT_STREQ(networkDialog->eventLogPane, "O >> Crush  Ann\r\nnobody \r\n_");
}

}  // namespace
