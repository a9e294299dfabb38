/*
 * Builds the state a device starts from, decides which values each render and texture-stage state
 * may take, and copies the parts of one DeviceState that a mask selects into another. The accept
 * checks look only at the offered value, never at the current state. copyMaskedState moves whole
 * parts, never single matrix entries, so applying a state block overwrites just what the block
 * holds.
 */
#include "platform/graphics/device_state.h"

DeviceState startingDeviceState(uint32_t width, uint32_t height) {
    // Value-initialised, so each render and stage state not set below, the material and the light
    // start at zero.
    DeviceState s{};
    uint32_t* rs = s.renderStates;
    rs[D3DRS_ZENABLE] = 1;  // the device is always made with a depth buffer
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHABLENDENABLE] = 0;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_ALPHATESTENABLE] = 0;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_SPECULARENABLE] = 0;
    rs[D3DRS_NORMALIZENORMALS] = 0;
    rs[D3DRS_DITHERENABLE] = 0;
    rs[D3DRS_FOGENABLE] = 0;
    rs[D3DRS_FOGCOLOR] = 0;
    // Fog distances are kept as the bits of a float in the uint32_t slot; acceptsRenderState
    // checks those bits, and the OpenGL device reads them back as floats.
    rs[D3DRS_FOGSTART] = renderStateFloat(0.0f);
    rs[D3DRS_FOGEND] = renderStateFloat(1.0f);
    rs[D3DRS_FOGDENSITY] = renderStateFloat(1.0f);
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_RANGEFOGENABLE] = 0;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_STENCILENABLE] = 0;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_EDGEANTIALIAS] = 0;
    rs[D3DRS_CLIPPLANEENABLE] = 0;
    rs[D3DRS_VERTEXBLEND] = 0;
    rs[D3DRS_INDEXEDVERTEXBLENDENABLE] = 0;
    // Stage 0 modulates its texture with the colour so far and takes the texture's alpha. Every
    // later stage starts disabled, and a disabled stage ends the cascade, so at the start only
    // stage 0 draws.
    for (uint32_t stage = 0; stage < textureStageCount; ++stage) {
        uint32_t* ts = s.stageStates[stage];
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    }
    for (auto& m : s.transforms) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored row by row, so each
        // transform starts as the identity.
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    s.viewport = D3DVIEWPORT8{0, 0, width, height, 0.0f, 1.0f};
    return s;
}

namespace {

// Only 0 and 1 count as on/off values; 2, though nonzero, is rejected.
bool isSwitch(uint32_t value) { return value <= 1; }

// An IEEE 754 single with all exponent bits set is an infinity or NaN; any other pattern passes,
// denormals included.
bool isFiniteFloatBits(uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

}  // namespace

// Each case returns the one rule for its state; a state with no case falls to the return after the
// switch and is rejected.
bool acceptsRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    switch (state) {
        case D3DRS_ZENABLE:
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_LIGHTING:
        case D3DRS_SPECULARENABLE:
        case D3DRS_NORMALIZENORMALS:
        case D3DRS_DITHERENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_RANGEFOGENABLE:
            return isSwitch(value);
        case D3DRS_ZFUNC:
            return value == D3DCMP_LESS || value == D3DCMP_LESSEQUAL;
        case D3DRS_ALPHAFUNC:
            return value == D3DCMP_GREATEREQUAL || value == D3DCMP_ALWAYS;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            return value == D3DBLEND_ZERO || value == D3DBLEND_ONE || value == D3DBLEND_SRCALPHA ||
                   value == D3DBLEND_INVSRCALPHA;
        case D3DRS_ALPHAREF:
            // The OpenGL device divides this by 255, so 255 is an alpha reference of 1.0.
            return value <= 255;
        case D3DRS_CULLMODE:
            return value == D3DCULL_NONE || value == D3DCULL_CW || value == D3DCULL_CCW;
        case D3DRS_AMBIENT:
        case D3DRS_FOGCOLOR:
            return true;
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
            return isFiniteFloatBits(value);
        case D3DRS_FOGTABLEMODE:
            // Table fog is accepted only as off; vertex fog may also be linear, the mode the
            // OpenGL device computes per vertex.
            return value == D3DFOG_NONE;
        case D3DRS_FOGVERTEXMODE:
            return value == D3DFOG_NONE || value == D3DFOG_LINEAR;
        case D3DRS_FILLMODE:
            return value == D3DFILL_SOLID;
        case D3DRS_CLIPPING:
            return value == 1;
        case D3DRS_STENCILENABLE:
        case D3DRS_EDGEANTIALIAS:
        case D3DRS_CLIPPLANEENABLE:
        case D3DRS_VERTEXBLEND:
        case D3DRS_INDEXEDVERTEXBLENDENABLE:
            return value == 0;
        // The count is an enumerator but not a state; it falls to the rejection below.
        case renderStateCount:
            break;
    }
    return false;
}

bool acceptsStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    // The stage is checked first, so an out-of-range stage fails whatever the type and value.
    if (stage >= textureStageCount) return false;
    switch (type) {
        case D3DTSS_COLOROP:
            return value == D3DTOP_DISABLE || value == D3DTOP_MODULATE;
        case D3DTSS_ALPHAOP:
            return value == D3DTOP_DISABLE || value == D3DTOP_MODULATE || value == D3DTOP_SELECTARG1;
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2:
            return value == D3DTA_TEXTURE || value == D3DTA_DIFFUSE || value == D3DTA_CURRENT;
        case D3DTSS_MINFILTER:
        case D3DTSS_MAGFILTER:
            return value == D3DTEXF_POINT || value == D3DTEXF_LINEAR;
        case D3DTSS_MIPFILTER:
            return value == D3DTEXF_NONE;
        case D3DTSS_ADDRESSU:
        case D3DTSS_ADDRESSV:
            return value == D3DTADDRESS_WRAP || value == D3DTADDRESS_CLAMP;
        case D3DTSS_TEXCOORDINDEX:
            return value == 0;
        case D3DTSS_TEXTURETRANSFORMFLAGS:
            return value == D3DTTFF_DISABLE;
        case textureStageStateCount:
            break;
    }
    return false;
}

// Each masked element is copied one by one and every unmasked part of to is left as it was, so an
// empty mask changes nothing.
void copyMaskedState(const DeviceStateMask& mask, const DeviceState& from, DeviceState& to) {
    for (uint32_t i = 0; i < renderStateCount; ++i) {
        if (mask.renderStates[i]) to.renderStates[i] = from.renderStates[i];
    }
    for (uint32_t stage = 0; stage < textureStageCount; ++stage) {
        for (uint32_t i = 0; i < textureStageStateCount; ++i) {
            if (mask.stageStates[stage][i]) to.stageStates[stage][i] = from.stageStates[stage][i];
        }
        if (mask.textures[stage]) to.textures[stage] = from.textures[stage];
    }
    for (uint32_t t = 0; t < transformStateCount; ++t) {
        if (mask.transforms[t]) {
            for (int i = 0; i < 16; ++i) to.transforms[t][i] = from.transforms[t][i];
        }
    }
    if (mask.material) to.material = from.material;
    if (mask.light) to.light = from.light;
    if (mask.lightEnabled) to.lightEnabled = from.lightEnabled;
    if (mask.viewport) to.viewport = from.viewport;
    // The stride travels with the stream and the base vertex index with the indices, each pair
    // under one flag.
    if (mask.streamSource) {
        to.streamSource = from.streamSource;
        to.streamStride = from.streamStride;
    }
    if (mask.vertexShader) to.vertexShader = from.vertexShader;
    if (mask.indices) {
        to.indices = from.indices;
        to.baseVertexIndex = from.baseVertexIndex;
    }
}
