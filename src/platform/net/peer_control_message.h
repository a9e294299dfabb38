#pragma once
// The control messages the peers of a session exchange on their reliable
// control channel to agree on who is in it: a joiner's hello to the host, the
// host's welcome (or refusal) with the roster, the news of a member joined or
// left, the joiner's introduction to each member, a member's report of a lost
// link, the roster a new host announces and a member's question for it.
//
// Only the host puts a player out, and a player cut off from its host hears
// of it through the members; so the player must tell the host's word from a
// member's. Each joiner gives every player it introduces itself to a word of
// its own, a random number no one else knows; the host that puts it out
// shows that word with the news, and the player believes the news from
// anyone who shows the word it gave its host (or a player who joined before
// its host, and so would host in its place; or one who joined after it, once
// the host is gone and that player is first in line). The same word proves
// a player dialling again after its link went down.
//
// Every message is one kind byte and a little-endian body. The parser takes
// any bytes from the network and either fills a ControlMessage whose every
// count, id, address and text has been checked, or refuses the whole message:
// the mesh logic never sees a half-valid roster.

#include <cstdint>

#include "platform/net/peer_text.h"

// The most players a session holds, the local one included.
inline constexpr int maxMeshPlayers = 30;
// Identifies the game, so peers of some other program are refused.
inline constexpr int gameIdBytes = 16;
// Player ids are never these two values.
inline constexpr uint32_t noPlayerId = 0;
inline constexpr uint32_t allPlayersId = 0xFFFFFFFFu;

enum class ControlKind : uint8_t {
    hello = 1,      // joiner -> host: game id, listening port, name
    welcome = 2,    // host -> joiner: its id, host id, session name, roster with tokens
    refuse = 3,     // host -> joiner: reason
    joined = 4,     // host -> members: the new member's entry, its token for the receiver
    intro = 5,      // joiner -> member: game id, its id, its word for the member, its token
    left = 6,       // host -> members: an id that is gone, the host's id, the gone one's word
    lost = 7,       // member -> host: an id it lost its link to
    roster = 8,     // new host -> members: the roster that wins
    hostQuery = 9,  // member -> new host: please send the roster
};

enum class RefuseReason : uint8_t {
    full = 1,       // the session has its most players
    otherGame = 2,  // the game id differs
};

// One member of a roster. `ipv4` is in network byte order as four bytes
// a.b.c.d packed first-byte-lowest, like ENet's address.
struct RosterEntry {
    uint32_t id = 0;
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    char name[peerNameBytes + 1] = {};
};

struct ControlMessage {
    ControlKind kind = ControlKind::hello;
    uint8_t gameId[gameIdBytes] = {};
    uint16_t port = 0;            // hello: the joiner's listening port
    uint32_t id = 0;              // welcome: the joiner's id; intro, left, lost: the id
    uint32_t hostId = 0;          // welcome, roster; left: the host that put the player out
    uint64_t word = 0;            // intro: the joiner's word for the receiver;
                                  // left: the gone player's word for that host (0: none)
    uint64_t token = 0;           // joined: the token the joiner shows the receiver;
                                  // intro: the token the host gave the joiner for the receiver
    RefuseReason reason = RefuseReason::full;
    char name[peerNameBytes + 1] = {};          // hello
    char sessionName[sessionNameBytes + 1] = {};  // welcome
    int entryCount = 0;           // welcome, roster: entries in join order; joined: 1
    RosterEntry entries[maxMeshPlayers];
    uint64_t tokens[maxMeshPlayers] = {};  // welcome: the joiner's token for each entry
};

// The largest encoded control message.
inline constexpr int maxControlBytes =
    1 + 8 + 1 + sessionNameBytes + 1 + maxMeshPlayers * (4 + 4 + 2 + 1 + peerNameBytes + 8);

// True when `id` may name a player.
inline bool isPlayerId(uint32_t id) { return id != noPlayerId && id != allPlayersId; }
// True when a peer may be dialled at this address: not 0.0.0.0, not a
// broadcast or multicast address, and a port other than 0.
bool isDialableAddress(uint32_t ipv4, uint16_t port);

// Writes the message into `out` (at least maxControlBytes) and returns its
// size. Texts are cleaned on the way.
int encodeControlMessage(const ControlMessage& message, uint8_t* out);

// Reads `size` bytes. False (and `out` unspecified) when the kind is unknown,
// the body is short or has bytes left over, a count is above
// maxMeshPlayers, an id is 0, 0xFFFFFFFF or repeated within the message, an
// address cannot be dialled, or a welcome's host is not in its roster or its
// joiner is. Names and the session name are cleaned, never refused.
bool parseControlMessage(const uint8_t* data, int size, ControlMessage& out);
