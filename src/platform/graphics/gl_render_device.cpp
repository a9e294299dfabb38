#include "platform/graphics/gl_render_device.h"

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cmath>
#include <cstring>

#ifndef GL_FOG_COORD_SRC
#define GL_FOG_COORD_SRC 0x8450
#define GL_FOG_COORD 0x8451
#define GL_FOG_COORD_ARRAY 0x8457
#endif


namespace {

// a·b for row-vector matrices (a first, then b).
void multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * r + c] = a[4 * r + 0] * b[0 + c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             a[4 * r + 3] * b[12 + c];
        }
    }
}

// Direct3D's depth runs 0..1 after the projection, OpenGL's -1..1.
constexpr float depthRangeFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};

void colorOf(D3DCOLOR c, float* out) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

constexpr GLenum switchCapability[glSwitchCount] = {GL_DEPTH_TEST, GL_BLEND,     GL_ALPHA_TEST,     GL_CULL_FACE,
                                                  GL_NORMALIZE,  GL_DITHER,    GL_LIGHTING,       GL_COLOR_MATERIAL,
                                                  GL_FOG,        GL_LIGHT0,    GL_SCISSOR_TEST};
constexpr GLenum clientArray[glArrayCount] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                              GL_FOG_COORD_ARRAY};
// The texture-environment names of GlUnitShadow::env, in order.
constexpr GLenum texEnvName[glTexEnvCount] = {GL_TEXTURE_ENV_MODE, GL_COMBINE_RGB,    GL_SOURCE0_RGB,  GL_SOURCE1_RGB,
                                              GL_OPERAND0_RGB,     GL_OPERAND1_RGB,   GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA,
                                              GL_SOURCE1_ALPHA,    GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA};
constexpr int32_t leaveAsIs = -1;  // a texture-environment value the stage does not use

GlColor colorArray(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

GlColor colorArray(D3DCOLOR c) {
    GlColor out;
    colorOf(c, out.data());
    return out;
}

GLenum blendFactor(uint32_t value) {
    switch (value) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

GLenum compareFunction(uint32_t value) {
    switch (value) {
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        case D3DCMP_ALWAYS: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

GLenum combineSource(uint32_t arg) {
    switch (arg) {
        case D3DTA_TEXTURE: return GL_TEXTURE;
        case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
        default: return GL_PREVIOUS;
    }
}

GLenum primitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    }
    return GL_TRIANGLES;
}

bool hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name)) {
        if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    }
    return false;
}

}  // namespace

GlRenderDevice::GlRenderDevice(uint32_t width, uint32_t height) : RenderDeviceCore(width, height) {
    rangeFogSupported_ = hasExtension("GL_NV_fog_distance");
    rowScratch_.assign(static_cast<size_t>(width) * 4, 0);
    applyWholeState();
}

GlRenderDevice::~GlRenderDevice() {
    for (uint32_t& name : glTextures_) {
        if (name != 0) glDeleteTextures(1, &name);
        name = 0;
    }
}

// ---- Sending through the shadow ------------------------------------------------------

void GlRenderDevice::setSwitch(GlSwitch which, bool on) {
    if (!needsSend(shadow_.switches[which], on)) return;
    if (on) {
        glEnable(switchCapability[which]);
    } else {
        glDisable(switchCapability[which]);
    }
}

void GlRenderDevice::setArray(GlClientArray which, bool on) {
    if (which == glArrayTexCoord && needsSend(shadow_.clientActiveUnit, 0u)) glClientActiveTexture(GL_TEXTURE0);
    if (!needsSend(shadow_.arrays[which], on)) return;
    if (on) {
        glEnableClientState(clientArray[which]);
    } else {
        glDisableClientState(clientArray[which]);
    }
}

void GlRenderDevice::setPointer(GlClientArray which, const void* address, uint32_t stride, uint32_t components) {
    if (!needsSend(shadow_.pointers[which],
                   {reinterpret_cast<uintptr_t>(address), uintptr_t{stride}, uintptr_t{components}}))
        return;
    const GLsizei s = static_cast<GLsizei>(stride);
    switch (which) {
        case glArrayVertex: glVertexPointer(3, GL_FLOAT, s, address); break;
        case glArrayNormal: glNormalPointer(GL_FLOAT, s, address); break;
        case glArrayColor: glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, s, address); break;
        case glArrayTexCoord:
            if (needsSend(shadow_.clientActiveUnit, 0u)) glClientActiveTexture(GL_TEXTURE0);
            glTexCoordPointer(static_cast<GLint>(components), GL_FLOAT, s, address);
            break;
        case glArrayFogCoord: glFogCoordPointer(GL_FLOAT, s, address); break;
        case glArrayCount: break;
    }
}

void GlRenderDevice::setDepthMask(bool on) {
    if (needsSend(shadow_.depthMask, on)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlRenderDevice::setMatrixMode(uint32_t mode) {
    if (needsSend(shadow_.matrixMode, mode)) glMatrixMode(mode);
}

void GlRenderDevice::selectUnit(uint32_t unit) {
    if (needsSend(shadow_.activeUnit, unit)) glActiveTexture(GL_TEXTURE0 + unit);
}

// ---- Immediate states ------------------------------------------------------------

// States are only noted as changed here and sent at the next draw, against
// the shadow: a state block applied and put back between two draws then sends
// nothing, where sending each change at once would make the software
// renderer store a new drawing state for every change.
void GlRenderDevice::applyRenderState(D3DRENDERSTATETYPE, uint32_t) { statesPending_ = true; }

void GlRenderDevice::sendRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    const uint32_t* rs = this->state().renderStates;
    switch (state) {
        case D3DRS_ZENABLE: setSwitch(glSwitchDepthTest, value != 0); break;
        case D3DRS_ZWRITEENABLE: setDepthMask(value != 0); break;
        case D3DRS_ZFUNC:
            if (needsSend(shadow_.depthFunc, uint32_t{compareFunction(value)})) glDepthFunc(compareFunction(value));
            break;
        case D3DRS_ALPHABLENDENABLE: setSwitch(glSwitchBlend, value != 0); break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: {
            const std::array<uint32_t, 2> factors{blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND])};
            if (needsSend(shadow_.blendFunc, factors)) glBlendFunc(factors[0], factors[1]);
            break;
        }
        case D3DRS_ALPHATESTENABLE: setSwitch(glSwitchAlphaTest, value != 0); break;
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHAFUNC:
            if (needsSend(shadow_.alphaFunc, {rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF]})) {
                glAlphaFunc(compareFunction(rs[D3DRS_ALPHAFUNC]), static_cast<float>(rs[D3DRS_ALPHAREF]) / 255.0f);
            }
            break;
        case D3DRS_CULLMODE: {
            // Direct3D names the winding it culls; OpenGL the winding of the
            // faces it keeps (both as seen on screen). OpenGL culls the back.
            setSwitch(glSwitchCullFace, value != D3DCULL_NONE);
            const uint32_t front = value == D3DCULL_CW ? GL_CCW : GL_CW;
            if (needsSend(shadow_.frontFace, front)) glFrontFace(front);
            break;
        }
        case D3DRS_NORMALIZENORMALS: setSwitch(glSwitchNormalize, value != 0); break;
        case D3DRS_DITHERENABLE: setSwitch(glSwitchDither, value != 0); break;
        case D3DRS_AMBIENT: {
            const GlColor ambient = colorArray(value);
            if (needsSend(shadow_.lightModelAmbient, ambient)) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
            break;
        }
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGDENSITY: applyFog(); break;
        default: break;  // taken at the next draw, or accepted at their starting value only
    }
}

void GlRenderDevice::applyFog() {
    const uint32_t* rs = state().renderStates;
    const GlColor color = colorArray(rs[D3DRS_FOGCOLOR]);
    if (needsSend(shadow_.fogColor, color)) glFogfv(GL_FOG_COLOR, color.data());
    const float density = renderStateAsFloat(rs[D3DRS_FOGDENSITY]);
    if (needsSend(shadow_.fogDensity, density)) glFogf(GL_FOG_DENSITY, density);
}

void GlRenderDevice::feedVertexFog(const DrawRequest& draw, const uint8_t* base) {
    const uint32_t* rs = state().renderStates;
    uint32_t count = 0;
    if (draw.indices) {
        for (uint32_t i = 0; i < draw.primitiveCount * 3; ++i) {
            if (draw.indices[i] + 1u > count) count = draw.indices[i] + 1u;
        }
    } else {
        count = draw.firstVertex + draw.vertexCount;
    }
    if (fogCoordinates_.size() < count) fogCoordinates_.resize(count);
    float m[16];
    multiply(state().transforms[D3DTS_WORLD], state().transforms[D3DTS_VIEW], m);
    const float start = renderStateAsFloat(rs[D3DRS_FOGSTART]);
    const float end = renderStateAsFloat(rs[D3DRS_FOGEND]);
    const bool range = rs[D3DRS_RANGEFOGENABLE] != 0;
    const uint32_t first = draw.indices ? 0 : draw.firstVertex;
    for (uint32_t i = first; i < count; ++i) {
        float p[3];
        std::memcpy(p, base + static_cast<size_t>(i) * draw.stride, sizeof p);
        const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
        const float distance = range ? std::sqrt(x * x + y * y + z * z) : std::fabs(z);
        float f = end != start ? (end - distance) / (end - start) : (distance < end ? 1.0f : 0.0f);
        if (!(f > 0.0f)) f = 0.0f;
        if (f > 1.0f) f = 1.0f;
        fogCoordinates_[i] = 1.0f - f;
    }
    setPointer(glArrayFogCoord, fogCoordinates_.data(), 0);
}

void GlRenderDevice::applyStageState(uint32_t, D3DTEXTURESTAGESTATETYPE, uint32_t) { statesPending_ = true; }

void GlRenderDevice::applyTexture(uint32_t) { statesPending_ = true; }

// A stage is OpenGL's texture unit of the same number, combining as the
// stage's operations say. A stage without a texture passes the colour of the
// stage before on, so stage 0 without a texture draws the diffuse colour.
void GlRenderDevice::sendStage(uint32_t stage) {
    const uint32_t* ts = state().stageStates[stage];
    const TextureHandle texture = state().textures[stage];
    bool enabled = ts[D3DTSS_COLOROP] != D3DTOP_DISABLE && texture.valid();
    // A disabled stage ends the cascade: later stages do nothing.
    for (uint32_t before = 0; before < stage; ++before) {
        if (state().stageStates[before][D3DTSS_COLOROP] == D3DTOP_DISABLE) enabled = false;
    }
    // A volume texture samples through the unit's 3D target, which takes
    // precedence over its 2D one: only one of the two is on.
    const bool volume = enabled && textureImage(texture)->volume;
    const GLenum target = volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    GlUnitShadow& unit = shadow_.units[stage];
    const bool targetOn[2] = {enabled && !volume, volume};
    Sent<bool>* targetSent[2] = {&unit.texture2D, &unit.texture3D};
    constexpr GLenum targetName[2] = {GL_TEXTURE_2D, GL_TEXTURE_3D};
    for (int t = 0; t < 2; ++t) {
        if (!needsSend(*targetSent[t], targetOn[t])) continue;
        selectUnit(stage);
        if (targetOn[t]) {
            glEnable(targetName[t]);
        } else {
            glDisable(targetName[t]);
        }
    }
    if (enabled) {
        const GLuint name = glTextures_[texture.index];
        if (needsSend(volume ? unit.boundVolume : unit.boundTexture, name)) {
            selectUnit(stage);
            glBindTexture(target, name);
        }
        // The sampling belongs to the texture object: a texture shown by a
        // stage takes that stage's filters and wrap.
        const std::array<int32_t, 4> sampling{
            ts[D3DTSS_MINFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
            ts[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
            ts[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT,
            ts[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT};
        Sent<std::array<int32_t, 4>>& sent = textureShadows_[texture.index].sampling;
        constexpr GLenum samplingName[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                            GL_TEXTURE_WRAP_T};
        for (int i = 0; i < 4; ++i) {
            if (sent.known && sent.value[i] == sampling[i]) continue;
            selectUnit(stage);
            glTexParameteri(target, samplingName[i], sampling[i]);
        }
        sent.value = sampling;
        sent.known = true;

        int32_t env[glTexEnvCount] = {GL_COMBINE,
                                      ts[D3DTSS_COLOROP] == D3DTOP_MODULATE ? GL_MODULATE : GL_REPLACE,
                                      static_cast<int32_t>(combineSource(ts[D3DTSS_COLORARG1])),
                                      static_cast<int32_t>(combineSource(ts[D3DTSS_COLORARG2])),
                                      GL_SRC_COLOR,
                                      GL_SRC_COLOR,
                                      GL_REPLACE,
                                      GL_PREVIOUS,
                                      leaveAsIs,
                                      GL_SRC_ALPHA,
                                      GL_SRC_ALPHA};
        switch (ts[D3DTSS_ALPHAOP]) {
            case D3DTOP_MODULATE:
                env[6] = GL_MODULATE;
                env[7] = static_cast<int32_t>(combineSource(ts[D3DTSS_ALPHAARG1]));
                env[8] = static_cast<int32_t>(combineSource(ts[D3DTSS_ALPHAARG2]));
                break;
            case D3DTOP_SELECTARG1: env[7] = static_cast<int32_t>(combineSource(ts[D3DTSS_ALPHAARG1])); break;
            default: break;  // disabled: the alpha of the stage before
        }
        for (uint32_t i = 0; i < glTexEnvCount; ++i) {
            if (env[i] == leaveAsIs || !needsSend(unit.env[i], env[i])) continue;
            selectUnit(stage);
            glTexEnvi(GL_TEXTURE_ENV, texEnvName[i], env[i]);
        }
    }
    // Turning stage 0 on or off changes what later stages may do.
    if (stage == 0 && textureStageCount > 1) sendStage(1);
}

void GlRenderDevice::applyViewport() { statesPending_ = true; }

void GlRenderDevice::sendViewport() {
    const D3DVIEWPORT8& v = state().viewport;
    // Rows count from the game view's top; OpenGL's from the bottom.
    const std::array<int32_t, 4> box{static_cast<int32_t>(v.x), static_cast<int32_t>(backBufferHeight() - v.y - v.height),
                                     static_cast<int32_t>(v.width), static_cast<int32_t>(v.height)};
    if (needsSend(shadow_.viewport, box)) glViewport(box[0], box[1], box[2], box[3]);
    if (needsSend(shadow_.depthRange, {v.minZ, v.maxZ})) glDepthRange(v.minZ, v.maxZ);
}

// The states the device never changes after setting them.
void GlRenderDevice::sendFixedStates() {
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glCullFace(GL_BACK);
    // With lighting on, a vertex colour stands for the diffuse material; the
    // mode is set while colour material is off, so no colour is taken now.
    setSwitch(glSwitchColorMaterial, false);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    // The factor comes per vertex as a fog coordinate c = 1 - f: linear fog
    // over 0..1 gives f back.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    setSwitch(glSwitchScissor, false);
    shadow_.fixedSent = true;
}

void GlRenderDevice::applyWholeState() {
    statesPending_ = true;
    // Outside a scene (creation, a reset) OpenGL takes the states at once,
    // as a state set before the scene is expected to be in place.
    if (!inScene()) sendStates();
}

void GlRenderDevice::sendStates() {
    if (!shadow_.fixedSent) sendFixedStates();
    for (uint32_t i = 0; i < renderStateCount; ++i) {
        sendRenderState(static_cast<D3DRENDERSTATETYPE>(i), state().renderStates[i]);
    }
    sendStage(0);  // and the stages after it
    sendViewport();
    statesPending_ = false;
}

void GlRenderDevice::beginSceneOutput() {
    // The overlay layer drew with its own states since the last scene.
    forgetContextState();
    statesPending_ = true;
}

void GlRenderDevice::endSceneOutput() { restoreForOverlay(); }

void GlRenderDevice::restoreForOverlay() {
    for (uint32_t stage = textureStageCount; stage-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        if (stage != 0) glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_3D);  // it would hide the overlay's 2D textures
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisableClientState(GL_FOG_COORD_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDepthMask(GL_TRUE);
    // From here the overlay layer (and whatever else draws between scenes)
    // owns the context.
    forgetContextState();
}

// ---- Clears, draws and read-back -----------------------------------------------------

void GlRenderDevice::clearOutput(uint32_t flags, D3DCOLOR color, float z) {
    const D3DVIEWPORT8& v = state().viewport;
    setSwitch(glSwitchScissor, true);
    glScissor(static_cast<GLint>(v.x), static_cast<GLint>(backBufferHeight() - v.y - v.height),
              static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        const GlColor c = colorArray(color);
        glClearColor(c[0], c[1], c[2], c[3]);
        if (!shadow_.fixedSent) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        setDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(mask);
    setDepthMask(state().renderStates[D3DRS_ZWRITEENABLE] != 0);
    setSwitch(glSwitchScissor, false);
}

void GlRenderDevice::prepareDraw(uint32_t fvf) {
    const DeviceState& s = state();
    const uint32_t* rs = s.renderStates;
    const bool screenSpace = (fvf & D3DFVF_XYZRHW) != 0;
    const bool lit = rs[D3DRS_LIGHTING] != 0 && !screenSpace;

    GlMatrix projection;
    GlMatrix modelView;
    if (screenSpace) {
        // Screen pixels of the back buffer (from its top-left corner) to the
        // viewport; the depth is already 0..1.
        const D3DVIEWPORT8& v = s.viewport;
        const float w = static_cast<float>(v.width);
        const float h = static_cast<float>(v.height);
        projection = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 2, 0, -1.0f - 2.0f * static_cast<float>(v.x) / w,
                      1.0f + 2.0f * static_cast<float>(v.y) / h, -1, 1};
        modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    } else {
        // The projection stays for many draws: its product with the fix is
        // made again only when it changes.
        if (!fixedProjection_.known ||
            std::memcmp(fixedProjectionOf_.data(), s.transforms[D3DTS_PROJECTION], sizeof(GlMatrix)) != 0) {
            std::memcpy(fixedProjectionOf_.data(), s.transforms[D3DTS_PROJECTION], sizeof(GlMatrix));
            multiply(s.transforms[D3DTS_PROJECTION], depthRangeFix, fixedProjection_.value.data());
            fixedProjection_.known = true;
        }
        projection = fixedProjection_.value;
        multiply(s.transforms[D3DTS_WORLD], s.transforms[D3DTS_VIEW], modelView.data());
    }
    if (needsSend(shadow_.projection, projection)) {
        setMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
    }
    if (needsSend(shadow_.modelView, modelView)) {
        setMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView.data());
    }

    setSwitch(glSwitchLighting, lit);
    const bool colorMaterial = lit && (fvf & D3DFVF_DIFFUSE) != 0;
    setSwitch(glSwitchColorMaterial, colorMaterial);
    setSwitch(glSwitchLight0, s.lightEnabled);
    if (lit) {
        // The light's direction goes through the view matrix as it is sent.
        std::array<float, 20> position{-s.light.direction.x, -s.light.direction.y, -s.light.direction.z, 0.0f};
        std::memcpy(position.data() + 4, s.transforms[D3DTS_VIEW], sizeof(float) * 16);
        if (needsSend(shadow_.lightPosition, position)) {
            setMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadMatrixf(s.transforms[D3DTS_VIEW]);
            glLightfv(GL_LIGHT0, GL_POSITION, position.data());
            glPopMatrix();
        }
        const GlColor lightDiffuse = colorArray(s.light.diffuse);
        if (needsSend(shadow_.lightDiffuse, lightDiffuse)) glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse.data());
        const GlColor lightSpecular = colorArray(s.light.specular);
        if (needsSend(shadow_.lightSpecular, lightSpecular)) glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular.data());
        const GlColor lightAmbient = colorArray(s.light.ambient);
        if (needsSend(shadow_.lightAmbient, lightAmbient)) glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient.data());

        const D3DMATERIAL8& m = s.material;
        const GlColor diffuse = colorArray(m.diffuse);
        if (!colorMaterial && needsSend(shadow_.materialDiffuse, diffuse)) {
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.data());
        }
        const GlColor ambient = colorArray(m.ambient);
        if (needsSend(shadow_.materialAmbient, ambient)) glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.data());
        const GlColor emission = colorArray(m.emissive);
        if (needsSend(shadow_.materialEmission, emission)) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission.data());
        // Specular light only while the state asks for it.
        const GlColor specular = rs[D3DRS_SPECULARENABLE] ? colorArray(m.specular) : GlColor{0, 0, 0, 0};
        if (needsSend(shadow_.materialSpecular, specular)) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular.data());
        const float power = m.power < 0.0f ? 0.0f : m.power > 128.0f ? 128.0f : m.power;
        if (needsSend(shadow_.shininess, power)) glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
    }

    const bool fog = rs[D3DRS_FOGENABLE] != 0 && rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR && !screenSpace;
    setSwitch(glSwitchFog, fog);
    if (!(fvf & D3DFVF_DIFFUSE) && needsSend(shadow_.currentColor, {1.0f, 1.0f, 1.0f, 1.0f})) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // A format without normals is lit by the ambient and emissive terms only.
    if (!(fvf & D3DFVF_NORMAL) && needsSend(shadow_.currentNormal, {0.0f, 0.0f, 0.0f})) glNormal3f(0.0f, 0.0f, 0.0f);
    setArray(glArrayVertex, true);
    setArray(glArrayNormal, (fvf & D3DFVF_NORMAL) != 0);
    setArray(glArrayColor, (fvf & D3DFVF_DIFFUSE) != 0);
    setArray(glArrayTexCoord, (fvf & D3DFVF_TEX1) != 0);
    setArray(glArrayFogCoord, fog);
}

void GlRenderDevice::drawOutput(const DrawRequest& draw) {
    const uint32_t fvf = state().vertexShader;
    if (statesPending_) sendStates();
    prepareDraw(fvf);
    const size_t firstByte = draw.indices ? static_cast<size_t>(draw.baseVertexIndex) * draw.stride : 0;
    const uint8_t* base = draw.vertices + firstByte;
    setPointer(glArrayVertex, base, draw.stride);
    size_t offset = (fvf & D3DFVF_XYZRHW) ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        setPointer(glArrayNormal, base + offset, draw.stride);
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        setPointer(glArrayColor, base + offset, draw.stride);
        offset += 4;
    }
    if (fvf & D3DFVF_TEX1) setPointer(glArrayTexCoord, base + offset, draw.stride, fvfTexCoordSize(fvf));
    if (shadow_.switches[glSwitchFog].value) feedVertexFog(draw, base);
    const GLenum mode = primitiveMode(draw.type);
    if (draw.indices) {
        glDrawElements(mode, static_cast<GLsizei>(draw.primitiveCount * 3), GL_UNSIGNED_SHORT, draw.indices);
    } else {
        glDrawArrays(mode, static_cast<GLint>(draw.firstVertex), static_cast<GLsizei>(draw.vertexCount));
    }
    // After a draw from an array, OpenGL's current colour and normal are
    // undefined, and colour material has taken the colours into the diffuse
    // material.
    if (fvf & D3DFVF_DIFFUSE) shadow_.currentColor.known = false;
    if (fvf & D3DFVF_NORMAL) shadow_.currentNormal.known = false;
    if (shadow_.switches[glSwitchColorMaterial].value) shadow_.materialDiffuse.known = false;
}

void GlRenderDevice::readBackBuffer() {
    const uint32_t width = backBufferWidth();
    const uint32_t height = backBufferHeight();
    std::vector<uint8_t>& bytes = backBufferBytes();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 bytes.data());
    // OpenGL reads bottom-up; the locked buffer starts at the view's top.
    const size_t pitch = static_cast<size_t>(width) * 4;
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = bytes.data() + top * pitch;
        uint8_t* b = bytes.data() + bottom * pitch;
        std::memcpy(rowScratch_.data(), a, pitch);
        std::memcpy(a, b, pitch);
        std::memcpy(b, rowScratch_.data(), pitch);
    }
}

void GlRenderDevice::textureCreated(TextureHandle texture, const TextureImage& image) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glTextures_[texture.index] = name;
    selectUnit(0);
    const GLenum target = image.volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    glBindTexture(target, name);
    (image.volume ? shadow_.units[0].boundVolume : shadow_.units[0].boundTexture) = {name, true};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 0xAARRGGBB words are the bytes B, G, R, A in memory.
    if (image.volume) {
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, static_cast<GLsizei>(image.width),
                     static_cast<GLsizei>(image.height), static_cast<GLsizei>(image.depth), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, image.pixels.data());
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width),
                     static_cast<GLsizei>(image.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels.data());
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A new texture object wraps (repeats) until told otherwise.
    textureShadows_[texture.index].sampling = {{GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT}, true};
    // The stage that showed another texture on unit 0 gets it back at the
    // next draw.
    statesPending_ = true;
}

void GlRenderDevice::textureRowsWritten(TextureHandle texture, const TextureImage& image, uint32_t top,
                                        uint32_t bottom) {
    selectUnit(0);
    glBindTexture(GL_TEXTURE_2D, glTextures_[texture.index]);
    shadow_.units[0].boundTexture = {glTextures_[texture.index], true};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(top), static_cast<GLsizei>(image.width),
                    static_cast<GLsizei>(bottom - top), GL_BGRA, GL_UNSIGNED_BYTE,
                    image.pixels.data() + static_cast<size_t>(top) * image.width);
    // The stage that showed another texture on unit 0 gets it back at the
    // next draw.
    statesPending_ = true;
}

void GlRenderDevice::textureReleased(TextureHandle texture) {
    GLuint name = glTextures_[texture.index];
    if (name != 0) {
        // Deleting a bound texture binds 0 in its place; the name may come
        // back for the next texture made.
        for (GlUnitShadow& unit : shadow_.units) {
            if (unit.boundTexture.value == name) unit.boundTexture.known = false;
            if (unit.boundVolume.value == name) unit.boundVolume.known = false;
        }
        glDeleteTextures(1, &name);
    }
    glTextures_[texture.index] = 0;
    textureShadows_[texture.index] = GlTextureShadow{};
}

void GlRenderDevice::resetOutput() {
    rowScratch_.assign(static_cast<size_t>(backBufferWidth()) * 4, 0);
    // Everything is sent once more: a reset is where a lost or changed
    // context is made whole again.
    forgetContextState();
    for (GlTextureShadow& texture : textureShadows_) texture = GlTextureShadow{};
    statesPending_ = true;
}
