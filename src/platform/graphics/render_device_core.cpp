/*
 * Keeps one device's whole bookkeeping: it checks every call, holds the current state in state_,
 * and keeps buffers, textures and state blocks in fixed slot tables whose index is the handle.
 * Each accepted change is stored first and then handed to an apply or output hook
 * (applyRenderState, drawOutput, clearOutput, readBackBuffer and the like). While a state block is
 * recording, the set calls store into target() and mark the block's mask instead of calling the
 * hook. Draws read only state_ and the live buffers, and they need BeginScene first. Reset puts
 * the state back to its start but leaves textures, managed buffers and blocks in place.
 */
#include "platform/graphics/render_device_core.h"

#include <cstring>

namespace {

// Any value below transformStateCount is accepted, so the transform table is indexed directly.
bool validTransform(D3DTRANSFORMSTATETYPE state) { return state < transformStateCount; }

// Vertices a draw of count primitives reads.
uint32_t verticesFor(D3DPRIMITIVETYPE type, uint32_t count) {
    // Line lists use two vertices a primitive, triangle lists three, and a fan shares its first
    // two. For example, a fan of 4 triangles reads 6 vertices.
    switch (type) {
        case D3DPT_LINELIST: return count * 2;
        case D3DPT_TRIANGLELIST: return count * 3;
        case D3DPT_TRIANGLEFAN: return count + 2;
    }
    // Only reached for a type that validPrimitive rejects, which the callers check first.
    return 0;
}

bool validPrimitive(D3DPRIMITIVETYPE type) {
    return type == D3DPT_LINELIST || type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLEFAN;
}

// Large enough for any buffer the game makes, small enough that a bad length
// cannot exhaust memory.
constexpr uint32_t largestBuffer = 64u * 1024u * 1024u;
// Caps each side of a texture, and also the product width × height × depth in createTexture.
constexpr uint32_t largestTextureSide = 4096;

}  // namespace

// The tables are sized once to their capacity and never grow, so a handle's index stays valid for
// as long as its slot is used.
RenderDeviceCore::RenderDeviceCore(uint32_t width, uint32_t height)
    : width_(width), height_(height), state_(startingDeviceState(width, height)) {
    // The back buffer copy holds 4 bytes a pixel, and size_t keeps width × height × 4 from
    // wrapping in 32 bits.
    backBuffer_.assign(static_cast<size_t>(width) * height * 4, 0);
    buffers_.resize(bufferCapacity);
    textures_.resize(textureCapacity);
}

// ---- States ----------------------------------------------------------------------

HRESULT RenderDeviceCore::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // A rejected state or value returns before anything is stored, so a failed call leaves both
    // the device and a recording block unchanged.
    if (!acceptsRenderState(state, value)) return D3DERR_INVALIDCALL;
    target().renderStates[state] = value;
    if (recording_) {
        // Only the mask bit is marked: Capture and Apply later touch just the states that were set
        // during recording.
        recordingBlock_.mask.renderStates[state] = true;
    } else {
        applyRenderState(state, value);
    }
    return S_OK;
}

HRESULT RenderDeviceCore::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
    // The getters read state_, never the block being recorded, so during recording they return the
    // values that are still in effect.
    if (state >= renderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return S_OK;
}

HRESULT RenderDeviceCore::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (!acceptsStageState(stage, type, value)) return D3DERR_INVALIDCALL;
    target().stageStates[stage][type] = value;
    if (recording_) {
        recordingBlock_.mask.stageStates[stage][type] = true;
    } else {
        applyStageState(stage, type, value);
    }
    return S_OK;
}

HRESULT RenderDeviceCore::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                               uint32_t* value) const {
    if (stage >= textureStageCount || type >= textureStageStateCount || !value) return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return S_OK;
}

HRESULT RenderDeviceCore::SetTexture(uint32_t stage, TextureHandle texture) {
    if (stage >= textureStageCount) return D3DERR_INVALIDCALL;
    // A valid-looking handle must name a used slot. Any handle that is not valid is normalised to
    // the default handle, which draws the diffuse colour.
    if (texture.valid() && !liveTexture(texture)) return D3DERR_INVALIDCALL;
    if (!texture.valid()) texture = TextureHandle{};
    target().textures[stage] = texture;
    if (recording_) {
        recordingBlock_.mask.textures[stage] = true;
    } else {
        applyTexture(stage);
    }
    return S_OK;
}

HRESULT RenderDeviceCore::SetTransform(D3DTRANSFORMSTATETYPE state, const float* matrix) {
    if (!validTransform(state) || !matrix) return D3DERR_INVALIDCALL;
    // The sixteen floats are copied, so the caller's matrix may change or die right after the
    // call.
    std::memcpy(target().transforms[state], matrix, sizeof(float) * 16);
    if (recording_) {
        recordingBlock_.mask.transforms[state] = true;
    } else {
        applyTransform(state);
    }
    return S_OK;
}

HRESULT RenderDeviceCore::GetTransform(D3DTRANSFORMSTATETYPE state, float* matrix) const {
    if (!validTransform(state) || !matrix) return D3DERR_INVALIDCALL;
    std::memcpy(matrix, state_.transforms[state], sizeof(float) * 16);
    return S_OK;
}

HRESULT RenderDeviceCore::SetMaterial(const D3DMATERIAL8& material) {
    // The material is taken without any check, so any values are accepted.
    target().material = material;
    if (recording_) {
        recordingBlock_.mask.material = true;
    } else {
        applyMaterial();
    }
    return S_OK;
}

HRESULT RenderDeviceCore::GetMaterial(D3DMATERIAL8* material) const {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return S_OK;
}

HRESULT RenderDeviceCore::SetLight(uint32_t index, const D3DLIGHT8& light) {
    // Only light 0 is kept, and only as a directional light; a point or spot light is rejected.
    if (index != 0 || light.type != D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    target().light = light;
    if (recording_) {
        recordingBlock_.mask.light = true;
    } else {
        applyLight();
    }
    return S_OK;
}

HRESULT RenderDeviceCore::GetLight(uint32_t index, D3DLIGHT8* light) const {
    if (index != 0 || !light) return D3DERR_INVALIDCALL;
    *light = state_.light;
    return S_OK;
}

HRESULT RenderDeviceCore::LightEnable(uint32_t index, bool enable) {
    if (index != 0) return D3DERR_INVALIDCALL;
    target().lightEnabled = enable;
    if (recording_) {
        recordingBlock_.mask.lightEnabled = true;
    } else {
        // Enabling or disabling goes through the same applyLight hook as SetLight, which sees both
        // lightEnabled and the light.
        applyLight();
    }
    return S_OK;
}

HRESULT RenderDeviceCore::SetViewport(const D3DVIEWPORT8& viewport) {
    // The viewport must lie inside the back buffer, as Direct3D demands.
    if (viewport.width == 0 || viewport.height == 0 || viewport.x > width_ || viewport.y > height_ ||
        viewport.width > width_ - viewport.x || viewport.height > height_ - viewport.y ||
        !(viewport.minZ >= 0.0f && viewport.minZ <= viewport.maxZ && viewport.maxZ <= 1.0f)) {
        // The bounds are written as subtractions after the x and y checks, so width_ - x cannot
        // wrap. With a width of 640, x 600 allows a width up to 40 and rejects 41. The negated
        // range test also rejects a NaN depth.
        return D3DERR_INVALIDCALL;
    }
    target().viewport = viewport;
    if (recording_) {
        recordingBlock_.mask.viewport = true;
    } else {
        applyViewport();
    }
    return S_OK;
}

HRESULT RenderDeviceCore::GetViewport(D3DVIEWPORT8* viewport) const {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return S_OK;
}

// ---- State blocks ---------------------------------------------------------------------

HRESULT RenderDeviceCore::BeginStateBlock() {
    // Blocks cannot nest: a second Begin fails until End.
    if (recording_) return D3DERR_INVALIDCALL;
    recording_ = true;
    recordingBlock_.used = true;
    recordingBlock_.mask = DeviceStateMask{};
    // The values start as a copy of the current state, so states set during recording sit on top
    // of the current ones and the mask tells which of them count.
    recordingBlock_.values = state_;
    return S_OK;
}

HRESULT RenderDeviceCore::EndStateBlock(uint32_t* token) {
    if (!recording_ || !token) return D3DERR_INVALIDCALL;
    // Recording ends even when no slot is free, so a failed End still leaves the device out of
    // recording, and the recorded block is dropped.
    recording_ = false;
    for (int32_t i = 0; i < stateBlockCapacity; ++i) {
        if (!blocks_[i].used) {
            // Tokens are slot plus one, so 0 never names a block. The first free slot 2, for
            // example, gives token 3.
            blocks_[i] = recordingBlock_;
            *token = static_cast<uint32_t>(i) + 1;
            return S_OK;
        }
    }
    *token = 0;
    return D3DERR_INVALIDCALL;
}

RenderDeviceCore::StateBlock* RenderDeviceCore::liveBlock(uint32_t token) {
    // Turns a token back into its slot: token 3 reads blocks_[2]. Token 0, a token past the
    // capacity, or a deleted block gives null.
    if (token == 0 || token > static_cast<uint32_t>(stateBlockCapacity)) return nullptr;
    StateBlock* block = &blocks_[token - 1];
    return block->used ? block : nullptr;
}

HRESULT RenderDeviceCore::CaptureStateBlock(uint32_t token) {
    StateBlock* block = liveBlock(token);
    if (!block || recording_) return D3DERR_INVALIDCALL;
    // Capture copies the other way from Apply: the current state_ goes into the block's values,
    // but only for the states its mask marks.
    copyMaskedState(block->mask, state_, block->values);
    return S_OK;
}

HRESULT RenderDeviceCore::ApplyStateBlock(uint32_t token) {
    StateBlock* block = liveBlock(token);
    if (!block || recording_) return D3DERR_INVALIDCALL;
    // A texture or buffer released since the block was recorded is not
    // brought back to life: its stage draws without a texture.
    DeviceState next = state_;
    // Masked states come from the block; unmasked ones keep their current values.
    copyMaskedState(block->mask, block->values, next);
    for (auto& texture : next.textures) {
        if (texture.valid() && !liveTexture(texture)) texture = TextureHandle{};
    }
    if (next.streamSource.valid() && !liveBuffer(next.streamSource.index, false)) next.streamSource = {};
    if (next.indices.valid() && !liveBuffer(next.indices.index, true)) next.indices = {};
    // The whole state is stored and then reapplied in one step, not state by state.
    state_ = next;
    applyWholeState();
    return S_OK;
}

HRESULT RenderDeviceCore::DeleteStateBlock(uint32_t token) {
    StateBlock* block = liveBlock(token);
    if (!block) return D3DERR_INVALIDCALL;
    // The slot becomes free for the next EndStateBlock, and its old token stops working.
    block->used = false;
    return S_OK;
}

// ---- Buffers ----------------------------------------------------------------------------

RenderDeviceCore::Buffer* RenderDeviceCore::liveBuffer(int32_t index, bool indices) {
    // A handle names a buffer only if its slot is used and it is of the asked kind, so a vertex
    // handle cannot name an index buffer.
    if (index < 0 || index >= bufferCapacity) return nullptr;
    Buffer* buffer = &buffers_[index];
    return buffer->used && buffer->indices == indices ? buffer : nullptr;
}

const RenderDeviceCore::Buffer* RenderDeviceCore::liveBuffer(int32_t index, bool indices) const {
    // The const lookup reuses the other one; that one only reads.
    return const_cast<RenderDeviceCore*>(this)->liveBuffer(index, indices);
}

HRESULT RenderDeviceCore::createBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool, bool indices,
                                       int32_t* index) {
    constexpr uint32_t knownUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC;
    // Usage may hold only the three known flags, and the length is capped at largestBuffer, so a
    // bad length fails before any memory is taken.
    if (!index || length == 0 || length > largestBuffer || (usage & ~knownUsage) != 0) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // A vertex buffer needs one of the supported formats, where fvfVertexSize is nonzero; index
    // buffers pass 0 and skip this check.
    if (!indices && fvfVertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
    // Dynamic buffers are allowed only in the default pool.
    if ((usage & D3DUSAGE_DYNAMIC) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    for (int32_t i = 0; i < bufferCapacity; ++i) {
        Buffer& buffer = buffers_[i];
        if (buffer.used) continue;
        buffer.used = true;
        buffer.locked = false;
        buffer.indices = indices;
        buffer.usage = usage;
        buffer.fvf = fvf;
        buffer.pool = pool;
        // The bytes start at zero.
        buffer.bytes.assign(length, 0);
        *index = i;
        return S_OK;
    }
    // All slots are in use.
    return D3DERR_INVALIDCALL;
}

HRESULT RenderDeviceCore::releaseBuffer(int32_t index, bool indices) {
    Buffer* buffer = liveBuffer(index, indices);
    if (!buffer) return D3DERR_INVALIDCALL;
    buffer->used = false;
    buffer->locked = false;
    // Swapping in an empty vector gives the memory back rather than just clearing the size.
    buffer->bytes = std::vector<uint8_t>();
    // A released buffer no longer feeds draws.
    if (!indices && state_.streamSource.index == index) state_.streamSource = {};
    // Only state_ is cleared. Blocks that still name this buffer are cleaned up when
    // ApplyStateBlock runs.
    if (indices && state_.indices.index == index) state_.indices = {};
    return S_OK;
}

HRESULT RenderDeviceCore::lockBuffer(int32_t index, bool indices, uint32_t offset, uint32_t size, void** data) {
    Buffer* buffer = liveBuffer(index, indices);
    if (!buffer || !data || buffer->locked) return D3DERR_INVALIDCALL;
    const uint32_t length = static_cast<uint32_t>(buffer->bytes.size());
    // With size 0 the check passes and the lock runs from offset to the end. For a 100-byte
    // buffer, offset 100 with size 0 is accepted and offset 101 fails. The size is not stored.
    if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
    // A second lock fails until Unlock, and draws refuse a buffer that is locked.
    buffer->locked = true;
    *data = buffer->bytes.data() + offset;
    return S_OK;
}

HRESULT RenderDeviceCore::unlockBuffer(int32_t index, bool indices) {
    Buffer* buffer = liveBuffer(index, indices);
    if (!buffer || !buffer->locked) return D3DERR_INVALIDCALL;
    buffer->locked = false;
    return S_OK;
}

HRESULT RenderDeviceCore::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                             VertexBufferHandle* buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    int32_t index = -1;
    // On failure the handle carries index -1.
    HRESULT result = createBuffer(length, usage, fvf, pool, false, &index);
    *buffer = VertexBufferHandle{index};
    return result;
}

HRESULT RenderDeviceCore::ReleaseVertexBuffer(VertexBufferHandle buffer) { return releaseBuffer(buffer.index, false); }

HRESULT RenderDeviceCore::Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t size, void** data,
                               uint32_t flags) {
    // DISCARD and NOOVERWRITE are accepted but not passed on; the bytes stay as they were.
    if ((flags & ~static_cast<uint32_t>(D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0) return D3DERR_INVALIDCALL;
    return lockBuffer(buffer.index, false, offset, size, data);
}

HRESULT RenderDeviceCore::Unlock(VertexBufferHandle buffer) { return unlockBuffer(buffer.index, false); }

HRESULT RenderDeviceCore::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DPOOL pool,
                                            IndexBufferHandle* buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    int32_t index = -1;
    // An odd length is rejected because the indices are 16-bit.
    HRESULT result = length % 2 == 0 ? createBuffer(length, usage, 0, pool, true, &index) : D3DERR_INVALIDCALL;
    *buffer = IndexBufferHandle{index};
    return result;
}

HRESULT RenderDeviceCore::ReleaseIndexBuffer(IndexBufferHandle buffer) { return releaseBuffer(buffer.index, true); }

HRESULT RenderDeviceCore::Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t size, void** data,
                               uint32_t flags) {
    if ((flags & ~static_cast<uint32_t>(D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0) return D3DERR_INVALIDCALL;
    return lockBuffer(buffer.index, true, offset, size, data);
}

HRESULT RenderDeviceCore::Unlock(IndexBufferHandle buffer) { return unlockBuffer(buffer.index, true); }

// Reset uses this count and refuses while any default-pool buffer is in use.
int RenderDeviceCore::defaultPoolBufferCount() const {
    int count = 0;
    for (const Buffer& buffer : buffers_) {
        if (buffer.used && buffer.pool == D3DPOOL_DEFAULT) ++count;
    }
    return count;
}

const std::vector<uint8_t>* RenderDeviceCore::vertexBytes(VertexBufferHandle buffer) const {
    // Null for a released slot or a handle of the other kind.
    const Buffer* b = liveBuffer(buffer.index, false);
    return b ? &b->bytes : nullptr;
}

const std::vector<uint8_t>* RenderDeviceCore::indexBytes(IndexBufferHandle buffer) const {
    const Buffer* b = liveBuffer(buffer.index, true);
    return b ? &b->bytes : nullptr;
}

// ---- Textures ----------------------------------------------------------------------------

bool RenderDeviceCore::liveTexture(TextureHandle texture) const {
    // A handle is live only if its index is inside the table and its slot is used.
    return texture.index >= 0 && texture.index < textureCapacity && textures_[texture.index].used;
}

const RenderDeviceCore::TextureImage* RenderDeviceCore::textureImage(TextureHandle texture) const {
    return liveTexture(texture) ? &textures_[texture.index].image : nullptr;
}

HRESULT RenderDeviceCore::createTexture(uint32_t width, uint32_t height, uint32_t depth, bool volume,
                                        const uint32_t* pixels, TextureHandle* texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = TextureHandle{};
    if (!pixels || width == 0 || height == 0 || depth == 0 || width > largestTextureSide ||
        height > largestTextureSide || depth > largestTextureSide ||
        static_cast<uint64_t>(width) * height * depth > largestTextureSide * largestTextureSide) {
        return D3DERR_INVALIDCALL;
    }
    for (int32_t i = 0; i < textureCapacity; ++i) {
        Texture& slot = textures_[i];
        if (slot.used) continue;
        slot.used = true;
        slot.locked = false;
        slot.image.width = width;
        slot.image.height = height;
        slot.image.depth = depth;
        slot.image.volume = volume;
        // The caller's pixels are copied, slice after slice, so the caller may free them after the
        // call.
        slot.image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * depth);
        *texture = TextureHandle{i};
        // The hook is called only after the slot is filled, so it sees the final size and pixels.
        textureCreated(*texture, slot.image);
        return S_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT RenderDeviceCore::CreateTexture(uint32_t width, uint32_t height, const uint32_t* pixels,
                                        TextureHandle* texture) {
    return createTexture(width, height, 1, false, pixels, texture);
}

HRESULT RenderDeviceCore::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                              const uint32_t* pixels, TextureHandle* texture) {
    return createTexture(width, height, depth, true, pixels, texture);
}

HRESULT RenderDeviceCore::LockRect(TextureHandle texture, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    *locked = D3DLOCKED_RECT{};
    // The out value is cleared before any check, so a failed lock never leaves a stale pointer.
    if (!liveTexture(texture) || (flags != D3DLOCK_READONLY && flags != 0)) return D3DERR_INVALIDCALL;
    Texture& slot = textures_[texture.index];
    if (slot.locked || slot.image.volume) return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<int32_t>(slot.image.width), static_cast<int32_t>(slot.image.height)};
    const RECT area = rect ? *rect : whole;
    // The rectangle's right and bottom edges are exclusive, an empty rectangle is rejected, and
    // the rectangle must lie inside the texture.
    if (area.left < 0 || area.top < 0 || area.right > whole.right || area.bottom > whole.bottom ||
        area.left >= area.right || area.top >= area.bottom)
        return D3DERR_INVALIDCALL;
    slot.locked = true;
    slot.writing = flags == 0;
    slot.lockedRect = area;
    // The pitch is always the whole row, width × 4 bytes, even for a smaller rectangle.
    locked->pitch = static_cast<int32_t>(slot.image.width * 4);
    // Points at the rectangle's top-left pixel. For a width of 64 and a top-left of (8, 2), that
    // is word 2 × 64 + 8 = 136, which is byte 544.
    locked->bits = reinterpret_cast<uint8_t*>(slot.image.pixels.data() +
                                              static_cast<size_t>(area.top) * slot.image.width + area.left);
    return S_OK;
}

HRESULT RenderDeviceCore::UnlockRect(TextureHandle texture) {
    if (!liveTexture(texture) || !textures_[texture.index].locked) return D3DERR_INVALIDCALL;
    Texture& slot = textures_[texture.index];
    slot.locked = false;
    // Only a writing lock (flags 0) reports its rows, top up to bottom, to textureRowsWritten; a
    // read-only lock reports nothing.
    if (slot.writing) {
        textureRowsWritten(texture, slot.image, static_cast<uint32_t>(slot.lockedRect.top),
                           static_cast<uint32_t>(slot.lockedRect.bottom));
    }
    slot.writing = false;
    return S_OK;
}

HRESULT RenderDeviceCore::GetLevelDesc(TextureHandle texture, D3DSURFACE_DESC* desc) const {
    if (!desc || !liveTexture(texture)) return D3DERR_INVALIDCALL;
    // For a volume texture this is the size of one slice; the depth is not returned.
    desc->width = textures_[texture.index].image.width;
    desc->height = textures_[texture.index].image.height;
    return S_OK;
}

HRESULT RenderDeviceCore::ReleaseTexture(TextureHandle texture) {
    if (!liveTexture(texture)) return D3DERR_INVALIDCALL;
    // The hook runs while the slot still holds the image.
    textureReleased(texture);
    Texture& slot = textures_[texture.index];
    slot.used = false;
    slot.image = TextureImage{};
    for (uint32_t stage = 0; stage < textureStageCount; ++stage) {
        if (state_.textures[stage] == texture) {
            state_.textures[stage] = TextureHandle{};
            // Stages that used the texture are reset to no texture in state_ and reapplied,
            // whether or not a block is recording.
            applyTexture(stage);
        }
    }
    return S_OK;
}

// ---- Drawing -------------------------------------------------------------------------------

HRESULT RenderDeviceCore::SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    // A vertex buffer needs a nonzero stride; the default handle clears the stream.
    if (buffer.valid() && (!liveBuffer(buffer.index, false) || stride == 0)) return D3DERR_INVALIDCALL;
    target().streamSource = buffer.valid() ? buffer : VertexBufferHandle{};
    target().streamStride = stride;
    // No hook is called here: the stream is read from state_ by each draw.
    if (recording_) recordingBlock_.mask.streamSource = true;
    return S_OK;
}

HRESULT RenderDeviceCore::SetVertexShader(uint32_t fvf) {
    if (fvfVertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
    target().vertexShader = fvf;
    if (recording_) recordingBlock_.mask.vertexShader = true;
    return S_OK;
}

HRESULT RenderDeviceCore::SetIndices(IndexBufferHandle buffer, uint32_t baseVertexIndex) {
    if (buffer.valid() && !liveBuffer(buffer.index, true)) return D3DERR_INVALIDCALL;
    target().indices = buffer.valid() ? buffer : IndexBufferHandle{};
    target().baseVertexIndex = baseVertexIndex;
    if (recording_) recordingBlock_.mask.indices = true;
    return S_OK;
}

HRESULT RenderDeviceCore::BeginScene() {
    // Scenes do not nest; a second BeginScene fails until EndScene.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    beginSceneOutput();
    return S_OK;
}

HRESULT RenderDeviceCore::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    endSceneOutput();
    return S_OK;
}

HRESULT RenderDeviceCore::Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t) {
    if (flags == 0 || (flags & ~static_cast<uint32_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) != 0) {
        return D3DERR_INVALIDCALL;
    }
    // A clear is refused while recording or while the back buffer is locked, but it does not need
    // an open scene. A NaN depth fails the range test.
    if (!(z >= 0.0f && z <= 1.0f) || backBufferLocked_ || recording_) return D3DERR_INVALIDCALL;
    clearOutput(flags, color, z);
    return S_OK;
}

HRESULT RenderDeviceCore::checkDrawable(uint32_t* stride, const Buffer** stream) const {
    // Draws need an open scene, no recording and no back-buffer lock.
    if (!inScene_ || recording_ || backBufferLocked_) return D3DERR_INVALIDCALL;
    const uint32_t size = fvfVertexSize(state_.vertexShader);
    if (size == 0) return D3DERR_INVALIDCALL;
    const Buffer* buffer = liveBuffer(state_.streamSource.index, false);
    // The stride must be the format's vertex size: the fixed layouts of the
    // formats are all the drawing knows.
    if (!buffer || buffer->locked || state_.streamStride != size) return D3DERR_INVALIDCALL;
    *stride = size;
    *stream = buffer;
    return S_OK;
}

HRESULT RenderDeviceCore::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    if (!validPrimitive(type) || primitiveCount == 0) return D3DERR_INVALIDCALL;
    uint32_t stride = 0;
    const Buffer* stream = nullptr;
    if (HRESULT r = checkDrawable(&stride, &stream); failed(r)) return r;
    // Capping the count keeps verticesFor within 32 bits: 3 × 64 Mi still fits.
    if (primitiveCount > largestBuffer) return D3DERR_INVALIDCALL;
    const uint64_t count = verticesFor(type, primitiveCount);
    const uint64_t available = stream->bytes.size() / stride;
    // The test subtracts rather than adds, in 64 bits. For a 200-byte stream with a stride of 24
    // there are 8 whole vertices, so a fan of 4 primitives, which needs 6 vertices, may start at
    // vertex 2 but not at 3.
    if (startVertex > available || count > available - startVertex) return D3DERR_INVALIDCALL;
    DrawRequest draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.vertices = stream->bytes.data();
    draw.stride = stride;
    draw.firstVertex = startVertex;
    draw.vertexCount = static_cast<uint32_t>(count);
    // The request points into the buffer's own bytes, so the hook must finish with them before
    // that buffer changes.
    drawOutput(draw);
    return S_OK;
}

HRESULT RenderDeviceCore::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                               uint32_t startIndex, uint32_t primitiveCount) {
    // Only triangle lists can be drawn indexed.
    if (type != D3DPT_TRIANGLELIST || primitiveCount == 0 || primitiveCount > largestBuffer) {
        return D3DERR_INVALIDCALL;
    }
    uint32_t stride = 0;
    const Buffer* stream = nullptr;
    if (HRESULT r = checkDrawable(&stride, &stream); failed(r)) return r;
    const Buffer* indices = liveBuffer(state_.indices.index, true);
    // The index buffer must be live and unlocked, like the stream.
    if (!indices || indices->locked) return D3DERR_INVALIDCALL;
    const uint64_t indexCount = uint64_t{primitiveCount} * 3;
    const uint64_t availableIndices = indices->bytes.size() / 2;
    // Indices are counted as whole 16-bit pairs, and the range is checked the same way as the
    // vertex range in DrawPrimitive.
    if (startIndex > availableIndices || indexCount > availableIndices - startIndex) return D3DERR_INVALIDCALL;
    // Every index, after the base, must name a vertex of the stream: the
    // indices come from files.
    const uint64_t availableVertices = stream->bytes.size() / stride;
    const uint16_t* first = reinterpret_cast<const uint16_t*>(indices->bytes.data()) + startIndex;
    for (uint64_t i = 0; i < indexCount; ++i) {
        // The check uses 64 bits, so a large base cannot wrap. With a base of 10 and 50 vertices,
        // index 40 gives 50 and is rejected.
        if (uint64_t{first[i]} + state_.baseVertexIndex >= availableVertices) return D3DERR_INVALIDCALL;
    }
    (void)minIndex;
    (void)vertexCount;
    DrawRequest draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.vertices = stream->bytes.data();
    draw.stride = stride;
    draw.indices = first;
    draw.baseVertexIndex = state_.baseVertexIndex;
    drawOutput(draw);
    return S_OK;
}

// ---- Back buffer ------------------------------------------------------------------------------

HRESULT RenderDeviceCore::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, SurfaceHandle* surface) {
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO || !surface) return D3DERR_INVALIDCALL;
    // There is only the one back buffer, and it is always surface 0. backBufferOut_ marks it as
    // handed out until ReleaseSurface.
    backBufferOut_ = true;
    *surface = SurfaceHandle{0};
    return S_OK;
}

HRESULT RenderDeviceCore::LockRect(SurfaceHandle surface, D3DLOCKED_RECT* locked, uint32_t flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    *locked = D3DLOCKED_RECT{};
    // Only a read-only lock of a surface that has been handed out is accepted, and only one at a
    // time.
    if (surface.index != 0 || !backBufferOut_ || backBufferLocked_ || flags != D3DLOCK_READONLY) {
        return D3DERR_INVALIDCALL;
    }
    // backBuffer_ is refreshed just before each lock, so it holds the picture drawn up to that
    // point.
    readBackBuffer();
    backBufferLocked_ = true;
    locked->pitch = static_cast<int32_t>(width_ * 4);
    locked->bits = backBuffer_.data();
    return S_OK;
}

HRESULT RenderDeviceCore::UnlockRect(SurfaceHandle surface) {
    if (surface.index != 0 || !backBufferLocked_) return D3DERR_INVALIDCALL;
    backBufferLocked_ = false;
    return S_OK;
}

HRESULT RenderDeviceCore::ReleaseSurface(SurfaceHandle surface) {
    if (surface.index != 0 || !backBufferOut_) return D3DERR_INVALIDCALL;
    backBufferOut_ = false;
    // Releasing the surface also ends a lock that is still open.
    backBufferLocked_ = false;
    return S_OK;
}

// ---- Life ---------------------------------------------------------------------------------------

HRESULT RenderDeviceCore::Reset(uint32_t width, uint32_t height) {
    // Besides default-pool buffers and an open scene, a recording block or a back buffer that is
    // still handed out also blocks Reset.
    if (inScene_ || recording_ || backBufferOut_ || defaultPoolBufferCount() != 0) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
    width_ = width;
    height_ = height;
    state_ = startingDeviceState(width, height);
    // The back buffer copy is resized for the new size and zeroed, as in the constructor.
    backBuffer_.assign(static_cast<size_t>(width) * height * 4, 0);
    resetOutput();
    // The output is reset first, then given the whole starting state.
    applyWholeState();
    return S_OK;
}
