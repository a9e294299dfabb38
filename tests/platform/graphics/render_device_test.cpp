// The rules both rendering devices share: which states and values they take,
// state blocks, scenes, locks, resets and buffer bounds. Every state case
// runs on the recording device and on the OpenGL device (which must also
// leave OpenGL without an error).

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gl_test_window.h"
#include "platform/graphics/gl_render_device.h"
#include "platform/graphics/recording_render_device.h"

namespace {

enum class DeviceKind { recording, gl };

// Builds the device a parameterised test runs on. The recording device needs no window. The OpenGL
// device returns null when GlTestWindow::get() fails, so the caller's ASSERT_NE stops that test
// instead of dereferencing null.
std::unique_ptr<RenderDeviceCore> makeDevice(DeviceKind kind) {
    if (kind == DeviceKind::recording) {
        return std::make_unique<RecordingRenderDevice>(GlTestWindow::width, GlTestWindow::height);
    }
    if (!GlTestWindow::get()) return nullptr;
    // Drains every error already pending in the context, so each later glGetError check sees only
    // errors raised by this device's own calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    return std::make_unique<GlRenderDevice>(GlTestWindow::width, GlTestWindow::height);
}

// Gives each instance a readable suffix, so a failing test is reported as, for example,
// BothDevices/StateTableTest.EachDeviceTakesExactlyTheSupportedStates/OpenGL.
std::string deviceName(const ::testing::TestParamInfo<DeviceKind>& info) {
    return info.param == DeviceKind::recording ? "Recording" : "OpenGL";
}

// ---- One table of state cases ------------------------------------------------------

struct StateCase {
    // Passed to SCOPED_TRACE, so a failed expectation names the case it came from.
    const char* name;
    bool stage;  // a texture-stage state of stage `stageIndex`, else a render state
    // Every render-state case sets this to 0; it matters only when stage is true.
    uint32_t stageIndex;
    // Cast to D3DTEXTURESTAGESTATETYPE or D3DRENDERSTATETYPE, depending on stage.
    uint32_t type;
    uint32_t value;
    // If true, the Set must return S_OK and the Get must read the value back. If false, the Set
    // must return D3DERR_INVALIDCALL and leave the whole DeviceState unchanged.
    bool accepted;
};

// Pairs values each device takes with values it refuses. Cases named IsOutsideTheSet hold real D3D
// enum values that these devices still reject, such as ZFUNC GREATEREQUAL while ALPHAFUNC
// GREATEREQUAL is accepted. Float states are carried as their bit patterns through
// renderStateFloat. Using renderStateCount as a type, and stage 2, are both rejected.
const StateCase stateCases[] = {
    {"ZOff", false, 0, D3DRS_ZENABLE, 0, true},
    {"ZWritesOff", false, 0, D3DRS_ZWRITEENABLE, 0, true},
    {"ZFuncLess", false, 0, D3DRS_ZFUNC, D3DCMP_LESS, true},
    {"ZFuncGreaterEqualIsOutsideTheSet", false, 0, D3DRS_ZFUNC, D3DCMP_GREATEREQUAL, false},
    {"BlendOn", false, 0, D3DRS_ALPHABLENDENABLE, 1, true},
    {"SwitchTakesOnlyZeroOrOne", false, 0, D3DRS_ALPHABLENDENABLE, 2, false},
    {"SourceBlendSrcAlpha", false, 0, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, true},
    {"DestBlendOne", false, 0, D3DRS_DESTBLEND, D3DBLEND_ONE, true},
    {"DestBlendInvSrcAlpha", false, 0, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, true},
    {"UnknownBlendFactor", false, 0, D3DRS_DESTBLEND, 77, false},
    {"AlphaTestOn", false, 0, D3DRS_ALPHATESTENABLE, 1, true},
    {"AlphaRef102", false, 0, D3DRS_ALPHAREF, 102, true},
    {"AlphaRefAbove255", false, 0, D3DRS_ALPHAREF, 256, false},
    {"AlphaFuncGreaterEqual", false, 0, D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL, true},
    {"AlphaFuncLessIsOutsideTheSet", false, 0, D3DRS_ALPHAFUNC, D3DCMP_LESS, false},
    {"CullNone", false, 0, D3DRS_CULLMODE, D3DCULL_NONE, true},
    {"CullClockwise", false, 0, D3DRS_CULLMODE, D3DCULL_CW, true},
    {"CullUnknown", false, 0, D3DRS_CULLMODE, 0, false},
    {"LightingOff", false, 0, D3DRS_LIGHTING, 0, true},
    {"AmbientAnyColour", false, 0, D3DRS_AMBIENT, 0x000F0F0F, true},
    {"SpecularOn", false, 0, D3DRS_SPECULARENABLE, 1, true},
    {"NormalizeOn", false, 0, D3DRS_NORMALIZENORMALS, 1, true},
    {"DitherOn", false, 0, D3DRS_DITHERENABLE, 1, true},
    {"FogOn", false, 0, D3DRS_FOGENABLE, 1, true},
    {"FogColour", false, 0, D3DRS_FOGCOLOR, 0xFF8090A0, true},
    {"FogStart", false, 0, D3DRS_FOGSTART, renderStateFloat(20.0f), true},
    {"FogEndNotANumber", false, 0, D3DRS_FOGEND, 0x7FC00000, false},
    {"FogDensity", false, 0, D3DRS_FOGDENSITY, renderStateFloat(0.2f), true},
    {"FogTableNone", false, 0, D3DRS_FOGTABLEMODE, D3DFOG_NONE, true},
    {"FogTableLinearIsOutsideTheSet", false, 0, D3DRS_FOGTABLEMODE, D3DFOG_LINEAR, false},
    {"FogVertexLinear", false, 0, D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR, true},
    {"RangeFogOn", false, 0, D3DRS_RANGEFOGENABLE, 1, true},
    {"FillSolid", false, 0, D3DRS_FILLMODE, D3DFILL_SOLID, true},
    {"FillWireframeIsOutsideTheSet", false, 0, D3DRS_FILLMODE, 2, false},
    {"StencilOff", false, 0, D3DRS_STENCILENABLE, 0, true},
    {"StencilOnIsOutsideTheSet", false, 0, D3DRS_STENCILENABLE, 1, false},
    {"ClippingOn", false, 0, D3DRS_CLIPPING, 1, true},
    {"ClippingOffIsOutsideTheSet", false, 0, D3DRS_CLIPPING, 0, false},
    {"EdgeAntialiasOff", false, 0, D3DRS_EDGEANTIALIAS, 0, true},
    {"ClipPlanesNone", false, 0, D3DRS_CLIPPLANEENABLE, 0, true},
    {"ClipPlaneOneIsOutsideTheSet", false, 0, D3DRS_CLIPPLANEENABLE, 1, false},
    {"VertexBlendOff", false, 0, D3DRS_VERTEXBLEND, 0, true},
    {"IndexedVertexBlendOff", false, 0, D3DRS_INDEXEDVERTEXBLENDENABLE, 0, true},
    {"UnknownRenderState", false, 0, renderStateCount, 0, false},
    {"Stage0ColorModulate", true, 0, D3DTSS_COLOROP, D3DTOP_MODULATE, true},
    {"Stage1ColorDisable", true, 1, D3DTSS_COLOROP, D3DTOP_DISABLE, true},
    {"Stage1AlphaDisable", true, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE, true},
    {"Stage0AlphaModulate", true, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, true},
    {"ColorSelectIsOutsideTheSet", true, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, false},
    {"ColorArg1Texture", true, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE, true},
    {"ColorArg2Diffuse", true, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE, true},
    {"MinFilterLinear", true, 0, D3DTSS_MINFILTER, D3DTEXF_LINEAR, true},
    {"MagFilterPoint", true, 0, D3DTSS_MAGFILTER, D3DTEXF_POINT, true},
    {"MagFilterNoneIsOutsideTheSet", true, 0, D3DTSS_MAGFILTER, D3DTEXF_NONE, false},
    {"MipFilterNone", true, 0, D3DTSS_MIPFILTER, D3DTEXF_NONE, true},
    {"MipFilterLinearIsOutsideTheSet", true, 0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR, false},
    {"AddressUClamp", true, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP, true},
    {"AddressVWrap", true, 1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP, true},
    {"TexCoordIndex0", true, 1, D3DTSS_TEXCOORDINDEX, 0, true},
    {"TexCoordIndex1IsOutsideTheSet", true, 0, D3DTSS_TEXCOORDINDEX, 1, false},
    {"TextureTransformOff", true, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, true},
    {"StageTwoDoesNotExist", true, 2, D3DTSS_COLOROP, D3DTOP_DISABLE, false},
};

// Empty fixture; the DeviceKind parameter alone chooses the device.
class StateTableTest : public ::testing::TestWithParam<DeviceKind> {};

// The cases run in table order on one device, so accepted values pile up. A rejected case is
// therefore compared with a snapshot taken just before it, not with the device's initial state.
TEST_P(StateTableTest, EachDeviceTakesExactlyTheSupportedStates) {
    std::unique_ptr<RenderDeviceCore> device = makeDevice(GetParam());
    ASSERT_NE(device, nullptr);
    for (const StateCase& c : stateCases) {
        SCOPED_TRACE(c.name);
        const DeviceState before = device->state();
        HRESULT result;
        // Starts non-zero, so an accepted value of 0 only matches if the Get really writes to it.
        uint32_t read = 0xDEADBEEF;
        if (c.stage) {
            result = device->SetTextureStageState(c.stageIndex, static_cast<D3DTEXTURESTAGESTATETYPE>(c.type), c.value);
            // The Get's own result is not checked; read is compared only for accepted cases.
            device->GetTextureStageState(c.stageIndex, static_cast<D3DTEXTURESTAGESTATETYPE>(c.type), &read);
        } else {
            result = device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(c.type), c.value);
            device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(c.type), &read);
        }
        if (c.accepted) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(read, c.value);
        } else {
            EXPECT_EQ(result, D3DERR_INVALIDCALL);
            EXPECT_TRUE(device->state() == before) << "a rejected call changed the state";
        }
        // OpenGL must stay error-free even after a rejected call. The check runs per case, so the
        // trace names the case that raised the error.
        if (GetParam() == DeviceKind::gl) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

// The font's pattern: two identical blocks recorded once; when it draws, the
// first captures the device, the second applies the text states, and the
// first puts everything back.
TEST_P(StateTableTest, StateBlockRoundTripLeavesTheDeviceAsItWas) {
    std::unique_ptr<RenderDeviceCore> device = makeDevice(GetParam());
    ASSERT_NE(device, nullptr);
    // One opaque texel is enough to give the recorded SetTexture a valid handle.
    const uint32_t pixel = 0xFF808080;
    TextureHandle glyphs;
    ASSERT_EQ(device->CreateTexture(1, 1, &pixel, &glyphs), S_OK);

    // Both blocks record this same list of calls. So the block later captured as the save covers
    // exactly the states the text block changes.
    auto recordTextStates = [&](RenderDevice& d) {
        d.SetTexture(0, glyphs);
        d.SetRenderState(D3DRS_ZENABLE, 0);
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        d.SetRenderState(D3DRS_ALPHAREF, 8);
        d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        d.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d.SetRenderState(D3DRS_FOGENABLE, 0);
        d.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
        d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    };
    uint32_t saved = 0;
    uint32_t text = 0;
    const DeviceState untouched = device->state();
    // Records two blocks, one after the other, into saved and text. Each must get a non-zero
    // token, and the two tokens must differ.
    for (uint32_t* token : {&saved, &text}) {
        ASSERT_EQ(device->BeginStateBlock(), S_OK);
        recordTextStates(*device);
        ASSERT_EQ(device->EndStateBlock(token), S_OK);
        EXPECT_NE(*token, 0u);
    }
    EXPECT_NE(saved, text);
    EXPECT_TRUE(device->state() == untouched) << "recording a block applied its states";

    // The scene's states.
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_AMBIENT, 0x000F0F0F);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, TextureHandle{});
    // Snapshot of the scene's states, taken after changing several of the states the blocks
    // recorded. A restore that did nothing would show up here.
    const DeviceState scene = device->state();

    // Capturing refills saved with the device's current values for the states it recorded.
    // Applying saved after text then puts back each value text changed, and the whole DeviceState
    // must equal scene again.
    ASSERT_EQ(device->CaptureStateBlock(saved), S_OK);
    ASSERT_EQ(device->ApplyStateBlock(text), S_OK);
    uint32_t value = 0;
    device->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    device->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 8u);
    // Texture 0 was null in the scene; the text block binds the glyph texture.
    EXPECT_EQ(device->state().textures[0], glyphs);
    device->GetTextureStageState(0, D3DTSS_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTEXF_POINT));

    ASSERT_EQ(device->ApplyStateBlock(saved), S_OK);
    EXPECT_TRUE(device->state() == scene) << "the text left states changed";

    // Once deleted, a token can no longer be applied; token 0 is rejected as well.
    EXPECT_EQ(device->DeleteStateBlock(text), S_OK);
    EXPECT_EQ(device->ApplyStateBlock(text), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->ApplyStateBlock(0), D3DERR_INVALIDCALL);
    if (GetParam() == DeviceKind::gl) {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

INSTANTIATE_TEST_SUITE_P(BothDevices, StateTableTest, ::testing::Values(DeviceKind::recording, DeviceKind::gl),
                         deviceName);

// ---- Order, locks, resets and bounds (shared by both devices) -----------------------

class DeviceRulesTest : public ::testing::Test {
protected:
    // Only the recording device is used here. Its 64 x 48 back buffer is the size the Reset and
    // viewport checks below compare against.
    RecordingRenderDevice device{64, 48};

    // 1600 bytes at fvfLine's 16-byte stride hold 100 vertices, indices 0 to 99, which the bounds
    // cases depend on.
    VertexBufferHandle lineBuffer(D3DPOOL pool = D3DPOOL_DEFAULT) {
        VertexBufferHandle buffer;
        EXPECT_EQ(device.CreateVertexBuffer(1600, D3DUSAGE_POINTS, fvfLine, pool, &buffer), S_OK);
        return buffer;
    }
    void bindLines(VertexBufferHandle buffer) {
        // The stride 16 matches fvfLine. The log test below shows two line vertices copied as 32
        // bytes.
        device.SetStreamSource(0, buffer, 16);
        device.SetVertexShader(fvfLine);
    }
};

// Draws succeed only between BeginScene and EndScene, while Clear also works before the scene.
// EndScene without a begun scene fails, and so does a second BeginScene. Failed draws leave no
// DrawRecord, so exactly one draw is logged.
TEST_F(DeviceRulesTest, DrawsOutsideTheSceneFailButClearsDoNot) {
    VertexBufferHandle buffer = lineBuffer();
    bindLines(buffer);
    EXPECT_EQ(device.DrawPrimitive(D3DPT_LINELIST, 0, 1), D3DERR_INVALIDCALL);
    // The frame is cleared before its scene begins.
    EXPECT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    EXPECT_EQ(device.EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device.BeginScene(), S_OK);
    EXPECT_EQ(device.BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.DrawPrimitive(D3DPT_LINELIST, 0, 1), S_OK);
    EXPECT_EQ(device.EndScene(), S_OK);
    EXPECT_EQ(device.DrawPrimitive(D3DPT_LINELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.ReleaseVertexBuffer(buffer), S_OK);
}

// A locked buffer cannot be locked again or drawn from. After one Unlock the draw succeeds, and a
// second Unlock is rejected.
TEST_F(DeviceRulesTest, ASecondLockFailsAndADrawWaitsForTheUnlock) {
    VertexBufferHandle buffer = lineBuffer();
    bindLines(buffer);
    void* data = nullptr;
    void* again = nullptr;
    ASSERT_EQ(device.Lock(buffer, 0, 0, &data, 0), S_OK);
    EXPECT_EQ(device.Lock(buffer, 0, 0, &again, 0), D3DERR_INVALIDCALL);
    // The BeginScene result is not checked; the scene only has to be open for the draw checks.
    device.BeginScene();
    EXPECT_EQ(device.DrawPrimitive(D3DPT_LINELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.Unlock(buffer), S_OK);
    EXPECT_EQ(device.Unlock(buffer), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.DrawPrimitive(D3DPT_LINELIST, 0, 1), S_OK);
    device.EndScene();
    device.ReleaseVertexBuffer(buffer);
}

// The texture is 4 x 2 texels holding 1 to 8, row by row. A 4-texel row at 4 bytes per texel gives
// the expected pitch of 16.
TEST_F(DeviceRulesTest, TextureLocksReadAndWriteRowsOnce) {
    const uint32_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
    TextureHandle texture;
    ASSERT_EQ(device.CreateTexture(4, 2, pixels, &texture), S_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(device.GetLevelDesc(texture, &desc), S_OK);
    EXPECT_EQ(desc.width, 4u);
    EXPECT_EQ(desc.height, 2u);
    // The second row, for writing, from its top-left corner.
    const RECT secondRow{0, 1, 4, 2};
    D3DLOCKED_RECT locked;
    // bits points at the rect's top-left texel (0, 1). Index 3 is therefore texel (3, 1), which is
    // element 7 of the whole texture and held 8 before the write.
    ASSERT_EQ(device.LockRect(texture, &locked, &secondRow, 0), S_OK);
    D3DLOCKED_RECT again;
    EXPECT_EQ(device.LockRect(texture, &again, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    EXPECT_EQ(locked.pitch, 16);
    reinterpret_cast<uint32_t*>(locked.bits)[3] = 80;
    EXPECT_EQ(device.UnlockRect(texture), S_OK);
    EXPECT_EQ(device.UnlockRect(texture), D3DERR_INVALIDCALL);
    // A full read-only lock sees the write at element 7 as 80. Element 3, texel (3, 0) in the
    // first row, keeps its 4.
    ASSERT_EQ(device.LockRect(texture, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(locked.bits)[7], 80u);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(locked.bits)[3], 4u);
    device.UnlockRect(texture);
    // Bottom 3 exceeds the height of 2, so the lock is rejected.
    const RECT outside{0, 1, 4, 3};
    EXPECT_EQ(device.LockRect(texture, &locked, &outside, 0), D3DERR_INVALIDCALL);
    // A volume texture is sampled, not locked.
    const uint32_t slices[16] = {};
    TextureHandle volume;
    // 2 x 2 x 4 uses all 16 slice texels; a depth of 0 is rejected.
    ASSERT_EQ(device.CreateVolumeTexture(2, 2, 4, slices, &volume), S_OK);
    EXPECT_EQ(device.LockRect(volume, &locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.CreateVolumeTexture(2, 2, 0, slices, &volume), D3DERR_INVALIDCALL);
}

// Reset is refused while a D3DPOOL_DEFAULT buffer exists, and the back buffer keeps its 64 width.
// Releasing that buffer lets Reset succeed, but releasing it twice fails. The managed buffer stays
// allocated across the reset.
TEST_F(DeviceRulesTest, ResetFailsWhileADefaultPoolBufferLives) {
    VertexBufferHandle lines = lineBuffer(D3DPOOL_DEFAULT);
    VertexBufferHandle managed = lineBuffer(D3DPOOL_MANAGED);
    device.SetRenderState(D3DRS_ZENABLE, 0);
    EXPECT_EQ(device.Reset(80, 60), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.backBufferWidth(), 64u);
    EXPECT_EQ(device.ReleaseVertexBuffer(lines), S_OK);
    EXPECT_EQ(device.ReleaseVertexBuffer(lines), D3DERR_INVALIDCALL);
    ASSERT_EQ(device.Reset(80, 60), S_OK);
    EXPECT_EQ(device.backBufferWidth(), 80u);
    // Every state starts again, the viewport covers the new buffer, and the
    // managed buffer survived.
    uint32_t z = 0;
    device.GetRenderState(D3DRS_ZENABLE, &z);
    // ZENABLE was set to 0 before the reset and reads 1 afterwards, so Reset restored that state.
    EXPECT_EQ(z, 1u);
    D3DVIEWPORT8 viewport;
    device.GetViewport(&viewport);
    EXPECT_EQ(viewport, (D3DVIEWPORT8{0, 0, 80, 60, 0.0f, 1.0f}));
    EXPECT_NE(device.vertexBytes(managed), nullptr);
}

// The array initialiser evaluates the cases in order, so each SetVertexShader or SetIndices call,
// written before a comma, carries into later cases. The comma operator keeps only the draw's
// HRESULT. The index buffer holds 6 uint16 indices: triangle 0, 1, 2 and triangle 2, 1, 100.
TEST_F(DeviceRulesTest, OutOfRangeCallsAreRejected) {
    VertexBufferHandle buffer = lineBuffer();
    IndexBufferHandle indices;
    ASSERT_EQ(device.CreateIndexBuffer(12, 0, D3DPOOL_MANAGED, &indices), S_OK);
    uint16_t* written = nullptr;
    ASSERT_EQ(device.Lock(indices, 0, 0, reinterpret_cast<void**>(&written), 0), S_OK);
    const uint16_t values[6] = {0, 1, 2, 2, 1, 100};  // 100 lies past the 100 vertices' end
    std::memcpy(written, values, sizeof values);
    device.Unlock(indices);
    void* data = nullptr;
    struct Case {
        const char* name;
        HRESULT result;
    };
    device.BeginScene();
    device.SetStreamSource(0, buffer, 16);
    // The sizes: 1500 + 200 = 1700 > 1600, and offset 1601 > 1600. Line vertex 99 + 1 needs vertex
    // 100. A fan of 0xFFFFFFFF triangles needs count + 2 vertices, which wraps to 1 in 32 bits.
    // Base index 98 with 3 vertices reaches 100. A viewport at x 60 + 8 = 68 exceeds the 64 width.
    // The stride 16 is fvfLine's size, used while fvfMesh is set.
    const Case cases[] = {
        {"LockPastTheEnd", device.Lock(buffer, 1500, 200, &data, 0)},
        {"LockOffsetPastTheEnd", device.Lock(buffer, 1601, 0, &data, 0)},
        {"UnknownFormat", device.SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1)},
        {"StrideNotTheFormatSize", (device.SetVertexShader(fvfMesh), device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1))},
        {"DrawPastTheEnd", (device.SetVertexShader(fvfLine), device.DrawPrimitive(D3DPT_LINELIST, 99, 1))},
        {"HugeCountDoesNotWrap", device.DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 0xFFFFFFFFu)},
        {"IndexNamesAMissingVertex",
         (device.SetIndices(indices, 0), device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 100, 0, 2))},
        {"BaseIndexPushesPastTheEnd",
         (device.SetIndices(indices, 98), device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1))},
        {"IndexedLinesAreOutsideTheSet",
         (device.SetIndices(indices, 0), device.DrawIndexedPrimitive(D3DPT_LINELIST, 0, 3, 0, 1))},
        {"ViewportOutsideTheBuffer", device.SetViewport(D3DVIEWPORT8{60, 0, 8, 8, 0.0f, 1.0f})},
        {"LightOtherThanZero", device.LightEnable(1, true)},
        {"TextureThatDoesNotExist", device.SetTexture(0, TextureHandle{5})},
        {"TextureTooLarge", [&] {
             TextureHandle texture;
             return device.CreateTexture(5000, 1, reinterpret_cast<const uint32_t*>(values), &texture);
         }()},
        {"BackBufferLockNotReadOnly", [&] {
             SurfaceHandle surface;
             device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
             D3DLOCKED_RECT locked;
             HRESULT r = device.LockRect(surface, &locked, 0);
             device.ReleaseSurface(surface);
             return r;
         }()},
    };
    // Each entry must fail with D3DERR_INVALIDCALL; the name identifies a case that did not.
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    // The first triangle alone is inside: it draws.
    device.SetIndices(indices, 0);
    // With base 0, indices 0, 1, 2 stay inside the 100 vertices, so one triangle draws.
    EXPECT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), S_OK);
    device.EndScene();
    device.ReleaseVertexBuffer(buffer);
}

// The recording device's back buffer is memory: a clear paints the viewport
// only, and the read-back hands it out rows from the top, B G R X.
TEST_F(DeviceRulesTest, RecordingBackBufferTakesClearsInsideTheViewport) {
    // The viewport covers x 4 to 11 and y 2 to 4.
    device.SetViewport(D3DVIEWPORT8{4, 2, 8, 3, 0.0f, 1.0f});
    ASSERT_EQ(device.Clear(D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), S_OK);
    SurfaceHandle surface;
    ASSERT_EQ(device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(device.LockRect(surface, &locked, D3DLOCK_READONLY), S_OK);
    // The pitch spans the whole 64-pixel back buffer at 4 bytes each, not just the viewport.
    EXPECT_EQ(locked.pitch, 64 * 4);
    auto blue = [&](int x, int y) { return locked.bits[y * locked.pitch + x * 4]; };
    auto red = [&](int x, int y) { return locked.bits[y * locked.pitch + x * 4 + 2]; };
    // (4, 2) and (11, 4) are opposite inner corners of the viewport; colour 0xFF102030 gives blue
    // 0x30 and red 0x10. The four zero checks sit one pixel outside each edge.
    EXPECT_EQ(blue(4, 2), 0x30);
    EXPECT_EQ(red(11, 4), 0x10);
    EXPECT_EQ(blue(3, 2), 0);
    EXPECT_EQ(blue(12, 4), 0);
    EXPECT_EQ(blue(4, 1), 0);
    EXPECT_EQ(blue(4, 5), 0);
    // Locked, the buffer cannot be drawn into or locked again.
    EXPECT_EQ(device.LockRect(surface, &locked, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    // A Clear that would draw into the locked back buffer is rejected.
    EXPECT_EQ(device.Clear(D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.UnlockRect(surface), S_OK);
    EXPECT_EQ(device.ReleaseSurface(surface), S_OK);
}

// The log is what the drawing tests assert on: one comparable record per
// call, and a copy of what each draw read with the state it drew with.
TEST_F(DeviceRulesTest, TheLogKeepsEachCallAndEachDrawsVerticesAndState) {
    VertexBufferHandle buffer = lineBuffer();
    // Clearing the log after the buffer exists leaves only the calls below in it.
    device.clearLog();
    LineVertex* v = nullptr;
    device.Lock(buffer, 0, 0, reinterpret_cast<void**>(&v), 0);
    v[0] = LineVertex{1, 2, 3, 0xFF00FF00};
    v[1] = LineVertex{4, 5, 6, 0xFF00FF00};
    device.Unlock(buffer);
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1};
    device.SetTransform(D3DTS_WORLD, world);
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetRenderState(D3DRS_FOGSTART, renderStateFloat(20.0f));
    bindLines(buffer);
    device.BeginScene();
    device.DrawPrimitive(D3DPT_LINELIST, 0, 1);
    device.SetRenderState(D3DRS_CULLMODE, 9);
    device.EndScene();

    // Even a rejected call is logged, marked failed(), here CULLMODE 9 after the draw. So the list
    // also checks the order of the calls.
    const std::vector<CallRecord> expected = {
        CallRecord::of(DeviceCall::lockVertexBuffer, static_cast<uint32_t>(buffer.index), 0, 0, 0),
        CallRecord::of(DeviceCall::unlockVertexBuffer, static_cast<uint32_t>(buffer.index)),
        CallRecord::transform(D3DTS_WORLD, world),
        CallRecord::renderState(D3DRS_LIGHTING, 0),
        CallRecord::renderStateFloat(D3DRS_FOGSTART, 20.0f),
        CallRecord::of(DeviceCall::setStreamSource, 0, static_cast<uint32_t>(buffer.index), 16),
        CallRecord::of(DeviceCall::setVertexShader, fvfLine),
        CallRecord::of(DeviceCall::beginScene),
        CallRecord::drawPrimitive(D3DPT_LINELIST, 0, 1),
        CallRecord::renderState(D3DRS_CULLMODE, 9).failed(),
        CallRecord::of(DeviceCall::endScene),
    };
    EXPECT_EQ(device.calls, expected);
    ASSERT_EQ(device.draws.size(), 1u);
    const DrawRecord& draw = device.draws[0];
    EXPECT_EQ(draw.call, CallRecord::drawPrimitive(D3DPT_LINELIST, 0, 1));
    // The draw record keeps the state as it was at the draw, before CULLMODE was touched.
    EXPECT_EQ(draw.state.renderStates[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(std::memcmp(draw.state.transforms[D3DTS_WORLD], world, sizeof world), 0);
    // Two line vertices at 16 bytes each: the draw copied exactly the vertices it read.
    ASSERT_EQ(draw.vertices.size(), 32u);
    LineVertex drawn[2];
    std::memcpy(drawn, draw.vertices.data(), sizeof drawn);
    EXPECT_EQ(drawn[1].x, 4.0f);
    EXPECT_EQ(drawn[1].color, 0xFF00FF00u);
    // A readable line for failure messages.
    EXPECT_EQ(describeCall(CallRecord::renderState(D3DRS_CULLMODE, 9).failed()),
              "SetRenderState(9, 9, 0, 0) -> 0x8876086C");
    device.ReleaseVertexBuffer(buffer);
}

// fillMaterial sets diffuse and ambient to the given colour and zeroes specular and emissive, even
// when they were set before. fillLight keeps the vector as position and normalises it for
// direction. (0, -1, -0.5) has length sqrt(1.25) ≈ 1.1180, so y becomes -0.894427 and z becomes
// -0.447214. It also sets range 1000 and white diffuse.
TEST(FrameworkRecords, FillMaterialAndFillLightGiveTheFrameworksDefaults) {
    D3DMATERIAL8 material;
    material.specular = {1, 1, 1, 1};
    fillMaterial(material, 1, 0, 0, 1);
    EXPECT_EQ(material.diffuse, (D3DCOLORVALUE{1, 0, 0, 1}));
    EXPECT_EQ(material.ambient, (D3DCOLORVALUE{1, 0, 0, 1}));
    EXPECT_EQ(material.specular, (D3DCOLORVALUE{}));
    EXPECT_EQ(material.emissive, (D3DCOLORVALUE{}));

    D3DLIGHT8 light;
    fillLight(light, D3DLIGHT_DIRECTIONAL, 0.0f, -1.0f, -0.5f);
    EXPECT_EQ(light.position, (D3DVECTOR{0.0f, -1.0f, -0.5f}));
    EXPECT_NEAR(light.direction.y, -0.894427f, 1e-6f);
    EXPECT_NEAR(light.direction.z, -0.447214f, 1e-6f);
    EXPECT_EQ(light.range, 1000.0f);
    EXPECT_EQ(light.diffuse, (D3DCOLORVALUE{1, 1, 1, 1}));
}

}  // namespace
