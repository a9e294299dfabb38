#pragma once
// The painter the game draws its heads-up display with: the display images
// through the HUD sprite from the loaded HudTextures, the text through the
// two texture fonts and the wide font. An object that could not be made
// (null, or never created) is not used: what it would have drawn is missing
// from the picture, nothing else.

#include "platform/graphics/image_texture.h"
#include "platform/graphics/sprite.h"
#include "platform/graphics/texture_font.h"
#include "platform/graphics/wide_text_font.h"
#include "render/hud_painter.h"

struct HudDrawObjects {
    RenderDevice* device = nullptr;
    Sprite* sprite = nullptr;
    const HudTextures* textures = nullptr;
    TextureFont* hudFont = nullptr;
    TextureFont* bigHudFont = nullptr;
    WideTextFont* wideTextFont = nullptr;
};

// The scene's own objects (hudSprite, hudTextures, the fonts, renderDevice).
HudDrawObjects sceneHudDrawObjects();

class DeviceHudPainter : public HudPainter {
public:
    explicit DeviceHudPainter(const HudDrawObjects& objects) : objects_(objects) {}

    void beginImages() override;
    void endImages() override;
    void drawImage(HudImage image, const SpriteRect* source, const SpriteVector* scaling, const SpriteVector* centre,
                   float rotation, SpriteVector at, D3DCOLOR colour) override;
    void beginText() override;
    // The small font's strings wait in its batch until another font draws or
    // the text ends (the same picture in far fewer draws).
    void endText() override;
    void drawText(HudFont font, float x, float y, D3DCOLOR colour, const char* text) override;
    int textWidth(HudFont font, const char* text) override;

private:
    TextureFont* textureFont(HudFont font) const;
    HudDrawObjects objects_;
    bool spriteBegun_ = false;
};
