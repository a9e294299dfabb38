#include "platform/net/peer_mesh.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/random.h>

#include "common/millisecond_clock.h"

namespace {

// The sender of a roster puts this in its own entry; receivers use the
// address they see the sender at instead.
constexpr uint32_t selfAddressPlaceholder = 0x0100007Fu;  // 127.0.0.1

// With QV_MESH_LOG set, the mesh tells its standard error what it does: the
// way to see why peers of a real network disagree.
void meshLog(uint32_t localId, const char* format, ...) {
    static const bool enabled = std::getenv("QV_MESH_LOG") != nullptr;
    if (!enabled) return;
    std::va_list args;
    va_start(args, format);
    // Stamped on the program's clock, so the logs of several peers can be
    // merged and read beside the arrival times.
    std::fprintf(stderr, "mesh %u @%u: ", localId, static_cast<unsigned>(programClock().nowMs()));
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
}

void copyText(char* out, int capacity, const char* text) {
    cleanPeerText(text, capacity, out, capacity);
}

// A word no other peer can guess: from the system's source of randomness,
// never 0 (which stands for no word). Straight from the kernel, so the
// network threads of several transports need share nothing to ask.
uint64_t newWord() {
    uint64_t word = 0;
    while (word == 0) {
        const ssize_t got = getrandom(&word, sizeof word, 0);
        if (got == static_cast<ssize_t>(sizeof word) || errno == EINTR) continue;
        // No such call: the clock, which is at least no constant.
        using namespace std::chrono;
        word = static_cast<uint64_t>(steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
    }
    return word;
}

}  // namespace

void PeerMesh::reset() {
    phase_ = MeshPhase::idle;
    localId_ = 0;
    hostId_ = 0;
    hostLink_ = -1;
    linkingSinceMs_ = 0;
    leftByLaterHostId_ = 0;
    givenWordCount_ = 0;
    memberCount_ = 0;
    sessionName_[0] = '\0';
    for (MeshLink& l : links_) l = MeshLink{};
    heldCount_ = 0;
    heldBytesUsed_ = 0;
}

void PeerMesh::close() {
    for (int i = 0; i < maxMeshLinks; ++i)
        if (links_[i].used) driver_->drop(i);
    reset();
}

void PeerMesh::beginHost(const PeerSessionSetup& setup, uint16_t listenPort, uint32_t nowMs) {
    close();
    std::memcpy(gameId_, setup.gameId, gameIdBytes);
    maxPlayers_ = setup.maxPlayers < 1 ? 1 : (setup.maxPlayers > maxMeshPlayers ? maxMeshPlayers : setup.maxPlayers);
    listenPort_ = listenPort;
    copyText(localName_, sizeof localName_, setup.playerName);
    copyText(sessionName_, sizeof sessionName_, setup.sessionName);
    phase_ = MeshPhase::inSession;
    localId_ = newId();
    hostId_ = localId_;
    emitLocalCreated(nowMs);
}

bool PeerMesh::beginJoin(const PeerSessionSetup& setup, uint16_t listenPort, uint32_t hostIpv4,
                         uint16_t hostPort) {
    close();
    std::memcpy(gameId_, setup.gameId, gameIdBytes);
    maxPlayers_ = maxMeshPlayers;
    listenPort_ = listenPort;
    copyText(localName_, sizeof localName_, setup.playerName);
    int link = driver_->dial(hostIpv4, hostPort);
    if (link < 0 || link >= maxMeshLinks) return false;
    links_[link] = MeshLink{};
    links_[link].used = true;
    links_[link].dialled = true;
    links_[link].ipv4 = hostIpv4;
    links_[link].port = hostPort;
    hostLink_ = link;
    phase_ = MeshPhase::joining;
    return true;
}

uint32_t PeerMesh::newId() {
    do {
        ++highestId_;
    } while (!isPlayerId(highestId_) || highestId_ == localId_ || findMember(highestId_) != nullptr);
    return highestId_;
}

void PeerMesh::emit(PeerEventKind kind, uint32_t id, uint32_t nowMs, uint8_t flags, const char* name,
                    ConnectFailure failure) {
    scratch_.kind = kind;
    scratch_.playerId = id;
    scratch_.arrivalMs = nowMs;
    scratch_.flags = flags;
    scratch_.channel = 0;
    scratch_.failure = failure;
    scratch_.size = 0;
    scratch_.name[0] = '\0';
    if (name != nullptr) copyText(scratch_.name, sizeof scratch_.name, name);
    events_->push(scratch_);
}

void PeerMesh::emitCreated(const MeshMember& m, uint32_t nowMs) {
    emit(PeerEventKind::playerCreated, m.id, nowMs, m.id == hostId_ ? peerFlagHost : 0, m.name);
}

void PeerMesh::emitLocalCreated(uint32_t nowMs) {
    uint8_t flags = peerFlagLocal | (localId_ == hostId_ ? peerFlagHost : 0);
    emit(PeerEventKind::playerCreated, localId_, nowMs, flags, localName_);
}

void PeerMesh::sendControl(int link, const ControlMessage& message) {
    if (link < 0 || link >= maxMeshLinks || !links_[link].used) return;
    uint8_t bytes[maxControlBytes];
    int size = encodeControlMessage(message, bytes);
    driver_->send(link, controlChannel, bytes, size);
}

void PeerMesh::sendToMembers(const ControlMessage& message) {
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].link >= 0 && links_[members_[i].link].up) sendControl(members_[i].link, message);
}

MeshMember* PeerMesh::findMember(uint32_t id) {
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].id == id) return &members_[i];
    return nullptr;
}

MeshMember* PeerMesh::memberOnLink(int link) {
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].link == link) return &members_[i];
    return nullptr;
}

MeshMember* PeerMesh::addMember(const RosterEntry& entry, uint32_t nowMs) {
    seeId(entry.id);
    if (entry.id == localId_ || findMember(entry.id) != nullptr || memberCount_ >= maxMeshPlayers - 1)
        return nullptr;
    // Kept in ascending ids: join order.
    int at = memberCount_;
    while (at > 0 && members_[at - 1].id > entry.id) {
        members_[at] = members_[at - 1];
        --at;
    }
    MeshMember& m = members_[at];
    m = MeshMember{};
    m.id = entry.id;
    m.ipv4 = entry.ipv4;
    m.port = entry.port;
    m.addedMs = nowMs;
    copyText(m.name, sizeof m.name, entry.name);
    ++memberCount_;
    return &m;
}

void PeerMesh::removeMember(uint32_t id, uint32_t nowMs) {
    for (int i = 0; i < memberCount_; ++i) {
        if (members_[i].id != id) continue;
        MeshMember gone = members_[i];
        for (int k = i; k + 1 < memberCount_; ++k) members_[k] = members_[k + 1];
        --memberCount_;
        // What it said of the others goes with it.
        for (int k = 0; k < memberCount_; ++k) {
            MeshMember& m = members_[k];
            int kept = 0;
            for (int r = 0; r < m.lostReporterCount; ++r)
                if (m.lostReporters[r] != id) m.lostReporters[kept++] = m.lostReporters[r];
            m.lostReporterCount = kept;
        }
        if (gone.link >= 0) {
            forgetHeld(gone.link);
            driver_->drop(gone.link);
            links_[gone.link] = MeshLink{};
        }
        if (gone.created) emit(PeerEventKind::playerDestroyed, id, nowMs);
        return;
    }
}

void PeerMesh::evict(uint32_t id, uint32_t nowMs) {
    meshLog(localId_, "evicts %u", id);
    const MeshMember* gone = findMember(id);
    outgoing_ = ControlMessage{};
    outgoing_.kind = ControlKind::left;
    outgoing_.id = id;
    outgoing_.hostId = localId_;
    outgoing_.word = gone != nullptr ? gone->theirWord : 0;
    sendToMembers(outgoing_);  // the evicted one hears it too, and leaves
    removeMember(id, nowMs);
}

namespace {

bool reportedBy(const MeshMember& accused, uint32_t reporterId) {
    for (int i = 0; i < accused.lostReporterCount; ++i)
        if (accused.lostReporters[i] == reporterId) return true;
    return false;
}

}  // namespace

void PeerMesh::noteLostReport(MeshMember& reporter, uint32_t id, uint32_t nowMs) {
    MeshMember* accused = findMember(id);
    if (accused == nullptr || accused == &reporter) return;
    if (!reportedBy(*accused, reporter.id) && accused->lostReporterCount < maxMeshPlayers)
        accused->lostReporters[accused->lostReporterCount++] = reporter.id;
    meshLog(localId_, "%u reports %u lost", reporter.id, id);
    judgeBrokenLinks(nowMs);
}

bool PeerMesh::knownLonger(const MeshMember& a, const MeshMember& b) {
    // What this host saw itself, not the ids: the players on the roster a
    // host took over came to it together, and only for them does the order
    // the old host gave them decide.
    const int32_t sooner = static_cast<int32_t>(a.addedMs - b.addedMs);
    return sooner != 0 ? sooner < 0 : a.id < b.id;
}

bool PeerMesh::settled(const MeshMember& m, uint32_t nowMs) const {
    // A joiner's links are still coming up while it waits on its dials; what
    // anyone says of them before then proves nothing.
    return m.created && nowMs - m.createdMs >= memberDialWaitMs;
}

void PeerMesh::judgeBrokenLinks(uint32_t nowMs) {
    // Only both ends of a broken link saying so is believed: any number of
    // others saying a player is lost, whose own link to this host stands,
    // proves nothing (one player may speak under many names). The two cannot
    // stay in one session deaf to each other (left so, they would host a
    // session each once the host goes): the one that joined later goes, so
    // a newcomer, however many names it has, cannot put out a player who
    // was here before it.
    if (!isHost()) return;
    for (int round = 0; round < maxMeshPlayers; ++round) {
        uint32_t gone = 0;
        for (int i = 0; i < memberCount_ && gone == 0; ++i) {
            const MeshMember& a = members_[i];
            if (!settled(a, nowMs)) continue;
            for (int k = 0; k < a.lostReporterCount && gone == 0; ++k) {
                const MeshMember* b = findMember(a.lostReporters[k]);
                if (b == nullptr || !settled(*b, nowMs) || !reportedBy(*b, a.id)) continue;
                meshLog(localId_, "%u and %u lost each other", a.id, b->id);
                gone = knownLonger(a, *b) ? b->id : a.id;
            }
        }
        if (gone == 0) return;
        evict(gone, nowMs);
    }
}

uint64_t PeerMesh::wordGivenTo(uint32_t id) const {
    for (int i = 0; i < givenWordCount_; ++i)
        if (givenWords_[i].id == id) return givenWords_[i].word;
    return 0;
}

void PeerMesh::tellHostLost(uint32_t id) {
    const MeshMember* host = findMember(hostId_);
    if (host == nullptr) return;
    outgoing_ = ControlMessage{};
    outgoing_.kind = ControlKind::lost;
    outgoing_.id = id;
    sendControl(host->link, outgoing_);
}

void PeerMesh::tellHostAllLost() {
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].linkLost) tellHostLost(members_[i].id);
}

int PeerMesh::pendingLinksFrom(uint32_t ipv4) {
    int count = 0;
    for (int link = 0; link < maxMeshLinks; ++link) {
        const MeshLink& l = links_[link];
        if (!l.used || !l.up || l.dialled || l.ipv4 != ipv4) continue;
        const MeshMember* m = memberOnLink(link);
        if (m == nullptr || !m->linked) ++count;
    }
    return count;
}

int PeerMesh::createdCount() const {
    int count = 0;
    for (int i = 0; i < memberCount_; ++i) count += members_[i].created;
    return count;
}

bool PeerMesh::knownAddress(uint32_t ipv4) const {
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].ipv4 == ipv4) return true;
    return false;
}

int PeerMesh::pendingJoinersFrom(uint32_t ipv4) const {
    int count = 0;
    for (int i = 0; i < memberCount_; ++i) count += !members_[i].created && members_[i].ipv4 == ipv4;
    return count;
}

void PeerMesh::bindLink(MeshMember& m, int link, uint32_t nowMs) {
    m.link = link;
    m.linked = true;
    m.linkLost = false;
    if (links_[link].introWord != 0) m.theirWord = links_[link].introWord;
    links_[link].claimedId = 0;
    links_[link].introWord = 0;
    links_[link].introToken = 0;
    if (phase_ == MeshPhase::inSession && !m.created) {
        // Several joiners may have been welcomed to the last place: the
        // first to finish takes it.
        if (isHost() && createdCount() + 1 >= maxPlayers_) {
            meshLog(localId_, "%u finished joining a full session", m.id);
            evict(m.id, nowMs);
            return;
        }
        m.created = true;
        m.createdMs = nowMs;
        emitCreated(m, nowMs);
        releaseHeld(link, nowMs);
    }
}

void PeerMesh::refuseLink(int link) {
    forgetHeld(link);
    driver_->reject(link);
    links_[link] = MeshLink{};
}

void PeerMesh::bindClaimedLink(MeshMember& m, uint32_t nowMs) {
    for (int l = 0; l < maxMeshLinks; ++l) {
        if (!links_[l].used || links_[l].claimedId != m.id) continue;
        if (!m.linked && m.introToken != 0 && links_[l].introToken == m.introToken) {
            bindLink(m, l, nowMs);
            continue;
        }
        meshLog(localId_, "refuses link %d: it claimed %u without its token", l, m.id);
        refuseLink(l);
    }
}

void PeerMesh::fillRoster(ControlMessage& message) {
    message.entryCount = 0;
    RosterEntry& self = message.entries[message.entryCount++];
    self.id = localId_;
    self.ipv4 = selfAddressPlaceholder;
    self.port = listenPort_;
    copyText(self.name, sizeof self.name, localName_);
    for (int i = 0; i < memberCount_ && message.entryCount < maxMeshPlayers; ++i) {
        RosterEntry& e = message.entries[message.entryCount++];
        e.id = members_[i].id;
        e.ipv4 = members_[i].ipv4;
        e.port = members_[i].port;
        copyText(e.name, sizeof e.name, members_[i].name);
    }
}

void PeerMesh::failConnect(ConnectFailure failure, uint32_t nowMs) {
    close();
    emit(PeerEventKind::connectFailed, 0, nowMs, 0, nullptr, failure);
}

void PeerMesh::terminate(uint32_t nowMs) {
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].created) emit(PeerEventKind::playerDestroyed, members_[i].id, nowMs);
    emit(PeerEventKind::playerDestroyed, localId_, nowMs);
    emit(PeerEventKind::sessionTerminated, 0, nowMs);
    close();
}

void PeerMesh::checkLinked(uint32_t nowMs) {
    if (phase_ != MeshPhase::linking) return;
    for (int i = 0; i < memberCount_; ++i) {
        // Only the members this peer dials hold it back; later joiners dial it.
        const MeshMember& m = members_[i];
        if (m.link >= 0 && links_[m.link].dialled && !m.linked && !m.linkLost) return;
    }
    finishLinking(nowMs);
}

void PeerMesh::finishLinking(uint32_t nowMs) {
    phase_ = MeshPhase::inSession;
    // Only now does this peer introduce itself, to the host as well: nobody
    // sends it game data before it can take it. Each gets a word of its own.
    outgoing_ = ControlMessage{};
    outgoing_.kind = ControlKind::intro;
    std::memcpy(outgoing_.gameId, gameId_, gameIdBytes);
    outgoing_.id = localId_;
    givenWordCount_ = 0;
    for (int i = 0; i < memberCount_; ++i) {
        if (!members_[i].linked) continue;
        outgoing_.word = newWord();
        outgoing_.token = members_[i].introToken;
        givenWords_[givenWordCount_++] = GivenWord{members_[i].id, outgoing_.word};
        sendControl(members_[i].link, outgoing_);
    }
    // The members it could not reach, the host decides on (after the
    // introduction on the same link: the host knows the reporter by then).
    tellHostAllLost();
    // Every player in join order, this one among them.
    bool localDone = false;
    for (int i = 0; i < memberCount_; ++i) {
        MeshMember& m = members_[i];
        if (!localDone && m.id > localId_) {
            emitLocalCreated(nowMs);
            localDone = true;
        }
        if (m.linked && !m.created) {
            m.created = true;
            m.createdMs = nowMs;
            emitCreated(m, nowMs);
            releaseHeld(m.link, nowMs);
        }
    }
    if (!localDone) emitLocalCreated(nowMs);
}

void PeerMesh::migrate(uint32_t nowMs) {
    meshLog(localId_, "host %u lost", hostId_);
    removeMember(hostId_, nowMs);
    // The host's successor put this peer out already: it is first in line,
    // whether or not this peer's link to it stands.
    uint32_t first = localId_;
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].created && members_[i].id < first) first = members_[i].id;
    if (leftByLaterHostId_ != 0 && leftByLaterHostId_ == first) {
        terminate(nowMs);
        return;
    }
    uint32_t next = localId_;
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].created && !members_[i].linkLost && members_[i].id < next) next = members_[i].id;
    hostId_ = next;
    meshLog(localId_, "new host %u", next);
    emit(PeerEventKind::hostMigrated, next, nowMs);
    if (next == localId_) {
        // Joiners the old host had not finished with are gone with it; so
        // are the players this peer lost, and the links that introduced
        // themselves as someone the old host never told of.
        for (int i = memberCount_ - 1; i >= 0; --i)
            if (!members_[i].created || members_[i].linkLost) evict(members_[i].id, nowMs);
        for (int l = 0; l < maxMeshLinks; ++l)
            if (links_[l].used && links_[l].claimedId != 0) refuseLink(l);
        outgoing_ = ControlMessage{};
        outgoing_.kind = ControlKind::roster;
        outgoing_.hostId = localId_;
        fillRoster(outgoing_);
        sendToMembers(outgoing_);
        return;
    }
    MeshMember* host = findMember(next);
    outgoing_ = ControlMessage{};
    outgoing_.kind = ControlKind::hostQuery;
    sendControl(host->link, outgoing_);
    tellHostAllLost();
}

void PeerMesh::linkUp(int link, uint32_t ipv4, uint16_t port, uint32_t nowMs) {
    if (link < 0 || link >= maxMeshLinks) return;
    MeshLink& l = links_[link];
    if (!l.used) {
        // A link another peer dialled.
        if (phase_ == MeshPhase::idle) {
            driver_->drop(link);
            return;
        }
        if (pendingLinksFrom(ipv4) >= maxPendingLinksPerAddress) {
            meshLog(localId_, "refuses link %d: too many unfinished from its address", link);
            driver_->reject(link);
            return;
        }
        l = MeshLink{};
        l.used = true;
        l.ipv4 = ipv4;
        l.port = port;
    }
    l.up = true;
    l.upSinceMs = nowMs;
    if (link == hostLink_ && phase_ == MeshPhase::joining) {
        outgoing_ = ControlMessage{};
        outgoing_.kind = ControlKind::hello;
        std::memcpy(outgoing_.gameId, gameId_, gameIdBytes);
        outgoing_.port = listenPort_;
        copyText(outgoing_.name, sizeof outgoing_.name, localName_);
        sendControl(link, outgoing_);
        return;
    }
    if (l.dialled) {
        MeshMember* m = memberOnLink(link);
        if (m == nullptr) return;
        m->linked = true;
        checkLinked(nowMs);
    }
}

void PeerMesh::linkDown(int link, uint32_t nowMs) {
    if (link < 0 || link >= maxMeshLinks || !links_[link].used) return;
    if (phase_ == MeshPhase::joining && link == hostLink_) {
        links_[link] = MeshLink{};
        failConnect(ConnectFailure::noAnswer, nowMs);
        return;
    }
    MeshMember* m = memberOnLink(link);
    links_[link] = MeshLink{};
    forgetHeld(link);
    meshLog(localId_, "link %d down (player %u)", link, m != nullptr ? m->id : 0);
    if (m == nullptr) return;
    m->link = -1;
    m->linked = false;
    const uint32_t id = m->id;
    if (phase_ == MeshPhase::linking) {
        // Without its host a joiner cannot join. A member it cannot reach
        // is the host's to decide on, once the joiner is in.
        if (id == hostId_) {
            failConnect(ConnectFailure::noAnswer, nowMs);
            return;
        }
        m->linkLost = true;
        checkLinked(nowMs);
        return;
    } else if (isHost()) {
        evict(id, nowMs);
        return;
    } else if (id == hostId_) {
        migrate(nowMs);
        return;
    }
    m->linkLost = true;
    tellHostLost(id);
}

void PeerMesh::receive(int link, int channel, const uint8_t* data, int size, uint32_t nowMs) {
    if (link < 0 || link >= maxMeshLinks || !links_[link].used) {
        meshLog(localId_, "data on unknown link %d channel %d", link, channel);
        return;
    }
    if (channel == controlChannel) {
        if (parseControlMessage(data, size, incoming_)) handleControl(link, incoming_, nowMs);
        return;
    }
    if (channel != gameChannel && channel != textChannel) return;
    // A joiner not yet in the session holds what later joiners already send it.
    if (size <= 0 || size > maxPeerPayload || phase_ == MeshPhase::idle) {
        meshLog(localId_, "drops data on link %d: phase %d", link, static_cast<int>(phase_));
        return;
    }
    MeshMember* m = memberOnLink(link);
    if (m == nullptr || !m->created) {
        meshLog(localId_, "holds data on link %d channel %d from %u", link, channel,
                m != nullptr ? m->id : links_[link].claimedId);
        if (channel == textChannel) hold(link, channel, data, size, m != nullptr || links_[link].claimedId != 0);
        return;
    }
    pushReceived(m->id, channel, data, size, nowMs);
}

void PeerMesh::pushReceived(uint32_t playerId, int channel, const uint8_t* data, int size, uint32_t nowMs) {
    scratch_.kind = PeerEventKind::received;
    scratch_.playerId = playerId;
    scratch_.arrivalMs = nowMs;
    scratch_.flags = 0;
    scratch_.channel = static_cast<uint8_t>(channel);
    scratch_.failure = ConnectFailure::none;
    scratch_.name[0] = '\0';
    scratch_.size = size;
    std::memcpy(scratch_.data, data, static_cast<size_t>(size));
    events_->push(scratch_);
}

void PeerMesh::hold(int link, int channel, const uint8_t* data, int size, bool saidWho) {
    // A link that has not said who it is yet may be a joiner whose
    // introduction comes after its first lines, or may never say: such links
    // hold only within a quarter of the room, and cannot crowd out a joiner
    // that has said who it is.
    const int entries = saidWho ? heldCapacity : heldCapacity / 4;
    const int bytes = saidWho ? heldByteCapacity : heldByteCapacity / 4;
    if (heldCount_ >= entries || size > bytes - heldBytesUsed_) {
        meshLog(localId_, "no room to hold data on link %d", link);
        return;
    }
    held_[heldCount_++] = HeldData{link, channel, size};
    std::memcpy(heldBytes_ + heldBytesUsed_, data, static_cast<size_t>(size));
    heldBytesUsed_ += size;
}

void PeerMesh::releaseHeld(int link, uint32_t nowMs) { takeHeld(link, true, nowMs); }

void PeerMesh::forgetHeld(int link) { takeHeld(link, false, 0); }

void PeerMesh::takeHeld(int link, bool deliver, uint32_t nowMs) {
    const MeshMember* m = deliver ? memberOnLink(link) : nullptr;
    int kept = 0, keptBytes = 0, offset = 0;
    for (int i = 0; i < heldCount_; ++i) {
        const HeldData h = held_[i];
        if (h.link == link) {
            if (m != nullptr && m->created) pushReceived(m->id, h.channel, heldBytes_ + offset, h.size, nowMs);
        } else {
            if (keptBytes != offset) std::memmove(heldBytes_ + keptBytes, heldBytes_ + offset, static_cast<size_t>(h.size));
            held_[kept++] = h;
            keptBytes += h.size;
        }
        offset += h.size;
    }
    heldCount_ = kept;
    heldBytesUsed_ = keptBytes;
}

void PeerMesh::sendGame(uint32_t target, int channel, const uint8_t* data, int size) {
    if (phase_ != MeshPhase::inSession || size <= 0 || size > maxPeerPayload) return;
    if (channel != gameChannel && channel != textChannel) return;
    for (int i = 0; i < memberCount_; ++i) {
        const MeshMember& m = members_[i];
        if (!m.created || m.link < 0 || !links_[m.link].up) continue;
        if (target != allPlayersId && m.id != target) continue;
        driver_->send(m.link, channel, data, size);
    }
}

void PeerMesh::applyRoster(int link, const ControlMessage& message, uint32_t nowMs) {
    bool selfListed = false;
    for (int i = 0; i < message.entryCount; ++i) {
        seeId(message.entries[i].id);
        if (message.entries[i].id == localId_) selfListed = true;
    }
    if (!selfListed) {
        terminate(nowMs);
        return;
    }
    for (int i = memberCount_ - 1; i >= 0; --i) {
        bool listed = false;
        for (int k = 0; k < message.entryCount; ++k)
            if (message.entries[k].id == members_[i].id) listed = true;
        if (!listed) removeMember(members_[i].id, nowMs);
    }
    for (int k = 0; k < message.entryCount; ++k) {
        RosterEntry entry = message.entries[k];
        if (entry.id == localId_ || findMember(entry.id) != nullptr) continue;
        if (entry.id == message.hostId) entry.ipv4 = links_[link].ipv4;
        MeshMember* m = addMember(entry, nowMs);
        if (m == nullptr) continue;
        for (int l = 0; l < maxMeshLinks; ++l)
            if (links_[l].used && links_[l].claimedId == entry.id) {
                bindLink(*m, l, nowMs);
                break;
            }
    }
    // A new host knows none of the reports the old one had.
    tellHostAllLost();
}

void PeerMesh::handleControl(int link, const ControlMessage& message, uint32_t nowMs) {
    MeshMember* sender = memberOnLink(link);
    meshLog(localId_, "control %d on link %d from %u: id %u host %u entries %d", static_cast<int>(message.kind),
            link, sender != nullptr ? sender->id : 0, message.id, message.hostId, message.entryCount);
    const bool fromHost = sender != nullptr && sender->id == hostId_;
    switch (message.kind) {
    case ControlKind::hello: {
        if (!isHost() || sender != nullptr) return;
        outgoing_ = ControlMessage{};
        const bool otherGame = std::memcmp(message.gameId, gameId_, gameIdBytes) != 0;
        // Only players count: joiners that never finish hold no place (but
        // a joiner needs its row in the table).
        const bool full = createdCount() + 1 >= maxPlayers_ || memberCount_ >= maxMeshPlayers - 1;
        // Some other program is not told why (it could not read it): its
        // link goes at once, holding nothing. A player is told the session
        // is full.
        if (otherGame) {
            refuseLink(link);
            return;
        }
        // So is a player behind the same router as two joiners still on
        // their way, rather than finding its link closed.
        if (full || pendingJoinersFrom(links_[link].ipv4) >= maxPendingJoinersPerAddress) {
            meshLog(localId_, "refuses a hello on link %d: %s", link,
                    full ? "full" : "joiners from its address wait already");
            outgoing_.kind = ControlKind::refuse;
            outgoing_.reason = RefuseReason::full;
            sendControl(link, outgoing_);
            driver_->drop(link);
            links_[link] = MeshLink{};
            forgetHeld(link);
            return;
        }
        RosterEntry entry;
        entry.id = newId();
        entry.ipv4 = links_[link].ipv4;
        entry.port = message.port;
        copyText(entry.name, sizeof entry.name, message.name);
        // Each member hears only the token of its own pair, so no member can
        // introduce itself to another as the joiner.
        uint64_t tokens[maxMeshPlayers] = {};
        outgoing_.kind = ControlKind::joined;
        outgoing_.entries[0] = entry;
        outgoing_.entryCount = 1;
        for (int i = 0; i < memberCount_; ++i) {
            tokens[i] = newWord();
            outgoing_.token = tokens[i];
            if (members_[i].link >= 0 && links_[members_[i].link].up) sendControl(members_[i].link, outgoing_);
        }
        outgoing_ = ControlMessage{};
        outgoing_.kind = ControlKind::welcome;
        outgoing_.id = entry.id;
        outgoing_.hostId = localId_;
        copyText(outgoing_.sessionName, sizeof outgoing_.sessionName, sessionName_);
        fillRoster(outgoing_);
        // The roster lists this host first, then the members in order.
        for (int i = 0; i < memberCount_; ++i) outgoing_.tokens[i + 1] = tokens[i];
        sendControl(link, outgoing_);
        // It counts once it has linked to everyone and says so.
        MeshMember* m = addMember(entry, nowMs);
        if (m != nullptr) m->link = link;
        return;
    }
    case ControlKind::welcome: {
        if (phase_ != MeshPhase::joining || link != hostLink_) return;
        localId_ = message.id;
        hostId_ = message.hostId;
        seeId(localId_);
        copyText(sessionName_, sizeof sessionName_, message.sessionName);
        phase_ = MeshPhase::linking;
        linkingSinceMs_ = nowMs;
        for (int i = 0; i < message.entryCount; ++i) {
            RosterEntry entry = message.entries[i];
            if (entry.id == hostId_) entry.ipv4 = links_[link].ipv4;
            MeshMember* m = addMember(entry, nowMs);
            if (m == nullptr) continue;
            m->introToken = message.tokens[i];
            if (entry.id == hostId_) {
                m->link = link;
                m->linked = true;
                continue;
            }
            int dialled = driver_->dial(m->ipv4, m->port);
            if (dialled < 0 || dialled >= maxMeshLinks) {
                m->linkLost = true;  // as a dial that never answers
                continue;
            }
            links_[dialled] = MeshLink{};
            links_[dialled].used = true;
            links_[dialled].dialled = true;
            links_[dialled].ipv4 = m->ipv4;
            links_[dialled].port = m->port;
            m->link = dialled;
        }
        hostLink_ = -1;
        checkLinked(nowMs);
        return;
    }
    case ControlKind::refuse:
        if (phase_ != MeshPhase::joining || link != hostLink_) return;
        failConnect(message.reason == RefuseReason::full ? ConnectFailure::full : ConnectFailure::otherGame,
                    nowMs);
        return;
    case ControlKind::joined: {
        if (!fromHost) return;
        MeshMember* m = addMember(message.entries[0], nowMs);
        if (m == nullptr) return;
        m->introToken = message.token;
        bindClaimedLink(*m, nowMs);
        return;
    }
    case ControlKind::intro: {
        // Even a joiner still waiting for its welcome may be dialled by the
        // next joiner, whose welcome came sooner: it keeps the introduction.
        if (phase_ == MeshPhase::idle) return;
        if (sender != nullptr) {
            // The host's joiner is linked to everyone now.
            if (sender->id == message.id && !sender->linked && phase_ == MeshPhase::inSession) {
                links_[link].introWord = message.word;
                bindLink(*sender, link, nowMs);
            }
            return;
        }
        if (std::memcmp(message.gameId, gameId_, gameIdBytes) != 0 || message.id == localId_) {
            refuseLink(link);
            return;
        }
        // Ids are the host's to give: one a stranger claims is never taken
        // as seen (an id past every other would make the next ones wrap to
        // the smallest free, ahead of players who joined before them).
        MeshMember* m = findMember(message.id);
        if (m == nullptr) {
            // A joiner introduces itself to the host on the link it said
            // hello on; to the host, anyone else's introduction is a lie, and
            // its link goes at once rather than waiting for news that will
            // never come.
            if (isHost()) {
                meshLog(localId_, "refuses link %d: it claimed %u, whom it never took in", link, message.id);
                refuseLink(link);
                return;
            }
            links_[link].introWord = message.word;
            links_[link].introToken = message.token;
            links_[link].claimedId = message.id;  // the host's news has not come yet
            return;
        }
        links_[link].introWord = message.word;
        links_[link].introToken = message.token;
        // Anyone may claim an id. A joiner proves it is the one the host told
        // of with the token the host gave it for this peer; a player already
        // in the session whose link went down proves it is the one dialling
        // again with the word it gave this peer.
        const bool provesItself = m->created ? m->theirWord != 0 && message.word == m->theirWord
                                             : m->introToken != 0 && message.token == m->introToken;
        if (m->linked || !provesItself) {
            refuseLink(link);
            return;
        }
        bindLink(*m, link, nowMs);
        return;
    }
    case ControlKind::left: {
        // The host may be out of the removed player's reach (that is often
        // why it was removed), so every member passes the news on: without
        // it the removed player, cut off from the host, would take the next
        // player for its host and carry on in a session of its own. A member
        // could lie, though, so its news counts only when it shows the word
        // this player gave the host that sent it: this peer's host, or one
        // who joined before it (a host this peer has lost, or passed over
        // because its link to it failed, whom the others take for host). A
        // later joiner's word waits until this peer finds its host gone and
        // that player first in line.
        const bool aboutSelf = message.id == localId_;
        if (aboutSelf) {
            const bool shown = message.word != 0 && message.word == wordGivenTo(message.hostId);
            if (fromHost || (sender != nullptr && shown && message.hostId <= hostId_)) terminate(nowMs);
            else if (sender != nullptr && shown) leftByLaterHostId_ = message.hostId;
            return;
        }
        if (!fromHost) return;
        const MeshMember* gone = findMember(message.id);
        if (gone != nullptr && gone->link >= 0 && links_[gone->link].up) sendControl(gone->link, message);
        removeMember(message.id, nowMs);
        checkLinked(nowMs);
        return;
    }
    case ControlKind::lost:
        if (!isHost() || sender == nullptr || !sender->created || message.id == localId_) return;
        noteLostReport(*sender, message.id, nowMs);
        return;
    case ControlKind::roster:
        if (sender == nullptr || message.hostId != sender->id) return;
        if (!fromHost) return;  // a member that still sees its host asks later
        applyRoster(link, message, nowMs);
        return;
    case ControlKind::hostQuery:
        if (!isHost() || sender == nullptr) return;
        outgoing_ = ControlMessage{};
        outgoing_.kind = ControlKind::roster;
        outgoing_.hostId = localId_;
        fillRoster(outgoing_);
        sendControl(link, outgoing_);
        return;
    }
}

void PeerMesh::giveUpDials(uint32_t nowMs) {
    for (int i = 0; i < memberCount_; ++i) {
        MeshMember& m = members_[i];
        if (m.link < 0 || !links_[m.link].dialled || m.linked || m.linkLost) continue;
        meshLog(localId_, "gives up dialling %u", m.id);
        driver_->reject(m.link);
        links_[m.link] = MeshLink{};
        m.link = -1;
        m.linkLost = true;
    }
    checkLinked(nowMs);
}

void PeerMesh::checkDeadlines(uint32_t nowMs) {
    if (phase_ == MeshPhase::idle) return;
    if (phase_ == MeshPhase::linking && nowMs - linkingSinceMs_ >= memberDialWaitMs) giveUpDials(nowMs);
    // Reports about players who had not settled are judged once they have.
    if (isHost() && nowMs - judgedMs_ >= 100) {
        judgedMs_ = nowMs;
        judgeBrokenLinks(nowMs);
    }
    if (phase_ == MeshPhase::inSession) {
        for (int i = memberCount_ - 1; i >= 0; --i) {
            MeshMember& m = members_[i];
            if (m.created || m.linkLost || nowMs - m.addedMs < joinGraceMs) continue;
            meshLog(localId_, "%u never completed its join", m.id);
            if (isHost()) {
                evict(m.id, nowMs);  // the members were told of it: they forget it too
                continue;
            }
            // It never introduced itself here, as if its link were lost.
            m.linkLost = true;
            tellHostLost(m.id);
        }
    }
    int freeLinks = 0;
    for (const MeshLink& l : links_) freeLinks += !l.used;
    const bool crowded = freeLinks < maxMeshLinks / 4;
    for (int link = 0; link < maxMeshLinks; ++link) {
        const MeshLink& l = links_[link];
        // Dialled links are this peer's own, and have their members.
        if (!l.used || !l.up || l.dialled) continue;
        // A joiner says hello to the host as soon as its link is up; it
        // introduces itself to the members only once it has linked to all of
        // them (or given up on some), and a link to a peer still joining (a
        // later joiner's, or its own dial to a port it holds itself) waits
        // out the join. A stranger's link (no claim, from no address this
        // peer knows of) waits that long at a member only while links are
        // plenty; once they run short, no longer than a joiner's dial wait
        // and a hello's, so that links held open on purpose cannot keep the
        // joiners from this member.
        const bool stranger = l.claimedId == 0 && !knownAddress(l.ipv4);
        const uint32_t wait = !stranger ? joinGraceMs
                              : isHost() ? helloWaitMs
                              : crowded  ? memberDialWaitMs + helloWaitMs
                                         : joinGraceMs;
        if (nowMs - l.upSinceMs < wait) continue;
        if (memberOnLink(link) != nullptr) continue;
        meshLog(localId_, "link %d never became a player's", link);
        forgetHeld(link);
        driver_->reject(link);
        links_[link] = MeshLink{};
    }
}

int PeerMesh::hostAddresses(uint32_t* out, int capacity) {
    if (phase_ != MeshPhase::inSession || capacity <= 0) return 0;
    if (localId_ == hostId_) return driver_->localAddresses(out, capacity);
    const MeshMember* host = findMember(hostId_);
    if (host == nullptr) return 0;
    out[0] = host->ipv4;
    return 1;
}
