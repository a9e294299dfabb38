// The game's frame on the recording device: its steps in order, the paused,
// stopped and failed-scene frames, the small camera's image and a device
// reset, all with the game's own media ("Land.x", "Basic.txt").

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "harness/game_start_harness.h"
#include "physics/world.h"
#include "platform/graphics/recording_render_device.h"
#include "render/scene_assets.h"
#include "render/camera_state.h"
#include "render/frame_drawing.h"
#include "script/script_console.h"

namespace {

class DrawTest : public GameStartHarness {
protected:
    void SetUp() override {
        GameStartHarness::SetUp();
        makeApp();
        app->replacementDevice = &recording;
        ASSERT_EQ(start(), S_OK) << errorBox.lastText;
        recording.clearLog();
        // The water's sway counts on from whatever drew before in this program.
        waterTick = 0;
    }
    // The index of the first call at or after `from` that matches, or -1.
    int find(int from, const std::function<bool(const CallRecord&)>& match) const {
        for (int i = from < 0 ? 0 : from; i < static_cast<int>(recording.calls.size()); ++i) {
            if (match(recording.calls[i])) return i;
        }
        return -1;
    }
    // The index of the first draw at or after `from` that matches, or -1.
    int findDraw(int from, const std::function<bool(const DrawRecord&)>& match) const {
        for (int i = from < 0 ? 0 : from; i < static_cast<int>(recording.draws.size()); ++i) {
            if (match(recording.draws[i])) return i;
        }
        return -1;
    }
    static bool is(const CallRecord& c, DeviceCall call) { return c.call == call && c.result == S_OK; }

    RecordingRenderDevice recording{640, 480};
};

TEST_F(DrawTest, FrameRunsItsStepsInOrder) {
    // The water's sway counts every frame the program draws, in any earlier
    // test too: this frame adds one.
    const int waterTickBefore = waterTick;
    ASSERT_EQ(app->drawFrame(), S_OK);
    const auto& calls = recording.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), CallRecord::clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f));
    const int dither = find(1, [](const CallRecord& c) { return c == CallRecord::renderState(D3DRS_DITHERENABLE, 1); });
    const int begin = find(dither, [](const CallRecord& c) { return is(c, DeviceCall::beginScene); });
    const int cameraViewport = find(begin, [](const CallRecord& c) {
        return is(c, DeviceCall::setViewport) && c.a == 640 - 489 && c.b == 480 - 71 && c.c == 64;
    });
    // The small camera's background is the fog colour (200, 230, 255).
    const int cameraClear = find(cameraViewport, [](const CallRecord& c) {
        return is(c, DeviceCall::clear) && c.b == 0xFFC8E6FF;
    });
    const int lock = find(cameraClear, [](const CallRecord& c) { return is(c, DeviceCall::lockRect); });
    const int unlock = find(lock, [](const CallRecord& c) { return is(c, DeviceCall::unlockRect); });
    const int fullViewport = find(unlock, [](const CallRecord& c) {
        return is(c, DeviceCall::setViewport) && c.a == 0 && c.c == 640 && c.d == 480;
    });
    EXPECT_TRUE(dither > 0 && begin > dither && cameraViewport > begin && cameraClear > cameraViewport &&
                lock > cameraClear && unlock > lock && fullViewport > unlock)
        << dither << " " << begin << " " << cameraViewport << " " << cameraClear << " " << lock << " " << unlock
        << " " << fullViewport;
    EXPECT_TRUE(is(calls.back(), DeviceCall::endScene));

    // The draws: sky without depth, the chips (fogged, opaque), the land
    // (alpha-tested), the water (both faces, no depth writes), then the
    // small camera's own picture.
    const auto fullView = [](const DrawRecord& d) { return d.state.viewport.width == 640u; };
    const int sky = findDraw(0, [&](const DrawRecord& d) { return fullView(d) && d.state.renderStates[D3DRS_ZENABLE] == 0; });
    const int chip = findDraw(sky + 1, [&](const DrawRecord& d) {
        return fullView(d) && d.state.renderStates[D3DRS_FOGENABLE] == 1 &&
               d.state.renderStates[D3DRS_ALPHATESTENABLE] == 0 && d.state.renderStates[D3DRS_ALPHABLENDENABLE] == 0;
    });
    const int land = findDraw(chip + 1, [&](const DrawRecord& d) {
        return fullView(d) && d.state.renderStates[D3DRS_ALPHATESTENABLE] == 1;
    });
    const int water = findDraw(land + 1, [&](const DrawRecord& d) {
        return fullView(d) && d.state.renderStates[D3DRS_CULLMODE] == D3DCULL_NONE &&
               d.state.renderStates[D3DRS_ZWRITEENABLE] == 0;
    });
    const int small = findDraw(water + 1, [](const DrawRecord& d) { return d.state.viewport.width == 64u; });
    EXPECT_TRUE(sky == 0 && chip > sky && land > chip && water > land && small > water)
        << sky << " " << chip << " " << land << " " << water << " " << small;
    EXPECT_EQ(waterTick, waterTickBefore + 1);
    EXPECT_FALSE(cameraState.cameraPending);
}

TEST_F(DrawTest, StoppedWorldGivesAClearedEmptyFrame) {
    physicsWorld->stopped = 1;
    ASSERT_EQ(app->drawFrame(), S_OK);
    EXPECT_EQ(recording.calls,
              (std::vector<CallRecord>{CallRecord::clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f)}));
    physicsWorld->stopped = 0;
}

TEST_F(DrawTest, FailedSceneSkipsTheSceneButEndsIt) {
    ASSERT_EQ(recording.BeginScene(), S_OK);  // a scene left open: the frame's own cannot begin
    recording.clearLog();
    waterTick = 0;
    ASSERT_EQ(app->drawFrame(), S_OK);
    // Only the heads-up display draws: no mesh of the scene.
    for (const DrawRecord& draw : recording.draws) {
        for (int slot = 0; slot < meshSlotCount; ++slot) {
            const MeshAsset* mesh = meshForSlot(slot);
            if (mesh != nullptr && slot != meshCompus) {
                EXPECT_NE(draw.state.streamSource, mesh->vertexBuffer) << slot;
            }
        }
    }
    EXPECT_EQ(recording.callsOf(DeviceCall::beginScene).size(), 1u);
    EXPECT_EQ(recording.callsOf(DeviceCall::beginScene)[0].result, D3DERR_INVALIDCALL);
    EXPECT_TRUE(is(recording.calls.back(), DeviceCall::endScene));
    EXPECT_EQ(waterTick, 0);
}

TEST_F(DrawTest, PausedWorldKeepsTheModelScriptsLines) {
    std::strcpy(modelConsole.outputLines[0], "kept");
    physicsWorld->paused = 1;
    app->drawFrame();
    EXPECT_STREQ(modelConsole.outputLines[0], "kept");
    // Running again, the lines are emptied and "Basic.txt"'s script writes
    // its own.
    physicsWorld->paused = 0;
    app->drawFrame();
    EXPECT_STRNE(modelConsole.outputLines[0], "kept");
}

TEST_F(DrawTest, SmallCameraImageFollowsTheRuleAndTheMeters) {
    // The recording device paints only clears: the image is the fog colour.
    const int fog = (200 >> 3) << 10 | (230 >> 3) << 5 | (255 >> 3);
    regulationFlags.ccd = 1;
    app->drawFrame();
    EXPECT_EQ(ccdImage.samples[0], fog);
    EXPECT_EQ(ccdImage.samples[63 * 64 + 63], fog);
    regulationFlags.ccd = 0;
    app->drawFrame();
    for (int sample : ccdImage.samples) ASSERT_EQ(sample, 0);
}

TEST_F(DrawTest, DeviceResetIsAccepted) {
    // Slots 7 and 4 around the reset: nothing of the default pool may live.
    EXPECT_EQ(app->resetDevice(), S_OK);
    recording.clearLog();
    ASSERT_EQ(app->drawFrame(), S_OK);
    EXPECT_FALSE(recording.draws.empty());
}

}  // namespace
