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
