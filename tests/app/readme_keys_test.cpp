// The README's table of keys is the game's own: its rows are made here from
// the default keys of the action map and from the accelerator tables with
// the menu captions, and the README must hold exactly them. When a key
// changes, the failure prints the table to paste.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "app/input_action_map.h"
#include "harness/game_start_harness.h"
#include "platform/input/async_key_state.h"
#include "platform/input/dik_codes.h"
#include "platform/gui/menu_bar.h"
#include "resources/accelerator_tables.h"
#include "resources/main_menu.h"

namespace {

std::string keyName(SDL_Scancode key) { return SDL_GetScancodeName(key); }

// The key the connect wait asks about (checked below).
constexpr SDL_Scancode connectCancelKey = SDL_SCANCODE_ESCAPE;

std::string defaultKeyOf(const InputAction& action) {
    if (!isKeyboardSemantic(action.semantic)) return "";
    return keyName(static_cast<SDL_Scancode>(sdlScancodeFromDik(keyboardSemanticScanCode(action.semantic))));
}

const InputAction* actionWithId(uint32_t id) {
    for (const InputAction& action : inputActionTable) {
        if (action.applicationValue == id) return &action;
    }
    return nullptr;
}

// The keys of a run of actions, one after the other.
std::string keysOfActions(uint32_t first, int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
        if (i > 0) keys += " ";
        keys += defaultKeyOf(*actionWithId(first + static_cast<uint32_t>(i)));
    }
    return keys;
}

std::string acceleratorText(const AcceleratorEntry& entry) {
    std::string text;
    if (entry.modifiers & acceleratorCtrl) text += "Ctrl+";
    if (entry.modifiers & acceleratorShift) text += "Shift+";
    if (entry.modifiers & acceleratorAlt) text += "Alt+";
    return text + keyName(static_cast<SDL_Scancode>(entry.scancode));
}

// Every key of the table that gives the command, " or " between them.
std::string keysOfCommand(const AcceleratorTable& table, int command) {
    std::string keys;
    for (int i = 0; i < table.count; ++i) {
        if (table.entries[i].command != command) continue;
        if (!keys.empty()) keys += " or ";
        keys += acceleratorText(table.entries[i]);
    }
    return keys;
}

std::string row(const std::string& keys, const std::string& meaning) { return "| " + keys + " | " + meaning + " |\n"; }

std::string expectedKeyTable() {
    std::string table = "| Keys | What they do |\n|---|---|\n";
    table += row(keysOfActions(firstModelKeyActionId, modelKeyCount),
                 "the model's keys 0 to 16 (the sample cars: Up and Down drive, Left and Right steer, Z brakes)");
    table += row(keysOfActions(firstSystemActionId, systemButtonCount), "the scenario's buttons 0 to 3");
    // The game actions in the action table's order.
    for (const InputAction& action : inputActionTable) {
        if (action.applicationValue >= firstGameActionId && action.applicationValue < firstModelKeyActionId) {
            table += row(defaultKeyOf(action), action.name);
        }
    }
    // The menus' shortcuts, menu by menu.
    const AcceleratorTable main{mainWindowAcceleratorTableId, mainWindowAccelerators,
                                static_cast<int>(std::size(mainWindowAccelerators))};
    for (int p = 0; p < mainMenu.popupCount; ++p) {
        const MenuPopup& popup = mainMenu.popups[p];
        std::string entries;
        for (int i = 0; i < popup.itemCount; ++i) {
            const MenuItem& item = popup.items[i];
            const std::string keys = item.command != 0 ? keysOfCommand(main, item.command) : "";
            if (keys.empty()) continue;
            char label[128];
            char shortcut[64];
            splitMenuCaption(item.caption, label, sizeof label, shortcut, sizeof shortcut);
            if (!entries.empty()) entries += ", ";
            entries += keys + " " + label;
        }
        char menu[64];
        char none[8];
        splitMenuCaption(popup.caption, menu, sizeof menu, none, sizeof none);
        if (!entries.empty()) table += row(std::string("menu ") + menu, entries);
    }
    table += row(keysOfCommand(main, 40144), "the scenario's own key");
    table += row(keysOfCommand(main, 40003), "window or full screen");
    const AcceleratorTable dialog{dialogAcceleratorTableId, dialogAccelerators,
                                  static_cast<int>(std::size(dialogAccelerators))};
    table += row(keysOfCommand(dialog, 1052) + " / " + keysOfCommand(dialog, 1002),
                 "in the Network dialog: send the chat line / back to the game");
    table += row(keyName(connectCancelKey),
                 "in the Network dialog, held while connecting: give up waiting for the host");
    return table;
}

// The README's table: the lines from the one after the marker to the first
// line that is no table row.
std::string readmeKeyTable() {
    const std::string readme = harness::readWhole(harness::repositoryFile("README.md"));
    const std::string marker = "<!-- key table -->\n";
    size_t at = readme.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    size_t end = at;
    while (end < readme.size() && readme[end] == '|') {
        size_t next = readme.find('\n', end);
        end = next == std::string::npos ? readme.size() : next + 1;
    }
    return readme.substr(at, end - at);
}

TEST(ReadmeKeys, TheTableIsTheGamesDefaultKeysAndAccelerators) {
    const std::string expected = expectedKeyTable();
    EXPECT_EQ(readmeKeyTable(), expected) << "The README's table should read:\n" << expected;
    // The connect wait gives up while that key is down on the keyboard.
    Uint8* keyboard = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    EXPECT_FALSE(escapeDownNow());
    keyboard[connectCancelKey] = 1;
    EXPECT_TRUE(escapeDownNow());
    keyboard[connectCancelKey] = 0;
}

}  // namespace
