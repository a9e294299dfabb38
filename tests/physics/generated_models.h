#pragma once
// Models made in code for the physics benchmark and the step's golden test,
// built through the world's own attach operations with the joints, sizes,
// densities and surfaces the model loader gives such chips (so that both
// need the physics alone):
//
//   buildCar   the shape of the every-chip model fixture, 17 chips: a core
//              with two steered wheels, a frame carrying a weight and two
//              fins, two cowls, an arm, a jet and a chip with a trim;
//   buildMat   rows of hinged chips side by side along a spine, each row
//              ending in a wheel; 16 rows of 32 chips make the 512-chip mat.
//
// putDown seats the built model (chip 0 is its core) unturned, 1 m above the
// land at a point.

#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/link_solver.h"
#include "physics/world.h"

namespace generated_models {

// How a side joins a child: anchors, hinge axis, outward axis, and the six
// panel points that stay contact points (the joined edge's three are left out).
struct Side {
    Vec3 anchorInParent;
    Vec3 anchorInChild;
    Vec3 hingeAxis;
    Vec3 outward;
    int keptPoints[6];
};
const Side north{{0, 0, -0.3f}, {0, 0, 0.3f}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 2, 5, 6, 8}};
const Side east{{-0.3f, 0, 0}, {0.3f, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 1, 3, 6, 7, 8}};
const Side west{{0.3f, 0, 0}, {-0.3f, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 3, 1, 4, 5, 8}};
const Side south{{0, 0, 0.3f}, {0, 0, -0.3f}, {1, 0, 0}, {0, 0, -1}, {3, 2, 0, 4, 7, 8}};

struct Recipe {
    int type;
    int shape;
    float sx, sy, sz;
    int meshKind;
    float density;
    float restitution, grip, friction, fluidFactor;
};

constexpr Recipe corePanel{ChipType::core, ChipShape::panel, 0.6f, 0.1f, 0.6f, 0, 700, 0.2f, 0.3f, 0.2f, 1.0f};
constexpr Recipe plainChip{ChipType::chip, ChipShape::panel, 0.6f, 0.1f, 0.6f, 1, 700, 0.2f, 0.3f, 0.2f, 1.0f};
constexpr Recipe rudder{ChipType::rudder, ChipShape::panel, 0.6f, 0.1f, 0.6f, 4, 700, 0.2f, 0.3f, 0.2f, 1.0f};
constexpr Recipe trim{ChipType::trim, ChipShape::panel, 0.6f, 0.1f, 0.6f, 5, 700, 0.2f, 0.3f, 0.2f, 1.0f};
constexpr Recipe weight{ChipType::weight, ChipShape::panel, 0.6f, 0.1f, 0.6f, 21, 2800, 0.1f, 2.2f, 1.0f, 1.0f};
constexpr Recipe cowl{ChipType::cowl, ChipShape::panel, 0.6f, 0.1f, 0.6f, cowlMeshKind, 0, 0.2f, 0.0f, 0.0f, 0.0f};
constexpr Recipe frame{ChipType::frame, ChipShape::panel, 0.6f, 0.05f, 0.6f, 7, 700, 0.1f, 0.8f, 0.6f, 0.0f};
constexpr Recipe rudderF{ChipType::rudderF, ChipShape::panel, 0.6f, 0.05f, 0.6f, 16, 700, 0.1f, 0.8f, 0.6f, 0.0f};
constexpr Recipe trimF{ChipType::trimF, ChipShape::panel, 0.6f, 0.05f, 0.6f, 17, 700, 0.1f, 0.8f, 0.6f, 0.0f};
constexpr Recipe wheelHolder{ChipType::wheelHolder, ChipShape::disc, 0.3f, 0.6f, 0.3f,
                             SolverMeshKind::wheelHolder, 1000, 0.2f, 0.3f, 0.2f, 0.0f};
constexpr Recipe wheel{ChipType::wheel, ChipShape::disc, 0.6f, 0.1f, 0.6f, SolverMeshKind::wheel, 1300, 0.0f, 1.0f, 0.9f,
                       0.05f};
constexpr Recipe jet{ChipType::jet, ChipShape::disc, 0.6f, 0.1f, 0.6f, 10, 1300, 0.2f, 0.3f, 0.1f, 0.0f};
constexpr Recipe arm{ChipType::arm, ChipShape::panel, 0.6f, 0.1f, 0.6f, 30, 1400, 0.2f, 0.8f, 0.6f, 0.7f};

inline Chip* makeChip(PhysicsWorld& world, const Recipe& r) {
    Chip* chip = world.addChip(r.shape, 0, r.sx, r.sy, r.sz, 0, 0, 0);
    if (!chip) return nullptr;
    chip->type = r.type;
    chip->meshKind = r.meshKind;
    chip->density = r.density;
    chip->reset();
    chip->surfaceCoefficients[0] = r.restitution;
    chip->surfaceCoefficients[1] = r.grip;
    chip->surfaceCoefficients[2] = r.friction;
    chip->surfaceCoefficients[4] = r.fluidFactor;
    chip->contactPoints = chip->collisionPoints;
    chip->builtContactPoints = chip->collisionPoints;
    if (r.type == ChipType::arm) world.armChipCount += 1;
    return chip;
}

// A chip on a driven hinge (spring 1, damper 0.5) at the given angle; rudders
// turn about the vertical, trims about the outward axis, cowls are welded.
inline Chip* attach(PhysicsWorld& world, Chip* parent, const Side& side, const Recipe& r, float angle = 0.0f) {
    Chip* chip = makeChip(world, r);
    if (!chip || !parent) return chip;
    if (r.type == ChipType::chip || r.type == ChipType::frame || r.type == ChipType::weight ||
        r.type == ChipType::cowl) {
        ChipPointSet kept;
        for (int k = 0; k < 6; ++k) kept.points[k] = chip->collisionPoints.points[side.keptPoints[k]];
        kept.count = 6;
        chip->contactPoints = kept;
        chip->builtContactPoints = kept;
    }
    if (r.type == ChipType::cowl) {
        world.attachWelded(parent, side.anchorInParent, chip, side.anchorInChild, side.hingeAxis, angle);
        return chip;
    }
    Vec3 axis = side.hingeAxis;
    if (r.type == ChipType::rudder || r.type == ChipType::rudderF) axis = Vec3(0, 1, 0);
    if (r.type == ChipType::trim || r.type == ChipType::trimF) axis = side.outward;
    world.attachDrivenHinge(parent, side.anchorInParent, chip, side.anchorInChild, axis, angle, 1.0f, 0.5f);
    return chip;
}

// A wheel: its holder on a driven hinge, the wheel on a free axle in it.
inline Chip* attachWheel(PhysicsWorld& world, Chip* parent, const Side& side) {
    Chip* holder = makeChip(world, wheelHolder);
    if (!holder) return nullptr;
    world.attachDrivenHinge(parent, side.anchorInParent, holder, side.anchorInChild, side.hingeAxis, 0.0f, 1.0f,
                            0.5f);
    Chip* w = makeChip(world, wheel);
    if (!w) return nullptr;
    world.attachFreeHinge(holder, Vec3(), w, Vec3(), Vec3(0, 1, 0), 0.0f);
    return w;
}

inline void buildCar(PhysicsWorld& world) {
    Chip* core = makeChip(world, corePanel);
    attachWheel(world, attach(world, core, north, rudder, 30.0f), west);
    attachWheel(world, attach(world, core, north, rudder, -30.0f), east);
    Chip* tail = attach(world, core, south, frame, 10.0f);
    attach(world, tail, south, weight);
    attach(world, tail, east, trimF, -30.0f);
    attach(world, tail, west, rudderF);
    Chip* shield = attach(world, core, east, cowl);
    attach(world, shield, north, cowl);
    attach(world, core, west, arm);
    attach(world, core, west, jet);
    attach(world, attach(world, core, east, plainChip), north, trim);
}

// `rows` rows along the spine (the core's row first, then north), each row a
// spine chip with eastCount chips to the east and westCount to the west, the
// west end carrying a wheel (holder and wheel): rows x (eastCount + westCount
// + 3) chips. The defaults make the 512-chip mat: 16 x 32.
inline void buildMat(PhysicsWorld& world, int rows = 16, int eastCount = 15, int westCount = 14) {
    Chip* spine = makeChip(world, corePanel);
    for (int row = 0; row < rows; ++row) {
        if (row > 0) spine = attach(world, spine, north, plainChip);
        Chip* c = spine;
        for (int k = 0; k < eastCount; ++k) c = attach(world, c, east, plainChip);
        c = spine;
        for (int k = 0; k < westCount; ++k) c = attach(world, c, west, plainChip);
        attachWheel(world, c, west);
    }
}

// The built model, unturned, its core over (x, z) and 1 m above the height of
// the land under the model's mean position.
inline void putDown(PhysicsWorld& world, float x, float z) {
    Chip* core = world.chips[0];
    core->position = Vec3(x, 0.0f, z);
    core->orientation = Mat4::identity();
    world.resetTreePose(core, core);
    core->computeModelAggregates();
    const float ground = world.land->heightAt(core->modelMeanPosition.x, core->modelMeanPosition.z);
    core->translateTree(Vec3(0.0f, ground + 1.0f - core->position.y, 0.0f));
    world.resetTreePose(core, core);
    core->computeModelAggregates();
}

}  // namespace generated_models
