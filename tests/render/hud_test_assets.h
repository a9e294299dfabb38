#pragma once
// The heads-up display's objects made from the game's own media on any
// device: the 22 display images, the sprite, the three fonts and the
// compass mesh, and the painter's view of them. For the tests, the fuzz
// target, the benchmark and the picture tool.

#include <string>

#include "platform/graphics/mesh_asset.h"
#include "render/device_hud_painter.h"

#ifdef QV_FIXTURES
#define QV_RESOURCES QV_FIXTURES "/../../Resources"
#else
#define QV_RESOURCES "Resources"
#endif

struct HudTestAssets {
    RenderDevice* device = nullptr;
    HudTextures textures;
    Sprite sprite;
    TextureFont hudFont{"Arial", 9, fontBold};
    TextureFont bigHudFont{"Arial", 16, fontBold};
    WideTextFont wideTextFont;
    MeshAsset compass;

    // False when any piece failed (the rest is still usable).
    bool load(RenderDevice& on, bool withCompass = true, const std::string& folder = QV_RESOURCES) {
        device = &on;
        bool ok = true;
        for (int i = 0; i < hudImageCount; ++i) {
            const std::string path = folder + "/" + hudImageFileNames[i];
            ok = createTextureFromFile(on, path.c_str(), &textures[i]) == 0 && ok;
        }
        ok = sprite.create(&on) == 0 && ok;
        ok = hudFont.buildGlyphTexture(&on) == 0 && hudFont.acquireDeviceResources() == 0 && ok;
        ok = bigHudFont.buildGlyphTexture(&on) == 0 && bigHudFont.acquireDeviceResources() == 0 && ok;
        ok = wideTextFont.create(&on) == 0 && ok;
        if (withCompass) {
            const std::string path = folder + "/Compus.X";
            ok = compass.load(&on, path.c_str()) == 0 && compass.acquireDeviceCopy() == 0 && ok;
        }
        return ok;
    }
    void release() {
        if (device == nullptr) return;
        for (ImageTexture& t : textures.images) releaseImageTexture(*device, t);
        sprite.release();
        hudFont.releaseDeviceResources();
        hudFont.dropGlyphTexture();
        bigHudFont.releaseDeviceResources();
        bigHudFont.dropGlyphTexture();
        wideTextFont.release();
        compass.unload();
        device = nullptr;
    }
    ~HudTestAssets() { release(); }

    HudDrawObjects objects() {
        return {device, &sprite, &textures, &hudFont, &bigHudFont, &wideTextFont};
    }
};
