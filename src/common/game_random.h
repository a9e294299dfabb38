#pragma once
// The game's one random generator. Every draw the simulation, the scripts and
// the effects make comes from here, in a fixed order, so that a recorded run
// replays bit for bit. The sequence is the classic linear congruential one
// (multiplier 214013, increment 2531011, 15 bits out), so GAME_RAND_MAX is 32767.
// Only the window thread draws.

#include <cstdint>

inline constexpr int GAME_RAND_MAX = 32767;

// Sets the generator's state; gameSrand(0) restarts the sequence at 38, 7719, ...
void gameSrand(uint32_t seed);

// Next value in 0..GAME_RAND_MAX.
int gameRand();

// The same sequence on a state of the caller's own: the next value. The
// physics step draws a link pass's numbers in a row this way before it
// solves the links, and leaves the game's state where they end.
inline int gameRandFrom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// The raw state, for the restart that keeps the random sequence going.
uint32_t gameRandState();
void setGameRandState(uint32_t state);
