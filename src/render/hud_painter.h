#pragma once
// What the heads-up display draws with. The display logic (hud_images,
// hud_text) decides every image and text and where it goes; a HudPainter
// puts them on the screen. DeviceHudPainter draws through the sprite and the
// fonts on the render device; the tests record the calls instead, so a test
// can state the display as a table of images and texts.
//
// Images are named by the scene's HudImage (the load order of the 22
// display images); HudFont names the three fonts the text uses.

#include <cstdint>

#include "platform/graphics/render_device.h"
#include "platform/graphics/sprite.h"
#include "render/scene_assets.h"

enum class HudFont : uint8_t {
    hud,     // the small texture font: every text unless said otherwise
    bigHud,  // the start countdown's digit
    wide,    // script lines with characters outside printable ASCII
};

class HudPainter {
public:
    virtual ~HudPainter() = default;
    // Around the display images (the sprite's Begin and End).
    virtual void beginImages() = 0;
    virtual void endImages() = 0;
    // One image; a null source is the whole image, a null scaling 1, a null
    // centre (0, 0). The rotation is in radians, the translation the image's
    // top-left corner in back-buffer pixels.
    virtual void drawImage(HudImage image, const SpriteRect* source, const SpriteVector* scaling,
                           const SpriteVector* centre, float rotation, SpriteVector at, D3DCOLOR colour) = 0;
    // Before the text: blended, fully lit.
    virtual void beginText() = 0;
    // After the text: whatever is still waiting to be drawn is drawn.
    virtual void endText() = 0;
    // text is NUL-terminated; (x, y) its top-left corner.
    virtual void drawText(HudFont font, float x, float y, D3DCOLOR colour, const char* text) = 0;
    // The pen advance of the widest line in pixels (hud and bigHud fonts).
    virtual int textWidth(HudFont font, const char* text) = 0;
};
