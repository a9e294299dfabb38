/*
 * Draws UTF-8 strings with a monospaced face by rasterising each new character into a cell of a
 * CPU-side atlas, uploading that atlas as a texture and drawing two textured triangles per
 * character. create opens and sizes the face, allocates the atlas, then calls OnResetDevice, which
 * makes the vertex buffer, the texture and two state blocks. DrawTextA first passes every
 * character through findOrAdd so the atlas holds them all. When anything was added, it remakes the
 * texture and records both blocks again, then saves the caller's states, draws in batches and
 * restores them. release undoes everything, and create begins by calling it.
 */
#include "platform/graphics/wide_text_font.h"

#include <cstdlib>
#include <cstring>

#include "platform/graphics/font_face.h"

uint32_t nextUtf8(const unsigned char*& p) {
    const unsigned char c = *p;
    // The lead byte's high bits pick the length: below 0x80 is one byte, 110xxxxx two, 1110xxxx
    // three, 11110xxx four; any other lead, including a stray continuation byte, gives 0.
    int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 1) {
        ++p;
        return c;
    }
    if (length == 0) {
        ++p;
        return 0xFFFD;
    }
    // 0x7F >> length keeps only the lead's payload bits: the mask is 0x1F for length 2, 0x0F for 3
    // and 0x07 for 4.
    uint32_t value = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // A byte that is not 10xxxxxx, the terminating zero included, ends the sequence early;
        // only the lead is consumed, so the next call starts at that byte.
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return 0xFFFD;
        }
        value = value << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example C0 80 decodes to 0, which is below least[2] = 0x80, so it is refused as
    // overlong.
    if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        ++p;
        return 0xFFFD;
    }
    // Only a complete, valid sequence moves p past all of its bytes.
    p += length;
    return value;
}

WideTextFont::~WideTextFont() { release(); }

HRESULT WideTextFont::create(RenderDevice* device) {
    // Starting from nothing means a second create does not leave the previous face, atlas or
    // device objects behind.
    release();
    if (!device) return E_FAIL;
    FT_Face face = openFontFace("Liberation Mono", true, false);
    if (!face) return E_FAIL;
    // A cell-type request for wideFontLineHeight pixels, given in 26.6 fixed point (12 * 64).
    FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_CELL, 0, wideFontLineHeight * 64, 0, 0};
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Face(face);
        return E_FAIL;
    }
    face_ = face;
    device_ = device;
    // Size metrics are 26.6 fixed point. The ascender rounds up to whole pixels and the advance
    // rounds to nearest, so a max_advance of 461 gives (461 + 32) >> 6 = 7.
    ascender_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    advance_ = static_cast<int>((face->size->metrics.max_advance + 32) >> 6);
    cellWidth_ = advance_ + 4;  // room for glyphs that reach past their cell
    cellHeight_ = wideFontLineHeight + 4;
    // With an advance of 7, cells are 11 by 16 pixels. The 256-pixel atlas then holds 23 columns
    // by 16 rows, which is 368 cells and under the 512-entry cache.
    columns_ = static_cast<int>(wideFontAtlasSide) / cellWidth_;
    cellCapacity_ = columns_ * (static_cast<int>(wideFontAtlasSide) / cellHeight_);
    if (cellCapacity_ > wideFontCacheCapacity) cellCapacity_ = wideFontCacheCapacity;
    atlas_ = static_cast<uint32_t*>(malloc(wideFontAtlasSide * wideFontAtlasSide * sizeof(uint32_t)));
    if (!atlas_) {
        release();
        return E_FAIL;
    }
    // Every texel starts as white with zero alpha, so any part of a cell that no glyph covers
    // draws transparent.
    for (uint32_t i = 0; i < wideFontAtlasSide * wideFontAtlasSide; ++i) atlas_[i] = 0x00FFFFFF;
    // The device objects are made here, so create also fails when the vertex buffer or the texture
    // cannot be made.
    return OnResetDevice();
}

void WideTextFont::release() {
    // OnLostDevice has to run while device_ is still set, or the vertex buffer and state blocks
    // would not be handed back to the device.
    OnLostDevice();
    if (device_ && texture_.valid()) device_->ReleaseTexture(texture_);
    texture_ = TextureHandle{};
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    face_ = nullptr;
    free(atlas_);
    atlas_ = nullptr;
    cached_ = cellsUsed_ = 0;
    device_ = nullptr;
}

// Records into *token a block for blended, untested, point-sampled drawing of pre-transformed
// quads from vertices_. A failed recording leaves the token 0, which DrawTextA treats as not
// ready.
void WideTextFont::recordStates(uint32_t* token) {
    RenderDevice& d = *device_;
    d.BeginStateBlock();
    d.SetTexture(0, texture_);
    d.SetRenderState(D3DRS_ZENABLE, 0);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRS_FOGENABLE, 0);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Quads are drawn at exactly the cell's size in pixels over the same number of texels, so
    // point sampling keeps glyph edges sharp.
    d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.SetVertexShader(fvfScreen);
    d.SetStreamSource(0, vertices_, sizeof(ScreenVertex));
    if (d.EndStateBlock(token) != 0) *token = 0;
}

// Frees only the device-pool objects, the vertex buffer and both blocks; the texture and the atlas
// stay. It returns 0 even when there is no device.
HRESULT WideTextFont::OnLostDevice() {
    if (device_) {
        if (vertices_.valid()) device_->ReleaseVertexBuffer(vertices_);
        if (savedStates_) device_->DeleteStateBlock(savedStates_);
        if (drawStates_) device_->DeleteStateBlock(drawStates_);
    }
    vertices_ = VertexBufferHandle{};
    savedStates_ = drawStates_ = 0;
    return 0;
}

HRESULT WideTextFont::OnResetDevice() {
    if (!device_) return E_FAIL;
    OnLostDevice();
    HRESULT result = device_->CreateVertexBuffer(wideFontVertexCapacity * sizeof(ScreenVertex),
                                                 D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvfScreen, D3DPOOL_DEFAULT,
                                                 &vertices_);
    if (result != 0) return result;
    // The texture outlives a lost device, so here it is only made when missing.
    if (!texture_.valid() && device_->CreateTexture(wideFontAtlasSide, wideFontAtlasSide, atlas_, &texture_) != 0)
        return E_FAIL;
    // Both blocks record the same states. Before each draw, savedStates_ is overwritten with the
    // caller's current values and afterwards applied to restore them; drawStates_ keeps the values
    // set here.
    recordStates(&savedStates_);
    recordStates(&drawStates_);
    return 0;
}

// Returns a character's atlas cell, -1 when the face has no glyph for it, or -2 when the cells or
// the cache are used up. The -1 result is cached too, so the lookup is not repeated. The search is
// linear, and changed is set only when a cell was filled.
int WideTextFont::findOrAdd(uint32_t codepoint, bool& changed) {
    for (int i = 0; i < cached_; ++i)
        if (cache_[i].codepoint == codepoint) return cache_[i].cell;
    FT_Face face = static_cast<FT_Face>(face_);
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    int cell = -1;
    if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
        // A full cache is reported only for a character not yet cached, and it is checked before
        // anything is written to the atlas.
        if (cellsUsed_ >= cellCapacity_ || cached_ >= wideFontCacheCapacity) return -2;  // full
        cell = cellsUsed_++;
        // Cells fill row by row: with 23 columns, cell 25 sits in column 2 of row 1.
        const int cx = (cell % columns_) * cellWidth_, cy = (cell / columns_) * cellHeight_;
        // Clearing the whole cell matters once the cache has started over and cells are reused.
        for (int y = 0; y < cellHeight_; ++y)
            for (int x = 0; x < cellWidth_; ++x) atlas_[(cy + y) * wideFontAtlasSide + cx + x] = 0x00FFFFFF;
        // The cell's origin is two pixels in from its left and top; the
        // baseline sits the ascender below that.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
            // bitmap_top is the glyph's height above the baseline: with an ascender of 10 and a
            // bitmap_top of 9, bitmap row 0 lands on cell row 3.
            const int y = 2 + ascender_ - face->glyph->bitmap_top + row;
            // Pixels outside the cell are dropped, so a wide glyph cannot spill into its
            // neighbour.
            if (y < 0 || y >= cellHeight_) continue;
            for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                const int x = 2 + face->glyph->bitmap_left + col;
                if (x < 0 || x >= cellWidth_) continue;
                uint32_t coverage = bitmap.buffer[row * bitmap.pitch + col];
                // Coverage becomes alpha over white, so the texture stage's MODULATE tints the
                // glyph with the vertex colour.
                atlas_[(cy + y) * wideFontAtlasSide + cx + x] = coverage << 24 | 0x00FFFFFF;
            }
        }
        changed = true;
    } else if (cached_ >= wideFontCacheCapacity) {
        return -2;
    }
    cache_[cached_++] = Cached{codepoint, cell};
    return cell;
}

bool WideTextFont::hasGlyph(uint32_t codepoint) {
    return face_ && FT_Get_Char_Index(static_cast<FT_Face>(face_), codepoint) != 0;
}

// format is ignored, and so is everything of rect but left and top. Returns 0 when any device
// object, the text or the rectangle is missing.
int WideTextFont::DrawTextA(const char* text, int count, const WideTextRect* rect, uint32_t, D3DCOLOR colour) {
    if (!device_ || !vertices_.valid() || !drawStates_ || !savedStates_ || !text || !rect) return 0;
    const size_t length = count < 0 ? strlen(text) : static_cast<size_t>(count);
    // First make sure every glyph of the string is in the texture.
    bool changed = false;
    // There are at most two passes. If the first fills the cache, the cache is emptied and the
    // string tried once more. If that pass fills it too, the characters left over get -2 when
    // drawn and are skipped.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool full = false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        const unsigned char* end = p + length;
        while (p < end && *p) {
            uint32_t c = nextUtf8(p);
            if (c == '\n') continue;
            if (findOrAdd(c, changed) == -2) {
                full = true;
                break;
            }
        }
        if (!full) break;
        // Only the counts are reset: old pixels stay until findOrAdd clears each reused cell.
        // changed forces the texture to be uploaded again.
        cached_ = cellsUsed_ = 0;  // start the cache over with this string
        changed = true;
    }
    // The texture is remade from the whole atlas, and the blocks that refer to the old texture are
    // recorded anew.
    if (changed) {
        if (texture_.valid()) device_->ReleaseTexture(texture_);
        texture_ = TextureHandle{};
        if (device_->CreateTexture(wideFontAtlasSide, wideFontAtlasSide, atlas_, &texture_) != 0) return 0;
        // The blocks hold the texture: record them again.
        if (savedStates_) device_->DeleteStateBlock(savedStates_);
        if (drawStates_) device_->DeleteStateBlock(drawStates_);
        recordStates(&savedStates_);
        recordStates(&drawStates_);
    }
    // The caller's values of the recorded states are saved before drawStates_ changes them.
    device_->CaptureStateBlock(savedStates_);
    device_->ApplyStateBlock(drawStates_);
    float x = static_cast<float>(rect->left), y = static_cast<float>(rect->top);
    const float side = static_cast<float>(wideFontAtlasSide);
    int lines = 1;
    void* memory = nullptr;
    uint32_t used = 0;
    ScreenVertex* v = nullptr;
    // DISCARD gives fresh memory, so a batch the device may still be reading is left alone.
    bool ok = device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD) == 0;
    v = static_cast<ScreenVertex*>(memory);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (ok && p < end && *p) {
        uint32_t c = nextUtf8(p);
        if (c == '\n') {
            x = static_cast<float>(rect->left);
            y += wideFontLineHeight;
            ++lines;
            continue;
        }
        bool unused = false;
        // changed is thrown away here because the texture already matches the atlas. A character
        // left out after the retry gets -1 or -2 and draws nothing, but the pen still moves.
        const int cell = findOrAdd(c, unused);
        if (cell >= 0) {
            const int cx = (cell % columns_) * cellWidth_, cy = (cell / columns_) * cellHeight_;
            // The quad starts two pixels up and left to cancel the cell's margin: a pen at (100,
            // 40) gives a quad from (98, 38) to (98 + cellWidth_, 38 + cellHeight_).
            const float x0 = x - 2, y0 = y - 2;
            const float x1 = x0 + cellWidth_, y1 = y0 + cellHeight_;
            const float u0 = cx / side, v0 = cy / side, u1 = (cx + cellWidth_) / side, v1 = (cy + cellHeight_) / side;
            ScreenVertex* q = v + used;
            // Two triangles, top-left/top-right/bottom-left and
            // bottom-left/top-right/bottom-right, at depth 0 with rhw 1, since the coordinates are
            // already in screen pixels.
            q[0] = {x0, y0, 0, 1, colour, u0, v0};
            q[1] = {x1, y0, 0, 1, colour, u1, v0};
            q[2] = {x0, y1, 0, 1, colour, u0, v1};
            q[3] = q[2];
            q[4] = q[1];
            q[5] = {x1, y1, 0, 1, colour, u1, v1};
            used += 6;
            // With 300 vertices a batch holds 50 quads: after the 50th, used is 300 and 306 would
            // not fit, so 100 triangles are drawn and the buffer is locked afresh.
            if (used + 6 > wideFontVertexCapacity) {
                device_->Unlock(vertices_);
                device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, used / 3);
                used = 0;
                ok = device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD) == 0;
                v = static_cast<ScreenVertex*>(memory);
            }
        }
        x += static_cast<float>(advance_);
    }
    if (ok) {
        device_->Unlock(vertices_);
        if (used) device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, used / 3);
    }
    device_->ApplyStateBlock(savedStates_);
    // The height counts lines only, whatever rect->bottom is: "a\nb" gives 2 * 12 = 24.
    return ok ? lines * wideFontLineHeight : 0;
}
