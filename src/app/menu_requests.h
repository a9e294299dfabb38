#pragma once
// Menu commands that need a dialog, a file or a restart are not carried out
// inside the window procedure: the command sets its flag here, and the next
// per-frame update carries it out and clears it. Carrying them out there
// keeps every dialog outside the message handling and between two frames.

struct MenuRequests {
    int configureInput = 0;     // the input devices' configuration screen
    int configureDisplay = 0;   // the device selection dialog
    int openChips = 0;          // open a model file
    int openLand = 0;           // open a land file
    int openGame = 0;           // open a game-data file
    int openScenario = 0;       // open a scenario script
    int closeScenario = 0;      // close the scenario
    int reloadChips = 0;        // read the current model file again
    int loadLog = 0;            // open a log file
    int saveLog = 0;            // save the recorded log
};
