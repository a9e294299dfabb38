// The heads-up display on the render device.

#include "render/device_hud_painter.h"

// Packs the scene's global drawing objects in the field order of HudDrawObjects.
HudDrawObjects sceneHudDrawObjects() {
    return {renderDevice, hudSprite, &hudTextures, hudFont, bigHudFont, wideTextFont};
}

void DeviceHudPainter::beginImages() {
    // The flag is true only for a sprite that exists, was created, and whose Begin returned 0.
    // drawImage tests it, so after a failed Begin every image is dropped.
    spriteBegun_ = objects_.sprite != nullptr && objects_.sprite->created() && objects_.sprite->Begin() == 0;
}

void DeviceHudPainter::endImages() {
    if (spriteBegun_) objects_.sprite->End();
    // The flag is cleared even when Begin never succeeded.
    spriteBegun_ = false;
}

void DeviceHudPainter::drawImage(HudImage image, const SpriteRect* source, const SpriteVector* scaling,
                                 const SpriteVector* centre, float rotation, SpriteVector at, D3DCOLOR colour) {
    // A missing texture set, or an image that was not loaded, draws nothing.
    if (!spriteBegun_ || objects_.textures == nullptr || !objects_.textures->has(image)) return;
    objects_.sprite->Draw((*objects_.textures)[image], source, scaling, centre, rotation, &at, colour);
}

void DeviceHudPainter::beginText() {
    if (objects_.device == nullptr) return;
    // Blending is turned on and the ambient set to white before any text is drawn.
    objects_.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    objects_.device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
}

void DeviceHudPainter::endText() {
    if (objects_.hudFont != nullptr) objects_.hudFont->endBatch();
}

TextureFont* DeviceHudPainter::textureFont(HudFont font) const {
    // Only the hud and bigHud fonts map to texture fonts. The wide font gets null, so textWidth
    // gives 0 for it.
    return font == HudFont::bigHud ? objects_.bigHudFont : font == HudFont::hud ? objects_.hudFont : nullptr;
}

void DeviceHudPainter::drawText(HudFont font, float x, float y, D3DCOLOR colour, const char* text) {
    // An empty string draws nothing in any font: skip the font's state
    // changes for the many empty console lines.
    if (text == nullptr || text[0] == '\0') return;
    // What the small font's batch holds goes first: the order is the picture.
    if (font != HudFont::hud) endText();
    if (font == HudFont::wide) {
        WideTextFont* wide = objects_.wideTextFont;
        if (wide == nullptr || !wide->created()) return;
        // An empty rectangle at (x, y) with DT_NOCLIP places the text at that corner without
        // cutting it off. A length of −1 makes the call measure the string itself.
        const WideTextRect rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x),
                                static_cast<int32_t>(y)};
        wide->DrawTextA(text, -1, &rect, DT_NOCLIP, colour);
        return;
    }
    TextureFont* texture = textureFont(font);
    if (texture == nullptr) return;
    // Only the small font batches, and its batch is started by the first string it draws. The big
    // font draws at once.
    if (font == HudFont::hud && !texture->batching()) texture->beginBatch();
    texture->drawScreenText(x, y, colour, text, 0);
}

int DeviceHudPainter::textWidth(HudFont font, const char* text) {
    TextureFont* texture = textureFont(font);
    TextSize size{0, 0};
    // A missing font, a null text or a failed measurement all give a width of 0.
    if (texture == nullptr || text == nullptr || texture->measureText(text, &size) != 0) return 0;
    return size.width;
}
