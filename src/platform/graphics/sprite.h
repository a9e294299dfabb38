#pragma once
// The sprite that draws the display images of the heads-up display: one
// textured quad per Draw, in back-buffer pixels.
//
// An image is scaled about its top-left corner, turned about a centre given
// in scaled pixels (positive angles turn clockwise on the screen, whose y
// runs down), then moved by the translation to its place. Between Begin and
// End the sprite draws blended, without depth test, lighting or fog; End
// puts back every state it changed, so the frame's states are as it found
// them.

#include <cstdint>

#include "platform/graphics/image_texture.h"
#include "platform/graphics/render_device.h"

struct SpriteRect {
    int32_t left, top, right, bottom;  // pixels of the image; right and bottom excluded
};

struct SpriteVector {
    float x, y;
};

class Sprite {
public:
    // D3DXCreateSprite: 0, or the device's error with nothing made.
    HRESULT create(RenderDevice* device);
    // Releases the vertex buffer and state blocks (before a device reset).
    void release();
    bool created() const { return device_ != nullptr; }

    HRESULT Begin();
    // Null source: the whole image; null scaling: 1; null centre: (0, 0);
    // null translation: (0, 0). The image's colours are modulated by colour.
    HRESULT Draw(const ImageTexture& texture, const SpriteRect* source, const SpriteVector* scaling,
                 const SpriteVector* rotationCenter, float rotation, const SpriteVector* translation,
                 D3DCOLOR colour);
    HRESULT End();

private:
    RenderDevice* device_ = nullptr;
    VertexBufferHandle quad_;
    uint32_t drawStates_ = 0;   // the sprite's own states
    uint32_t savedStates_ = 0;  // the same states as Begin found them
    bool begun_ = false;
};
