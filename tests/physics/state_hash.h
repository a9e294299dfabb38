// The running hash the tests fold a world's state into, to compare two runs
// (or a run with recorded constants) bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "physics/math3d.h"

// FNV-1a over raw bytes: every bit of every value counts, -0.0 and +0.0 differ.
struct StateHash {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    void add(const Vec3& v) { bytes(&v, sizeof v); }
    void add(const Quat& q) { bytes(&q, sizeof q); }
    void add(const Mat3& m) { bytes(m.m, sizeof m.m); }
    void add(const Mat4& m) { bytes(m.m, sizeof m.m); }
    void add(float f) { bytes(&f, sizeof f); }
    void add(int32_t i) { bytes(&i, sizeof i); }
    void add(uint32_t u) { bytes(&u, sizeof u); }
};
