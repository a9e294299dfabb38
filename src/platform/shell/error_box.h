#pragma once
// The error box: a modal message that tells the player why something could
// not be done. The framework shows one when the program cannot start; the
// game shows its own for model errors, network failures and the like.
//
// A box has a caption, a text, an icon (the stop sign of an error, the
// exclamation mark of a warning) and its buttons, and answers the button
// the player pressed. showError is the common case: the stop sign and OK.
//
// It stands behind an interface because the real box waits for a person:
// tests hand the application a RecordingErrorBox, which keeps the message and
// returns at once.

struct SDL_Window;

enum class MessageIcon {
    stop,     // an error
    warning,  // the exclamation mark
};

enum class MessageButtons {
    ok,
    okCancel,
};

// The button pressed. Closing the box otherwise (the window closing under
// it) is Cancel where there is one, else OK.
enum class MessageAnswer {
    ok,
    cancel,
};

class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    // Shows the message with the stop sign and OK, and returns once it has
    // been dismissed. `owner` is the window the box belongs to, or null when
    // there is none (yet).
    virtual void showError(SDL_Window* owner, const char* caption, const char* text) = 0;
    // Any box. A box that knows only showError shows every message that way.
    virtual MessageAnswer showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                                      MessageButtons buttons);
};

// SDL's message box, with the box's icon and buttons. Where no box can be
// shown (no display at all, or no helper program behind SDL's box) the
// message goes to the standard error stream instead, so it is never lost,
// and a question answers Cancel: nobody was asked.
class SdlErrorBox : public ErrorBox {
public:
    void showError(SDL_Window* owner, const char* caption, const char* text) override;
    MessageAnswer showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                              MessageButtons buttons) override;
};

// The program's box: drawn by the menu layer over the window it is attached
// to, modal, on any display the window opens on, with no outside program.
// Before the layer exists (or once it is gone) it is SDL's box. The
// standard error stream always gets a copy.
class GuiErrorBox final : public SdlErrorBox {
public:
    void showError(SDL_Window* owner, const char* caption, const char* text) override;
    MessageAnswer showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                              MessageButtons buttons) override;
};

// Test double: counts the boxes and keeps the last one's texts, icon and
// buttons; it answers `answer`.
class RecordingErrorBox final : public ErrorBox {
public:
    void showError(SDL_Window* owner, const char* caption, const char* text) override;
    MessageAnswer showMessage(SDL_Window* owner, const char* caption, const char* text, MessageIcon icon,
                              MessageButtons buttons) override;

    int shownCount = 0;
    SDL_Window* lastOwner = nullptr;
    char lastCaption[256] = {};
    char lastText[1024] = {};
    MessageIcon lastIcon = MessageIcon::stop;
    MessageButtons lastButtons = MessageButtons::ok;
    MessageAnswer answer = MessageAnswer::ok;
};
