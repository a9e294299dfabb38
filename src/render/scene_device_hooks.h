#pragma once
// The device side of the scene over the device's life: what the
// application's four device slots do with the objects of scene_assets.h.
//
//   after a device is made:   loadSceneAssets, (the land), seatModelsOnLand,
//                             then acquireSceneResources
//   around a device reset:    releaseSceneResources, acquireSceneResources
//   before the device goes:   releaseSceneResources, unloadSceneAssets
//
// Every file is read from the Resources folder, which stays the current
// folder afterwards.

#include "platform/graphics/render_device.h"

struct PhysicsWorld;

// Enters the folder, builds the three fonts' glyph textures and the wide
// font, and loads "SkyBox.X" and the 38 meshes in slot order. The first
// mesh that fails returns E_FAIL at once (those before stay loaded).
HRESULT loadSceneAssets(RenderDevice* device, const char* resourcesFolder);
// Every variable at its default within its range, pushed; every core, in
// table order, seated on the land under its own x and z (0 where there is
// none) and fully reset at its heading.
void seatModelsOnLand(PhysicsWorld& world);
// The line buffer, the default material, the fixed states, the first view
// and projection (fieldOfView degrees, aspect of the back buffer, far plane
// the fog level), light 0, the device copies of every mesh, the sprite, the
// 22 display images (the first that fails returns E_FAIL, the rest stay
// empty) and the fonts' device parts; then the world's landCheckFrame := 0.
HRESULT acquireSceneResources(RenderDevice* device, const char* resourcesFolder, PhysicsWorld* world);
// Lets go of everything acquireSceneResources made. Always 0.
HRESULT releaseSceneResources(RenderDevice* device);
// Unloads the meshes and the glyph textures and drops the wide font. Always 0.
HRESULT unloadSceneAssets();
