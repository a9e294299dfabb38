#pragma once
// The link passes and integrations of a substep, on packed bodies, with four
// links or four chips at a time.
//
// A link pass is Gauss-Seidel: PhysicsWorld::solveLinks walks a tree from
// the leaves up and every link solve sees the impulses of those before it.
// But a link touches only its two chips, so two links that share no chip may
// be solved in either order, or side by side. The plan of a tree therefore
// puts every link into a wave, one after the latest earlier link that shares
// a chip with it: the links of a wave share no chip, and every two links that
// do share one keep their order. A wave's links of one kind are solved four
// at a time in lanes (motion_math.h); a weld, which places its child whole,
// is solved on its own.
//
// Each hinge draws one random number to choose which of its ends is solved
// first. The plan numbers the draws in the walk's order, and a pass draws
// them all from the game's sequence before it starts, so every hinge gets
// the number the walk would have given it.
//
// The plans hold for the substep they are made in: links break and trees
// change only between substeps and, within one, where a link breaks (after
// which every tree is planned again). A world with chips that are not its
// own in its trees is left to the step on the chip records.

#include <cstdint>

#include "physics/packed_bodies.h"
#include "physics/world.h"

struct ChipLink;

// Up to four links of one kind and wave, lane i holding link i: the bodies,
// the draws, and the link's values as lanes.
struct LinkLaneGroup {
    int kind = 0;   // a ChipLinkKind
    int count = 0;  // links in use
    int parent[laneCount];
    int child[laneCount];
    int draw[laneCount];  // the hinge's draw among its tree's
    ChipLink* link[laneCount];
    // 1: a driven hinge that also breaks under a lasting load (not a wheel holder's)
    uint8_t lastingOverload[laneCount];
    // A hinge's point joints, one unit either way along its axis; a point
    // link's anchors are the minus pair.
    alignas(16) float parentMinus[3][laneCount];
    alignas(16) float childMinus[3][laneCount];
    alignas(16) float parentPlus[3][laneCount];
    alignas(16) float childPlus[3][laneCount];
    alignas(16) float axis[3][laneCount];
    alignas(16) float reference[3][laneCount];
    alignas(16) float targetReference[3][laneCount];
    alignas(16) float springGain[laneCount];
    alignas(16) float damperGain[laneCount];
    alignas(16) float brake[laneCount];
    alignas(16) float breakLoad[laneCount];
};

// A tree's groups, wave by wave, and how many numbers a pass over it draws.
struct TreeLinkPlan {
    int firstGroup = 0;
    int groupCount = 0;
    int draws = 0;
};

// The packed bodies of one link stage (the passes and integrations of a
// substep) and the plans of its trees. The world makes it once, at its
// first step, and keeps it.
struct PackedLinkPasses {
    // The unused lanes of a partly filled group read the still body and
    // write the scratch body.
    static constexpr int stillBody = maxWorldChips;
    static constexpr int scratchBody = maxWorldChips + 1;

    PackedBody bodies[maxWorldChips + 2];
    int bodyCount = 0;
    uint8_t integrated[maxWorldChips];  // 1: integrated (every chip but a COWL)
    uint8_t welded[maxWorldChips];      // 1: placed by a weld during the stage
    int integrationOrder[maxWorldChips];
    int integrationCount = 0;

    LinkLaneGroup groups[maxWorldChips];
    int groupCount = 0;
    TreeLinkPlan trees[maxWorldChips];
    int treeCount = 0;
    int treeOfRoot[maxWorldChips];  // by the root's chip index; -1: no plan
    uint8_t drawBits[maxWorldChips];

    // Planning's scratch: a tree's links in the walk's order, and the latest
    // wave that touched each chip.
    struct PlannedLink {
        int parent, child, kind, draw, wave;
        ChipLink* link;
    };
    PlannedLink planned[maxWorldChips];
    int plannedCount = 0;
    int lastWave[maxWorldChips];
    int waveKindCount[4 * maxWorldChips + 1];
    int sortedLinks[maxWorldChips];

    PackedLinkPasses();
};

// Copies every chip of the world into its packed body and plans every tree;
// false (nothing packed) when a tree holds a chip that is not one of the
// world's, or a chip would be visited twice: the stage then runs on the chip
// records.
bool beginPackedLinkStage(PackedLinkPasses& passes, PhysicsWorld& world);
// One pass over the tree of `root` (as PhysicsWorld::solveLinks), with the
// world's substepTime as dt. After a link broke, every tree is planned again.
void solvePackedTreeLinks(PackedLinkPasses& passes, PhysicsWorld& world, const Chip* root);
// Chip::integrate for every chip, with the world's substepTime as dt.
void integratePackedChips(PackedLinkPasses& passes, const PhysicsWorld& world);
// Copies what the stage changed back into the chips.
void endPackedLinkStage(PackedLinkPasses& passes, PhysicsWorld& world);
