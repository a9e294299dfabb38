#include "platform/shell/accelerator_table.h"

#include <SDL.h>

#include <cstdio>

const AcceleratorTable* findAcceleratorTable(const AcceleratorTable* tables, int tableCount, int id) {
    for (int i = 0; tables && i < tableCount; ++i) {
        if (tables[i].id == id) return &tables[i];
    }
    return nullptr;
}

int translateAccelerator(const AcceleratorTable* table, const SDL_Event& event) {
    if (!table || event.type != SDL_KEYDOWN) return 0;
    SDL_Scancode key = event.key.keysym.scancode;
    // Both Enter keys were one key code to the accelerators.
    if (key == SDL_SCANCODE_KP_ENTER) key = SDL_SCANCODE_RETURN;
    Uint16 mod = event.key.keysym.mod;
    uint8_t held = 0;
    if (mod & KMOD_CTRL) held |= acceleratorCtrl;
    if (mod & KMOD_SHIFT) held |= acceleratorShift;
    if (mod & KMOD_ALT) held |= acceleratorAlt;
    for (int i = 0; i < table->count; ++i) {
        const AcceleratorEntry& entry = table->entries[i];
        if (entry.scancode == key && entry.modifiers == held) return entry.command;
    }
    return 0;
}

int32_t keyOfPlayersLayout(int scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return SDLK_UNKNOWN;
    return SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
}

namespace {

// A key that types a character: no function or editing key, no control
// character (Tab, Enter, Esc, Backspace, Delete).
bool typesCharacter(int32_t key) {
    return key != SDLK_UNKNOWN && (key & SDLK_SCANCODE_MASK) == 0 && key >= ' ' && key != SDLK_DELETE;
}

}  // namespace

bool acceleratorShortcutText(const AcceleratorTable* table, int command, KeyAtPosition keyAt, char* text,
                             size_t capacity) {
    if (!table || !keyAt || capacity == 0) return false;
    const AcceleratorEntry* first = nullptr;
    int32_t firstKey = SDLK_UNKNOWN;
    for (int i = 0; i < table->count; ++i) {
        const AcceleratorEntry& entry = table->entries[i];
        if (entry.command != command) continue;
        const int32_t key = keyAt(entry.scancode);
        // Exit is Esc and Alt+X: the menu names Esc, on every keyboard.
        if (!typesCharacter(key)) return false;
        if (!first) {
            first = &entry;
            firstKey = key;
        }
    }
    if (!first) return false;
    // SDL names a letter in upper case and any other character as itself.
    const char* name = SDL_GetKeyName(firstKey);
    if (!name || name[0] == '\0') return false;
    std::snprintf(text, capacity, "%s%s%s%s", (first->modifiers & acceleratorCtrl) ? "Ctrl+" : "",
                  (first->modifiers & acceleratorShift) ? "Shift+" : "", (first->modifiers & acceleratorAlt) ? "Alt+" : "",
                  name);
    return true;
}
