#pragma once
// The fixture of the tests that draw with the game's own media on the
// recording device: the scene objects made and the media of the repository's
// Resources folder loaded once per suite (loading changes the current
// folder, which is put back after), and before every test the drawing's
// globals at their defaults, the device's log empty and a scene begun.
// A suite adds its own state in its SetUp and TearDown, calling these first.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "physics/math3d.h"
#include "platform/graphics/recording_render_device.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/scene_assets.h"
#include "render/scene_device_hooks.h"

inline std::string sceneResourcesFolder() {
    return std::filesystem::canonical(std::string(QV_FIXTURES) + "/../../Resources").string();
}

class SceneMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        previousFolder = std::filesystem::current_path();
        device = new RecordingRenderDevice(640, 480);
        constructSceneObjects();
        const std::string folder = sceneResourcesFolder();
        loaded = loadSceneAssets(device, folder.c_str()) == 0 &&
                 acquireSceneResources(device, folder.c_str(), nullptr) == 0;
    }
    static void TearDownTestSuite() {
        releaseSceneResources(device);
        unloadSceneAssets();
        freeSceneObjects();
        delete device;
        device = nullptr;
        std::filesystem::current_path(previousFolder);
    }
    void SetUp() override {
        ASSERT_TRUE(loaded);
        renderDevice = device;
        displaySettings = DisplaySettings{};
        cameraState = CameraState{};
        identityWorld = Mat4::identity();
        device->clearLog();
        ASSERT_EQ(device->BeginScene(), 0);
    }
    void TearDown() override { device->EndScene(); }

    static inline RecordingRenderDevice* device = nullptr;
    static inline bool loaded = false;
    static inline std::filesystem::path previousFolder;
};
