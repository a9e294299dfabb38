/*
 * Holds the name tables and the global pointers of the scene objects, and makes and frees their
 * host-side parts. constructSceneObjects always runs freeSceneObjects first and then allocates
 * empty meshes and the three fonts. freeSceneObjects unloads and deletes the meshes it owns and
 * deletes the fonts, but only forgets the sprite, the wide font, the line buffer and the device.
 * meshForSlot is the checked way to reach a mesh, so callers never index the table or use an
 * unloaded mesh.
 */
#include "render/scene_assets.h"

// Indexed by MeshSlot: loadSceneAssets loads slot i from entry i, so the 38 names must stay in the
// enum's order.
const char* const meshFileNames[meshSlotCount] = {
    "Core.X",       "Chip.X",        "Wheel.X",       "NWheel.X",    "Rudder.X",    "Trim.X",
    "Dummy.X",      "Chip2.X",       "Wheel2.X",      "NWheel2.X",   "Jet.X",       "Fire.X",
    "Compus.X",     "Compus2.X",     "water.X",       "CheckPoint.X", "RudderF.X",  "TrimF.X",
    "Dust.X",       "Splash.X",      "Ball.X",        "ChipH.X",     "WheelT.X",    "Type0.X",
    "Type1.X",      "Type2.X",       "Type3.X",       "Type4.X",     "Type5.X",     "JetEffect.X",
    "ARM.X",        "Fire2.X",       "Bullet.X",      "Jet2.X",      "user.X",      "Explosion.X",
    "Explosion2.X", "userArm.X",
};

// Indexed by HudImage in the same way; acquireSceneResources loads entry i into hudTextures[i].
const char* const hudImageFileNames[hudImageCount] = {
    "Meter1.png", "Meter2.png", "Meter3.png", "Meter4.png",  "Meter5.png", "Stick1.png",
    "Stick2.png", "Stick3.png", "Stick4.png", "Stick5.png",  "Stick6.png", "Stick7.png",
    "Stick8.png", "Stick9.png", "Stick10.png", "Title.png",  "State.png",  "State2.png",
    "ViewState.png", "Edge.png", "CCD.png",   "CheckPoint.png",
};

MeshAsset* meshTable[meshSlotCount] = {};
MeshAsset* skyMesh = nullptr;
MeshAsset* landDisplayMesh = nullptr;
HudTextures hudTextures;
Sprite* hudSprite = nullptr;
VertexBufferHandle lineVertexBuffer;
WideTextFont* wideTextFont = nullptr;
TextureFont* hudFont = nullptr;
TextureFont* bigHudFont = nullptr;
TextureFont* worldLabelFont = nullptr;
RenderDevice* renderDevice = nullptr;

void constructSceneObjects() {
    // Freeing first lets a second call replace the old objects instead of leaking them.
    freeSceneObjects();
    for (MeshAsset*& mesh : meshTable) mesh = new MeshAsset;
    skyMesh = new MeshAsset;
    hudFont = new TextureFont(hudFontFamily, hudFontPoints, fontBold);
    bigHudFont = new TextureFont(hudFontFamily, bigHudFontPoints, fontBold);
    worldLabelFont = new TextureFont(hudFontFamily, worldLabelFontPoints, fontDepthTested);
    // Every image handle starts invalid, so has() is false until acquireSceneResources loads the
    // image.
    hudTextures = HudTextures{};
}

void freeSceneObjects() {
    for (MeshAsset*& mesh : meshTable) {
        // A null slot is skipped by the test, and deleting null does nothing, so a half-made table
        // frees cleanly.
        if (mesh) mesh->unload();
        delete mesh;
        mesh = nullptr;
    }
    // landDisplayMesh is freed here although constructSceneObjects never makes it; loadLand does.
    for (MeshAsset** mesh : {&skyMesh, &landDisplayMesh}) {
        if (*mesh) (*mesh)->unload();
        delete *mesh;
        *mesh = nullptr;
    }
    for (TextureFont** font : {&hudFont, &bigHudFont, &worldLabelFont}) {
        delete *font;
        *font = nullptr;
    }
    // The sprite and the wide font are the device side's own objects; they
    // are gone with the device.
    hudSprite = nullptr;
    wideTextFont = nullptr;
    // Only the handle is reset; releaseSceneResources is what releases the buffer on the device.
    lineVertexBuffer = VertexBufferHandle{};
    hudTextures = HudTextures{};
    renderDevice = nullptr;
}

MeshAsset* meshForSlot(int slot) {
    if (slot < 0 || slot >= meshSlotCount) return nullptr;
    MeshAsset* mesh = meshTable[slot];
    // A mesh object whose vertex buffer is not valid counts as absent, so callers skip it rather
    // than draw from an empty buffer.
    if (!mesh || !mesh->vertexBuffer.valid()) return nullptr;
    return mesh;
}
