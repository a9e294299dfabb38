/*
 * Turns one font's printable ASCII glyphs into a texture and draws text as textured quads, either
 * on the screen in pixels or in the scene. prepareGlyphs rasterises and packs the glyphs once into
 * atlas_, buildGlyphTexture uploads it, and acquireDeviceResources makes the vertex buffer and
 * records the two state blocks; the draw methods return E_FAIL until all of these exist. Screen
 * text flows through startScreenDraw, writeScreenGlyphs or appendQuad, and flushGlyphs, which
 * share one locked vertex buffer. A batch keeps that buffer locked across calls and may switch to
 * a second texture in which whole one-line strings are composed once and reused.
 */
#include "platform/graphics/texture_font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/font_face.h"

namespace {

// Vertices of one scene glyph: position, normal, texture coordinate.
constexpr uint32_t sceneVertexCapacity = fontVertexBytes / sizeof(MeshVertex) / 6 * 6;
// Whole six-vertex quads that fit the buffer: the header gives 300 screen vertices, so 50 quads,
// and the 50th quad written triggers a draw in appendQuad.
constexpr uint32_t screenVertexCapacity = fontVertexBytes / sizeof(ScreenVertex) / 6 * 6;

// Every glyph(c) call below is guarded by this test, so the index into glyphs_ stays within 0 to
// 94.
bool printable(unsigned char c) { return c >= fontFirstGlyph && c < fontFirstGlyph + fontGlyphCount; }

}  // namespace

TextureFont::TextureFont(const char* family, int points, uint32_t flags) : points_(points), flags_(flags) {
    // strncpy leaves no terminator when the name fills the buffer; the next line adds one, so
    // longer names are cut to 63 bytes. A null family becomes the empty name.
    strncpy(family_, family ? family : "", fontNameCapacity - 1);
    family_[fontNameCapacity - 1] = 0;
}

TextureFont::~TextureFont() {
    // Device objects go first, while device_ is still set; the CPU-side copies are freed last, and
    // free of a null pointer does nothing.
    releaseDeviceResources();
    dropGlyphTexture();
    free(atlas_);
    free(stringPixels_);
    free(stringText_);
}

bool TextureFont::prepareGlyphs() {
    if (prepared_) return true;
    if (prepareFailed_) return false;
    // Set before any work so that every early return below leaves the font failed; a failed font
    // is never rasterised again.
    prepareFailed_ = true;
    FT_Face face = openFontFace(family_, flags_ & fontBold, flags_ & fontItalic);
    if (!face) return false;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pointsToPixels(points_))) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // FreeType metrics are 26.6 fixed point, and adding 63 before the shift rounds up: an ascender
    // of 1000 (15.625 px) gives 16. The descender is negative, hence the negation.
    ascender_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    lineHeight_ = ascender_ + static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    // Rasterise every glyph once to learn the sizes, place them in rows of a
    // square texture that grows until they fit, then copy the coverage.
    struct Bitmap {
        int width, rows;
        unsigned char* pixels;
    } bitmaps[fontGlyphCount] = {};
    bool ok = true;
    for (int i = 0; i < fontGlyphCount && ok; ++i) {
        // On failure the loop stops; bitmaps already copied are freed below, and the
        // zero-initialised rest free as null.
        if (FT_Load_Char(face, static_cast<FT_ULong>(fontFirstGlyph + i), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
            ok = false;
            break;
        }
        FT_GlyphSlot slot = face->glyph;
        FontGlyph& g = glyphs_[i];
        g.width = static_cast<int>(slot->bitmap.width);
        g.height = static_cast<int>(slot->bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // Adding 32 before the shift rounds the advance to the nearest pixel rather than up.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        bitmaps[i] = {g.width, g.height, nullptr};
        if (g.width > 0 && g.height > 0) {
            bitmaps[i].pixels = static_cast<unsigned char*>(malloc(static_cast<size_t>(g.width) * g.height));
            // Rows are copied one by one because the slot's pitch may differ from its width; each
            // copy is packed with no padding.
            for (int row = 0; row < g.height; ++row)
                memcpy(bitmaps[i].pixels + row * g.width, slot->bitmap.buffer + row * slot->bitmap.pitch, g.width);
        }
    }
    FT_Done_Face(face);
    if (ok) {
        // Shelf packing into a square starting at 64 and doubling: a 1-pixel border and gaps. At
        // side 64 with x at 50, a glyph 13 wide fits (50+13+1 = 64), while one 14 wide moves to a
        // new row at y + rowHeight + 1.
        uint32_t side = 64;
        for (;; side *= 2) {
            int x = 1, y = 1, rowHeight = 0;
            bool fits = true;
            for (int i = 0; i < fontGlyphCount; ++i) {
                FontGlyph& g = glyphs_[i];
                if (x + g.width + 1 > static_cast<int>(side)) {
                    x = 1;
                    y += rowHeight + 1;
                    rowHeight = 0;
                }
                g.atlasX = x;
                g.atlasY = y;
                x += g.width + 1;
                if (g.height > rowHeight) rowHeight = g.height;
                if (y + rowHeight + 1 > static_cast<int>(side)) fits = false;
            }
            // If the glyphs still do not fit at 2048, ok becomes false and no atlas is made.
            if (fits || side >= 2048) {
                ok = fits;
                break;
            }
        }
        if (ok) {
            atlasWidth_ = atlasHeight_ = side;
            free(atlas_);
            atlas_ = static_cast<uint32_t*>(calloc(static_cast<size_t>(side) * side, sizeof(uint32_t)));
            // Transparent white everywhere, so gaps and borders have zero alpha and fail the alpha
            // test, while glyph texels carry coverage only in alpha.
            for (uint32_t i = 0; i < side * side; ++i) atlas_[i] = 0x00FFFFFF;
            for (int i = 0; i < fontGlyphCount; ++i) {
                const FontGlyph& g = glyphs_[i];
                for (int row = 0; row < g.height; ++row)
                    for (int col = 0; col < g.width; ++col) {
                        uint32_t coverage = bitmaps[i].pixels[row * g.width + col];
                        // Coverage 200 gives 0xC8FFFFFF.
                        atlas_[(g.atlasY + row) * side + g.atlasX + col] = coverage << 24 | 0x00FFFFFF;
                    }
            }
        }
    }
    for (Bitmap& b : bitmaps) free(b.pixels);
    if (!ok) return false;
    prepared_ = true;
    prepareFailed_ = false;
    return true;
}

HRESULT TextureFont::buildGlyphTexture(RenderDevice* device) {
    // Dropping first releases the old textures on the device that made them, before device_ is set
    // to the new one.
    dropGlyphTexture();
    if (!device || !prepareGlyphs()) return E_FAIL;
    device_ = device;
    // atlas_ stays in memory, so building again on another device needs no rasterising.
    return device->CreateTexture(atlasWidth_, atlasHeight_, atlas_, &texture_);
}

void TextureFont::dropGlyphTexture() {
    endBatch();
    if (device_ && texture_.valid()) device_->ReleaseTexture(texture_);
    texture_ = TextureHandle{};
    if (device_ && stringTexture_.valid()) device_->ReleaseTexture(stringTexture_);
    stringTexture_ = TextureHandle{};
    stringTextureFailed_ = false;
    forgetStrings();
}

// Both blocks record this same list: drawStates_ is applied for drawing, while savedStates_ is
// re-captured before each draw so that it restores exactly these states. A failed recording leaves
// the token 0, which the draw methods treat as not ready.
void TextureFont::recordStates(uint32_t* token) {
    RenderDevice& d = *device_;
    d.BeginStateBlock();
    d.SetTexture(0, texture_);
    d.SetRenderState(D3DRS_ZENABLE, (flags_ & fontDepthTested) ? 1 : 0);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d.SetRenderState(D3DRS_ALPHAREF, 8);
    d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d.SetRenderState(D3DRS_STENCILENABLE, 0);
    d.SetRenderState(D3DRS_CLIPPING, 1);
    d.SetRenderState(D3DRS_EDGEANTIALIAS, 0);
    d.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d.SetRenderState(D3DRS_VERTEXBLEND, 0);
    d.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    d.SetRenderState(D3DRS_FOGENABLE, 0);
    d.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    // Texture times diffuse: white texels take the vertex colour, and alpha becomes coverage times
    // the colour's alpha, which is what the alpha test of 8 then compares.
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Point filtering by default; textFiltered switches stage 0 to linear for one draw, and the
    // next application of drawStates_ sets point again.
    d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    d.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Stage 1 is disabled so that only stage 0 contributes to the output.
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (d.EndStateBlock(token) != 0) *token = 0;
}

HRESULT TextureFont::acquireDeviceResources() {
    // Releasing first makes repeated calls harmless. device_ comes from buildGlyphTexture, and
    // recording after that puts texture_ into both blocks.
    releaseDeviceResources();
    if (!device_) return E_FAIL;
    HRESULT result = device_->CreateVertexBuffer(fontVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvfScreen,
                                                 D3DPOOL_DEFAULT, &vertices_);
    if (result != 0) return result;
    recordStates(&savedStates_);
    recordStates(&drawStates_);
    return 0;
}

void TextureFont::releaseDeviceResources() {
    // endBatch unlocks, draws and applies savedStates_, so it must run before the buffer and
    // blocks are freed.
    endBatch();
    if (device_) {
        if (vertices_.valid()) device_->ReleaseVertexBuffer(vertices_);
        if (savedStates_) device_->DeleteStateBlock(savedStates_);
        if (drawStates_) device_->DeleteStateBlock(drawStates_);
    }
    vertices_ = VertexBufferHandle{};
    // Zero tokens make every draw method return E_FAIL until resources are acquired again.
    savedStates_ = drawStates_ = 0;
}

HRESULT TextureFont::measureText(const char* text, TextSize* size) {
    if (!size) return E_FAIL;
    *size = TextSize{0, 0};
    if (!text || !prepareGlyphs()) return E_FAIL;
    int line = 0;
    // One line to start, plus one per line feed, including a trailing one. With lineHeight 20,
    // "ab\n" gives height 40 and width advance(a) + advance(b); skipped bytes add nothing.
    size->height = lineHeight_;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '\n') {
            line = 0;
            size->height += lineHeight_;
            continue;
        }
        if (!printable(*p)) continue;
        line += glyph(*p).advance;
        if (line > size->width) size->width = line;
    }
    return 0;
}

HRESULT TextureFont::flushGlyphs(uint32_t glyphs) {
    // Callers always arrive with the buffer locked, so it is unlocked even when there is nothing
    // to draw. Pending strings-texture rows are sent first, so the quads sample current texels.
    device_->Unlock(vertices_);
    if (glyphs == 0) return 0;
    sendStringRows();
    return device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, glyphs * 2);
}

HRESULT TextureFont::startScreenDraw(uint32_t flags, ScreenVertex** vertices) {
    // Capturing overwrites the block with the device's current values of the recorded states,
    // which the end of each draw applies back.
    device_->CaptureStateBlock(savedStates_);
    device_->ApplyStateBlock(drawStates_);
    device_->SetVertexShader(fvfScreen);
    device_->SetStreamSource(0, vertices_, sizeof(ScreenVertex));
    if (flags & textFiltered) {
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    void* memory = nullptr;
    const HRESULT result = device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD);
    if (result != 0) {
        // The states go back at once, and a null *vertices tells the caller that nothing is
        // locked.
        device_->ApplyStateBlock(savedStates_);
        *vertices = nullptr;
        return result;
    }
    *vertices = static_cast<ScreenVertex*>(memory);
    return 0;
}

HRESULT TextureFont::appendQuad(const ScreenVertex (&corners)[4], ScreenVertex** vertices, uint32_t& glyphs) {
    if (*vertices == nullptr) return E_FAIL;
    // Top-left, top-right, bottom-left twice, top-right, bottom-right.
    ScreenVertex* q = *vertices + glyphs * 6;
    q[0] = corners[0], q[1] = corners[1], q[2] = corners[2], q[3] = corners[2], q[4] = corners[1], q[5] = corners[3];
    // With 300 vertices, the 50th quad makes 300, which is not below 300, so the 50 quads are
    // drawn and the buffer is locked again with DISCARD; the count restarts at 0.
    if (++glyphs * 6 < screenVertexCapacity) return 0;
    const HRESULT result = flushGlyphs(glyphs);
    glyphs = 0;
    void* memory = nullptr;
    // A failed relock leaves *vertices null; callers stop writing, and their own restore of
    // savedStates_ still runs.
    if (device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD) != 0) {
        *vertices = nullptr;
        return E_FAIL;
    }
    *vertices = static_cast<ScreenVertex*>(memory);
    return result;
}

HRESULT TextureFont::writeScreenGlyphs(float x, float y, D3DCOLOR colour, const char* text, ScreenVertex** vertices,
                                       uint32_t& glyphs) {
    // Null means an earlier lock failed.
    if (*vertices == nullptr) return E_FAIL;
    HRESULT result = 0;
    // (x, y) is the top-left of the first line; a line feed returns to startX and moves down one
    // line height.
    const float startX = x;
    const float tw = static_cast<float>(atlasWidth_), th = static_cast<float>(atlasHeight_);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '\n') {
            x = startX;
            y += static_cast<float>(lineHeight_);
            continue;
        }
        if (!printable(*p)) continue;
        const FontGlyph& g = glyph(*p);
        if (g.width > 0 && g.height > 0) {
            // Whole pixels: glyph texels land exactly on screen pixels.
            const float x0 = x + g.left, y0 = y + ascender_ - g.top;
            const float x1 = x0 + g.width, y1 = y0 + g.height;
            const float u0 = g.atlasX / tw, v0 = g.atlasY / th;
            const float u1 = (g.atlasX + g.width) / tw, v1 = (g.atlasY + g.height) / th;
            const ScreenVertex corners[4] = {{x0, y0, 0, 1, colour, u0, v0}, {x1, y0, 0, 1, colour, u1, v0},
                                             {x0, y1, 0, 1, colour, u0, v1}, {x1, y1, 0, 1, colour, u1, v1}};
            const HRESULT drawn = appendQuad(corners, vertices, glyphs);
            if (drawn != 0) result = drawn;
            // A relock that failed inside appendQuad ends the text here.
            if (*vertices == nullptr) return E_FAIL;
        }
        // Glyphs without a bitmap, such as the space, only move the pen.
        x += static_cast<float>(g.advance);
    }
    return result;
}

// ---- The strings texture of a batch ----------------------------------------------------

void TextureFont::forgetStrings() {
    // Only the index and the counters are cleared, and the zeroed index marks every slot empty.
    // Old pixels stay; heldString clears each box before composing into it.
    stringCount_ = 0;
    std::memset(stringIndex_, 0, sizeof stringIndex_);
    stringTextUsed_ = 0;
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

bool TextureFont::makeStringTexture() {
    if (stringTexture_.valid()) return true;
    if (stringTextureFailed_) return false;  // tried once on this device: glyph by glyph from now on
    stringTextureFailed_ = true;
    const size_t texels = static_cast<size_t>(fontStringTextureWidth) * fontStringTextureHeight;
    // These buffers are kept across devices and allocated only once.
    if (!stringPixels_) stringPixels_ = static_cast<uint32_t*>(malloc(texels * sizeof(uint32_t)));
    if (!stringText_) stringText_ = static_cast<char*>(malloc(fontStringTextCapacity));
    if (!stringPixels_ || !stringText_) return false;
    // The whole image is uploaded at creation, so no rows start dirty.
    for (size_t i = 0; i < texels; ++i) stringPixels_[i] = 0x00FFFFFF;
    forgetStrings();
    dirtyTop_ = dirtyBottom_ = 0;
    if (device_->CreateTexture(fontStringTextureWidth, fontStringTextureHeight, stringPixels_, &stringTexture_) != 0)
        return false;
    stringTextureFailed_ = false;
    return true;
}

void TextureFont::sendStringRows() {
    // An empty band (bottom at or above top) sends nothing. Otherwise one full-width lock covers
    // every row written: strings on rows 0-12 and 30-45 give one upload of rows 0 to 45.
    if (dirtyBottom_ <= dirtyTop_ || !stringTexture_.valid()) return;
    const RECT rows{0, static_cast<int32_t>(dirtyTop_), static_cast<int32_t>(fontStringTextureWidth),
                    static_cast<int32_t>(dirtyBottom_)};
    D3DLOCKED_RECT locked;
    if (device_->LockRect(stringTexture_, &locked, &rows, 0) == 0) {
        std::memcpy(locked.bits, stringPixels_ + static_cast<size_t>(dirtyTop_) * fontStringTextureWidth,
                    static_cast<size_t>(dirtyBottom_ - dirtyTop_) * fontStringTextureWidth * sizeof(uint32_t));
        device_->UnlockRect(stringTexture_);
    }
    dirtyTop_ = dirtyBottom_ = 0;
}

const FontString* TextureFont::heldString(const char* text, size_t length) {
    // 32-bit FNV-1a over the bytes; the low bits pick a slot in the power-of-two index, and the
    // search probes linearly. A match needs equal hash, length and bytes.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    uint32_t at = hash & (fontStringIndexSize - 1);
    // The loop always reaches an empty slot because the count is kept below half the slots; that
    // slot, `at`, receives a new entry.
    for (; stringIndex_[at] != 0; at = (at + 1) & (fontStringIndexSize - 1)) {
        const FontString& s = strings_[stringIndex_[at] - 1];
        if (s.hash == hash && s.textLength == length && std::memcmp(stringText_ + s.textOffset, text, length) == 0)
            return &s;
    }
    // Its box: the union of its glyphs' boxes, from the pen and the line's top.
    int left = 0, top = 0, right = 0, bottom = 0, pen = 0;
    bool any = false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!printable(c)) continue;
        const FontGlyph& g = glyph(c);
        if (g.width > 0 && g.height > 0) {
            const int x0 = pen + g.left, y0 = ascender_ - g.top;
            if (!any || x0 < left) left = x0;
            if (!any || y0 < top) top = y0;
            if (!any || x0 + g.width > right) right = x0 + g.width;
            if (!any || y0 + g.height > bottom) bottom = y0 + g.height;
            any = true;
        }
        pen += g.advance;
    }
    const int width = right - left, height = bottom - top;
    // A string too large for the texture, including its 1-pixel gap, is never held, and the caller
    // draws it glyph by glyph.
    if (width + 1 > static_cast<int>(fontStringTextureWidth) || height + 1 > static_cast<int>(fontStringTextureHeight))
        return nullptr;
    // A place on the shelves; when none is left, or the store is full, the
    // texture starts over (what earlier draws sampled is theirs already).
    if (shelfX_ + width + 1 > static_cast<int>(fontStringTextureWidth)) {
        shelfX_ = 0;
        shelfY_ += shelfHeight_;
        shelfHeight_ = 0;
    }
    // Start over when there is no vertical room, when 1024 strings are held, when the 32768-byte
    // text store would overflow, or when the index is half full.
    if (shelfY_ + height + 1 > static_cast<int>(fontStringTextureHeight) || stringCount_ == fontStringCapacity ||
        stringTextUsed_ + length > fontStringTextCapacity || stringCount_ * 2 >= fontStringIndexSize) {
        if (batching_ && batchVertices_ != nullptr && batchGlyphs_ > 0) {
            // The written quads still sample the old strings: draw them first.
            flushGlyphs(batchGlyphs_);
            batchGlyphs_ = 0;
            void* memory = nullptr;
            batchVertices_ = device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD) == 0
                                 ? static_cast<ScreenVertex*>(memory)
                                 : nullptr;
        }
        forgetStrings();
        // The index is empty again, so the probe restarts at the home slot.
        at = hash & (fontStringIndexSize - 1);
    }
    FontString& s = strings_[stringCount_];
    s = FontString{hash, static_cast<uint32_t>(stringTextUsed_), static_cast<uint32_t>(length), shelfX_, shelfY_,
                   any ? width : 0, any ? height : 0, left, top};
    std::memcpy(stringText_ + stringTextUsed_, text, length);
    stringTextUsed_ += length;
    // Stores the count plus one, so 0 still means an empty slot; at most 1024 fits an int16_t.
    stringIndex_[at] = static_cast<int16_t>(++stringCount_);
    // Strings with no visible pixels take an entry but no texture space.
    if (!any) return &s;
    // Clear its box (an earlier use of the place may be there), then take
    // the largest coverage of the glyphs over each texel.
    for (int row = 0; row < height; ++row) {
        uint32_t* line = stringPixels_ + static_cast<size_t>(s.y + row) * fontStringTextureWidth + s.x;
        for (int col = 0; col < width; ++col) line[col] = 0x00FFFFFF;
    }
    pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!printable(c)) continue;
        const FontGlyph& g = glyph(c);
        for (int row = 0; row < g.height; ++row) {
            const uint32_t* from = atlas_ + static_cast<size_t>(g.atlasY + row) * atlasWidth_ + g.atlasX;
            // The row inside the box is the glyph's offset below the line top (ascender_ - g.top)
            // minus the box's own top.
            uint32_t* to = stringPixels_ + static_cast<size_t>(s.y + ascender_ - g.top - top + row) *
                                               fontStringTextureWidth +
                           (s.x + pen + g.left - left);
            for (int col = 0; col < g.width; ++col)
                if (from[col] > to[col]) to[col] = from[col];  // white either way: the larger coverage
        }
        pen += g.advance;
    }
    // Leaves a 1-pixel gap to the right of and below each box.
    shelfX_ += width + 1;
    if (height + 1 > shelfHeight_) shelfHeight_ = height + 1;
    // An empty dirty band begins at this box; otherwise the band widens to include it.
    if (dirtyBottom_ <= dirtyTop_) {
        dirtyTop_ = static_cast<uint32_t>(s.y);
        dirtyBottom_ = static_cast<uint32_t>(s.y + height);
    } else {
        if (static_cast<uint32_t>(s.y) < dirtyTop_) dirtyTop_ = static_cast<uint32_t>(s.y);
        if (static_cast<uint32_t>(s.y + height) > dirtyBottom_) dirtyBottom_ = static_cast<uint32_t>(s.y + height);
    }
    return &s;
}

HRESULT TextureFont::useBatchTexture(TextureHandle texture) {
    if (batchTexture_ == texture) return 0;
    HRESULT result = 0;
    // One draw samples one texture, so quads already written are drawn before the switch and the
    // buffer is relocked with DISCARD; a failed lock leaves batchVertices_ null.
    if (batchGlyphs_ > 0 && batchVertices_ != nullptr) {
        result = flushGlyphs(batchGlyphs_);
        batchGlyphs_ = 0;
        void* memory = nullptr;
        batchVertices_ = device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD) == 0
                             ? static_cast<ScreenVertex*>(memory)
                             : nullptr;
    }
    device_->SetTexture(0, texture);
    batchTexture_ = texture;
    return result;
}

HRESULT TextureFont::drawScreenText(float x, float y, D3DCOLOR colour, const char* text, uint32_t flags) {
    if (!device_ || !vertices_.valid() || !texture_.valid() || !drawStates_ || !savedStates_ || !text) return E_FAIL;
    if (batching_) {
        // Only flags 0 stay batched; any other flag ends the batch, restoring states, and this
        // text is then drawn alone.
        if (flags == 0) return addBatchedText(x, y, colour, text);
        endBatch();
    }
    ScreenVertex* v = nullptr;
    HRESULT result = startScreenDraw(flags, &v);
    if (result != 0) return result;
    uint32_t count = 0;
    result = writeScreenGlyphs(x, y, colour, text, &v, count);
    // A null v means a relock failed and nothing is locked, so nothing is unlocked or drawn.
    if (v != nullptr) {
        const HRESULT last = flushGlyphs(count);
        if (last != 0) result = last;
    }
    device_->ApplyStateBlock(savedStates_);
    return result;
}

HRESULT TextureFont::addBatchedText(float x, float y, D3DCOLOR colour, const char* text) {
    const size_t length = strlen(text);
    // Both coordinates must be integers smaller than 2^24 in magnitude.
    const bool wholePixels = x == static_cast<float>(static_cast<int>(x)) && y == static_cast<float>(static_cast<int>(y)) &&
                             std::fabs(x) < 16777216.0f && std::fabs(y) < 16777216.0f;
    // makeStringTexture is called only for one-line strings at whole pixels; other strings never
    // create the strings texture.
    const FontString* held = wholePixels && memchr(text, '\n', length) == nullptr && makeStringTexture()
                                 ? heldString(text, length)
                                 : nullptr;
    if (held == nullptr) {
        // Glyph-by-glyph fallback from the atlas, switching back to the glyph texture if the last
        // quads used the strings texture.
        HRESULT result = useBatchTexture(texture_);
        const HRESULT drawn = writeScreenGlyphs(x, y, colour, text, &batchVertices_, batchGlyphs_);
        return drawn != 0 ? drawn : result;
    }
    if (held->width == 0) return 0;  // blanks only
    const HRESULT result = useBatchTexture(stringTexture_);
    const float tw = static_cast<float>(fontStringTextureWidth), th = static_cast<float>(fontStringTextureHeight);
    // The box offset from the pen at the line's top gives the quad, one texel per pixel: a box at
    // x 100 and 30 wide spans u from 100/1024 to 130/1024.
    const float x0 = x + held->left, y0 = y + held->top;
    const float x1 = x0 + held->width, y1 = y0 + held->height;
    const float u0 = held->x / tw, v0 = held->y / th;
    const float u1 = (held->x + held->width) / tw, v1 = (held->y + held->height) / th;
    const ScreenVertex corners[4] = {{x0, y0, 0, 1, colour, u0, v0}, {x1, y0, 0, 1, colour, u1, v0},
                                     {x0, y1, 0, 1, colour, u0, v1}, {x1, y1, 0, 1, colour, u1, v1}};
    const HRESULT drawn = appendQuad(corners, &batchVertices_, batchGlyphs_);
    return drawn != 0 ? drawn : result;
}

HRESULT TextureFont::beginBatch() {
    if (batching_) return 0;
    if (!device_ || !vertices_.valid() || !texture_.valid() || !drawStates_ || !savedStates_) return E_FAIL;
    // Flags 0 means point filtering, since filtered text never joins a batch.
    const HRESULT result = startScreenDraw(0, &batchVertices_);
    if (result != 0) return result;
    batchGlyphs_ = 0;
    batchTexture_ = texture_;  // the font's states bind its glyphs
    batching_ = true;
    return 0;
}

HRESULT TextureFont::endBatch() {
    if (!batching_) return 0;
    // Cleared first, so a second call returns at once.
    batching_ = false;
    // A null pointer means a relock failed and nothing is locked to flush.
    HRESULT result = batchVertices_ != nullptr ? flushGlyphs(batchGlyphs_) : E_FAIL;
    batchVertices_ = nullptr;
    batchGlyphs_ = 0;
    device_->ApplyStateBlock(savedStates_);
    return result;
}

HRESULT TextureFont::drawSceneText(const char* text, uint32_t flags) {
    if (!device_ || !vertices_.valid() || !texture_.valid() || !drawStates_ || !savedStates_ || !text) return E_FAIL;
    const float unit = 0.1f;  // per glyph pixel
    float x = 0, y = 0;
    // Centring shifts the block by half its size: 200 px wide gives x = -10 units.
    if (flags & textCentred) {
        TextSize size;
        measureText(text, &size);
        x = -size.width * unit / 2;
        y = -size.height * unit / 2;
    }
    // y is the bottom of the current line; lines go down from the first.
    TextSize size;
    measureText(text, &size);
    // y starts at the bottom of the first line: three lines of 20 px give 4, 2 and 0 units, so the
    // last line's bottom sits at 0, or at minus half the height when centred.
    y += (size.height - lineHeight_) * unit;
    const float startX = x;
    device_->CaptureStateBlock(savedStates_);
    device_->ApplyStateBlock(drawStates_);
    device_->SetVertexShader(fvfMesh);
    device_->SetStreamSource(0, vertices_, sizeof(MeshVertex));
    if (flags & textFiltered) {
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    const float tw = static_cast<float>(atlasWidth_), th = static_cast<float>(atlasHeight_);
    void* memory = nullptr;
    HRESULT result = device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD);
    if (result != 0) {
        device_->ApplyStateBlock(savedStates_);
        return result;
    }
    MeshVertex* v = static_cast<MeshVertex*>(memory);
    uint32_t count = 0;
    // The baseline sits descent pixels above the line's bottom; y1 is the glyph's top in scene
    // space, where y runs up.
    const float descent = static_cast<float>(lineHeight_ - ascender_);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '\n') {
            x = startX;
            y -= lineHeight_ * unit;
            continue;
        }
        if (!printable(*p)) continue;
        const FontGlyph& g = glyph(*p);
        if (g.width > 0 && g.height > 0) {
            const float x0 = x + g.left * unit, x1 = x0 + g.width * unit;
            const float y1 = y + (descent + g.top) * unit, y0 = y1 - g.height * unit;
            const float u0 = g.atlasX / tw, v0 = g.atlasY / th;
            const float u1 = (g.atlasX + g.width) / tw, v1 = (g.atlasY + g.height) / th;
            // Top corners use y1 and v0 because scene y runs up while texture v runs down; every
            // normal is (0, 0, -1).
            const MeshVertex tl{x0, y1, 0, 0, 0, -1, u0, v0}, tr{x1, y1, 0, 0, 0, -1, u1, v0};
            const MeshVertex bl{x0, y0, 0, 0, 0, -1, u0, v1}, br{x1, y0, 0, 0, 0, -1, u1, v1};
            MeshVertex* q = v + count * 6;
            q[0] = tl, q[1] = tr, q[2] = bl, q[3] = bl, q[4] = tr, q[5] = br;
            // Here the buffer is drawn exactly when it is full, then locked again with DISCARD.
            if (++count * 6 == sceneVertexCapacity) {
                result = flushGlyphs(count);
                count = 0;
                if (device_->Lock(vertices_, 0, 0, &memory, D3DLOCK_DISCARD) != 0) {
                    device_->ApplyStateBlock(savedStates_);
                    return E_FAIL;
                }
                v = static_cast<MeshVertex*>(memory);
            }
        }
        x += g.advance * unit;
    }
    // flushGlyphs unlocks even when count is 0, matching the lock taken above.
    HRESULT last = flushGlyphs(count);
    if (last != 0) result = last;
    device_->ApplyStateBlock(savedStates_);
    return result;
}
