#pragma once
// The physics step's hard cases, for its benchmark and its golden test: big
// models of every shape, fast and falling models, models that reach past the
// land's edge, and the sample models at rest. Each scene starts from a fresh
// world on the generated land (tests/physics/generated_land.h) and leaves the
// random generator seeded with 0.
//
// Model files are written here as text and read by the model reader, which
// leaves the core 5 m up at the origin; the tree is then posed around it, so
// a long chain runs north far past the land's edge (z -60) and its far part
// has no land under it:
//   chain512        512 chips, each hung north of the one before;
//   wheelChain511   the core and 255 wheels, each wheel hung on the wheel before;
//   chipWheels511   the core and 170 chips in a chain, each chip carrying a wheel;
//   plate512        16 rows of 32 chips: a spine north, each spine chip with a
//                   row of 31 to the east.
// Made in code (tests/physics/generated_models.h):
//   carDrop         the sample car (Data/Car.txt) with its core 30 m up;
//   matFlung        the 512-chip mat flung west at 35 m/s, across the hills
//                   and past the land's edge;
//   sample<Name>    each sample model of Data, read and left to fall and rest.

#include <cstdio>
#include <string>

#include "common/game_random.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

namespace stress_scenes {

// A fresh world on the generated land, with empty model tables.
inline void freshWorld() {
    delete physicsWorld;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
    physicsWorld->createLand(generated_land::makeLand());
    clearChipTable();
    clearModelVariables();
    modelHooks = ModelHooks{};
}

// A model file whose body is the given chip tree text.
inline std::string modelText(const std::string& body) {
    return "Val\n{\n}\nKey\n{\n}\nBody {\n" + body + "\n}\nMODELEND\n";
}

// `count` copies of `open`, each holding the next, then as many closings.
inline std::string nested(const std::string& open, int count, const std::string& inner = "") {
    std::string text;
    for (int k = 0; k < count; ++k) text += open + " {\n";
    text += inner;
    for (int k = 0; k < count; ++k) text += "}\n";
    return text;
}

inline std::string chainBody(int chips) { return "Core() {\n" + nested("N:Chip()", chips - 1) + "}\n"; }
inline std::string wheelChainBody(int wheels) { return "Core() {\n" + nested("N:Wheel()", wheels) + "}\n"; }
inline std::string chipWheelsBody(int chips) {
    return "Core() {\n" + nested("W:Wheel() {}\nN:Chip()", chips) + "}\n";
}
inline std::string plateBody(int rows, int columns) {
    const std::string row = nested("E:Chip()", columns - 1);
    std::string text = "Core() {\n" + row;
    for (int r = 1; r < rows; ++r) text += "N:Chip() {\n" + row;
    for (int r = 0; r < rows; ++r) text += "}\n";
    return text;
}

// Reads the model as an opener does (check pass, then the real one) and
// poses the tree around the core the reader left 5 m up at the origin.
inline bool readModel(const std::string& text) {
    if (loadModelText(text.data(), text.size(), true) != 0) return false;
    if (loadModelText(text.data(), text.size(), false) != 0) return false;
    if (chipTableCount <= 0 || physicsWorld->chipCount <= 0) return false;
    Chip* core = physicsWorld->chips[0];
    physicsWorld->resetTreePose(core, core);
    core->computeModelAggregates();
    gameSrand(0);
    return true;
}

inline bool readModelFile(const char* name) {
    const std::string path = std::string(QV_FIXTURES) + "/../../Data/" + name;
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return !text.empty() && readModel(text);
}

inline bool chain512() {
    freshWorld();
    return readModel(modelText(chainBody(512))) && physicsWorld->chipCount == 512;
}
inline bool wheelChain511() {
    freshWorld();
    return readModel(modelText(wheelChainBody(255))) && physicsWorld->chipCount == 511;
}
inline bool chipWheels511() {
    freshWorld();
    return readModel(modelText(chipWheelsBody(170))) && physicsWorld->chipCount == 511;
}
inline bool plate512() {
    freshWorld();
    return readModel(modelText(plateBody(16, 32))) && physicsWorld->chipCount == 512;
}

inline bool carDrop() {
    freshWorld();
    if (!readModelFile("Car.txt")) return false;
    Chip* core = physicsWorld->chips[0];
    core->translateTree(Vec3(0.0f, 30.0f - core->position.y, 0.0f));
    physicsWorld->resetTreePose(core, core);
    core->computeModelAggregates();
    return true;
}

inline bool matFlung() {
    freshWorld();
    generated_models::buildMat(*physicsWorld);
    generated_models::putDown(*physicsWorld, -25.0f, 0.0f);
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* chip = physicsWorld->chips[i];
        chip->momentum = Vec3(-35.0f, 2.0f, 0.0f) * chip->mass;
    }
    gameSrand(0);
    return physicsWorld->chipCount == 512;
}

inline bool sampleCar() { return freshWorld(), readModelFile("Car.txt"); }
inline bool sampleChips100() { return freshWorld(), readModelFile("Chips100.txt"); }
inline bool samplePlane() { return freshWorld(), readModelFile("Plane.txt"); }
inline bool sampleTank() { return freshWorld(), readModelFile("Tank.txt"); }

struct Scene {
    const char* name;
    bool (*setUp)();
};

inline constexpr Scene scenes[] = {
    {"chain512", chain512},     {"wheelChain511", wheelChain511}, {"chipWheels511", chipWheels511},
    {"plate512", plate512},     {"carDrop", carDrop},             {"matFlung", matFlung},
    {"sampleCar", sampleCar},   {"sampleChips100", sampleChips100}, {"samplePlane", samplePlane},
    {"sampleTank", sampleTank},
};

// What a scene leaves behind for the next user of the globals.
inline void tearDown() {
    delete physicsWorld;
    physicsWorld = nullptr;
    clearChipTable();
    clearModelVariables();
    modelHooks = ModelHooks{};
}

}  // namespace stress_scenes
