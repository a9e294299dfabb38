/*
 * Draws textured, alpha-blended quads in screen pixels through the device's state blocks. create
 * makes a four-vertex dynamic default-pool buffer and records two blocks holding the same states;
 * Begin captures the caller's values into one and applies the other, and End applies the saved one
 * to restore them. Draw must come between Begin and End: it rewrites the quad's corners and draws
 * them as a two-triangle fan. Because the buffer is in the default pool, a device reset fails
 * until release frees it.
 */
#include "platform/graphics/sprite.h"

#include <cmath>

namespace {

// Everything the sprite draws with; recorded into both of its blocks.
void setSpriteStates(RenderDevice& device, VertexBufferHandle quad) {
    // Recording the same list into both blocks gives savedStates_ the same set of states as
    // drawStates_, so capturing it saves exactly what applying drawStates_ will overwrite.
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device.SetRenderState(D3DRS_ZENABLE, 0);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The block records "no texture" for stage 0; Draw binds the real texture on each call.
    device.SetTexture(0, TextureHandle{});
    device.SetVertexShader(fvfScreen);
    device.SetStreamSource(0, quad, sizeof(ScreenVertex));
}

// token receives the new block only when both the begin and the end of recording succeed.
bool recordBlock(RenderDevice& device, VertexBufferHandle quad, uint32_t& token) {
    if (device.BeginStateBlock() != 0) return false;
    setSpriteStates(device, quad);
    return device.EndStateBlock(&token) == 0;
}

}  // namespace

HRESULT Sprite::create(RenderDevice* device) {
    // Releasing first lets create be called again without leaving the earlier buffer and blocks
    // behind.
    release();
    if (!device) return E_FAIL;
    // 4 vertices of 28 bytes each gives a 112-byte buffer.
    HRESULT result = device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                fvfScreen, D3DPOOL_DEFAULT, &quad_);
    if (result != 0) return result;
    // device_ is set before recording, so a failed recording's release() also frees the buffer and
    // any block already made.
    device_ = device;
    if (!recordBlock(*device, quad_, drawStates_) || !recordBlock(*device, quad_, savedStates_)) {
        release();
        return E_FAIL;
    }
    return 0;
}

void Sprite::release() {
    if (device_) {
        if (begun_) End();
        if (quad_.valid()) device_->ReleaseVertexBuffer(quad_);
        // A token of 0 is taken as "no block".
        if (drawStates_) device_->DeleteStateBlock(drawStates_);
        if (savedStates_) device_->DeleteStateBlock(savedStates_);
    }
    device_ = nullptr;
    quad_ = VertexBufferHandle{};
    drawStates_ = savedStates_ = 0;
    begun_ = false;
}

HRESULT Sprite::Begin() {
    if (!device_ || begun_) return E_FAIL;
    // Capture must come before apply, or the sprite's own states would be saved in place of the
    // caller's; both results are ignored.
    device_->CaptureStateBlock(savedStates_);
    device_->ApplyStateBlock(drawStates_);
    begun_ = true;
    return 0;
}

HRESULT Sprite::End() {
    if (!device_ || !begun_) return E_FAIL;
    device_->ApplyStateBlock(savedStates_);
    begun_ = false;
    return 0;
}

HRESULT Sprite::Draw(const ImageTexture& texture, const SpriteRect* source, const SpriteVector* scaling,
                     const SpriteVector* rotationCenter, float rotation, const SpriteVector* translation,
                     D3DCOLOR colour) {
    // A zero width or height is rejected because it would divide by zero in the texture
    // coordinates below.
    if (!device_ || !begun_ || !texture.handle.valid() || texture.width == 0 || texture.height == 0) return E_FAIL;
    // Without a source rectangle the whole texture is drawn.
    SpriteRect rect = source ? *source : SpriteRect{0, 0, static_cast<int32_t>(texture.width),
                                                    static_cast<int32_t>(texture.height)};
    const float sx = scaling ? scaling->x : 1.0f, sy = scaling ? scaling->y : 1.0f;
    const float cx = rotationCenter ? rotationCenter->x : 0.0f, cy = rotationCenter ? rotationCenter->y : 0.0f;
    const float tx = translation ? translation->x : 0.0f, ty = translation ? translation->y : 0.0f;
    // With rotation pi/2, c = 0 and s = 1: the corner (w, 0) about centre (0, 0) goes to (0, w),
    // straight below, which turns clockwise on a y-down screen.
    const float c = std::cos(rotation), s = std::sin(rotation);
    const float w = static_cast<float>(rect.right - rect.left), h = static_cast<float>(rect.bottom - rect.top);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // A source left edge of 16 in a 64-texel-wide texture gives u0 = 16 / 64 = 0.25.
    const float u0 = static_cast<float>(rect.left) / texture.width, v0 = static_cast<float>(rect.top) / texture.height;
    const float u1 = static_cast<float>(rect.right) / texture.width, v1 = static_cast<float>(rect.bottom) / texture.height;
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    void* memory = nullptr;
    HRESULT result = device_->Lock(quad_, 0, 0, &memory, D3DLOCK_DISCARD);
    if (result != 0) return result;
    ScreenVertex* v = static_cast<ScreenVertex*>(memory);
    for (int i = 0; i < 4; ++i) {
        // Scale about the top-left, turn about the centre (y down: clockwise),
        // move. Screen pixel (i, j) covers [i, i + 1] x [j, j + 1], so an
        // unscaled image at a whole-pixel place maps texel to pixel.
        const float x = corners[i][0] * sx - cx, y = corners[i][1] * sy - cy;
        v[i].x = x * c - y * s + cx + tx;
        v[i].y = x * s + y * c + cy + ty;
        v[i].z = 0.0f;
        // rhw 1 with fvfScreen marks the corners as already in screen pixels; depth testing is off
        // in the sprite's block.
        v[i].rhw = 1.0f;
        v[i].color = colour;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
    device_->Unlock(quad_);
    // Binding again on every draw keeps the quad in place even if the caller changed the stream or
    // format since Begin.
    device_->SetStreamSource(0, quad_, sizeof(ScreenVertex));
    device_->SetVertexShader(fvfScreen);
    device_->SetTexture(0, texture.handle);
    // The corners run top-left, top-right, bottom-right, bottom-left, so the fan's two triangles
    // are (0, 1, 2) and (0, 2, 3).
    return device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}
