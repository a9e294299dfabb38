// The effect billboards drawn through the effect volume: the benchmark scene
// (full pools, impacts alternating meshes, bullets) read back from the OpenGL
// device is the very picture the meshes' own textures give, with and without
// the scene's fog; and the frame switches textures a handful of times
// instead of once per impact.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell/app_shell.h"
#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"
#include "platform/view_window.h"
#include "platform/graphics/recording_render_device.h"
#include "render/effect_bench_scene.h"

namespace {

constexpr int W = 640, H = 480;
const std::string resources = QV_FIXTURES "/../../Resources";

struct EffectsWindow {
    RecordingErrorBox errorBox;
    FakeClock clock;
    AppShell app{errorBox, clock};
    EffectBenchScene scene;
    bool ready = false;
    EffectsWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ready = openViewWindow(app, W, H) && scene.load(*app.device, resources);
    }
    ~EffectsWindow() {
        scene.release();
        app.closeMainWindow();
    }
};

std::vector<uint8_t> readBack(RenderDevice& device) {
    std::vector<uint8_t> bgrx;
    SurfaceHandle surface;
    D3DLOCKED_RECT locked;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return bgrx;
    if (device.LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
        bgrx.assign(locked.bits, locked.bits + static_cast<size_t>(locked.pitch) * H);
        device.UnlockRect(surface);
    }
    device.ReleaseSurface(surface);
    return bgrx;
}

// The frame drawing's fog: per-vertex linear range fog.
void setSceneFog(RenderDevice& device) {
    device.SetRenderState(D3DRS_RANGEFOGENABLE, 1);
    device.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device.SetRenderState(D3DRS_FOGCOLOR, 0xFF6080A0);
    device.SetRenderState(D3DRS_FOGSTART, renderStateFloat(20.0f));
    device.SetRenderState(D3DRS_FOGEND, renderStateFloat(30.0f));
    device.SetRenderState(D3DRS_FOGENABLE, 1);
}

struct SceneCase {
    const char* name;
    int bullets;
    bool fog;
    bool pointFilter;  // else the game's linear filtering
};

class EffectVolumePicture : public testing::TestWithParam<SceneCase> {};

TEST_P(EffectVolumePicture, IsThePictureOfTheMeshesOwnTextures) {
    // A window of the test's own, closed when it ends.
    EffectsWindow window;
    ASSERT_TRUE(window.ready);
    RenderDevice& device = *window.app.device;
    EffectBenchScene& scene = window.scene;
    scene.stage(GetParam().bullets);
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    if (GetParam().fog) setSceneFog(device);
    if (GetParam().pointFilter) {
        device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    }

    scene.context.volume = nullptr;
    scene.draw();
    const std::vector<uint8_t> own = readBack(device);
    scene.context.volume = &scene.volume;
    scene.draw();
    const std::vector<uint8_t> volume = readBack(device);

    ASSERT_EQ(own.size(), static_cast<size_t>(W) * H * 4);
    size_t drawn = 0;
    for (size_t i = 0; i < own.size(); i += 4) drawn += own[i] != 0x80 || own[i + 1] != 0x80 || own[i + 2] != 0x80;
    EXPECT_GT(drawn, static_cast<size_t>(W) * H / 10) << "the billboards cover much of the view";
    size_t differing = 0;
    for (size_t i = 0; i < own.size(); ++i) differing += own[i] != volume[i];
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(BenchmarkScene, EffectVolumePicture,
                         testing::Values(SceneCase{"Bullets50", 50, false, false},
                                         SceneCase{"Bullets500", 500, false, false},
                                         SceneCase{"Bullets50Fogged", 50, true, false},
                                         SceneCase{"Bullets50PointFiltered", 50, false, true}),
                         [](const testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

TEST(EffectVolume, ImpactsAlternatingMeshesSwitchNoTexture) {
    RecordingRenderDevice device(W, H);
    EffectBenchScene scene;
    ASSERT_TRUE(scene.load(device, resources));
    ASSERT_TRUE(scene.volume.made());
    scene.stage(50);
    device.BeginScene();
    device.clearLog();
    drawEffects(scene.context, scene.dust, scene.splashes, scene.impacts, scene.shots);
    const size_t switches = device.callsOf(DeviceCall::setTexture).size();
    device.EndScene();
    // One bind of the volume (a subset without an image would add its own).
    EXPECT_LE(switches, 2u);
    EXPECT_GT(device.callsOf(DeviceCall::drawIndexedPrimitive).size(), 5000u) << "every billboard drawn";
    scene.release();
}

}  // namespace
