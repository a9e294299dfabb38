/*
 * The one mouse record that the per-frame update writes each frame.
 */
#include "app/mouse_state.h"

MouseState mouseState;
