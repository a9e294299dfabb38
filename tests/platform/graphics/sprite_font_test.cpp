// The sprite and the fonts on the recording device: where their quads land,
// which states they draw with, and that they leave the device's states as
// they found them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/image_texture.h"
#include "platform/graphics/recording_render_device.h"
#include "platform/graphics/sprite.h"
#include "platform/graphics/texture_font.h"
#include "platform/graphics/wide_text_font.h"

namespace {

const ScreenVertex* screenVertices(const DrawRecord& draw) {
    // Views the draw's copied vertex bytes as screen-space vertices; valid only for draws made
    // with screen vertices.
    return reinterpret_cast<const ScreenVertex*>(draw.vertices.data());
}

// Integer division drops any partial trailing vertex.
size_t screenVertexCount(const DrawRecord& draw) { return draw.vertices.size() / sizeof(ScreenVertex); }

// A frame's states before the sprite runs: not what the sprite draws with.
void setFrameStates(RenderDevice& device) {
    // Each value differs from what the sprite and fonts draw with: depth on, blending off,
    // lighting and fog on, stage 0 SELECTARG1 and the mesh format. A restore that leaves one of
    // them changed shows up in the before and after comparison.
    device.SetRenderState(D3DRS_ZENABLE, 1);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetRenderState(D3DRS_FOGENABLE, 1);
    device.SetRenderState(D3DRS_AMBIENT, 0x000F0F0F);
    device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetVertexShader(fvfMesh);
}

// Built in a fixed order: textures, sprite, frame states, an open scene and finally an empty log.
// So draws and calls hold only what a test does after construction.
struct SpriteBench {
    RecordingRenderDevice device;
    Sprite sprite;
    ImageTexture quarters, needle;
    SpriteBench() {
        EXPECT_EQ(createTextureFromFile(device, QV_FIXTURES "/images/quarters.png", &quarters), 0);
        EXPECT_EQ(createTextureFromFile(device, QV_FIXTURES "/images/needle.png", &needle), 0);
        EXPECT_EQ(sprite.create(&device), 0);
        setFrameStates(device);
        device.BeginScene();
        device.clearLog();
    }
};

TEST(Sprite, DrawsBlendedWithoutDepthLightingOrFogAndLeavesStatesAsFound) {
    SpriteBench bench;
    const DeviceState before = bench.device.state();
    ASSERT_EQ(bench.sprite.Begin(), 0);
    const SpriteVector at{100, 50};
    ASSERT_EQ(bench.sprite.Draw(bench.quarters, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF), 0);
    ASSERT_EQ(bench.sprite.End(), 0);
    EXPECT_TRUE(bench.device.state() == before);
    ASSERT_EQ(bench.device.draws.size(), 1u);
    // The state recorded at the draw, not the device's current state, which End has already
    // restored.
    const DeviceState& s = bench.device.draws[0].state;
    EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s.renderStates[D3DRS_SRCBLEND], D3DBLEND_SRCALPHA);
    EXPECT_EQ(s.renderStates[D3DRS_DESTBLEND], D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(s.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(s.renderStates[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(s.renderStates[D3DRS_FOGENABLE], 0u);
    EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], D3DTOP_MODULATE);
    EXPECT_EQ(s.textures[0], bench.quarters.handle);
    EXPECT_EQ(s.vertexShader, fvfScreen);
}

// One Draw of `image` with the given transform; the quad's corners in the
// order top-left, top-right, bottom-right, bottom-left of the source.
std::vector<ScreenVertex> drawQuad(SpriteBench& bench, const ImageTexture& image, const SpriteRect* source,
                                   const SpriteVector* scaling, const SpriteVector* centre, float angle,
                                   SpriteVector at, D3DCOLOR colour = 0xFFFFFFFF) {
    // Clearing first makes draws[0] this Draw's record. Any other outcome returns an empty vector,
    // so callers assert on size 4 before indexing.
    bench.device.clearLog();
    bench.sprite.Begin();
    EXPECT_EQ(bench.sprite.Draw(image, source, scaling, centre, angle, &at, colour), 0);
    bench.sprite.End();
    if (bench.device.draws.size() != 1 || screenVertexCount(bench.device.draws[0]) != 4) {
        ADD_FAILURE() << "one quad expected";
        return {};
    }
    const ScreenVertex* v = screenVertices(bench.device.draws[0]);
    return std::vector<ScreenVertex>(v, v + 4);
}

// The quarters image is 32 texels wide, so u = left / 32. For {16, 0, 32, 16}, u runs 0.5 to 1 and
// v runs 0 to 0.5. Each 16 x 16 quarter lands at (200, 300) to (216, 316).
TEST(Sprite, SourceQuartersMapOneToOne) {
    SpriteBench bench;
    const SpriteRect quarters[4] = {{0, 0, 16, 16}, {0, 16, 16, 32}, {16, 0, 32, 16}, {16, 16, 32, 32}};
    for (const SpriteRect& q : quarters) {
        auto v = drawQuad(bench, bench.quarters, &q, nullptr, nullptr, 0, {200, 300}, 0x99FFFFFF);
        ASSERT_EQ(v.size(), 4u);
        // Whole pixels; texels exactly the quarter's.
        EXPECT_FLOAT_EQ(v[0].x, 200.0f);
        EXPECT_FLOAT_EQ(v[0].y, 300.0f);
        EXPECT_FLOAT_EQ(v[2].x, 216.0f);
        EXPECT_FLOAT_EQ(v[2].y, 316.0f);
        EXPECT_FLOAT_EQ(v[0].u, q.left / 32.0f);
        EXPECT_FLOAT_EQ(v[0].v, q.top / 32.0f);
        EXPECT_FLOAT_EQ(v[2].u, q.right / 32.0f);
        EXPECT_FLOAT_EQ(v[2].v, q.bottom / 32.0f);
        EXPECT_EQ(v[1].color, 0x99FFFFFFu);
    }
}

// The altitude needle: scaling 0.75, centre (24, 15) in scaled pixels. The
// 48 x 30 image becomes 36 x 22.5; turning by a about the centre and moving by
// (400, 300) takes a scaled point p to R(a)(p - c) + c + (400, 300), with
// positive angles clockwise on a screen whose y runs down.
TEST(Sprite, NeedleScaledThenTurnedAboutItsCentre) {
    // Check for 90 degrees: corner (0, 0) minus c is (-24, -15). Turning gives (15, -24), adding c
    // gives (39, -9), and the move gives (439, 291). Corner (36, 22.5) ends at (416.5, 327) the
    // same way.
    SpriteBench bench;
    const SpriteVector scaling{0.75f, 0.75f}, centre{24, 15};
    struct Case {
        float degrees;
        float corners[4][2];  // worked positions of the scaled corners (0,0) (36,0) (36,22.5) (0,22.5)
    } cases[] = {
        {0, {{400, 300}, {436, 300}, {436, 322.5f}, {400, 322.5f}}},
        // 90: (x, y) -> (-(y - 15), x - 24) + c: the top-left corner goes to
        // the top right, as a clockwise quarter turn takes it.
        {90, {{439, 291}, {439, 327}, {416.5f, 327}, {416.5f, 291}}},
        // 180: 2c - p
        {180, {{448, 330}, {412, 330}, {412, 307.5f}, {448, 307.5f}}},
    };
    for (const Case& c : cases) {
        // 0.017453292 is pi / 180, turning degrees into the radians Draw takes.
        auto v = drawQuad(bench, bench.needle, nullptr, &scaling, &centre, c.degrees * 0.017453292f, {400, 300});
        ASSERT_EQ(v.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, c.corners[i][0], 1e-3f) << c.degrees << " corner " << i;
            EXPECT_NEAR(v[i].y, c.corners[i][1], 1e-3f) << c.degrees << " corner " << i;
        }
    }
}

// A Draw before Begin fails, and so does a Draw of a default ImageTexture with no texture. Neither
// leaves a draw record.
TEST(Sprite, NothingDrawsOutsideBeginAndEndOrWithoutATexture) {
    SpriteBench bench;
    const SpriteVector at{0, 0};
    EXPECT_NE(bench.sprite.Draw(bench.quarters, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF), 0);
    bench.sprite.Begin();
    EXPECT_NE(bench.sprite.Draw(ImageTexture{}, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF), 0);
    bench.sprite.End();
    EXPECT_TRUE(bench.device.draws.empty());
    // A device reset needs the sprite's buffer released first.
    bench.device.EndScene();
    EXPECT_NE(bench.device.Reset(640, 480), 0);
    bench.sprite.release();
    EXPECT_EQ(bench.device.Reset(640, 480), 0);
}

// The glyph texture is built before the device resources are acquired. Then, as in SpriteBench,
// frame states are set, a scene opens and the log is emptied.
struct FontBench {
    RecordingRenderDevice device;
    TextureFont font;
    explicit FontBench(int points = 9, uint32_t flags = fontBold) : font("Arial", points, flags) {
        EXPECT_EQ(font.buildGlyphTexture(&device), 0);
        EXPECT_EQ(font.acquireDeviceResources(), 0);
        setFrameStates(device);
        device.BeginScene();
        device.clearLog();
    }
    // All glyph vertices of the last text drawn.
    std::vector<ScreenVertex> vertices() const {
        // Joins the vertices of every draw since the last clearLog, because long text spans
        // several draws.
        std::vector<ScreenVertex> out;
        for (const DrawRecord& d : device.draws) {
            const ScreenVertex* v = screenVertices(d);
            out.insert(out.end(), v, v + screenVertexCount(d));
        }
        return out;
    }
};

// 12 px × 1.15 ≈ 13.8 gives the line range 13 to 15, and 12 × 0.73 ≈ 8.8 gives the capital range 8
// to 10. Every texel's RGB must be white, at least one fully opaque, and a 16-point line more than
// 1.5 times the 9-point one. A space has no ink but still advances.
TEST(TextureFont, GlyphsAreWhiteWithCoverageAlphaAtNinetySixDpi) {
    FontBench bench;
    const TextureFont& f = bench.font;
    // 9 pt at 96 dpi is a 12-pixel em: Liberation Sans Bold's line is about
    // 1.15 em, a capital about 0.73 em.
    EXPECT_GE(f.lineHeight(), 13);
    EXPECT_LE(f.lineHeight(), 15);
    EXPECT_GE(f.glyph('H').height, 8);
    EXPECT_LE(f.glyph('H').height, 10);
    EXPECT_EQ(f.glyph(' ').width, 0);
    EXPECT_GT(f.glyph(' ').advance, 0);
    bool opaque = false;
    for (uint32_t i = 0; i < f.textureWidth() * f.textureHeight(); ++i) {
        EXPECT_EQ(f.texturePixels()[i] & 0x00FFFFFF, 0x00FFFFFFu);
        if (f.texturePixels()[i] >> 24 == 0xFF) opaque = true;
    }
    EXPECT_TRUE(opaque);
    FontBench big(16);
    EXPECT_GT(big.font.lineHeight(), f.lineHeight() * 3 / 2);
}

// The state blocks of the text fonts: alpha-tested, unblended, lit by a white
// ambient level, point-sampled; depth-tested only for the depth-tested font.
TEST(TextureFont, DrawsWithItsStateBlockAndPutsTheStatesBack) {
    // The second pass uses fontDepthTested alone, without fontBold; only ZENABLE is expected to
    // differ.
    for (uint32_t flags : {fontBold, fontDepthTested}) {
        FontBench bench(9, flags);
        const DeviceState before = bench.device.state();
        ASSERT_EQ(bench.font.drawScreenText(10, 20, 0xFFFF0000, "Speed 12"), 0);
        ASSERT_FALSE(bench.device.draws.empty());
        const DeviceState& s = bench.device.draws[0].state;
        EXPECT_EQ(s.renderStates[D3DRS_ZENABLE], (flags & fontDepthTested) ? 1u : 0u);
        EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
        EXPECT_EQ(s.renderStates[D3DRS_ALPHATESTENABLE], 1u);
        EXPECT_EQ(s.renderStates[D3DRS_ALPHAREF], 8u);
        EXPECT_EQ(s.renderStates[D3DRS_ALPHAFUNC], D3DCMP_GREATEREQUAL);
        EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], D3DCULL_CCW);
        EXPECT_EQ(s.renderStates[D3DRS_FOGENABLE], 0u);
        EXPECT_EQ(s.renderStates[D3DRS_AMBIENT], 0xFFFFFFFFu);
        EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], D3DTOP_MODULATE);
        EXPECT_EQ(s.stageStates[0][D3DTSS_ALPHAOP], D3DTOP_MODULATE);
        EXPECT_EQ(s.stageStates[0][D3DTSS_MINFILTER], D3DTEXF_POINT);
        EXPECT_EQ(s.stageStates[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
        EXPECT_EQ(s.textures[0], bench.font.texture());
        const DeviceState& after = bench.device.state();
        // Render states, stage states and texture 0 must match the snapshot taken before drawing.
        EXPECT_EQ(0, memcmp(after.renderStates, before.renderStates, sizeof before.renderStates));
        EXPECT_EQ(0, memcmp(after.stageStates, before.stageStates, sizeof before.stageStates));
        EXPECT_TRUE(after.textures[0] == before.textures[0]);
    }
}

// Each glyph is a quad whose pixels lie inside the measured width; the last
// glyph's ink reaches to within its right bearing of it.
TEST(TextureFont, MeasuredWidthHoldsTheDrawnGlyphs) {
    // Texts include a single wide and a single narrow glyph, digits and punctuation, and a double
    // space. Each must also measure one line tall.
    const char* texts[] = {"READY", "Speed 123.45 km/h", "W", "i", "THROTTLE:  0.50"};
    FontBench bench;
    for (const char* text : texts) {
        bench.device.clearLog();
        TextSize size;
        ASSERT_EQ(bench.font.measureText(text, &size), 0);
        ASSERT_EQ(bench.font.drawScreenText(100, 40, 0xFF000000, text), 0);
        auto v = bench.vertices();
        ASSERT_FALSE(v.empty()) << text;
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (const ScreenVertex& p : v) {
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        EXPECT_GE(left, 100.0f) << text;
        EXPECT_LE(right, 100.0f + size.width + 1) << text;
        EXPECT_GE(right, 100.0f + size.width - 3) << text;
        EXPECT_GE(top, 40.0f) << text;
        EXPECT_LE(bottom, 40.0f + size.height) << text;
        EXPECT_EQ(size.height, bench.font.lineHeight());
    }
}

// Bytes 0x80, 0x01, 0xFF and 0x7F add no width and no quad, so two glyphs give 12 vertices, 6 per
// quad. A newline adds a line: "AB\nA" is as wide as its wider line and two lines tall.
TEST(TextureFont, BytesOutsidePrintableAsciiAreSkipped) {
    FontBench bench;
    TextSize plain, mixed;
    bench.font.measureText("AB", &plain);
    bench.font.measureText("A\x80\x01\xff\x7f" "B", &mixed);
    EXPECT_EQ(mixed.width, plain.width);
    bench.font.drawScreenText(0, 0, 0xFFFFFFFF, "A\x80\x01\xff\x7f" "B");
    EXPECT_EQ(bench.vertices().size(), 12u);
    TextSize lines;
    bench.font.measureText("AB\nA", &lines);
    EXPECT_EQ(lines.width, plain.width);
    EXPECT_EQ(lines.height, 2 * bench.font.lineHeight());
}

// Long strings go out in several draws of at most 300 vertices.
TEST(TextureFont, LongTextIsSplitIntoFullBuffers) {
    FontBench bench;
    const std::string text(120, 'M');
    // 120 glyphs × 6 = 720 vertices, sent as 300, 300 and 120, which is three draws.
    ASSERT_EQ(bench.font.drawScreenText(0, 0, 0xFFFFFFFF, text.c_str()), 0);
    ASSERT_EQ(bench.device.draws.size(), 3u);
    EXPECT_EQ(bench.device.draws[0].call.c, 100u);  // triangles: 50 glyphs
    EXPECT_EQ(bench.vertices().size(), 120u * 6);
}

// At 0.1 unit per pixel and centred, x stays within ±width × 0.05 and y within ±height × 0.05.
// Every vertex has z 0 and normal z -1. textFiltered switches magnification to linear, and the
// depth-tested font keeps ZENABLE on.
TEST(TextureFont, SceneTextIsTenthUnitPerPixelCentredInTheXyPlane) {
    FontBench bench(9, fontBold | fontDepthTested);
    TextSize size;
    bench.font.measureText("Player", &size);
    ASSERT_EQ(bench.font.drawSceneText("Player", textCentred | textFiltered), 0);
    ASSERT_FALSE(bench.device.draws.empty());
    const DrawRecord& d = bench.device.draws[0];
    EXPECT_EQ(d.state.vertexShader, fvfMesh);
    EXPECT_EQ(d.state.stageStates[0][D3DTSS_MAGFILTER], D3DTEXF_LINEAR);
    EXPECT_EQ(d.state.renderStates[D3DRS_ZENABLE], 1u);
    const MeshVertex* v = reinterpret_cast<const MeshVertex*>(d.vertices.data());
    const size_t n = d.vertices.size() / sizeof(MeshVertex);
    float left = 1e9f, right = -1e9f, low = 1e9f, high = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].nz, -1.0f);
        left = std::min(left, v[i].x), right = std::max(right, v[i].x);
        low = std::min(low, v[i].y), high = std::max(high, v[i].y);
    }
    EXPECT_GE(left, -size.width * 0.05f - 1e-4f);
    EXPECT_LE(right, size.width * 0.05f + 0.1f);
    EXPECT_GE(low, -size.height * 0.05f - 1e-4f);
    EXPECT_LE(high, size.height * 0.05f + 1e-4f);
    EXPECT_GT(right - left, size.width * 0.1f - 0.4f);
}

struct Utf8Case {
    const char* bytes;
    std::vector<uint32_t> codepoints;
};

// nextUtf8 moves p past what it consumed. Each byte of a rejected sequence becomes one U+FFFD: the
// overlong pair gives 2, the surrogate 3, the code past U+10FFFF 4, and the cut-short pair 2. A
// lone lead byte before 'A' consumes only itself, so the 'A' still decodes.
TEST(WideTextFont, Utf8DecodesAndBadBytesBecomeReplacementCharacters) {
    const Utf8Case cases[] = {
        {"Az", {'A', 'z'}},
        {"\xc3\xa9", {0xE9}},
        {"\xe2\x82\xac!", {0x20AC, '!'}},
        {"\xf0\x9f\x98\x80", {0x1F600}},
        {"\x80" "A", {0xFFFD, 'A'}},
        {"\xc3" "A", {0xFFFD, 'A'}},
        {"\xc0\xaf", {0xFFFD, 0xFFFD}},            // overlong '/'
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
        {"\xe2\x82", {0xFFFD, 0xFFFD}},            // cut short at the end
        {"\xff", {0xFFFD}},
    };
    for (const Utf8Case& c : cases) {
        std::vector<uint32_t> got;
        // Decoding stops at the string's terminating zero byte.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(c.bytes); *p;) got.push_back(nextUtf8(p));
        EXPECT_EQ(got, c.codepoints) << c.bytes;
    }
}

// The text has five characters: é, €, x, the emoji and y. Only four have glyphs, giving 4 × 6
// vertices. The emoji still takes its step, so y's cell, the fourth drawn and v[18], sits 4 steps
// from é.
TEST(WideTextFont, DrawsOneCellPerCharacterBlendedAndBlankWithoutGlyph) {
    RecordingRenderDevice device;
    WideTextFont font;
    ASSERT_EQ(font.create(&device), 0);
    setFrameStates(device);
    device.BeginScene();
    const DeviceState before = device.state();
    ASSERT_TRUE(font.hasGlyph(0xE9));
    ASSERT_FALSE(font.hasGlyph(0x1F600));
    const WideTextRect rect{30, 40, 0, 0};
    // "é€x" then an emoji the font lacks, then 'y'.
    EXPECT_EQ(font.DrawTextA("\xc3\xa9\xe2\x82\xacx\xf0\x9f\x98\x80y", -1, &rect, DT_NOCLIP, 0xFFFFFF00), 12);
    ASSERT_EQ(device.draws.size(), 1u);
    const DrawRecord& d = device.draws[0];
    EXPECT_EQ(d.state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(d.state.renderStates[D3DRS_ZENABLE], 0u);
    ASSERT_EQ(screenVertexCount(d), 4u * 6);
    const ScreenVertex* v = screenVertices(d);
    // The cells step by the fixed advance; the emoji's step is left blank.
    const float step = static_cast<float>(font.advance());
    EXPECT_FLOAT_EQ(v[6].x - v[0].x, step);
    EXPECT_FLOAT_EQ(v[18].x - v[0].x, 4 * step);
    EXPECT_EQ(v[0].color, 0xFFFFFF00u);
    EXPECT_EQ(0, memcmp(device.state().renderStates, before.renderStates, sizeof before.renderStates));
    // Reset around a lost device.
    device.EndScene();
    font.OnLostDevice();
    EXPECT_EQ(device.Reset(800, 600), 0);
    EXPECT_EQ(font.OnResetDevice(), 0);
    device.BeginScene();
    EXPECT_EQ(font.DrawTextA("\xc3\xa9", -1, &rect, DT_NOCLIP, 0xFFFFFFFF), 12);
}

// Draws each code point from U+0100 to U+04FF alone, as two UTF-8 bytes 0xC0 | (c >> 6) and 0x80 |
// (c & 0x3F); U+0100 becomes C4 80. Every character with a glyph must still give exactly one draw,
// and more than 300 must have glyphs.
TEST(WideTextFont, ManyDifferentCharactersRestartTheCache) {
    RecordingRenderDevice device;
    WideTextFont font;
    ASSERT_EQ(font.create(&device), 0);
    device.BeginScene();
    const WideTextRect rect{0, 0, 0, 0};
    // Cyrillic, Greek and Latin letters, more than one texture holds.
    std::string text;
    int drawn = 0;
    for (uint32_t c = 0x100; c < 0x500; ++c) {
        char buffer[3] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0};
        text = buffer;
        device.clearLog();
        EXPECT_EQ(font.DrawTextA(text.c_str(), -1, &rect, DT_NOCLIP, 0xFFFFFFFF), 12);
        if (font.hasGlyph(c)) {
            EXPECT_EQ(device.draws.size(), 1u) << c;
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 300);
}

}  // namespace
