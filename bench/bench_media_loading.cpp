// Loading the game's media and writing heads-up text, on the recording
// device (the work measured is ours: reading, decoding, rasterising, filling
// vertex buffers; the recording device's own copies are included).
//
// LoadResources loads whatever the Resources/ folder of the source tree
// holds (or the folder named by QV_RESOURCES_DIR): every ".x" mesh with its
// device copy, every PNG image, the three text fonts and the wide font. It
// reports an error while the folder holds no media. Aim: under 0.5 s for the game's 39 meshes, 22 images and land.
// ReadGeneratedLand reads a text ".x" land of 65,535 vertices, the most a
// land may have, so the reader's speed shows without the media too.
// HudStrings draws 100 HUD strings, as a busy frame does. Aim: under 1.5 ms.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/image_texture.h"
#include "platform/graphics/recording_render_device.h"
#include "platform/graphics/texture_font.h"
#include "platform/graphics/wide_text_font.h"

namespace {

bool endsWith(const std::string& name, const char* suffix) {
    const size_t n = strlen(suffix);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

std::vector<std::string> resourceFiles(const char* suffix) {
    std::vector<std::string> files;
    const char* other = getenv("QV_RESOURCES_DIR");
    const std::string folder = other ? other : QV_SOURCE "/Resources";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (endsWith(e->d_name, suffix)) files.push_back(folder + "/" + e->d_name);
        closedir(dir);
    }
    return files;
}

void LoadResources(benchmark::State& state) {
    const std::vector<std::string> meshes = resourceFiles(".x");
    const std::vector<std::string> images = resourceFiles(".png");
    if (meshes.empty() && images.empty()) {
        state.SkipWithError("Resources/ holds no media yet");
        return;
    }
    for (auto _ : state) {
        RecordingRenderDevice device;
        std::vector<std::unique_ptr<MeshAsset>> loaded;
        for (const std::string& path : meshes) {
            loaded.push_back(std::make_unique<MeshAsset>());
            if (loaded.back()->load(&device, path.c_str()) == 0) loaded.back()->acquireDeviceCopy();
        }
        std::vector<ImageTexture> textures(images.size());
        for (size_t i = 0; i < images.size(); ++i) createTextureFromFile(device, images[i].c_str(), &textures[i]);
        TextureFont hud("Arial", 9, fontBold), big("Arial", 16, fontBold), label("Arial", 9, fontDepthTested);
        for (TextureFont* font : {&hud, &big, &label}) {
            font->buildGlyphTexture(&device);
            font->acquireDeviceResources();
        }
        WideTextFont wide;
        wide.create(&device);
        benchmark::DoNotOptimize(loaded.data());
    }
    state.counters["meshes"] = static_cast<double>(meshes.size());
    state.counters["images"] = static_cast<double>(images.size());
}
BENCHMARK(LoadResources)->Unit(benchmark::kMillisecond);

void ReadGeneratedLand(benchmark::State& state) {
    // 255 x 257 vertices on gentle hills, two triangles per cell, one
    // material with a surface in its emissive colour.
    const int columns = 255, rows = 257;
    std::string text = "xof 0303txt 0032\nMesh Land {\n";
    char line[96];
    snprintf(line, sizeof line, "%d;\n", columns * rows);
    text += line;
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            snprintf(line, sizeof line, "%d.000000;%f;%d.000000;%s\n", x, 0.01 * ((x * 7 + z * 3) % 50), z,
                     x == columns - 1 && z == rows - 1 ? ";" : ",");
            text += line;
        }
    const int faces = (columns - 1) * (rows - 1) * 2;
    snprintf(line, sizeof line, "%d;\n", faces);
    text += line;
    int written = 0;
    for (int z = 0; z + 1 < rows; ++z)
        for (int x = 0; x + 1 < columns; ++x) {
            const int a = z * columns + x, b = a + columns;
            snprintf(line, sizeof line, "3;%d,%d,%d;,\n3;%d,%d,%d;%s\n", a, b, a + 1, a + 1, b, b + 1,
                     (written += 2) == faces ? ";" : ",");
            text += line;
        }
    text += "MeshMaterialList { 1; 1; 0;; Material { 0.4;0.6;0.3;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.5;0.2;; } }\n}\n";
    for (auto _ : state) {
        XMeshData mesh;
        XReadError error;
        if (!readXFileFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "land.x", mesh, error)) {
            state.SkipWithError(error.message);
            return;
        }
        std::vector<uint16_t> sorted;
        std::vector<AttributeRange> table;
        sortFacesByMaterial(mesh, sorted, table);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ReadGeneratedLand)->Unit(benchmark::kMillisecond);

void HudStrings(benchmark::State& state) {
    RecordingRenderDevice device;
    TextureFont hud("Arial", 9, fontBold);
    if (hud.buildGlyphTexture(&device) != 0 || hud.acquireDeviceResources() != 0) {
        state.SkipWithError("no font");
        return;
    }
    device.BeginScene();
    char lines[100][48];
    for (int i = 0; i < 100; ++i) snprintf(lines[i], sizeof lines[i], "THROTTLE:  %8.3f  line %d", i * 0.37, i);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) hud.drawScreenText(16, 15.0f + 15 * (i % 25), 0xFFC8C8C8, lines[i]);
        device.clearLog();
    }
}
BENCHMARK(HudStrings)->Unit(benchmark::kMicrosecond);

}  // namespace
