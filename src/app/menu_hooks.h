#pragma once
// What the menus and their requests ask of parts the application gets from
// elsewhere: the log (stopping it, its frame count, its requests and its two
// file requests), the land loader of the drawing, the Network dialog, the
// statistics notices of the network play, and the log's copy of the model
// text. GameApp connects them at start-up; an empty slot does nothing, and
// a question it cannot answer reads as nothing there (no recorded frames).

#include <cstddef>

#include "common/result_code.h"

class GameApp;
class RenderDevice;

struct MenuHooks {
    // The log stops: a recording keeps the frames recorded so far; the log
    // is idle afterwards.
    void (*stopLog)() = nullptr;
    // When recording, the recorded frame count := the current position;
    // returns the recorded frame count.
    int (*settleLogFrameCount)() = nullptr;
    // The Log menu's Record (1), Stop (2) and Play (3), for the next frame.
    void (*requestLog)(int request) = nullptr;
    // The recorded frames are forgotten (count and position 0).
    void (*discardLog)() = nullptr;
    // The Save Log request (the last of the menu requests of a frame): its
    // dialog, in the request bracket. Its result ends the update when it is
    // not 0.
    HRESULT (*processSaveLogRequest)(GameApp& app) = nullptr;
    // Loads the land mesh and its collision form; 0 or E_FAIL. A failed load
    // keeps the land there was.
    HRESULT (*loadLand)(RenderDevice* device, const char* path) = nullptr;
    // Hands a command (1002 Tab, 1052 Enter) to the Network dialog when it
    // exists; 1052 only while its chat line has the keyboard.
    void (*networkDialogCommand)(int command) = nullptr;
    // The inits counter's statistics notice to the other players.
    void (*noticeInits)() = nullptr;
    // A model was opened from these bytes (the log keeps the model's text).
    void (*keepModelText)(const char* text, size_t size) = nullptr;
};

extern MenuHooks menuHooks;
