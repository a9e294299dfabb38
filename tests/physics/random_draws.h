#pragma once
// Counting the random numbers a piece of the simulation took: the tests that
// pin how many draws a step or a spawn makes (each one shifts every later
// result) compare the generator's state before and after.

#include <cstdint>

#include "common/game_random.h"

// How many gameRand() draws lie between a saved generator state and the
// current one (the current state is left as it was).
inline int drawsSince(uint32_t saved) {
    const uint32_t now = gameRandState();
    setGameRandState(saved);
    int n = 0;
    while (gameRandState() != now && n < 1000) {
        gameRand();
        ++n;
    }
    setGameRandState(now);
    return n;
}
