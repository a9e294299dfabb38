// The painter of the game on the recording device: each image is one sprite
// quad with its own texture, text goes through the font it names, the text
// states are set before the text, and the small font's strings share draws.

#include <gtest/gtest.h>

#include "hud_test_assets.h"
#include "hud_test_scene.h"
#include "platform/graphics/recording_render_device.h"
#include "render/hud_images.h"
#include "render/hud_text.h"

namespace {

TEST(DeviceHudPainter, ImagesAreSpriteQuadsOfTheirOwnTexture) {
    RecordingRenderDevice device;
    HudTestAssets assets;
    ASSERT_TRUE(assets.load(device, false));
    DeviceHudPainter painter(assets.objects());
    device.BeginScene();
    device.clearLog();
    painter.beginImages();
    const SpriteRect corner{0, 0, 16, 16};
    painter.drawImage(hudEdge, &corner, nullptr, nullptr, 0, {0, 0}, 0xFFFFFFFF);
    painter.drawImage(hudStick7, nullptr, &hudScalingK, &hudCentreC3, 1.0f, {100, 100}, 0x77FFFFFF);
    painter.endImages();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].state.textures[0], assets.textures[hudEdge].handle);
    EXPECT_EQ(device.draws[1].state.textures[0], assets.textures[hudStick7].handle);
    // Outside Begin and End nothing is drawn.
    painter.drawImage(hudEdge, nullptr, nullptr, nullptr, 0, {0, 0}, 0xFFFFFFFF);
    EXPECT_EQ(device.draws.size(), 2u);
}

TEST(DeviceHudPainter, TextGoesThroughItsFontAfterTheTextStates) {
    RecordingRenderDevice device;
    HudTestAssets assets;
    ASSERT_TRUE(assets.load(device, false));
    DeviceHudPainter painter(assets.objects());
    device.BeginScene();
    device.clearLog();
    painter.beginText();
    const auto states = device.callsOf(DeviceCall::setRenderState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], CallRecord::renderState(D3DRS_ALPHABLENDENABLE, 1));
    EXPECT_EQ(states[1], CallRecord::renderState(D3DRS_AMBIENT, 0xFFFFFFFF));

    // The small font draws whole strings from its strings texture.
    const struct {
        HudFont font;
        const TextureFont& from;
    } fonts[] = {{HudFont::hud, assets.hudFont}, {HudFont::bigHud, assets.bigHudFont}};
    for (const auto& f : fonts) {
        device.clearLog();
        painter.drawText(f.font, 10, 20, 0xFFFF0000, "READY");
        painter.endText();
        ASSERT_FALSE(device.draws.empty());
        const TextureHandle drawnWith = device.draws.back().state.textures[0];
        EXPECT_TRUE(drawnWith == f.from.texture() || drawnWith == f.from.stringTexture());
    }
    device.clearLog();
    painter.drawText(HudFont::wide, 10, 20, 0xFF000000, "Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_FALSE(device.draws.empty());
    EXPECT_NE(device.draws.back().state.textures[0], assets.hudFont.texture());
    // An empty line draws nothing and changes nothing.
    device.clearLog();
    painter.drawText(HudFont::hud, 10, 20, 0xFF000000, "");
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(painter.textWidth(HudFont::hud, "M"), assets.hudFont.glyph('M').advance);
}

TEST(DeviceHudPainter, BusyDisplaysStringsShareDraws) {
    RecordingRenderDevice device;
    HudTestAssets assets;
    ASSERT_TRUE(assets.load(device, false));
    HudTestScene busy{25, 20};
    HudMemory state;
    DeviceHudPainter painter(assets.objects());
    device.BeginScene();
    device.clearLog();
    drawHudText(painter, busy.frame, state);
    size_t draws = 0, quads = 0;
    for (const DrawRecord& draw : device.draws) {
        const TextureHandle texture = draw.state.textures[0];
        if (!(texture == assets.hudFont.texture()) && !(texture == assets.hudFont.stringTexture())) continue;
        ++draws;
        quads += static_cast<size_t>(draw.call.c) / 2;
    }
    // Full vertex buffers (50 quads each), but for the batch the wide line
    // cuts short; a quad for each string, where its glyphs took 5,000.
    ASSERT_GT(quads, 300u);
    EXPECT_LT(quads, 1000u);
    EXPECT_LE(draws, quads / 50 + 3);
    EXPECT_EQ(device.callsOf(DeviceCall::unlockVertexBuffer).size(), device.draws.size()) << "nothing left locked";
}

TEST(DeviceHudPainter, MissingObjectsDrawNothing) {
    RecordingRenderDevice device;
    DeviceHudPainter painter(HudDrawObjects{&device, nullptr, nullptr, nullptr, nullptr, nullptr});
    HudFrame frame;
    HudMemory state;
    device.BeginScene();
    device.clearLog();
    drawHudImages(painter, frame, state);
    drawHudText(painter, frame, state);
    EXPECT_TRUE(device.draws.empty());
}

}  // namespace
