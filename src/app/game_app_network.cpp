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
#include "platform/async_key_state.h"
#include "platform/gui_layer.h"

PeerTransport* gamePeerTransport = nullptr;

namespace {

void pauseGame(bool pause) {
    if (gameApp != nullptr) gameApp->setPaused(pause);
}

uint32_t sessionTime() { return gameApp != nullptr ? gameApp->networkTimeMs() : 0; }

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
    networkDialogLinks.chooseColor = &chooseColorModal;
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
