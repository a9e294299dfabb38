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
// each link's lastSeparation; this header adds the constants they share and
// the driven hinge's gains, which depend only on the simulation's settings.

#include <cstdint>

#include "physics/world.h"

struct Chip;

// Mesh kinds the solvers treat specially (the chip factory sets them; a
// COWL's is cowlMeshKind in chip.h).
namespace SolverMeshKind {
inline constexpr int wheel = 2;
inline constexpr int rlw = 3;
inline constexpr int wheelHolder = 6;  // the hidden chip between a wheel and its parent
}  // namespace SolverMeshKind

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

// How the link passes over one big tree are shared among the step's threads
// (PhysicsWorld::solveTreeLinks): the subtrees that other threads solve first,
// each with the number of random draws the pass makes before it, and, by chip
// index, the links and draws below each chip. Made once a substep, or again
// after a link broke; every array is inline, so planning allocates nothing.
struct LinkPassPlan {
    Chip* root = nullptr;  // the tree planned; null: no plan
    uint8_t toggle = 0;    // the slot order it was planned for
    int taskCount = 0;
    Chip* taskRoots[maxWorldChips];
    uint32_t taskFirstDraws[maxWorldChips];
    int taskBreaks[maxWorldChips];  // links each task broke in the latest pass
    int linksBelow[maxWorldChips];
    int drawsBelow[maxWorldChips];
    uint8_t isTaskRoot[maxWorldChips]{};
};
