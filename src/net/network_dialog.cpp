/*
 * Runs the Network dialog's behaviour on its plain control record. networkDialogProc sends init,
 * command and close messages to initDialog and command, which host, join, leave, chat, ping and
 * pick a name colour through the global netSession and the settings in networkDialogLinks.
 * initDialog rebuilds the fields from the session and the settings, and refreshNetworkStatus locks
 * the controls once the local player exists. On first opening, the dialog points netHooks at its
 * pane writers and at showSessionEnded, so game messages fill the two ring panes and an ended
 * session resets the dialog. refreshPlayerList packs each player into a fixed-layout text item
 * that playerItemLook unpacks for drawing.
 */
#include "net/network_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "net/game_message_handler.h"
#include "net/game_records.h"
#include "net/game_senders.h"
#include "net/net_hooks.h"
#include "net/net_session.h"
#include "physics/world.h"

NetworkDialogLinks networkDialogLinks;
NetworkDialog* networkDialog = nullptr;

namespace {

// The one dialog record; networkDialog points here from the first opening on.
NetworkDialog theDialog;

constexpr char statusIdle[] = "Push 'Start' to Hosting or Connecting";
constexpr char statusHosting[] = "Hosting. %d players in this session.";
constexpr char statusConnecting[] = "Connecting. %d players in this session.";
constexpr char statusWait[] = "Wait... ";
constexpr char statusWaitConnect[] = "Wait...('Esc' to Cancel) ";
// What one read of a field takes, as the dialog reads its edit fields.
constexpr int fieldReadChars = 255;
// Shorter than fieldReadChars: the colour chooser reads the name field with this limit.
constexpr int colorFieldReadChars = 127;

void copyText(char* out, size_t capacity, const char* text) { std::snprintf(out, capacity, "%s", text); }

// A field read into a setting: at most maxChars characters and never more
// than the setting holds, cut on a UTF-8 character.
void readField(char* setting, size_t capacity, const char* field, int maxChars) {
    size_t length = std::strlen(field);
    // The cut is the smaller of maxChars and the setting's room minus its terminator, e.g.
    // maxChars 255 into a 128-byte setting gives 127.
    size_t limit = static_cast<size_t>(maxChars) < capacity - 1 ? static_cast<size_t>(maxChars) : capacity - 1;
    // When text is cut, field[length] is the first byte dropped. If it is a UTF-8 continuation
    // byte (10xxxxxx), the loop steps back to that character's lead byte, so no partial character
    // is kept.
    if (length > limit) {
        length = limit;
        while (length > 0 && (static_cast<unsigned char>(field[length]) & 0xC0) == 0x80) --length;
    }
    std::memmove(setting, field, length);
    setting[length] = '\0';
}

// A local player id of 0 means no session yet, even while a connect is still waiting.
bool inSessionNow() { return netSession != nullptr && netSession->localPlayerId != 0; }
// Requires a session, so two zero ids never make this machine the host.
bool isHost() { return inSessionNow() && netSession->localPlayerId == netSession->hostPlayerId; }

// The name without the colour suffix from its last '#'.
void nameWithoutSuffix(char* out, size_t capacity, const char* name) {
    copyText(out, capacity, name);
    // Cuts at the last '#', so a name that itself holds '#' keeps all but the suffix.
    if (char* hash = std::strrchr(out, '#')) *hash = '\0';
}

void showPane(const LineRing& ring, char* pane) { ringPaneText(ring, pane, ringPaneBytes); }

void writeStatus(NetworkDialog* dialog, const char* format, int count) {
    std::snprintf(dialog->status, sizeof dialog->status, format, count);
}

// The session controls while a session runs (or not): what the refresh and
// the initialisation share.
void showSessionControls(NetworkDialog* dialog, bool running) {
    // While a session runs, Send and the chat input open and the colour button closes, since the
    // name is fixed for the session.
    dialog->sendEnabled = running;
    dialog->colorEnabled = !running;
    dialog->inputReadOnly = !running;
    copyText(dialog->startCaption, sizeof dialog->startCaption, running ? "End" : "Start");
}

void initDialog(NetworkDialog* dialog) {
    NetworkDialogLinks& links = networkDialogLinks;
    // A dialog with neither radio checked falls back to hosting.
    if (!dialog->hostChecked && !dialog->connectChecked) dialog->hostChecked = true;
    const bool hostMode = dialog->hostChecked;

    char session[256] = {};
    // Hosting shows the saved session name. Joining shows the session's own name only once
    // refreshNetworkStatus has set inSession. An empty result leaves the field's current text
    // alone.
    if (hostMode) {
        if (links.sessionName != nullptr) copyText(session, sizeof session, links.sessionName);
    } else if (netSession != nullptr && netSession->inSession) {
        netSession->getSessionName(session);
    }
    if (session[0] != '\0') copyText(dialog->sessionText, sizeof dialog->sessionText, session);

    // In a session, the name the session carries for the local player, colour suffix included,
    // overwrites the setting.
    if (inSessionNow() && links.playerName != nullptr) {
        char name[128];
        netSession->getPeerName(netSession->localPlayerId, name);
        copyText(links.playerName, 128, name);
    }
    if (links.playerName != nullptr) copyText(dialog->userText, sizeof dialog->userText, links.playerName);
    if (links.portNumber != nullptr) std::snprintf(dialog->portText, sizeof dialog->portText, "%d", *links.portNumber);

    // Joining shows the saved host name. A running host shows where it can be reached. A host
    // without a session clears the field.
    if (!hostMode) {
        if (links.hostName != nullptr) copyText(dialog->hostText, sizeof dialog->hostText, links.hostName);
    } else if (sessionPlayerCount() != 0) {
        char provider[16];
        netSession->getHostAddressText(dialog->hostText, sizeof dialog->hostText, provider);
    } else {
        dialog->hostText[0] = '\0';
    }

    // Without a session only the field that does not apply to the chosen mode is locked: the host
    // field when hosting, the session field when joining.
    if (!inSessionNow()) {
        copyText(dialog->status, sizeof dialog->status, statusIdle);
        showSessionControls(dialog, false);
        dialog->inputText[0] = '\0';
        dialog->hostReadOnly = hostMode;
        dialog->sessionReadOnly = !hostMode;
    } else {
        // The radios follow the actual role in a running session, whatever the player had checked.
        const bool hosting = isHost();
        writeStatus(dialog, hosting ? statusHosting : statusConnecting, sessionPlayerCount());
        dialog->hostChecked = hosting;
        dialog->connectChecked = !hosting;
        showSessionControls(dialog, true);
    }
}

// No session any more: the dialog as it opens, ready for Start.
void returnToStart(NetworkDialog* dialog) {
    // Unlocks every field that refreshNetworkStatus locked, then rebuilds the rest through
    // initDialog.
    dialog->hostRadioEnabled = true;
    dialog->connectRadioEnabled = true;
    dialog->sessionReadOnly = false;
    dialog->userReadOnly = false;
    dialog->hostReadOnly = false;
    dialog->portReadOnly = false;
    initDialog(dialog);
}

// However the session ended (End, the host putting this player out), the
// dialog must not go on offering End and Send for a session that is gone.
void showSessionEnded() {
    // Installed as netHooks.sessionEnded, and a no-op after destroyNetworkDialog.
    if (networkDialog != nullptr) returnToStart(networkDialog);
}

void startOrEnd(NetworkDialog* dialog) {
    NetworkDialogLinks& links = networkDialogLinks;
    // A nonzero connect handle means a join is still under way, so the button cancels that join
    // instead of starting or ending anything.
    if (netSession != nullptr && netSession->connectHandle != 0) {
        netSession->cancelConnect();
        initDialog(dialog);
        return;
    }
    copyText(dialog->status, sizeof dialog->status, statusWait);
    resetLocalPlayerStats(baseFrameRate);
    resetGameSenders();
    // A running session makes the button End. The application is paused around recreatePeer, which
    // closes and restarts the transport and reports the end.
    if (sessionPlayerCount() != 0) {
        if (links.pauseApplication != nullptr) links.pauseApplication(true);
        netSession->recreatePeer();
        if (links.pauseApplication != nullptr) links.pauseApplication(false);
        returnToStart(dialog);
        return;
    } else if (netSession != nullptr) {
        // The handlers go in before host or connect: events that arrive while no handler is
        // installed are dropped.
        netSession->onReceive = &handleGameMessage;
        netSession->onPlayerJoined = &handlePlayerJoined;
        netSession->onPlayerLeft = &handlePlayerLeft;
        netSession->onSessionEnded = &handleSessionEnded;
        copyText(dialog->startCaption, sizeof dialog->startCaption, "...");
        int port = 0;
        // An unreadable port keeps the setting's number.
        if (links.portNumber != nullptr && std::sscanf(dialog->portText, "%d", &port) == 1) *links.portNumber = port;
        // A port of 0 is used when no port setting is linked.
        const int portNumber = links.portNumber != nullptr ? *links.portNumber : 0;
        char playerName[128] = {};
        readField(playerName, sizeof playerName, dialog->userText, fieldReadChars);
        if (links.playerName != nullptr) copyText(links.playerName, 128, playerName);
        // Hosting returns at once. connect instead blocks, draining events, until the local player
        // exists, the join fails, the wait times out, or Esc is held.
        if (dialog->hostChecked) {
            char sessionName[256] = {};
            readField(sessionName, sizeof sessionName, dialog->sessionText, fieldReadChars);
            if (links.sessionName != nullptr) copyText(links.sessionName, 256, sessionName);
            netSession->host(sessionName, playerName, portNumber, applicationGuid);
            // The local player's creation is waiting in the queue: the
            // refresh below shows the session it made.
            netSession->pumpEvents();
        } else {
            copyText(dialog->status, sizeof dialog->status, statusWaitConnect);
            char hostName[256] = {};
            readField(hostName, sizeof hostName, dialog->hostText, fieldReadChars);
            if (links.hostName != nullptr) copyText(links.hostName, 256, hostName);
            netSession->connect(hostName, playerName, portNumber, applicationGuid);
        }
    }
    initDialog(dialog);
}

void sendChatText(const char* text, bool toHostOnly) {
    // The 2-byte message type, then up to the field's text and its terminator.
    uint8_t message[2 + networkDialogTextBytes + 1];
    const int length = static_cast<int>(std::strlen(text));
    writeMessageType(message, NetMessageType::chatText);
    std::memcpy(message + 2, text, static_cast<size_t>(length) + 1);
    if (toHostOnly) {
        // The size is 2 type bytes plus the text plus its terminating NUL: "hi" gives 5.
        netSession->sendTo(netSession->hostPlayerId, message, length + 3);
    } else {
        netSession->sendToAll(message, length + 3);
    }
}

// Sends a ping to the host; its t0 becomes the text shown.
void sendPing(char* shown, size_t capacity) {
    const uint32_t t0 = networkDialogLinks.now != nullptr ? networkDialogLinks.now() : 0;
    uint8_t message[pingMessageBytes] = {};
    writeMessageType(message, NetMessageType::pingRequest);
    // t0 goes after the 2-byte type as a 32-bit integer. The host's reply, handled elsewhere, can
    // then measure the round trip.
    writeInt32(message + 2, static_cast<int32_t>(t0));
    netSession->sendTo(netSession->hostPlayerId, message, pingMessageBytes);
    // The chat line the sender sees afterwards shows this time instead of the command typed.
    std::snprintf(shown, capacity, "%d", static_cast<int>(t0));
}

void sendLine(NetworkDialog* dialog) {
    char text[networkDialogTextBytes] = {};
    readField(text, sizeof text, dialog->inputText, fieldReadChars);
    // The focus returns to the chat input even when nothing is sent.
    dialog->focus = ctlChatInput;
    if (text[0] == '\0') return;
    if (netSession != nullptr) {
        const bool host = isHost();
        // "&&1" and "@@1" go to the host when this machine is not the host; "&&1" from the host
        // goes to everyone. "&&2" is a broadcast from the host and a ping from anyone else. "@@2"
        // always pings. Any other "@@" line is only echoed locally.
        if (std::strncmp(text, "&&1", 3) == 0) {
            sendChatText(text, !host);
        } else if (std::strncmp(text, "&&2", 3) == 0) {
            if (host) {
                sendChatText(text, false);
            } else {
                sendPing(text, sizeof text);
            }
        } else if (std::strncmp(text, "@@1", 3) == 0) {
            sendChatText(text, true);
        } else if (std::strncmp(text, "@@2", 3) == 0) {
            sendPing(text, sizeof text);
        } else if (std::strncmp(text, "@@", 2) == 0) {
            // Nothing is sent.
        } else {
            sendChatText(text, false);
        }
        // Every line that is not empty is echoed into the local chat under the local player's
        // name, including commands that send nothing.
        char name[128] = {};
        netSession->getPeerName(netSession->localPlayerId, name);
        writeChatLine(name, text);
    } else {
        writeChatLine("", text);
    }
    dialog->inputText[0] = '\0';
    // Counted only when text was taken, so a window clears its field just then.
    ++dialog->inputTakenCount;
}

void chooseNameColor(NetworkDialog* dialog) {
    NetworkDialogLinks& links = networkDialogLinks;
    char name[128] = {};
    readField(name, sizeof name, dialog->userText, colorFieldReadChars);
    // White unless the name already ends in a readable "#RRGGBB".
    int color = 0xFFFFFF;
    if (char* hash = std::strrchr(name, '#')) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(hash + 1, &end, 16);
        // If no hex digit follows the '#', the colour stays white, but the suffix is still cut
        // from the name.
        if (end != hash + 1) color = static_cast<int>(value & 0xFFFFFF);
        *hash = '\0';
    }
    if (links.chooseColor != nullptr) links.chooseColor(&color);
    // The name is cut so that "#RRGGBB" still fits in the setting.
    constexpr size_t suffixBytes = 7;
    // 128 bytes minus the terminator minus "#RRGGBB" leaves 120 for the name. A longer name is cut
    // back to a UTF-8 character start.
    const size_t room = 128 - 1 - suffixBytes;
    size_t length = std::strlen(name);
    if (length > room) {
        length = room;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
        name[length] = '\0';
    }
    char named[128];
    // E.g. "Bob#ff0000" with the choice cancelled becomes "Bob#FF0000": the colour is reparsed and
    // written back in upper case.
    std::snprintf(named, sizeof named, "%.*s#%06X", static_cast<int>(length), name, static_cast<unsigned>(color & 0xFFFFFF));
    if (links.playerName != nullptr) copyText(links.playerName, 128, named);
    copyText(dialog->userText, sizeof dialog->userText, named);
}

int command(NetworkDialog* dialog, int control) {
    switch (control) {
    case ctlStart:
        startOrEnd(dialog);
        return 1;
    case ctlHostRadio:
    case ctlConnectRadio:
        // Switching the mode only rebuilds the fields; nothing is sent.
        dialog->hostChecked = control == ctlHostRadio;
        dialog->connectChecked = control == ctlConnectRadio;
        initDialog(dialog);
        return 1;
    case ctlSend:
        sendLine(dialog);
        return 1;
    case ctlPause:
        // The pause box is read when it is clicked and copied straight into the physics world's
        // stopped flag.
        if (physicsWorld != nullptr) physicsWorld->stopped = dialog->pauseChecked ? 1 : 0;
        return 1;
    case ctlScenario:
        if (physicsWorld != nullptr) physicsWorld->scenarioInNetwork = dialog->scenarioChecked ? 1 : 0;
        return 1;
    case ctlColor:
        chooseNameColor(dialog);
        return 1;
    case ctlButton4:
        // Tab hands the focus back to the game window.
        dialog->focus = 0;
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void openNetworkDialog() {
    // Only the first call builds the record, installs the hooks, initialises it and fills the
    // panes and the list. Later calls only show it again.
    if (networkDialog == nullptr) {
        theDialog = NetworkDialog{};
        networkDialog = &theDialog;
        // From here on, game messages write into this dialog's panes.
        netHooks.appendEventLog = &writeEventLogLine;
        netHooks.appendChat = &writeChatLine;
        netHooks.sessionEnded = &showSessionEnded;
        networkDialogProc(networkDialog, dialogInit, 0);
        showPane(eventLogRing, networkDialog->eventLogPane);
        showPane(chatRing, networkDialog->chatPane);
        refreshPlayerList();
    }
    // Every call shows the dialog and puts the focus on the chat input, even when it was already
    // open.
    networkDialog->shown = true;
    networkDialog->focus = ctlChatInput;
}

void destroyNetworkDialog() {
    // The static record stays, but with the pointer and hooks cleared, every writer and refresher
    // returns at once.
    networkDialog = nullptr;
    netHooks.appendEventLog = nullptr;
    netHooks.appendChat = nullptr;
    netHooks.sessionEnded = nullptr;
}

int networkDialogProc(NetworkDialog* dialog, int message, int control) {
    // With no dialog, every message counts as unhandled.
    if (dialog == nullptr) return 0;
    switch (message) {
    case dialogInit:
        initDialog(dialog);
        return 1;
    case dialogCommand:
        return command(dialog, control);
    case dialogClose:
        dialog->shown = false;
        return 1;
    default:
        return 0;
    }
}

void refreshNetworkStatus() {
    NetworkDialog* dialog = networkDialog;
    if (dialog == nullptr) return;
    // Only the status is updated while idle; the controls are left as they are.
    if (!inSessionNow()) {
        copyText(dialog->status, sizeof dialog->status, statusIdle);
    } else {
        writeStatus(dialog, isHost() ? statusHosting : statusConnecting, sessionPlayerCount());
        dialog->hostRadioEnabled = false;
        dialog->connectRadioEnabled = false;
        dialog->sessionReadOnly = true;
        dialog->userReadOnly = true;
        dialog->hostReadOnly = true;
        dialog->portReadOnly = true;
        showSessionControls(dialog, true);
        // Marks the session as running, which lets initDialog show the joined session's name in
        // the session field.
        netSession->inSession = 1;
        netSession->getSessionName(dialog->sessionText);
    }
    refreshPlayerList();
}

void writeEventLogLine(const char* text, int playerId) {
    if (networkDialog == nullptr) return;
    char name[128] = {};
    // Id 0 or an id not in remotePlayers leaves the name empty, so the line ends in a space.
    if (playerId != 0) {
        for (const RemotePlayer& slot : remotePlayers) {
            if (slot.playerId == static_cast<uint32_t>(playerId)) {
                nameWithoutSuffix(name, sizeof name, slot.name);
                break;
            }
        }
    }
    char line[ringLineBytes * 2];
    // The line is the text, a space, then the player's name without its colour suffix.
    std::snprintf(line, sizeof line, "%s %s", text, name);
    pushRingLine(eventLogRing, line);
    showPane(eventLogRing, networkDialog->eventLogPane);
}

void writeChatLine(const char* name, const char* text) {
    if (networkDialog == nullptr) return;
    char shortName[128] = {};
    nameWithoutSuffix(shortName, sizeof shortName, name);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_mon counts from 0, hence the +1 for the month shown.
    localtime_r(&now, &local);
    char line[ringLineBytes * 2];
    std::snprintf(line, sizeof line, "%02d/%02d %02d:%02d:%02d %s>%s", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, shortName, text);
    pushRingLine(chatRing, line);
    showPane(chatRing, networkDialog->chatPane);
}

void refreshPlayerList() {
    NetworkDialog* dialog = networkDialog;
    if (dialog == nullptr) return;
    dialog->playerItemCount = 0;
    // Only the first min(player count, table size) slots of remotePlayers are read, and empty ids
    // are skipped. Without a session the count is 0 and the list is empty.
    const int count = sessionPlayerCount() < remotePlayerSlots ? sessionPlayerCount() : remotePlayerSlots;
    const uint32_t localId = netSession != nullptr ? netSession->localPlayerId : 0;
    const uint32_t hostId = netSession != nullptr ? netSession->hostPlayerId : 0;
    for (int i = 0; i < count; i++) {
        const RemotePlayer& slot = remotePlayers[i];
        if (slot.playerId == 0) continue;
        const bool local = slot.playerId == localId;
        // The flag byte stores host as 1 and local as 2 added to ' '. A local host is '#', a
        // remote host '!', the local non-host '"', and anyone else ' '.
        const char flag = static_cast<char>(' ' + (slot.playerId == hostId ? 1 : 0) + (local ? 2 : 0));
        const int arms = local ? localPlayerStats.arms : slot.arms;
        const int crushes = local ? localPlayerStats.crushes : slot.crushes;
        const int inits = local ? localPlayerStats.inits : slot.inits;
        const int resets = local ? localPlayerStats.resets : slot.resets;
        const int yForces = local ? localPlayerStats.yForces : slot.yForces;
        // The colour is six hex digits, then a space, then the flag at index 7 and the ARM mark at
        // index 8. The name starts at index 9, the layout playerItemLook depends on.
        std::snprintf(dialog->players[dialog->playerItemCount].text, playerItemBytes, "%06X %c%c%s:C%d/I%d/R%d/Y%d",
                      static_cast<unsigned>(slot.color & 0xFFFFFF), flag, arms != 0 ? '!' : ' ', slot.name, crushes,
                      inits, resets, yForces);
        dialog->playerItemCount++;
    }
}

bool playerItemLook(const PlayerListItem& item, PlayerItemLook& look) {
    const size_t length = strnlen(item.text, playerItemBytes);
    // Items shorter than 2 characters are not drawn.
    if (length < 2) return false;
    // Undoes the flag encoding: e.g. '#' - ' ' = 3, meaning both host and local.
    const int flags = length > 7 ? item.text[7] - ' ' : 0;
    const bool host = (flags & 1) != 0;
    const bool local = (flags & 2) != 0;
    if (local && host) {
        look.squareColor = 0xFF80FF;
    } else if (host) {
        look.squareColor = 0xFF8080;
    } else if (local) {
        look.squareColor = 0x8080FF;
    } else {
        look.squareColor = 0xFFFFFF;
    }
    // An arms count other than zero was written as '!' at index 8.
    look.squareMarker = length > 8 && item.text[8] == '!';
    char hex[7] = {};
    // The first six characters are parsed as the marker colour, fewer if the item is shorter.
    std::memcpy(hex, item.text, length < 6 ? length : 6);
    look.markerColor = static_cast<int>(std::strtoul(hex, nullptr, 16) & 0xFFFFFF);
    // A label shorter than 10 characters points at the terminator, so the label is empty.
    look.label = length > 9 ? item.text + 9 : item.text + length;
    return true;
}
