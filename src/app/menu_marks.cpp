/*
 * Keeps main-menu check marks in a fixed table of id and flag pairs, searched in order by item id,
 * and gets a command's key text from the main window's accelerator table, named by the player's
 * keyboard layout.
 */
#include "app/menu_marks.h"

#include "resources/accelerator_tables.h"

namespace {

struct MenuMark {
    int itemId;
    bool checked;
};

MenuMark marks[menuMarkCapacity];
int markCount = 0;

}  // namespace

void checkMenuItem(int itemId, bool checked) {
    for (int i = 0; i < markCount; ++i) {
        if (marks[i].itemId == itemId) {
            marks[i].checked = checked;
            return;
        }
    }
    // A full table drops a new id, but ids already in it still update in the loop above.
    if (markCount == menuMarkCapacity) return;
    marks[markCount++] = MenuMark{itemId, checked};
}

bool menuItemChecked(int itemId) {
    for (int i = 0; i < markCount; ++i) {
        if (marks[i].itemId == itemId) return marks[i].checked;
    }
    return false;
}

void clearMenuMarks() { markCount = 0; }

bool mainMenuShortcutText(int command, char* text, size_t capacity) {
    const AcceleratorTable* table =
        findAcceleratorTable(programAcceleratorTables, programAcceleratorTableCount, mainWindowAcceleratorTableId);
    return acceleratorShortcutText(table, command, keyOfPlayersLayout, text, capacity);
}
