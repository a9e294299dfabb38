#pragma once
// The generators' own random numbers: a fixed-seed xorshift, so that every
// run writes the same bytes. It is deliberately not the game's generator,
// whose sequence belongs to the simulation.

#include <cstdint>

struct MediaRandom {
    uint32_t state = 0x9E3779B9u;  // never 0: xorshift stays at 0 forever

    explicit MediaRandom(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}

    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // A number in [0, 1).
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }

    // A number in [lo, hi).
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
};
