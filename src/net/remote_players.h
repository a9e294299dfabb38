#pragma once
// The game's picture of every player in the session, the local one
// included: 30 slots in the session's join order, each with the player's id,
// name and colour, its counters, and the latest model snapshot it sent
// (`remotePlayers`) next to the one before (`previousRemotePlayers`) so the
// drawing can interpolate between them.
//
// The join and leave handlers refill every slot from the session's player
// enumeration; counters, times and the drawing's arrays stay with the slot,
// not with the player. Every handler that touches a snapshot sets its length
// to 0 first, and every reader skips a zero-length snapshot.

#include <cstdint>

#include "net/net_session.h"
#include "physics/math3d.h"

inline constexpr int remotePlayerSlots = 30;
inline constexpr int snapshotBytes = 16416;
inline constexpr int snapshotRoots = 513;

struct RemotePlayer {
    int arms = 0;        // ARM chips in the snapshot last drawn
    int crushes = 0;
    int inits = 0;
    int resets = 0;
    int yForces = 0;
    Vec3 rootPosition;   // drawn position of the snapshot's first chip
    float chipWeights[2] = {};
    uint32_t receiveTime = 0;
    uint32_t playerId = 0;  // 0: no player in this slot
    char name[128] = {};    // without its colour suffix
    int color = 0;          // 0xRRGGBB
    int snapshotLength = 0; // the model-state message's size, type included; 0: nothing to draw
    uint8_t snapshot[snapshotBytes] = {};
    int chipCount = 0;
    int recordIndex[snapshotRoots] = {};
    Vec3 rootPositions[snapshotRoots];
    Vec3 rootExtrapolations[snapshotRoots];
};

extern RemotePlayer remotePlayers[remotePlayerSlots];
extern RemotePlayer previousRemotePlayers[remotePlayerSlots];

// Cuts a colour suffix off `name` (in place) and gives its colour: the text
// after the last '#' is the colour when it starts with hexadecimal digits
// (their low 24 bits); `color` keeps its value when it does not. Without a
// '#' the name stays and the colour is white.
void splitColorSuffix(char* name, int& color);

// The session's handlers; each returns 0.
int handlePlayerJoined(PeerRecord* record);
int handlePlayerLeft(PeerRecord* record);
int handleSessionEnded();
