/*
 * Holds the scripts' integer axis copies, and clears a ControlState's levels and edges while
 * keeping its axes.
 */
#include "app/control_state.h"

int analogAxes[analogAxisCount];
int hatValue = static_cast<int>(centredHatAxis);

void clearControlState(ControlState& controls) {
    float axes[controlAxisCount];
    for (int i = 0; i < controlAxisCount; ++i) axes[i] = controls.axes[i];
    // Resetting to defaults would zero the sticks and centre the hat, so the saved axes are copied
    // back.
    controls = ControlState{};
    for (int i = 0; i < controlAxisCount; ++i) controls.axes[i] = axes[i];
    controls.levelsCleared = 1;
}
