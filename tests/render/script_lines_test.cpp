// Script lines on the recording device: the opaque colour, the two points,
// the states left behind, the overlay line's scale in the main view and in
// View H, and the lines that draw nothing.

#include <gtest/gtest.h>

#include <cmath>

#include "effect_test_scene.h"
#include "render/camera_state.h"
#include "render/script_lines.h"

namespace {

using namespace effect_test;

// Checks the states the device holds once a line call has returned: lighting on, ambient
// 0x000F0F0F and counter-clockwise culling, which differ from the lighting-off, white-ambient,
// no-cull states recorded during the draw itself.
void expectLineStatesRestored(const RecordingRenderDevice& device) {
    const uint32_t* rs = device.state().renderStates;
    EXPECT_EQ(rs[D3DRS_LIGHTING], 1u);
    EXPECT_EQ(rs[D3DRS_AMBIENT], 0x000F0F0Fu);
    EXPECT_EQ(rs[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));
}

// Only the alpha byte is forced to 0xFF and the RGB bytes pass through, e.g. 0x12345678 is drawn
// as 0xFF345678, and an already opaque colour is unchanged.
TEST(ScriptLines, ColourBecomesOpaqueWithItsRgbKept) {
    struct Case {
        uint32_t given, drawn;
    } cases[] = {{0x00000000u, 0xFF000000u}, {0x12345678u, 0xFF345678u}, {0xFFABCDEFu, 0xFFABCDEFu}};
    for (const Case& c : cases) {
        Scene scene;
        const Vec3 from(1, 2, 3), to(4, 5, 6);
        drawLine3d(scene.context, &from, &to, c.given);
        ASSERT_EQ(scene.recording().draws.size(), 1u);
        const DrawRecord& draw = scene.recording().draws[0];
        // A single line-list primitive starting at vertex 0: the two ends written straight from
        // the given points.
        EXPECT_EQ(draw.call, CallRecord::drawPrimitive(D3DPT_LINELIST, 0, 1));
        const std::vector<LineVertex> v = lineVertices(draw);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].color, c.drawn);
        EXPECT_EQ(v[1].color, c.drawn);
        EXPECT_EQ(v[0].x, 1.0f);
        EXPECT_EQ(v[1].z, 6.0f);
        EXPECT_EQ(draw.state.renderStates[D3DRS_LIGHTING], 0u);
        EXPECT_EQ(draw.state.renderStates[D3DRS_AMBIENT], 0xFFFFFFFFu);
        EXPECT_EQ(draw.state.renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
        EXPECT_FALSE(draw.state.textures[0].valid());
        EXPECT_EQ(draw.state.streamStride, 16u);
        expectLineStatesRestored(scene.recording());
    }
}

// View H takes the camera field of view (ccdFieldOfView, 20 here) while any other view type takes
// the main camera's, e.g. 45 degrees gives t = tan(22.5) ≈ 0.414, so the end at x = -1 lies at x/z
// ≈ -0.414.
TEST(ScriptLines, OverlayLineScalesByTheViewsFieldOfView) {
    struct Case {
        int viewType;
        float fieldOfView;  // of the main camera
    } cases[] = {{viewA, 45.0f}, {viewH, 45.0f}, {-1, 90.0f}};
    for (const Case& c : cases) {
        Scene scene;
        cameraState.viewType = c.viewType;
        cameraState.fieldOfView = c.fieldOfView;
        ccdFieldOfView = 20.0f;
        // A view translated by 7 in z makes element 14 tell the camera's view (7) from the
        // identity view (0) used while drawing.
        cameraState.viewMatrix = Mat4::translated(Mat4(), Vec3(0, 0, 7));
        drawOverlayLine(scene.context, -1.0f, -1.0f, 1.0f, 0.5f, 0x00FF00);
        ASSERT_EQ(scene.recording().draws.size(), 1u);
        const DrawRecord& draw = scene.recording().draws[0];
        EXPECT_EQ(draw.state.transforms[D3DTS_VIEW][14], 0.0f) << "drawn with the identity view";
        const std::vector<LineVertex> v = lineVertices(draw);
        const float f = c.viewType == viewH ? 20.0f : c.fieldOfView;
        const float t = std::tan(f * 0.5f * 3.14159265f / 180.0f);
        // The point's direction from the eye: (x t, y t, 1).
        EXPECT_NEAR(v[0].x / v[0].z, -t, 1e-6f);
        EXPECT_NEAR(v[1].y / v[1].z, 0.5f * t, 1e-6f);
        // The points sit at about depth 1, which the perspective test shows maps exactly to the
        // near plane.
        EXPECT_NEAR(v[0].z, 1.0f, 0.002f);
        EXPECT_EQ(v[0].color, 0xFF00FF00u);
        // The camera's view is back.
        EXPECT_EQ(scene.recording().state().transforms[D3DTS_VIEW][14], 7.0f);
        expectLineStatesRestored(scene.recording());
    }
    // The camera and camera field of view are globals shared with later tests, so they are put
    // back to their defaults here.
    cameraState = CameraState();
    ccdFieldOfView = defaultCcdFieldOfView;
}

// Each kind breaks one condition (no vertex buffer, buffer already locked, no open scene, a NaN or
// infinite end, no device), and both line calls must draw nothing.
TEST(ScriptLines, NothingDrawnWithoutBufferLockSceneOrFiniteEnds) {
    const Vec3 a(0, 0, 0), b(1, 1, 1), bad(NAN, 0, 0);
    enum Kind { noBuffer, lockHeld, outsideScene, nonFinite, noDevice };
    for (Kind kind : {noBuffer, lockHeld, outsideScene, nonFinite, noDevice}) {
        Scene scene;
        EffectDrawContext context = scene.context;
        void* held = nullptr;
        if (kind == noBuffer) context.lineVertexBuffer = VertexBufferHandle{};
        if (kind == lockHeld) scene.device->Lock(context.lineVertexBuffer, 0, 0, &held, 0);
        if (kind == outsideScene) scene.device->EndScene();
        if (kind == noDevice) context.device = nullptr;
        drawLine3d(context, &a, kind == nonFinite ? &bad : &b, 0xFFFFFF);
        drawOverlayLine(context, 0, 0, kind == nonFinite ? INFINITY : 1.0f, 1, 0xFFFFFF);
        EXPECT_TRUE(scene.recording().draws.empty()) << "kind " << kind;
        // Releases the lock taken above so the buffer is not left locked when the Scene ends.
        if (kind == lockHeld) scene.device->Unlock(context.lineVertexBuffer);
    }
}

}  // namespace
