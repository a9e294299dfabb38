// Read-back on a real OpenGL context (SDL's offscreen driver): drawn the way
// the game draws them (counter-clockwise faces culled), the sky seen from
// inside covers every pixel, and the billboards and markers seen along +z
// are drawn, while from behind they are culled.

#include <gtest/gtest.h>

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <string>
#include <vector>

#include "media_paths.h"
#include "mesh_view.h"

namespace {

const int side = 96;

class OffscreenContext : public ::testing::Test {
protected:
    static SDL_Window* window;
    static SDL_GLContext context;

    static void SetUpTestSuite() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("media", 0, 0, side, side, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window != nullptr) context = SDL_GL_CreateContext(window);
    }
    // The context stays until the process ends: closing it unloads the
    // driver, whose remaining allocations the leak checker would then
    // report without a module to name.
    void SetUp() override {
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window, context);
        glViewport(0, 0, side, side);
    }

    // Draws the mesh in solid white on black from eye toward at, and counts
    // the white pixels.
    static int whitePixels(const std::string& file, const float eye[3], const float at[3], float fov,
                           bool cullClockwise = false) {
        GlMesh mesh;
        std::string error;
        EXPECT_TRUE(loadGlMesh(std::string(QV_SOURCE_DIR) + "/Resources", file, mesh, error)) << error;
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float up[3] = {0, 1, 0};
        DrawOptions options;
        options.solidWhite = true;
        options.cullClockwiseInstead = cullClockwise;
        drawGlMesh(mesh, identityMatrix(), lookAtLeftHanded(eye, at, up), perspectiveLeftHanded(fov, 1, 1, 1000),
                   options);
        std::vector<unsigned char> pixels(size_t(side) * side * 4);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        releaseGlMesh(mesh);
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            if (pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200) ++count;
        }
        return count;
    }
};

SDL_Window* OffscreenContext::window = nullptr;
SDL_GLContext OffscreenContext::context = nullptr;

}  // namespace

TEST_F(OffscreenContext, SkySeenFromInsideCoversEveryPixel) {
    const float eye[3] = {0, 0, 0};
    const float looks[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0.6f, 0.7f, 0.3f}, {0.2f, -0.9f, 0.1f}};
    for (const auto& at : looks) {
        EXPECT_EQ(whitePixels("SkyBox.X", eye, at, 1.5f), side * side) << at[0] << " " << at[1] << " " << at[2];
    }
    // Culling the other way round leaves nothing: every face looks inward.
    EXPECT_EQ(whitePixels("SkyBox.X", eye, looks[0], 1.5f, true), 0);
}

class BillboardReadBack : public OffscreenContext, public ::testing::WithParamInterface<const char*> {};

TEST_P(BillboardReadBack, DrawnSeenAlongPlusZCulledFromBehind) {
    const float front[3] = {0, 0, -3}, back[3] = {0, 0, 3}, centre[3] = {0, 0, 0};
    EXPECT_GT(whitePixels(GetParam(), front, centre, 0.8f), side * side / 20);
    EXPECT_EQ(whitePixels(GetParam(), back, centre, 0.8f), 0);
    EXPECT_EQ(whitePixels(GetParam(), front, centre, 0.8f, true), 0);
}

INSTANTIATE_TEST_SUITE_P(Resources, BillboardReadBack,
                         ::testing::Values("Dust.X", "Splash.X", "JetEffect.X", "Explosion.X", "Explosion2.X",
                                           "Bullet.X", "user.X", "userArm.X"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });
