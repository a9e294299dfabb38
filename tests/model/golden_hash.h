// The recorded checkpoints the golden step tests share: a scene's state is
// folded into one running hash (physics/state_hash.h), compared at fixed
// frames, and on a mismatch printed as an initializer ready to paste.
#pragma once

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
