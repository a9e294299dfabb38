// A headless peer for the multi-process tests: one session object over the
// real ENet transport, hosting or joining, that sends numbered chat lines and
// reports on its standard output what it sees:
//   JOINED <id>          the local player exists
//   SENT <count>         after each line it sent
//   LINE <name> <text>   a chat line received, with its sender's name
//   ENDED                it leaves the session by itself
//   FINAL <id> <host> <count> <id:name,...>   the roster at the end
//   FAILED <text>        a warning box would have shown this
//
// Usage: qv_net_peer --name N --port P (--host | --connect ADDRESS)
//        [--lines K] [--interval-ms M] [--wait-players W] [--end-after-lines E] [--run-ms R]
//        [--linger-ms L]
// Times count from the moment the local player exists. After its final
// report it stays in the session for the linger time (so that peers which
// report a little later still see it), then stops by itself.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "net/net_session.h"
#include "platform/net/enet_peer_transport.h"
#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"

namespace {

class PrintingBox final : public ErrorBox {
public:
    void showError(SDL_Window*, const char*, const char* text) override { std::printf("FAILED %s\n", text); }
};

NetSession* session = nullptr;

int onChat(PeerRecord* record, int size, const uint8_t* data) {
    if (size < 3 || data[0] != 1 || data[1] != 0 || data[size - 1] != 0) return 0;
    std::printf("LINE %s %s\n", record->name, reinterpret_cast<const char*>(data + 2));
    return 0;
}

void printFinal() {
    uint32_t ids[32];
    int count = session->enumPlayers(ids, 32);
    std::printf("FINAL %u %u %d ", session->localPlayerId, session->hostPlayerId, session->playerCount.load());
    for (int i = 0; i < count; ++i) {
        char name[128];
        session->getPeerName(ids[i], name);
        std::printf("%s%u:%s", i ? "," : "", ids[i], name);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string name = "Peer", address;
    int port = 2345, lines = 0, intervalMs = 100, waitPlayers = 1, endAfterLines = -1, runMs = 5000, lingerMs = 0;
    bool hosting = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--host") { hosting = true; continue; }
        if (arg == "--name") name = value;
        else if (arg == "--connect") address = value;
        else if (arg == "--port") port = std::atoi(value);
        else if (arg == "--lines") lines = std::atoi(value);
        else if (arg == "--interval-ms") intervalMs = std::atoi(value);
        else if (arg == "--wait-players") waitPlayers = std::atoi(value);
        else if (arg == "--end-after-lines") endAfterLines = std::atoi(value);
        else if (arg == "--run-ms") runMs = std::atoi(value);
        else if (arg == "--linger-ms") lingerMs = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 64;
        }
        ++i;
    }

    EnetPeerTransport transport;
    PrintingBox box;
    NetSession net(transport, box, programClock());
    session = &net;
    if (!net.createPeer()) return 2;
    net.onReceive = onChat;
    if (hosting) net.host("Mesh", name.c_str(), port, applicationGuid);
    else net.connect(address.c_str(), name.c_str(), port, applicationGuid);
    net.pumpEvents();
    if (net.localPlayerId == 0) return 2;
    std::printf("JOINED %u\n", net.localPlayerId);

    const uint32_t start = programClock().nowMs();
    uint32_t nextLine = 0;
    int sent = 0;
    bool sending = false;
    while (programClock().nowMs() - start < static_cast<uint32_t>(runMs)) {
        net.pumpEvents();
        const uint32_t now = programClock().nowMs() - start;
        if (endAfterLines >= 0 && sent >= endAfterLines) {
            std::printf("ENDED\n");
            net.recreatePeer();
            return 0;
        }
        if (!sending && net.playerCount.load() >= waitPlayers) {
            sending = true;
            nextLine = now;
        }
        if (sending && sent < lines && now >= nextLine && net.playerCount.load() > 0) {
            std::string text = name + " " + std::to_string(sent);
            std::string chat(2, '\0');
            chat[0] = 1;
            chat += text;
            chat.push_back('\0');
            net.sendToAll(chat.data(), static_cast<int>(chat.size()));
            std::printf("SENT %d\n", ++sent);
            nextLine = now + static_cast<uint32_t>(intervalMs);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    printFinal();
    const uint32_t lingerStart = programClock().nowMs();
    while (programClock().nowMs() - lingerStart < static_cast<uint32_t>(lingerMs)) {
        net.pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
