/*
 * Runs the peers of a session against one another on a simulated network. Dialling and sending put
 * frames into the network's map, which is ordered by due time. Advancing the clock hands each
 * frame to its receiving transport, which turns it into its PeerMesh's link-up, receive or
 * link-down call. Each link is a wire pointing at the matching wire on the other side. A wire's
 * generation changes whenever its slot is reused, so frames meant for an earlier use are dropped.
 * Killing a peer, cutting a link or dropping one schedules link-down frames, so the other side
 * notices later, as it would on a real network.
 */
#include "platform/net/loopback_peer_transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/net/ipv4_text.h"

// ---------------------------------------------------------------------------
// LoopbackNetwork

void LoopbackNetwork::advance(uint32_t ms) {
    const uint32_t end = now_ + ms;
    // Frames are keyed by due time and then by a running sequence, so frames due at the same
    // moment arrive in the order they were scheduled. Frames scheduled during a delivery that fall
    // due before `end` are delivered in the same advance.
    while (!frames_.empty() && frames_.begin()->first.first <= end) {
        auto first = frames_.begin();
        // The max keeps the clock from going back when a shared fake clock has already moved past
        // a frame's due time.
        now_ = std::max(now_, first->first.first);
        Frame frame = std::move(first->second);
        // The frame is taken out of the map before delivery, because delivering can schedule new
        // frames into the same map.
        frames_.erase(first);
        // Deadlines up to this moment run before the frame is delivered.
        checkDeadlines();
        if (frame.to != nullptr) frame.to->deliver(frame);
    }
    now_ = end;
    checkDeadlines();
}

void LoopbackNetwork::checkDeadlines() {
    for (LoopbackPeerTransport* e : endpoints_)
        if (!e->dead_) e->mesh_.checkDeadlines(now_);
}

LoopbackPeerTransport* LoopbackNetwork::findBound(uint32_t ipv4, uint16_t port) {
    for (LoopbackPeerTransport* e : endpoints_)
        if (!e->dead_ && e->port_ == port && e->ipv4_ == ipv4) return e;
    return nullptr;
}

void LoopbackNetwork::schedule(uint32_t dueMs, Frame frame) {
    frames_.emplace(std::make_pair(dueMs, sequence_++), std::move(frame));
}

uint32_t LoopbackNetwork::draw(uint32_t below) {
    // Each draw advances the seed, even when `below` is 0. A run with the same seed and the same
    // calls therefore repeats exactly.
    lossSeed = lossSeed * 1103515245u + 12345u;
    return below == 0 ? 0 : (lossSeed >> 16) % below;
}

// draw(100) gives 0..99, so a lossPercent of 25 loses the draws 0..24, a quarter of them.
bool LoopbackNetwork::lose() { return static_cast<int>(draw(100)) < lossPercent; }

uint32_t LoopbackNetwork::arrival(const Frame& frame, uint32_t delay) {
    uint32_t due = now_ + delay + (jitterMs > 0 ? draw(jitterMs + 1) : 0);
    // Keyed by the receiving transport and link. Example: now 100, delay 1, jitter draws 4, so the
    // frame is due at 105. A later frame drawing 0 would be due at 101 but is raised to 105, so it
    // cannot overtake.
    uint32_t& last = lastArrival_[{frame.to, frame.link}];
    due = std::max(due, last);
    last = due;
    return due;
}

// ---------------------------------------------------------------------------
// LoopbackPeerTransport

LoopbackPeerTransport::LoopbackPeerTransport(LoopbackNetwork& network, uint32_t ipv4)
    : network_(network), ipv4_(ipv4), events_(80, 32, 16) {
    mesh_.attach(this, &events_);
    network_.endpoints_.push_back(this);
}

LoopbackPeerTransport::~LoopbackPeerTransport() {
    // Closes this peer's own session before the other peers' pointers to it are cleared.
    closeAll();
    // The others' links to this peer lead nowhere from now on.
    for (LoopbackPeerTransport* e : network_.endpoints_)
        for (Wire& w : e->wires_)
            if (w.peer == this) w.peer = nullptr;
    auto& list = network_.endpoints_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (auto& [key, frame] : network_.frames_)
        if (frame.to == this) frame.to = nullptr;
    auto& arrivals = network_.lastArrival_;
    for (auto it = arrivals.begin(); it != arrivals.end();) it = it->first.first == this ? arrivals.erase(it) : std::next(it);
}

PeerResult LoopbackPeerTransport::start() {
    if (startResult != PeerResult::ok) return startResult;
    started_ = true;
    // Clearing dead_ lets a killed peer start again.
    dead_ = false;
    return PeerResult::ok;
}

void LoopbackPeerTransport::closeAll() {
    mesh_.close();
    // Port 0 means unbound, and findBound never matches it, because host and connect refuse port
    // 0.
    port_ = 0;
}

void LoopbackPeerTransport::stop() {
    closeAll();
    events_.clear();
    started_ = false;
}

PeerResult LoopbackPeerTransport::host(const PeerSessionSetup& setup, int port) {
    if (!started_) return PeerResult::notStarted;
    if (mesh_.phase() != MeshPhase::idle) return PeerResult::busy;
    if (port < 1 || port > 65535) return PeerResult::badPort;
    if (network_.findBound(ipv4_, static_cast<uint16_t>(port)) != nullptr) return PeerResult::portTaken;
    port_ = static_cast<uint16_t>(port);
    mesh_.beginHost(setup, port_, network_.nowMs());
    return PeerResult::ok;
}

PeerResult LoopbackPeerTransport::connect(const PeerSessionSetup& setup, const char* hostName, int port) {
    if (!started_) return PeerResult::notStarted;
    if (mesh_.phase() != MeshPhase::idle) return PeerResult::busy;
    if (port < 1 || port > 65535) return PeerResult::badPort;
    uint32_t hostIpv4 = 0;
    if (std::strcmp(hostName, "localhost") == 0) hostIpv4 = 0x0100007Fu;
    else if (!parseIpv4(hostName, hostIpv4)) return PeerResult::unknownHost;
    if (noFreeSocket) return PeerResult::noSocket;
    // Our own port if it is free, else the first free one above.
    uint32_t candidate = static_cast<uint32_t>(port);
    while (network_.findBound(ipv4_, static_cast<uint16_t>(candidate)) != nullptr) {
        candidate = candidate >= 65535 ? 1024 : candidate + 1;
        if (candidate == static_cast<uint32_t>(port)) return PeerResult::noSocket;
    }
    port_ = static_cast<uint16_t>(candidate);
    if (!mesh_.beginJoin(setup, port_, hostIpv4, static_cast<uint16_t>(port))) {
        // Without a session, the peer gives its port back.
        port_ = 0;
        return PeerResult::noSocket;
    }
    return PeerResult::ok;
}

void LoopbackPeerTransport::cancelConnect() { closeAll(); }

void LoopbackPeerTransport::send(uint32_t target, int channel, const void* data, int size) {
    if (!started_ || dead_) return;
    mesh_.sendGame(target, channel, static_cast<const uint8_t*>(data), size);
}

void LoopbackPeerTransport::copySessionName(char* out, int capacity) {
    std::snprintf(out, static_cast<size_t>(capacity), "%s", mesh_.sessionName());
}

int LoopbackPeerTransport::hostAddresses(uint32_t* out, int capacity) {
    return mesh_.hostAddresses(out, capacity);
}

void LoopbackNetwork::cut(LoopbackPeerTransport& a, LoopbackPeerTransport& b) {
    for (int i = 0; i < maxMeshLinks; ++i) {
        LoopbackPeerTransport::Wire& w = a.wires_[i];
        if (!w.open || w.peer != &b) continue;
        // Both sides are told, each after the silence timeout. Each frame carries the generation
        // its wire has now, so it reaches exactly these wires.
        for (auto [side, link] : {std::make_pair(&a, i), std::make_pair(&b, w.peerLink)}) {
            Frame f;
            f.to = side;
            f.link = link;
            f.generation = side->wires_[link].generation;
            f.kind = FrameKind::down;
            // Each wire stays open until its down frame arrives; deliver then closes it and
            // reports the link down.
            schedule(arrival(f, peerTimeoutMs), std::move(f));
        }
        // Nothing crosses a cut link any more.
        b.wires_[w.peerLink].peer = nullptr;
        w.peer = nullptr;
    }
}

void LoopbackPeerTransport::kill() {
    for (int i = 0; i < maxMeshLinks; ++i) {
        Wire& w = wires_[i];
        if (!w.open) continue;
        if (w.peer != nullptr) {
            LoopbackNetwork::Frame f;
            f.to = w.peer;
            f.link = w.peerLink;
            f.generation = w.peer->wires_[w.peerLink].generation;
            // Only the other side gets a frame, after the silence timeout. This peer's own mesh
            // hears nothing, because dead_ stops deliveries and deadline checks for it.
            f.kind = LoopbackNetwork::FrameKind::down;
            network_.schedule(network_.arrival(f, peerTimeoutMs), std::move(f));
        }
        w.open = false;
    }
    dead_ = true;
    port_ = 0;
}

int LoopbackPeerTransport::linkTo(uint32_t playerId) const {
    for (int i = 0; i < mesh_.memberCount(); ++i)
        if (mesh_.member(i).id == playerId) return mesh_.member(i).link;
    return -1;
}

int LoopbackPeerTransport::dialRaw(uint32_t ipv4, uint16_t port) {
    const int link = dial(ipv4, port);
    // A raw wire never reaches the mesh: deliver ignores its up and data frames and only closes it
    // on a down frame.
    if (link >= 0) wires_[link].raw = true;
    return link;
}

int LoopbackPeerTransport::freeLink() {
    for (int i = 0; i < maxMeshLinks; ++i)
        if (!wires_[i].open) return i;
    return -1;
}

int LoopbackPeerTransport::dial(uint32_t ipv4, uint16_t port) {
    int link = freeLink();
    if (link < 0 || dead_) return -1;
    Wire& w = wires_[link];
    w.open = true;
    w.raw = false;
    // A new generation makes deliver ignore any frame still in flight for the slot's earlier use.
    ++w.generation;
    w.peer = nullptr;
    w.peerLink = -1;
    LoopbackPeerTransport* target = network_.findBound(ipv4, port);
    // The wire stays open with no peer: sends on it go nowhere, and no up frame ever comes.
    if (target == nullptr || target->unreachable) return link;  // nobody answers there: the dial waits forever
    int theirLink = target->freeLink();
    if (theirLink < 0) return link;
    Wire& t = target->wires_[theirLink];
    t.open = true;
    t.raw = false;
    ++t.generation;
    t.peer = this;
    t.peerLink = link;
    w.peer = target;
    w.peerLink = theirLink;
    LoopbackNetwork::Frame up;
    up.to = target;
    up.link = theirLink;
    up.generation = t.generation;
    up.kind = LoopbackNetwork::FrameKind::up;
    up.fromIpv4 = ipv4_;
    // The dialler's bound port, which the receiver's mesh sees as the dialler's address.
    up.fromPort = port_;
    network_.schedule(network_.arrival(up, network_.delayMs), up);
    up.to = this;
    up.link = link;
    up.generation = w.generation;
    up.fromIpv4 = ipv4;
    up.fromPort = port;
    // The dialler hears its link is up after a round trip. The receiver hears after one delay.
    network_.schedule(network_.arrival(up, 2 * network_.delayMs), up);
    return link;
}

void LoopbackPeerTransport::send(int link, int channel, const uint8_t* data, int size) {
    if (link < 0 || link >= maxMeshLinks || dead_) return;
    const Wire& w = wires_[link];
    if (!w.open || w.peer == nullptr) return;
    // Only game data is subject to loss; control, chat and statistics always arrive.
    if (channel == gameChannel && network_.lose()) return;
    LoopbackNetwork::Frame f;
    f.to = w.peer;
    f.link = w.peerLink;
    f.generation = w.peer->wires_[w.peerLink].generation;
    f.kind = LoopbackNetwork::FrameKind::data;
    f.channel = channel;
    f.bytes.assign(data, data + size);
    network_.schedule(network_.arrival(f, network_.delayMs), std::move(f));
}

void LoopbackPeerTransport::drop(int link) {
    if (link < 0 || link >= maxMeshLinks) return;
    Wire& w = wires_[link];
    if (!w.open) return;
    if (w.peer != nullptr && !dead_) {
        LoopbackNetwork::Frame f;
        f.to = w.peer;
        f.link = w.peerLink;
        f.generation = w.peer->wires_[w.peerLink].generation;
        f.kind = LoopbackNetwork::FrameKind::down;
        // An orderly drop reaches the other side after one delay, not the silence timeout. Locally
        // the wire just closes, with no link-down call to this peer's own mesh.
        network_.schedule(network_.arrival(f, network_.delayMs), std::move(f));
    }
    w.open = false;
}

int LoopbackPeerTransport::localAddresses(uint32_t* out, int capacity) {
    if (capacity <= 0) return 0;
    out[0] = ipv4_;
    return 1;
}

void LoopbackPeerTransport::deliver(const LoopbackNetwork::Frame& frame) {
    if (dead_ || frame.link < 0 || frame.link >= maxMeshLinks) return;
    Wire& w = wires_[frame.link];
    // A closed wire, or a frame meant for an earlier use of this slot, is ignored.
    if (!w.open || w.generation != frame.generation) return;
    if (w.raw) {
        if (frame.kind == LoopbackNetwork::FrameKind::down) w.open = false;
        return;
    }
    const uint32_t now = network_.nowMs();
    switch (frame.kind) {
    case LoopbackNetwork::FrameKind::up:
        mesh_.linkUp(frame.link, frame.fromIpv4, frame.fromPort, now);
        break;
    case LoopbackNetwork::FrameKind::data:
        mesh_.receive(frame.link, frame.channel, frame.bytes.data(), static_cast<int>(frame.bytes.size()), now);
        break;
    case LoopbackNetwork::FrameKind::down:
        w.open = false;
        mesh_.linkDown(frame.link, now);
        break;
    }
}
