#pragma once
// The solvers that hold a model's links together. Every substep the world
// step first straightens the links of heavy models (PhysicsWorld::alignLinks),
// then runs PhysicsWorld::solveLinks over every tree once per link pass. All
// of them are built on one point-joint solver: a hinge is two point joints one
// unit apart along its axis plus an angular impulse about the axis (a brake
// on a free hinge, a spring and a damper towards the target angle on a driven
// one); a weld simply carries its child with the parent. The methods are
// declared on PhysicsWorld (world.h) and written in link_solver.cpp.
//
// What the solvers keep between calls is each chip's smoothed linkLoad and
// each link's lastSeparation; this header adds the constants they share, the
// driven hinge's gains, which depend only on the simulation's settings, and
// what the step's packed link passes (link_waves.h) take from the solvers
// here. The arithmetic of every solver is motion_math.h's, which both use.

#include "physics/chip.h"
#include "physics/world.h"

// Mesh kinds the solvers treat specially (the chip factory sets them; a
// COWL's is cowlMeshKind in chip.h).
namespace SolverMeshKind {
inline constexpr int wheel = 2;
inline constexpr int rlw = 3;
inline constexpr int wheelHolder = 6;  // the hidden chip between a wheel and its parent
}  // namespace SolverMeshKind

// Scales from the impulses a link's point joints needed to the load that is
// smoothed and compared with its break load (a hinge sums two joints).
inline constexpr float pointLoadScale = 0.8333333f;
inline constexpr float freeHingeLoadScale = 0.4f;
inline constexpr float drivenHingeLoadScale = 0.8333333f;

// Models lighter than this are left to the solvers alone; heavier ones sag
// out of shape, so their links are straightened and re-joined each substep.
inline constexpr float alignModelMass = 800.0f;

// The spring and damper gains of a driven hinge. The time scale keeps a
// hinge's stiffness the same per simulated second whatever the number of link
// passes, the frame rate and the substep count (1.25 at 8 passes, 30 frames
// a second and 10 substeps); the bounds keep the gains stable.
struct DrivenHingeGains {
    float timeScale;  // (10 / passes) * (30 / frame rate) * (10 / substeps)
    float spring;     // spring * timeScale, within [0, 10 / substeps]
    float damper;     // damper * timeScale, within [0, 5 / substeps]
};

DrivenHingeGains drivenHingeGains(float spring, float damper);

// A tree's start of a substep: moved by its root's modelPush, its links
// straightened (PhysicsWorld::alignLinks) and its aggregates refreshed
// (Chip::computeModelAggregates), in one walk.
void prepareTree(PhysicsWorld& world, Chip* root);

// The driven hinge's values that follow from its link's settings alone: the
// link's cache (ChipLink::target), worked out again where any setting
// differs in a bit from what it was worked out for.
const DrivenHingeTarget& drivenHingeTarget(ChipLink& link);

// Where a weld puts its child: the anchors together and one pass of the
// parent's motion ahead, turned by the weld's angle about the axis as the
// parent carries it.
struct WeldedPose {
    Vec3 position;
    Mat4 orientation;
};
WeldedPose weldedPose(const Vec3& parentPosition, const Vec3& parentVelocity, const Mat4& parentOrientation,
                      const Mat4& childOrientation, const ChipLink& link, float dt);
