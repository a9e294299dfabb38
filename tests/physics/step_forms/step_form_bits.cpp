// Prints, frame by frame, a hash of every chip's motion state and of the
// random generator while models whose links break (a car and a mat made
// weak, and a chain of wheels at its ordinary strength) fall onto the
// generated land, and what one chip's contact response makes of contact
// lists made up here to reach every branch of it (its lanes plan a body's
// contacts with fixed bodies four at a time). Built twice, with the physics
// in lanes and in its scalar form (QV_NO_LANES); the test
// physics_lanes_match_scalar runs both and wants the same lines. Exits 1
// when no link broke (the run would show nothing).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/lanes.h"
#include "physics/particles.h"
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


// One contact of a made-up list: the other body is the land (0), a fixed
// chip (1) or a moving one (2).
struct MadeContact {
    Vec3 point;
    Vec3 normal;
    float depth;
    int other = 0;
    float wheelDrag = 0.0f;
    float frictionFactor = 1.0f;
    float gripFactor = 1.0f;
};

struct ResponseCase {
    const char* name;
    int type;
    Vec3 velocity;
    Vec3 angularVelocity;
    Vec3 angularMomentum;
    std::initializer_list<MadeContact> contacts;
};

constexpr float nan = NAN;
constexpr float inf = INFINITY;

// The chip's momenta and frame sums, each contact's recorded impulses, the
// push, the tree's peak impulse and the random draws, after one response.
// NaN counts as one value whatever its payload.
void respond(const ResponseCase& rc) {
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    world.createLand(generated_land::makeLand());
    Chip* chip = world.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 10.0f, 20.0f, 30.0f);
    Chip* still = world.addChip(ChipShape::panel, 1, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
    Chip* moving = world.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
    still->surfaceCoefficients[0] = 0.7f;
    still->surfaceCoefficients[1] = 0.4f;
    still->surfaceCoefficients[2] = 1.7f;
    moving->position = Vec3(0.5f, 0.2f, -0.3f);
    moving->velocity = Vec3(-1.0f, 0.5f, 2.0f);
    moving->angularVelocity = Vec3(0.3f, -2.0f, 1.0f);
    moving->updateDerivedState();
    chip->type = rc.type;
    chip->position = Vec3(0.25f, 1.5f, -0.75f);
    chip->orientation = Mat4::rotatedAboutAxis(Mat4(), Vec3(0.6f, 0.0f, 0.8f), 0.7f);
    chip->updateDerivedState();
    chip->velocity = rc.velocity;
    chip->angularVelocity = rc.angularVelocity;
    chip->angularMomentum = rc.angularMomentum;
    chip->momentum = Vec3(1.0f, -2.0f, 0.5f);
    chip->surfaceCoefficients[0] = 0.3f;
    chip->surfaceCoefficients[1] = 0.9f;
    chip->surfaceCoefficients[2] = 0.8f;
    Chip* others[] = {world.landBody, still, moving};
    for (const MadeContact& m : rc.contacts) {
        Contact& c = chip->contacts[chip->contactCount++];
        c.point = m.point;
        c.normal = m.normal;
        c.depth = m.depth;
        c.other = others[m.other];
        c.wheelDrag = m.wheelDrag;
        c.frictionFactor = m.frictionFactor;
        c.gripFactor = m.gripFactor;
        c.frictionImpulse = Vec3(0.5f, 0.25f, 0.125f);
    }
    gameSrand(7);
    dustParticles.clear();
    chip->resolveContacts();

    StateHash hash{1469598103934665603ull};
    const auto add = [&hash](const Vec3& v) {
        for (float f : {v.x, v.y, v.z}) hash.add(std::isnan(f) ? nan : f);
    };
    add(chip->momentum);
    add(chip->angularMomentum);
    add(chip->frameImpulse);
    add(chip->frameAngularImpulse);
    add(chip->contactPush);
    add(Vec3(chip->root->peakContactImpulse, 0.0f, 0.0f));
    for (int i = 0; i < chip->contactCount; ++i) {
        add(chip->contacts[i].normalImpulse);
        add(chip->contacts[i].frictionImpulse);
    }
    hash.add(gameRandState());
    for (int i = 0; i < dustParticles.writePosition; ++i) {
        add(dustParticles.items[i].position);
        add(dustParticles.items[i].velocity);
    }
    std::printf("response %s %016llx\n", rc.name, static_cast<unsigned long long>(hash.h));
    physicsWorld = nullptr;
}

const Vec3 up(0.0f, 1.0f, 0.0f);
const Vec3 slope(0.0f, 0.8f, 0.6f);

const ResponseCase responseCases[] = {
    // Seven contacts (two rows of lanes), some resting, some not touching,
    // sliding fast enough to raise dust, on faces with their own factors.
    {"slide_two_rows", ChipType::chip, Vec3(40.0f, -3.0f, 5.0f), Vec3(1.0f, 2.0f, -0.5f), Vec3(3.0f, -1.0f, 2.0f),
     {{Vec3(0.5f, 1.45f, -0.7f), up, -0.02f},
      {Vec3(0.0f, 1.45f, -0.8f), up, -0.01f, 0, 0.0f, 0.5f, 2.0f},
      {Vec3(0.3f, 1.5f, -0.5f), up, 0.0f},
      {Vec3(0.1f, 1.44f, -1.0f), slope, -0.03f, 0, 0.0f, 1.5f, 0.2f},
      {Vec3(0.4f, 1.46f, -0.6f), up, -0.0f},
      {Vec3(0.2f, 1.43f, -0.9f), up, -0.04f},
      {Vec3(0.6f, 1.47f, -0.4f), slope, -0.005f}}},
    // Slow and gripping: the contacts stick but on a face of little grip; a
    // spin counts against the grip.
    {"stick_and_spin", ChipType::chip, Vec3(0.01f, -0.5f, 0.02f), Vec3(0.0f, 0.1f, 0.0f), Vec3(0.0f, 0.0f, 0.0f),
     {{Vec3(0.5f, 1.45f, -0.7f), up, -0.02f},
      {Vec3(0.0f, 1.45f, -0.8f), up, -0.02f, 0, 0.0f, 1.0f, 0.5f},
      {Vec3(0.1f, 1.45f, -0.6f), up, -0.02f, 0, 0.0f, 1.0f, 8.0f}}},
    {"spin_loses_grip", ChipType::chip, Vec3(0.01f, -0.5f, 0.02f), Vec3(0.0f, 0.1f, 0.0f), Vec3(0.0f, 400.0f, 0.0f),
     {{Vec3(0.5f, 1.45f, -0.7f), up, -0.02f}, {Vec3(0.0f, 1.45f, -0.8f), up, -0.02f, 0, 0.0f, 1.0f, 8.0f}}},
    // A wheel on faces that drag: its spin goes at every such contact.
    {"wheel_drag", ChipType::wheel, Vec3(5.0f, -1.0f, 0.0f), Vec3(0.0f, 0.0f, 20.0f), Vec3(0.0f, 0.0f, 50.0f),
     {{Vec3(0.25f, 1.2f, -0.75f), up, -0.01f, 0, 0.5f},
      {Vec3(0.3f, 1.2f, -0.75f), up, -0.02f, 0, 0.0f},
      {Vec3(0.2f, 1.2f, -0.75f), up, -0.01f, 0, 1.0f},
      {Vec3(0.25f, 1.2f, -0.7f), up, -0.01f, 0, -1.0f},
      {Vec3(0.25f, 1.2f, -0.8f), up, -0.01f, 0, 0.25f},
      {Vec3(0.25f, 1.2f, -0.85f), up, -0.01f, 1, 0.5f}}},
    // Against a fixed chip: its own factors, not the face's.
    {"fixed_other", ChipType::chip, Vec3(2.0f, -1.0f, 1.0f), Vec3(0.5f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f),
     {{Vec3(0.5f, 1.45f, -0.7f), up, -0.02f, 1}, {Vec3(0.0f, 1.45f, -0.8f), slope, -0.01f, 0}}},
    // A moving other body takes the response one contact at a time.
    {"moving_other", ChipType::chip, Vec3(2.0f, -1.0f, 1.0f), Vec3(0.5f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f),
     {{Vec3(0.5f, 1.45f, -0.7f), up, -0.02f, 2}, {Vec3(0.0f, 1.45f, -0.8f), slope, -0.01f, 0}}},
    // Degenerate normals and motions: a zero normal, a motion straight
    // along the normal (no tangent), a tiny normal, a falling body at rest
    // sideways.
    {"degenerate", ChipType::chip, Vec3(0.0f, -2.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f),
     {{Vec3(0.25f, 1.45f, -0.75f), Vec3(0.0f, 0.0f, 0.0f), -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), up, -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), Vec3(0.0f, 0.00001f, 0.0f), -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), Vec3(0.0f, -1.0f, 0.0f), -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), Vec3(-0.0f, 1.0f, -0.0f), -0.01f}}},
    // Values that are not numbers, or infinite.
    {"nan_inf", ChipType::chip, Vec3(3.0f, -1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f),
     {{Vec3(nan, 1.45f, -0.75f), up, -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), Vec3(nan, 1.0f, 0.0f), -0.02f},
      {Vec3(inf, 1.45f, -0.75f), up, -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), Vec3(0.0f, inf, 0.0f), -0.02f},
      {Vec3(0.25f, 1.45f, -0.75f), up, -inf}}},
    {"nan_depth", ChipType::chip, Vec3(3.0f, -1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f),
     {{Vec3(0.25f, 1.45f, -0.75f), up, nan}, {Vec3(0.3f, 1.45f, -0.75f), up, -0.02f}}},
    {"nan_motion", ChipType::chip, Vec3(nan, -1.0f, 0.0f), Vec3(0.0f, inf, 0.0f), Vec3(0.0f, 1.0f, 0.0f),
     {{Vec3(0.25f, 1.45f, -0.75f), up, -0.01f}, {Vec3(0.3f, 1.45f, -0.75f), up, -0.02f}}},
};

}  // namespace

int main() {
    std::fprintf(stderr, "the physics %s\n", haveLanes ? "in lanes" : "in its scalar form");
    const int broken = run("weak_mat", [](PhysicsWorld& w) { generated_models::buildMat(w, 5); }, 40) +
                       run("weak_car", [](PhysicsWorld& w) { generated_models::buildCar(w); }, 60);
    // Dropped as built: the part over the edge falls and swings on the rest.
    run("wheel_chain", buildWheelChain, 90, generated_land::minX + 4.0f, 0.0f, false);
    for (const ResponseCase& rc : responseCases) respond(rc);
    return broken > 0 ? 0 : 1;
}
