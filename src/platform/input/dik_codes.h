#pragma once
// Key scan codes as the action-mapped input API numbers keys (the PC/AT
// set-1 codes, extended keys with 0x80 added), and their SDL scancodes.
// Keyboard semantics in the action format name keys this way; the input
// layer turns them into key positions.

#include <cstdint>

enum DikCode : uint8_t {
    dikEscape = 0x01,
    dik1 = 0x02, dik2 = 0x03, dik3 = 0x04, dik4 = 0x05, dik5 = 0x06,
    dik6 = 0x07, dik7 = 0x08, dik8 = 0x09, dik9 = 0x0A, dik0 = 0x0B,
    dikMinus = 0x0C, dikEquals = 0x0D, dikBack = 0x0E, dikTab = 0x0F,
    dikQ = 0x10, dikW = 0x11, dikE = 0x12, dikR = 0x13, dikT = 0x14,
    dikY = 0x15, dikU = 0x16, dikI = 0x17, dikO = 0x18, dikP = 0x19,
    dikLeftBracket = 0x1A, dikRightBracket = 0x1B, dikReturn = 0x1C, dikLeftControl = 0x1D,
    dikA = 0x1E, dikS = 0x1F, dikD = 0x20, dikF = 0x21, dikG = 0x22,
    dikH = 0x23, dikJ = 0x24, dikK = 0x25, dikL = 0x26,
    dikSemicolon = 0x27, dikApostrophe = 0x28, dikGrave = 0x29, dikLeftShift = 0x2A, dikBackslash = 0x2B,
    dikZ = 0x2C, dikX = 0x2D, dikC = 0x2E, dikV = 0x2F, dikB = 0x30, dikN = 0x31, dikM = 0x32,
    dikComma = 0x33, dikPeriod = 0x34, dikSlash = 0x35, dikRightShift = 0x36,
    dikMultiply = 0x37, dikLeftAlt = 0x38, dikSpace = 0x39, dikCapital = 0x3A,
    dikF1 = 0x3B, dikF2 = 0x3C, dikF3 = 0x3D, dikF4 = 0x3E, dikF5 = 0x3F,
    dikF6 = 0x40, dikF7 = 0x41, dikF8 = 0x42, dikF9 = 0x43, dikF10 = 0x44,
    dikNumLock = 0x45, dikScroll = 0x46,
    dikNumpad7 = 0x47, dikNumpad8 = 0x48, dikNumpad9 = 0x49, dikSubtract = 0x4A,
    dikNumpad4 = 0x4B, dikNumpad5 = 0x4C, dikNumpad6 = 0x4D, dikAdd = 0x4E,
    dikNumpad1 = 0x4F, dikNumpad2 = 0x50, dikNumpad3 = 0x51, dikNumpad0 = 0x52, dikDecimal = 0x53,
    dikOem102 = 0x56, dikF11 = 0x57, dikF12 = 0x58,
    dikNumpadEnter = 0x9C, dikRightControl = 0x9D, dikDivide = 0xB5, dikSysRq = 0xB7, dikRightAlt = 0xB8,
    dikPause = 0xC5, dikHome = 0xC7, dikUp = 0xC8, dikPrior = 0xC9, dikLeft = 0xCB, dikRight = 0xCD,
    dikEnd = 0xCF, dikDown = 0xD0, dikNext = 0xD1, dikInsert = 0xD2, dikDelete = 0xD3,
    dikLeftWindows = 0xDB, dikRightWindows = 0xDC, dikApps = 0xDD,
};

// The SDL scancode of the key, or 0 (SDL_SCANCODE_UNKNOWN) for a code no
// key of ours has.
int sdlScancodeFromDik(uint8_t dik);
