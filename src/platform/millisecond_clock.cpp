#include "platform/millisecond_clock.h"

#include <SDL.h>

uint32_t SdlClock::nowMs() { return SDL_GetTicks(); }

void SdlClock::sleepMs(uint32_t ms) { SDL_Delay(ms); }
