#pragma once
// RecordingRenderDevice is the device of the tests: it accepts and rejects
// exactly what the OpenGL device does and keeps the same state, but instead
// of drawing it writes down every call as a CallRecord (the call, its
// arguments, its result), and every accepted draw as a DrawRecord (the call,
// the whole device state at that moment, and copies of the vertices and
// indices it read).
//
// Records compare by value, so a test states what it expects as a list:
//   EXPECT_EQ(device.calls[0], CallRecord::renderState(D3DRS_ZENABLE, 1));
//
// Its back buffer is memory: Clear fills the viewport's pixels, draws leave
// it alone, and a test may paint it (backBufferPixels) before a read-back.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/graphics/render_device_core.h"

enum class DeviceCall : uint8_t {
    setRenderState,        // a: state, b: value
    setTextureStageState,  // a: stage, b: type, c: value
    setTexture,            // a: stage, b: texture index (-1: none)
    setTransform,          // a: state; values: the matrix
    setMaterial,           // values: diffuse, ambient, specular, emissive (r g b a each), power
    setLight,              // a: index; values: diffuse, specular, ambient, position, direction, range
    lightEnable,           // a: index, b: on
    setViewport,           // a..d: x, y, width, height; values: minZ, maxZ
    beginStateBlock,
    endStateBlock,         // a: the token handed out
    captureStateBlock,     // a: token
    applyStateBlock,       // a: token
    deleteStateBlock,      // a: token
    createVertexBuffer,    // a: length, b: usage, c: fvf, d: pool
    releaseVertexBuffer,   // a: index
    lockVertexBuffer,      // a: index, b: offset, c: size, d: flags
    unlockVertexBuffer,    // a: index
    createIndexBuffer,     // a: length, b: usage, d: pool
    releaseIndexBuffer,    // a: index
    lockIndexBuffer,       // a: index, b: offset, c: size, d: flags
    unlockIndexBuffer,     // a: index
    createTexture,         // a: width, b: height
    releaseTexture,        // a: index
    setStreamSource,       // a: stream, b: buffer index, c: stride
    setVertexShader,       // a: fvf
    setIndices,            // a: buffer index, b: base vertex index
    beginScene,
    endScene,
    clear,                 // a: flags, b: colour, c: stencil; values: z
    drawPrimitive,         // a: type, b: start vertex, c: primitive count
    drawIndexedPrimitive,  // a: type, b: min index, c: vertex count, d: start index; values: primitive count
    getBackBuffer,         // a: index, b: type
    lockRect,              // a: flags
    unlockRect,
    releaseSurface,
    reset,                 // a: width, b: height
    createVolumeTexture,   // a: width, b: height, c: depth
};

struct CallRecord {
    DeviceCall call = DeviceCall::beginScene;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    float values[24] = {};
    HRESULT result = S_OK;

    friend bool operator==(const CallRecord&, const CallRecord&) = default;

    // The record of an accepted call; chain .failed() for a rejected one.
    static CallRecord of(DeviceCall call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
    static CallRecord renderState(D3DRENDERSTATETYPE state, uint32_t value);
    static CallRecord renderStateFloat(D3DRENDERSTATETYPE state, float value);
    static CallRecord stageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);
    static CallRecord texture(uint32_t stage, TextureHandle texture);
    static CallRecord transform(D3DTRANSFORMSTATETYPE state, const float* matrix);
    static CallRecord material(const D3DMATERIAL8& material);
    static CallRecord light(uint32_t index, const D3DLIGHT8& light);
    static CallRecord viewport(const D3DVIEWPORT8& viewport);
    static CallRecord clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil = 0);
    static CallRecord drawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);
    static CallRecord drawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t startIndex, uint32_t primitiveCount);
    CallRecord failed() const {
        CallRecord r = *this;
        r.result = D3DERR_INVALIDCALL;
        return r;
    }
};

// One line of text per record, for test failure messages.
std::string describeCall(const CallRecord& record);
void PrintTo(const CallRecord& record, std::ostream* out);

struct DrawRecord {
    CallRecord call;
    DeviceState state;               // everything in force for this draw
    std::vector<uint8_t> vertices;   // the vertices read, from the first one read
    std::vector<uint16_t> indices;   // indexed draws: the indices read
};

class RecordingRenderDevice : public RenderDeviceCore {
public:
    explicit RecordingRenderDevice(uint32_t width = 640, uint32_t height = 480);

    std::vector<CallRecord> calls;
    std::vector<DrawRecord> draws;
    // width × height pixels B G R X, rows from the top; what LockRect gives.
    std::vector<uint8_t>& backBufferPixels() { return backBufferBytes(); }

    void clearLog() {
        calls.clear();
        draws.clear();
    }
    // The records of one kind of call, in order.
    std::vector<CallRecord> callsOf(DeviceCall call) const;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT SetTexture(uint32_t stage, TextureHandle texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL8& material) override;
    HRESULT SetLight(uint32_t index, const D3DLIGHT8& light) override;
    HRESULT LightEnable(uint32_t index, bool enable) override;
    HRESULT SetViewport(const D3DVIEWPORT8& viewport) override;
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
    using RenderDeviceCore::LockRect;  // a texture's pixels: not written down
    using RenderDeviceCore::UnlockRect;
    HRESULT ReleaseSurface(SurfaceHandle surface) override;
    HRESULT Reset(uint32_t width, uint32_t height) override;

protected:
    void clearOutput(uint32_t flags, D3DCOLOR color, float z) override;
    void drawOutput(const DrawRequest& draw) override;
    void readBackBuffer() override {}

private:
    HRESULT log(CallRecord record, HRESULT result);
    CallRecord pendingDraw_;
};
