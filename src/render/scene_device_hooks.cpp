/*
 * Carries the scene objects through the device's life in four steps. Loading reads files into the
 * meshes and builds the fonts' glyph textures, acquiring makes the default-pool objects and sets
 * the fixed device state, releasing lets go of those pool objects, and unloading drops what
 * loading read. The sprite and the wide font are file-private objects that are published through
 * hudSprite and wideTextFont only while their creation has succeeded. seatModelsOnLand sits
 * between loading and acquiring and resets the model variables and the cores against the land that
 * was loaded.
 */
#include "render/scene_device_hooks.h"

#include <unistd.h>

#include <string>

#include "model/chip_factory.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/effect_scene.h"
#include "render/scene_assets.h"
#include "render/view_matrices.h"

namespace {

// These live for the whole program, which is why freeSceneObjects only nulls the pointers to them.
Sprite spriteObject;
WideTextFont wideFontObject;

// A null or empty folder keeps the current folder, and a failed chdir is ignored, so file names
// then resolve against whatever folder is current.
void enterFolder(const char* folder) {
    if (folder && folder[0]) {
        // A folder that cannot be entered shows as the files that fail next.
        if (chdir(folder) != 0) return;
    }
}

}  // namespace

HRESULT loadSceneAssets(RenderDevice* device, const char* resourcesFolder) {
    enterFolder(resourcesFolder);
    for (TextureFont* font : {hudFont, bigHudFont, worldLabelFont}) {
        if (font) font->buildGlyphTexture(device);
    }
    // An earlier wide font is released before it is made again; with no device, or a failed
    // create, wideTextFont stays null.
    if (wideTextFont) wideTextFont->release();
    wideTextFont = nullptr;
    if (device && wideFontObject.create(device) == 0) wideTextFont = &wideFontObject;
    // If the sky mesh fails, no chip mesh is loaded at all.
    if (!skyMesh) skyMesh = new MeshAsset;
    if (skyMesh->load(device, skyMeshFileName) != 0) return E_FAIL;
    for (int slot = 0; slot < meshSlotCount; ++slot) {
        if (!meshTable[slot]) meshTable[slot] = new MeshAsset;
        if (meshTable[slot]->load(device, meshFileNames[slot]) != 0) return E_FAIL;
    }
    return 0;
}

void seatModelsOnLand(PhysicsWorld& world) {
    for (int i = 0; i < variableCount; ++i) {
        ModelVariable& variable = variableTable[i];
        variable.value = variable.defaultValue;
        // Max is applied before min, so a variable whose min exceeds its max ends at min; for
        // example, default 10 with min 0 and max 5 gives 5.
        if (variable.value > variable.maxValue) variable.value = variable.maxValue;
        if (variable.value < variable.minValue) variable.value = variable.minValue;
        variable.changed = 1;
        pushVariable(variable);
    }
    const Vec3 up{0.0f, 1.0f, 0.0f};
    for (int i = 0; i < chipTableCount; ++i) {
        Chip* core = chipTable[i];
        // Empty table entries and chips that are not cores are skipped.
        if (!core || core->type != ChipType::core) continue;
        // Each core on the land under its own x and z: at the first device
        // creation every core stands at the origin, later ones keep their
        // place.
        float height = world.land ? world.land->heightAt(core->position.x, core->position.z) : noLandHeight;
        // A height at or below noLandHeight means there is no ground under the point, or no land
        // at all, so the core sits at y = 0.
        if (height <= noLandHeight) height = 0.0f;
        core->position.y = height;
        // The forward axis is flattened onto the horizontal plane before it is measured, so pitch
        // and roll do not change the heading.
        const Vec3 forward = Vec3::removeAxisComponent(transformPoint(Vec3{0, 0, 1}, core->orientation), up);
        const float heading = signedAngleAbout(forward, Vec3{0, 0, 1}, up);
        resetModel(i, -heading);
    }
}

HRESULT acquireSceneResources(RenderDevice* device, const char* resourcesFolder, PhysicsWorld* world) {
    enterFolder(resourcesFolder);
    if (!device) return E_FAIL;
    // A buffer left from an earlier acquire is released first, so acquiring twice does not leak
    // it.
    if (lineVertexBuffer.valid()) device->ReleaseVertexBuffer(lineVertexBuffer);
    lineVertexBuffer = VertexBufferHandle{};
    // If creation fails, the handle stays invalid and the line drawing then draws nothing.
    device->CreateVertexBuffer(lineVertexBufferBytes, D3DUSAGE_POINTS, fvfLine, D3DPOOL_DEFAULT, &lineVertexBuffer);
    D3DMATERIAL8 material;
    fillMaterial(material, 1.0f, 0.0f, 0.0f, 1.0f);
    device->SetMaterial(material);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    // This base ambient is the value that the script lines put back after drawing unlit lines.
    device->SetRenderState(D3DRS_AMBIENT, 0x000F0F0F);
    // Blending starts off, but its factors are already source-alpha over, so drawing that needs
    // blending only has to switch it on.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    const Mat4 identity;
    device->SetTransform(D3DTS_WORLD, identity.m);
    const Vec3 eye{0.0f, 0.0f, -5.0f}, at{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    // The first view sits 5 units behind the origin looking along +z; cameraState keeps it, and
    // drawOverlayLine restores it after its lines.
    D3DXMatrixLookAtLH(&cameraState.viewMatrix, &eye, &at, &up);
    device->SetTransform(D3DTS_VIEW, cameraState.viewMatrix.m);
    const float width = static_cast<float>(device->backBufferWidth());
    const float height = static_cast<float>(device->backBufferHeight());
    Mat4 projection;
    // 0.017453292 converts degrees to radians; a zero-height back buffer falls back to aspect 1.
    // For example, 800 x 600 gives 1.333, and the near plane of 1 is the depth that overlay lines
    // sit just beyond.
    D3DXMatrixPerspectiveFovLH(&projection, cameraState.fieldOfView * 0.017453292f,
                               height > 0.0f ? width / height : 1.0f, 1.0f, displaySettings.fogLevel);
    device->SetTransform(D3DTS_PROJECTION, projection.m);
    D3DLIGHT8 light;
    // The light points downward and toward -z.
    fillLight(light, D3DLIGHT_DIRECTIONAL, 0.0f, -1.0f, -0.5f);
    light.diffuse = D3DCOLORVALUE{lightColor.x, lightColor.y, lightColor.z, 1.0f};
    light.specular = D3DCOLORVALUE{0.7f, 0.7f, 0.7f, 0.3f};
    light.ambient = D3DCOLORVALUE{0.3f, 0.3f, 0.3f, 1.0f};
    device->SetLight(0, light);
    device->LightEnable(0, true);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    // Normals are renormalised because world transforms may scale meshes, such as scaled tyres.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    if (wideTextFont) wideTextFont->OnResetDevice();
    for (MeshAsset* mesh : meshTable) {
        // Only meshes whose load succeeded get device copies, so after a failed load the later
        // slots stay without one.
        if (mesh && mesh->loaded) mesh->acquireDeviceCopy();
    }
    for (MeshAsset* mesh : {skyMesh, landDisplayMesh}) {
        if (mesh && mesh->loaded) mesh->acquireDeviceCopy();
    }
    makeSceneEffectVolume(*device);
    // Releasing before creating leaves a single sprite across repeated acquires, and a failed
    // create leaves hudSprite null.
    spriteObject.release();
    hudSprite = spriteObject.create(device) == 0 ? &spriteObject : nullptr;
    // If an image fails, the return leaves the later entries released and empty, and it also skips
    // the fonts' device parts and the landCheckFrame reset.
    for (ImageTexture& image : hudTextures.images) releaseImageTexture(*device, image);
    for (int i = 0; i < hudImageCount; ++i) {
        if (createTextureFromFile(*device, hudImageFileNames[i], &hudTextures[i]) != 0) return E_FAIL;
    }
    for (TextureFont* font : {hudFont, bigHudFont, worldLabelFont}) {
        if (font) font->acquireDeviceResources();
    }
    if (world) world->landCheckFrame = 0;
    return 0;
}

HRESULT releaseSceneResources(RenderDevice* device) {
    // Without a device, the handle is only forgotten.
    if (device && lineVertexBuffer.valid()) device->ReleaseVertexBuffer(lineVertexBuffer);
    lineVertexBuffer = VertexBufferHandle{};
    // The wide font loses only its device part here; OnResetDevice restores it, and
    // unloadSceneAssets releases it.
    if (wideTextFont) wideTextFont->OnLostDevice();
    releaseEffectVolume(sceneEffectVolume);
    for (MeshAsset* mesh : meshTable) {
        if (mesh) mesh->releaseDeviceCopy();
    }
    for (MeshAsset* mesh : {skyMesh, landDisplayMesh}) {
        if (mesh) mesh->releaseDeviceCopy();
    }
    spriteObject.release();
    hudSprite = nullptr;
    if (device) {
        for (ImageTexture& image : hudTextures.images) releaseImageTexture(*device, image);
    }
    // Entries are reset to invalid handles even when there was no device to release them on.
    hudTextures = HudTextures{};
    for (TextureFont* font : {hudFont, bigHudFont, worldLabelFont}) {
        if (font) font->releaseDeviceResources();
    }
    return 0;
}

HRESULT unloadSceneAssets() {
    // The handle is only cleared, since in the header's order releaseSceneResources has already
    // released the buffer.
    lineVertexBuffer = VertexBufferHandle{};
    releaseEffectVolume(sceneEffectVolume);
    for (MeshAsset* mesh : meshTable) {
        if (mesh) mesh->unload();
    }
    for (MeshAsset* mesh : {skyMesh, landDisplayMesh}) {
        if (mesh) mesh->unload();
    }
    for (TextureFont* font : {hudFont, bigHudFont, worldLabelFont}) {
        if (font) font->dropGlyphTexture();
    }
    // The static object stays but is no longer published; the next loadSceneAssets creates it
    // again.
    if (wideTextFont) wideTextFont->release();
    wideTextFont = nullptr;
    return 0;
}
