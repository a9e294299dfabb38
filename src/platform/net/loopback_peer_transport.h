#pragma once
// Test double of the peer transport: any number of peers in one process and
// one thread, joined by a simulated network on a virtual clock. Frames take
// `delayMs` to cross; unreliable game data is lost at `lossPercent` (drawn
// from a fixed sequence, so a run repeats exactly); a peer that is killed
// goes silent and its links time out after peerTimeoutMs, as they would on
// a real network. Each peer runs the same PeerMesh as the real transport.
//
// The network is also the clock: waiting on it (sleepMs) is what moves
// frames, so a session object's connect wait runs against it unchanged. Its
// time may be a fake clock's, the one a game under test runs on: arrivals
// are then stamped in the time the game's frames read, as the program's
// transport stamps them in the program's clock.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/millisecond_clock.h"
#include "platform/net/peer_mesh.h"
#include "platform/net/peer_transport.h"

class LoopbackPeerTransport;

class LoopbackNetwork final : public MillisecondClock {
public:
    LoopbackNetwork() = default;
    // On `time`'s time: moving either moves both (what falls due while the
    // fake clock alone moves arrives with the next advance).
    explicit LoopbackNetwork(FakeClock& time) : now_(time.now) {}
    LoopbackNetwork(const LoopbackNetwork&) = delete;
    LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

    uint32_t nowMs() override { return now_; }
    void sleepMs(uint32_t ms) override { advance(ms); }
    // Moves the clock, delivering every frame that falls due on the way.
    void advance(uint32_t ms);
    // The link between two peers breaks while both live on: each side
    // notices after peerTimeoutMs.
    void cut(LoopbackPeerTransport& a, LoopbackPeerTransport& b);

    uint32_t delayMs = 1;  // one way, every link
    // Up to this much more, drawn per frame (and per timeout) from the loss
    // sequence; a link still delivers in the order it was given.
    uint32_t jitterMs = 0;
    int lossPercent = 0;   // of unreliable game data
    uint32_t lossSeed = 1;

private:
    friend class LoopbackPeerTransport;
    enum class FrameKind : uint8_t { up, data, down };
    struct Frame {
        LoopbackPeerTransport* to = nullptr;
        int link = -1;
        uint32_t generation = 0;
        FrameKind kind = FrameKind::data;
        int channel = 0;
        uint32_t fromIpv4 = 0;
        uint16_t fromPort = 0;
        std::vector<uint8_t> bytes;
    };

    LoopbackPeerTransport* findBound(uint32_t ipv4, uint16_t port);
    void checkDeadlines();
    void schedule(uint32_t dueMs, Frame frame);
    // When a frame given now on this wire arrives: after the wire's last one.
    uint32_t arrival(const Frame& frame, uint32_t delay);
    uint32_t draw(uint32_t below);
    bool lose();

    uint32_t ownTime_ = 0;
    uint32_t& now_ = ownTime_;
    uint64_t sequence_ = 0;
    std::map<std::pair<uint32_t, uint64_t>, Frame> frames_;
    std::vector<LoopbackPeerTransport*> endpoints_;
    std::map<std::pair<const LoopbackPeerTransport*, int>, uint32_t> lastArrival_;
};

class LoopbackPeerTransport final : public PeerTransport, private MeshLinkDriver {
public:
    // `ipv4` in network byte order (127.0.0.1 is 0x0100007F).
    LoopbackPeerTransport(LoopbackNetwork& network, uint32_t ipv4 = 0x0100007Fu);
    ~LoopbackPeerTransport() override;

    PeerResult start() override;
    void stop() override;
    PeerResult host(const PeerSessionSetup& setup, int port) override;
    PeerResult connect(const PeerSessionSetup& setup, const char* hostName, int port) override;
    void cancelConnect() override;
    void send(uint32_t target, int channel, const void* data, int size) override;
    PeerEventQueue& events() override { return events_; }
    void copySessionName(char* out, int capacity) override;
    int hostAddresses(uint32_t* out, int capacity) override;

    // The peer's process dies: nothing more leaves it, nothing reaches it.
    void kill();
    // For tests that play a hostile peer: a link dialled past the mesh
    // (nothing on it reaches the mesh), any bytes on any link, and the link
    // to a player of the session (-1 for none).
    int dialRaw(uint32_t ipv4, uint16_t port);
    void sendRaw(int link, int channel, const uint8_t* data, int size) { send(link, channel, data, size); }
    int linkTo(uint32_t playerId) const;
    const PeerMesh& mesh() const { return mesh_; }
    uint16_t boundPort() const { return port_; }
    // What start() reports, for tests of a transport that cannot start.
    PeerResult startResult = PeerResult::ok;
    // When set, a joiner finds no socket to bind, on any port.
    bool noFreeSocket = false;
    // When set, links others dial to this peer never answer, as behind a
    // home router; its own dials go out as usual.
    bool unreachable = false;

private:
    friend class LoopbackNetwork;
    int dial(uint32_t ipv4, uint16_t port) override;
    void send(int link, int channel, const uint8_t* data, int size) override;
    void drop(int link) override;
    int localAddresses(uint32_t* out, int capacity) override;

    int freeLink();
    void closeAll();
    void deliver(const LoopbackNetwork::Frame& frame);

    struct Wire {
        bool open = false;
        bool raw = false;  // dialled past the mesh
        LoopbackPeerTransport* peer = nullptr;
        int peerLink = -1;
        uint32_t generation = 0;
    };

    LoopbackNetwork& network_;
    uint32_t ipv4_;
    uint16_t port_ = 0;  // 0: not bound
    bool started_ = false;
    bool dead_ = false;
    PeerEventQueue events_;
    PeerMesh mesh_;
    Wire wires_[maxMeshLinks];
};
