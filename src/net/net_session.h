#pragma once
// The network session: the one object that owns the peer transport, hosts a
// session or joins one, sends game data, and turns the transport's events
// into the four things the game handles (a message received, a player
// joined, a player left, the session ended). The game installs its handlers;
// until it does, what arrives is dropped.
//
// Everything here runs on the window thread. The transport's network thread
// only fills an event queue, guarded by `lock`; pumpEvents() takes what waits
// in it (not what comes meanwhile) once
// per pass of the message loop, inside the connect wait and in modal loops.
// `playerCount` is above 0 exactly while a session runs, the local player
// counted.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"
#include "platform/net/peer_transport.h"

// One player as the session knows it, handed to the game's handlers.
struct PeerRecord {
    int refCount = 0;
    uint32_t playerId = 0;
    char name[132] = {};  // UTF-8, at most 127 bytes
};

// What a session is about: the game's fixed id, and for a host the session's
// name, its player limit and whether the host may move to another player.
struct ApplicationDescription {
    uint32_t size = 72;
    uint32_t flags = 0;  // migrateHost when hosting
    uint8_t guidApplication[gameIdBytes] = {};
    uint32_t maxPlayers = 0;
    char sessionName[256] = {};
};

inline constexpr uint32_t migrateHostFlag = 0x4;

// Every peer of this game uses this id, and only this game does.
extern const uint8_t applicationGuid[gameIdBytes];

inline constexpr char netCaption[] = "Quorvellans Network";
inline constexpr char textPeerCreateFailed[] = "Failed to create instance of IDirectPlay8Peer.";
inline constexpr char textPeerInitFailed[] = "Failed initializing IDirectPlay8Peer.";
inline constexpr char textAddressCreateFailed[] = "Failed  to create instance of IDirectPlay8Address.";
inline constexpr char textProviderFailed[] = "Failed setting provider.";
inline constexpr char textPortFailed[] = "Failed setting port number.";
inline constexpr char textPlayerInfoFailed[] = "Failed setting player infomation.";
inline constexpr char textHostFailed[] = "Failed  to create session.";
inline constexpr char textDuplicateFailed[] = "Failed to duplicate IDirectPlay8Address.";
inline constexpr char textSessionFull[] = "The maximum number of players allotted for the session has been reached.";
inline constexpr char textConnectFailed[] = "Failed to connect session.";

// The longest the connect wait lasts: as long as a host waits for a joiner.
inline constexpr uint32_t connectWaitMs = joinWaitMs;

class NetSession {
public:
    // The transport, the box for warnings and the clock of the connect wait
    // are given; the session owns none of them.
    NetSession(PeerTransport& transport, ErrorBox& errorBox, MillisecondClock& clock);
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // Starts the transport. False (with its warning) when it cannot start;
    // then every operation that needs it does nothing.
    bool createPeer();
    // Leaves the session: the transport is closed at once and started again,
    // the counts and ids become 0 and the game hears that the session ended.
    bool recreatePeer();
    void host(const char* sessionName, const char* playerName, int port, const uint8_t* gameId);
    // Joins and waits (draining events) until the local player exists, the
    // connect fails, connectWaitMs pass, or Esc is held.
    void connect(const char* hostName, const char* playerName, int port, const uint8_t* gameId);
    void cancelConnect();
    // Game data to every other player or to one; 0 always. Chat and
    // statistics go reliably, everything else unreliably.
    int sendToAll(const void* data, int size);
    int sendTo(uint32_t playerId, const void* data, int size);
    // The player's name with its colour suffix; empty for id 0 or unknown.
    void getPeerName(uint32_t playerId, char out[128]);
    void getSessionName(char out[256]);
    // Where the host can be reached, the addresses joined by " , ", and the
    // provider's name; both empty without a local or host id.
    void getHostAddressText(char* out, int capacity, char providerName[16]);
    // One event of the transport; always 0.
    int handleSessionMessage(const PeerEvent& message);
    // Handles every waiting event.
    void pumpEvents();
    // The players in join order, from their creation to their destruction.
    int enumPlayers(uint32_t* ids, int capacity);

    std::recursive_mutex lock;
    PeerTransport* peer = nullptr;
    int maxPlayers = 30;
    std::atomic<int> playerCount{0};
    int (*onReceive)(PeerRecord* record, int size, const uint8_t* data) = nullptr;
    int (*onPlayerJoined)(PeerRecord* record) = nullptr;
    int (*onPlayerLeft)(PeerRecord* record) = nullptr;
    int (*onSessionEnded)() = nullptr;
    uint32_t localPlayerId = 0;
    uint32_t hostPlayerId = 0;
    uint32_t connectHandle = 0;
    int inSession = 0;

    // When the event being handled reached this machine.
    uint32_t eventArrivalMs = 0;
    // Asked by the connect wait; null reads as "not held".
    bool (*escapeHeld)() = nullptr;

private:
    struct PlayerSlot {
        bool used = false;
        PeerRecord record;
        char peerName[128] = {};  // as the transport carries it
    };

    void warn(const char* text);
    PlayerSlot* findSlot(uint32_t playerId);
    void forgetPlayers();
    void createPlayer(const PeerEvent& message);
    void destroyPlayer(const PeerEvent& message);

    PeerTransport& transport_;
    ErrorBox& errorBox_;
    MillisecondClock& clock_;
    // Room for every player plus a few in passing; ids ascend in join order.
    static constexpr int slotCount = 32;
    PlayerSlot slots_[slotCount];
    ConnectFailure lastFailure_ = ConnectFailure::none;
    PeerEvent* event_;  // the event being handled; too big for the stack
};

// The one session of the game; null until the application makes it.
extern NetSession* netSession;

// Players in the running session, the local one included; 0 without one.
inline int sessionPlayerCount() { return netSession != nullptr ? netSession->playerCount.load() : 0; }
