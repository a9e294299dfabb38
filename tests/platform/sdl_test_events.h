#pragma once
// SDL events made by hand for the input tests: a key, a controller button
// and a controller axis, as the event queue would deliver them.

#include <SDL.h>

inline SDL_Event keyEvent(Uint32 type, SDL_Scancode key, int repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = key;
    event.key.repeat = static_cast<Uint8>(repeat);
    return event;
}

inline SDL_Event padButton(Uint32 type, int instance, SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = type;
    event.cbutton.which = instance;
    event.cbutton.button = static_cast<Uint8>(button);
    return event;
}

inline SDL_Event padAxis(int instance, SDL_GameControllerAxis axis, int value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = instance;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = static_cast<Sint16>(value);
    return event;
}
