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

#include "platform/render_device.h"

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
    // endBatch, drawScreenText with flags 0 only adds the text's glyphs to
    // the font's vertex buffer, and they are drawn in call order when the
    // buffer is full and at endBatch, with the font's states taken and put
    // back once for the batch. Each draw is a state change and a draw call
    // for the software renderer, and a heads-up display draws hundreds of
    // short strings. Nothing else may draw between the two calls; other
    // flags end the batch first.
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

private:
    void recordStates(uint32_t* token);
    HRESULT flushGlyphs(uint32_t glyphs);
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
};
