// Shadows and overlay lines on the OpenGL device, read back: the shadow's
// blend over a known colour, and View H's overlay line running from corner
// to corner of the square its field of view spans.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effect_test_scene.h"
#include "platform/graphics/gl_render_device.h"
#include "platform/gl_test_window.h"
#include "render/camera_state.h"
#include "render/chip_shadows.h"
#include "render/script_lines.h"
#include "render/view_matrices.h"

namespace {

using namespace effect_test;

constexpr int W = GlTestWindow::width;
constexpr int H = GlTestWindow::height;
constexpr float aspect = static_cast<float>(W) / static_cast<float>(H);

struct Picture {
    std::vector<uint8_t> bgrx;
    int red(int x, int y) const { return bgrx[(y * W + x) * 4 + 2]; }
    int green(int x, int y) const { return bgrx[(y * W + x) * 4 + 1]; }
};

Picture readBack(RenderDevice& device) {
    Picture picture;
    SurfaceHandle surface;
    D3DLOCKED_RECT locked;
    if (failed(device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) return picture;
    if (!failed(device.LockRect(surface, &locked, D3DLOCK_READONLY))) {
        picture.bgrx.assign(locked.bits, locked.bits + static_cast<size_t>(locked.pitch) * H);
        device.UnlockRect(surface);
    }
    device.ReleaseSurface(surface);
    return picture;
}

void setCamera(RenderDevice& device, const Vec3& eye, const Vec3& at, const Vec3& up, float fovDegrees) {
    Mat4 view(false), projection(false);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, fovDegrees * degreesToRadians, aspect, 1.0f, 100.0f);
    const Mat4 identity;
    device.SetTransform(D3DTS_WORLD, identity.m);
    device.SetTransform(D3DTS_VIEW, view.m);
    device.SetTransform(D3DTS_PROJECTION, projection.m);
    cameraState.viewMatrix = view;
}

TEST(EffectsReadBack, ShadowBlends136Of0x11OverTheGround) {
    AppShell* window = GlTestWindow::get();
    ASSERT_NE(window, nullptr);
    GlRenderDevice device(W, H);
    {
        Scene scene(&device);
        // Land and chip under water: only the land shadow is drawn.
        scene.setLand(-1.0f);
        Chip* chip = scene.addChip(ChipShape::panel, Vec3(0.0f, -1.0f, 0.0f), 2.0f, 0.1f, 2.0f);
        device.EndScene();
        ASSERT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0), S_OK);
        ASSERT_EQ(device.BeginScene(), S_OK);
        setCamera(device, Vec3(0.0f, 9.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 45.0f);
        // The blend factors the device objects set once for the whole run.
        device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        drawChipShadow(scene.context, *chip);
        device.EndScene();
        const Picture picture = readBack(device);
        ASSERT_FALSE(picture.bgrx.empty());
        // 0x11 × 136/255 + 255 × 119/255 = 128.
        EXPECT_NEAR(picture.red(W / 2, H / 2), 128, 2);
        EXPECT_NEAR(picture.green(W / 2 + 5, H / 2 - 5), 128, 2);
        EXPECT_EQ(picture.red(3, 3), 255) << "no shadow beyond the panel";
    }
}

TEST(EffectsReadBack, ViewHOverlayLineReachesBothCorners) {
    AppShell* window = GlTestWindow::get();
    ASSERT_NE(window, nullptr);
    GlRenderDevice device(W, H);
    {
        Scene scene(&device);
        device.EndScene();
        ASSERT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        ASSERT_EQ(device.BeginScene(), S_OK);
        cameraState.viewType = viewH;
        cameraState.fieldOfView = 45.0f;  // not the one View H uses
        setCamera(device, Vec3(0, 0, -5), Vec3(0, 0, 0), Vec3(0, 1, 0), ccdFieldOfView);
        drawOverlayLine(scene.context, -1.0f, -1.0f, 1.0f, 1.0f, 0x00FF00);
        device.EndScene();
        cameraState = CameraState();
        const Picture picture = readBack(device);
        ASSERT_FALSE(picture.bgrx.empty());
        // x = ±1 lies at ±height/2 from the centre: the ends are the bottom
        // left and top right corners of the middle square.
        auto litNear = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px >= 0 && px < W && py >= 0 && py < H && picture.green(px, py) > 200) return true;
                }
            return false;
        };
        const int left = W / 2 - H / 2;
        const int right = W / 2 + H / 2;
        EXPECT_TRUE(litNear(left, H - 1)) << "bottom end";
        EXPECT_TRUE(litNear(right - 1, 0)) << "top end";
        EXPECT_TRUE(litNear(W / 2, H / 2)) << "middle";
        EXPECT_FALSE(litNear(left - 4, H - 1)) << "it stops at the bottom edge";
        EXPECT_FALSE(litNear(W / 2, H / 2 - 10)) << "a single diagonal";
    }
}

}  // namespace
