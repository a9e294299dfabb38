/*
 * Shows errors in SDL's modal box, falling back to standard error when SDL reports failure, or
 * records them: a count, the last owner, and copies cut to fit, with null taken as empty.
 */
#include "platform/error_box.h"

#include <SDL.h>

#include <cstdio>

void SdlErrorBox::showError(SDL_Window* owner, const char* caption, const char* text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, owner) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
}

void RecordingErrorBox::showError(SDL_Window* owner, const char* caption, const char* text) {
    ++shownCount;
    lastOwner = owner;
    std::snprintf(lastCaption, sizeof lastCaption, "%s", caption ? caption : "");
    std::snprintf(lastText, sizeof lastText, "%s", text ? text : "");
}
