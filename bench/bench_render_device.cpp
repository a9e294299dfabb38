// A frame of the OpenGL render device at 640 × 480 on Mesa's software
// renderer (SDL's offscreen video): 600 lit, textured, fogged 12-triangle
// cubes, each its own draw; 2,000 blended quads, each its own draw; and a
// 20,000-triangle ground grid in one draw. Each iteration waits for the
// picture to be finished. The same frame in plain OpenGL calls is the
// baseline, measured in the same run.

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/shell/app_shell.h"
#include "platform/view_window.h"
#include "platform/graphics/render_device_core.h"
#include "render/cube_grid_scene.h"

namespace {

// The camera position both benchmarks share: the device frame takes it as its eye, and the
// baseline builds its look-at view from it toward the origin, with +Y up.
const Vec3 eye{0.0f, 55.0f, -95.0f};

// The window and the scene for one benchmark; part 0 is the whole frame,
// 1 the cubes, 2 the quads, 3 the ground grid alone (the ground is always
// there, at 2 triangles when it is not measured).
struct Bench {
    RecordingErrorBox errorBox;
    FakeClock clock;
    // Declared after errorBox and clock because it is built from references to them; members are
    // initialized in declaration order, so moving it above them would hand it unbuilt objects.
    AppShell app{errorBox, clock};
    CubeGridScene scene;

    bool open(int part) {
        // The last argument 0 keeps any SDL_VIDEODRIVER already set in the environment, so another
        // driver can still be chosen from outside.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!openViewWindow(app, 640, 480)) return false;
        // Parts 0 and 1 get 25 × 24 = 600 cubes; every other part gets an empty 0 × 0 grid.
        scene.cubeColumns = part == 0 || part == 1 ? 25 : 0;
        scene.cubeRows = part == 0 || part == 1 ? 24 : 0;
        scene.quadCount = part == 0 || part == 2 ? 2000 : 0;
        // At 100 cells a side the ground is 100 × 100 × 2 = 20,000 triangles; at 1 cell it is 2.
        scene.gridCells = part == 0 || part == 3 ? 100 : 1;
        return createCubeGridScene(*app.device, scene);
    }
    // This runs on the skip paths too. The scene is released only while a device exists, and the
    // window is closed after it.
    ~Bench() {
        if (app.device) releaseCubeGridScene(*app.device, scene);
        app.closeMainWindow();
    }
};

void BM_RenderDeviceFrame(benchmark::State& state) {
    Bench bench;
    if (!bench.open(static_cast<int>(state.range(0)))) {
        state.SkipWithError("no OpenGL window or scene");
        return;
    }
    float turn = 0.0f;
    for (auto _ : state) {
        drawCubeGridFrame(*bench.app.device, bench.scene, eye, turn);
        // Waiting here makes the time cover the finished picture, not just the queuing of
        // commands.
        glFinish();
        turn += 0.01f;
    }
    const CubeGridScene& s = bench.scene;
    // One ground draw, one per cube and one per quad; for part 0 that is 1 + 600 + 2,000 = 2,601.
    state.counters["draws"] = benchmark::Counter(1 + s.cubeColumns * s.cubeRows + s.quadCount);
}
BENCHMARK(BM_RenderDeviceFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The baseline: the same frame in plain OpenGL 2.1 calls (the same client
// arrays, states set once, one matrix load per cube), without the device.
void BM_PlainGlFrame(benchmark::State& state) {
    Bench bench;
    if (!bench.open(static_cast<int>(state.range(0)))) {
        state.SkipWithError("no OpenGL window or scene");
        return;
    }
    // The buffers and texture are read back from the device, so the baseline draws exactly the
    // bytes the device was given.
    const auto& core = static_cast<const RenderDeviceCore&>(*bench.app.device);
    const CubeGridScene& s = bench.scene;
    const uint8_t* cube = core.vertexBytes(s.cubeVertices)->data();
    const uint8_t* cubeIndices = core.indexBytes(s.cubeIndices)->data();
    const uint8_t* ground = core.vertexBytes(s.groundVertices)->data();
    const uint8_t* groundIndices = core.indexBytes(s.groundIndices)->data();
    // With no quads this stays null, and the blended pass below is skipped.
    const uint8_t* quads = s.quadCount > 0 ? core.vertexBytes(s.quadVertices)->data() : nullptr;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture is uploaded once, outside the timed loop.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 core.textureImage(s.checks)->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    Mat4 view;
    Mat4 projection;
    const Vec3 at{0, 0, 0};
    const Vec3 up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 45.0f * degreesToRadians, 640.0f / 480.0f, 1.0f, s.farPlane);
    Mat4 fix;
    // Maps the Direct3D depth range to OpenGL's: the product's clip depth becomes 2z − w. A point
    // on the near plane (z = 0) lands at −w, and one on the far plane (z = w) lands at +w.
    fix.m[10] = 2.0f;
    fix.m[14] = -1.0f;
    const Mat4 glProjection = projection * fix;
    // Centers the grid: with 25 columns, halfX is 12 spacings, so the columns run from −12 to +12
    // spacings.
    const float halfX = cube_grid_scene::spacing * static_cast<float>(s.cubeColumns - 1) * 0.5f;
    const float halfZ = cube_grid_scene::spacing * static_cast<float>(s.cubeRows - 1) * 0.5f;
    float turn = 0.0f;
    for (auto _ : state) {
        glViewport(0, 0, 640, 480);
        glClearColor(0.5f, 0.6f, 0.7f, 1.0f);
        // glClear obeys the depth mask, so depth writes must be on before it or the depth buffer
        // would keep the last frame.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, s.fogStart);
        glFogf(GL_FOG_END, s.fogEnd);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glProjection.m);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.m);
        // A w of 0 makes a directional light. Its direction is taken through the current
        // modelview, so it is set after the view is loaded to stay fixed in world space.
        const float toLight[4] = {-0.4f, 1.0f, -0.6f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, toLight);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        // Each vertex is 32 bytes: the position at 0, the normal at 12 and the texture coordinates
        // at 24.
        glVertexPointer(3, GL_FLOAT, 32, ground);
        glNormalPointer(GL_FLOAT, 32, ground + 12);
        glTexCoordPointer(2, GL_FLOAT, 32, ground + 24);
        glDrawElements(GL_TRIANGLES, s.gridCells * s.gridCells * 6, GL_UNSIGNED_SHORT, groundIndices);
        glVertexPointer(3, GL_FLOAT, 32, cube);
        glNormalPointer(GL_FLOAT, 32, cube + 12);
        glTexCoordPointer(2, GL_FLOAT, 32, cube + 24);
        for (int k = 0; k < s.cubeRows; ++k) {
            for (int i = 0; i < s.cubeColumns; ++i) {
                // Each cube gets its own phase (i·7 + k·3)·0.1 on top of turn, which grows by 0.01
                // every frame.
                const float angle = turn + static_cast<float>(i * 7 + k * 3) * 0.1f;
                Mat4 place = Mat4::rotatedY(Mat4::identity(), angle);
                place = Mat4::translated(place, Vec3{static_cast<float>(i) * cube_grid_scene::spacing - halfX, 0.0f,
                                                     static_cast<float>(k) * cube_grid_scene::spacing - halfZ});
                // Row-vector order: the cube's own placement first, then the view.
                const Mat4 modelView = place * view;
                glLoadMatrixf(modelView.m);
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, cubeIndices);
            }
        }
        if (quads) {
            glLoadMatrixf(view.m);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_LIGHTING);
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Quads still test against depth but do not write it, so overlapping blended quads all
            // show.
            glDepthMask(GL_FALSE);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            // Each vertex is 16 bytes: the position, then the 4 color bytes at 12, read in BGRA
            // order.
            glVertexPointer(3, GL_FLOAT, 16, quads);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 16, quads + 12);
            // One draw per quad, four vertices each, to match the device's per-quad draws.
            for (int q = 0; q < s.quadCount; ++q) glDrawArrays(GL_TRIANGLE_FAN, q * 4, 4);
            // Blending, depth writes and the color array are restored so the next iteration starts
            // from the same state.
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glDisableClientState(GL_COLOR_ARRAY);
        }
        glFinish();
        turn += 0.01f;
    }
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_PlainGlFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
