// The kept picture on a real OpenGL context (SDL's offscreen driver): what
// the copy keeps is what a still paint shows, the right way up, whatever
// the scene left in the context's state.

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <gtest/gtest.h>

#include <array>

#include "platform/shell/kept_picture.h"
#include "platform/slot_recorder.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

Pixel readPixel(int x, int y) {
    Pixel p{};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(KeptPictureTest, AStillPaintShowsTheCopiedViewTheRightWayUp) {
    RecordingErrorBox errorBox;
    FakeClock clock;
    SlotRecorder app(errorBox, clock);
    ASSERT_EQ(app.launch(), S_OK) << errorBox.lastText;
    const int w = app.backBufferWidth;
    const int h = app.backBufferHeight;
    glViewport(0, 0, w, h);

    KeptPicture picture;
    EXPECT_FALSE(showKeptPicture(picture));  // nothing kept yet

    // Lower-left quadrant red, the rest green.
    clearTo(0, 1, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w / 2, h / 2);
    clearTo(1, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    keepPicture(picture, w, h);

    // The scene's state would otherwise tint or hide the picture.
    clearTo(0, 0, 1);
    glEnable(GL_FOG);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(showKeptPicture(picture));
    EXPECT_EQ(readPixel(5, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(w - 5, h - 5), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(w - 5, 5), (Pixel{0, 255, 0, 255}));
    // And the state is the scene's again.
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    releaseKeptPicture(picture);
    EXPECT_FALSE(showKeptPicture(picture));
    app.closeMainWindow();
}

}  // namespace
