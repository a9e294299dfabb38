#pragma once
// The "Setting Dialog": the fog distance and the other players' marker size
// as five-step track bars, the fog colour (shown as a desktop colour value,
// changed through the colour chooser), and the fast-shadow switch. Its
// changes take effect at once. It is modeless, like the Model-Data dialog;
// `settingDialog` points at it while it exists.
//
// While the colour chooser is open the dialog is busy and will not close.

#include <cstdint>

#include "app/dialog_message.h"

class ColorChooser;

inline constexpr int settingDialogId = 196;
inline constexpr int settingSliderSteps = 5;
inline constexpr float fogLevelSteps[settingSliderSteps] = {300.0f, 600.0f, 1200.0f, 2400.0f, 4800.0f};
inline constexpr float markerSizeSteps[settingSliderSteps] = {0.0f, 0.5f, 0.75f, 1.0f, 2.0f};
// The first custom colour of the chooser: (200, 230, 255), the fog's start colour.
inline constexpr uint32_t fogStartColorValue = 16770760;

struct SettingDialog {
    int fogPosition = 0;      // track bar 1033, 0..4
    int markerPosition = 0;   // track bar 1037, 0..4
    int fastShadowCheck = 0;  // check box 1056
    char colorText[16] = {};  // static 1035: "%06X" of the fog colour
    int busy = 0;             // the colour chooser is open
};

// The dialog while it exists, else null.
extern SettingDialog* settingDialog;
// Where "Set" asks for a colour; null: every ask comes back unchanged.
extern ColorChooser* settingColorChooser;

// The track bars' positions for a value: the first step at or above it; a
// value above the last step (from a settings file) takes the last position.
int fogLevelPosition(float fogLevel);
int markerSizePosition(float markerSize);
// The fog colour as a desktop colour value (each channel truncated).
uint32_t fogColorValue();

SettingDialog* createSettingDialog();
int settingDialogProc(SettingDialog& dialog, DialogMessage message, int id);
void drawSettingDialog();
// Brings the dialog to the front (and gives it the keyboard) when it is next
// drawn.
void raiseSettingDialog();
