#pragma once
// The input configuration screen: a dialog of the menu layer that lists the
// actions of the action format with the control each device binds to them.
// The player picks a device, presses "Set" on an action and then the key,
// button or axis that shall serve it (Esc gives up waiting); "Clear" leaves
// the action unbound, "Defaults" brings back the device's first bindings.
// The changes stay on the screen until OK puts them on the devices and into
// the bindings file; Cancel (or Esc) drops them.
//
// InputDeviceSet::showConfiguration runs the screen modally; its parts are
// open here so that tests can drive the screen without a person.

#include "platform/gui/gui_layer.h"
#include "platform/input/input_device_set.h"

union SDL_Event;

struct InputConfigScreen {
    InputDeviceSet* set = nullptr;
    bool editable = false;
    int shownDevice = 0;          // the device whose bindings are listed
    int captureAction = -1;       // the action waiting for a control, or -1
    int deviceCountAtStart = 0;   // devices plugged in later are not edited
    InputBindings edited[maxInputDevices];
    // The game's picture behind the screen, in full screen.
    void* targetSurface = nullptr;
    InputConfigureDraw drawBackdrop = nullptr;
    void* backdropContext = nullptr;
};

// Starts the screen on the set's current bindings.
void beginInputConfiguration(InputConfigScreen& screen, InputDeviceSet& set, int flags);
// Waits for the control of the action on the shown device (edit mode only).
void startBindingCapture(InputConfigScreen& screen, int actionIndex);
// Offered every event first: while a control is awaited, a press of a key or
// button, or an axis or hat moved well off centre, of the shown device binds
// it to the awaited action (when it suits the action), and Esc stops
// waiting. True when the screen took the event.
bool takeInputConfigurationEvent(InputConfigScreen& screen, const SDL_Event& event);
// One frame of the screen, inside a frame of the layer.
ModalResult drawInputConfiguration(InputConfigScreen& screen);
// Puts the edited bindings on the devices and keeps them in the file.
void applyInputConfiguration(InputConfigScreen& screen);
