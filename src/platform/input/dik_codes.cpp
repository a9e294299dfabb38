/*
 * Turns the key codes of the action format (set-1 scan codes, with 0x80 added for extended keys)
 * into SDL scancodes, so that keyboard semantics can become key positions. A constant table pairs
 * each known code with its scancode, and the lookup walks that table. A code with no row, such as
 * a gap in the numbering, comes back as SDL_SCANCODE_UNKNOWN, which the binding code reads as "no
 * default key".
 */
#include "platform/input/dik_codes.h"

#include <SDL_scancode.h>

namespace {

// One row of the translation: a key code of the action format and the SDL scancode of the same
// physical key.
struct DikPair {
    uint8_t dik;
    SDL_Scancode scancode;
};

// Row order does not matter to the lookup, but a code listed twice would resolve to its first row.
// Extended keys are separate rows from their main-block twins: dikReturn (0x1C) maps to
// SDL_SCANCODE_RETURN, while dikNumpadEnter (0x9C) maps to SDL_SCANCODE_KP_ENTER.
constexpr DikPair dikPairs[] = {
    {dikEscape, SDL_SCANCODE_ESCAPE},
    {dik1, SDL_SCANCODE_1}, {dik2, SDL_SCANCODE_2}, {dik3, SDL_SCANCODE_3}, {dik4, SDL_SCANCODE_4},
    {dik5, SDL_SCANCODE_5}, {dik6, SDL_SCANCODE_6}, {dik7, SDL_SCANCODE_7}, {dik8, SDL_SCANCODE_8},
    {dik9, SDL_SCANCODE_9}, {dik0, SDL_SCANCODE_0},
    {dikMinus, SDL_SCANCODE_MINUS}, {dikEquals, SDL_SCANCODE_EQUALS}, {dikBack, SDL_SCANCODE_BACKSPACE},
    {dikTab, SDL_SCANCODE_TAB},
    {dikQ, SDL_SCANCODE_Q}, {dikW, SDL_SCANCODE_W}, {dikE, SDL_SCANCODE_E}, {dikR, SDL_SCANCODE_R},
    {dikT, SDL_SCANCODE_T}, {dikY, SDL_SCANCODE_Y}, {dikU, SDL_SCANCODE_U}, {dikI, SDL_SCANCODE_I},
    {dikO, SDL_SCANCODE_O}, {dikP, SDL_SCANCODE_P},
    {dikLeftBracket, SDL_SCANCODE_LEFTBRACKET}, {dikRightBracket, SDL_SCANCODE_RIGHTBRACKET},
    {dikReturn, SDL_SCANCODE_RETURN}, {dikLeftControl, SDL_SCANCODE_LCTRL},
    {dikA, SDL_SCANCODE_A}, {dikS, SDL_SCANCODE_S}, {dikD, SDL_SCANCODE_D}, {dikF, SDL_SCANCODE_F},
    {dikG, SDL_SCANCODE_G}, {dikH, SDL_SCANCODE_H}, {dikJ, SDL_SCANCODE_J}, {dikK, SDL_SCANCODE_K},
    {dikL, SDL_SCANCODE_L},
    {dikSemicolon, SDL_SCANCODE_SEMICOLON}, {dikApostrophe, SDL_SCANCODE_APOSTROPHE},
    {dikGrave, SDL_SCANCODE_GRAVE}, {dikLeftShift, SDL_SCANCODE_LSHIFT}, {dikBackslash, SDL_SCANCODE_BACKSLASH},
    {dikZ, SDL_SCANCODE_Z}, {dikX, SDL_SCANCODE_X}, {dikC, SDL_SCANCODE_C}, {dikV, SDL_SCANCODE_V},
    {dikB, SDL_SCANCODE_B}, {dikN, SDL_SCANCODE_N}, {dikM, SDL_SCANCODE_M},
    {dikComma, SDL_SCANCODE_COMMA}, {dikPeriod, SDL_SCANCODE_PERIOD}, {dikSlash, SDL_SCANCODE_SLASH},
    {dikRightShift, SDL_SCANCODE_RSHIFT}, {dikMultiply, SDL_SCANCODE_KP_MULTIPLY},
    {dikLeftAlt, SDL_SCANCODE_LALT}, {dikSpace, SDL_SCANCODE_SPACE}, {dikCapital, SDL_SCANCODE_CAPSLOCK},
    {dikF1, SDL_SCANCODE_F1}, {dikF2, SDL_SCANCODE_F2}, {dikF3, SDL_SCANCODE_F3}, {dikF4, SDL_SCANCODE_F4},
    {dikF5, SDL_SCANCODE_F5}, {dikF6, SDL_SCANCODE_F6}, {dikF7, SDL_SCANCODE_F7}, {dikF8, SDL_SCANCODE_F8},
    {dikF9, SDL_SCANCODE_F9}, {dikF10, SDL_SCANCODE_F10},
    {dikNumLock, SDL_SCANCODE_NUMLOCKCLEAR}, {dikScroll, SDL_SCANCODE_SCROLLLOCK},
    {dikNumpad7, SDL_SCANCODE_KP_7}, {dikNumpad8, SDL_SCANCODE_KP_8}, {dikNumpad9, SDL_SCANCODE_KP_9},
    {dikSubtract, SDL_SCANCODE_KP_MINUS},
    {dikNumpad4, SDL_SCANCODE_KP_4}, {dikNumpad5, SDL_SCANCODE_KP_5}, {dikNumpad6, SDL_SCANCODE_KP_6},
    {dikAdd, SDL_SCANCODE_KP_PLUS},
    {dikNumpad1, SDL_SCANCODE_KP_1}, {dikNumpad2, SDL_SCANCODE_KP_2}, {dikNumpad3, SDL_SCANCODE_KP_3},
    {dikNumpad0, SDL_SCANCODE_KP_0}, {dikDecimal, SDL_SCANCODE_KP_PERIOD},
    {dikOem102, SDL_SCANCODE_NONUSBACKSLASH}, {dikF11, SDL_SCANCODE_F11}, {dikF12, SDL_SCANCODE_F12},
    {dikNumpadEnter, SDL_SCANCODE_KP_ENTER}, {dikRightControl, SDL_SCANCODE_RCTRL},
    {dikDivide, SDL_SCANCODE_KP_DIVIDE}, {dikSysRq, SDL_SCANCODE_PRINTSCREEN}, {dikRightAlt, SDL_SCANCODE_RALT},
    {dikPause, SDL_SCANCODE_PAUSE}, {dikHome, SDL_SCANCODE_HOME}, {dikUp, SDL_SCANCODE_UP},
    {dikPrior, SDL_SCANCODE_PAGEUP}, {dikLeft, SDL_SCANCODE_LEFT}, {dikRight, SDL_SCANCODE_RIGHT},
    {dikEnd, SDL_SCANCODE_END}, {dikDown, SDL_SCANCODE_DOWN}, {dikNext, SDL_SCANCODE_PAGEDOWN},
    {dikInsert, SDL_SCANCODE_INSERT}, {dikDelete, SDL_SCANCODE_DELETE},
    {dikLeftWindows, SDL_SCANCODE_LGUI}, {dikRightWindows, SDL_SCANCODE_RGUI}, {dikApps, SDL_SCANCODE_APPLICATION},
};

}  // namespace

// Linear search over the hundred-odd rows. It is cheap enough for building default bindings, which
// calls it once per keyboard action. For example, dikSpace gives SDL_SCANCODE_SPACE.
int sdlScancodeFromDik(uint8_t dik) {
    for (const DikPair& pair : dikPairs) {
        if (pair.dik == dik) return pair.scancode;
    }
    // Reached for codes that have no row, such as 0x54 or 0x59. SDL_SCANCODE_UNKNOWN is 0, which
    // indexFits in the bindings never accepts as a key.
    return SDL_SCANCODE_UNKNOWN;
}
