#pragma once
// RenderDevice is the one door between the drawing code and the screen: a
// Direct3D-8-shaped device with exactly the calls the game draws with. Two
// devices stand behind it: GlRenderDevice draws with OpenGL 2.1 fixed
// function on the window's context; RecordingRenderDevice keeps the same
// state and writes down every call, for tests.
//
// Both devices share the rules that make drawing faults show:
//  - every state and value outside the supported set (render_types.h), a
//    second lock, or a call in the wrong order returns D3DERR_INVALIDCALL and
//    changes nothing;
//  - draws fail outside BeginScene..EndScene (a clear does not: the frame is
//    cleared before its scene begins);
//  - Clear covers only the current viewport;
//  - Reset fails while a D3DPOOL_DEFAULT buffer lives;
//  - between BeginStateBlock and EndStateBlock the state calls are only
//    written into the block, not applied.
//
// Handles are small indexes into fixed tables of the device; a released
// handle's slot is reused.

#include <cstdint>

#include "platform/graphics/render_types.h"

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // ---- States --------------------------------------------------------------
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const = 0;
    // A null texture (the default handle) draws the diffuse colour.
    virtual HRESULT SetTexture(uint32_t stage, TextureHandle texture) = 0;
    // Sixteen floats, row-major, row-vector (a Mat4's m).
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, float* matrix) const = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8& material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) const = 0;
    // Light 0 only.
    virtual HRESULT SetLight(uint32_t index, const D3DLIGHT8& light) = 0;
    virtual HRESULT GetLight(uint32_t index, D3DLIGHT8* light) const = 0;
    virtual HRESULT LightEnable(uint32_t index, bool enable) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8& viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) const = 0;

    // ---- State blocks ----------------------------------------------------------
    // Calls between Begin and End are written into a new block, not applied;
    // End hands out its token (never 0). Capture takes the device's current
    // values of the block's states; Apply sets them.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(uint32_t* token) = 0;
    virtual HRESULT CaptureStateBlock(uint32_t token) = 0;
    virtual HRESULT ApplyStateBlock(uint32_t token) = 0;
    virtual HRESULT DeleteStateBlock(uint32_t token) = 0;

    // ---- Buffers and textures ---------------------------------------------------
    // length in bytes; usage a mix of D3DUSAGE flags; fvf one of the three
    // supported formats.
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       VertexBufferHandle* buffer) = 0;
    virtual HRESULT ReleaseVertexBuffer(VertexBufferHandle buffer) = 0;
    // size 0 locks from offset to the end. One lock at a time per buffer.
    virtual HRESULT Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock(VertexBufferHandle buffer) = 0;
    // 16-bit indices; length in bytes.
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DPOOL pool, IndexBufferHandle* buffer) = 0;
    virtual HRESULT ReleaseIndexBuffer(IndexBufferHandle buffer) = 0;
    virtual HRESULT Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock(IndexBufferHandle buffer) = 0;
    // A managed texture from width × height pixels 0xAARRGGBB, rows from the
    // top. The pixels are copied.
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, const uint32_t* pixels,
                                  TextureHandle* texture) = 0;
    // A managed volume texture of depth slices of width × height pixels,
    // slice after slice. It is sampled with three texture coordinates (a
    // vertex format with D3DFVF_TEXCOORDSIZE3_0); the third runs across the
    // slices and is clamped at the first and last.
    virtual HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, const uint32_t* pixels,
                                        TextureHandle* texture) = 0;
    virtual HRESULT ReleaseTexture(TextureHandle texture) = 0;
    // A texture's pixels from the rectangle's top-left corner (null: the
    // whole texture): width × 4 bytes a row (0xAARRGGBB words), rows from the
    // top. With D3DLOCK_READONLY they are only read; with 0 they may be
    // written inside the rectangle, and UnlockRect hands them to the texture.
    // Volume textures cannot be locked this way.
    virtual HRESULT LockRect(TextureHandle texture, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(TextureHandle texture) = 0;
    // The size of a texture (of one slice of a volume texture).
    virtual HRESULT GetLevelDesc(TextureHandle texture, D3DSURFACE_DESC* desc) const = 0;

    // ---- Drawing ----------------------------------------------------------------
    virtual HRESULT SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) = 0;
    // The vertex format of the next draws (a fixed-function "shader").
    virtual HRESULT SetVertexShader(uint32_t fvf) = 0;
    virtual HRESULT SetIndices(IndexBufferHandle buffer, uint32_t baseVertexIndex) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // flags: D3DCLEAR_TARGET and/or D3DCLEAR_ZBUFFER; the stencil is ignored.
    virtual HRESULT Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Triangle lists only; indices from startIndex, each plus the base vertex
    // index of SetIndices.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                         uint32_t startIndex, uint32_t primitiveCount) = 0;

    // ---- Back buffer -------------------------------------------------------------
    // Always lockable. LockRect takes D3DLOCK_READONLY only and gives the
    // picture drawn so far, rows from the game view's top.
    virtual HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, SurfaceHandle* surface) = 0;
    virtual HRESULT LockRect(SurfaceHandle surface, D3DLOCKED_RECT* locked, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(SurfaceHandle surface) = 0;
    virtual HRESULT ReleaseSurface(SurfaceHandle surface) = 0;

    // ---- Life ----------------------------------------------------------------------
    // A new back-buffer size; every state returns to its starting value and
    // the viewport covers the new buffer. Fails while a default-pool buffer
    // lives or a scene is open.
    virtual HRESULT Reset(uint32_t width, uint32_t height) = 0;
    virtual uint32_t backBufferWidth() const = 0;
    virtual uint32_t backBufferHeight() const = 0;
};
