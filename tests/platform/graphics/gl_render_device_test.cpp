// The OpenGL device's pictures, read back through GetBackBuffer and LockRect
// on a real (offscreen) context: one row per behaviour the game relies on,
// each a small drawing and the pixels it must leave.

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gl_test_window.h"
#include "platform/graphics/gl_render_device.h"

namespace {

// Probe coordinates and the pitch check below assume that the shared window's back buffer has
// exactly this size; the test asserts it before drawing.
constexpr int W = GlTestWindow::width;
constexpr int H = GlTestWindow::height;
// 160 / 120 = 1.333; camera() divides view x by it, so a square of equal width and height stays
// square on screen.
constexpr float aspect = static_cast<float>(W) / static_cast<float>(H);

// The channels are ints, not bytes, so the difference from the expected value can go negative
// before std::abs.
struct Rgb {
    int r, g, b;
};

// A probe passes when each channel is within tolerance of the expected value; 0 demands the exact
// value.
struct Probe {
    int x, y;  // from the view's top-left corner
    Rgb expected;
    int tolerance = 0;
};

// What a case draws with: the device and a vertex buffer of each format.
struct Scene {
    // The device is made fresh in each test; the three buffers are created there before the case
    // draws.
    GlRenderDevice& device;
    VertexBufferHandle screen;  // 64 ScreenVertex
    VertexBufferHandle mesh;    // 64 MeshVertex
    VertexBufferHandle lines;   // 64 LineVertex
    // Set from device.rangeFogSupported() when the scene is built.
    bool rangeFog = false;

    // Locks the whole buffer, copies the vertices from its start, then binds it with a stride of
    // sizeof(Vertex) and the given FVF and draws. The vertices must fit the 64 the buffer holds. A
    // failed lock returns from draw alone, and the test goes on. The draw result is kept in
    // lastResult, not asserted, so a case can expect a failure.
    template <typename Vertex>
    void draw(VertexBufferHandle buffer, uint32_t fvf, D3DPRIMITIVETYPE type, std::initializer_list<Vertex> vertices,
              uint32_t primitives) {
        Vertex* out = nullptr;
        ASSERT_EQ(device.Lock(buffer, 0, 0, reinterpret_cast<void**>(&out), 0), S_OK);
        for (const Vertex& v : vertices) *out++ = v;
        device.Unlock(buffer);
        device.SetStreamSource(0, buffer, sizeof(Vertex));
        device.SetVertexShader(fvf);
        lastResult = device.DrawPrimitive(type, 0, primitives);
    }

    // A quad of whole screen pixels, texture coordinates u0..u1, v0..v1.
    void screenQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float u0 = 0, float v0 = 0, float u1 = 1,
                    float v1 = 1) {
        // Top-left, top-right, bottom-right, bottom-left as two fan triangles, each at depth 0.5
        // with rhw 1.
        draw<ScreenVertex>(screen, fvfScreen, D3DPT_TRIANGLEFAN,
                           {{x0, y0, 0.5f, 1, color, u0, v0},
                            {x1, y0, 0.5f, 1, color, u1, v0},
                            {x1, y1, 0.5f, 1, color, u1, v1},
                            {x0, y1, 0.5f, 1, color, u0, v1}},
                           2);
    }

    // The camera at the origin looking along +z, 90 degrees up and down,
    // near plane 1, far plane 100.
    void camera() {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Row-vector form: x' = x / aspect, y' = y, w' = z, z' = (100z - 100) / 99. So depth z'/w'
        // is 0 at z = 1 and 1 at z = 100; at z = 5 it is (400/99) / 5 = 0.81. Points with |y| = z
        // lie on the top and bottom edges.
        const float projection[16] = {1.0f / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, 100.0f / 99.0f, 1,
                                      0, 0, -100.0f / 99.0f, 0};
        device.SetTransform(D3DTS_WORLD, identity);
        device.SetTransform(D3DTS_VIEW, identity);
        device.SetTransform(D3DTS_PROJECTION, projection);
    }

    // A lit square facing -z (toward the camera) around (x, y, z).
    void meshSquare(float x, float y, float z, float half) {
        // Each corner has normal (0, 0, -1) and texture coordinates from (0, 0) at top-left to (1,
        // 1) at bottom-right.
        draw<MeshVertex>(mesh, fvfMesh, D3DPT_TRIANGLEFAN,
                         {{x - half, y + half, z, 0, 0, -1, 0, 0},
                          {x + half, y + half, z, 0, 0, -1, 1, 0},
                          {x + half, y - half, z, 0, 0, -1, 1, 1},
                          {x - half, y - half, z, 0, 0, -1, 0, 1}},
                         2);
    }

    // The same square with no normal: each vertex carries only its colour.
    void colouredSquare(float x, float y, float z, float half, D3DCOLOR color) {
        draw<LineVertex>(lines, fvfLine, D3DPT_TRIANGLEFAN,
                         {{x - half, y + half, z, color},
                          {x + half, y + half, z, color},
                          {x + half, y - half, z, color},
                          {x - half, y - half, z, color}},
                         2);
    }

    // EXPECT rather than ASSERT, so a failed creation is reported but the handle is still returned
    // and the case goes on.
    TextureHandle texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
        TextureHandle t;
        EXPECT_EQ(device.CreateTexture(width, height, pixels.data(), &t), S_OK);
        return t;
    }

    // The result of the latest draw().
    HRESULT lastResult = S_OK;
};

// The screen pixel column and row of a view-space point under camera().
int screenX(float x, float z) { return static_cast<int>((x / aspect / z + 1.0f) * 0.5f * W); }
// Both functions truncate toward zero. Rows count downward, hence 1 - y/z. For example,
// screenX(10, 20) = (10 / 1.333 / 20 + 1) * 0.5 * 160 = 110, screenY(0, 20) = 60, and screenY(-2,
// 20) = (1 + 0.1) * 60 = 66.
int screenY(float y, float z) { return static_cast<int>((1.0f - y / z) * 0.5f * H); }

// Each case becomes one test. draw runs between BeginScene and EndScene unless inScene is false,
// and probes gives the pixels to check afterwards.
struct ReadBackCase {
    const char* name;
    std::function<void(Scene&)> draw;
    std::function<std::vector<Probe>(const Scene&)> probes;
    bool inScene = true;
};

// gtest uses this to print a parameter by its name instead of its bytes.
void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};
constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 255, 0};

// A lambda cannot return a bare braced list, so this function gives the probe list its vector
// type.
std::vector<Probe> fixed(std::vector<Probe> probes) { return probes; }

// Lighting: scene ambient 0x202020, light ambient 0.1, material ambient 0.5,
// diffuse 0.8, emissive red 0.02; (32/255 + 0.1) * 0.5 = 0.1127 ambient.
void lightScene(Scene& s, float angleDegrees) {
    // The expected levels come from litLevel, which uses these same constants.
    s.camera();
    s.device.SetRenderState(D3DRS_LIGHTING, 1);
    s.device.SetRenderState(D3DRS_AMBIENT, 0x00202020);
    D3DMATERIAL8 material;
    material.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    material.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    material.emissive = {0.02f, 0.0f, 0.0f, 0.0f};
    material.specular = {1, 1, 1, 1};
    material.power = 10;
    s.device.SetMaterial(material);
    D3DLIGHT8 light;
    const float a = angleDegrees * 3.14159265f / 180.0f;
    // The direction turns about y as the angle grows: (sin a, 0, cos a). At 0 degrees it points
    // along +z, straight into the square's -z normal, so the diffuse cosine is 1; at 60 degrees it
    // is 0.5.
    fillLight(light, D3DLIGHT_DIRECTIONAL, std::sin(a), 0.0f, std::cos(a));
    light.ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    s.device.SetLight(0, light);
    s.device.LightEnable(0, true);
    // Half-size 1 at depth 5 covers the view's centre pixel.
    s.meshSquare(0, 0, 5, 1);
}

// A black-textured square lit head-on, seen head-on: the reflection points
// straight back at the eye.
void specularScene(Scene& s, bool specular) {
    s.camera();
    s.device.SetRenderState(D3DRS_LIGHTING, 1);
    s.device.SetRenderState(D3DRS_AMBIENT, 0);
    s.device.SetRenderState(D3DRS_SPECULARENABLE, specular ? 1 : 0);
    D3DMATERIAL8 material;
    // No ambient light, and the texture below is black, so anything the centre shows comes from
    // the specular term alone.
    fillMaterial(material, 1, 1, 1, 1);
    material.specular = {0.5f, 0.5f, 0.5f, 1.0f};
    material.power = 4;
    s.device.SetMaterial(material);
    D3DLIGHT8 light;
    fillLight(light, D3DLIGHT_DIRECTIONAL, 0.0f, 0.0f, 1.0f);
    s.device.SetLight(0, light);
    s.device.LightEnable(0, true);
    TextureHandle t = s.texture(1, 1, {0xFF000000});
    s.device.SetTexture(0, t);
    s.meshSquare(0, 0, 5, 1);
    // The texture is unbound before it is released, so no stage still refers to it.
    s.device.SetTexture(0, TextureHandle{});
    s.device.ReleaseTexture(t);
}

int litLevel(float cosine, float emissive) {
    // For example, litLevel(1, 0) = round(28.75 + 204) = 233 and litLevel(1, 0.02) = 238; at
    // cosine 0.5 the two give 131 and 136.
    return static_cast<int>(std::lround(255.0f * ((32.0f / 255.0f + 0.1f) * 0.5f + 0.8f * cosine + emissive)));
}

// Fog from 10 to 30 in white over black squares, unlit.
void fogScene(Scene& s, float x, float z, bool range) {
    s.camera();
    s.device.SetRenderState(D3DRS_LIGHTING, 0);
    s.device.SetRenderState(D3DRS_FOGENABLE, 1);
    s.device.SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    s.device.SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    s.device.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    s.device.SetRenderState(D3DRS_FOGSTART, renderStateFloat(10.0f));
    s.device.SetRenderState(D3DRS_FOGEND, renderStateFloat(30.0f));
    s.device.SetRenderState(D3DRS_RANGEFOGENABLE, range ? 1 : 0);
    // The half-size grows with depth (0.05 * z), so the square always spans about ±3 pixel rows
    // around its centre (0.05 * 0.5 * 120) whatever its distance.
    s.colouredSquare(x, 0, z, 0.05f * z, 0xFF000000);
}

// A black square fogged toward white shows 255 times the fog's share. fogLevel(20) = round(127.5)
// = 128, and fogLevel(22.36) = round(255 * 0.618) = 158.
int fogLevel(float distance) { return static_cast<int>(std::lround(255.0f * (1.0f - (30.0f - distance) / 20.0f))); }

// Two texels in a row: red on the left, green on the right.
std::vector<uint32_t> twoTexels() { return {0xFFFF0000, 0xFF00FF00}; }

// A triangle, clockwise or counter-clockwise on screen, in screen space or in
// the world, under one cull mode.
void cullScene(Scene& s, bool world, bool clockwise, uint32_t cull) {
    // The cull mode is set before the triangle is drawn, so it governs this draw.
    s.device.SetRenderState(D3DRS_CULLMODE, cull);
    s.device.SetRenderState(D3DRS_LIGHTING, 0);
    if (world) {
        s.camera();
        // Top-left, top-right, bottom-left as seen: clockwise.
        const LineVertex a{-20, 20, 5, 0xFFFFFFFF}, b{20, 20, 5, 0xFFFFFFFF}, c{-20, -20, 5, 0xFFFFFFFF};
        if (clockwise) {
            s.draw<LineVertex>(s.lines, fvfLine, D3DPT_TRIANGLELIST, {a, b, c}, 1);
        } else {
            s.draw<LineVertex>(s.lines, fvfLine, D3DPT_TRIANGLELIST, {a, c, b}, 1);
        }
    } else {
        // Top-left corner, top-right corner, bottom-left corner of the screen: this triangle
        // covers the top-left half.
        const ScreenVertex a{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, b{W, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
            c{0, H, 0.5f, 1, 0xFFFFFFFF, 0, 0};
        if (clockwise) {
            s.draw<ScreenVertex>(s.screen, fvfScreen, D3DPT_TRIANGLELIST, {a, b, c}, 1);
        } else {
            s.draw<ScreenVertex>(s.screen, fvfScreen, D3DPT_TRIANGLELIST, {a, c, b}, 1);
        }
    }
}

ReadBackCase cullCase(const char* name, bool world, bool clockwise, uint32_t cull, bool shown) {
    // The flags are captured by value, so the lambdas outlive this call. The probe (40, 30) lies
    // inside both triangles, since 40/160 + 30/120 = 0.5 < 1.
    return {name, [=](Scene& s) { cullScene(s, world, clockwise, cull); },
            [=](const Scene&) { return fixed({{W / 4, H / 4, shown ? white : black}}); }};
}

// Each entry is one test, named by its first field; the names must stay distinct.
const ReadBackCase readBackCases[] = {
    {"ClearCoversOnlyTheViewport",
     [](Scene& s) {
         // The viewport is x 8 to 39 and y 16 to 39. The probes take its corners inside, and the
         // pixels one step outside on each side.
         s.device.SetViewport(D3DVIEWPORT8{8, 16, 32, 24, 0.0f, 1.0f});
         s.device.Clear(D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
     },
     [](const Scene&) {
         // (39, 39) is the last pixel inside; (7, 16), (8, 15), (40, 39) and (8, 40) are the first
         // outside.
         return fixed({{8, 16, red}, {39, 39, red}, {7, 16, black}, {8, 15, black}, {40, 39, black}, {8, 40, black}});
     }},
    {"LockRectRowsStartAtTheViewsTop",
     [](Scene& s) {
         s.device.SetRenderState(D3DRS_LIGHTING, 0);
         s.screenQuad(0, 0, W, 3, 0xFF00FF00);
         // A red block in the bottom row only. If rows were read bottom-up, the green rows would
         // show at the bottom instead.
         s.screenQuad(0, H - 1, 5, H, 0xFFFF0000);
     },
     [](const Scene&) { return fixed({{5, 0, green}, {5, 2, green}, {5, 3, black}, {0, H - 1, red}, {5, H - 1, black}}); }},
    cullCase("ScreenClockwiseCullNone", false, true, D3DCULL_NONE, true),
    cullCase("ScreenClockwiseCullCw", false, true, D3DCULL_CW, false),
    cullCase("ScreenClockwiseCullCcw", false, true, D3DCULL_CCW, true),
    cullCase("ScreenCounterClockwiseCullNone", false, false, D3DCULL_NONE, true),
    cullCase("ScreenCounterClockwiseCullCw", false, false, D3DCULL_CW, true),
    cullCase("ScreenCounterClockwiseCullCcw", false, false, D3DCULL_CCW, false),
    cullCase("WorldClockwiseCullNone", true, true, D3DCULL_NONE, true),
    cullCase("WorldClockwiseCullCw", true, true, D3DCULL_CW, false),
    cullCase("WorldClockwiseCullCcw", true, true, D3DCULL_CCW, true),
    cullCase("WorldCounterClockwiseCullNone", true, false, D3DCULL_NONE, true),
    cullCase("WorldCounterClockwiseCullCw", true, false, D3DCULL_CW, true),
    cullCase("WorldCounterClockwiseCullCcw", true, false, D3DCULL_CCW, false),
    {"AlphaTest102RejectsAlpha101",
     [](Scene& s) {
         // The quad's alpha is 101, one below the reference 102, so under "greater or equal" it is
         // rejected and the cleared black stays.
         s.device.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
         s.device.SetRenderState(D3DRS_ALPHAREF, 102);
         s.device.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
         s.screenQuad(0, 0, 20, 20, makeArgb(101, 255, 255, 255));
     },
     [](const Scene&) { return fixed({{10, 10, black}}); }},
    {"AlphaTest102PassesAlpha102",
     [](Scene& s) {
         s.device.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
         s.device.SetRenderState(D3DRS_ALPHAREF, 102);
         s.device.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
         s.screenQuad(0, 0, 20, 20, makeArgb(102, 255, 255, 255));
     },
     [](const Scene&) { return fixed({{10, 10, white}}); }},
    {"Grey11AtAlpha136OverWhite",
     [](Scene& s) {
         // The opaque white quad is drawn before blending is turned on, so it replaces the black.
         s.screenQuad(0, 0, 20, 20, 0xFFFFFFFF);
         s.device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         s.device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         s.device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         s.screenQuad(0, 0, 20, 20, makeArgb(136, 0x11, 0x11, 0x11));
     },
     // 17 * 136/255 + 255 * 119/255 = 128.1
     [](const Scene&) { return fixed({{10, 10, {128, 128, 128}, 1}}); }},
    {"AdditiveOne",
     [](Scene& s) {
         // Opaque 0x20 grey first; the second quad then adds its colour at full alpha: 0x20 + 0x40
         // = 0x60, 0x20 + 0x10 = 0x30, and 0x20 + 0xF0 = 0x110, which clamps to 0xFF.
         s.screenQuad(0, 0, 20, 20, 0xFF202020);
         s.device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         s.device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         s.device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         s.screenQuad(0, 0, 20, 20, makeArgb(255, 0x40, 0x10, 0xF0));
     },
     [](const Scene&) { return fixed({{10, 10, {0x60, 0x30, 0xFF}, 1}}); }},
    {"LitSquareFacingTheLight",
     [](Scene& s) { lightScene(s, 0.0f); },
     [](const Scene&) {
         // Only red carries the emissive 0.02: {238, 233, 233}, within 2.
         return fixed({{W / 2, H / 2, {litLevel(1.0f, 0.02f), litLevel(1.0f, 0), litLevel(1.0f, 0)}, 2}});
     }},
    {"LitSquareAt60Degrees",
     [](Scene& s) { lightScene(s, 60.0f); },
     [](const Scene&) {
         // Cosine 0.5 gives {136, 131, 131}.
         return fixed({{W / 2, H / 2, {litLevel(0.5f, 0.02f), litLevel(0.5f, 0), litLevel(0.5f, 0)}, 2}});
     }},
    {"LitColouredVerticesTakeAmbientAndTheirAlpha",
     [](Scene& s) {
         // A white background, so the lit colour's alpha of 128 shows in the blend.
         s.device.Clear(D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
         s.camera();
         s.device.SetRenderState(D3DRS_LIGHTING, 1);
         s.device.SetRenderState(D3DRS_AMBIENT, 0x00404040);
         D3DMATERIAL8 material;
         fillMaterial(material, 1, 1, 1, 1);
         s.device.SetMaterial(material);
         s.device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         s.device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         s.device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         // No normals: no diffuse light; the vertex colour stands for the
         // diffuse material, whose alpha the lit colour takes.
         s.colouredSquare(0, 0, 5, 1, makeArgb(128, 255, 0, 0));
     },
     // 64 * 128/255 + 255 * 127/255 = 159.1
     [](const Scene&) { return fixed({{W / 2, H / 2, {159, 159, 159}, 2}}); }},
    {"SpecularIsAddedAfterTheTexture",
     [](Scene& s) { specularScene(s, true); },
     // Black texels, yet the highlight (light 1 × material 0.5) shows, as
     // lit at the corners (lighting is per vertex): N·H there, to the 4th.
     [](const Scene&) {
         // The corner (±1, ±1, 5) is sqrt(27) from the eye. The half vector is the corner-to-eye
         // direction plus the reversed light direction (0, 0, -1).
         const float toEye = 1.0f / std::sqrt(27.0f);
         const float hx = -toEye, hz = -1.0f - 5.0f * toEye;
         // N·H with N = (0, 0, -1). This works out to 1.962 / 1.981 = 0.9905; to the 4th power
         // that is 0.9626, and 127.5 times it gives 123. All four corners give the same value by
         // symmetry, so the centre does too.
         const float nh = -hz / std::sqrt(2.0f * hx * hx + hz * hz);
         const int level = static_cast<int>(std::lround(255.0f * 0.5f * std::pow(nh, 4.0f)));
         return fixed({{W / 2, H / 2, {level, level, level}, 2}});
     }},
    {"SpecularOffAddsNothing",
     [](Scene& s) { specularScene(s, false); },
     [](const Scene&) { return fixed({{W / 2, H / 2, black, 1}}); }},
    {"FogAtItsStart",
     [](Scene& s) { fogScene(s, 0, 10, true); },
     [](const Scene&) { return fixed({{W / 2, H / 2, black, 2}}); }},
    {"FogHalfWay",
     [](Scene& s) { fogScene(s, 0, 20, true); },
     [](const Scene&) { return fixed({{W / 2, H / 2, {128, 128, 128}, 2}}); }},
    {"FogAtItsEnd",
     [](Scene& s) { fogScene(s, 0, 30, true); },
     [](const Scene&) { return fixed({{W / 2, H / 2, white, 2}}); }},
    {"RangeFogMeasuresTheEyeDistance",
     [](Scene& s) {
         // Mesa's software renderer offers the eye distance.
         EXPECT_TRUE(s.rangeFog);
         // The square sits at x 10, depth 20, off the view axis.
         fogScene(s, 10, 20, true);
     },
     [](const Scene&) {
         // Off the axis the eye distance is sqrt(10² + 20²) = 22.4; plain
         // fog would take the view depth 20.
         const int level = fogLevel(std::sqrt(500.0f));
         // Pixel (110, 60), level 158 within 3.
         return fixed({{screenX(10, 20), screenY(0, 20), {level, level, level}, 3}});
     }},
    {"PlaneFogMeasuresTheViewDepth",
     [](Scene& s) { fogScene(s, 10, 20, false); },
     [](const Scene&) { return fixed({{screenX(10, 20), screenY(0, 20), {128, 128, 128}, 3}}); }},
    {"FogIsInterpolatedBetweenTheVertices",
     [](Scene& s) {
         // Plane fog with the square at the centre and depth 20; the floor drawn next is probed
         // below the square, at row 66.
         fogScene(s, 0, 20, false);
         // A black floor from 5 (clear) to 50 (beyond the fog's end): the
         // vertices' clamped factors are interpolated along it. The centre
         // of the pixel row looked at lies at depth 18.46, 0.30 of the way:
         // fog 0.30 (76), where a per-pixel fog would give 0.42 (108).
         s.draw<LineVertex>(s.lines, fvfLine, D3DPT_TRIANGLEFAN,
                            {{-3, -2, 50, 0xFF000000}, {3, -2, 50, 0xFF000000}, {3, -2, 5, 0xFF000000},
                             {-3, -2, 5, 0xFF000000}},
                            2);
     },
     [](const Scene&) { return fixed({{screenX(0, 20), screenY(-2, 20), {76, 76, 76}, 4}}); }},
    {"DitherOffGivesExactColours",
     [](Scene& s) {
         // Dithering is off, so the probes demand each channel's exact value, at pixels spread
         // over each quad.
         s.device.SetRenderState(D3DRS_DITHERENABLE, 0);
         s.screenQuad(0, 0, 20, 20, 0xFF123457);
         s.screenQuad(20, 0, 40, 20, makeArgb(255, 1, 2, 3));
     },
     [](const Scene&) {
         // Probes (3, 3) and (17, 11) in the first quad, (25, 5) in the second.
         return fixed({{3, 3, {0x12, 0x34, 0x57}}, {17, 11, {0x12, 0x34, 0x57}}, {25, 5, {1, 2, 3}}});
     }},
    {"NullTextureDrawsTheDiffuseColour",
     [](Scene& s) {
         TextureHandle t = s.texture(1, 1, {0xFF00FF00});
         s.device.SetTexture(0, t);
         // A texture bound and then cleared before any draw: the device must really unbind it, or
         // the first quad would show green.
         s.device.SetTexture(0, TextureHandle{});
         s.screenQuad(0, 0, 20, 20, 0xFF336699);
         s.device.SetTexture(0, t);
         // Binding the texture again, after the null, must take effect: white modulated by the
         // green texel gives green.
         s.screenQuad(20, 0, 40, 20, 0xFFFFFFFF);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(t);
     },
     [](const Scene&) { return fixed({{10, 10, {0x33, 0x66, 0x99}}, {30, 10, green}}); }},
    {"WrapRepeatsTheTexture",
     [](Scene& s) {
         TextureHandle t = s.texture(2, 1, twoTexels());
         s.device.SetTexture(0, t);
         s.device.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
         // u runs 0 to 2 over 40 pixels, so each texel spans 10 pixels: red, green, red, green
         // under wrap.
         s.screenQuad(0, 0, 40, 10, 0xFFFFFFFF, 0, 0, 2, 1);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(t);
     },
     [](const Scene&) { return fixed({{5, 5, red}, {15, 5, green}, {25, 5, red}, {35, 5, green}}); }},
    {"ClampHoldsTheEdgeTexel",
     [](Scene& s) {
         TextureHandle t = s.texture(2, 1, twoTexels());
         s.device.SetTexture(0, t);
         s.device.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
         // Under clamp, every u past 1 takes the right edge texel, so from x = 20 on the quad
         // stays green. At x = 15, u = 0.75 still falls on the green texel.
         s.screenQuad(0, 0, 40, 10, 0xFFFFFFFF, 0, 0, 2, 1);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(t);
     },
     [](const Scene&) { return fixed({{5, 5, red}, {15, 5, green}, {25, 5, green}, {35, 5, green}}); }},
    {"UnscaledScreenQuadShowsItsTexelsOneToOne",
     [](Scene& s) {
         std::vector<uint32_t> checks(64);
         // An 8x8 checkerboard: texel (x, y) is white when x + y is odd.
         for (int i = 0; i < 64; ++i) checks[i] = ((i % 8 + i / 8) % 2) ? 0xFFFFFFFF : 0xFF000000;
         TextureHandle t = s.texture(8, 8, checks);
         s.device.SetTexture(0, t);
         // Linear filtering, as the display images use: whole pixels still
         // land on texel centres.
         s.device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
         s.device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
         // An 8x8 quad over 8x8 texels, so each pixel centre meets one texel centre and linear
         // filtering blends in nothing from the neighbours.
         s.screenQuad(16, 24, 24, 32, 0xFFFFFFFF);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(t);
     },
     [](const Scene&) {
         std::vector<Probe> probes;
         for (int y = 0; y < 8; ++y) {
             // Each pixel must match its texel's colour exactly.
             for (int x = 0; x < 8; ++x) probes.push_back({16 + x, 24 + y, ((x + y) % 2) ? white : black});
         }
         return probes;
     }},
    {"LineAtViewDepthOneIsDrawnWhole",
     [](Scene& s) {
         s.camera();
         s.device.SetRenderState(D3DRS_LIGHTING, 0);
         // Half-size 10 at depth 5 reaches ±2 in view space, past both the aspect of 1.333 and 1,
         // so blue fills the whole view.
         s.colouredSquare(0, 0, 5, 10, 0xFF0000FF);  // the scene behind
         // The overlay line of a script: view depth 1, y from -1 to 1, in the
         // middle of pixel column W/2.
         const float x = (2.0f * (W / 2 + 0.5f) / W - 1.0f) * aspect;
         // At depth 1 the line lies on the near plane and reaches the top and bottom edges; both
         // ends must survive clipping.
         s.draw<LineVertex>(s.lines, fvfLine, D3DPT_LINELIST, {{x, -1, 1, 0xFFFFFFFF}, {x, 1, 1, 0xFFFFFFFF}}, 1);
     },
     [](const Scene&) {
         // The top row, middle row and bottom row of column 80 are white, and two columns over is
         // still the blue square.
         return fixed({{W / 2, 0, white}, {W / 2, H / 2, white}, {W / 2, H - 1, white}, {W / 2 + 2, H / 2, {0, 0, 255}}});
     }},
    // The device sends OpenGL only what differs from what it last sent.
    // Each row below changes a state where that record could miss it (a
    // state block, the overlay drawing between scenes, a texture made again
    // in a freed slot, a depth clear), then draws what must follow.
    {"StateBlockAndTheTextureSetBackAreDrawn",
     [](Scene& s) {
         // The block records only "no texture". Between the quads, t is set, then the block clears
         // it, then t is set again; the last set must reach OpenGL even though the device's record
         // may lag.
         TextureHandle t = s.texture(1, 1, {0xFF00FF00});
         uint32_t token = 0;
         s.device.BeginStateBlock();
         s.device.SetTexture(0, TextureHandle{});
         s.device.EndStateBlock(&token);
         s.device.SetTexture(0, t);
         s.screenQuad(0, 0, 20, 20, 0xFFFFFFFF);
         s.device.ApplyStateBlock(token);
         s.screenQuad(20, 0, 40, 20, 0xFFFFFFFF);
         s.device.SetTexture(0, t);
         s.screenQuad(40, 0, 60, 20, 0xFFFFFFFF);
         s.device.DeleteStateBlock(token);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(t);
     },
     [](const Scene&) { return fixed({{10, 10, green}, {30, 10, white}, {50, 10, green}}); }},
    {"OverlayDrawingBetweenScenesIsUndone",
     [](Scene& s) {
         // A half-transparent green texel: white times (0, 255, 0, 128), blended over black, gives
         // 128 green.
         TextureHandle t = s.texture(1, 1, {makeArgb(128, 0, 255, 0)});
         s.device.SetTexture(0, t);
         s.device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         s.device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         s.device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         s.screenQuad(0, 0, 20, 20, 0xFFFFFFFF);
         // Between scenes, the raw OpenGL calls below change texture, blend, viewport, matrices
         // and colour array behind the device's back; BeginScene must send them all again.
         s.device.EndScene();
         // What an overlay layer may leave behind.
         glActiveTexture(GL_TEXTURE0);
         glBindTexture(GL_TEXTURE_2D, 0);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         glDisable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ZERO);
         glViewport(0, 0, 1, 1);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         glDisableClientState(GL_COLOR_ARRAY);
         s.device.BeginScene();
         s.screenQuad(20, 0, 40, 20, 0xFFFFFFFF);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(t);
     },
     [](const Scene&) { return fixed({{10, 10, {0, 128, 0}, 1}, {30, 10, {0, 128, 0}, 1}}); }},
    {"TextureMadeAgainInAFreedSlotTakesTheStagesClamp",
     [](Scene& s) {
         // The clamp is set while no texture exists; each texture made later must pick it up.
         s.device.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
         TextureHandle first = s.texture(2, 1, twoTexels());
         s.device.SetTexture(0, first);
         s.screenQuad(0, 0, 40, 10, 0xFFFFFFFF, 0, 0, 2, 1);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(first);
         // Most likely the same slot and the same OpenGL name, but a new
         // texture object: it repeats until told otherwise.
         TextureHandle second = s.texture(2, 1, twoTexels());
         s.device.SetTexture(0, second);
         s.screenQuad(0, 10, 40, 20, 0xFFFFFFFF, 0, 0, 2, 1);
         s.device.SetTexture(0, TextureHandle{});
         s.device.ReleaseTexture(second);
     },
     [](const Scene&) { return fixed({{25, 5, green}, {5, 15, red}, {25, 15, green}, {35, 15, green}}); }},
    {"DepthClearLeavesDepthWritesOff",
     [](Scene& s) {
         // Depth writes go off, and the quad sends that state to OpenGL; the depth clear that
         // follows must not leave them turned on.
         s.device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
         s.screenQuad(40, 0, 60, 20, 0xFFFFFFFF);  // depth writes now off in OpenGL too
         s.device.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
         // Near red, then far green: green passes only if red wrote no depth.
         s.draw<ScreenVertex>(s.screen, fvfScreen, D3DPT_TRIANGLEFAN,
                              {{0, 0, 0.2f, 1, 0xFFFF0000, 0, 0},
                               {20, 0, 0.2f, 1, 0xFFFF0000, 0, 0},
                               {20, 20, 0.2f, 1, 0xFFFF0000, 0, 0},
                               {0, 20, 0.2f, 1, 0xFFFF0000, 0, 0}},
                              2);
         // Green lies farther than red; it passes only if red wrote no depth and the cleared depth
         // 1 still holds.
         s.draw<ScreenVertex>(s.screen, fvfScreen, D3DPT_TRIANGLEFAN,
                              {{0, 0, 0.8f, 1, 0xFF00FF00, 0, 0},
                               {20, 0, 0.8f, 1, 0xFF00FF00, 0, 0},
                               {20, 20, 0.8f, 1, 0xFF00FF00, 0, 0},
                               {0, 20, 0.8f, 1, 0xFF00FF00, 0, 0}},
                              2);
     },
     [](const Scene&) { return fixed({{10, 10, green}}); }},
    {"DrawOutsideTheSceneLeavesNothing",
     [](Scene& s) {
         // There is no BeginScene (inScene is false), so the draw must fail with
         // D3DERR_INVALIDCALL and leave the cleared black.
         s.screenQuad(0, 0, 20, 20, 0xFFFFFFFF);
         EXPECT_EQ(s.lastResult, D3DERR_INVALIDCALL);
     },
     [](const Scene&) { return fixed({{10, 10, black}}); },
     false},
};

class ReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackTest, LeavesTheExpectedPixels) {
    // The window is opened here on first use and closed when this test ends.
    AppShell* window = GlTestWindow::get();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->backBufferWidth, W);
    ASSERT_EQ(window->backBufferHeight, H);
    // The device is made after the window, so a context exists for it.
    GlRenderDevice device(W, H);
    // The handles start empty and are filled by the three creations below; rangeFog comes from the
    // device.
    Scene scene{device, {}, {}, {}, device.rangeFogSupported()};
    // Each buffer holds 64 vertices, more than any case draws at once.
    ASSERT_EQ(device.CreateVertexBuffer(64 * sizeof(ScreenVertex), 0, fvfScreen, D3DPOOL_MANAGED, &scene.screen), S_OK);
    ASSERT_EQ(device.CreateVertexBuffer(64 * sizeof(MeshVertex), 0, fvfMesh, D3DPOOL_MANAGED, &scene.mesh), S_OK);
    ASSERT_EQ(device.CreateVertexBuffer(64 * sizeof(LineVertex), 0, fvfLine, D3DPOOL_MANAGED, &scene.lines), S_OK);

    const ReadBackCase& c = GetParam();
    // Opaque black and depth 1 everywhere before each case, which the black probes rely on.
    ASSERT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
    if (c.inScene) {
        ASSERT_EQ(device.BeginScene(), S_OK);
    }
    // Cases may leave states changed; the next test's fresh device and window start over.
    c.draw(scene);
    if (c.inScene) {
        ASSERT_EQ(device.EndScene(), S_OK);
    }

    SurfaceHandle surface;
    ASSERT_EQ(device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(device.LockRect(surface, &locked, D3DLOCK_READONLY), S_OK);
    // Rows packed at 4 bytes per pixel; the probe addressing below depends on this.
    ASSERT_EQ(locked.pitch, W * 4);
    for (const Probe& p : c.probes(scene)) {
        const uint8_t* pixel = locked.bits + p.y * locked.pitch + p.x * 4;
        // The bytes are stored in blue, green, red order.
        const Rgb got{pixel[2], pixel[1], pixel[0]};
        EXPECT_TRUE(std::abs(got.r - p.expected.r) <= p.tolerance && std::abs(got.g - p.expected.g) <= p.tolerance &&
                    std::abs(got.b - p.expected.b) <= p.tolerance)
            << "at (" << p.x << ", " << p.y << "): got " << got.r << " " << got.g << " " << got.b << ", expected "
            << p.expected.r << " " << p.expected.g << " " << p.expected.b << " within " << p.tolerance;
    }
    // Unlock before release, and the surface goes back to the device.
    device.UnlockRect(surface);
    device.ReleaseSurface(surface);
    // Any OpenGL error raised by the device or by a case's raw calls fails the test here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// gtest names each test after the case's name field; such names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, ReadBackTest, ::testing::ValuesIn(readBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
