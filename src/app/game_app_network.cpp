// The application's side of network play: the session over the program's
// transport, its events pumped on the window thread, and the Network dialog
// with its links to the settings and the pause.

#include "app/game_app.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/log_control.h"
#include "app/network_dialog_window.h"
#include "net/net_hooks.h"
#include "net/network_dialog.h"
#include "net/remote_players.h"
#include "platform/input/async_key_state.h"
#include "platform/gui/gui_layer.h"

PeerTransport* gamePeerTransport = nullptr;

namespace {

void pauseGame(bool pause) {
    if (gameApp != nullptr) gameApp->setPaused(pause);
}

uint32_t sessionTime() { return gameApp != nullptr ? gameApp->networkTimeMs() : 0; }

// The application's colour chooser (its field, which a test may fill).
ColorChooser* const* nameColorChooser = nullptr;

// The Color button's chooser: the game's colour chooser, from *rgb
// (0xRRGGBB) with 16 blank custom colours; the colour it leaves (the start
// colour on Cancel) goes back to *rgb.
void chooseNameColor(int* rgb) {
    if (nameColorChooser == nullptr || *nameColorChooser == nullptr) return;
    const uint32_t custom[customColorCount] = {};
    const auto start = static_cast<uint32_t>(*rgb);
    const uint32_t desktop = (start >> 16 & 0xFFu) | (start & 0xFF00u) | (start & 0xFFu) << 16;
    const uint32_t chosen = (*nameColorChooser)->chooseColor(desktop, custom);
    *rgb = static_cast<int>((chosen & 0xFFu) << 16 | (chosen & 0xFF00u) | (chosen >> 16 & 0xFFu));
}

void pumpSession() {
    if (netSession != nullptr) netSession->pumpEvents();
}

}  // namespace

void GameApp::createNetworkSession() {
    if (gamePeerTransport == nullptr) return;
    session_ = std::make_unique<NetSession>(*gamePeerTransport, errorBox, clock);
    session_->maxPlayers = remotePlayerSlots;
    netSession = session_.get();
    session_->escapeHeld = [] { return escapeDownNow(); };
    session_->createPeer();
    connectNetworkDialog();
}

void GameApp::connectNetworkDialog() {
    networkDialogLinks.sessionName = gameSettings.sessionName;
    networkDialogLinks.playerName = gameSettings.playerName;
    networkDialogLinks.hostName = gameSettings.hostName;
    networkDialogLinks.portNumber = &gameSettings.portNumber;
    networkDialogLinks.pauseApplication = &pauseGame;
    nameColorChooser = &colorChooser;
    networkDialogLinks.chooseColor = &chooseNameColor;
    networkDialogLinks.now = &sessionTime;
    netHooks.refreshPlayerList = &refreshPlayerList;
    netHooks.clearPlayerList = &refreshPlayerList;
    modalLoopPump = &pumpSession;
}

HRESULT GameApp::showNetworkDialog() {
    // A running recording keeps the frames made so far.
    stopLog();
    setPaused(true);
    if (!windowed) {
        if (failed(switchWindowMode())) {
            reportResetFailure();
            return 1;
        }
    }
    openNetworkDialog();
    clearControlState(controls);
    setPaused(false);
    return S_OK;
}
