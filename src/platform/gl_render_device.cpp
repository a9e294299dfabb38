/*
 * Carries out the Direct3D 8 style fixed-function state returned by state() with OpenGL
 * fixed-function calls. Some states take effect as soon as their apply hook runs. Transforms,
 * light, material and draw mode only set dirty flags, which prepareDraw settles before each draw,
 * because their GL form also depends on the vertex format. drawOutput points GL's client arrays at
 * the caller's interleaved vertices, fills a per-vertex fog coordinate computed on the CPU, and
 * draws. applyWholeState sends everything again at construction and at each scene start, and
 * restoreForOverlay leaves GL plain for the overlay layer between scenes.
 */
#include "platform/gl_render_device.h"

// Makes SDL_opengl.h declare the extension entry points, such as glActiveTexture,
// glFogCoordPointer and glBindBuffer, as ordinary functions, so they are called directly.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cmath>
#include <cstring>

#ifndef GL_FOG_COORD_SRC
// OpenGL 1.4's fog coordinate names, defined here for headers that lack them.
#define GL_FOG_COORD_SRC 0x8450
#define GL_FOG_COORD 0x8451
#define GL_FOG_COORD_ARRAY 0x8457
#endif


namespace {

// a·b for row-vector matrices (a first, then b).
void multiply(const float* a, const float* b, float* out) {
    // Both inputs are row-major 4×4 arrays, and element (r,c) is row r of a dotted with column c
    // of b. out must not be a or b, because it is written while they are still being read.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * r + c] = a[4 * r + 0] * b[0 + c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             a[4 * r + 3] * b[12 + c];
        }
    }
}

// Direct3D's depth runs 0..1 after the projection, OpenGL's -1..1.
constexpr float depthRangeFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};

// Unpacks 0xAARRGGBB into 0..1 floats, for example 0x80FF0000 to (1, 0, 0, 0.502).
void colorOf(D3DCOLOR c, float* out) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

// Copies the components as they are, with no clamping to 0..1.
void colorOf(const D3DCOLORVALUE& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void enable(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Only the four factors listed are translated, and any other value draws as GL_ONE.
GLenum blendFactor(uint32_t value) {
    switch (value) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// Any function not listed becomes GL_ALWAYS, so an unlisted depth or alpha test lets every
// fragment through.
GLenum compareFunction(uint32_t value) {
    switch (value) {
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        case D3DCMP_ALWAYS: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

// TEXTURE is this unit's texture and DIFFUSE is the primary colour, either the vertex colour or
// the lit one; any other argument takes the output of the stage before.
GLenum combineSource(uint32_t arg) {
    switch (arg) {
        case D3DTA_TEXTURE: return GL_TEXTURE;
        case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
        default: return GL_PREVIOUS;
    }
}

// Any other primitive type is drawn as triangles.
GLenum primitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    }
    return GL_TRIANGLES;
}

// The extension string is a list separated by spaces, so a match counts only when it starts the
// string or follows a space and ends at a space or the end. Otherwise a name that only begins with
// `name` would pass. After a rejected hit the search goes on from the next character. A null
// string from glGetString gives false.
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

// Needs a current GL context. The row scratch holds one row of 4-byte pixels for the flip in
// readBackBuffer, and applyWholeState makes GL match the device state before the first draw.
GlRenderDevice::GlRenderDevice(uint32_t width, uint32_t height) : RenderDeviceCore(width, height) {
    rangeFogSupported_ = hasExtension("GL_NV_fog_distance");
    rowScratch_.assign(static_cast<size_t>(width) * 4, 0);
    applyWholeState();
}

GlRenderDevice::~GlRenderDevice() {
    // Deletes every texture that still holds a GL name and zeroes the slot.
    for (uint32_t& name : glTextures_) {
        if (name != 0) glDeleteTextures(1, &name);
        name = 0;
    }
}

// ---- Immediate states ------------------------------------------------------------

void GlRenderDevice::applyRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // Cases whose GL call needs two states, the blend pair and the alpha reference and function,
    // read both from rs rather than from value. So the stored array must already hold the new
    // value when this hook runs.
    const uint32_t* rs = this->state().renderStates;
    switch (state) {
        case D3DRS_ZENABLE: enable(GL_DEPTH_TEST, value != 0); break;
        case D3DRS_ZWRITEENABLE: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
        case D3DRS_ZFUNC: glDepthFunc(compareFunction(value)); break;
        case D3DRS_ALPHABLENDENABLE: enable(GL_BLEND, value != 0); break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: glBlendFunc(blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND])); break;
        case D3DRS_ALPHATESTENABLE: enable(GL_ALPHA_TEST, value != 0); break;
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHAFUNC:
            // The reference is 0..255 in Direct3D and 0..1 in GL, so 128 becomes 0.502.
            glAlphaFunc(compareFunction(rs[D3DRS_ALPHAFUNC]), static_cast<float>(rs[D3DRS_ALPHAREF]) / 255.0f);
            break;
        case D3DRS_CULLMODE:
            // Direct3D names the winding it culls; OpenGL the winding of the
            // faces it keeps (both as seen on screen).
            enable(GL_CULL_FACE, value != D3DCULL_NONE);
            glCullFace(GL_BACK);
            // Back faces are always the ones culled, so the winding Direct3D culls is made GL's
            // back: CW culled gives CCW front. With NONE the winding is still set, but culling is
            // off.
            glFrontFace(value == D3DCULL_CW ? GL_CCW : GL_CW);
            break;
        case D3DRS_NORMALIZENORMALS: enable(GL_NORMALIZE, value != 0); break;
        case D3DRS_DITHERENABLE: enable(GL_DITHER, value != 0); break;
        case D3DRS_AMBIENT: {
            float ambient[4];
            colorOf(value, ambient);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
            break;
        }
        case D3DRS_LIGHTING:
        // These only mark the draw mode, because whether lighting applies depends also on the
        // vertex format (screen-space vertices are never lit). Sending the draw mode again also
        // sends the material, which carries the specular switch.
        case D3DRS_SPECULARENABLE: drawModeDirty_ = true; break;
        case D3DRS_FOGENABLE:
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE:
        // The fog colour goes out at once. Whether GL fog is on depends on the vertex format, so
        // it waits for prepareDraw. Start, end and range are read per draw by feedVertexFog.
        case D3DRS_RANGEFOGENABLE: applyFog(); drawModeDirty_ = true; break;
        default: break;  // the states accepted at their starting value only
    }
}

// GL gets only the colour and a fixed 0..1 ramp. The real start, end and range test are applied on
// the CPU in feedVertexFog, so GL's fog follows Direct3D's vertex fog, range-based fog included.
void GlRenderDevice::applyFog() {
    const uint32_t* rs = state().renderStates;
    float color[4];
    colorOf(rs[D3DRS_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
    // The factor comes per vertex as a fog coordinate c = 1 - f: linear fog
    // over 0..1 gives f back.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // Takes the fog value from the array that feedVertexFog fills, not from eye depth.
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogf(GL_FOG_DENSITY, renderStateAsFloat(rs[D3DRS_FOGDENSITY]));
}

// Indices count from base, which already includes baseVertexIndex. The coordinates are therefore
// stored at the vertices' own positions, so the tightly packed float array lines up with the
// vertex pointer. The array grows as needed and never shrinks.
void GlRenderDevice::feedVertexFog(const DrawRequest& draw, const uint8_t* base) {
    const uint32_t* rs = state().renderStates;
    uint32_t count = 0;
    if (draw.indices) {
        for (uint32_t i = 0; i < draw.primitiveCount * 3; ++i) {
            // Example: the indices 0, 5, 2 give count 6, so coordinates 0 to 5 are computed.
            if (draw.indices[i] + 1u > count) count = draw.indices[i] + 1u;
        }
    } else {
        count = draw.firstVertex + draw.vertexCount;
    }
    if (fogCoordinates_.size() < count) fogCoordinates_.resize(count);
    float m[16];
    // World times view takes a position to camera space. Only the first 12 bytes of each vertex
    // are read, with w taken as 1.
    multiply(state().transforms[D3DTS_WORLD], state().transforms[D3DTS_VIEW], m);
    const float start = renderStateAsFloat(rs[D3DRS_FOGSTART]);
    const float end = renderStateAsFloat(rs[D3DRS_FOGEND]);
    const bool range = rs[D3DRS_RANGEFOGENABLE] != 0;
    // A non-indexed draw fills only its own range, while an indexed one fills from 0 up to the
    // highest index.
    const uint32_t first = draw.indices ? 0 : draw.firstVertex;
    for (uint32_t i = first; i < count; ++i) {
        float p[3];
        std::memcpy(p, base + static_cast<size_t>(i) * draw.stride, sizeof p);
        const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
        // Range fog uses the straight distance to the eye; otherwise the depth along the view axis
        // is used.
        const float distance = range ? std::sqrt(x * x + y * y + z * z) : std::fabs(z);
        // Example: start 10, end 110 and distance 60 give f = 50/100 = 0.5, so the coordinate is
        // 0.5. When start equals end the fog is a step: clear before end, full from end on.
        float f = end != start ? (end - distance) / (end - start) : (distance < end ? 1.0f : 0.0f);
        // The negated test also turns NaN into 0, which means full fog.
        if (!(f > 0.0f)) f = 0.0f;
        if (f > 1.0f) f = 1.0f;
        fogCoordinates_[i] = 1.0f - f;
    }
    glFogCoordPointer(GL_FLOAT, 0, fogCoordinates_.data());
}

void GlRenderDevice::applyStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE, uint32_t) {
    // Any stage state re-applies the whole stage, because each GL setting is derived from several
    // stage states together.
    applyStage(stage);
}

void GlRenderDevice::applyTexture(uint32_t stage) { applyStage(stage); }

// A stage is OpenGL's texture unit of the same number, combining as the
// stage's operations say. A stage without a texture passes the colour of the
// stage before on, so stage 0 without a texture draws the diffuse colour.
void GlRenderDevice::applyStage(uint32_t stage) {
    const uint32_t* ts = state().stageStates[stage];
    const TextureHandle texture = state().textures[stage];
    bool enabled = ts[D3DTSS_COLOROP] != D3DTOP_DISABLE && texture.valid();
    // A disabled stage ends the cascade: later stages do nothing.
    for (uint32_t before = 0; before < stage; ++before) {
        if (state().stageStates[before][D3DTSS_COLOROP] == D3DTOP_DISABLE) enabled = false;
    }
    glActiveTexture(GL_TEXTURE0 + stage);
    if (!enabled) {
        glDisable(GL_TEXTURE_2D);
        // Every path ends with unit 0 active, and textureCreated relies on this: its bind lands on
        // unit 0, which it then restores with applyStage(0).
        glActiveTexture(GL_TEXTURE0);
        // Turning stage 0 on or off changes what later stages may do.
        if (stage + 1 < textureStageCount && stage == 0) applyStage(1);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    // texture.index is the slot that textureCreated filled.
    glBindTexture(GL_TEXTURE_2D, glTextures_[texture.index]);
    // Only LINEAR maps to GL_LINEAR, and every other filter is nearest. No mipmap filter is ever
    // chosen, so a texture with level 0 alone stays complete.
    const uint32_t filterMin = ts[D3DTSS_MINFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    const uint32_t filterMag = ts[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterMin));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterMag));
    // Clamp maps to clamp-to-edge, and every other address mode repeats.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                    ts[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                    ts[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // GL_COMBINE lets colour and alpha be set apart. MODULATE multiplies arg1 by arg2; any other
    // operation replaces with arg1, which serves SELECTARG1.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, ts[D3DTSS_COLOROP] == D3DTOP_MODULATE ? GL_MODULATE : GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, static_cast<GLint>(combineSource(ts[D3DTSS_COLORARG1])));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, static_cast<GLint>(combineSource(ts[D3DTSS_COLORARG2])));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    switch (ts[D3DTSS_ALPHAOP]) {
        case D3DTOP_MODULATE:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, static_cast<GLint>(combineSource(ts[D3DTSS_ALPHAARG1])));
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, static_cast<GLint>(combineSource(ts[D3DTSS_ALPHAARG2])));
            break;
        case D3DTOP_SELECTARG1:
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, static_cast<GLint>(combineSource(ts[D3DTSS_ALPHAARG1])));
            break;
        default:  // disabled: the alpha of the stage before
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
            break;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    if (stage == 0) applyStage(1);
}

// Only flags are set here. A new projection is multiplied again at the next transformed draw. A
// new view moves the light, because GL fixes a light's position through the modelview that is
// current when glLightfv runs.
void GlRenderDevice::applyTransform(D3DTRANSFORMSTATETYPE state) {
    matricesDirty_ = true;
    if (state == D3DTS_PROJECTION) projectionLoaded_ = false;
    if (state == D3DTS_VIEW) lightDirty_ = true;
}

void GlRenderDevice::applyMaterial() { materialDirty_ = true; }

void GlRenderDevice::applyLight() {
    // A light change sends both its direction and its colours again.
    lightDirty_ = true;
    lightColorsDirty_ = true;
}

void GlRenderDevice::applyViewport() {
    const D3DVIEWPORT8& v = state().viewport;
    // Rows count from the game view's top; OpenGL's from the bottom.
    glViewport(static_cast<GLint>(v.x), static_cast<GLint>(backBufferHeight() - v.y - v.height),
               static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    glDepthRange(v.minZ, v.maxZ);
    matricesDirty_ = true;  // the screen-space matrix follows the viewport
}

// Replays every render state through applyRenderState and sets the GL states Direct3D has no
// switch for. It then applies every stage and the viewport and marks everything dirty, so the next
// prepareDraw resends the lot.
void GlRenderDevice::applyWholeState() {
    for (uint32_t i = 0; i < renderStateCount; ++i) {
        applyRenderState(static_cast<D3DRENDERSTATETYPE>(i), state().renderStates[i]);
    }
    // Separate specular adds highlights after texturing, and the local viewer computes them from
    // the real eye direction.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With no buffer objects bound, the pointers given in drawOutput are read as client-memory
    // addresses and not as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (uint32_t stage = 0; stage < textureStageCount; ++stage) applyStage(stage);
    applyViewport();
    matricesDirty_ = true;
    projectionLoaded_ = false;
    lightDirty_ = true;
    lightColorsDirty_ = true;
    materialDirty_ = true;
    drawModeDirty_ = true;
    // Zero stands for no format yet, so the next draw treats its format as new and reloads the
    // matrices.
    lastFvf_ = 0;
}

void GlRenderDevice::beginSceneOutput() {
    // The overlay layer drew with its own states since the last scene.
    applyWholeState();
}

void GlRenderDevice::endSceneOutput() { restoreForOverlay(); }

void GlRenderDevice::restoreForOverlay() {
    // Every unit goes back to GL's default modulate. Texturing is turned off on all units above 0,
    // while unit 0 keeps whatever the scene left.
    for (uint32_t stage = textureStageCount; stage-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        if (stage != 0) glDisable(GL_TEXTURE_2D);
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
    // The flags make the next draw reload matrices and draw mode, since the overlay may change
    // them.
    drawModeDirty_ = true;
    matricesDirty_ = true;
    projectionLoaded_ = false;
    lastFvf_ = 0;
}

// ---- Clears, draws and read-back -----------------------------------------------------

void GlRenderDevice::clearOutput(uint32_t flags, D3DCOLOR color, float z) {
    const D3DVIEWPORT8& v = state().viewport;
    // glClear ignores the viewport, while a Direct3D clear covers only the viewport, so a scissor
    // the size of the viewport (in rows from the bottom) limits it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(v.x), static_cast<GLint>(backBufferHeight() - v.y - v.height),
              static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        colorOf(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // glClear obeys the write masks, so each cleared buffer is unmasked first. The depth mask
        // then goes back to ZWRITEENABLE. Flags asking for neither buffer give glClear(0), which
        // clears nothing.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(mask);
    glDepthMask(state().renderStates[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDisable(GL_SCISSOR_TEST);
}

void GlRenderDevice::prepareDraw(uint32_t fvf) {
    const DeviceState& s = state();
    const uint32_t* rs = s.renderStates;
    const bool screenSpace = (fvf & D3DFVF_XYZRHW) != 0;
    // Pre-transformed (screen-space) vertices are never lit, whatever LIGHTING says.
    const bool lit = rs[D3DRS_LIGHTING] != 0 && !screenSpace;
    if (fvf != lastFvf_) {
        // Matrices differ between pre-transformed and transformed formats.
        if (screenSpace != ((lastFvf_ & D3DFVF_XYZRHW) != 0) || lastFvf_ == 0) matricesDirty_ = true;
        drawModeDirty_ = true;
        materialDirty_ = true;
        lastFvf_ = fvf;
    }
    if (matricesDirty_) {
        glMatrixMode(GL_PROJECTION);
        if (screenSpace) {
            // Screen pixels of the back buffer (from its top-left corner) to
            // the viewport; the depth is already 0..1.
            const D3DVIEWPORT8& v = s.viewport;
            const float w = static_cast<float>(v.width);
            const float h = static_cast<float>(v.height);
            // Example: with the viewport at 0,0 and 640×480, pixel (0,0) maps to (-1, 1) and (640,
            // 480) maps to (1, -1). Depth z maps to 2z - 1.
            const float screen[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 2, 0,
                                      -1.0f - 2.0f * static_cast<float>(v.x) / w,
                                      1.0f + 2.0f * static_cast<float>(v.y) / h, -1, 1};
            glLoadMatrixf(screen);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // The screen matrix overwrote the projection, so the next transformed draw must load
            // it again.
            projectionLoaded_ = false;
        } else {
            // Most draws change only the world: the projection stays loaded.
            if (!projectionLoaded_) {
                float projection[16];
                // A row-major matrix for row vectors has the same 16-float layout that GL reads as
                // column-major, so the matrices load unchanged. The projection is followed by
                // depthRangeFix, and world is followed by view.
                multiply(s.transforms[D3DTS_PROJECTION], depthRangeFix, projection);
                glLoadMatrixf(projection);
                projectionLoaded_ = true;
            }
            glMatrixMode(GL_MODELVIEW);
            float modelView[16];
            multiply(s.transforms[D3DTS_WORLD], s.transforms[D3DTS_VIEW], modelView);
            glLoadMatrixf(modelView);
        }
        matricesDirty_ = false;
    }
    if (lightDirty_ && !screenSpace) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // The direction is in world space, so loading only the view makes GL store it in eye
        // space. The vector is negated because GL's directional position points toward the light,
        // and w = 0 makes the light directional.
        glLoadMatrixf(s.transforms[D3DTS_VIEW]);
        const float toLight[4] = {-s.light.direction.x, -s.light.direction.y, -s.light.direction.z, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, toLight);
        glPopMatrix();
        lightDirty_ = false;
    }
    if (lightColorsDirty_) {
        float c[4];
        colorOf(s.light.diffuse, c);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, c);
        colorOf(s.light.specular, c);
        glLightfv(GL_LIGHT0, GL_SPECULAR, c);
        colorOf(s.light.ambient, c);
        glLightfv(GL_LIGHT0, GL_AMBIENT, c);
        // LIGHT0 follows lightEnabled; the only light the device uses is light 0.
        enable(GL_LIGHT0, s.lightEnabled);
        lightColorsDirty_ = false;
    }
    if (drawModeDirty_) {
        enable(GL_LIGHTING, lit);
        // With lighting on, a vertex colour stands for the diffuse material.
        const bool colorMaterial = lit && (fvf & D3DFVF_DIFFUSE) != 0;
        if (colorMaterial) glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        enable(GL_COLOR_MATERIAL, colorMaterial);
        // drawOutput repeats this test to decide whether to feed fog coordinates, so the two must
        // stay the same.
        const bool fog = rs[D3DRS_FOGENABLE] != 0 && rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR && !screenSpace;
        enable(GL_FOG, fog);
        // Without vertex colours the current colour is white, so modulated textures show
        // unchanged.
        if (!(fvf & D3DFVF_DIFFUSE)) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // A format without normals is lit by the ambient and emissive terms only.
        if (!(fvf & D3DFVF_NORMAL)) glNormal3f(0.0f, 0.0f, 0.0f);
        if (fvf & D3DFVF_NORMAL) {
            glEnableClientState(GL_NORMAL_ARRAY);
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        if (fvf & D3DFVF_DIFFUSE) {
            glEnableClientState(GL_COLOR_ARRAY);
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
        }
        // Only unit 0 gets texture coordinates, because TEX1 means one set.
        glClientActiveTexture(GL_TEXTURE0);
        if (fvf & D3DFVF_TEX1) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        drawModeDirty_ = false;
        // The material's diffuse depends on the colour-material choice just made, so it is sent
        // again.
        materialDirty_ = true;
    }
    if (materialDirty_) {
        const D3DMATERIAL8& m = s.material;
        float c[4];
        colorOf(m.diffuse, c);
        // While the vertex colour tracks the diffuse material, the material's own diffuse is not
        // sent.
        if (!((fvf & D3DFVF_DIFFUSE) && lit)) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
        colorOf(m.ambient, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
        colorOf(m.emissive, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
        // Specular light only while the state asks for it.
        if (rs[D3DRS_SPECULARENABLE]) {
            colorOf(m.specular, c);
        } else {
            c[0] = c[1] = c[2] = c[3] = 0.0f;
        }
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
        // GL accepts shininess only from 0 to 128, so a power of 200 becomes 128 and -1 becomes 0.
        float power = m.power < 0.0f ? 0.0f : m.power > 128.0f ? 128.0f : m.power;
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
        materialDirty_ = false;
    }
}

void GlRenderDevice::drawOutput(const DrawRequest& draw) {
    const uint32_t fvf = state().vertexShader;
    prepareDraw(fvf);
    // Indexed draws move base by baseVertexIndex so the 16-bit indices count from it. Non-indexed
    // draws keep base and pass firstVertex to glDrawArrays.
    const size_t firstByte = draw.indices ? static_cast<size_t>(draw.baseVertexIndex) * draw.stride : 0;
    const uint8_t* base = draw.vertices + firstByte;
    const GLsizei stride = static_cast<GLsizei>(draw.stride);
    glVertexPointer(3, GL_FLOAT, stride, base);
    // Fields follow in format order: position (16 bytes with rhw, whose w is skipped), normal 12,
    // colour 4, texture coordinates. With XYZ, NORMAL, DIFFUSE and TEX1 the colour sits at byte 24
    // and the coordinates at 28.
    size_t offset = (fvf & D3DFVF_XYZRHW) ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        glNormalPointer(GL_FLOAT, stride, base + offset);
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        // A D3DCOLOR's bytes in memory are B, G, R, A, which GL_BGRA reads as they are.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + offset);
        offset += 4;
    }
    if (fvf & D3DFVF_TEX1) glTexCoordPointer(2, GL_FLOAT, stride, base + offset);
    const uint32_t* rs = state().renderStates;
    const bool fog = rs[D3DRS_FOGENABLE] != 0 && rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR && !(fvf & D3DFVF_XYZRHW);
    if (fog) {
        feedVertexFog(draw, base);
        glEnableClientState(GL_FOG_COORD_ARRAY);
    } else {
        glDisableClientState(GL_FOG_COORD_ARRAY);
    }
    const GLenum mode = primitiveMode(draw.type);
    if (draw.indices) {
        glDrawElements(mode, static_cast<GLsizei>(draw.primitiveCount * 3), GL_UNSIGNED_SHORT, draw.indices);
    } else {
        glDrawArrays(mode, static_cast<GLint>(draw.firstVertex), static_cast<GLsizei>(draw.vertexCount));
    }
}

void GlRenderDevice::readBackBuffer() {
    const uint32_t width = backBufferWidth();
    const uint32_t height = backBufferHeight();
    std::vector<uint8_t>& bytes = backBufferBytes();
    // Rows of width×4 bytes are always 4-aligned, so GL packs them without padding, one pitch
    // each.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 bytes.data());
    // OpenGL reads bottom-up; the locked buffer starts at the view's top.
    const size_t pitch = static_cast<size_t>(width) * 4;
    // Swaps the rows pairwise from both ends through rowScratch_. With height 4 it swaps 0 with 3
    // and 1 with 2; the middle row of an odd height stays put.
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
    // Binds on the active unit, which is always unit 0 here.
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 0xAARRGGBB words are the bytes B, G, R, A in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                 0, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels.data());
    // GL's default minifying filter needs mipmaps, and only level 0 is uploaded, so nearest is set
    // until a stage chooses its own filters.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Put back what the stage that may have had another texture bound shows.
    applyStage(0);
}

void GlRenderDevice::textureReleased(TextureHandle texture) {
    GLuint name = glTextures_[texture.index];
    if (name != 0) glDeleteTextures(1, &name);
    // A zero slot is what the destructor and applyStage treat as no texture.
    glTextures_[texture.index] = 0;
}

// The back buffer's width may have changed, so the flip's one-row scratch is sized again.
void GlRenderDevice::resetOutput() { rowScratch_.assign(static_cast<size_t>(backBufferWidth()) * 4, 0); }
