// The accelerator tables as the message loop reads them: the program's two
// tables and the matching of keys with their exact modifiers.

#include <SDL.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/shell/accelerator_table.h"
#include "resources/accelerator_tables.h"

namespace {

// Builds a zero-initialised SDL_Event, so every field but the type, scancode and modifiers is
// zero. Each case varies only these three.
SDL_Event keyEvent(Uint32 type, SDL_Scancode key, Uint16 mod) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mod;
    return event;
}

// Looks the table up by id on each call and yields null when no table has that id. The first test
// asserts non-null before any caller dereferences the result.
const AcceleratorTable* mainTable() {
    return findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, 113);
}
const AcceleratorTable* dialogTable() {
    return findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, 200);
}

// Pins both tables' ids and entry counts, and shows that an id with no table, here 141, gives
// null. It also fails when any table lists one modifiers-and-scancode pair twice. One scancode may
// still appear with different modifiers, as F12 and Ctrl+F12 do.
TEST(AcceleratorTables, ProgramHasBothTablesWithEveryKeyOnce) {
    ASSERT_NE(mainTable(), nullptr);
    ASSERT_NE(dialogTable(), nullptr);
    EXPECT_EQ(mainTable()->count, 41);
    EXPECT_EQ(dialogTable()->count, 2);
    EXPECT_EQ(findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, 141), nullptr);
    for (const AcceleratorTable* table : {mainTable(), dialogTable()}) {
        std::set<std::pair<int, int>> keys;
        for (int i = 0; i < table->count; ++i) {
            const AcceleratorEntry& entry = table->entries[i];
            // set::insert returns false in second for a pair already present, so a repeated pair
            // fails here and the message names the table id and the scancode.
            EXPECT_TRUE(keys.insert({entry.modifiers, entry.scancode}).second)
                << "table " << table->id << " has key " << entry.scancode << " twice";
        }
    }
}

// One key press and the command it must give. tableId picks the table, and command 0 means no
// command is expected.
struct KeyCase {
    const char* name;
    int tableId;
    Uint32 type;
    SDL_Scancode key;
    Uint16 mod;
    int command;
};

// Googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class AcceleratorKeyTest : public ::testing::TestWithParam<KeyCase> {};

// The table is looked up per case. Id 999 matches no table, so the NoTableNoCommand case checks
// that a null table gives 0.
TEST_P(AcceleratorKeyTest, KeyGivesItsCommand) {
    const KeyCase& c = GetParam();
    const AcceleratorTable* table =
        findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, c.tableId);
    EXPECT_EQ(translateAccelerator(table, keyEvent(c.type, c.key, c.mod)), c.command);
}

// The cases fix exact modifier matching. Ctrl+F12 gives 40054 while Shift+F12 gives 0, and
// Ctrl+Shift+O gives 0 while Ctrl+O gives 40014, so an extra modifier stops a match. Left and
// right Ctrl or Alt count alike, and Num Lock alone still lets F1 give 40144. A key release gives
// 0. Keypad 6 differs from top-row 6 because the scancode decides. The lambda turns each name into
// the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Keys, AcceleratorKeyTest,
    ::testing::Values(
        KeyCase{"F12IsViewE", 113, SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE, 40034},
        KeyCase{"CtrlF12IsViewJ", 113, SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_RCTRL, 40054},
        KeyCase{"ShiftF12IsNothing", 113, SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_LSHIFT, 0},
        KeyCase{"CtrlShiftOIsNothing", 113, SDL_KEYDOWN, SDL_SCANCODE_O, KMOD_LCTRL | KMOD_LSHIFT, 0},
        KeyCase{"CtrlOIsOpenChips", 113, SDL_KEYDOWN, SDL_SCANCODE_O, KMOD_LCTRL, 40014},
        KeyCase{"PlainOIsAGameKey", 113, SDL_KEYDOWN, SDL_SCANCODE_O, KMOD_NONE, 0},
        KeyCase{"EscapeExits", 113, SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 40006},
        KeyCase{"AltXExits", 113, SDL_KEYDOWN, SDL_SCANCODE_X, KMOD_LALT, 40006},
        KeyCase{"AltEnterSwitchesModes", 113, SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_RALT, 40003},
        KeyCase{"AltKeypadEnterToo", 113, SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_LALT, 40003},
        KeyCase{"CtrlF7HasNoKey", 113, SDL_KEYDOWN, SDL_SCANCODE_F7, KMOD_LCTRL, 0},
        KeyCase{"TopRowSixIsCcd", 113, SDL_KEYDOWN, SDL_SCANCODE_6, KMOD_NONE, 40043},
        KeyCase{"KeypadSixIsNoRule", 113, SDL_KEYDOWN, SDL_SCANCODE_KP_6, KMOD_NONE, 0},
        KeyCase{"SemicolonPlays", 113, SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 40042},
        KeyCase{"BracketRecords", 113, SDL_KEYDOWN, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, 40040},
        KeyCase{"ColonKeyStops", 113, SDL_KEYDOWN, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, 40041},
        KeyCase{"NumLockDoesNotMatter", 113, SDL_KEYDOWN, SDL_SCANCODE_F1, KMOD_NUM, 40144},
        KeyCase{"ReleaseIsNoCommand", 113, SDL_KEYUP, SDL_SCANCODE_F1, KMOD_NONE, 0},
        KeyCase{"DialogTab", 200, SDL_KEYDOWN, SDL_SCANCODE_TAB, KMOD_NONE, 1002},
        KeyCase{"DialogEnter", 200, SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE, 1052},
        KeyCase{"DialogKeypadEnter", 200, SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 1052},
        KeyCase{"DialogIgnoresEscape", 200, SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0},
        KeyCase{"DialogIgnoresF2", 200, SDL_KEYDOWN, SDL_SCANCODE_F2, KMOD_NONE, 0},
        KeyCase{"NoTableNoCommand", 999, SDL_KEYDOWN, SDL_SCANCODE_F2, KMOD_NONE, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace

// ---- The menu's key texts from the player's keyboard layout ---------------------

namespace {

// Keyboard layouts as SDL reports them: the character at each key position.
// Only the positions the menu's keys use differ from the US layout here.
int32_t usLayout(int scancode) {
    // Letters and the digits 1 to 9 map by their offset from the first scancode. SDL_SCANCODE_C,
    // two past A, gives 'c'. In SDL the 0 scancode follows 9, so it needs its own case below.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'a' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    // Escape, Tab and Return give their SDL keycodes rather than a printable character.
    case SDL_SCANCODE_ESCAPE: return SDLK_ESCAPE;
    case SDL_SCANCODE_TAB: return SDLK_TAB;
    case SDL_SCANCODE_RETURN: return SDLK_RETURN;
    // SDL_SCANCODE_TO_KEYCODE sets SDL's scancode mask bit, giving the keycode form SDL uses for
    // keys without a character.
    default: return SDL_SCANCODE_TO_KEYCODE(scancode);  // the function keys
    }
}
// Only the three punctuation positions change, and every other position falls through to the US
// answer, so Ctrl+O stays Ctrl+O.
int32_t germanLayout(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_SEMICOLON: return 0xF6;   // o umlaut
    case SDL_SCANCODE_APOSTROPHE: return 0xE4;  // a umlaut
    case SDL_SCANCODE_RIGHTBRACKET: return '+';
    default: return usLayout(scancode);
    }
}
// SDL names the number row 1 to 0 on every layout (the French one types
// "&" there unshifted, but its key is still "1").
int32_t frenchLayout(int scancode) {
    // The semicolon position types 'm' here, and the FrenchPlay case expects "M", so letters come
    // out in upper case.
    switch (scancode) {
    case SDL_SCANCODE_SEMICOLON: return 'm';
    case SDL_SCANCODE_APOSTROPHE: return 0xF9;  // u grave
    case SDL_SCANCODE_RIGHTBRACKET: return '$';
    default: return usLayout(scancode);
    }
}
// The O position types 'r'. The Ctrl+O entry is kept by position, so its text becomes "Ctrl+R".
int32_t dvorakLayout(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_O: return 'r';
    case SDL_SCANCODE_SEMICOLON: return 's';
    case SDL_SCANCODE_APOSTROPHE: return '-';
    case SDL_SCANCODE_RIGHTBRACKET: return '=';
    default: return usLayout(scancode);
    }
}
// Reports every position as unknown. The UnknownLayoutStop case expects false, with the menu's
// text left as it was.
int32_t noLayout(int) { return SDLK_UNKNOWN; }

// layout is the KeyAtPosition function that answers what character a scancode types.
struct ShortcutCase {
    const char* name;
    KeyAtPosition layout;
    int command;
    const char* text;  // null: the menu's own text stays
};

void PrintTo(const ShortcutCase& c, std::ostream* out) { *out << c.name; }

class ShortcutTextTest : public ::testing::TestWithParam<ShortcutCase> {};

// The buffer starts as "kept", so a false return can be checked to leave it untouched. On an
// unexpected false, the buffer is printed to show what was written.
TEST_P(ShortcutTextTest, NamesTheKeyAtItsPositionOrKeepsTheMenusText) {
    const ShortcutCase& c = GetParam();
    char text[32] = "kept";
    // sizeof text passes the 32-byte capacity, which the function is given so it knows the
    // buffer's limit.
    const bool named = acceleratorShortcutText(mainTable(), c.command, c.layout, text, sizeof text);
    if (c.text) {
        EXPECT_TRUE(named);
        EXPECT_STREQ(text, c.text);
    } else {
        EXPECT_FALSE(named) << text;
        EXPECT_STREQ(text, "kept");
    }
}

// Letters are upper-cased and get a "Ctrl+" prefix when the entry has Ctrl, while punctuation
// appears as the layout types it. Function keys, Esc, Tab, Alt+Enter and commands without an entry
// return false and keep the menu's text.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ShortcutTextTest,
    ::testing::Values(
        // The Log menu's keys: Stop is the key right of ";", an apostrophe on
        // a US keyboard, not the ":" the menu was first written with.
        ShortcutCase{"UsStop", usLayout, 40041, "'"}, ShortcutCase{"UsPlay", usLayout, 40042, ";"},
        ShortcutCase{"UsRecord", usLayout, 40040, "]"}, ShortcutCase{"UsOpenChips", usLayout, 40014, "Ctrl+O"},
        ShortcutCase{"UsGravity", usLayout, 40028, "1"},
        ShortcutCase{"GermanStop", germanLayout, 40041, "\xC3\xA4"},
        ShortcutCase{"GermanPlay", germanLayout, 40042, "\xC3\xB6"},
        ShortcutCase{"GermanRecord", germanLayout, 40040, "+"},
        ShortcutCase{"FrenchGravity", frenchLayout, 40028, "1"},
        ShortcutCase{"FrenchStop", frenchLayout, 40041, "\xC3\xB9"},
        ShortcutCase{"FrenchPlay", frenchLayout, 40042, "M"},
        ShortcutCase{"DvorakOpenChips", dvorakLayout, 40014, "Ctrl+R"},
        ShortcutCase{"DvorakStop", dvorakLayout, 40041, "-"},
        // Keys named alike on every keyboard keep the menu's text: function
        // keys, Esc (Exit, also Alt+X), Tab; and an item without a key.
        ShortcutCase{"ViewAIsF8", usLayout, 40030, nullptr}, ShortcutCase{"ViewJIsCtrlF12", usLayout, 40054, nullptr},
        ShortcutCase{"ExitIsEsc", usLayout, 40006, nullptr}, ShortcutCase{"NetworkIsTab", usLayout, 40151, nullptr},
        ShortcutCase{"FullScreenIsAltEnter", usLayout, 40003, nullptr},
        ShortcutCase{"BackfacesHasNoKey", usLayout, 40127, nullptr},
        ShortcutCase{"UnknownLayoutStop", noLayout, 40041, nullptr}),
    [](const ::testing::TestParamInfo<ShortcutCase>& info) { return std::string(info.param.name); });

}  // namespace
