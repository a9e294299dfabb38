#pragma once
// What the scripts show and draw with, shared by the Lua hosts, the BASIC
// interpreter and the heads-up display.
//
// A ScriptConsole is one script's corner of the display: its last error and
// 25 lines of output. modelConsole is shared by the model's Lua state and the
// BASIC interpreter; scenarioConsole belongs to the scenario state.
//
// A ScriptPen is where the script line functions draw from: the colour and the
// start points of the next 3-D and 2-D line. luaPen is shared by both Lua
// states (a line drawn by one moves the start point of the other); basicPen
// is the BASIC interpreter's own.

#include "physics/math3d.h"

inline constexpr int SCRIPT_CONSOLE_LINES = 25;
inline constexpr int SCRIPT_CONSOLE_LINE_SIZE = 256;
inline constexpr int SCRIPT_ERROR_TEXT_SIZE = 256;

struct ScriptConsole {
    // 0: no error. -1: a chunk failed to load or its top level failed.
    // Otherwise the status of the last failed Lua call (2 runtime, 4 memory,
    // ...) or, for the model console, a BASIC error code 1 to 8.
    int errorCode = 0;
    // The message of the recorded error followed by a line break; shown only
    // while errorCode is not 0.
    char errorText[SCRIPT_ERROR_TEXT_SIZE] = {};
    // Written by `out` and the BASIC output statements, NUL-terminated.
    char outputLines[SCRIPT_CONSOLE_LINES][SCRIPT_CONSOLE_LINE_SIZE] = {};
    // Where the first BASIC error stands; the Lua states leave it alone.
    int errorPosition = 0;
};

struct ScriptPen {
    int color = 0xFFFFFF;          // 0xRRGGBB of the next line
    Vec3 position3d;               // world point where the next 3-D line starts
    float position2d[2] = {0, 0};  // overlay point (x, y) where the next 2-D line starts
};

extern ScriptConsole modelConsole;
extern ScriptConsole scenarioConsole;
extern ScriptPen luaPen;
extern ScriptPen basicPen;

// Phase of the blur of other players' positions: advanced by gameRand() % 3 + 1
// after every model script call and back to 0 once above 20,000,000.
extern int positionJitterTick;

// Empties all 25 output lines.
void clearConsoleLines(ScriptConsole& console);

// Records an error: the code, and "%s\n" of the message, cut so that the
// line break always fits.
void setConsoleError(ScriptConsole& console, int code, const char* message);

// Clears the error code and text (the lines stay).
void clearConsoleError(ScriptConsole& console);

// Resets a pen as creating a Lua state or starting a BASIC run does: white,
// 3-D start point at the origin; the 2-D start point keeps its value.
void resetScriptPen(ScriptPen& pen);

// Advances positionJitterTick by one draw of the game's random generator.
void advancePositionJitter();
