#pragma once
// What the game's network session asks of a peer-to-peer transport: start
// and stop it, host a session or connect to one, send game data to one
// player or to all, and hand over what happened as PeerEvents through the
// queue it was given. Player ids, names, the roster and the host are the
// transport's to agree on with the other peers; the game only sees events.
//
// EnetPeerTransport is the real one (UDP, a network thread); the loopback
// double runs whole sessions in one thread on a virtual clock.

#include <cstdint>

#include "platform/net/peer_control_message.h"
#include "platform/net/peer_event_queue.h"

// What the synchronous part of an operation found. Everything after it
// arrives as events.
enum class PeerResult : uint8_t {
    ok,
    notStarted,     // the transport is not running
    startFailed,    // start: the transport's library could not start
    threadFailed,   // start: its network thread could not be made
    badPort,        // host, connect: a port outside 1..65535
    portTaken,      // host: the port cannot be bound
    noSocket,       // connect: not even a socket on any port
    unknownHost,    // connect: the host name does not resolve
    busy,           // host, connect: a session or connect is under way
};

// Unreliable data not sent within this time is dropped.
inline constexpr uint32_t gameDataLifetimeMs = 60;
// A peer that answers nothing for this long is gone.
inline constexpr uint32_t peerTimeoutMs = 5000;
// A joiner not in the session this long after it set out has failed and
// gives up waiting; the others give it a message's time more (see the mesh's
// joinGraceMs) before they forget it.
inline constexpr uint32_t joinWaitMs = 10000;

struct PeerSessionSetup {
    const char* sessionName = "";  // host only
    const char* playerName = "";
    uint8_t gameId[gameIdBytes] = {};
    int maxPlayers = maxMeshPlayers;  // host only; at most maxMeshPlayers
};

class PeerTransport {
public:
    virtual ~PeerTransport() = default;

    virtual PeerResult start() = 0;
    // Leaves any session at once (the others see this peer go), ends the
    // network thread and forgets waiting events. Nothing is waited for: the
    // goodbyes leave once the transport runs again, or as it goes.
    virtual void stop() = 0;
    virtual PeerResult host(const PeerSessionSetup& setup, int port) = 0;
    virtual PeerResult connect(const PeerSessionSetup& setup, const char* hostName, int port) = 0;
    // Gives up a connect under way (or a session): everything is closed and
    // no event of it follows.
    virtual void cancelConnect() = 0;
    // Game data to one player (an id) or to every other player (allPlayersId);
    // never to the sender itself.
    virtual void send(uint32_t target, int channel, const void* data, int size) = 0;

    virtual PeerEventQueue& events() = 0;
    // The session's name as this peer knows it; empty outside a session.
    virtual void copySessionName(char* out, int capacity) = 0;
    // IPv4 addresses (network byte order) where the host can be reached:
    // this machine's own when it hosts, else the host's address as seen
    // from here. Returns how many were written.
    virtual int hostAddresses(uint32_t* out, int capacity) = 0;
};
