#pragma once
// Peers on real ENet sockets for the tests, and the ports they host on.
//
// The system gives a socket that asks for no port in particular (a joining
// peer's) one from its range of passing ports, 32768 up on Linux: a test
// that hosted there could find its port held by another test's joiner.
// Below that range only a socket that names the port holds it, such as the
// same test of another build running beside this one; so a test starts
// from a port of its own below the range and moves on to the next
// candidate on a clash.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "net_test_peers.h"

// The lowest port the system hands out by itself (32768 when unknown).
inline int firstPassingPort() {
    int low = 0, high = 0;
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 0;
        std::fclose(f);
    }
    return low > 12000 ? low : 32768;
}

// The n-th port this process tries: spread by the process id over the
// ports from 10000 to the passing range, each try 101 ports on.
inline int testPortCandidate(int n) {
    const int first = 10000;
    const int count = firstPassingPort() - first;
    return first + static_cast<int>((static_cast<long>(getpid()) * 7919 + 101L * n) % count);
}

// The candidates one after the other, across the whole process.
inline int nextTestPortCandidate() {
    static int next = 0;
    return testPortCandidate(next++);
}

// Calls tryPort with candidate ports until it returns true: that port, or 0
// when none of `tries` took. Each call goes on from the candidates of the
// last, so the ports a process takes differ: a socket still saying goodbye
// on one is no clash for the next.
template <typename TryPort>
int takeTestPort(TryPort tryPort, int tries = 64) {
    for (int n = 0; n < tries; ++n) {
        const int port = nextTestPortCandidate();
        if (tryPort(port)) return port;
    }
    return 0;
}

// Hosts a session on a test port; the port, or 0. A port another socket
// holds costs a try but leaves the box's count as it was.
inline int hostOnTestPort(NetSession& session, RecordingErrorBox& box, const char* sessionName,
                          const char* playerName) {
    return takeTestPort([&](int port) {
        const int shown = box.shownCount;
        session.host(sessionName, playerName, port, applicationGuid);
        if (box.shownCount == shown) return true;
        box.shownCount = shown;
        return false;
    });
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
