#pragma once
// Peers for the session tests: each is a session object over its own
// transport with its own warning box. Loopback peers share one simulated
// network, which is also their clock.

#include <memory>
#include <vector>

#include "net/net_session.h"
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
