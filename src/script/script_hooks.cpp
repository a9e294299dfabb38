/*
 * Defines the one hook record that the application fills and the scripts read.
 */
#include "script/script_hooks.h"

ScriptHooks scriptHooks;
