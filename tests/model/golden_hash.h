// The running hash and the recorded checkpoints the golden step tests share:
// a scene's state is folded into one FNV-1a hash, compared at fixed frames,
// and on a mismatch printed as an initializer ready to paste.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/math3d.h"

struct Checkpoint {
    int frame;
    uint64_t hash;
};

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

// The checkpoints as the initializer of a scene's recorded list.
inline std::string asInitializer(const std::vector<Checkpoint>& checkpoints) {
    std::string text = "{";
    char item[64];
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        std::snprintf(item, sizeof item, "%s{%d, 0x%016llxull}", i % 3 == 0 ? "\n     " : " ", checkpoints[i].frame,
                      static_cast<unsigned long long>(checkpoints[i].hash));
        text += item;
        if (i + 1 < checkpoints.size()) text += ",";
    }
    return text + "}";
}
