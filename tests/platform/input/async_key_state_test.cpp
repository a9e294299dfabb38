// The keys asked about outside the action map.

#include <gtest/gtest.h>

#include "platform/input/async_key_state.h"
#include "platform/sdl_test_events.h"

namespace {

TEST(AsyncKeyState, APressTheLoopNotedLongAgoIsNotEscHeldNow) {
    // The connect wait asks whether Esc is down: an Esc pressed and let go in
    // the game some time before must not end the next wait at once.
    resetAsyncKeyState();
    noteAsyncKeyEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    noteAsyncKeyEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
    EXPECT_NE(asyncKeyState(vkEscape), 0) << "the loop's frames still see the press once";
    EXPECT_FALSE(escapeDownNow());
    resetAsyncKeyState();
}

}  // namespace
