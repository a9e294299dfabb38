/*
 * Keeps the one shared state each draw advances, starting at 1 until reseeded.
 */
#include "common/game_random.h"

namespace {
uint32_t randState = 1;
}

void gameSrand(uint32_t seed) { randState = seed; }

int gameRand() { return gameRandFrom(randState); }

uint32_t gameRandState() { return randState; }

void setGameRandState(uint32_t state) { randState = state; }
