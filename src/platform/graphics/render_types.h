#pragma once
// The vocabulary of the rendering device: the render and texture-stage states
// the drawing code sets, their values, the vertex formats it draws, and the
// plain records it hands over (colours, materials, lights, viewports, locked
// back-buffer pixels, handles of buffers and textures).
//
// The names are those of the Direct3D 8 interface the drawing code is written
// against; the numbers are our own. Only what the game draws with exists:
// a state or value not listed here is rejected by every device, so a drawing
// routine that strays outside the set fails loudly in tests instead of
// drawing something different on OpenGL.
//
// Matrices are sixteen floats, row-major, row-vector: the memory of Mat4, so
// a Mat4's m goes straight to SetTransform.

#include <cstdint>
#include <cstring>

#include "platform/graphics/result_code.h"

using D3DCOLOR = uint32_t;  // 0xAARRGGBB

// A call outside the supported set, with bad arguments or in the wrong order
// (a draw outside a scene, a second lock, a reset while a default-pool
// buffer lives).
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

inline constexpr D3DCOLOR makeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

// Float-valued render states (fog start, end, density) travel as the float's
// bits, as the drawing code passes them.
inline uint32_t renderStateFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline float renderStateAsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- Render states ----------------------------------------------------------

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE,
    D3DRS_ZWRITEENABLE,
    D3DRS_ZFUNC,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_CULLMODE,
    D3DRS_LIGHTING,
    D3DRS_AMBIENT,
    D3DRS_SPECULARENABLE,
    D3DRS_NORMALIZENORMALS,
    D3DRS_DITHERENABLE,
    D3DRS_FOGENABLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGSTART,    // float bits
    D3DRS_FOGEND,      // float bits
    D3DRS_FOGDENSITY,  // float bits
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGVERTEXMODE,
    D3DRS_RANGEFOGENABLE,
    // Accepted only at the value the text font's state block records (which
    // is also the starting value): the game never draws with another.
    D3DRS_FILLMODE,
    D3DRS_STENCILENABLE,
    D3DRS_CLIPPING,
    D3DRS_EDGEANTIALIAS,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_VERTEXBLEND,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    renderStateCount
};

// Switch states take 1 (on) and 0 (off).

enum D3DCMPFUNC : uint32_t { D3DCMP_LESS = 1, D3DCMP_LESSEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS };
// ZERO is the starting destination factor; the game sets only the others.
enum D3DBLEND : uint32_t { D3DBLEND_ZERO = 1, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW, D3DCULL_CCW };
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_LINEAR = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_SOLID = 3 };

// ---- Texture stages ---------------------------------------------------------

inline constexpr uint32_t textureStageCount = 2;

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_MINFILTER,
    D3DTSS_MAGFILTER,
    D3DTSS_MIPFILTER,
    D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,
    D3DTSS_TEXCOORDINDEX,
    D3DTSS_TEXTURETRANSFORMFLAGS,
    textureStageStateCount
};

// SELECTARG1 is the starting alpha operation of stage 0 (the texture's alpha,
// or the diffuse alpha without a texture).
enum D3DTEXTUREOP : uint32_t { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1, D3DTOP_MODULATE };
// CURRENT is the starting second argument: the result of the stage before,
// which for stage 0 is the diffuse colour.
enum D3DTA : uint32_t { D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2 };
enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };
enum D3DTEXTUREADDRESS : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTURETRANSFORMFLAGS : uint32_t { D3DTTFF_DISABLE = 0 };

// ---- Transforms, vertex formats, primitives -----------------------------------

enum D3DTRANSFORMSTATETYPE : uint32_t { D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, transformStateCount };

enum D3DFVF : uint32_t {
    D3DFVF_XYZ = 0x002,
    D3DFVF_XYZRHW = 0x004,
    D3DFVF_NORMAL = 0x010,
    D3DFVF_DIFFUSE = 0x040,
    D3DFVF_TEX1 = 0x100,
    D3DFVF_TEXCOORDSIZE3_0 = 0x10000,  // the first texture coordinate has three components
};
// The four vertex layouts the game draws, and their sizes in bytes.
inline constexpr uint32_t fvfLine = D3DFVF_XYZ | D3DFVF_DIFFUSE;                  // x y z, ARGB
inline constexpr uint32_t fvfMesh = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;     // x y z, nx ny nz, u v
inline constexpr uint32_t fvfScreen = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // x y z rhw, ARGB, u v
// A mesh vertex addressing a volume texture: x y z, nx ny nz, u v w.
inline constexpr uint32_t fvfVolumeMesh = fvfMesh | D3DFVF_TEXCOORDSIZE3_0;
// The size of one vertex of a supported format, or 0 for any other format.
inline constexpr uint32_t fvfVertexSize(uint32_t fvf) {
    return fvf == fvfLine     ? 16u
           : fvf == fvfMesh   ? 32u
           : fvf == fvfScreen ? 28u
           : fvf == fvfVolumeMesh ? 36u
                                  : 0u;
}
// The number of components of the first texture coordinate (0: none).
inline constexpr uint32_t fvfTexCoordSize(uint32_t fvf) {
    return (fvf & D3DFVF_TEX1) == 0 ? 0u : (fvf & D3DFVF_TEXCOORDSIZE3_0) != 0 ? 3u : 2u;
}

struct LineVertex {
    float x, y, z;
    D3DCOLOR color;
};
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct VolumeMeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v, w;
};
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

enum D3DPRIMITIVETYPE : uint32_t { D3DPT_LINELIST = 2, D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLEFAN = 6 };

// ---- Buffers, textures, surfaces ------------------------------------------------

enum D3DUSAGE : uint32_t { D3DUSAGE_WRITEONLY = 0x8, D3DUSAGE_POINTS = 0x40, D3DUSAGE_DYNAMIC = 0x200 };
// DEFAULT-pool objects are lost with the device: a reset fails while one
// lives. MANAGED ones survive resets.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };
enum D3DLOCK : uint32_t { D3DLOCK_READONLY = 0x10, D3DLOCK_NOOVERWRITE = 0x1000, D3DLOCK_DISCARD = 0x2000 };
enum D3DCLEAR : uint32_t { D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2 };
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

// A vertex or index buffer of a device: a small index into the device's
// table; -1 is none.
struct VertexBufferHandle {
    int32_t index = -1;
    bool valid() const { return index >= 0; }
    friend bool operator==(VertexBufferHandle, VertexBufferHandle) = default;
};
struct IndexBufferHandle {
    int32_t index = -1;
    bool valid() const { return index >= 0; }
    friend bool operator==(IndexBufferHandle, IndexBufferHandle) = default;
};
// A texture; the default (-1) is "no texture", which draws the diffuse colour.
struct TextureHandle {
    int32_t index = -1;
    bool valid() const { return index >= 0; }
    friend bool operator==(TextureHandle, TextureHandle) = default;
};
// The back buffer, as GetBackBuffer hands it out until ReleaseSurface.
struct SurfaceHandle {
    int32_t index = -1;
    bool valid() const { return index >= 0; }
    friend bool operator==(SurfaceHandle, SurfaceHandle) = default;
};

// A locked back buffer or texture: rows from the top, pitch bytes apart,
// each pixel four bytes B, G, R, X (A for a texture) in memory order. Only a
// texture locked for writing may be written through bits.
struct D3DLOCKED_RECT {
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
};

// ---- Records -------------------------------------------------------------------

// A rectangle of pixels; right and bottom excluded.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A texture's size (GetLevelDesc).
struct D3DSURFACE_DESC {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct D3DCOLORVALUE {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    friend bool operator==(const D3DCOLORVALUE&, const D3DCOLORVALUE&) = default;
};

struct D3DVECTOR {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    friend bool operator==(const D3DVECTOR&, const D3DVECTOR&) = default;
};

struct D3DMATERIAL8 {
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    float power = 0.0f;  // specular exponent
    friend bool operator==(const D3DMATERIAL8&, const D3DMATERIAL8&) = default;
};

enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_DIRECTIONAL = 3 };

// Only directional lights exist; position, range, falloff, attenuation and the
// cone angles are kept as given and have no effect on a directional light.
struct D3DLIGHT8 {
    D3DLIGHTTYPE type = D3DLIGHT_DIRECTIONAL;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE ambient;
    D3DVECTOR position;
    D3DVECTOR direction;  // the way the light travels, in world space
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
    friend bool operator==(const D3DLIGHT8&, const D3DLIGHT8&) = default;
};

// Pixels of the back buffer, counted from the game view's top-left corner;
// minZ..maxZ is the depth range the scene's 0..1 depth maps to.
struct D3DVIEWPORT8 {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
    friend bool operator==(const D3DVIEWPORT8&, const D3DVIEWPORT8&) = default;
};

// The framework's material: diffuse and ambient (r, g, b, a), no specular,
// no emission, power 0.
void fillMaterial(D3DMATERIAL8& material, float r, float g, float b, float a = 1.0f);

// The framework's light: white diffuse and specular, no ambient, position
// (x, y, z), direction (x, y, z) normalised, range 1,000.
void fillLight(D3DLIGHT8& light, D3DLIGHTTYPE type, float x, float y, float z);
