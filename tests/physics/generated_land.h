#pragma once
// A land made in code for the end-to-end runs and the physics benchmark: one
// regular grid of triangles, in plain data as the land loader hands it over,
// with three kinds of ground along x:
//
//   x < -30        rolling hills, up to 3 m high, rising gently out of the plain
//   -30 .. 40      a flat plain at height 0: where models are put down
//   40 .. 80       a straight slope (1 in 5) down into the water, whose line
//                  (height -0.45) it crosses at x = 42.25
//   x > 80         a flat lake bottom 8 m down
//
// The grid spans x -100 .. 140 and z -60 .. 60 in 4 m cells; neighbouring
// cells share their vertices. Every triangle winds with its normal up and uses
// the one neutral material (no wheel drag, grip and friction factor 1).
//
// unitGridLand makes the plainer grids of the land tests and benchmark: one
// metre cells from the origin over any height function.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "physics/land_mesh.h"

namespace generated_land {

inline constexpr float minX = -100.0f;
inline constexpr float maxX = 140.0f;
inline constexpr float minZ = -60.0f;
inline constexpr float maxZ = 60.0f;
inline constexpr float cell = 4.0f;

// Where to put things down: the middle of the plain, and a spot over the lake.
inline constexpr float plainX = 0.0f;
inline constexpr float plainZ = 0.0f;
inline constexpr float lakeX = 110.0f;
inline constexpr float lakeZ = 0.0f;
inline constexpr float lakeBottom = -8.0f;

// The ground's height at (x, z), which the grid samples at its vertices.
inline float heightAt(float x, float z) {
    if (x < -30.0f) {
        // The hills fade in over 15 m so that the plain has no step.
        const float ramp = std::min(1.0f, (-30.0f - x) / 15.0f);
        return ramp * (1.5f + 1.5f * std::sin(0.25f * x) * std::cos(0.25f * z));
    }
    if (x <= 40.0f) return 0.0f;
    return std::max(lakeBottom, -(x - 40.0f) * 0.2f);
}

inline LandMeshData makeLand() {
    const int columns = static_cast<int>((maxX - minX) / cell);  // cells along x
    const int rows = static_cast<int>((maxZ - minZ) / cell);     // cells along z
    LandMeshData data;
    data.positions.reserve(static_cast<size_t>((columns + 1) * (rows + 1)));
    for (int i = 0; i <= columns; ++i) {
        for (int j = 0; j <= rows; ++j) {
            const float x = minX + cell * static_cast<float>(i);
            const float z = minZ + cell * static_cast<float>(j);
            data.positions.push_back(Vec3(x, heightAt(x, z), z));
        }
    }
    const auto vertex = [rows](int i, int j) { return static_cast<uint32_t>(i * (rows + 1) + j); };
    data.triangles.reserve(static_cast<size_t>(2 * columns * rows));
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // (x0, z0), (x0, z1), (x1, z0) and (x0, z1), (x1, z1), (x1, z0):
            // (p0 - p2) x (p1 - p0) points up for both.
            const uint32_t a = vertex(i, j), b = vertex(i, j + 1), c = vertex(i + 1, j), d = vertex(i + 1, j + 1);
            data.triangles.push_back(LandTriangle{{a, b, c}, 0});
            data.triangles.push_back(LandTriangle{{b, d, c}, 0});
        }
    }
    data.materialEmissive = {Vec3(0.0f, 0.0f, 0.0f)};
    return data;
}

// A columns x rows grid of shared vertices at whole metres from the origin,
// heights from height(x, z), two triangles per cell in the one material.
inline LandMeshData unitGridLand(uint32_t columns, uint32_t rows, float (*height)(float x, float z)) {
    LandMeshData d;
    for (uint32_t i = 0; i < columns; ++i)
        for (uint32_t j = 0; j < rows; ++j) {
            const float x = static_cast<float>(i), z = static_cast<float>(j);
            d.positions.push_back({x, height(x, z), z});
        }
    for (uint32_t i = 0; i + 1 < columns; ++i)
        for (uint32_t j = 0; j + 1 < rows; ++j) {
            const uint32_t a = i * rows + j, b = a + 1, c = a + rows, e = c + 1;
            d.triangles.push_back({{a, b, c}, 0});
            d.triangles.push_back({{b, e, c}, 0});
        }
    d.materialEmissive = {{0, 0, 0}};
    return d;
}

}  // namespace generated_land
