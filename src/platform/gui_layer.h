#pragma once
// Dear ImGui on the main window. The menu bar, the dialogs and the in-game
// message boxes are drawn with it, on top of the game view, in every
// rendered frame. The layer lives from the window's creation to its
// destruction; no layout is saved between runs (no imgui.ini).
//
// The menu bar takes a strip of the window above the game view: the window
// is the view's size plus menuBarHeight() pixels tall.

#include <SDL.h>

// Creates the ImGui context with its default font; true on success. Needed
// before menuBarHeight().
bool createGuiContext();
// Height of a menu bar in pixels with the layer's font and style.
int menuBarHeight();
// Connects the layer to the window and its OpenGL context.
bool attachGui(SDL_Window* window, SDL_GLContext context);
// Takes down the backends (when attached) and the context.
void destroyGui();

// True when the event was meant for the layer (a click on the menu, typing
// into a dialog); the event still goes to the game, which decides.
bool passEventToGui(const SDL_Event& event);
void beginGuiFrame();
// Ends the frame; with draw set, puts the layer over the frame's picture.
// The game's drawing may leave any OpenGL state: what the layer's drawing
// depends on is reset first.
void endGuiFrame(bool draw);
// A frame of the layer has begun and not ended.
bool guiFrameOpen();

// True while one of the layer's dialogs holds the keyboard focus: a window
// of the layer other than the menu bar and its menus. The main window then
// counts as having lost the focus, as it did to a dialog window of its own.
bool guiDialogHasFocus();

// A modal dialog of the layer: its own loop of events and frames on the
// window until the dialog ends, while the game stands still. `draw` runs
// inside each frame of the layer and says whether the dialog goes on;
// `takeEvent`, when given, sees every event first and keeps it from the
// layer by returning true. Closing the window (or the quit message) cancels
// the dialog and is put back in the queue for the message loop. A frame of
// the layer that was open when the dialog started is dropped and begun
// anew when it ends, so the caller's frame goes on.
enum class ModalResult {
    running,
    accepted,
    cancelled,
};

struct ModalGui {
    ModalResult (*draw)(void* context) = nullptr;
    bool (*takeEvent)(const SDL_Event& event, void* context) = nullptr;
    void* context = nullptr;
};

ModalResult runModalGui(SDL_Window* window, const ModalGui& dialog);

// Called once per pass of every modal loop, so that work other threads
// leave for the window thread (the network's events) goes on while a dialog
// holds the game. Null: nothing.
extern void (*modalLoopPump)();
