#pragma once
// The millisecond clock behind frame pacing and the frame-rate meter: a
// 32-bit count of milliseconds that wraps after 49.7 days, so intervals are
// always taken as unsigned differences, and a sleep of whole milliseconds.
//
// The game reads time only through this interface (SystemClock is the real
// one); tests use FakeClock, whose time moves only when the test or a sleep
// moves it. The network's transport and its simulated links read time too,
// which is why the clock lives below both.

#include <cstdint>

class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    virtual uint32_t nowMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

// The milliseconds of the system's steady clock and a plain sleep; safe to
// read from any thread.
class SystemClock final : public MillisecondClock {
public:
    uint32_t nowMs() override;
    void sleepMs(uint32_t ms) override;
};

// The running program's one clock, a SystemClock. The game runs on it, and
// the network's transport stamps arrivals (on its own thread) and times its
// waits by it: a frame's time and an arrival's may be subtracted.
MillisecondClock& programClock();

// Test double: a sleep advances the time by exactly the time asked for, and
// the first sleeps are kept so a test can check each length.
class FakeClock final : public MillisecondClock {
public:
    static constexpr int keptSleeps = 64;

    uint32_t nowMs() override { return now; }
    void sleepMs(uint32_t ms) override {
        now += ms;
        if (sleepCount < keptSleeps) sleeps[sleepCount] = ms;
        ++sleepCount;
    }

    uint32_t now = 0;
    int sleepCount = 0;
    uint32_t sleeps[keptSleeps] = {};
};
