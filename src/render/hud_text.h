#pragma once
// The text of the heads-up display, drawn last in every frame, in four
// groups that follow the display switches: the scripts' error and output
// lines, the course timer with the log state, view letter, rule letters and
// course name, the height and loudness numbers, and the variable list.
//
// Every string shown is built here into a fixed buffer: console lines,
// error texts, course and variable names come from scripts and files and
// are read only within their own buffers, whether or not they end in a NUL.

#include <cstddef>
#include <cstdint>

#include "render/hud_frame.h"
#include "render/hud_painter.h"
#include "render/hud_memory.h"

inline constexpr D3DCOLOR hudGrey = 0xFFC8C8C8;
inline constexpr D3DCOLOR hudBlack = 0xFF000000;
inline constexpr D3DCOLOR hudRed = 0xFFFF0000;
inline constexpr D3DCOLOR hudBlue = 0xFF001EFF;
inline constexpr D3DCOLOR hudDarkGrey = 0xFF646464;

// An error line is cut at this size (terminator included).
inline constexpr size_t hudErrorLineCapacity = 512;
// The BASIC error line shows at most this many characters of the script
// before the error's position.
inline constexpr int basicExcerptLength = 38;

// The model script's error line: empty when the console has no error.
void formatModelErrorLine(const ScriptConsole& console, ScriptKind kind, const char* scriptText,
                          size_t scriptTextCapacity, char (&line)[hudErrorLineCapacity]);
// The scenario's error line: empty when the console has no error.
void formatScenarioErrorLine(const ScriptConsole& console, char (&line)[hudErrorLineCapacity]);

// A variable's label: its first 8 characters and ":" for a name of at most
// 8 characters, else "..:".
void formatVariableLabel(const char* name, size_t nameCapacity, char (&label)[16]);

// The finish code of a course: FNV-1a (32 bits) of the final course timer,
// the course's slot, the game-data file's sum and the land's checksum, each
// little-endian.
uint32_t computeGoalCode(int courseTimer, int currentCourse, uint32_t gameDataByteSum, uint64_t landChecksum);

// Which font shows an output line, and what of it: a line opening with '&'
// shows the rest in the wide font, a line holding any byte of 0x80 or above
// shows whole in the wide font, every other line in the hud font.
HudFont outputLineFont(const char* line, const char** shown);

// All of the display's text; nothing while the world is stopped.
void drawHudText(HudPainter& painter, const HudFrame& frame, HudMemory& state);
