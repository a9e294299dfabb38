/*
 * Wraps a peer transport in one game session: it starts or restarts the transport, hosts or joins,
 * routes each outgoing message to the text or game channel by its type, and keeps a fixed table of
 * player slots. pumpEvents drains transport events into handleSessionMessage, which updates the
 * slots, the local and host ids and playerCount under the recursive lock, then calls the game's
 * callbacks. Hosting, joining and sending do nothing until createPeer has succeeded.
 */
#include "net/net_session.h"

#include <cstdio>
#include <cstring>

#include "platform/net/ipv4_text.h"
#include "platform/net/peer_text.h"

// Chosen once for this game; any other program's peers carry another.
const uint8_t applicationGuid[gameIdBytes] = {0x51, 0x56, 0x4C, 0x4E, 0x3D, 0x7A, 0x4B, 0x1E,
                                              0x9C, 0x20, 0x61, 0xB3, 0x05, 0xE8, 0x72, 0xD4};

NetSession* netSession = nullptr;

namespace {

// The message types the game sends reliably: a chat line and the player's
// counters are not replaced by a later message when one is lost.
constexpr int chatTextType = 1;
constexpr int playerStatsType = 100;

// The type word is read as readMessageType reads it. Type 1 or 100 goes on textChannel; any other
// type, or a message shorter than 2 bytes, goes on gameChannel.
int channelFor(const void* data, int size) {
    if (size < 2) return gameChannel;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int type = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    return type == chatTextType || type == playerStatsType ? textChannel : gameChannel;
}

// setup ends up pointing at the caller's name buffer and at description's session name, so both
// must outlive every use of setup.
void fillSetup(PeerSessionSetup& setup, ApplicationDescription& description, char* playerName,
               const char* player, const uint8_t* gameId) {
    cleanPeerText(player != nullptr ? player : "", peerNameBytes + 1, playerName, peerNameBytes + 1);
    std::memcpy(description.guidApplication, gameId, gameIdBytes);
    std::memcpy(setup.gameId, gameId, gameIdBytes);
    setup.playerName = playerName;
    setup.sessionName = description.sessionName;
    setup.maxPlayers = static_cast<int>(description.maxPlayers);
}

}  // namespace

NetSession::NetSession(PeerTransport& transport, ErrorBox& errorBox, MillisecondClock& clock)
    : transport_(transport), errorBox_(errorBox), clock_(clock), event_(new PeerEvent) {}

NetSession::~NetSession() {
    if (peer != nullptr) transport_.stop();
    // The transport may outlive this session; its queue must not keep our lock.
    transport_.events().setLock(nullptr);
    delete event_;
}

void NetSession::warn(const char* text) {
    errorBox_.showMessage(nullptr, netCaption, text, MessageIcon::warning, MessageButtons::ok);
}

bool NetSession::createPeer() {
    peer = nullptr;
    // The event queue gets this session's lock before the transport starts; the destructor takes
    // the lock back.
    transport_.events().setLock(&lock);
    switch (transport_.start()) {
    case PeerResult::ok:
        peer = &transport_;
        return true;
    case PeerResult::threadFailed:
        warn(textPeerInitFailed);
        return false;
    // On any failure peer stays null, so later calls return early until a recreatePeer succeeds.
    default:
        warn(textPeerCreateFailed);
        return false;
    }
}

void NetSession::forgetPlayers() {
    for (PlayerSlot& s : slots_) s = PlayerSlot{};
}

bool NetSession::recreatePeer() {
    // This is read before the count is reset, so onSessionEnded runs only when the closed session
    // had players.
    const bool hadSession = playerCount.load() > 0;
    if (peer != nullptr) {
        transport_.stop();
        inSession = 0;
        peer = nullptr;
    }
    forgetPlayers();
    playerCount.store(0);
    localPlayerId = 0;
    hostPlayerId = 0;
    connectHandle = 0;
    // The game's tables let go of the players the closed session had.
    if (hadSession && onSessionEnded != nullptr) onSessionEnded();
    return createPeer();
}

void NetSession::host(const char* sessionName, const char* playerName, int port, const uint8_t* gameId) {
    if (peer == nullptr) return;
    ApplicationDescription description;
    description.flags = migrateHostFlag;
    description.maxPlayers = static_cast<uint32_t>(maxPlayers);
    cleanPeerText(sessionName != nullptr ? sessionName : "", sessionNameBytes + 1, description.sessionName,
                  sessionNameBytes + 1);
    PeerSessionSetup setup;
    char name[peerNameBytes + 1];
    fillSetup(setup, description, name, playerName, gameId);
    switch (peer->host(setup, port)) {
    case PeerResult::ok:
        // inSession is set only on success; a failure leaves it as it was and shows a warning.
        inSession = 1;
        break;
    case PeerResult::badPort:
        warn(textPortFailed);
        break;
    default:
        warn(textHostFailed);
        break;
    }
}

void NetSession::connect(const char* hostName, const char* playerName, int port, const uint8_t* gameId) {
    if (peer == nullptr) return;
    ApplicationDescription description;
    PeerSessionSetup setup;
    char name[peerNameBytes + 1];
    fillSetup(setup, description, name, playerName, gameId);
    lastFailure_ = ConnectFailure::none;
    // connectHandle is set before the call so that a connectFailed event, which clears it, can end
    // the wait below.
    connectHandle = 1;
    const PeerResult result = peer->connect(setup, hostName != nullptr ? hostName : "", port);
    if (result != PeerResult::ok) {
        connectHandle = 0;
        switch (result) {
        case PeerResult::badPort: warn(textPortFailed); break;
        case PeerResult::noSocket: warn(textAddressCreateFailed); break;
        default: warn(textConnectFailed); break;
        }
        return;
    }
    const uint32_t start = clock_.nowMs();
    // The wait ends when the local player's playerCreated event sets localPlayerId, when a
    // connectFailed event clears connectHandle, when connectWaitMs has passed, or when escapeHeld
    // returns true. Events are pumped about every 5 ms meanwhile.
    for (;;) {
        pumpEvents();
        if (localPlayerId != 0 || connectHandle == 0) break;
        if (clock_.nowMs() - start >= connectWaitMs) break;
        if (escapeHeld != nullptr && escapeHeld()) break;
        clock_.sleepMs(5);
    }
    // This is a no-op if the connect already ended; after a timeout or Escape it withdraws the
    // pending connect.
    cancelConnect();
    // A refusal for want of room is worth telling; a host that never
    // answered, went away or runs another game is not.
    if (lastFailure_ == ConnectFailure::full) warn(textSessionFull);
    lastFailure_ = ConnectFailure::none;
}

void NetSession::cancelConnect() {
    if (connectHandle == 0) return;
    if (peer != nullptr) peer->cancelConnect();
    connectHandle = 0;
}

int NetSession::sendToAll(const void* data, int size) {
    // Always returns 0. With no peer, null data or a size of 0 or less, the message is silently
    // dropped.
    if (peer != nullptr && data != nullptr && size > 0) peer->send(allPlayersId, channelFor(data, size), data, size);
    return 0;
}

int NetSession::sendTo(uint32_t playerId, const void* data, int size) {
    if (peer != nullptr && data != nullptr && size > 0 && isPlayerId(playerId))
        peer->send(playerId, channelFor(data, size), data, size);
    return 0;
}

NetSession::PlayerSlot* NetSession::findSlot(uint32_t playerId) {
    if (playerId == 0) return nullptr;
    // Only used slots match, so a slot destroyPlayer has just marked unused is no longer found.
    for (PlayerSlot& s : slots_)
        if (s.used && s.record.playerId == playerId) return &s;
    return nullptr;
}

void NetSession::getPeerName(uint32_t playerId, char out[128]) {
    out[0] = '\0';
    const PlayerSlot* s = findSlot(playerId);
    if (s != nullptr) std::snprintf(out, 128, "%s", s->peerName);
}

void NetSession::getSessionName(char out[256]) {
    out[0] = '\0';
    if (peer != nullptr) peer->copySessionName(out, 256);
}

void NetSession::getHostAddressText(char* out, int capacity, char providerName[16]) {
    if (capacity > 0) out[0] = '\0';
    providerName[0] = '\0';
    // Runs only once this player has a local or host id; otherwise both outputs stay empty.
    if ((hostPlayerId == 0 && localPlayerId == 0) || peer == nullptr || capacity <= 0) return;
    uint32_t addresses[16];
    const int count = peer->hostAddresses(addresses, 16);
    if (count <= 0) return;
    std::snprintf(providerName, 16, "%s", "TCP/IP");
    int used = 0;
    for (int i = 0; i < count; ++i) {
        char text[16];
        formatIpv4(addresses[i], text, sizeof text);
        // Only whole entries: an address cut short would name another host.
        const int need = static_cast<int>(std::strlen(text)) + (i > 0 ? 3 : 0);
        // Stops at the first address that does not fit with its separator and the NUL. With
        // capacity 20 and an 11-character first entry, an 8-character second one needs 11 more,
        // and 22 >= 20 leaves it out.
        if (used + need >= capacity) break;
        used += std::snprintf(out + used, static_cast<size_t>(capacity - used), "%s%s", i > 0 ? " , " : "", text);
    }
}

int NetSession::enumPlayers(uint32_t* ids, int capacity) {
    int count = 0;
    for (const PlayerSlot& s : slots_) {
        // Once capacity is reached the remaining slots are skipped, so the result sorts the first
        // capacity used slots in slot order.
        if (!s.used || count >= capacity) continue;
        // Ids ascend in join order: insert in place.
        int at = count++;
        while (at > 0 && ids[at - 1] > s.record.playerId) {
            ids[at] = ids[at - 1];
            --at;
        }
        ids[at] = s.record.playerId;
    }
    return count;
}

void NetSession::createPlayer(const PeerEvent& message) {
    // Invalid or already-known ids are ignored, and a player who finds no free slot is dropped
    // without being counted.
    if (!isPlayerId(message.playerId) || findSlot(message.playerId) != nullptr) return;
    PlayerSlot* slot = nullptr;
    for (PlayerSlot& s : slots_)
        if (!s.used) {
            slot = &s;
            break;
        }
    if (slot == nullptr) return;
    *slot = PlayerSlot{};
    slot->used = true;
    // The count starts at 1, and destroyPlayer wipes the slot when it falls to 0 or below.
    slot->record.refCount = 1;
    slot->record.playerId = message.playerId;
    cleanPeerText(message.name, sizeof message.name, slot->peerName, sizeof slot->peerName);
    // The game hears of the player before the session has read its details,
    // as it always has; its tables ask for the name themselves.
    if (onPlayerJoined != nullptr) onPlayerJoined(&slot->record);
    if (message.flags & peerFlagLocal) {
        localPlayerId = message.playerId;
        connectHandle = 0;  // the connect is complete
    }
    if (message.flags & peerFlagHost) hostPlayerId = message.playerId;
    std::snprintf(slot->record.name, sizeof slot->record.name, "%s", slot->peerName);
    playerCount.fetch_add(1);
}

void NetSession::destroyPlayer(const PeerEvent& message) {
    PlayerSlot* slot = findSlot(message.playerId);
    if (slot == nullptr) return;
    // Out of the enumeration first: the game's tables refill without it.
    slot->used = false;
    if (onPlayerLeft != nullptr) onPlayerLeft(&slot->record);
    {
        // handleSessionMessage already holds this lock; the recursive mutex lets this second lock
        // succeed.
        std::lock_guard<std::recursive_mutex> inner(lock);
        if (--slot->record.refCount <= 0) *slot = PlayerSlot{};
    }
    playerCount.fetch_sub(1);
    if (message.playerId == localPlayerId) {
        localPlayerId = 0;
        hostPlayerId = 0;
    }
}

int NetSession::handleSessionMessage(const PeerEvent& message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Stored before dispatch so that the handlers can read when this event arrived.
    eventArrivalMs = message.arrivalMs;
    switch (message.kind) {
    case PeerEventKind::playerCreated:
        createPlayer(message);
        break;
    case PeerEventKind::playerDestroyed:
        destroyPlayer(message);
        break;
    case PeerEventKind::hostMigrated:
        hostPlayerId = message.playerId;
        break;
    case PeerEventKind::received: {
        // Messages from a player without a slot never reach onReceive.
        PlayerSlot* slot = findSlot(message.playerId);
        if (slot != nullptr && onReceive != nullptr) {
            std::lock_guard<std::recursive_mutex> inner(lock);
            onReceive(&slot->record, message.size, message.data);
        }
        break;
    }
    case PeerEventKind::sessionTerminated:
        inSession = 0;
        if (onSessionEnded != nullptr) onSessionEnded();
        break;
    case PeerEventKind::connectFailed:
        connectHandle = 0;
        // Clearing connectHandle ends connect's wait loop, and the stored reason lets connect
        // decide whether to warn.
        lastFailure_ = message.failure;
        break;
    }
    return 0;
}

void NetSession::pumpEvents() {
    // Only what waits now: what comes in meanwhile is the next pass's, so a
    // peer that sends without pause cannot hold the window thread here.
    if (peer == nullptr) return;
    // The count is taken once on entry. The loop also stops if a handler clears peer or the queue
    // runs dry.
    for (int waiting = peer->events().count(); waiting > 0 && peer != nullptr && peer->events().pop(*event_); --waiting)
        handleSessionMessage(*event_);
}
