#include "common/game_random.h"

namespace {
uint32_t randState = 1;
}

void gameSrand(uint32_t seed) { randState = seed; }

int gameRand() { return gameRandFrom(randState); }

uint32_t gameRandStateAfter(uint32_t state, uint32_t draws) {
    // n steps of s -> a s + c are one step of s -> A s + C; the pair for n
    // is built from those of the powers of two in n (all modulo 2^32).
    uint32_t a = 214013u, c = 2531011u;
    uint32_t totalA = 1u, totalC = 0u;
    for (; draws != 0; draws >>= 1) {
        if (draws & 1u) {
            totalA *= a;
            totalC = totalC * a + c;
        }
        c = c * (a + 1u);
        a *= a;
    }
    return totalA * state + totalC;
}

uint32_t gameRandState() { return randState; }

void setGameRandState(uint32_t state) { randState = state; }
