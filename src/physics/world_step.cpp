// One frame of the world, and the time integrator of one body.
//
// The order of the stages below, the shuffled order in which the chips are
// visited and the split of each substep into link passes are what make the
// simulation behave the way recorded runs expect; none of it may be
// reordered. Every random draw goes through gameRand() in this order, so a
// replay repeats the same shuffles.
//
// Chips are integrated linkIterationSetting times per substep with a
// fraction of the substep, each time after a full pass of the link solvers,
// so that stiff links stay together; free objects carry no links and are
// integrated once per substep. Both cover exactly one frame per step.

#include <cmath>
#include <cstdint>

#include "common/game_random.h"
#include "physics/bullet_hits.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/land_mesh.h"
#include "physics/link_solver.h"
#include "physics/link_waves.h"
#include "physics/motion_math.h"
#include "physics/packed_bodies.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

// The wide land broadphase covers a second of travel at 7 m per frame; the
// narrow one keeps 7 m around each model.
constexpr float landMargin = 7.0f;

bool isRoot(const Chip* chip) { return chip->parent == nullptr; }

// The parts of a chip record the substep's walks over the chips read: its
// first contacts, the motion and mass block, the pushes and tree links, and
// the kind and mesh. A record is some 9 kB with these spread over a dozen
// cache lines, and the walks visit the chips in shuffled order, so each walk
// asks for the next chip's lines while it works on the current one. Only a
// hint to the processor: nothing here reads or changes a value.
void prefetchChip(const Chip* chip) {
    __builtin_prefetch(&chip->type);
    __builtin_prefetch(&chip->contactCount);
    __builtin_prefetch(&chip->contacts[1]);
    __builtin_prefetch(&chip->contacts[2]);
    __builtin_prefetch(&chip->fixed);
    __builtin_prefetch(&chip->orientationTransposed);
    __builtin_prefetch(&chip->momentum);
    __builtin_prefetch(&chip->previousVelocity);
    __builtin_prefetch(&chip->mass);
    __builtin_prefetch(&chip->worldInverseInertia);
    __builtin_prefetch(&chip->contactPush);
    __builtin_prefetch(&chip->fluidForce);
    __builtin_prefetch(&chip->root);
    __builtin_prefetch(&chip->meshKind);
}

// The ARM charge a chip gains per frame: the same charge per second at
// either frame rate.
int armChargePerFrame() { return 150000 / baseFrameRate; }

// Land broadphase: the wide pass about once a second, the narrow pass every
// frame over what the wide pass found.
void rebuildWideLandCandidates(PhysicsWorld& world) {
    LandCollisionMesh* land = world.land;
    land->resetBroadList();
    const float radius = landMargin / world.frameTime;
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip* chip = world.chips[i];
        if (isRoot(chip)) land->markFacesNear(chip->modelMeanPosition, radius + chip->modelRadius);
    }
    for (int i = 0; i < world.objectCount; ++i) {
        const Chip* object = world.objects[i];
        if (object && isRoot(object)) land->markFacesNear(object->modelMeanPosition, radius + object->modelRadius);
    }
}

void rebuildFrameLandCandidates(PhysicsWorld& world) {
    LandCollisionMesh* land = world.land;
    const bool haveLand = land != nullptr && world.landBody != nullptr;
    if (haveLand) land->resetFrameList();
    for (int i = 0; i < world.chipCount; ++i) {
        Chip* chip = world.chips[i];
        chip->previousPosition = chip->position;
        if (haveLand && isRoot(chip)) land->markListedFacesNear(chip->modelMeanPosition, chip->modelRadius + landMargin);
    }
    for (int i = 0; i < world.objectCount; ++i) {
        Chip* object = world.objects[i];
        if (!object) continue;
        object->previousPosition = object->position;
        if (haveLand && isRoot(object))
            land->markListedFacesNear(object->modelMeanPosition, object->modelRadius + landMargin);
    }
}

// Swaps chipCount/10 pairs of the visiting order, two draws per swap, so
// that no chip is always solved first.
void shuffleVisitingOrder(PhysicsWorld& world) {
    const int n = world.chipCount;
    for (int k = 0; k < n / 10; ++k) {
        const int a = gameRand() % n;
        const int b = gameRand() % n;
        const int t = world.chipOrder[a];
        world.chipOrder[a] = world.chipOrder[b];
        world.chipOrder[b] = t;
    }
}

// The link passes of a substep, each followed by the chips' integration.
// The link solvers see the whole substep; the integration between their
// passes takes a fraction of it. Packed (link_waves.h) where the world's
// trees allow it, else on the chip records; the same bits either way.
//
// Each pass solves the trees of the chips that are roots when the pass comes
// to them, in visiting order. rootOrder holds the visiting positions of the
// roots as they stood at world.treeChanges == rootsStamp; while no link is
// cut (or made) the list stands for every chip's own word, and once one is,
// the pass asks the chips after the one just solved, and the next pass
// lists the roots afresh.
void runLinkStage(PhysicsWorld& world, float h, float savedSubstepTime, bool firstSubstep, int* rootOrder,
                  int rootCount, uint32_t rootsStamp) {
    PackedLinkPasses* packed = world.packLinkStage ? world.packedLinkPasses : nullptr;
    if (packed && !beginPackedLinkStage(*packed, world, firstSubstep)) packed = nullptr;
    const auto solveTree = [&world, &packed](Chip* chip) {
        if (!packed) {
            world.solveLinks(chip);
        } else if (!solvePackedTreeLinks(*packed, world, chip)) {
            // A break left trees the packed stage could not plan: the
            // chips take back what it did so far, and the rest of the
            // stage runs on them, every tree's links solved.
            endPackedLinkStage(*packed, world);
            packed = nullptr;
        }
    };
    for (int it = 0; it < linkIterationSetting; ++it) {
        world.substepTime = h;
        if (world.treeChanges != rootsStamp) {
            rootCount = 0;
            for (int k = 0; k < world.chipCount; ++k)
                if (isRoot(world.chips[world.chipOrder[k]])) rootOrder[rootCount++] = k;
            rootsStamp = world.treeChanges;
        }
        for (int r = 0; r < rootCount; ++r) {
            solveTree(world.chips[world.chipOrder[rootOrder[r]]]);
            if (world.treeChanges == rootsStamp) continue;
            for (int k = rootOrder[r] + 1; k < world.chipCount; ++k) {
                Chip* chip = world.chips[world.chipOrder[k]];
                if (isRoot(chip)) solveTree(chip);
            }
            break;
        }
        world.substepTime = h / static_cast<float>(linkIterationSetting);
        if (packed)
            integratePackedChips(*packed, world, it == linkIterationSetting - 1);
        else
            for (int k = 0; k < world.chipCount; ++k) world.chips[world.chipOrder[k]]->integrate();
        world.substepTime = savedSubstepTime;
    }
    if (packed) endPackedLinkStage(*packed, world);
}

void applyGravity(const PhysicsWorld& world, Chip* body) {
    if (!body->fixed) body->addImpulseAt(world.gravity * body->mass * world.substepTime, body->position);
    body->contactCount = 0;
}

}  // namespace

bool bulletsMayHitChips(const PhysicsWorld& world) {
    if (world.armChipCount == 0) return false;
    // The counter can be set from a script to any int, so the product is
    // formed in 64 bits: in 32 it would wrap negative and shut the gate.
    const int64_t ticks = readTickCounter ? readTickCounter() : 0;
    return ticks * 30 / baseFrameRate > 150;
}

void PhysicsWorld::step(bool noChipFluidForces) {
    substepTime = frameTime / static_cast<float>(substeps);
    if (paused || stopped) return;

    // The frame begins: where every body starts from, no hits yet.
    for (int i = 0; i < chipCount; ++i) {
        Chip* chip = chips[i];
        chip->previousPosition = chip->position;
        for (int& h : chip->hitCounts) h = 0;
    }
    for (int i = 0; i < objectCount; ++i) {
        Chip* object = objects[i];
        if (!object) continue;
        object->previousPosition = object->position;
        for (int& h : object->hitCounts) h = 0;
    }

    hitObjectsWithBullets(*this);
    if (bulletsMayHitChips(*this)) hitChipsWithBullets(*this);
    spawnBulletPuffsAndSplashes(*this);

    dustParticles.update();
    splashParticles.update();
    explosionParticles.update();
    bullets.update();

    for (int i = 0; i < chipCount; ++i) {
        Chip* chip = chips[i];
        chip->updateDerivedState();
        chip->peakContactImpulse = 0.0f;
        chip->frameImpulse = Vec3();
        chip->frameAngularImpulse = Vec3();
        chip->contacts[0].frictionImpulse = Vec3();
        if (chip->type == ChipType::arm) {
            chip->armCharge += static_cast<float>(armChargePerFrame());
            if (chip->armCharge >= chip->armMaxCharge) chip->armCharge = chip->armMaxCharge;
        }
    }
    for (int i = 0; i < objectCount; ++i) {
        Chip* object = objects[i];
        if (!object) continue;
        object->updateDerivedState();
        object->peakContactImpulse = 0.0f;
        object->frameImpulse = Vec3();
        object->frameAngularImpulse = Vec3();
    }

    // A world without land (none loaded yet, or the load failed) simply has
    // no land contacts.
    const bool haveLand = land != nullptr && landBody != nullptr;
    if (haveLand && landCheckFrame <= 0) rebuildWideLandCandidates(*this);
    rebuildFrameLandCandidates(*this);

    const float h = frameTime / static_cast<float>(substeps);
    const float savedSubstepTime = substepTime;
    // The visiting positions of the substep's roots.
    int substepRoots[maxWorldChips];
    for (int s = 0; s < substeps; ++s) {
        shuffleVisitingOrder(*this);

        // The push collected in the previous substep moves each whole tree;
        // then its links are straightened and its aggregates refreshed.
        for (int k = 0; k < chipCount; ++k) {
            Chip* chip = chips[chipOrder[k]];
            if (isRoot(chip)) prepareTree(*this, chip);
        }
        for (int i = 0; i < objectCount; ++i) {
            Chip* object = objects[i];
            if (object && isRoot(object)) prepareTree(*this, object);
        }

        linkOrderToggle = !linkOrderToggle;

        // Gravity, and the pushes and contact counts of the substep cleared.
        // A chip's gravity touches only that chip, and nothing before the
        // chips' land detection below reads or writes what is cleared here,
        // so one walk does both; it also notes the roots in visiting order,
        // which no stage before that detection changes, and whether any
        // chip stands where its fluid forces throw up a splash.
        for (int i = 0; i < objectCount; ++i)
            if (objects[i]) applyGravity(*this, objects[i]);
        int rootCount = 0;
        const uint32_t rootsStamp = treeChanges;
        bool chipsMaySplash = false;
        for (int k = 0; k < chipCount; ++k) {
            Chip* chip = chips[chipOrder[k]];
            if (k + 2 < chipCount) prefetchChip(chips[chipOrder[k + 2]]);
            applyGravity(*this, chip);
            chip->contactPush = Vec3();
            chip->modelPush = Vec3();
            if (!chip->fixed && withinSplashBand(chip->position.y)) chipsMaySplash = true;
            if (!isRoot(chip)) continue;
            chip->modelContactCount = 0;
            substepRoots[rootCount++] = k;
        }

        // Objects against the land and against each other.
        for (int i = 0; i < objectCount; ++i) {
            Chip* object = objects[i];
            if (!object) continue;
            object->contactPush = Vec3();
            object->modelPush = Vec3();
            Chip* root = object->root;
            root->modelContactCount = 0;
            if (haveLand) {
                land->queryFacesNear(root->modelMeanPosition, root->modelRadius);
                object->detectCollisions(landBody);
            }
        }
        for (int i = 0; i < objectCount; ++i) {
            for (int j = i + 1; j < objectCount; ++j) {
                if (objects[i] && objects[j] && objects[i] != objects[j]) objects[i]->detectCollisions(objects[j]);
            }
        }

        // Chips against the land: one detection per tree, from its root.
        if (haveLand) {
            for (int k = 0; k < rootCount; ++k) {
                Chip* chip = chips[chipOrder[substepRoots[k]]];
                land->queryFacesNear(chip->modelMeanPosition, chip->modelRadius);
                chip->detectCollisions(landBody);
            }
        }

        // Chips against objects, one pair per call.
        if (objectCount > 0) {
            for (int k = 0; k < chipCount; ++k) {
                Chip* chip = chips[chipOrder[k]];
                for (int i = 0; i < objectCount; ++i) {
                    if (objects[i] && objects[i] != chip) chip->detectCollisions(objects[i]);
                }
            }
        }

        for (int i = 0; i < objectCount; ++i) {
            if (objects[i] && !objects[i]->fixed) objects[i]->applyFluidForces();
        }
        // A chip's fluid forces, its contact response and its push-out read
        // and write that chip alone (and its root's peak impulse and tree
        // push, which none of them reads back); a contact of a chip is with
        // the land body or an object, neither of which these stages move.
        // So each chip may take all three in turn, in visiting order, while
        // the random draws keep their order: the objects' responses draw
        // after the objects' fluid forces as before, which holds when no
        // chip's fluid forces draw in between. When one may, the stages run
        // one after the other over all bodies.
        const bool chipFluid = !noChipFluidForces;
        if (chipFluid && chipsMaySplash) {
            for (int k = 0; k < chipCount; ++k) {
                Chip* chip = chips[chipOrder[k]];
                if (!chip->fixed) chip->applyFluidForces();
            }
        }
        for (int i = 0; i < objectCount; ++i) {
            if (objects[i]) objects[i]->resolveContacts();
        }
        const bool fluidInTurn = chipFluid && !chipsMaySplash;
        for (int k = 0; k < chipCount; ++k) {
            Chip* chip = chips[chipOrder[k]];
            if (k + 1 < chipCount) prefetchChip(chips[chipOrder[k + 1]]);
            if (fluidInTurn && !chip->fixed) chip->applyFluidForces();
            chip->resolveContacts();
            // The chip's push-out moves it halfway now; the tree keeps, per
            // axis, the strongest push of its chips and moves by it whole at
            // the start of the next substep.
            if (chip->contactCount <= 0) continue;
            Vec3& treePush = chip->root->modelPush;
            const Vec3& push = chip->contactPush;
            if (std::fabs(push.x) > std::fabs(treePush.x)) treePush.x = push.x;
            if (std::fabs(push.y) > std::fabs(treePush.y)) treePush.y = push.y;
            if (std::fabs(push.z) > std::fabs(treePush.z)) treePush.z = push.z;
            chip->position += push * 0.5f;
        }
        for (int i = 0; i < objectCount; ++i) {
            Chip* object = objects[i];
            if (object && object->contactCount > 0) object->position += object->contactPush * 0.5f;
        }

        runLinkStage(*this, h, savedSubstepTime, s == 0, substepRoots, rootCount, rootsStamp);

        for (int i = 0; i < objectCount; ++i) {
            if (objects[i]) objects[i]->integrate();
        }

        // A script run by a stage may pause the world mid-frame.
        if (paused || stopped) break;
    }

    landCheckFrame += 1;
    if (static_cast<float>(landCheckFrame) >= 1.0f / frameTime) landCheckFrame = 0;
}

void Chip::integrate() {
    // A COWL rides on its welded link and is placed by it.
    if (meshKind == cowlMeshKind) return;
    // The arithmetic is motion_math.h's integrateBody, which the step's
    // packed stage runs in lanes.
    MotionBody<float> motion = motionOf(*this);
    integrateBody(motion, world->substepTime);
    storeIntegratedMotion(motion, *this);
}
