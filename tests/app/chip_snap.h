#pragma once
// What a chip's run is made of, for the tests that play a recorded run back
// and compare it with the recording, chip for chip, bit for bit.

#include <cstring>

#include "physics/chip.h"

struct ChipSnap {
    Vec3 position;
    Mat4 orientation;
    Vec3 momentum, angularMomentum, velocity, angularVelocity;
    float power, energy, armCharge, linkLoad;
    int parent;  // index, -1 for a root
    int detachState, crushed;
};

inline ChipSnap snapOf(const Chip& c) {
    ChipSnap s;
    std::memset(static_cast<void*>(&s), 0, sizeof s);  // padding too: snaps are compared whole
    s.position = c.position;
    s.orientation = c.orientation;
    s.momentum = c.momentum;
    s.angularMomentum = c.angularMomentum;
    s.velocity = c.velocity;
    s.angularVelocity = c.angularVelocity;
    s.power = c.power;
    s.energy = c.energy;
    s.armCharge = c.armCharge;
    s.linkLoad = c.linkLoad;
    s.parent = c.parent != nullptr ? c.parent->index : -1;
    s.detachState = c.detachState;
    s.crushed = c.crushed;
    return s;
}

inline bool sameSnap(const ChipSnap& a, const ChipSnap& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
