#pragma once
// The places where the session's handlers reach the Network dialog: its
// player list is rebuilt after every join and leave, and emptied first when
// a player leaves; it goes back to its start when the local player's session
// ends; the game messages write lines into its event log and chat panes.
// The dialog fills these when it exists; an empty slot means there is no
// dialog to show anything in (the line is dropped, a ping goes unanswered).

struct NetHooks {
    // Rebuilds the dialog's player list from the remote-player tables.
    void (*refreshPlayerList)() = nullptr;
    // Empties the dialog's player list.
    void (*clearPlayerList)() = nullptr;
    // The local player is out of the session, whatever ended it.
    void (*sessionEnded)() = nullptr;
    // A line for the event log, followed there by the name of the player
    // `playerId`.
    void (*appendEventLog)(const char* text, int playerId) = nullptr;
    // A chat line from `name` (its colour suffix is the pane's to cut).
    void (*appendChat)(const char* name, const char* text) = nullptr;
};

extern NetHooks netHooks;
