/*
 * Provides one process-wide SystemClock: milliseconds from the steady clock cut to 32 bits, so the
 * count wraps about every 49.7 days, and sleep through SDL_Delay.
 */
#include "platform/shell/millisecond_clock.h"

#include <SDL.h>

#include <chrono>

uint32_t SystemClock::nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(uint32_t ms) { SDL_Delay(ms); }

MillisecondClock& programClock() {
    // A function-local static, built on the first call and shared by every caller.
    static SystemClock clock;
    return clock;
}
