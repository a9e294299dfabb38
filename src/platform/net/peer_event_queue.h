#pragma once
// The bounded queue that carries the peer transport's events from the
// network thread to the window thread. The network thread pushes, stamping
// each event with its arrival time; the window thread pops them once per pass
// of its loop (and inside its waits). A lock given by the owner guards it.
//
// It never grows: its slots are made once. Events that change who is in the
// session (a player created or destroyed, the host moved, the session ended,
// a connect failed) always find room, because game data may only use the
// slots above a reserve kept for them. Reliable data (a chat line, a
// player's counters) is never sent again, while unreliable data (model
// states, bullets) is replaced by the next: so the data room is split in
// two, a reliable room that only reliable data fills and an unreliable room.
// Nor may one sender take all of the reliable room: past its share of it
// (half), a sender's reliable data goes to the unreliable room. There every
// sender together may hold no more than three quarters past their first two
// waiting, and one sender's unreliable data no more than a quarter; the last
// quarter is for each sender's first two, which always find room while
// there is any. However many names a flood comes from, and whichever data
// it sends, the others' model states (a few a second, each taken the next
// frame) keep their way. Game data that finds no room is dropped and
// counted. When an event lands in an empty
// queue the wake function (if any) is called so an idle window thread looks
// again.

#include <cstdint>
#include <mutex>

#include "platform/net/peer_text.h"

// The largest game message a peer may send, in bytes.
inline constexpr int maxPeerPayload = 16386;

// The channels game data travels on.
inline constexpr int controlChannel = 0;  // reliable, the transport's own
inline constexpr int gameChannel = 1;     // unreliable, sequenced, 60 ms to leave
inline constexpr int textChannel = 2;     // reliable: chat and statistics
inline constexpr int peerChannelCount = 3;

enum class PeerEventKind : uint8_t {
    playerCreated,      // a player is linked: playerId, name, flags
    playerDestroyed,    // a player is gone: playerId
    hostMigrated,       // playerId is the host now
    received,           // game data from playerId on `channel`
    sessionTerminated,  // this peer is out of the session
    connectFailed,      // a connect ended without a session: failure
};

enum class ConnectFailure : uint8_t {
    none,
    noAnswer,     // the host could not be reached or went away
    full,         // the host refused: the session has its most players
    otherGame,    // the host refused: another game
};

inline constexpr uint8_t peerFlagLocal = 1;
inline constexpr uint8_t peerFlagHost = 2;

struct PeerEvent {
    PeerEventKind kind = PeerEventKind::received;
    uint8_t flags = 0;       // playerCreated: peerFlagLocal, peerFlagHost
    uint8_t channel = 0;     // received
    ConnectFailure failure = ConnectFailure::none;
    uint32_t playerId = 0;
    uint32_t arrivalMs = 0;  // when the network thread took it in
    int size = 0;            // received: bytes in data
    char name[peerNameBytes + 1] = {};  // playerCreated
    uint8_t data[maxPeerPayload];
};

class PeerEventQueue {
public:
    // `capacity` slots of which `controlReserve` are never taken by game
    // data, and `reliableReserve` more never by unreliable game data.
    explicit PeerEventQueue(int capacity = 448, int controlReserve = 128, int reliableReserve = 64);
    ~PeerEventQueue();
    PeerEventQueue(const PeerEventQueue&) = delete;
    PeerEventQueue& operator=(const PeerEventQueue&) = delete;

    // The lock that guards the queue (and whatever its owner guards with
    // it); null gives the queue back its own. It must outlive its use.
    void setLock(std::recursive_mutex* lock) { lock_ = lock != nullptr ? lock : &ownLock_; }
    std::recursive_mutex* lock() const { return lock_; }
    void setWake(void (*wake)()) { wake_ = wake; }

    // Network thread. The event's data beyond `size` is not copied. False
    // when the event was dropped (game data only; control never is).
    bool push(const PeerEvent& event);
    // Window thread: the oldest event into `out`; false when empty.
    bool pop(PeerEvent& out);
    // Forgets every waiting event (a closed session's leftovers).
    void clear();
    int count();
    int droppedData();

private:
    std::recursive_mutex ownLock_;
    std::recursive_mutex* lock_ = &ownLock_;
    void (*wake_)() = nullptr;
    int capacity_;
    int dataLimit_;            // slots game data may fill
    int unreliableDataLimit_;  // slots unreliable game data may fill
    int reliableShare_;        // a sender's share of the reliable room
    int unreliableShare_;      // and of the unreliable room
    int floodLimit_;           // the unreliable room for senders past their first few
    static constexpr int sureRoomPerSender = 2;
    int reliableRoomUsed_ = 0;
    int unreliableRoomUsed_ = 0;
    // The events waiting from each sender, by the room they are in (both 0:
    // a free entry).
    struct SenderCount {
        uint32_t playerId = 0;
        int count = 0;       // in the reliable room
        int unreliable = 0;  // in the unreliable room
    };
    static constexpr int senderCapacity = 64;
    SenderCount* findSender(uint32_t playerId, bool orFree);
    SenderCount senders_[senderCapacity];
    PeerEvent* slots_;
    bool* inReliableRoom_;  // by slot
    int head_ = 0;
    int count_ = 0;
    int dropped_ = 0;
};
