#pragma once
// A menu bar of the menu layer, drawn from menu data (the program's menu
// resource): pop-ups of items, each item a command id and a caption in the
// desktop's menu notation ("&" before the mnemonic letter, "&&" for an "&",
// the shortcut text after a "\t"). The layer shows the caption without its
// "&" and puts the shortcut at the right. A chosen item is handed back as
// its command id, for the caller to post to its window.

#include <cstddef>

struct MenuItem {
    int command;          // 0: a separator
    const char* caption;  // null for a separator
};

struct MenuPopup {
    const char* caption;
    const MenuItem* items;
    int itemCount;
};

struct MenuResource {
    int id;
    const MenuPopup* popups;
    int popupCount;
};

// The caption as the layer shows it: label without the mnemonic marks, and
// the shortcut text (empty when there is none). Both are cut to fit.
void splitMenuCaption(const char* caption, char* label, size_t labelCapacity, char* shortcut,
                      size_t shortcutCapacity);

struct MenuBarResult {
    int chosenCommand = 0;  // the item chosen in this frame, or 0
    bool menuOpen = false;  // a pop-up is open after this frame
};

// Draws the bar at the top of the window, inside a frame of the layer.
// `checked` tells which items show a check mark (null: none). `shortcutText`,
// when given, may name an item's key in place of the caption's own text (the
// key the player presses, as the keyboard's layout names it): true when it
// wrote the text.
using MenuShortcutText = bool (*)(int command, char* text, size_t capacity);
MenuBarResult drawMenuBar(const MenuResource& menu, bool (*checked)(int command),
                          MenuShortcutText shortcutText = nullptr);
