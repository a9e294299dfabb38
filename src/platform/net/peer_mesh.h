#pragma once
// The session logic every peer of a full mesh runs, whatever carries its
// bytes: who is in the session, in which order they joined, which of them
// hosts, and what the game is told about it. A driver (ENet, or the loopback
// double) owns the links and feeds their happenings in; the mesh answers by
// dialling, sending and dropping links through the driver, and by pushing
// PeerEvents for the game.
//
// The host gives every joiner an id above every id it has seen from a host,
// so ids ascend in join order and the earliest joiner is the smallest id
// (an id only a stranger claims is never seen). A joiner
// says hello to the host, gets the roster, dials every member and introduces
// itself; it is told of the players only once it is linked to all of them.
// The members hear of it from the host and link it when its introduction
// comes, showing the token the host gave it for that member. When the host goes, every member takes the smallest surviving id as
// the new host; that host's roster wins. A member that loses some other link
// tells the host. Only the host puts a player out, and only on what it can
// stand behind: its own link to the player gone, or both ends of a broken
// link reporting it (one of the two goes, they must not stay deaf to each
// other: the one the host has known for less time, once both have had their
// dial wait); then it
// tells everyone the player has left. Others saying a player is lost, however
// many, never put out one whose link to the host stands: one player may
// speak under many names, and the reports of players gone are forgotten. The members pass that news on to the player,
// who believes it from them only when it shows the word the player gave its
// host (see ControlKind::left). Any other peer's say is not enough to end
// anyone's session.
//
// A joiner that cannot reach some member within memberDialWaitMs joins
// anyway and reports those links lost: one member nobody can reach must not
// hold up every join. That member, never introduced to the joiner, reports
// it lost in turn, and the joiner, whom the host has known for less time,
// goes: a member later joiners cannot reach costs them their place, never
// the players who were there before them.
//
// A joiner has joinGraceMs to complete: its own wait, and the time its last
// message may take on the way. A joiner the host was told of that has not
// completed by then is forgotten everywhere (a member reports it lost, so
// the host decides), and so is a link that has not become a player's: nobody
// holds a place by opening links. A link to the host from an address no
// player or joiner has must say hello within helloWaitMs; at a member, such a
// link that has said nothing within a joiner's dial wait and a hello's is
// closed once links run short. Nor may one address hold more than a few
// links that are not yet a player's, or say hello on more than two of them.

#include <cstdint>

#include "platform/net/peer_control_message.h"
#include "platform/net/peer_event_queue.h"
#include "platform/net/peer_transport.h"

// Links one peer may have at once: far more than players, so that links
// being opened by strangers (which cost them little) leave room for joiners.
inline constexpr int maxMeshLinks = 256;
// How long a link dialled to the host may stay quiet before it says hello,
// unless it comes from where a player or a joiner the host knows of is. The
// hello leaves as soon as the link is up: this is a few of its resends on a
// slow, lossy link.
inline constexpr uint32_t helloWaitMs = 3000;
// How long the host and the members wait for a joiner to complete.
inline constexpr uint32_t joinGraceMs = joinWaitMs + peerTimeoutMs;
// How long a joiner waits for its links to the members to come up; a member
// that answers nothing by then is as good as gone.
inline constexpr uint32_t memberDialWaitMs = peerTimeoutMs;
// From one address: links not yet a player's, and joiners not yet complete.
// Several players behind one address may join at the same moment.
inline constexpr int maxPendingLinksPerAddress = 4;
inline constexpr int maxPendingJoinersPerAddress = 2;

class MeshLinkDriver {
public:
    virtual ~MeshLinkDriver() = default;
    // Starts a link to a peer; its index, or -1 when it cannot even start.
    // linkUp or linkDown follows.
    virtual int dial(uint32_t ipv4, uint16_t port) = 0;
    virtual void send(int link, int channel, const uint8_t* data, int size) = 0;
    // Closes the link once what was sent on it has left; no linkDown follows.
    virtual void drop(int link) = 0;
    // Closes a link the mesh will not have at once, whatever was sent on it
    // (its slot must not wait on an answer); no linkDown follows.
    virtual void reject(int link) { drop(link); }
    // This machine's IPv4 addresses for the host-address query.
    virtual int localAddresses(uint32_t* out, int capacity) = 0;
};

enum class MeshPhase : uint8_t {
    idle,       // no session
    joining,    // waiting for the host's welcome
    linking,    // welcomed, dialling the members
    inSession,
};

struct MeshMember {
    uint32_t id = 0;
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    char name[peerNameBytes + 1] = {};
    int link = -1;
    bool linked = false;    // its link is up and it is known to be this player
    bool created = false;   // the game has been told of it
    bool linkLost = false;  // its link went down (or never came); the host decides
    uint32_t addedMs = 0;   // when this peer heard of it
    uint32_t createdMs = 0; // when it became a player here
    uint64_t theirWord = 0;  // the word it gave this peer, shown when this peer hosts and puts it out
    // Joiner: the token the host gave it for this member; member: the token
    // this joiner's first introduction must show here (0: none will do).
    uint64_t introToken = 0;
    // Host: the players still here that reported their link to it lost.
    uint32_t lostReporters[maxMeshPlayers] = {};
    int lostReporterCount = 0;
};

struct MeshLink {
    bool used = false;
    bool up = false;
    bool dialled = false;
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    uint32_t claimedId = 0;  // an introduction waiting for the host's news
    uint64_t introWord = 0;  // the word that introduction carried
    uint64_t introToken = 0; // and the token
    uint32_t upSinceMs = 0;  // when it came up
};

class PeerMesh {
public:
    void attach(MeshLinkDriver* driver, PeerEventQueue* events) {
        driver_ = driver;
        events_ = events;
    }

    void beginHost(const PeerSessionSetup& setup, uint16_t listenPort, uint32_t nowMs);
    // False when the host cannot even be dialled.
    bool beginJoin(const PeerSessionSetup& setup, uint16_t listenPort, uint32_t hostIpv4,
                   uint16_t hostPort);
    // Drops every link and forgets the session without telling the game.
    void close();

    void linkUp(int link, uint32_t ipv4, uint16_t port, uint32_t nowMs);
    void linkDown(int link, uint32_t nowMs);
    void receive(int link, int channel, const uint8_t* data, int size, uint32_t nowMs);
    // Game data to a player id or to allPlayersId; dropped outside a session.
    void sendGame(uint32_t target, int channel, const uint8_t* data, int size);
    // What waits on time: the joiner's dials, joiners and links that never
    // completed. The driver calls it every now and then.
    void checkDeadlines(uint32_t nowMs);

    MeshPhase phase() const { return phase_; }
    uint32_t localId() const { return localId_; }
    uint32_t hostId() const { return hostId_; }
    const char* sessionName() const { return sessionName_; }
    int memberCount() const { return memberCount_; }
    const MeshMember& member(int index) const { return members_[index]; }
    int hostAddresses(uint32_t* out, int capacity);

private:
    void reset();
    void emit(PeerEventKind kind, uint32_t id, uint32_t nowMs, uint8_t flags = 0,
              const char* name = nullptr, ConnectFailure failure = ConnectFailure::none);
    void emitCreated(const MeshMember& m, uint32_t nowMs);
    void emitLocalCreated(uint32_t nowMs);
    void sendControl(int link, const ControlMessage& message);
    void sendToMembers(const ControlMessage& message);
    void handleControl(int link, const ControlMessage& message, uint32_t nowMs);
    MeshMember* findMember(uint32_t id);
    MeshMember* memberOnLink(int link);
    MeshMember* addMember(const RosterEntry& entry, uint32_t nowMs);
    void removeMember(uint32_t id, uint32_t nowMs);
    void evict(uint32_t id, uint32_t nowMs);
    void noteLostReport(MeshMember& reporter, uint32_t id, uint32_t nowMs);
    // Whether this host has known `a` longer than `b`.
    static bool knownLonger(const MeshMember& a, const MeshMember& b);
    bool settled(const MeshMember& m, uint32_t nowMs) const;
    void judgeBrokenLinks(uint32_t nowMs);
    uint64_t wordGivenTo(uint32_t id) const;
    void tellHostLost(uint32_t id);
    void tellHostAllLost();
    int pendingLinksFrom(uint32_t ipv4);
    int pendingJoinersFrom(uint32_t ipv4) const;
    bool knownAddress(uint32_t ipv4) const;
    int createdCount() const;
    void giveUpDials(uint32_t nowMs);
    void bindLink(MeshMember& m, int link, uint32_t nowMs);
    // Binds the link that introduced itself as the joiner with the token the
    // host told of; refuses the links that claimed its id without it.
    void bindClaimedLink(MeshMember& m, uint32_t nowMs);
    void refuseLink(int link);
    void migrate(uint32_t nowMs);
    void terminate(uint32_t nowMs);
    void failConnect(ConnectFailure failure, uint32_t nowMs);
    void finishLinking(uint32_t nowMs);
    void checkLinked(uint32_t nowMs);
    void fillRoster(ControlMessage& message);
    void applyRoster(int link, const ControlMessage& message, uint32_t nowMs);
    uint32_t newId();
    void seeId(uint32_t id) {
        if (id != allPlayersId && id > highestId_) highestId_ = id;
    }
    bool isHost() const { return phase_ == MeshPhase::inSession && localId_ == hostId_; }

    MeshLinkDriver* driver_ = nullptr;
    PeerEventQueue* events_ = nullptr;
    MeshPhase phase_ = MeshPhase::idle;
    uint8_t gameId_[gameIdBytes] = {};
    int maxPlayers_ = maxMeshPlayers;
    uint16_t listenPort_ = 0;
    uint32_t localId_ = 0;
    uint32_t hostId_ = 0;
    uint32_t highestId_ = 0;
    int hostLink_ = -1;  // the link the joiner dialled to the host
    uint32_t linkingSinceMs_ = 0;  // when the welcome came
    uint32_t judgedMs_ = 0;  // host: when the lost-reports were last weighed
    // A player who joined after this peer's host and showed this peer's word
    // for it, saying it put this peer out as host: believed once this peer
    // sees its host gone and that player first in line.
    uint32_t leftByLaterHostId_ = 0;
    // The words this peer gave the players it introduced itself to (all who
    // joined before it), kept for the whole session: the news that one of
    // them put this player out may come after it has gone.
    struct GivenWord {
        uint32_t id = 0;
        uint64_t word = 0;
    };
    GivenWord givenWords_[maxMeshPlayers];
    int givenWordCount_ = 0;
    char localName_[peerNameBytes + 1] = {};
    char sessionName_[sessionNameBytes + 1] = {};
    MeshMember members_[maxMeshPlayers];  // every player but this one, ascending ids
    int memberCount_ = 0;
    MeshLink links_[maxMeshLinks];
    // Reliable data that overtook its sender's introduction (channels are
    // not ordered with each other): kept until the sender is created, in
    // arrival order, and forgotten with its link. Chat lines are small and
    // a late joiner may hear many before it knows their senders, so they
    // are packed end to end rather than each given a whole message's room.
    struct HeldData {
        int link = -1;
        int channel = 0;
        int size = 0;
    };
    static constexpr int heldCapacity = 512;
    static constexpr int heldByteCapacity = 4 * maxPeerPayload;
    // `saidWho`: the link introduced itself, or the host told of its player.
    void hold(int link, int channel, const uint8_t* data, int size, bool saidWho);
    // Hands the link's held data to the game (when its sender is created)
    // or forgets it, and closes the gap it leaves.
    void releaseHeld(int link, uint32_t nowMs);
    void forgetHeld(int link);
    void takeHeld(int link, bool deliver, uint32_t nowMs);
    void pushReceived(uint32_t playerId, int channel, const uint8_t* data, int size, uint32_t nowMs);
    HeldData held_[heldCapacity];
    int heldCount_ = 0;
    int heldBytesUsed_ = 0;
    uint8_t heldBytes_[heldByteCapacity];

    PeerEvent scratch_;  // the event being built; too big for the stack
    ControlMessage incoming_;
    ControlMessage outgoing_;
};
