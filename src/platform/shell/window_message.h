#pragma once
// The messages of the main window. The framework turns each SDL event into
// one WindowMessage and hands it to the application's window procedure
// (AppShell::handleMessage); the program posts its own (commands, close) the
// same way. Menu items and accelerator keys arrive as `command` with the
// command id in wParam.
//
// SDL knows no loops of a window being sized: a change of the window's size
// arrives as enterSizeMove, size, exitSizeMove in a row. The menu layer
// sends enterMenuLoop and exitMenuLoop around the time a menu is open.

#include <cstdint>

union SDL_Event;

enum class WindowMessageKind : uint32_t {
    none,
    close,        // the player closes the window, or the program asks to end
    command,      // wParam: command id
    setFocus,     // the main window gained the keyboard focus
    killFocus,    // ... and lost it
    size,         // wParam: a WindowSizeKind; lParam: game-view width | height << 16
    paint,        // the window's contents must be drawn again
    sdlEvent,     // any other SDL event (keys, mouse, text, dropped files), in `event`
    enterMenuLoop,  // a menu of the menu bar opened
    exitMenuLoop,   // ... and every menu is closed again
    enterSizeMove,  // the window starts to change its size
    exitSizeMove,   // ... and has its new size
    registered,     // a message registered by name (registerWindowMessage): its id in registeredId
};

enum WindowSizeKind : int {
    sizeRestored = 0,
    sizeMinimized = 1,
    sizeMaximized = 2,
};

// Commands that the framework itself carries out.
inline constexpr int commandChangeDevice = 40002;
inline constexpr int commandToggleFullScreen = 40003;
inline constexpr int commandExit = 40006;

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::none;
    int64_t wParam = 0;
    int64_t lParam = 0;
    const SDL_Event* event = nullptr;  // the SDL event it came from, or null
    uint32_t registeredId = 0;         // for `registered`: which one
};

// The id of a message known by its name; the same name gives the same id
// for the program's life. Ids start at 0xC000; 0 when the table is full.
uint32_t registerWindowMessage(const char* name);
