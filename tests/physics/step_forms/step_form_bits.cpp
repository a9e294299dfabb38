// Prints, frame by frame, a hash of every chip's motion state and of the
// random generator while models whose links break (a car and a mat made
// weak, and a chain of wheels at its ordinary strength) fall onto the
// generated land. Built twice, with the physics in lanes and in its scalar
// form (QV_NO_LANES); the test physics_lanes_match_scalar runs both and wants
// the same lines. Exits 1 when no link broke (the run would show nothing).

#include <cstdint>
#include <cstdio>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/lanes.h"
#include "physics/state_hash.h"
#include "physics/world.h"

namespace {

uint64_t stateHash(const PhysicsWorld& world) {
    // Seeded as these runs have always been, so their printed hashes stay comparable.
    StateHash hash{1469598103934665603ull};
    const auto add = [&hash](const void* data, size_t size) { hash.bytes(data, size); };
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& c = *world.chips[i];
        add(&c.position, sizeof c.position);
        add(c.orientation.m, sizeof c.orientation.m);
        add(&c.orientationQuat, sizeof c.orientationQuat);
        add(&c.momentum, sizeof c.momentum);
        add(&c.angularMomentum, sizeof c.angularMomentum);
        add(&c.velocity, sizeof c.velocity);
        add(&c.angularVelocity, sizeof c.angularVelocity);
        add(&c.linkLoad, sizeof c.linkLoad);
        add(&c.detachState, sizeof c.detachState);
        const int root = c.root->index;
        add(&root, sizeof root);
    }
    const uint32_t draws = gameRandState();
    add(&draws, sizeof draws);
    return hash.h;
}

// A chain of links solved one at a time, put down by the land's low-x edge:
// an arm of hinged chips out over the edge (east, the side of lower x),
// wheels hung on wheels at its end (free axles without brake, of both zero
// signs, and one braked), a branch with a welded cowl and a wheel of its
// own, and a short arm west ending in a welded chip. 39 chips.
void buildWheelChain(PhysicsWorld& world) {
    using namespace generated_models;
    Chip* core = makeChip(world, corePanel);
    Chip* c = core;
    Chip* middle = nullptr;
    for (int k = 0; k < 9; ++k) {
        c = attach(world, c, east, plainChip, k % 3 == 1 ? 15.0f : k % 3 == 2 ? -15.0f : 0.0f);
        if (k == 4) middle = c;
    }
    const auto hangWheels = [&world](Chip* w, int count, float firstBrake) {
        for (int k = 0; k < count; ++k) {
            Chip* next = makeChip(world, wheel);
            const float brake = k == 0 ? firstBrake : k % 2 == 0 ? 0.0f : -0.0f;
            world.attachFreeHinge(w, Vec3(0.3f, 0.0f, 0.0f), next, Vec3(-0.3f, 0.0f, 0.0f), Vec3(0, 1, 0), brake);
            w = next;
        }
    };
    hangWheels(attachWheel(world, c, east), 12, -0.0f);
    Chip* branch = attach(world, middle, north, plainChip, 30.0f);
    attach(world, attach(world, branch, east, cowl), north, plainChip);
    hangWheels(attachWheel(world, branch, north), 4, 0.4f);
    c = core;
    for (int k = 0; k < 5; ++k) c = attach(world, c, west, plainChip, k == 2 ? -20.0f : 0.0f);
    world.attachWelded(c, west.anchorInParent, makeChip(world, plainChip), west.anchorInChild, west.hingeAxis, 0.0f);
}

// The model put down over the land at (x, z); where rough, pushed and spun
// with every fifth link weak.
int run(const char* name, void (*build)(PhysicsWorld&), int frames, float x = generated_land::plainX,
        float z = generated_land::plainZ, bool rough = true) {
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    world.createLand(generated_land::makeLand());
    build(world);
    generated_models::putDown(world, x, z);
    int n = 0;
    for (int i = 0; i < world.chipCount; ++i)
        for (int k = 0; k < world.chips[i]->linkCount; ++k)
            if (rough && ++n % 5 == 0) world.chips[i]->links[k].breakLoad = 0.05f;
    world.linkBreaking = 1;
    if (rough) {
        world.chips[0]->momentum = Vec3(4000.0f, 2000.0f, 0.0f);
        world.chips[0]->angularMomentum = Vec3(0.0f, 300.0f, 50.0f);
    }
    gameSrand(0);
    for (int frame = 1; frame <= frames; ++frame) {
        world.step(false);
        std::printf("%s %d %016llx\n", name, frame, static_cast<unsigned long long>(stateHash(world)));
    }
    int broken = 0;
    for (int i = 0; i < world.chipCount; ++i) broken += world.chips[i]->detachState == 2 ? 1 : 0;
    std::printf("%s broken %d\n", name, broken);
    physicsWorld = nullptr;
    return broken;
}

}  // namespace

int main() {
    std::fprintf(stderr, "the physics %s\n", haveLanes ? "in lanes" : "in its scalar form");
    const int broken = run("weak_mat", [](PhysicsWorld& w) { generated_models::buildMat(w, 5); }, 40) +
                       run("weak_car", [](PhysicsWorld& w) { generated_models::buildCar(w); }, 60);
    // Dropped as built: the part over the edge falls and swings on the rest.
    run("wheel_chain", buildWheelChain, 90, generated_land::minX + 4.0f, 0.0f, false);
    return broken > 0 ? 0 : 1;
}
