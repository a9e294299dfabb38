#pragma once
// TextureFont writes the game's own text: the printable ASCII glyphs of one
// font at one size, rasterised once by FreeType into a texture (white, the
// coverage in alpha) and drawn as one quad per glyph, on the screen in
// pixels or in the scene at 0.1 unit per glyph pixel in the x-y plane.
//
// Its two state blocks make text alpha-tested (coverage 8 of 255 or more)
// and unblended, so a glyph's pixels take exactly the text colour; depth
// testing follows the font's depth-tested flag. Drawing captures the states
// the blocks hold, applies the font's own, draws, and puts the captured ones
// back.
//
// Bytes outside 32-126 have no glyph: they are skipped, never used as an
// index. A line feed starts a new line.

#include <cstdint>

#include "platform/graphics/render_device.h"

inline constexpr uint32_t fontBold = 1;
inline constexpr uint32_t fontItalic = 2;
inline constexpr uint32_t fontDepthTested = 4;

// Flags of drawSceneText (and of drawScreenText, which knows only filtered).
inline constexpr uint32_t textCentred = 1;
inline constexpr uint32_t textFiltered = 4;

inline constexpr int fontFirstGlyph = 32;
inline constexpr int fontGlyphCount = 95;         // 32 to 126
inline constexpr uint32_t fontVertexBytes = 8400;  // 300 screen vertices
inline constexpr size_t fontNameCapacity = 64;

// The strings texture of a batch (see beginBatch) and what it holds.
inline constexpr uint32_t fontStringTextureWidth = 1024;
inline constexpr uint32_t fontStringTextureHeight = 512;
inline constexpr int fontStringCapacity = 1024;        // strings held at once
inline constexpr size_t fontStringTextCapacity = 32768;  // their bytes
inline constexpr int fontStringIndexSize = 2048;        // hash slots, a power of two

// One string put together in the strings texture.
struct FontString {
    uint32_t hash;
    uint32_t textOffset;  // in the strings' text store
    uint32_t textLength;
    int x, y;             // its box's top-left in the strings texture
    int width, height;    // its box, pixels (0: nothing visible)
    int left, top;        // the box's offset from the pen position: right, and down from the line's top
};

struct FontGlyph {
    int atlasX, atlasY;   // top-left of its bitmap in the texture
    int width, height;    // bitmap size in pixels
    int left, top;        // bitmap offset from the pen: right, and up from the baseline
    int advance;          // pen step in pixels
};

struct TextSize {
    int width;   // the widest line's pen advance, pixels
    int height;  // lines times the line height, pixels
};

class TextureFont {
public:
    TextureFont(const char* family, int points, uint32_t flags);
    ~TextureFont();
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    // Rasterises the glyphs (once) and makes the texture on the device.
    HRESULT buildGlyphTexture(RenderDevice* device);
    // The vertex buffer and the two state blocks.
    HRESULT acquireDeviceResources();
    void releaseDeviceResources();
    void dropGlyphTexture();

    HRESULT drawScreenText(float x, float y, D3DCOLOR colour, const char* text, uint32_t flags = 0);
    // Screen text of many calls drawn as few draws: between beginBatch and
    // endBatch, drawScreenText with flags 0 only adds the text to the font's
    // vertex buffer, and it is drawn in call order when the buffer is full
    // and at endBatch, with the font's states taken and put back once for
    // the batch. Each draw is a state change and a draw call for the
    // software renderer, and a heads-up display draws hundreds of short
    // strings. Nothing else may draw between the two calls; other flags end
    // the batch first.
    //
    // In a batch, a one-line string at a whole-pixel place is one quad from
    // the strings texture, where the string was put together from its glyphs
    // the first time it was drawn (each texel the largest coverage of the
    // glyphs over it): the quad passes the alpha test exactly where one of
    // its glyphs' quads would, in the same colour, so the picture is the
    // same with a few triangles in place of two per glyph. Other strings, and
    // any that cannot be held, are drawn glyph by glyph.
    HRESULT beginBatch();
    HRESULT endBatch();
    bool batching() const { return batching_; }
    // In the current world transform, lit by the device's material.
    HRESULT drawSceneText(const char* text, uint32_t flags);
    HRESULT measureText(const char* text, TextSize* size);

    // For tests: what the rasteriser made.
    bool prepareGlyphs();
    const FontGlyph& glyph(int character) const { return glyphs_[character - fontFirstGlyph]; }
    int lineHeight() const { return lineHeight_; }
    int ascender() const { return ascender_; }
    uint32_t textureWidth() const { return atlasWidth_; }
    uint32_t textureHeight() const { return atlasHeight_; }
    const uint32_t* texturePixels() const { return atlas_; }
    TextureHandle texture() const { return texture_; }
    TextureHandle stringTexture() const { return stringTexture_; }

private:
    void recordStates(uint32_t* token);
    HRESULT flushGlyphs(uint32_t glyphs);
    // The string's entry in the strings texture, put together there if new;
    // null when it cannot be held.
    const FontString* heldString(const char* text, size_t length);
    bool makeStringTexture();
    void forgetStrings();
    // Sends the strings texture's rows written since the last draw.
    void sendStringRows();
    // Puts the quad's six vertices after `glyphs` quads already written,
    // drawing and locking again when the buffer is full.
    HRESULT appendQuad(const ScreenVertex (&corners)[4], ScreenVertex** vertices, uint32_t& glyphs);
    // In a batch: the texture the next quads sample; draws what is written
    // when it changes.
    HRESULT useBatchTexture(TextureHandle texture);
    HRESULT addBatchedText(float x, float y, D3DCOLOR colour, const char* text);
    // Applies the font's states for screen text and locks the vertex buffer.
    HRESULT startScreenDraw(uint32_t flags, ScreenVertex** vertices);
    // Adds the text's glyphs after `glyphs` already written, drawing and
    // locking again when the buffer is full (*vertices null: a lock failed).
    HRESULT writeScreenGlyphs(float x, float y, D3DCOLOR colour, const char* text, ScreenVertex** vertices,
                              uint32_t& glyphs);

    char family_[fontNameCapacity];
    int points_;
    uint32_t flags_;
    bool prepared_ = false;
    bool prepareFailed_ = false;
    FontGlyph glyphs_[fontGlyphCount] = {};
    int lineHeight_ = 0;
    int ascender_ = 0;
    uint32_t atlasWidth_ = 0, atlasHeight_ = 0;
    uint32_t* atlas_ = nullptr;  // 0xAARRGGBB, kept for rebuilding after a device change
    RenderDevice* device_ = nullptr;
    TextureHandle texture_;
    VertexBufferHandle vertices_;
    uint32_t savedStates_ = 0;
    uint32_t drawStates_ = 0;
    bool batching_ = false;
    ScreenVertex* batchVertices_ = nullptr;  // the locked buffer; null after a failed lock
    uint32_t batchGlyphs_ = 0;               // written, not yet drawn
    TextureHandle batchTexture_;             // what the written quads sample

    // The strings texture: its pixels here, the strings in it, a shelf
    // packer, and the rows written since they were last sent.
    TextureHandle stringTexture_;
    bool stringTextureFailed_ = false;
    uint32_t* stringPixels_ = nullptr;
    FontString strings_[fontStringCapacity] = {};
    int stringCount_ = 0;
    int16_t stringIndex_[fontStringIndexSize] = {};  // string + 1, 0 for none
    char* stringText_ = nullptr;
    size_t stringTextUsed_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    uint32_t dirtyTop_ = 0, dirtyBottom_ = 0;
};
