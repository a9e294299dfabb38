// The recorded checkpoints the golden step tests share: a scene's state is
// folded into one running hash (physics/state_hash.h), compared at fixed
// frames, and on a mismatch printed as an initializer ready to paste.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/state_hash.h"

struct Checkpoint {
    int frame;
    uint64_t hash;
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

// Fails unless the run met every recorded checkpoint; on a mismatch names the
// first frame that differs and prints the run's checkpoints to paste.
inline void expectCheckpoints(const char* scene, const std::vector<Checkpoint>& golden,
                              const std::vector<Checkpoint>& actual) {
    bool same = actual.size() == golden.size();
    for (size_t i = 0; same && i < actual.size(); ++i) same = actual[i].hash == golden[i].hash;
    if (same) return;
    for (size_t i = 0; i < actual.size() && i < golden.size(); ++i) {
        if (actual[i].hash == golden[i].hash) continue;
        ADD_FAILURE() << "the step's results first differ by frame " << actual[i].frame;
        break;
    }
    ADD_FAILURE() << "checkpoints of " << scene << " as this build computes them:\n" << asInitializer(actual);
}
