#pragma once
#include <cstddef>

// The check marks of the main menu's items, kept by item id. The menu layer
// draws an item checked when its mark is set; the game sets marks from the
// settings at start-up and from the rules whenever they change.

inline constexpr int menuMarkCapacity = 64;

// Sets or clears the item's mark. A table that is full ignores a new id.
void checkMenuItem(int itemId, bool checked);
// True when the item's mark is set; an item never marked reads unchecked.
bool menuItemChecked(int itemId);
// Forgets every mark (a fresh start for tests).
void clearMenuMarks();

// The key text of a main-menu item whose keys are keys by position: the
// main window's accelerator for the command, named by the player's keyboard
// layout (Stop is the key right of ";", which types "'" on a US keyboard
// whatever the menu's first text said). False where the menu's own text
// stays: keys that are the same on every layout, items without a key.
bool mainMenuShortcutText(int command, char* text, size_t capacity);
