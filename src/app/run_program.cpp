#include "app/run_program.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/game_app.h"
#include "app/game_folders.h"
#include "platform/net/enet_peer_transport.h"
#include "platform/shell/error_box.h"
#include "platform/settings/file_settings_store.h"
#include "platform/shell/heap_settings.h"
#include "common/millisecond_clock.h"
#include "platform/sound/synth_midi_out.h"

namespace {

// The running program's full path; "" when it cannot be found, which makes
// the current directory the base.
void findProgramFile(char* out, size_t capacity, const char* argumentZero) {
    ssize_t length = readlink("/proc/self/exe", out, capacity - 1);
    if (length > 0) {
        out[length] = '\0';
        return;
    }
    copyText(out, capacity, (argumentZero && std::strchr(argumentZero, '/')) ? argumentZero : "");
}

// The platform's services live for the whole run. The settings store holds
// its table in static storage: it is far too large for the stack.
GuiErrorBox errorBox;
char settingsPath[folderPathCapacity];
char programFile[folderPathCapacity];
// The General MIDI synthesiser the game's sounds play on.
SynthMidiOut synthesiser;

}  // namespace

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// The fixed tables that live for the whole run (courseTable, rings,
// remotePlayers, previousRemotePlayers) are static data of their parts.
int runProgram(int argumentCount, char** arguments) {
    ignoreBrokenPipes();
    keepFreedHeapMemory();
    if (!settingsFilePath(settingsPath, sizeof settingsPath)) settingsPath[0] = '\0';
    static FileSettingsStore settings(settingsPath);
    findProgramFile(programFile, sizeof programFile, argumentCount > 0 ? arguments[0] : nullptr);

    // The network session's transport; the session itself is the GameApp's.
    static EnetPeerTransport peerTransport;
    gamePeerTransport = &peerTransport;
    GameApp app(errorBox, programClock(), settings, programFile);
    gameApp = &app;
    app.midiDevice = &synthesiser;
    // The game takes no arguments; one means it was started by mistake.
    // Nothing is cleaned up: no window exists yet and nothing was written.
    if (argumentCount > 1) std::_Exit(-1);
    if (failed(app.launch())) return 0;
    return app.runMessageLoop();
}
