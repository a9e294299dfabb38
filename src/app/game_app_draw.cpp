// GameApp's drawing: the device slots (3, 4, 7, 8), the frame (slot 6) and
// the configuration screen's draw callback. The pieces themselves live in
// src/render; this file keeps the frame's order and the application's
// share of it (the scripts, the menu marks, the rules).

#include "app/game_app.h"

#include <cmath>

#include "app/control_state.h"
#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/simulation_restarts.h"
#include "common/number_convert.h"
#include "common/regulation_flags.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "net/game_records.h"
#include "net/net_session.h"
#include "net/remote_players.h"
#include "physics/world.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "render/chip_drawing.h"
#include "render/display_settings.h"
#include "render/effect_scene.h"
#include "render/frame_drawing.h"
#include "render/hud_drawing.h"
#include "render/land_loader.h"
#include "render/remote_models.h"
#include "render/render_hooks.h"
#include "render/scene_assets.h"
#include "render/scene_device_hooks.h"
#include "script/basic_interpreter.h"
#include "script/model_script.h"
#include "script/scenario_script.h"
#include "script/scenario_state.h"
#include "script/script_hooks.h"
#include "script/script_console.h"

namespace {

// The View menu's items View A to View J, and "User's View (X)".
constexpr int viewMenuItems[10] = {40030, 40032, 40033, 40031, 40034, 40051, 40052, 40053, 40055, 40054};
constexpr int userViewMenuItem = 40142;


}  // namespace

HRESULT GameApp::createSceneAssets() {
    if (loadSceneAssets(device, gameFolders.resourcesFolder) != 0) return E_FAIL;
    if (!physicsWorld) return E_FAIL;
    if (loadLand(device, landFilePath, physicsWorld, landReturnFolder()) < 0) return E_FAIL;
    seatModelsOnLand(*physicsWorld);
    clearControlState(controls);
    // The dialogs are windows of the menu layer, not of the device: they
    // outlive a device change as they are.
    return 0;
}

HRESULT GameApp::acquireRenderResources() {
    return acquireSceneResources(device, gameFolders.resourcesFolder, physicsWorld);
}

HRESULT GameApp::releaseRenderResources() {
    captureSurface = nullptr;
    return releaseSceneResources(device);
}

HRESULT GameApp::destroySceneAssets() { return unloadSceneAssets(); }

int GameApp::captureFrame(void* targetSurface) {
    // The configuration screen of the menu layer draws over the last picture
    // kept by the frame update: no frame is drawn, copied or presented here,
    // so nothing moves while the screen holds the game paused.
    (void)targetSurface;
    return 1;
}

HRESULT GameApp::drawFrame() {
    RenderDevice* d = device;
    // Step 1.
    cameraState.cameraPending = true;
    renderDevice = d;
    if (!d || !physicsWorld) return 0;
    PhysicsWorld& world = *physicsWorld;
    // Step 2.
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    // Step 3: the network pause shows a cleared, empty frame.
    if (world.stopped) return 0;
    // Step 4.
    d->SetRenderState(D3DRS_DITHERENABLE, displaySettings.dithering ? 1 : 0);
    // Step 5: a scene that cannot begin skips the scripts and the scene.
    if (d->BeginScene() == 0) {
        const float W = static_cast<float>(backBufferWidth);
        const float H = static_cast<float>(backBufferHeight);
        const int playerCount = sessionPlayerCount();
        // Step 6.
        measuredFrameRate = framesPerSecond;
        remoteFrameTimeMs = clock.nowMs();
        localPlayerStats.frameRateWord =
            static_cast<uint32_t>(toInt(std::trunc(framesPerSecond + 0.5f))) + (static_cast<uint32_t>(baseFrameRate) << 16);
        screenWidth = backBufferWidth;
        screenHeight = backBufferHeight;
        // The scripts' lines go into this frame only while their callbacks
        // run, "OnMode" among them.
        scriptHooks.drawLine3d = &drawScriptLine3d;
        scriptHooks.drawLine2d = &drawScriptLine2d;
        // Step 7: the scenario's "OnMode" when asked for, and "OnFrame".
        const bool gateOpen = scenarioGateOpen();
        if (hookScenarioModeRequested() && scenarioScriptState && gateOpen) {
            runScenarioCallback("OnMode");
            hookClearScenarioModeRequest();
        }
        if (gateOpen) runScenarioCallback("OnFrame");
        // Step 8.
        for (ModelVariable& variable : variableTable) variable.changed = 0;
        // Step 9: the camera, unless a scenario line already ran it.
        if (cameraState.cameraPending) {
            updateCamera(d, backBufferWidth, backBufferHeight);
            cameraState.cameraPending = false;
        }
        // Step 10: the model's script while the world runs.
        if (!world.paused && !world.stopped) {
            clearConsoleLines(modelConsole);
            if (regulationFlags.script && startCountdown <= 0) {
                if (modelScriptKind == ScriptKind::lua) {
                    if (modelScriptState) runModelCallback(modelScriptState, "OnFrame");
                } else if (modelScriptKind == ScriptKind::basic) {
                    runBasicScript();
                }
            }
        }
        scriptHooks.drawLine3d = nullptr;
        scriptHooks.drawLine2d = nullptr;
        // Step 11.
        if (userViewMenuChecked == 0 && cameraState.viewType < 0) {
            for (int item : viewMenuItems) hookCheckMenuItem(item, false);
            hookCheckMenuItem(userViewMenuItem, true);
            userViewMenuChecked = 1;
        }
        // Step 12.
        d->SetRenderState(D3DRS_ZENABLE, 1);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTransform(D3DTS_VIEW, cameraState.viewMatrix.m);
        d->SetRenderState(D3DRS_AMBIENT, 0x000F0F0F);
        // Step 13.
        if (showExternalForce) {
            forEachExternalForceLine(
                [](const Vec3& from, const Vec3& to, D3DCOLOR colour, void*) { drawLine3d(&from, &to, colour); },
                nullptr);
        }
        // Step 14.
        if (cameraState.viewType >= 0) userViewMenuChecked = 0;
        // Step 15.
        setFogStates(d);
        // Step 16 (the shadows are drawn inside).
        drawWorldBodies(world);
        // Step 17.
        if (playerCount != 0) {
            d->SetRenderState(D3DRS_SPECULARENABLE, 1);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            d->SetRenderState(D3DRS_LIGHTING, 1);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            for (int slot = 0; slot < remotePlayerSlots; ++slot) drawRemoteModel(slot, remoteFrameTimeMs);
        }
        // Step 18.
        d->SetRenderState(D3DRS_LIGHTING, 1);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_SPECULARENABLE, 0);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        drawWater(d, cameraState.eye);
        // Step 19.
        if (playerCount != 0) {
            d->SetRenderState(D3DRS_SPECULARENABLE, 1);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            d->SetRenderState(D3DRS_LIGHTING, 1);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            for (int slot = 0; slot < markerSlotCount; ++slot) {
                const Vec3 p = transformPoint(playerMarkerPoint(slot), cameraState.viewMatrix);
                markerDepths[slot] = MarkerDepth{p.z, slot};
            }
            sortMarkerDepths(markerDepths, markerSlotCount);
            for (const MarkerDepth& marker : markerDepths) drawPlayerMarker(marker.slot, marker.depth);
        }
        // Step 20.
        drawChipFlames(world);
        if (playerCount != 0) drawRemoteJetFlames();
        // Step 21: rings and checkpoints.
        for (const Ring& ring : rings) {
            drawRing(d, ring.state, Vec3{ring.color[0], ring.color[1], ring.color[2]}, ring.position, ring.angles,
                     ring.radius);
        }
        drawCourseCheckpoints(d);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_FOGENABLE, 0);
        d->SetRenderState(D3DRS_SPECULARENABLE, 0);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        drawEffects();
        drawSmallViews(d, world, static_cast<int>(W), static_cast<int>(H), regulationFlags.ccd != 0);
    }
    // Step 22.
    drawHudImages();
    // Step 23.
    drawHudText();
    // Step 24.
    d->EndScene();
    return 0;
}
