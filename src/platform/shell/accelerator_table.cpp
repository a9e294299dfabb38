#include "platform/shell/accelerator_table.h"

#include <SDL.h>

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
