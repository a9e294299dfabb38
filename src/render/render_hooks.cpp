/*
 * The single hook record; every slot starts null and reads neutral.
 */
#include "render/render_hooks.h"

RenderHooks renderHooks;
