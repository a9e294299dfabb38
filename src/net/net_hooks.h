#pragma once
// The places where the session's player handlers reach the Network dialog:
// its player list is rebuilt after every join and leave, and emptied first
// when a player leaves. The dialog fills these when it exists; an empty slot
// means there is no dialog to show anything in.

struct NetHooks {
    // Rebuilds the dialog's player list from the remote-player tables.
    void (*refreshPlayerList)() = nullptr;
    // Empties the dialog's player list.
    void (*clearPlayerList)() = nullptr;
};

extern NetHooks netHooks;
