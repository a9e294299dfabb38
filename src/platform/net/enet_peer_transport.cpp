#include "platform/net/enet_peer_transport.h"

#include <SDL.h>
#include <enet/enet.h>
#include <enet/time.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/millisecond_clock.h"

namespace {

// Enough for the largest game message and a roster, with room for ENet.
constexpr size_t maximumPacketBytes = maxPeerPayload + 1024;
// What one link may hold that has arrived but cannot be handed on yet (the
// reliable data behind a message still on its way): many chat lines and
// control messages, or a few of the largest messages. A peer that holds back
// one message on purpose and sends on and on stops being heard past this, as
// if its packets were lost; it cannot fill this machine's memory.
constexpr size_t maximumWaitingBytesPerLink = 16 * maximumPacketBytes;
constexpr int peerSlots = maxMeshLinks;
// A handshake takes a round trip or two, a few more on a slow, lossy link.
// While slots are plenty it may take as long as a silent peer; once a
// quarter of them are left, one that has not finished within a couple of
// seconds has lost its packets or was never meant to finish (its first
// packet is easily sent from an address that is not the sender's), and its
// slot goes back to the joiners.
constexpr uint32_t handshakeWaitMs = 2000;
constexpr int crowdedFreeSlots = peerSlots / 4;
// How long a closing peer lets its last reliable data and its goodbyes
// leave (far less when the others answer at once; a slow, lossy link may
// need a few resends) before the socket goes: the others then see it go at
// once, with everything it said, rather than after their time-out.
constexpr uint32_t closeFlushMs = 3000;
constexpr uint32_t closeFlushStepMs = 5;
// At the program's end the goodbyes get a few round trips of the slowest
// peer still linked (the last data, then the goodbye, each perhaps sent
// again), but never more than a short, fixed time: room for one resend on
// a slow, lossy link, while a peer that answers slowly on purpose cannot
// hold the program's end for its round trips; one that stopped answering on
// a fast link holds it up for no more than about a frame. A goodbye that
// could not be delivered in time is made up for by the others' time-out.
constexpr uint32_t exitFlushFloorMs = 40;
constexpr uint32_t exitFlushCeilingMs = 1000;
// How long ENet itself keeps trying one packet before it drops the link;
// silence decides sooner (dropSilentPeers).
constexpr uint32_t linkGiveUpMs = 30000;
constexpr auto serviceInterval = std::chrono::milliseconds(2);

// A peer of a closing socket that still has its last data or its goodbye
// on the way: the one thing worth waiting for.
bool sayingGoodbye(const ENetPeer& peer) {
    return peer.state == ENET_PEER_STATE_DISCONNECT_LATER || peer.state == ENET_PEER_STATE_DISCONNECTING ||
           peer.state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT;
}

bool anyPeerSayingGoodbye(const _ENetHost* host) {
    for (size_t i = 0; i < host->peerCount; ++i)
        if (sayingGoodbye(host->peers[i])) return true;
    return false;
}

// Every other peer of a closing socket goes at once: half-finished
// handshakes (whose round trip nobody has measured yet) and links still
// coming in on a socket nobody listens on any more.
void resetAllButGoodbyes(_ENetHost* host) {
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer& peer = host->peers[i];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED && !sayingGoodbye(peer)) enet_peer_reset(&peer);
    }
}

uint32_t exitFlushMs(const _ENetHost* host) {
    uint32_t slowest = 0;
    for (size_t i = 0; i < host->peerCount; ++i) {
        const ENetPeer& peer = host->peers[i];
        if (!sayingGoodbye(peer)) continue;
        slowest = std::max<uint32_t>(slowest, peer.roundTripTime + 4 * peer.roundTripTimeVariance);
    }
    return std::clamp<uint32_t>(8 * slowest, exitFlushFloorMs, exitFlushCeilingMs);
}

// One round of a closing socket: what the others answer is read and thrown
// away, and what is still to leave goes out. A flood of packets cannot keep
// it going: it reads a bounded number of times.
thread_local uint32_t closingRoundsOnThisThread = 0;

void serviceWithoutEvents(_ENetHost* host, uint32_t timeoutMs) {
    constexpr int maxReadsPerRound = 8;
    ++closingRoundsOnThisThread;
    ENetEvent event;
    for (int i = 0; i < maxReadsPerRound && enet_host_service(host, &event, timeoutMs) > 0; ++i)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    resetAllButGoodbyes(host);
}

bool enetReady() {
    static const bool ready = enet_initialize() == 0;
    return ready;
}

_ENetHost* createHost(uint16_t port) {
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    ENetHost* host = enet_host_create(&address, peerSlots, peerChannelCount, 0, 0);
    if (host != nullptr) {
        host->maximumPacketSize = maximumPacketBytes;
        host->maximumWaitingData = maximumWaitingBytesPerLink;
    }
    return host;
}

}  // namespace

uint32_t closingSocketRoundsOnThisThread() { return closingRoundsOnThisThread; }

uint32_t networkWakeEventType() {
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

void pushNetworkWakeEvent() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    const uint32_t type = networkWakeEventType();
    if (type == static_cast<uint32_t>(-1)) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    SDL_PushEvent(&event);
}

EnetPeerTransport::EnetPeerTransport() : outgoing_(new Outgoing[outgoingCapacity]) {
    mesh_.attach(this, &events_);
    // A minimised window sleeps in its wait for messages: news from the
    // network must wake it, or the queue fills and drops.
    events_.setWake(&pushNetworkWakeEvent);
}

EnetPeerTransport::~EnetPeerTransport() {
    stop();
    uint32_t waitMs = 0;
    for (const Closing& c : closing_)
        if (c.host != nullptr) waitMs = std::max(waitMs, exitFlushMs(c.host));
    for (const uint32_t start = programClock().nowMs(); programClock().nowMs() - start < waitMs;) {
        bool waiting = false;
        for (Closing& c : closing_) {
            if (c.host == nullptr || !anyPeerSayingGoodbye(c.host)) continue;
            serviceWithoutEvents(c.host, closeFlushStepMs);
            waiting = true;
        }
        if (!waiting) break;
    }
    for (Closing& c : closing_) destroyClosingHost(c);
    delete[] outgoing_;
}

PeerResult EnetPeerTransport::start() {
    if (started_) return PeerResult::ok;
    if (!enetReady()) return PeerResult::startFailed;
    quit_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return PeerResult::threadFailed;
    }
    started_ = true;
    return PeerResult::ok;
}

void EnetPeerTransport::wake() {
    {
        std::lock_guard<std::mutex> guard(wakeMutex_);
        woken_ = true;
    }
    wakeSignal_.notify_one();
}

void EnetPeerTransport::stop() {
    // The thread ends first: the session that lent the queue its lock may
    // go as soon as this returns.
    if (started_) {
        quit_ = true;
        wake();
        thread_.join();
        started_ = false;
    }
    std::lock_guard<std::recursive_mutex> guard(lock());
    closeHost();
    events_.clear();
}

void EnetPeerTransport::closeHost() {
    mesh_.close();
    outgoingCount_ = 0;
    if (host_ == nullptr) return;
    // The goodbyes leave from the network thread (the next one, when the
    // session is left by stopping), beside those of the sessions left just
    // before; only with no room left does the oldest of those give way.
    Closing* slot = &closing_[0];
    for (Closing& c : closing_) {
        if (c.host == nullptr) {
            slot = &c;
            break;
        }
        if (static_cast<int32_t>(c.sinceMs - slot->sinceMs) < 0) slot = &c;  // the earliest
    }
    destroyClosingHost(*slot);
    resetAllButGoodbyes(host_);
    enet_host_flush(host_);
    *slot = Closing{host_, programClock().nowMs(), port_};
    host_ = nullptr;
    port_ = 0;
    wake();
}

void EnetPeerTransport::destroyHost() {
    outgoingCount_ = 0;
    if (host_ != nullptr) enet_host_destroy(host_);
    host_ = nullptr;
    port_ = 0;
}

void EnetPeerTransport::destroyClosingHost(Closing& closing) {
    if (closing.host != nullptr) enet_host_destroy(closing.host);
    closing = Closing{};
}

void EnetPeerTransport::serviceClosingHosts() {
    for (Closing& c : closing_) {
        if (c.host == nullptr) continue;
        serviceWithoutEvents(c.host, 0);
        if (!anyPeerSayingGoodbye(c.host) || programClock().nowMs() - c.sinceMs >= closeFlushMs) destroyClosingHost(c);
    }
}

void EnetPeerTransport::closeAbandonedHost() {
    // The mesh leaves a session by itself when it is refused, cannot link to
    // every member, or is put out; its socket must not outlive it, or the
    // next Start would find the transport busy and its port taken. Its
    // goodbyes left long ago: nothing is waited for.
    if (host_ != nullptr && mesh_.phase() == MeshPhase::idle) destroyHost();
}

PeerResult EnetPeerTransport::host(const PeerSessionSetup& setup, int port) {
    if (!started_) return PeerResult::notStarted;
    if (port < 1 || port > 65535) return PeerResult::badPort;
    std::lock_guard<std::recursive_mutex> guard(lock());
    closeAbandonedHost();
    if (host_ != nullptr || mesh_.phase() != MeshPhase::idle) return PeerResult::busy;
    ENetHost* created = createHost(static_cast<uint16_t>(port));
    for (Closing& c : closing_) {
        if (created != nullptr || c.host == nullptr || c.port != port) continue;
        // Hosting again at once on a port just left: it is ours to take.
        destroyClosingHost(c);
        created = createHost(static_cast<uint16_t>(port));
    }
    if (created == nullptr) return PeerResult::portTaken;
    host_ = created;
    port_ = static_cast<uint16_t>(port);
    mesh_.beginHost(setup, port_, programClock().nowMs());
    wake();
    return PeerResult::ok;
}

PeerResult EnetPeerTransport::connect(const PeerSessionSetup& setup, const char* hostName, int port) {
    if (!started_) return PeerResult::notStarted;
    if (port < 1 || port > 65535) return PeerResult::badPort;
    ENetAddress target;
    if (enet_address_set_host(&target, hostName) != 0) return PeerResult::unknownHost;
    target.port = static_cast<uint16_t>(port);
    std::lock_guard<std::recursive_mutex> guard(lock());
    closeAbandonedHost();
    if (host_ != nullptr || mesh_.phase() != MeshPhase::idle) return PeerResult::busy;
    // Our own port when it is free (one machine, one game: the usual case),
    // else whatever the system gives.
    ENetHost* created = createHost(static_cast<uint16_t>(port));
    if (created == nullptr) created = createHost(0);
    if (created == nullptr) return PeerResult::noSocket;
    ENetAddress bound;
    if (enet_socket_get_address(created->socket, &bound) != 0) {
        enet_host_destroy(created);
        return PeerResult::noSocket;
    }
    host_ = created;
    port_ = bound.port;
    if (!mesh_.beginJoin(setup, port_, target.host, target.port)) {
        destroyHost();  // nothing was dialled: nobody to say goodbye to
        return PeerResult::noSocket;
    }
    wake();
    return PeerResult::ok;
}

void EnetPeerTransport::cancelConnect() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    closeHost();
    // What the abandoned attempt reported and nobody took is void.
    events_.clear();
}

void EnetPeerTransport::send(uint32_t target, int channel, const void* data, int size) {
    if (size <= 0 || size > maxPeerPayload || data == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(lock());
    if (host_ == nullptr) return;
    if (channel != gameChannel) {
        mesh_.sendGame(target, channel, static_cast<const uint8_t*>(data), size);
        wake();
        return;
    }
    // Unreliable data waits for the network thread, which drops it once it
    // is too old to matter.
    if (outgoingCount_ >= outgoingCapacity) return;
    Outgoing& out = outgoing_[(outgoingHead_ + outgoingCount_) % outgoingCapacity];
    out.target = target;
    out.stampMs = programClock().nowMs();
    out.size = size;
    std::memcpy(out.data, data, static_cast<size_t>(size));
    ++outgoingCount_;
    wake();
}

void EnetPeerTransport::flushGameData(uint32_t nowMs) {
    while (outgoingCount_ > 0) {
        const Outgoing& out = outgoing_[outgoingHead_];
        if (nowMs - out.stampMs <= gameDataLifetimeMs) mesh_.sendGame(out.target, gameChannel, out.data, out.size);
        outgoingHead_ = (outgoingHead_ + 1) % outgoingCapacity;
        --outgoingCount_;
    }
}

void EnetPeerTransport::copySessionName(char* out, int capacity) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    std::snprintf(out, static_cast<size_t>(capacity), "%s", mesh_.sessionName());
}

int EnetPeerTransport::hostAddresses(uint32_t* out, int capacity) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    return mesh_.hostAddresses(out, capacity);
}

uint16_t EnetPeerTransport::boundPort() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    return port_;
}

void EnetPeerTransport::run() {
    while (!quit_) {
        serviceOnce();
        std::unique_lock<std::mutex> wait(wakeMutex_);
        wakeSignal_.wait_for(wait, serviceInterval, [this] { return woken_; });
        woken_ = false;
    }
}

void EnetPeerTransport::serviceOnce() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    serviceClosingHosts();
    if (host_ == nullptr) return;
    flushGameData(programClock().nowMs());
    ENetEvent event;
    int result = enet_host_service(host_, &event, 0);
    while (result > 0 && host_ != nullptr) {
        const int link = static_cast<int>(event.peer - host_->peers);
        const uint32_t now = programClock().nowMs();
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            linkUpTime_[link] = host_->serviceTime;
            enet_peer_timeout(event.peer, 0, peerTimeoutMs, linkGiveUpMs);
            mesh_.linkUp(link, event.peer->address.host, event.peer->address.port, now);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            mesh_.receive(link, event.channelID, event.packet->data, static_cast<int>(event.packet->dataLength), now);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            mesh_.linkDown(link, now);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
        }
        result = enet_host_check_events(host_, &event);
    }
    dropSilentPeers();
    limitUnfinishedPeers();
    if (host_ != nullptr) mesh_.checkDeadlines(programClock().nowMs());
    // What the events made the mesh send goes out now, not a round later.
    if (host_ != nullptr) enet_host_flush(host_);
}

void EnetPeerTransport::dropSilentPeers() {
    // ENet would give up on a link as soon as one packet went unanswered for
    // its time-out, which a slow lossy link does now and then while the peer
    // lives on. A peer is dead when nothing at all has come from it for
    // peerTimeoutMs, though it is pinged every half second.
    for (size_t i = 0; host_ != nullptr && i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
        // ENet pings only a peer it has nothing reliable in flight to; while a
        // resend waits out its growing delay, both ends could then stay quiet
        // long enough to take each other for dead.
        if (ENET_TIME_DIFFERENCE(host_->serviceTime, peer->lastReceiveTime) >= peer->pingInterval &&
            ENET_TIME_DIFFERENCE(host_->serviceTime, lastPingTime_[i]) >= peer->pingInterval) {
            enet_peer_ping(peer);
            lastPingTime_[i] = host_->serviceTime;
        }
        if (ENET_TIME_DIFFERENCE(host_->serviceTime, peer->lastReceiveTime) < peerTimeoutMs ||
            ENET_TIME_DIFFERENCE(host_->serviceTime, linkUpTime_[i]) < peerTimeoutMs)
            continue;
        enet_peer_reset(peer);
        mesh_.linkDown(static_cast<int>(i), programClock().nowMs());
    }
}

void EnetPeerTransport::limitUnfinishedPeers() {
    // ENet takes a slot for every handshake that comes in, long before the
    // mesh sees a link, and keeps the slots of the links the mesh closed
    // until their goodbyes are answered. One address holds few such slots,
    // and a handshake nobody finishes holds one no longer than a silent peer,
    // or than handshakeWaitMs once slots run short.
    if (host_ == nullptr) return;
    uint32_t addresses[peerSlots];
    int counts[peerSlots];
    int addressCount = 0;
    int freeSlots = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) freeSlots += host_->peers[i].state == ENET_PEER_STATE_DISCONNECTED;
    const uint32_t handshakeLimitMs = freeSlots < crowdedFreeSlots ? handshakeWaitMs : peerTimeoutMs;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        const bool handshake =
            peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || peer->state == ENET_PEER_STATE_CONNECTION_PENDING;
        if (!handshake) handshakeSince_[i] = 0;
        if (!handshake && !sayingGoodbye(*peer)) continue;
        if (handshake && handshakeSince_[i] == 0) handshakeSince_[i] = host_->serviceTime | 1;
        int at = 0;
        while (at < addressCount && addresses[at] != peer->address.host) ++at;
        if (at == addressCount) {
            addresses[addressCount] = peer->address.host;
            counts[addressCount++] = 0;
        }
        const bool tooMany = ++counts[at] > maxPendingLinksPerAddress;
        const bool tooOld = handshake && ENET_TIME_DIFFERENCE(host_->serviceTime, handshakeSince_[i]) >= handshakeLimitMs;
        if (!tooMany && !tooOld) continue;
        enet_peer_disconnect_now(peer, 0);  // one unanswered goodbye, and the slot is free
        handshakeSince_[i] = 0;
    }
}

int EnetPeerTransport::dial(uint32_t ipv4, uint16_t port) {
    if (host_ == nullptr) return -1;
    ENetAddress address;
    address.host = ipv4;
    address.port = port;
    ENetPeer* peer = enet_host_connect(host_, &address, peerChannelCount, 0);
    if (peer == nullptr) return -1;
    enet_peer_timeout(peer, 0, peerTimeoutMs, linkGiveUpMs);
    return static_cast<int>(peer - host_->peers);
}

void EnetPeerTransport::send(int link, int channel, const uint8_t* data, int size) {
    if (host_ == nullptr || link < 0 || link >= static_cast<int>(host_->peerCount)) return;
    ENetPeer* peer = &host_->peers[link];
    if (peer->state != ENET_PEER_STATE_CONNECTED) return;
    const enet_uint32 flags =
        channel == gameChannel ? ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT : ENET_PACKET_FLAG_RELIABLE;
    ENetPacket* packet = enet_packet_create(data, static_cast<size_t>(size), flags);
    if (packet == nullptr) return;
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0) enet_packet_destroy(packet);
}

void EnetPeerTransport::drop(int link) {
    if (host_ == nullptr || link < 0 || link >= static_cast<int>(host_->peerCount)) return;
    ENetPeer* peer = &host_->peers[link];
    // A linked peer gets what was queued for it, then the goodbye; one still
    // being dialled is simply forgotten.
    if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(peer, 0);
    else enet_peer_reset(peer);
}

void EnetPeerTransport::reject(int link) {
    if (host_ == nullptr || link < 0 || link >= static_cast<int>(host_->peerCount)) return;
    // One goodbye, unacknowledged, and the slot is free at once: a peer that
    // never answers it holds nothing.
    enet_peer_disconnect_now(&host_->peers[link], 0);
}

int EnetPeerTransport::localAddresses(uint32_t* out, int capacity) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int count = 0;
    int loopbacks = 0;
    uint32_t loopback[4] = {};
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        const uint32_t ipv4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if (a->ifa_flags & IFF_LOOPBACK) {
            if (loopbacks < 4) loopback[loopbacks++] = ipv4;
        } else if (count < capacity) {
            out[count++] = ipv4;
        }
    }
    freeifaddrs(list);
    // The loopback address only where the machine has nothing else.
    if (count == 0 && loopbacks > 0 && capacity > 0) out[count++] = loopback[0];
    return count;
}
