#pragma once
// A peer transport that only remembers what the game sent through it, for
// tests of the game's senders and of the answers its handlers send back.

#include <cstdint>
#include <vector>

#include "net/net_session.h"
#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"
#include "platform/net/peer_transport.h"

struct SentMessage {
    uint32_t target;
    int channel;
    std::vector<uint8_t> bytes;
    int type() const { return bytes.size() >= 2 ? static_cast<int16_t>(bytes[0] | (bytes[1] << 8)) : -99; }
};

class RecordingTransport final : public PeerTransport {
public:
    PeerResult start() override { return PeerResult::ok; }
    void stop() override {}
    PeerResult host(const PeerSessionSetup&, int) override { return PeerResult::ok; }
    PeerResult connect(const PeerSessionSetup&, const char*, int) override { return PeerResult::ok; }
    void cancelConnect() override {}
    void send(uint32_t target, int channel, const void* data, int size) override {
        const auto* b = static_cast<const uint8_t*>(data);
        sent.push_back({target, channel, std::vector<uint8_t>(b, b + size)});
    }
    PeerEventQueue& events() override { return queue; }
    void copySessionName(char* out, int capacity) override {
        if (capacity > 0) out[0] = '\0';
    }
    int hostAddresses(uint32_t*, int) override { return 0; }

    std::vector<SentMessage> sent;
    PeerEventQueue queue;
};

// A session over the recording transport, in a session of `players` players.
struct RecordingSession {
    explicit RecordingSession(int players = 2) : session(transport, box, clock) {
        session.createPeer();
        session.playerCount = players;
    }
    RecordingTransport transport;
    RecordingErrorBox box;
    FakeClock clock;
    NetSession session;
};
