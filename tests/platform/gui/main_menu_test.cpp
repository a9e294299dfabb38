// The main menu's captions against the main window's accelerator table: the
// key a caption shows is the key that sends its command.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <set>
#include <string>

#include "resources/accelerator_tables.h"
#include "resources/main_menu.h"

namespace {

const AcceleratorEntry* keyOf(int command) {
    for (const AcceleratorEntry& entry : mainWindowAccelerators) {
        if (entry.command == command && !(entry.modifiers & accelerator_keys::alt)) return &entry;
    }
    return nullptr;
}

TEST(MainMenu, EveryShownShortcutIsTheKeyOfItsCommand) {
    std::set<int> shown;
    for (int p = 0; p < mainMenu.popupCount; ++p) {
        const MenuPopup& popup = mainMenu.popups[p];
        for (int i = 0; i < popup.itemCount; ++i) {
            const MenuItem& item = popup.items[i];
            if (item.command == 0) continue;
            EXPECT_TRUE(shown.insert(item.command).second) << "twice in the menu: " << item.command;
            char label[128];
            char shortcut[64];
            splitMenuCaption(item.caption, label, sizeof label, shortcut, sizeof shortcut);
            if (shortcut[0] == '\0') continue;
            std::string key = shortcut;
            bool ctrl = key.rfind("Ctrl+", 0) == 0;
            if (ctrl) key = key.substr(5);
            const AcceleratorEntry* entry = keyOf(item.command);
            // Ctrl+F7 has no key; ":" sits right of ";" (the key of Play).
            if (item.command == 40127) {
                EXPECT_EQ(entry, nullptr);
                continue;
            }
            ASSERT_NE(entry, nullptr) << label;
            SDL_Scancode expected = key == "ESC" ? SDL_SCANCODE_ESCAPE
                                    : key == ":" ? SDL_SCANCODE_APOSTROPHE
                                                 : SDL_GetScancodeFromName(key.c_str());
            EXPECT_EQ(entry->scancode, expected) << label << " shows " << shortcut;
            EXPECT_EQ((entry->modifiers & accelerator_keys::ctrl) != 0, ctrl) << label;
        }
    }
    // Every command with a key is in the menu, but for the few that are keys only.
    for (const AcceleratorEntry& entry : mainWindowAccelerators) {
        if (entry.command == 40003 || entry.command == 40144) continue;
        EXPECT_TRUE(shown.count(entry.command)) << entry.command;
    }
}

}  // namespace
