#pragma once
// The program's two accelerator tables, as resource data. Table 113 is used
// while the main window has the keyboard focus: it carries every menu
// command that has a key, plus F1 (the scenario's mode request) and
// Alt+Enter (window or full screen). Table 200 is used while a dialog has
// the focus: only Tab and Enter, which the window procedure hands on to the
// Network dialog; every other game key does nothing there.
//
// Keys are positions. The three punctuation keys of the Log menu sit where
// the menu's captions say on a US keyboard: Play on ";" and Record on "]";
// ":" shares its key with ";" there, so Stop takes the key right of it,
// which is where ":" has a key of its own on the Japanese keyboard the
// captions were first written for. The menu names these keys, and every
// other key that types a character, as the player's keyboard layout names
// the key at that place (mainMenuShortcutText). Ctrl+F7 (Show Backfaces) has no key,
// although its menu item shows one.

#include <SDL_scancode.h>

#include "platform/shell/accelerator_table.h"

inline constexpr int mainWindowAcceleratorTableId = 113;
inline constexpr int dialogAcceleratorTableId = 200;

namespace accelerator_keys {
inline constexpr uint8_t plain = 0;
inline constexpr uint8_t ctrl = acceleratorCtrl;
inline constexpr uint8_t alt = acceleratorAlt;
}  // namespace accelerator_keys

inline constexpr AcceleratorEntry mainWindowAccelerators[] = {
    {accelerator_keys::plain, SDL_SCANCODE_2, 40024},           // Resistance of Air
    {accelerator_keys::plain, SDL_SCANCODE_6, 40043},           // Usable CCD
    {accelerator_keys::plain, SDL_SCANCODE_F8, 40030},          // View A
    {accelerator_keys::ctrl, SDL_SCANCODE_F12, 40054},          // View J
    {accelerator_keys::plain, SDL_SCANCODE_F9, 40032},          // View B
    {accelerator_keys::plain, SDL_SCANCODE_F10, 40033},         // View C
    {accelerator_keys::plain, SDL_SCANCODE_F11, 40031},         // View D
    {accelerator_keys::plain, SDL_SCANCODE_F12, 40034},         // View E
    {accelerator_keys::ctrl, SDL_SCANCODE_F8, 40051},           // View F
    {accelerator_keys::ctrl, SDL_SCANCODE_F9, 40052},           // View G
    {accelerator_keys::ctrl, SDL_SCANCODE_F10, 40053},          // View H
    {accelerator_keys::ctrl, SDL_SCANCODE_F11, 40055},          // View I
    {accelerator_keys::ctrl, SDL_SCANCODE_T, 40132},            // Close Scenario
    {accelerator_keys::plain, SDL_SCANCODE_F2, 40092},          // Config Display
    {accelerator_keys::plain, SDL_SCANCODE_F3, 40011},          // Configure Input
    {accelerator_keys::ctrl, SDL_SCANCODE_F2, 40038},           // Dithering
    {accelerator_keys::plain, SDL_SCANCODE_ESCAPE, 40006},      // Exit
    {accelerator_keys::alt, SDL_SCANCODE_X, 40006},             // Exit
    {accelerator_keys::plain, SDL_SCANCODE_1, 40028},           // Gravity
    {accelerator_keys::plain, SDL_SCANCODE_4, 40026},           // Usable Jet
    {accelerator_keys::plain, SDL_SCANCODE_F6, 40165},          // Limit 15 FPS
    {accelerator_keys::plain, SDL_SCANCODE_F7, 40164},          // Limit 30 FPS
    {accelerator_keys::plain, SDL_SCANCODE_F1, 40144},          // the scenario's mode request
    {accelerator_keys::ctrl, SDL_SCANCODE_O, 40014},            // Open Chips
    {accelerator_keys::ctrl, SDL_SCANCODE_G, 40086},            // Open Game
    {accelerator_keys::ctrl, SDL_SCANCODE_L, 40019},            // Open Land
    {accelerator_keys::ctrl, SDL_SCANCODE_R, 40129},            // Open Scenario
    {accelerator_keys::plain, SDL_SCANCODE_SEMICOLON, 40042},   // Play (";")
    {accelerator_keys::plain, SDL_SCANCODE_RIGHTBRACKET, 40040},  // Record ("]")
    {accelerator_keys::plain, SDL_SCANCODE_7, 40036},           // Usable Script
    {accelerator_keys::ctrl, SDL_SCANCODE_F4, 40109},           // Show Cowl
    {accelerator_keys::ctrl, SDL_SCANCODE_F5, 40123},           // Show Ghost
    {accelerator_keys::ctrl, SDL_SCANCODE_F6, 40110},           // Texture Alpha
    {accelerator_keys::plain, SDL_SCANCODE_F5, 40021},          // Show Dust
    {accelerator_keys::plain, SDL_SCANCODE_F4, 40013},          // Show Shadow
    {accelerator_keys::plain, SDL_SCANCODE_APOSTROPHE, 40041},  // Stop (":")
    {accelerator_keys::alt, SDL_SCANCODE_RETURN, 40003},        // window or full screen
    {accelerator_keys::plain, SDL_SCANCODE_3, 40027},           // Usable Wheel-Torque
    {accelerator_keys::plain, SDL_SCANCODE_5, 40023},           // Unbreakable
    {accelerator_keys::ctrl, SDL_SCANCODE_U, 40029},            // Reload Chips
    {accelerator_keys::plain, SDL_SCANCODE_TAB, 40151},         // Network
};

inline constexpr AcceleratorEntry dialogAccelerators[] = {
    {accelerator_keys::plain, SDL_SCANCODE_TAB, 1002},     // the Network dialog's Tab
    {accelerator_keys::plain, SDL_SCANCODE_RETURN, 1052},  // the Network dialog's Enter (send the chat line)
};

inline constexpr AcceleratorTable programAcceleratorTables[] = {
    {mainWindowAcceleratorTableId, mainWindowAccelerators,
     static_cast<int>(sizeof mainWindowAccelerators / sizeof mainWindowAccelerators[0])},
    {dialogAcceleratorTableId, dialogAccelerators,
     static_cast<int>(sizeof dialogAccelerators / sizeof dialogAccelerators[0])},
};
inline constexpr int programAcceleratorTableCount =
    static_cast<int>(sizeof programAcceleratorTables / sizeof programAcceleratorTables[0]);
