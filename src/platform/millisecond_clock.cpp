/*
 * Milliseconds from a steady clock, cut to 32 bits so they wrap about every 49.7 days. Sleeping
 * goes through SDL.
 */
#include "platform/millisecond_clock.h"

#include <SDL.h>

#include <chrono>

uint32_t steadyClockMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t SystemClock::nowMs() { return steadyClockMs(); }

void SystemClock::sleepMs(uint32_t ms) { SDL_Delay(ms); }
