// libFuzzer target for the peers' control messages: any bytes go through the
// parser; whatever it accepts must encode and parse back to the same message,
// and must be safe to hand to the session logic of a host, a joiner and a
// member (the first byte of the input picks the link it arrives on).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/net/peer_control_message.h"
#include "platform/net/peer_mesh.h"

namespace {

// Links go nowhere; dials succeed on the next free index.
class NullDriver final : public MeshLinkDriver {
public:
    int dial(uint32_t, uint16_t) override { return next++ % maxMeshLinks; }
    void send(int, int, const uint8_t*, int) override {}
    void drop(int) override {}
    int localAddresses(uint32_t* out, int capacity) override {
        if (capacity > 0) out[0] = 0x0100007F;
        return capacity > 0 ? 1 : 0;
    }
    int next = 1;
};

void sameMessage(const ControlMessage& a, const ControlMessage& b) {
    bool same = a.kind == b.kind && a.entryCount == b.entryCount && a.id == b.id && a.hostId == b.hostId &&
                a.word == b.word && std::strcmp(a.name, b.name) == 0 && std::strcmp(a.sessionName, b.sessionName) == 0;
    for (int i = 0; same && i < a.entryCount; ++i)
        same = a.entries[i].id == b.entries[i].id && a.entries[i].ipv4 == b.entries[i].ipv4 &&
               a.entries[i].port == b.entries[i].port && std::strcmp(a.entries[i].name, b.entries[i].name) == 0;
    if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ControlMessage parsed, again;
    static uint8_t encoded[maxControlBytes];
    if (size > 8192) return 0;
    if (parseControlMessage(data, static_cast<int>(size), parsed)) {
        int length = encodeControlMessage(parsed, encoded);
        if (!parseControlMessage(encoded, length, again)) std::abort();
        sameMessage(parsed, again);
    }
    if (size < 1) return 0;

    static std::recursive_mutex lock;
    static PeerEventQueue events(16, 8);
    static NullDriver driver;
    static PeerMesh host, joiner;
    events.setLock(&lock);
    host.attach(&driver, &events);
    joiner.attach(&driver, &events);
    PeerSessionSetup setup;
    setup.playerName = "Fuzz";
    setup.sessionName = "Session";
    const int link = data[0] % 4;
    host.beginHost(setup, 2345, 0);
    host.linkUp(link, 0x0100007F, 4000, 0);
    host.receive(link, controlChannel, data + 1, static_cast<int>(size - 1), 1);
    host.receive(link, gameChannel, data + 1, static_cast<int>(size - 1), 1);
    joiner.beginJoin(setup, 2346, 0x0100007F, 2345);
    joiner.linkUp(1, 0x0100007F, 2345, 0);
    joiner.receive(1, controlChannel, data + 1, static_cast<int>(size - 1), 1);
    joiner.receive(link, controlChannel, data + 1, static_cast<int>(size - 1), 2);
    joiner.linkDown(link, 3);
    PeerEvent* drained = new PeerEvent;
    while (events.pop(*drained)) {
    }
    delete drained;
    return 0;
}
