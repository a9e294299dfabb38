#pragma once
// The font for script lines that hold characters outside printable ASCII:
// Liberation Mono Bold with 12-pixel lines, text in UTF-8 (a byte that does
// not start or continue a valid sequence reads as U+FFFD), drawn blended.
// A character the font has no glyph for is left blank.
//
// Glyphs are rasterised on first use into a fixed cache texture of cells;
// the texture is remade only when a string brings new glyphs, and when the
// cache is full it starts over.

#include <cstdint>

#include "platform/graphics/render_device.h"

inline constexpr int wideFontLineHeight = 12;
inline constexpr uint32_t wideFontAtlasSide = 256;
inline constexpr int wideFontCacheCapacity = 512;
inline constexpr uint32_t wideFontVertexCapacity = 300;
inline constexpr uint32_t DT_NOCLIP = 0x100;

struct WideTextRect {
    int32_t left, top, right, bottom;
};

// Decodes one UTF-8 character at *p (which it advances); bad bytes give
// U+FFFD and consume one byte.
uint32_t nextUtf8(const unsigned char*& p);

class WideTextFont {
public:
    WideTextFont() = default;
    ~WideTextFont();
    WideTextFont(const WideTextFont&) = delete;
    WideTextFont& operator=(const WideTextFont&) = delete;

    // D3DXCreateFont for the game's one wide font: 0 or E_FAIL.
    HRESULT create(RenderDevice* device);
    void release();
    bool created() const { return device_ != nullptr; }
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();
    // The whole string (count -1) from the rectangle's left and top; format
    // DT_NOCLIP. Returns the height drawn, 0 on failure.
    int DrawTextA(const char* text, int count, const WideTextRect* rect, uint32_t format, D3DCOLOR colour);

    // For tests: the cell step and whether a character has a glyph.
    int advance() const { return advance_; }
    bool hasGlyph(uint32_t codepoint);

private:
    struct Cached {
        uint32_t codepoint;
        int cell;   // -1 for a character without glyph
    };
    int findOrAdd(uint32_t codepoint, bool& changed);
    void recordStates(uint32_t* token);

    RenderDevice* device_ = nullptr;
    void* face_ = nullptr;  // FT_Face
    int advance_ = 0, ascender_ = 0, cellWidth_ = 0, cellHeight_ = 0;
    int columns_ = 0, cellCapacity_ = 0, cellsUsed_ = 0;
    Cached cache_[wideFontCacheCapacity] = {};
    int cached_ = 0;
    uint32_t* atlas_ = nullptr;
    TextureHandle texture_;
    VertexBufferHandle vertices_;
    uint32_t savedStates_ = 0, drawStates_ = 0;
};
