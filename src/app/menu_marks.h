#pragma once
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
