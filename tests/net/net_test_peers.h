#pragma once
// Peers for the session tests: each is a session object over its own
// transport with its own warning box. Loopback peers share one simulated
// network, which is also their clock; ENet peers run on the program's clock,
// each with its own socket and network thread.

#include "net/net_session.h"
#include "platform/net/enet_peer_transport.h"
#include "platform/shell/error_box.h"
#include "platform/net/loopback_peer_transport.h"
#include "common/millisecond_clock.h"

struct LoopbackPeer {
    explicit LoopbackPeer(LoopbackNetwork& network, uint32_t ipv4 = 0x0100007Fu)
        : transport(network, ipv4), session(transport, box, network) {
        session.createPeer();
    }
    LoopbackPeerTransport transport;
    RecordingErrorBox box;
    NetSession session;
};

struct EnetPeer {
    EnetPeer() : session(transport, box, programClock()) { session.createPeer(); }
    EnetPeerTransport transport;
    RecordingErrorBox box;
    NetSession session;
};
