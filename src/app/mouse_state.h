#pragma once
// The mouse as the scripts see it (_MX, _MY, _ML, _MR, _MM): written once per
// frame by the per-frame update, read by the script functions through
// scriptHooks.mouse. All zero until the first frame.
//
// The record is the script host's own (ScriptMouse): x, y the cursor in the
// game view, pixels from its top-left corner; left, right, middle, ctrl 1
// while down, else 0.

#include "script/script_hooks.h"

using MouseState = ScriptMouse;

extern MouseState mouseState;
