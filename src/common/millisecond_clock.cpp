#include "common/millisecond_clock.h"

#include <chrono>
#include <thread>

uint32_t SystemClock::nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

MillisecondClock& programClock() {
    // Never destroyed: objects that end after main returns (the network's
    // transport, whose end still times its goodbyes) read it in their
    // destructors.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}
