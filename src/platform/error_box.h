#pragma once
// The error box: a modal message that tells the player why something could
// not be done, with an OK button. The framework shows one when the program
// cannot start; the game shows its own for model errors and the like.
//
// It stands behind an interface because the real box waits for a person:
// tests hand the application a RecordingErrorBox, which keeps the message and
// returns at once.

struct SDL_Window;

class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    // Shows the message and returns once it has been dismissed. `owner` is
    // the window the box belongs to, or null when there is none (yet).
    virtual void showError(SDL_Window* owner, const char* caption, const char* text) = 0;
};

// SDL's simple message box. Where no box can be shown (no display at all) the
// message goes to the standard error stream instead, so it is never lost.
class SdlErrorBox final : public ErrorBox {
public:
    void showError(SDL_Window* owner, const char* caption, const char* text) override;
};

// Test double: counts the boxes and keeps the last one's texts.
class RecordingErrorBox final : public ErrorBox {
public:
    void showError(SDL_Window* owner, const char* caption, const char* text) override;

    int shownCount = 0;
    SDL_Window* lastOwner = nullptr;
    char lastCaption[256] = {};
    char lastText[1024] = {};
};
