#pragma once
// The real peer transport: one ENet host (one UDP socket) per peer, serviced
// by a network thread of its own, linked to every other peer of the session
// (a full mesh) and running the shared PeerMesh logic. Channel 0 carries the
// mesh's control messages reliably, channel 1 the game's unreliable data
// (sequenced, dropped when it could not leave within 60 ms), channel 2 chat
// and statistics reliably. A peer that answers nothing for 5 s is gone.
//
// One lock guards the mesh, the ENet host and the event queue: the queue's
// lock, which the session object provides. The network thread takes it for
// each round of servicing; the window thread takes it to host, connect,
// send and drain. Nothing blocks under it but ENet's own short calls.
//
// Leaving a session never waits on the window thread: the socket it used is
// handed to the network thread (the next one, after a stop), which lets the
// last data and the goodbyes leave (a few resends on a slow link) and then
// closes it. Only the transport's end waits for them, for a few round trips
// of the slowest peer (about a frame on a fast link) and a second at most.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/net/peer_mesh.h"
#include "platform/net/peer_transport.h"

struct _ENetHost;

class EnetPeerTransport final : public PeerTransport, private MeshLinkDriver {
public:
    EnetPeerTransport();
    ~EnetPeerTransport() override;
    EnetPeerTransport(const EnetPeerTransport&) = delete;
    EnetPeerTransport& operator=(const EnetPeerTransport&) = delete;

    PeerResult start() override;
    void stop() override;
    PeerResult host(const PeerSessionSetup& setup, int port) override;
    PeerResult connect(const PeerSessionSetup& setup, const char* hostName, int port) override;
    void cancelConnect() override;
    void send(uint32_t target, int channel, const void* data, int size) override;
    PeerEventQueue& events() override { return events_; }
    void copySessionName(char* out, int capacity) override;
    int hostAddresses(uint32_t* out, int capacity) override;

    // The port this peer's socket is bound to; 0 without a session.
    uint16_t boundPort();

private:
    int dial(uint32_t ipv4, uint16_t port) override;
    void send(int link, int channel, const uint8_t* data, int size) override;
    void drop(int link) override;
    void reject(int link) override;
    int localAddresses(uint32_t* out, int capacity) override;

    std::recursive_mutex& lock() { return *events_.lock(); }
    void run();
    void serviceOnce();
    void flushGameData(uint32_t nowMs);
    void dropSilentPeers();
    void limitUnfinishedPeers();
    void closeHost();
    void closeAbandonedHost();
    void destroyHost();
    // The socket of a session left, while its goodbyes leave.
    struct Closing {
        _ENetHost* host = nullptr;
        uint32_t sinceMs = 0;
        uint16_t port = 0;
    };
    void serviceClosingHosts();
    void destroyClosingHost(Closing& closing);
    void wake();

    // Game data waiting for the network thread, stamped when it was handed in.
    struct Outgoing {
        uint32_t target = 0;
        uint32_t stampMs = 0;
        int size = 0;
        uint8_t data[maxPeerPayload];
    };
    static constexpr int outgoingCapacity = 64;

    PeerEventQueue events_;
    PeerMesh mesh_;
    _ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    // The sockets of the sessions left last; End and Start in quick
    // succession leave several.
    Closing closing_[4];
    Outgoing* outgoing_;
    int outgoingHead_ = 0;
    int outgoingCount_ = 0;
    uint32_t linkUpTime_[maxMeshLinks] = {};  // ENet's clock, when each link came up
    uint32_t lastPingTime_[maxMeshLinks] = {};  // ENet's clock, our last ping on each link
    uint32_t handshakeSince_[maxMeshLinks] = {};  // ENet's clock, when a handshake came in (0: none)

    std::thread thread_;
    std::atomic<bool> quit_{false};
    bool started_ = false;
    std::mutex wakeMutex_;
    std::condition_variable wakeSignal_;
    bool woken_ = false;
};

// How many rounds of servicing closing sockets the calling thread has done:
// the window thread does none but at the transport's end, so leaving a
// session can never wait on a peer.
uint32_t closingSocketRoundsOnThisThread();

// An SDL event of the program's own type that wakes the window thread when
// network events wait; pushed only where SDL's events run.
uint32_t networkWakeEventType();
void pushNetworkWakeEvent();
