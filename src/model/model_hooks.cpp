/*
 * The one shared hook record, its slots empty until start-up fills them.
 */
#include "model/model_hooks.h"

ModelHooks modelHooks;
