#pragma once
// Accelerator tables: the keys that stand for menu commands. A table is a
// fixed list of (modifiers, key, command) entries, kept by the program as
// data among its resources; the message loop offers every key press to one
// table before the press goes anywhere else, and a match becomes the command
// message instead of the key message.
//
// Keys are key positions (SDL scancodes), as the key codes of the game's
// first home were. An entry matches only with exactly its Ctrl, Shift and Alt
// state, so F8 and Ctrl+F8 are different commands. Held keys repeat their
// command, as accelerators always did.

#include <cstddef>
#include <cstdint>

union SDL_Event;

enum AcceleratorModifier : uint8_t {
    acceleratorCtrl = 1,
    acceleratorShift = 2,
    acceleratorAlt = 4,
};

struct AcceleratorEntry {
    uint8_t modifiers;  // AcceleratorModifier bits that must be held, and no others
    uint16_t scancode;  // SDL_Scancode of the key
    uint16_t command;   // command id sent to the window procedure
};

struct AcceleratorTable {
    int id;  // resource id the message loop loads it by
    const AcceleratorEntry* entries;
    int count;
};

// The table with this id among the program's tables, or null.
const AcceleratorTable* findAcceleratorTable(const AcceleratorTable* tables, int tableCount, int id);

// The command of the key press in the event, or 0 when the event is no key
// press or no entry matches (a null table matches nothing). The keypad's
// Enter counts as Enter.
int translateAccelerator(const AcceleratorTable* table, const SDL_Event& event);

// The keyboard layout's character key at a key position (SDL's keycode), as
// SDL_GetKeyFromScancode gives it for the player's layout.
using KeyAtPosition = int32_t (*)(int scancode);
// SDL's own: the layout the desktop reports.
int32_t keyOfPlayersLayout(int scancode);

// The shortcut text a menu item shows for the command: its key named as the
// player's keyboard layout names the key at that position ("Ctrl+O", "'"),
// for a command whose keys all type a character. False (text untouched) for a
// command without a key in the table, or with a key that types none (F8,
// Esc, Tab, Enter) or that the layout does not know: those keys have the same
// name on every keyboard, and the menu's own text names them.
bool acceleratorShortcutText(const AcceleratorTable* table, int command, KeyAtPosition keyAt, char* text,
                             size_t capacity);
