// Building the land's collision mesh for generated lands of 65,535 vertices,
// the most a land file's 16-bit index buffer can address. It runs once per
// land load, so it must stay well under a second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "../tests/physics/generated_land.h"
#include "physics/land_mesh.h"

namespace {

float hillHeight(float x, float z) { return 3.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f); }

// A 255 x 257 grid of shared vertices, two triangles per cell.
LandMeshData sharedGridLand() { return generated_land::unitGridLand(255, 257, hillHeight); }

// The same kind of hills with every triangle on vertices of its own (as a
// land exported with flat shading has them): 21,845 triangles, each
// position shared by up to six coincident copies that the smoothing joins.
LandMeshData splitTriangleLand() {
    LandMeshData d;
    const uint32_t cellsPerRow = 105;
    uint32_t next = 0;
    for (uint32_t t = 0; t < 21845; ++t) {
        const uint32_t cell = t / 2;
        const float x = static_cast<float>(cell % cellsPerRow), z = static_cast<float>(cell / cellsPerRow);
        const float corners[4][2] = {{x, z}, {x, z + 1}, {x + 1, z}, {x + 1, z + 1}};
        const int pick[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (int k = 0; k < 3; ++k) {
            const float* c = corners[pick[t % 2][k]];
            d.positions.push_back({c[0], hillHeight(c[0], c[1]), c[1]});
        }
        d.triangles.push_back({{next, next + 1, next + 2}, static_cast<int>(t % 3)});
        next += 3;
    }
    d.materialEmissive = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0.5f}};
    return d;
}

void buildLand(benchmark::State& state, const LandMeshData& data) {
    for (auto _ : state) {
        LandCollisionMesh mesh(data);
        benchmark::DoNotOptimize(mesh.faces.data());
    }
    state.counters["vertices"] = static_cast<double>(data.positions.size());
    state.counters["faces"] = static_cast<double>(data.triangles.size());
}

void BM_BuildLandSharedGrid(benchmark::State& state) { buildLand(state, sharedGridLand()); }
void BM_BuildLandSplitTriangles(benchmark::State& state) { buildLand(state, splitTriangleLand()); }

}  // namespace

BENCHMARK(BM_BuildLandSharedGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLandSplitTriangles)->Unit(benchmark::kMillisecond);
