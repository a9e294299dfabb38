#pragma once
// The running game, headless, for end-to-end tests: the real GameApp on
// SDL's offscreen driver with the fake clock, a scripted keyboard and mouse,
// the recording MIDI device, settings in memory, and temporary Resources and
// Data folders (the repository's start-up media and land).
//
//   startGame()      launch, then the land of Resources under the models
//   frames(n)        n rendered frames, the clock moving one frame interval each
//   press/release    a key goes down or up before the next frame's poll
//   hold(key, n)     down for n frames, then up
//   click(button)    a mouse button down and up between two frames
//   runLoopFor(ms)   the real message loop for ms of fake time
//   queueKey         a key goes down or up in SDL's queue, for the real loop
//   drawCount()      draws the recording device saw (see useRecordingDevice)
//
// Keys are SDL scancodes, the key positions the action map binds ("Button 0"
// is Up, Init is U, Reset R, and so on). The game reads them through its own
// input devices and its asynchronous key state, as it reads a real keyboard.

#include <SDL.h>

#include <memory>
#include <string>

#include "harness/game_start_harness.h"
#include "model/chip_factory.h"
#include "app/simulation_restarts.h"
#include "physics/land_mesh.h"
#include "platform/input/async_key_state.h"
#include "platform/input/input_device_set.h"
#include "platform/graphics/recording_render_device.h"
#include "platform/media/x_file_reader.h"

namespace harness {

// A ".x" land as the physics takes it: the file's vertices, its triangles
// grouped by material, each material's emissive colour as its surface.
inline bool landMeshFromFile(const std::string& path, LandMeshData& land) {
    XMeshData mesh;
    XReadError error{};
    if (!readXFile(path.c_str(), mesh, error)) return false;
    land = LandMeshData{};
    for (const XMeshVertex& v : mesh.vertices) land.positions.push_back(Vec3(v.position[0], v.position[1], v.position[2]));
    for (size_t f = 0; f < mesh.faceMaterials.size(); ++f) {
        LandTriangle triangle{};
        for (int c = 0; c < 3; ++c) triangle.vertexIndices[c] = mesh.indices[3 * f + c];
        triangle.material = static_cast<int>(mesh.faceMaterials[f]);
        land.triangles.push_back(triangle);
    }
    for (const MeshMaterial& m : mesh.materials) land.materialEmissive.push_back(Vec3(m.emissive[0], m.emissive[1], m.emissive[2]));
    groupLandTrianglesByMaterial(land);
    return true;
}

}  // namespace harness

class GameHarness : public GameStartHarness {
public:
    void SetUp() override {
        GameStartHarness::SetUp();
        resetAsyncKeyState();
        harness::writeWhole(resources() / "Land.x", harness::readWhole(harness::repositoryFile("Resources/Land.x")));
    }
    void TearDown() override {
        SDL_ResetKeyboard();
        GameStartHarness::TearDown();
        resetAsyncKeyState();
    }

    // Draws go to a recording device instead of OpenGL; call before startGame.
    void useRecordingDevice() {
        if (!app) makeApp();
        recording = std::make_unique<RecordingRenderDevice>(640, 480);
        app->replacementDevice = recording.get();
    }

    // Launches the game and puts the land of Resources under the models (the
    // game's own land loading does it once it exists). False on any failure.
    bool startGame() {
        if (failed(start())) return false;
        if (physicsWorld->land == nullptr) {
            LandMeshData land;
            if (!harness::landMeshFromFile((resources() / "Land.x").string(), land)) return false;
            if (physicsWorld->createLand(land) == nullptr) return false;
            restartModelAt(0.0f, 0.0f, 0.0f);
        }
        return true;
    }

    // n frames as the message loop renders them: the clock moves one frame
    // interval (at least a millisecond), then slot 5 and slot 6 run.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.now += app->frameIntervalMs > 0 ? static_cast<uint32_t>(app->frameIntervalMs) : 1u;
            ASSERT_EQ(app->renderFrame(), S_OK);
        }
    }
    void runLoopFor(uint32_t ms) { app->runMessageLoopFor(ms); }

    void press(SDL_Scancode key) { feed(keyEvent(key, true)); }
    void release(SDL_Scancode key) { feed(keyEvent(key, false)); }
    void hold(SDL_Scancode key, int n) {
        press(key);
        frames(n);
        release(key);
    }
    // A click whose down and up both fall before the next frame.
    void click(uint8_t button) {
        feed(buttonEvent(button, true, cursorX_, cursorY_));
        feed(buttonEvent(button, false, cursorX_, cursorY_));
    }
    // The cursor to (x, y) in window pixels (the menu bar included).
    void moveMouse(int x, int y) {
        cursorX_ = x;
        cursorY_ = y;
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        feed(event);
    }
    // Where the real loop takes events from: SDL's queue (for runLoopFor).
    void queueKey(SDL_Scancode key, bool down) {
        holdOnKeyboard(key, down);
        SDL_Event event = keyEvent(key, down);
        SDL_PushEvent(&event);
    }

    // The keyboard's own state of the key, as its driver keeps it in SDL
    // (the game reads it where no event tells of a key held).
    static void holdOnKeyboard(SDL_Scancode key, bool down) {
        const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[key] = down ? 1 : 0;
    }

    int drawCount() const { return recording ? static_cast<int>(recording->draws.size()) : 0; }

    std::unique_ptr<RecordingRenderDevice> recording;

private:
    int cursorX_ = 0;
    int cursorY_ = 0;
    static SDL_Event keyEvent(SDL_Scancode key, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        return event;
    }
    static SDL_Event buttonEvent(uint8_t button, bool down, int x, int y) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    // As the framework takes an event: the asynchronous key state, then the
    // input devices (which the window's focus would otherwise gate).
    void feed(const SDL_Event& event) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            holdOnKeyboard(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
        }
        noteAsyncKeyEvent(event);
        if (app && app->inputDevices) app->inputDevices->feedEvent(event);
    }
};
