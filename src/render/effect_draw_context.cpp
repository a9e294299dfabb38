/*
 * Holds the one global EffectDrawContext, starting from every member's default.
 */
#include "render/effect_draw_context.h"

EffectDrawContext effectDrawContext;
