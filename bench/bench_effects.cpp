// The effect drawing of a frame on the OpenGL device at 640 × 480 on Mesa's
// software renderer (SDL's offscreen video), each iteration waiting for the
// picture to be finished:
//
//   Shadows/fast, Shadows/full   the shadows of the 100-chip plate
//                ("Data/Chips100.txt") resting on "Land.x", with the fast
//                setting (faces near the model, cached query) and without
//                (every face of the frame's list). Aim: 4 ms and 8 ms.
//   Effects/50, Effects/500      drawEffects with the three particle pools
//                full and alive (300 dust, 300 splashes, 2,000 impacts) and
//                50 or 500 bullets flying across the view, the billboard
//                meshes' images in the effect volume as in the game
//                (tests/render/effect_bench_scene.h). Aim: 8 ms and 20 ms.
//                Counter: billboards drawn.
//
// The meshes are the game's own, from "Resources".

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "common/game_random.h"
#include "model/model_reader.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "platform/shell/app_shell.h"
#include "platform/view_window.h"
#include "platform/shell/error_box.h"
#include "platform/shell/heap_settings.h"
#include "common/millisecond_clock.h"
#include "render/camera_state.h"
#include "render/chip_shadows.h"
#include "render/effect_bench_scene.h"
#include "render/effect_billboards.h"
#include "render/view_matrices.h"

namespace {

const std::string source = QV_SOURCE;

struct Window {
    RecordingErrorBox errorBox;
    FakeClock clock;
    AppShell app{errorBox, clock};
    EffectBenchScene scene;
    EffectDrawContext& context = scene.context;

    bool open() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        keepFreedHeapMemory();  // as the game does at start-up
        if (!openViewWindow(app, 640, 480)) return false;
        RenderDevice& device = *app.device;
        if (failed(device.CreateVertexBuffer(1600, D3DUSAGE_POINTS, fvfLine, D3DPOOL_DEFAULT,
                                             &context.lineVertexBuffer)))
            return false;
        if (!scene.load(device, source + "/Resources")) return false;
        // The blend factors the device objects set for the whole run.
        device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        return true;
    }

    void camera(const Vec3& eye, const Vec3& at) {
        const Vec3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&cameraState.viewMatrix, &eye, &at, &up);
        cameraState.eye = eye;
        Mat4 projection(false);
        D3DXMatrixPerspectiveFovLH(&projection, 45.0f * degreesToRadians, 640.0f / 480.0f, 1.0f, 600.0f);
        const Mat4 identity;
        app.device->SetTransform(D3DTS_WORLD, identity.m);
        app.device->SetTransform(D3DTS_VIEW, cameraState.viewMatrix.m);
        app.device->SetTransform(D3DTS_PROJECTION, projection.m);
    }

    ~Window() {
        scene.release();
        if (app.device && context.lineVertexBuffer.valid()) app.device->ReleaseVertexBuffer(context.lineVertexBuffer);
        app.closeMainWindow();
    }
};

// "Land.x" as the physics takes it: vertices in file order, faces grouped
// by material, the materials' emissive colours.
bool loadLand(PhysicsWorld& world) {
    MeshAsset mesh;
    const std::string path = source + "/Resources/Land.x";
    if (!mesh.readFile(path.c_str())) return false;
    LandMeshData data;
    for (const XMeshVertex& v : mesh.data.vertices) data.positions.push_back(Vec3(v.position[0], v.position[1], v.position[2]));
    for (uint32_t f = 0; f < mesh.faceCount(); ++f) {
        data.triangles.push_back({{mesh.data.indices[3 * f], mesh.data.indices[3 * f + 1], mesh.data.indices[3 * f + 2]},
                                  static_cast<int>(mesh.data.faceMaterials[f])});
    }
    for (const MeshMaterial& m : mesh.data.materials) data.materialEmissive.push_back(Vec3(m.emissive[0], m.emissive[1], m.emissive[2]));
    groupLandTrianglesByMaterial(data);
    return world.createLand(data) != nullptr;
}

PhysicsWorld& plateOnLand() {
    static PhysicsWorld* world = [] {
        auto* w = new PhysicsWorld(1.0f / 30.0f, substepSetting);
        physicsWorld = w;
        const std::string model = source + "/Data/Chips100.txt";
        if (!loadLand(*w) || loadModelFile(model.c_str(), true) != 0 || loadModelFile(model.c_str(), false) != 0)
            return w;
        Chip* core = w->chips[0];
        core->position = Vec3(0.0f, 0.0f, 0.0f);
        w->resetTreePose(core, core);
        core->computeModelAggregates();
        const float ground = w->land->heightAt(core->modelMeanPosition.x, core->modelMeanPosition.z);
        core->translateTree(Vec3(0.0f, ground + 0.5f - core->position.y, 0.0f));
        w->resetTreePose(core, core);
        core->computeModelAggregates();
        gameSrand(0);
        for (int i = 0; i < 30; ++i) w->step(false);  // settled, with the frame's face lists built
        return w;
    }();
    physicsWorld = world;
    return *world;
}

void BM_Shadows(benchmark::State& state) {
    Window window;
    PhysicsWorld& world = plateOnLand();
    if (!window.open() || world.chipCount != 100) {
        state.SkipWithError("no window, meshes, land or model");
        return;
    }
    window.context.fastShadow = state.range(0) == 1;
    const Vec3 centre = world.chips[0]->modelMeanPosition;
    window.camera(centre + Vec3(-8.0f, 8.0f, -8.0f), centre);
    RenderDevice& device = *window.app.device;
    for (auto _ : state) {
        device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
        device.BeginScene();
        for (int i = 0; i < world.chipCount; ++i) drawChipShadow(window.context, *world.chips[i]);
        device.EndScene();
        glFinish();
    }
    state.counters["faces"] = window.context.fastShadow ? world.land->queryCount : world.land->frameCount;
}
BENCHMARK(BM_Shadows)->ArgName("fast")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Effects(benchmark::State& state) {
    Window window;
    if (!window.open()) {
        state.SkipWithError("no window or meshes");
        return;
    }
    const int bulletCount = static_cast<int>(state.range(0));
    window.scene.stage(bulletCount);
    for (auto _ : state) {
        window.scene.draw();
        glFinish();
    }
    state.counters["billboards"] = dustParticleCapacity + splashParticleCapacity + explosionParticleCapacity +
                                   bulletCount * bulletTrailLimit;
}
BENCHMARK(BM_Effects)->ArgName("bullets")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
