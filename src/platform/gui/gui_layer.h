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
//
// The layer reads the keys and buttons as one state per frame, so a press
// and its release within one frame would be lost, and typed text is always
// taken before the keys of its frame. Keys, text and buttons therefore wait
// in the layer's queue, in order, and each frame takes as many of them as
// it can see apart: a key that changes twice, text after a key that edits,
// a change of Ctrl, Shift or Alt after a key, a button pressed twice, each
// waits for the next frame. The pointer's moves wait with them (a click is
// where it happened), and the layer takes the pointer from its events. Whatever
// the frame rate, every key reaches the layer, in order.
bool passEventToGui(const SDL_Event& event);
// Keys, text or button presses still waiting for a frame of the layer (or
// a command waiting behind them).
bool guiInputPending();
// A command that answers a key meant for the layer (a dialog's own key
// table) waits in the same queue behind the events before it: it is due
// once a frame has taken all of them, so the dialog has seen every key
// typed before it. takeDueGuiCommand hands out the commands that are due,
// one per call, after a frame; 0 when none is.
void queueGuiCommand(int command);
int takeDueGuiCommand();
// Where a command of the queue goes that cannot wait for the next frame: one
// at the head of a full queue (no frame has come for a long while) goes
// ahead of its turn rather than hold up everything behind it.
void setGuiCommandSink(void (*sink)(int command, void* context), void* context);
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
// True while a menu of the menu bar is open. An open menu owns the keyboard,
// as a desktop's menu does: the arrows, Enter and Esc work the menu (Esc
// closes it, and nothing else), and no key reaches the accelerators or the
// game until it is closed.
bool guiMenuOpen();
// The moves Left (-1) and Right (+1) asked of the open menu in this frame,
// for the menu bar to open the menu beside it; 0 when none. Taken once.
int takeMenuMove();
// The window the layer is attached to, or null.
SDL_Window* guiWindow();

// A modal dialog of the layer: its own loop of events and frames on the
// window until the dialog ends, while the game stands still. `draw` runs
// inside each frame of the layer and says whether the dialog goes on;
// `takeEvent`, when given, sees every event first and keeps it from the
// layer by returning true. Closing the window (or the quit message) cancels
// the dialog and is put back in the queue for the message loop. A frame of
// the layer that was open when the dialog started is dropped and begun
// anew when it ends, so the caller's frame goes on; no window of the layer
// may be open then (Begin without its End), so a window runs what its
// controls ask for after its End.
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

// What a modal dialog is drawn over, as a desktop's dialog stands over its
// program's window: the window as it was last shown (the game, the menu bar,
// an open dialog of the layer), drawn over the whole window, at its current
// size, by whoever owns the window before each frame of the dialog. The
// pointer shows while a modal dialog runs. False when there is none; the dialog then stands on plain grey.
// Null: none. Taken down with the layer.
void setModalBackdrop(bool (*draw)(void* context), void* context);

// Called once per pass of every modal loop, so that work other threads
// leave for the window thread (the network's events) goes on while a dialog
// holds the game. Null: nothing.
extern void (*modalLoopPump)();
