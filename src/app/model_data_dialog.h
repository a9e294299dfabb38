#pragma once
// The "Model-Data" dialog: a summary line of the loaded model (file name,
// chip and cowl count, weight) and the whole model file as text. It is
// modeless: the per-frame update makes it on request and it stays until its
// Close button or close box; `modelDataDialog` points at it meanwhile.

#include "app/dialog_message.h"

inline constexpr int modelDataDialogId = 12008;
inline constexpr int modelDataTextCapacity = 65536;
inline constexpr char modelDataSummaryFormat[] = "%s  Chips=%d (Cowl=%d), Weight=%f";

struct ModelDataDialog {
    char summary[4096 + 128];             // control 1028: the name is a whole file name
    char text[modelDataTextCapacity];     // control 1027: the model file, lines ended by "\r\n"
};

// The dialog while it exists, else null.
extern ModelDataDialog* modelDataDialog;

// Makes the dialog (its record, then the initDialog message); the one that
// exists when there is one.
ModelDataDialog* createModelDataDialog();
int modelDataDialogProc(ModelDataDialog& dialog, DialogMessage message, int id);
// The dialog's window in the menu layer, inside a frame of the layer;
// nothing while it does not exist.
void drawModelDataDialog();
// Brings the dialog to the front (and gives it the keyboard) when it is next
// drawn.
void raiseModelDataDialog();
