#include "platform/gui/menu_bar.h"

#include <imgui.h>

#include <cstdio>

#include "platform/gui/gui_layer.h"

void splitMenuCaption(const char* caption, char* label, size_t labelCapacity, char* shortcut,
                      size_t shortcutCapacity) {
    size_t labelLength = 0;
    size_t shortcutLength = 0;
    bool inShortcut = false;
    for (const char* c = caption ? caption : ""; *c; ++c) {
        if (!inShortcut && *c == '\t') {
            inShortcut = true;
            continue;
        }
        if (inShortcut) {
            if (shortcutLength + 1 < shortcutCapacity) shortcut[shortcutLength++] = *c;
            continue;
        }
        // "&&" is one "&"; a single "&" only marks the next letter.
        if (*c == '&') {
            if (c[1] != '&') continue;
            ++c;
        }
        if (labelLength + 1 < labelCapacity) label[labelLength++] = *c;
    }
    if (labelCapacity > 0) label[labelLength] = '\0';
    if (shortcutCapacity > 0) shortcut[shortcutLength] = '\0';
}

namespace {
// The pop-up open after the last frame, or -1.
int lastOpenPopup = -1;
}  // namespace

MenuBarResult drawMenuBar(const MenuResource& menu, bool (*checked)(int command), MenuShortcutText shortcutText) {
    MenuBarResult result;
    // Left and Right in an open menu open the menu beside it, round the bar.
    const int move = takeMenuMove();
    int opening = -1;
    if (move != 0 && lastOpenPopup >= 0 && menu.popupCount > 0) {
        opening = ((lastOpenPopup + move) % menu.popupCount + menu.popupCount) % menu.popupCount;
    }
    lastOpenPopup = -1;
    if (!ImGui::BeginMainMenuBar()) return result;
    for (int p = 0; p < menu.popupCount; ++p) {
        const MenuPopup& popup = menu.popups[p];
        char label[128];
        char shortcut[64];
        splitMenuCaption(popup.caption, label, sizeof label, shortcut, sizeof shortcut);
        if (p == opening) ImGui::OpenPopup(label);
        if (!ImGui::BeginMenu(label)) continue;
        result.menuOpen = true;
        lastOpenPopup = p;
        for (int i = 0; i < popup.itemCount; ++i) {
            const MenuItem& item = popup.items[i];
            if (item.command == 0) {
                ImGui::Separator();
                continue;
            }
            splitMenuCaption(item.caption, label, sizeof label, shortcut, sizeof shortcut);
            // Only an item that shows a key has its key named anew.
            if (shortcut[0] != '\0' && shortcutText) shortcutText(item.command, shortcut, sizeof shortcut);
            // Two items may read alike ("Limit 15 FPS" and "Limit 30 FPS"
            // differ, but ids keep every item apart whatever its text).
            char id[160];
            std::snprintf(id, sizeof id, "%s##%d", label, item.command);
            bool mark = checked && checked(item.command);
            if (ImGui::MenuItem(id, shortcut[0] ? shortcut : nullptr, mark)) result.chosenCommand = item.command;
        }
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
    return result;
}
