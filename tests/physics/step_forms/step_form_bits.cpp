// Prints, frame by frame, a hash of every chip's motion state and of the
// random generator while models whose links break fall onto the generated
// land. Built twice, with the physics in lanes and in its scalar form
// (QV_NO_LANES); the test physics_lanes_match_scalar runs both and wants the
// same lines. Exits 1 when no link broke (the run would show nothing).

#include <cstdint>
#include <cstdio>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/lanes.h"
#include "physics/world.h"

namespace {

uint64_t stateHash(const PhysicsWorld& world) {
    uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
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
    return h;
}

// The model pushed and spun over the plain, every fifth link weak.
int run(const char* name, void (*build)(PhysicsWorld&), int frames) {
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    world.createLand(generated_land::makeLand());
    build(world);
    generated_models::putDown(world, generated_land::plainX, generated_land::plainZ);
    int n = 0;
    for (int i = 0; i < world.chipCount; ++i)
        for (int k = 0; k < world.chips[i]->linkCount; ++k)
            if (++n % 5 == 0) world.chips[i]->links[k].breakLoad = 0.05f;
    world.linkBreaking = 1;
    world.chips[0]->momentum = Vec3(4000.0f, 2000.0f, 0.0f);
    world.chips[0]->angularMomentum = Vec3(0.0f, 300.0f, 50.0f);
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
    return broken > 0 ? 0 : 1;
}
