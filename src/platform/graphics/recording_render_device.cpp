/*
 * Builds a CallRecord for each device call, packing integer arguments into a..d and float data
 * into `values`, and turns records into text for test failure messages. Each RecordingRenderDevice
 * override passes the call to RenderDeviceCore, then appends the record with the core's result to
 * `calls`, so accepted and rejected calls both appear in call order. The protected overrides
 * clearOutput and drawOutput are where clears paint the in-memory back buffer and accepted draws
 * become DrawRecords. Draw calls stash their record in pendingDraw_ before the core runs, because
 * drawOutput copies it from there.
 */
#include "platform/graphics/recording_render_device.h"

#include <cstdio>
#include <cstring>
#include <ostream>

// ---- CallRecord --------------------------------------------------------------------

CallRecord CallRecord::of(DeviceCall call, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Fields not set here keep their defaults: zero floats and a result of S_OK. Records compare
    // by value, so a hand-built expected record matches a logged one only when both leave the same
    // slots at these defaults.
    CallRecord r;
    r.call = call;
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    return r;
}

CallRecord CallRecord::renderState(D3DRENDERSTATETYPE state, uint32_t value) {
    return of(DeviceCall::setRenderState, state, value);
}

CallRecord CallRecord::renderStateFloat(D3DRENDERSTATETYPE state, float value) {
    // The leading :: selects the free function of the same name; without it, lookup would find
    // this static member and fail to compile.
    return of(DeviceCall::setRenderState, state, ::renderStateFloat(value));
}

CallRecord CallRecord::stageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    return of(DeviceCall::setTextureStageState, stage, type, value);
}

CallRecord CallRecord::texture(uint32_t stage, TextureHandle texture) {
    // Per the header, a "none" texture has index -1, which this cast stores in b as 0xFFFFFFFF.
    return of(DeviceCall::setTexture, stage, static_cast<uint32_t>(texture.index));
}

CallRecord CallRecord::transform(D3DTRANSFORMSTATETYPE state, const float* matrix) {
    CallRecord r = of(DeviceCall::setTransform, state);
    // A null matrix leaves all 16 slots zero. Only the first 16 of the 24 values are used.
    if (matrix) std::memcpy(r.values, matrix, sizeof(float) * 16);
    return r;
}

namespace {

// Returns the pointer just past what it wrote, so successive calls chain and fill the array in
// order.
float* putColor(float* out, const D3DCOLORVALUE& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
    return out + 4;
}

float* putVector(float* out, const D3DVECTOR& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    return out + 3;
}

}  // namespace

// Layout in values: diffuse 0–3, ambient 4–7, specular 8–11, emissive 12–15, power 16. The
// remaining seven slots stay zero.
CallRecord CallRecord::material(const D3DMATERIAL8& material) {
    CallRecord r = of(DeviceCall::setMaterial);
    float* out = r.values;
    out = putColor(out, material.diffuse);
    out = putColor(out, material.ambient);
    out = putColor(out, material.specular);
    out = putColor(out, material.emissive);
    *out = material.power;
    return r;
}

// The light type goes into b. Values hold diffuse 0–3, specular 4–7, ambient 8–11, position 12–14,
// direction 15–17 and range 18, which is 19 of the 24 slots.
CallRecord CallRecord::light(uint32_t index, const D3DLIGHT8& light) {
    CallRecord r = of(DeviceCall::setLight, index, light.type);
    float* out = r.values;
    out = putColor(out, light.diffuse);
    out = putColor(out, light.specular);
    out = putColor(out, light.ambient);
    out = putVector(out, light.position);
    out = putVector(out, light.direction);
    *out = light.range;
    return r;
}

CallRecord CallRecord::viewport(const D3DVIEWPORT8& viewport) {
    // The four integer extents fill a..d, so the depth range has to go into the float slots.
    CallRecord r = of(DeviceCall::setViewport, viewport.x, viewport.y, viewport.width, viewport.height);
    r.values[0] = viewport.minZ;
    r.values[1] = viewport.maxZ;
    return r;
}

CallRecord CallRecord::clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
    // Stencil is stored in c and the depth value in values[0]. The colour sits in b as its raw
    // 32-bit value.
    CallRecord r = of(DeviceCall::clear, flags, color, stencil);
    r.values[0] = z;
    return r;
}

CallRecord CallRecord::drawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    return of(DeviceCall::drawPrimitive, type, startVertex, primitiveCount);
}

CallRecord CallRecord::drawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t primitiveCount) {
    // Five integer arguments do not fit in four slots, so the primitive count is stored as a
    // float. A float holds integers exactly up to 2^24, so counts in that range compare exactly.
    CallRecord r = of(DeviceCall::drawIndexedPrimitive, type, minIndex, vertexCount, startIndex);
    r.values[0] = static_cast<float>(primitiveCount);
    return r;
}

std::string describeCall(const CallRecord& record) {
    // Indexed by the numeric value of DeviceCall, so this list must follow the enum's order entry
    // for entry. A kind past the end prints as "?".
    static const char* const names[] = {
        "SetRenderState", "SetTextureStageState", "SetTexture", "SetTransform", "SetMaterial", "SetLight",
        "LightEnable", "SetViewport", "BeginStateBlock", "EndStateBlock", "CaptureStateBlock", "ApplyStateBlock",
        "DeleteStateBlock", "CreateVertexBuffer", "ReleaseVertexBuffer", "LockVertexBuffer", "UnlockVertexBuffer",
        "CreateIndexBuffer", "ReleaseIndexBuffer", "LockIndexBuffer", "UnlockIndexBuffer", "CreateTexture",
        "ReleaseTexture", "SetStreamSource", "SetVertexShader", "SetIndices", "BeginScene", "EndScene", "Clear",
        "DrawPrimitive", "DrawIndexedPrimitive", "GetBackBuffer", "LockRect", "UnlockRect", "ReleaseSurface",
        "Reset", "CreateVolumeTexture",
    };
    const size_t kind = static_cast<size_t>(record.call);
    char text[512];
    // For example, renderState with state 7 and value 1 prints as "SetRenderState(7, 1, 0, 0)".
    int used = std::snprintf(text, sizeof text, "%s(%u, %u, %u, %u)", kind < std::size(names) ? names[kind] : "?",
                             record.a, record.b, record.c, record.d);
    bool anyValue = false;
    // The float list is printed only when some value is nonzero, so calls without float data stay
    // on one short line.
    for (float v : record.values) anyValue = anyValue || v != 0.0f;
    if (anyValue) {
        // Once anything is nonzero, all 24 values are printed, zeros included. For example, a
        // material with white diffuse prints " [1 1 1 1 0 …]". The loop also stops if snprintf
        // reports an error or fewer than 16 bytes of room remain.
        for (int i = 0; i < 24 && used > 0 && used < static_cast<int>(sizeof text) - 16; ++i) {
            used += std::snprintf(text + used, sizeof text - used, "%s%g", i == 0 ? " [" : " ", record.values[i]);
        }
        // A size of 2 leaves room for the bracket and its terminating null.
        if (used > 0 && used < static_cast<int>(sizeof text) - 2) used += std::snprintf(text + used, 2, "]");
    }
    std::string out(text);
    // Only non-S_OK results are shown, as " -> 0x" plus eight hex digits, so a failed call is
    // visibly different from its accepted twin.
    if (record.result != S_OK) {
        char code[32];
        std::snprintf(code, sizeof code, " -> 0x%08X", static_cast<uint32_t>(record.result));
        out += code;
    }
    return out;
}

// GoogleTest looks up a function with this name and signature when it prints a CallRecord in an
// assertion failure, so mismatched EXPECT_EQ records show as described calls.
void PrintTo(const CallRecord& record, std::ostream* out) { *out << describeCall(record); }

// ---- The device --------------------------------------------------------------------

RecordingRenderDevice::RecordingRenderDevice(uint32_t width, uint32_t height) : RenderDeviceCore(width, height) {
    // Reserves room for 1024 records up front; the log still grows past that as needed.
    calls.reserve(1024);
}

// Returns copies, not references into `calls`, so the result stays valid after later calls append
// to the log.
std::vector<CallRecord> RecordingRenderDevice::callsOf(DeviceCall call) const {
    std::vector<CallRecord> out;
    for (const CallRecord& r : calls) {
        if (r.call == call) out.push_back(r);
    }
    return out;
}

// Returns the core's result unchanged, so callers of the recording device see exactly what the
// core decided. Rejected calls are logged as well, with that error.
HRESULT RecordingRenderDevice::log(CallRecord record, HRESULT result) {
    record.result = result;
    calls.push_back(record);
    return result;
}

HRESULT RecordingRenderDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // Both arguments are evaluated before log runs, so the core has already accepted or rejected
    // the call when the record is appended. Every wrapper below follows this pattern.
    return log(CallRecord::renderState(state, value), RenderDeviceCore::SetRenderState(state, value));
}
HRESULT RecordingRenderDevice::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    return log(CallRecord::stageState(stage, type, value), RenderDeviceCore::SetTextureStageState(stage, type, value));
}
HRESULT RecordingRenderDevice::SetTexture(uint32_t stage, TextureHandle texture) {
    return log(CallRecord::texture(stage, texture), RenderDeviceCore::SetTexture(stage, texture));
}
HRESULT RecordingRenderDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) {
    return log(CallRecord::transform(state, matrix), RenderDeviceCore::SetTransform(state, matrix));
}
HRESULT RecordingRenderDevice::SetMaterial(const D3DMATERIAL8& material) {
    return log(CallRecord::material(material), RenderDeviceCore::SetMaterial(material));
}
HRESULT RecordingRenderDevice::SetLight(uint32_t index, const D3DLIGHT8& light) {
    return log(CallRecord::light(index, light), RenderDeviceCore::SetLight(index, light));
}
HRESULT RecordingRenderDevice::LightEnable(uint32_t index, bool enable) {
    // The flag is stored as 1 or 0 in b.
    return log(CallRecord::of(DeviceCall::lightEnable, index, enable ? 1 : 0),
               RenderDeviceCore::LightEnable(index, enable));
}
HRESULT RecordingRenderDevice::SetViewport(const D3DVIEWPORT8& viewport) {
    return log(CallRecord::viewport(viewport), RenderDeviceCore::SetViewport(viewport));
}
HRESULT RecordingRenderDevice::BeginStateBlock() {
    return log(CallRecord::of(DeviceCall::beginStateBlock), RenderDeviceCore::BeginStateBlock());
}
HRESULT RecordingRenderDevice::EndStateBlock(uint32_t* token) {
    // The core is called in its own statement because it writes the token, and the record must
    // show the token actually handed out. Reading *token in the same call expression would be
    // unordered relative to that write. A null token is logged as 0.
    HRESULT result = RenderDeviceCore::EndStateBlock(token);
    return log(CallRecord::of(DeviceCall::endStateBlock, token ? *token : 0), result);
}
HRESULT RecordingRenderDevice::CaptureStateBlock(uint32_t token) {
    return log(CallRecord::of(DeviceCall::captureStateBlock, token), RenderDeviceCore::CaptureStateBlock(token));
}
HRESULT RecordingRenderDevice::ApplyStateBlock(uint32_t token) {
    return log(CallRecord::of(DeviceCall::applyStateBlock, token), RenderDeviceCore::ApplyStateBlock(token));
}
HRESULT RecordingRenderDevice::DeleteStateBlock(uint32_t token) {
    return log(CallRecord::of(DeviceCall::deleteStateBlock, token), RenderDeviceCore::DeleteStateBlock(token));
}
HRESULT RecordingRenderDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                                  VertexBufferHandle* buffer) {
    // Only the arguments are recorded. The handle the core writes to `buffer` is not part of the
    // record.
    return log(CallRecord::of(DeviceCall::createVertexBuffer, length, usage, fvf, pool),
               RenderDeviceCore::CreateVertexBuffer(length, usage, fvf, pool, buffer));
}
HRESULT RecordingRenderDevice::ReleaseVertexBuffer(VertexBufferHandle buffer) {
    return log(CallRecord::of(DeviceCall::releaseVertexBuffer, static_cast<uint32_t>(buffer.index)),
               RenderDeviceCore::ReleaseVertexBuffer(buffer));
}
HRESULT RecordingRenderDevice::Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t size, void** data,
                                    uint32_t flags) {
    return log(CallRecord::of(DeviceCall::lockVertexBuffer, static_cast<uint32_t>(buffer.index), offset, size, flags),
               RenderDeviceCore::Lock(buffer, offset, size, data, flags));
}
HRESULT RecordingRenderDevice::Unlock(VertexBufferHandle buffer) {
    return log(CallRecord::of(DeviceCall::unlockVertexBuffer, static_cast<uint32_t>(buffer.index)),
               RenderDeviceCore::Unlock(buffer));
}
HRESULT RecordingRenderDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DPOOL pool,
                                                 IndexBufferHandle* buffer) {
    // c stays 0 because index buffers take no vertex format.
    return log(CallRecord::of(DeviceCall::createIndexBuffer, length, usage, 0, pool),
               RenderDeviceCore::CreateIndexBuffer(length, usage, pool, buffer));
}
HRESULT RecordingRenderDevice::ReleaseIndexBuffer(IndexBufferHandle buffer) {
    return log(CallRecord::of(DeviceCall::releaseIndexBuffer, static_cast<uint32_t>(buffer.index)),
               RenderDeviceCore::ReleaseIndexBuffer(buffer));
}
HRESULT RecordingRenderDevice::Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t size, void** data,
                                    uint32_t flags) {
    return log(CallRecord::of(DeviceCall::lockIndexBuffer, static_cast<uint32_t>(buffer.index), offset, size, flags),
               RenderDeviceCore::Lock(buffer, offset, size, data, flags));
}
HRESULT RecordingRenderDevice::Unlock(IndexBufferHandle buffer) {
    return log(CallRecord::of(DeviceCall::unlockIndexBuffer, static_cast<uint32_t>(buffer.index)),
               RenderDeviceCore::Unlock(buffer));
}
HRESULT RecordingRenderDevice::CreateTexture(uint32_t width, uint32_t height, const uint32_t* pixels,
                                             TextureHandle* texture) {
    // Only the size is recorded, not the pixel data.
    return log(CallRecord::of(DeviceCall::createTexture, width, height),
               RenderDeviceCore::CreateTexture(width, height, pixels, texture));
}
HRESULT RecordingRenderDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                                   const uint32_t* pixels, TextureHandle* texture) {
    return log(CallRecord::of(DeviceCall::createVolumeTexture, width, height, depth),
               RenderDeviceCore::CreateVolumeTexture(width, height, depth, pixels, texture));
}
HRESULT RecordingRenderDevice::ReleaseTexture(TextureHandle texture) {
    return log(CallRecord::of(DeviceCall::releaseTexture, static_cast<uint32_t>(texture.index)),
               RenderDeviceCore::ReleaseTexture(texture));
}
HRESULT RecordingRenderDevice::SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) {
    return log(CallRecord::of(DeviceCall::setStreamSource, stream, static_cast<uint32_t>(buffer.index), stride),
               RenderDeviceCore::SetStreamSource(stream, buffer, stride));
}
HRESULT RecordingRenderDevice::SetVertexShader(uint32_t fvf) {
    return log(CallRecord::of(DeviceCall::setVertexShader, fvf), RenderDeviceCore::SetVertexShader(fvf));
}
HRESULT RecordingRenderDevice::SetIndices(IndexBufferHandle buffer, uint32_t baseVertexIndex) {
    return log(CallRecord::of(DeviceCall::setIndices, static_cast<uint32_t>(buffer.index), baseVertexIndex),
               RenderDeviceCore::SetIndices(buffer, baseVertexIndex));
}
HRESULT RecordingRenderDevice::BeginScene() {
    return log(CallRecord::of(DeviceCall::beginScene), RenderDeviceCore::BeginScene());
}
HRESULT RecordingRenderDevice::EndScene() {
    return log(CallRecord::of(DeviceCall::endScene), RenderDeviceCore::EndScene());
}
HRESULT RecordingRenderDevice::Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
    return log(CallRecord::clear(flags, color, z, stencil), RenderDeviceCore::Clear(flags, color, z, stencil));
}
HRESULT RecordingRenderDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    // Stored before the core call so that drawOutput, which copies pendingDraw_ into its
    // DrawRecord, sees this call rather than the previous draw.
    pendingDraw_ = CallRecord::drawPrimitive(type, startVertex, primitiveCount);
    return log(pendingDraw_, RenderDeviceCore::DrawPrimitive(type, startVertex, primitiveCount));
}
HRESULT RecordingRenderDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                                    uint32_t startIndex, uint32_t primitiveCount) {
    pendingDraw_ = CallRecord::drawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    return log(pendingDraw_,
               RenderDeviceCore::DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount));
}
HRESULT RecordingRenderDevice::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, SurfaceHandle* surface) {
    return log(CallRecord::of(DeviceCall::getBackBuffer, index, type),
               RenderDeviceCore::GetBackBuffer(index, type, surface));
}
HRESULT RecordingRenderDevice::LockRect(SurfaceHandle surface, D3DLOCKED_RECT* locked, uint32_t flags) {
    // Only the flags are recorded; the surface and the locked rectangle are left out.
    return log(CallRecord::of(DeviceCall::lockRect, flags), RenderDeviceCore::LockRect(surface, locked, flags));
}
HRESULT RecordingRenderDevice::UnlockRect(SurfaceHandle surface) {
    return log(CallRecord::of(DeviceCall::unlockRect), RenderDeviceCore::UnlockRect(surface));
}
HRESULT RecordingRenderDevice::ReleaseSurface(SurfaceHandle surface) {
    return log(CallRecord::of(DeviceCall::releaseSurface), RenderDeviceCore::ReleaseSurface(surface));
}
HRESULT RecordingRenderDevice::Reset(uint32_t width, uint32_t height) {
    return log(CallRecord::of(DeviceCall::reset, width, height), RenderDeviceCore::Reset(width, height));
}

void RecordingRenderDevice::clearOutput(uint32_t flags, D3DCOLOR color, float) {
    // Clears that do not include the target flag leave the pixels alone. Depth and stencil have no
    // memory here, so z is ignored.
    if (!(flags & D3DCLEAR_TARGET)) return;
    // Only the current viewport's rectangle is filled, row by row across the whole back buffer
    // width.
    const D3DVIEWPORT8& v = state().viewport;
    const uint32_t width = backBufferWidth();
    std::vector<uint8_t>& pixels = backBufferBytes();
    for (uint32_t y = v.y; y < v.y + v.height; ++y) {
        for (uint32_t x = v.x; x < v.x + v.width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // The colour is written low byte first. For example, 0xFF102030 becomes bytes 30 20 10
            // FF, which is the B G R X order described in the header.
            p[0] = static_cast<uint8_t>(color);
            p[1] = static_cast<uint8_t>(color >> 8);
            p[2] = static_cast<uint8_t>(color >> 16);
            p[3] = static_cast<uint8_t>(color >> 24);
        }
    }
}

void RecordingRenderDevice::drawOutput(const DrawRequest& draw) {
    DrawRecord record;
    record.call = pendingDraw_;
    // The entire device state is copied, so later state changes do not alter what this record
    // shows.
    record.state = state();
    if (draw.indices) {
        // Three indices are copied per primitive, starting at the pointer the core supplies.
        const uint32_t count = draw.primitiveCount * 3;
        record.indices.assign(draw.indices, draw.indices + count);
        // The whole stream from the base on: indices address it.
        const uint8_t* from = draw.vertices + static_cast<size_t>(draw.baseVertexIndex) * draw.stride;
        const std::vector<uint8_t>* stream = vertexBytes(state().streamSource);
        // Indices may address any vertex from the base onward, so everything from the base to the
        // end of the bound stream is copied. If vertexBytes finds no bytes for the stream source,
        // the vertex copy stays empty.
        if (stream) record.vertices.assign(from, stream->data() + stream->size());
    } else {
        const uint8_t* from = draw.vertices + static_cast<size_t>(draw.firstVertex) * draw.stride;
        // A non-indexed draw reads exactly vertexCount vertices. For example, with firstVertex 2,
        // stride 24 and vertexCount 3, bytes 48 to 120 of the stream are copied.
        record.vertices.assign(from, from + static_cast<size_t>(draw.vertexCount) * draw.stride);
    }
    draws.push_back(std::move(record));
}
