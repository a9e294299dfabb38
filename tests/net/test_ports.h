#pragma once
// The ports the tests host ENet sessions on.
//
// The system gives a socket that asks for no port in particular (a joining
// peer's) one from its range of passing ports (32768 to 60999 on a usual
// Linux): a test that hosted there could find its port held by another
// test's joiner. Outside that range only a socket that names the port holds
// it, such as the same test of another build running beside this one; so a
// test takes a port of its own outside the range and moves on to the next
// candidate on a clash.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "net_test_peers.h"

// A run of ports: first, first + 1, ... first + count - 1.
struct PortSpan {
    int first = 0;
    int count = 0;
};

// Where tests may host beside the passing range [low, high]: the side of it
// with more room, above the ports only the system's services may take.
// Empty when neither side holds enough for the tests' spread.
inline PortSpan testPortSpan(int low, int high) {
    constexpr int lowestPort = 1024, highestPort = 65535, leastRoom = 1000;
    const int below = low - lowestPort;
    const int above = highestPort - high;
    if (std::max(below, above) < leastRoom) return {};
    return below >= above ? PortSpan{lowestPort, below} : PortSpan{high + 1, above};
}

// The system's passing range, or Linux's usual one where it cannot be read.
inline void passingPortRange(int& low, int& high) {
    low = 32768;
    high = 60999;
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        int l = 0, h = 0;
        if (std::fscanf(f, "%d %d", &l, &h) == 2 && 0 < l && l <= h && h <= 65535) {
            low = l;
            high = h;
        }
        std::fclose(f);
    }
}

// The n-th candidate of a process in a span: spread over the span by the
// process id, each try 101 ports on.
inline int testPortCandidate(const PortSpan& span, long processId, int n) {
    return span.first + static_cast<int>((processId * 7919 + 101L * n) % span.count);
}

// This process's candidates one after the other: each call goes on from the
// last, so the ports a process takes differ (a socket still saying goodbye
// on one is no clash for the next). 0 when the system leaves no room.
inline int nextTestPortCandidate() {
    static const PortSpan span = [] {
        int low = 0, high = 0;
        passingPortRange(low, high);
        const PortSpan s = testPortSpan(low, high);
        if (s.count == 0)
            std::fprintf(stderr, "No ports outside the system's passing range %d-%d are left for the tests\n", low,
                         high);
        return s;
    }();
    static int next = 0;
    return span.count > 0 ? testPortCandidate(span, getpid(), next++) : 0;
}

// Calls tryPort with candidate ports until it returns true: that port, or 0
// when none of `tries` took.
template <typename TryPort>
int takeTestPort(TryPort tryPort, int tries = 64) {
    for (int n = 0; n < tries; ++n) {
        const int port = nextTestPortCandidate();
        if (port == 0) return 0;
        if (tryPort(port)) return port;
    }
    return 0;
}

// Hosts with host(port) on candidate ports until the box shows nothing: the
// port, or 0. A port another socket holds costs a try but leaves the box's
// count as it was.
template <typename Host>
int hostOnTestPort(RecordingErrorBox& box, Host host) {
    return takeTestPort([&](int port) {
        const int shown = box.shownCount;
        host(port);
        if (box.shownCount == shown) return true;
        box.shownCount = shown;
        return false;
    });
}

inline int hostOnTestPort(NetSession& session, RecordingErrorBox& box, const char* sessionName,
                          const char* playerName) {
    return hostOnTestPort(box, [&](int port) { session.host(sessionName, playerName, port, applicationGuid); });
}

// A socket on a test port that reads nothing and answers nothing: a host
// that never replies, for the waits that must end without one.
class SilentPort {
public:
    SilentPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        port_ = takeTestPort([&](int port) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            address.sin_port = htons(static_cast<uint16_t>(port));
            return fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        });
    }
    ~SilentPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};
