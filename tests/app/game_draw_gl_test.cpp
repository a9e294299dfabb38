// The small camera's picture on the real OpenGL device (offscreen): the sky
// behind everything, and a red ball in front of the core read back red.

#include <gtest/gtest.h>

#include "harness/game_start_harness.h"
#include "model/chip_factory.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "render/frame_drawing.h"

namespace {

int red(int sample) { return (sample >> 10) & 31; }
int green(int sample) { return (sample >> 5) & 31; }
int blue(int sample) { return sample & 31; }

class DrawGlTest : public GameStartHarness {};

TEST_F(DrawGlTest, SmallCameraSeesTheSkyAndABallInItsOwnColour) {
    ASSERT_EQ(start(), S_OK) << errorBox.lastText;
    ASSERT_GT(app->backBufferWidth, 489);
    const Chip& core = *chipTable[0];
    // A red ball three units ahead of the small camera (along the core's -z),
    // and the view level with the horizon.
    Chip* ball = physicsWorld->addObject(3, 0, 0.8f, 0.8f, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(ball, nullptr);
    ball->position = core.position + transformVector(Vec3{0.0f, 0.0f, -1.0f}, core.orientation) * 3.0f;
    ball->color = static_cast<float>(0xFF0000);
    ball->updateDerivedState();
    regulationFlags.ccd = 1;
    ASSERT_EQ(app->drawFrame(), S_OK);
    const int centre = ccdImage.samples[32 * 64 + 32];
    EXPECT_GT(red(centre), 2 * green(centre) + 2) << centre;
    EXPECT_GT(red(centre), 2 * blue(centre) + 2) << centre;
    // The top row is sky: blue above red, nothing dark.
    const int top = ccdImage.samples[32 * 64 + 0];
    EXPECT_GT(blue(top), red(top)) << top;
    EXPECT_GT(blue(top), 15) << top;
}

}  // namespace
