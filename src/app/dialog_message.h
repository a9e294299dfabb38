#pragma once
// What a dialog procedure of the game hears. The menu layer draws each
// dialog as a window of its own every frame and turns what the player does
// there into these messages, so the procedures keep the shape they have on
// the desktop: one function per dialog that answers its messages, with the
// controls addressed by their ids.

enum class DialogMessage {
    initDialog,  // the dialog was made: fill the controls
    command,     // a button or check box: `id` names the control (1 is OK/Close)
    hScroll,     // a track bar moved
    close,       // the window's close box
    destroy,     // the window goes away
};
