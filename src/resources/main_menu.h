/*
 * Describes the main window's menu bar as compile-time data: six pop-up arrays of command-id and
 * caption pairs, gathered into mainMenuPopups and then into the single mainMenu resource.
 * menuItemCountOf takes every length from the arrays themselves, so no count is kept by hand. The
 * ids are the same numbers the main window's accelerator table uses for its keys.
 */
#pragma once
// The main window's menu (resource 141) as data: six pop-ups of items, each
// item a command id and its caption. A caption keeps its "&" (the letter it
// marks is the item's mnemonic; the menu layer does not show the "&") and
// its shortcut text after a "\t". Id 0 is a separator.

#include "platform/gui/menu_bar.h"

inline constexpr int mainMenuId = 141;

// The text after "\t" is only a caption; the key that sends the command is whatever
// mainWindowAccelerators binds to the same id, so a changed shortcut must be changed in both
// places.
inline constexpr MenuItem fileMenuItems[] = {
    {40014, "&Open Chips\tCtrl+O"}, {40019, "Open &Land\tCtrl+L"}, {40086, "Open &Game\tCtrl+G"}, {0, nullptr},
    {40129, "Open Scenario\tCtrl+R"}, {40132, "Close Scenario\tCtrl+T"}, {0, nullptr},
    {40029, "&Reload Chips\tCtrl+U"}, {0, nullptr}, {40006, "E&xit\tESC"},
};

// Items with no "\t" (Sound, Reset Setting, Extra) show no shortcut and have no entry in the
// accelerator table.
inline constexpr MenuItem settingMenuItems[] = {
    {40092, "Config Dis&play...\tF2"}, {40011, "Configure &Input...\tF3"}, {40038, "Di&thring\tCtrl+F2"},
    {0, nullptr},
    {40013, "&Show Shadow\tF4"}, {40021, "Show D&ust\tF5"}, {40109, "Show C&owl\tCtrl+F4"},
    {40123, "Show Ghost\tCtrl+F5"}, {0, nullptr},
    {40165, "&Limit 15 FPS\tF6"}, {40164, "&Limit 30 FPS\tF7"}, {0, nullptr},
    {40110, "&Texture Alpha\tCtrl+F6"}, {40127, "Show Backfaces\tCtrl+F7"}, {0, nullptr},
    {40137, "Sound"}, {0, nullptr}, {40143, "Reset Setting"}, {0, nullptr}, {40148, "Extra  ..."}, {0, nullptr},
    {40151, "Network ...\tTab"},
};

// The ids do not follow caption order (View D is 40031, between View A's 40030 and View B's
// 40032), so an item's id cannot be inferred from its position.
inline constexpr MenuItem viewMenuItems[] = {
    {40030, "View &A\tF8"}, {40032, "View &B\tF9"}, {40033, "View &C\tF10"}, {40031, "View &D\tF11"},
    {40034, "View &E\tF12"}, {0, nullptr},
    {40051, "View &F\tCtrl+F8"}, {40052, "View &G\tCtrl+F9"}, {40053, "View &H\tCtrl+F10"},
    {40055, "View &I\tCtrl+F11"}, {40054, "View &J\tCtrl+F12"}, {0, nullptr},
    {40142, "User's View (X)"},
};

// The digit shortcuts 1 to 7 are plain keys in the accelerator table, with no modifier.
inline constexpr MenuItem regulationMenuItems[] = {
    {40028, "&Gravity\t1"}, {40024, "Resistance of &Air\t2"}, {40027, "Usable Wheel-&Torque\t3"},
    {40026, "Usable &Jet\t4"}, {40023, "&Unbreakable\t5"}, {40043, "Usable &CCD\t6"}, {40036, "Usable &Script\t7"},
};

inline constexpr MenuItem logMenuItems[] = {
    {40040, "&Record\t]"}, {40041, "&Stop\t:"}, {40042, "&Play\t;"}, {40060, "S&ave Log"}, {40061, "&Load Log"},
};

inline constexpr MenuItem helpMenuItems[] = {
    {40018, "&About"}, {0, nullptr},
    {40081, "Show &Meter"}, {40080, "Show &Regulation"}, {40078, "Show &Script Message"}, {40079, "Show &Variable"},
    {0, nullptr}, {40097, "Show &External Force"}, {0, nullptr}, {40094, "Show Model-&Data"},
};

// N is deduced from a reference to an array, so passing a pointer fails to compile instead of
// giving a wrong count.
template <class T, int N>
constexpr int menuItemCountOf(const T (&)[N]) {
    return N;
}

inline constexpr MenuPopup mainMenuPopups[] = {
    {"&File", fileMenuItems, menuItemCountOf(fileMenuItems)},
    {"&Setting", settingMenuItems, menuItemCountOf(settingMenuItems)},
    {"&View", viewMenuItems, menuItemCountOf(viewMenuItems)},
    {"&Regulation", regulationMenuItems, menuItemCountOf(regulationMenuItems)},
    {"&Log", logMenuItems, menuItemCountOf(logMenuItems)},
    {"&Help", helpMenuItems, menuItemCountOf(helpMenuItems)},
};

// The same helper counts the popups, here 6.
inline constexpr MenuResource mainMenu = {mainMenuId, mainMenuPopups, menuItemCountOf(mainMenuPopups)};
