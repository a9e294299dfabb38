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

SDL_Event keyEvent(Uint32 type, SDL_Scancode key, Uint16 mod) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mod;
    return event;
}

const AcceleratorTable* mainTable() {
    return findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, 113);
}
const AcceleratorTable* dialogTable() {
    return findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, 200);
}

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
            EXPECT_TRUE(keys.insert({entry.modifiers, entry.scancode}).second)
                << "table " << table->id << " has key " << entry.scancode << " twice";
        }
    }
}

struct KeyCase {
    const char* name;
    int tableId;
    Uint32 type;
    SDL_Scancode key;
    Uint16 mod;
    int command;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class AcceleratorKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AcceleratorKeyTest, KeyGivesItsCommand) {
    const KeyCase& c = GetParam();
    const AcceleratorTable* table =
        findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, c.tableId);
    EXPECT_EQ(translateAccelerator(table, keyEvent(c.type, c.key, c.mod)), c.command);
}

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
