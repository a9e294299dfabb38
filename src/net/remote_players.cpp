/*
 * Keeps the two slot tables in step with the session: join and leave events re-read the session's
 * player list into every slot, move each name's '#' colour suffix into the slot's colour, and then
 * call whichever UI hooks are set. When the session ends, every slot is emptied.
 */
#include "net/remote_players.h"

#include <cstring>

#include "net/net_hooks.h"

RemotePlayer remotePlayers[remotePlayerSlots];
RemotePlayer previousRemotePlayers[remotePlayerSlots];

namespace {

// Gives the value of one hexadecimal digit of either case; -1 ends the colour scan in
// splitColorSuffix.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Puts every slot in step with the session's players, in join order.
void refillSlots(uint32_t joiningId) {
    uint32_t ids[remotePlayerSlots] = {};
    int count = netSession != nullptr ? netSession->enumPlayers(ids, remotePlayerSlots) : 0;
    for (int i = 0; i < remotePlayerSlots; ++i) {
        RemotePlayer& slot = remotePlayers[i];
        slot.snapshotLength = 0;
        if (i >= count) {
            slot.playerId = 0;
            slot.name[0] = '0';
            continue;
        }
        // Only the joining player's slot has its counters cleared; other slots keep theirs even
        // when a join moves players to different slots.
        if (joiningId != 0 && ids[i] == joiningId) {
            slot.crushes = 0;
            slot.inits = 0;
            slot.resets = 0;
            slot.yForces = 0;
        }
        slot.playerId = ids[i];
        netSession->getPeerName(ids[i], slot.name);
        splitColorSuffix(slot.name, slot.color);
    }
}

}  // namespace

void splitColorSuffix(char* name, int& color) {
    char* mark = std::strrchr(name, '#');
    if (mark == nullptr) {
        color = 0xFFFFFF;
        return;
    }
    uint32_t value = 0;
    int digits = 0;
    // Each digit shifts in four bits, so only the last six survive the mask: '#1234567' gives
    // 0x234567.
    for (const char* p = mark + 1; hexValue(*p) >= 0; ++p, ++digits)
        value = (value << 4) | static_cast<uint32_t>(hexValue(*p));
    if (digits > 0) color = static_cast<int>(value & 0xFFFFFF);
    *mark = '\0';
}

int handlePlayerJoined(PeerRecord* record) {
    refillSlots(record != nullptr ? record->playerId : 0);
    if (netHooks.refreshPlayerList != nullptr) netHooks.refreshPlayerList();
    return 0;
}

int handlePlayerLeft(PeerRecord*) {
    if (netHooks.clearPlayerList != nullptr) netHooks.clearPlayerList();
    refillSlots(0);
    if (netHooks.refreshPlayerList != nullptr) netHooks.refreshPlayerList();
    return 0;
}

int handleSessionEnded() {
    // Names and counters stay; only the id and the snapshot are cleared.
    for (RemotePlayer& slot : remotePlayers) {
        slot.playerId = 0;
        slot.snapshotLength = 0;
    }
    if (netHooks.sessionEnded != nullptr) netHooks.sessionEnded();
    return 0;
}
