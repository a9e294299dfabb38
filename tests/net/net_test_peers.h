#pragma once
// Peers for the session tests: each is a session object over its own
// transport with its own warning box. Loopback peers share one simulated
// network, which is also their clock; ENet peers run on the steady clock,
// each with its own socket and network thread.

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "net/net_session.h"
#include "platform/enet_peer_transport.h"
#include "platform/error_box.h"
#include "platform/loopback_peer_transport.h"

struct LoopbackPeer {
    explicit LoopbackPeer(LoopbackNetwork& network, uint32_t ipv4 = 0x0100007Fu)
        : transport(network, ipv4), session(transport, box, network) {
        session.createPeer();
    }
    LoopbackPeerTransport transport;
    RecordingErrorBox box;
    NetSession session;
};

class SteadyClock final : public MillisecondClock {
public:
    uint32_t nowMs() override { return peerClockMs(); }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

struct EnetPeer {
    EnetPeer() : session(transport, box, clock) { session.createPeer(); }
    EnetPeerTransport transport;
    RecordingErrorBox box;
    SteadyClock clock;
    NetSession session;
};
