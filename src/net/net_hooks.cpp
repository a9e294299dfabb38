/*
 * Holds the single dialog hook table; each slot starts empty.
 */
#include "net/net_hooks.h"

NetHooks netHooks;
