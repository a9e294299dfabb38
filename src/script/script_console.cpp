/*
 * Defines both consoles, both pens and the jitter tick, with small operations on them: emptying
 * lines, recording or clearing an error, resetting a pen and stepping the tick.
 */
#include "script/script_console.h"

#include "common/game_random.h"

#include <cstring>

ScriptConsole modelConsole;
ScriptConsole scenarioConsole;
ScriptPen luaPen;
ScriptPen basicPen;
int positionJitterTick = 0;

void clearConsoleLines(ScriptConsole& console)
{
    // A NUL in each line's first byte empties it, as lines are read as strings.
    for (auto& line : console.outputLines)
        line[0] = '\0';
}

void setConsoleError(ScriptConsole& console, int code, const char* message)
{
    console.errorCode = code;
    if (message == nullptr)
        message = "";
    // At most 254 characters of the message, so "\n" and the NUL always fit.
    size_t length = strnlen(message, SCRIPT_ERROR_TEXT_SIZE - 2);
    memcpy(console.errorText, message, length);
    // With a 256-byte buffer the cut length is at most 254, so the break lands at 254 and the NUL
    // at 255.
    console.errorText[length] = '\n';
    console.errorText[length + 1] = '\0';
}

void clearConsoleError(ScriptConsole& console)
{
    console.errorCode = 0;
    console.errorText[0] = '\0';
}

void resetScriptPen(ScriptPen& pen)
{
    pen.color = 0xFFFFFF;
    pen.position3d = Vec3();
}

void advancePositionJitter()
{
    positionJitterTick += gameRand() % 3 + 1;
    if (positionJitterTick > 20000000)
        positionJitterTick = 0;
}
