#pragma once
// The Network dialog: where a player hosts or joins a session, names
// themself (with a colour), sees the players and their counters, reads the
// event log, chats, pings, and switches the network pause and scenarios.
//
// The dialog is a plain record of its controls' states; networkDialogProc
// alone changes it, in answer to the messages a window would get (its
// creation and refresh, a command from a control, close). A window over the
// game draws the record and turns clicks, Enter and Tab into commands, so
// the dialog's whole behaviour runs and is tested without a window.
//
// What the dialog needs from the application (the settings it edits, the
// pause around leaving a session, the colour chooser, the focus) comes
// through networkDialogLinks; an empty slot does nothing.

#include <cstdint>

#include "net/line_ring.h"
#include "net/remote_players.h"

// The dialog's controls by their ids.
enum NetworkControl : int {
    ctlEventLog = 1000,
    ctlButton4 = 1002,  // Tab in the dialog: back to the game
    ctlPort = 1036,
    ctlStart = 1037,
    ctlHost = 1038,
    ctlUser = 1039,
    ctlSession = 1040,
    ctlHostRadio = 1041,
    ctlConnectRadio = 1042,
    ctlStatus = 1043,
    ctlPlayerList = 1045,
    ctlChatPane = 1050,
    ctlChatInput = 1051,
    ctlSend = 1052,
    ctlPause = 1053,
    ctlColor = 1054,
    ctlScenario = 1055,
};

// The messages the dialog answers.
enum NetworkDialogMessage : int {
    dialogInit,     // creation, and the dialog's own refresh
    dialogCommand,  // a control was used
    dialogClose,    // the window's close box: hides the dialog
};

inline constexpr int networkDialogTextBytes = 256;
inline constexpr int playerItemBytes = 192;

// One line of the player list, as "%06X %c%c%s:C%d/I%d/R%d/Y%d".
struct PlayerListItem {
    char text[playerItemBytes] = {};
};

// How an item's marker is drawn: the square behind it and the shape inside.
struct PlayerItemLook {
    uint32_t squareColor;  // 0xRRGGBB
    bool squareMarker;     // a player with ARM chips; else a circle
    int markerColor;       // the player's colour, 0xRRGGBB
    const char* label;     // the name and counters (the item from its tenth character)
};

struct NetworkDialog {
    bool shown = false;
    // Radio buttons and check boxes.
    bool hostChecked = false;
    bool connectChecked = false;
    bool pauseChecked = false;
    bool scenarioChecked = false;
    bool hostRadioEnabled = true;
    bool connectRadioEnabled = true;
    bool sendEnabled = false;
    bool colorEnabled = true;
    // Edit fields and whether the player may type in them.
    char sessionText[networkDialogTextBytes] = {};
    char userText[networkDialogTextBytes] = {};
    char hostText[networkDialogTextBytes] = {};
    char portText[16] = {};
    char inputText[networkDialogTextBytes] = {};
    bool sessionReadOnly = false;
    bool userReadOnly = false;
    bool hostReadOnly = false;
    bool portReadOnly = false;
    bool inputReadOnly = true;
    char startCaption[8] = "Start";
    char status[64] = {};
    // The player list and the two panes.
    PlayerListItem players[remotePlayerSlots];
    int playerItemCount = 0;
    char eventLogPane[ringPaneBytes] = "_";
    char chatPane[ringPaneBytes] = "_";
    // The control the dialog last gave the keyboard focus to (the chat input
    // on opening and after Send); 0 once Tab gave it to the game window. The
    // player's clicks move the focus within a window showing the dialog.
    int focus = 0;
    // Counts the times Send emptied the chat input, so that a window showing
    // the field knows its text was taken.
    int inputTakenCount = 0;
    // Counts the times Tab gave the keyboard focus to the game window, so
    // that a window showing the dialog lets it go then (and only then).
    int focusGivenBackCount = 0;
};

struct NetworkDialogLinks {
    // The settings the fields edit.
    char* sessionName = nullptr;  // 256 bytes
    char* playerName = nullptr;   // 128 bytes
    char* hostName = nullptr;     // 256 bytes
    int* portNumber = nullptr;
    // Pauses (true) or resumes the application around leaving a session.
    void (*pauseApplication)(bool pause) = nullptr;
    // The colour chooser: starts at *rgb (0xRRGGBB) and leaves the chosen
    // colour there; a cancelled choice leaves it as it was.
    void (*chooseColor)(int* rgb) = nullptr;
    // The time of a ping, in milliseconds.
    uint32_t (*now)() = nullptr;
};

extern NetworkDialogLinks networkDialogLinks;

// Null until the dialog is first opened; then it lives for the whole run.
extern NetworkDialog* networkDialog;

// Creates the dialog the first time (sending it dialogInit) and shows it,
// the focus on the chat input. The per-frame update calls it.
void openNetworkDialog();

// The final clean-up's end of the dialog: its panes' writers go with it.
void destroyNetworkDialog();

// The dialog procedure: 1 when the message or command was handled, else 0.
int networkDialogProc(NetworkDialog* dialog, int message, int control);

// The once-a-second refresh of the status, the session controls and the
// player list. Does nothing without a dialog.
void refreshNetworkStatus();

// The two panes' writers; the dialog points the game messages' appendEventLog
// and appendChat at them once it exists.
// A line in the event log: "<text> <name>", the name of the player with
// that id (cut at its colour suffix), empty for none.
void writeEventLogLine(const char* text, int playerId);
// A line in the chat: "MM/DD hh:mm:ss <name>><text>", local time.
void writeChatLine(const char* name, const char* text);
// Rebuilds the player list from the remote-player tables.
void refreshPlayerList();

// How list item i is drawn; false for an item too short to draw.
bool playerItemLook(const PlayerListItem& item, PlayerItemLook& look);
