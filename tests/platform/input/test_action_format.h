#pragma once
// A small action format for the input layer's tests: two axes, the hat and
// three keys, with the game's buffer and axis range.

#include "platform/input/dik_codes.h"
#include "platform/input/input_action_format.h"

inline constexpr InputAction testActions[] = {
    {1, semanticLateral, 0, "Left/right"},
    {2, semanticMove, 0, "Up/down"},
    {7, semanticHatSwitch, 0, "Hat"},
    {21, keyboardSemantic(dikUp), 0, "Button 0"},
    {22, keyboardSemantic(dikZ), 0, "Button 4"},
    {10, keyboardSemantic(dikU), 0, "Init"},
};

// Indexes of the actions above.
enum TestAction { testLateral, testMove, testHat, testButton0, testButton4, testInit, testActionCount };

inline InputActionFormat makeTestFormat() {
    InputActionFormat format;
    format.actionCount = testActionCount;
    format.actions = testActions;
    format.bufferSize = 32;
    format.axisMin = -1000;
    format.axisMax = 1000;
    return format;
}
