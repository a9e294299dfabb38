#include "common/game_random.h"

namespace {
uint32_t randState = 1;
}

void gameSrand(uint32_t seed) { randState = seed; }

int gameRand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

uint32_t gameRandState() { return randState; }

void setGameRandState(uint32_t state) { randState = state; }
