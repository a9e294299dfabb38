#pragma once
// RenderDeviceCore is what both devices share: the checks of every call, the
// current DeviceState, the scene and lock bookkeeping, the tables of buffers,
// textures and state blocks, and the system-memory copy of every buffer (the
// OpenGL device draws from it with client-side arrays). A device derives
// from it and turns the accepted calls into pictures (OpenGL) or leaves them
// as state (the recording device, which also writes down every call).
//
// The hooks below run only for calls that were accepted and applied; calls
// written into a state block being recorded reach no hook.

#include <cstdint>
#include <vector>

#include "platform/graphics/device_state.h"
#include "platform/graphics/render_device.h"

class RenderDeviceCore : public RenderDevice {
public:
    static constexpr int32_t bufferCapacity = 1024;
    static constexpr int32_t textureCapacity = 1024;
    static constexpr int32_t stateBlockCapacity = 64;

    RenderDeviceCore(uint32_t width, uint32_t height);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const override;
    HRESULT SetTexture(uint32_t stage, TextureHandle texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, float* matrix) const override;
    HRESULT SetMaterial(const D3DMATERIAL8& material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) const override;
    HRESULT SetLight(uint32_t index, const D3DLIGHT8& light) override;
    HRESULT GetLight(uint32_t index, D3DLIGHT8* light) const override;
    HRESULT LightEnable(uint32_t index, bool enable) override;
    HRESULT SetViewport(const D3DVIEWPORT8& viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) const override;

    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(uint32_t* token) override;
    HRESULT CaptureStateBlock(uint32_t token) override;
    HRESULT ApplyStateBlock(uint32_t token) override;
    HRESULT DeleteStateBlock(uint32_t token) override;

    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               VertexBufferHandle* buffer) override;
    HRESULT ReleaseVertexBuffer(VertexBufferHandle buffer) override;
    HRESULT Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock(VertexBufferHandle buffer) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DPOOL pool, IndexBufferHandle* buffer) override;
    HRESULT ReleaseIndexBuffer(IndexBufferHandle buffer) override;
    HRESULT Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock(IndexBufferHandle buffer) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, const uint32_t* pixels, TextureHandle* texture) override;
    HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, const uint32_t* pixels,
                                TextureHandle* texture) override;
    HRESULT ReleaseTexture(TextureHandle texture) override;
    HRESULT LockRect(TextureHandle texture, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(TextureHandle texture) override;
    HRESULT GetLevelDesc(TextureHandle texture, D3DSURFACE_DESC* desc) const override;

    HRESULT SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) override;
    HRESULT SetVertexShader(uint32_t fvf) override;
    HRESULT SetIndices(IndexBufferHandle buffer, uint32_t baseVertexIndex) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t primitiveCount) override;

    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, SurfaceHandle* surface) override;
    HRESULT LockRect(SurfaceHandle surface, D3DLOCKED_RECT* locked, uint32_t flags) override;
    HRESULT UnlockRect(SurfaceHandle surface) override;
    HRESULT ReleaseSurface(SurfaceHandle surface) override;

    HRESULT Reset(uint32_t width, uint32_t height) override;
    uint32_t backBufferWidth() const override { return width_; }
    uint32_t backBufferHeight() const override { return height_; }

    // ---- For tests and the devices ---------------------------------------------
    const DeviceState& state() const { return state_; }
    bool inScene() const { return inScene_; }
    bool recordingStateBlock() const { return recording_; }
    // Default-pool buffers alive (a reset waits for none).
    int defaultPoolBufferCount() const;
    // The bytes of a buffer as last written, or null for a dead handle.
    const std::vector<uint8_t>* vertexBytes(VertexBufferHandle buffer) const;
    const std::vector<uint8_t>* indexBytes(IndexBufferHandle buffer) const;
    // A live texture's size and pixels (0xAARRGGBB), or null.
    struct TextureImage {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 1;     // slices
        bool volume = false;    // sampled in three coordinates
        std::vector<uint32_t> pixels;
    };
    const TextureImage* textureImage(TextureHandle texture) const;

protected:
    // A primitive draw, checked: type, the vertices to read (first, count) in
    // the bound stream, and for indexed draws the 16-bit indices (already
    // checked to stay inside the stream).
    struct DrawRequest {
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        uint32_t primitiveCount = 0;
        const uint8_t* vertices = nullptr;  // the stream's first byte
        uint32_t stride = 0;
        uint32_t firstVertex = 0;  // non-indexed: the first vertex drawn
        uint32_t vertexCount = 0;  // non-indexed: vertices drawn
        const uint16_t* indices = nullptr;  // indexed: primitiveCount * 3 of them
        uint32_t baseVertexIndex = 0;
    };

    virtual void applyRenderState(D3DRENDERSTATETYPE, uint32_t) {}
    virtual void applyStageState(uint32_t, D3DTEXTURESTAGESTATETYPE, uint32_t) {}
    virtual void applyTexture(uint32_t) {}
    virtual void applyTransform(D3DTRANSFORMSTATETYPE) {}
    virtual void applyMaterial() {}
    virtual void applyLight() {}
    virtual void applyViewport() {}
    // After a state block was applied, or after a reset: the whole state may
    // have changed.
    virtual void applyWholeState() {}
    virtual void beginSceneOutput() {}
    virtual void endSceneOutput() {}
    virtual void clearOutput(uint32_t flags, D3DCOLOR color, float z) = 0;
    virtual void drawOutput(const DrawRequest& draw) = 0;
    // Fills backBufferBytes() with the picture: rows from the top, B G R X.
    virtual void readBackBuffer() = 0;
    virtual void textureCreated(TextureHandle, const TextureImage&) {}
    // The rows top..bottom (excluded) of a texture were written.
    virtual void textureRowsWritten(TextureHandle, const TextureImage&, uint32_t, uint32_t) {}
    virtual void textureReleased(TextureHandle) {}
    virtual void resetOutput() {}

    std::vector<uint8_t>& backBufferBytes() { return backBuffer_; }
    DeviceState& mutableState() { return state_; }

private:
    struct Buffer {
        bool used = false;
        bool locked = false;
        bool indices = false;
        uint32_t usage = 0;
        uint32_t fvf = 0;
        D3DPOOL pool = D3DPOOL_DEFAULT;
        std::vector<uint8_t> bytes;
    };
    struct Texture {
        bool used = false;
        bool locked = false;
        bool writing = false;  // locked for writing
        RECT lockedRect;
        TextureImage image;
    };
    struct StateBlock {
        bool used = false;
        DeviceStateMask mask;
        DeviceState values;
    };

    HRESULT createTexture(uint32_t width, uint32_t height, uint32_t depth, bool volume, const uint32_t* pixels,
                          TextureHandle* texture);
    HRESULT createBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool, bool indices, int32_t* index);
    HRESULT releaseBuffer(int32_t index, bool indices);
    HRESULT lockBuffer(int32_t index, bool indices, uint32_t offset, uint32_t size, void** data);
    HRESULT unlockBuffer(int32_t index, bool indices);
    Buffer* liveBuffer(int32_t index, bool indices);
    const Buffer* liveBuffer(int32_t index, bool indices) const;
    StateBlock* liveBlock(uint32_t token);
    bool liveTexture(TextureHandle texture) const;
    // The state calls' target: the block being recorded, or the device.
    DeviceState& target() { return recording_ ? recordingBlock_.values : state_; }
    HRESULT checkDrawable(uint32_t* stride, const Buffer** stream) const;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    DeviceState state_;
    bool inScene_ = false;
    bool recording_ = false;
    StateBlock recordingBlock_;
    bool backBufferOut_ = false;  // GetBackBuffer handed the surface out
    bool backBufferLocked_ = false;
    std::vector<uint8_t> backBuffer_;
    std::vector<Buffer> buffers_;
    std::vector<Texture> textures_;
    StateBlock blocks_[stateBlockCapacity];
};
