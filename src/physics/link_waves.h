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
// is solved on its own. Short waves pool their links (LinkLaneGroup).
// Where the processor has AVX, two full groups of one wave and kind are
// solved side by side in eight lanes, and the chips integrated eight at a
// time (link_lanes8.h); the bits are the same either way.
//
// Each hinge draws one random number to choose which of its ends is solved
// first. The plan numbers the draws in the walk's order, and a pass draws
// them all from the game's sequence before it starts, so every hinge gets
// the number the walk would have given it.
//
// Every step plans afresh (scripts and the model code change trees and the
// links' settings between steps); within a step the trees change only where
// a link is cut (PhysicsWorld::treeChanges counts it), after which they are
// planned again. A world with chips that are not its own in its trees is
// left to the step on the chip records.

#include <cstdint>

#include "physics/packed_bodies.h"
#include "physics/world.h"

struct ChipLink;

// Four links of one kind, lane i holding link i: the bodies and the link's
// values as lanes. A hinge's ends, one unit either way along its axis, are
// its point joints; a point link's anchors are the minus pair. The unused
// lanes of a partly filled batch hold the still body and zeros.
struct LinkBatch {
    int kind = 0;        // a ChipLinkKind
    uint8_t pooled = 0;  // 1: the pooled links of small groups (see LinkLaneGroup)
    int parent[laneCount];
    int child[laneCount];
    alignas(16) float parentMinus[3][laneCount];
    alignas(16) float childMinus[3][laneCount];
    alignas(16) float parentPlus[3][laneCount];
    alignas(16) float childPlus[3][laneCount];
    alignas(16) float axis[3][laneCount];
    alignas(16) float reference[3][laneCount];
    alignas(16) float targetReference[3][laneCount];
    alignas(16) float gain[laneCount];  // the spring gain of a driven hinge, the brake of a free one
    alignas(16) float damperGain[laneCount];
};

// Up to four links of one kind and wave, lane i holding link i.
//
// A group of many links is solved whole in lanes: its batch has the same
// lanes. The links of small groups (a long chain has a wave per link) would
// leave most lanes empty; they are pooled into batches of their own instead,
// whose first part, what a joint or a hinge computes from poses, stored
// velocities and inertias alone, may run anywhere in the pass before the
// group (within a pass no link moves or turns a body: a weld places its
// child, but the child's own links come before its weld); it runs ahead of
// the links, between a chain's links. Such a group then only applies the
// prepared impulses (motion_math.h: prepareJoint and applyJoint, and the
// hinges' alike).
struct LinkLaneGroup {
    int kind = 0;    // a ChipLinkKind
    int count = 0;   // links in use
    int batch = -1;  // the batch of a group solved whole; -1: prepared in a pool
    int wave = 0;
    int parent[laneCount];
    int child[laneCount];
    // Pooled: where its preparations are: the minus end's and the hinge's
    // (the plus end's is laneCount on).
    int prep[laneCount];
    int draw[laneCount];   // a hinge's draw among its tree's
    ChipLink* link[laneCount];
    // 1: a driven hinge that also breaks under a lasting load (not a wheel holder's)
    uint8_t lastingOverload[laneCount];
    alignas(16) float damperGain[laneCount];
    alignas(16) float breakLoad[laneCount];
};

// A tree's share of the batches and groups, and how many numbers a pass
// over it draws.
struct TreeLinkPlan {
    int firstBatch = 0;
    int batchCount = 0;
    int firstGroup = 0;
    int groupCount = 0;
    int draws = 0;
};

// Every tree's batches start afresh, so a world of many small trees needs
// more batches than its links fill.
inline constexpr int maxLinkBatches = maxWorldChips;

// The plans of every tree for one slot order. A plan holds while the trees
// and the links' settings stay as they are: through the substeps of a step
// that cut no link (the links' settings change only between steps).
struct LinkPlans {
    uint8_t valid = 0;
    uint32_t treeChanges = 0;  // PhysicsWorld::treeChanges when planned
    LinkBatch batches[maxLinkBatches];
    int batchCount = 0;
    LinkLaneGroup groups[maxWorldChips];
    int groupCount = 0;
    TreeLinkPlan trees[maxWorldChips];
    int treeCount = 0;
    int treeOfRoot[maxWorldChips];  // by the root's chip index; -1: no plan
};

// The packed bodies of one link stage (the passes and integrations of a
// substep), the plans of its trees for either slot order and the
// preparations of a pass. The world makes it with itself and keeps it.
struct PackedLinkPasses {
    // The unused lanes of a partly filled group read the still body and the
    // zero preparations, and write the scratch body.
    static constexpr int stillBody = maxWorldChips;
    static constexpr int scratchBody = maxWorldChips + 1;
    static constexpr int zeroPrep = 2 * laneCount * maxLinkBatches;

    PackedBody bodies[maxWorldChips + 2];
    int bodyCount = 0;
    uint8_t integrated[maxWorldChips];  // 1: integrated (every chip but a COWL)
    uint8_t welded[maxWorldChips];      // 1: placed by a weld during the stage
    int integrationOrder[maxWorldChips];
    int integrationCount = 0;

    LinkPlans plans[2];  // by the slot order (PhysicsWorld::linkOrderToggle)
    uint8_t drawBits[maxWorldChips];
    // The pooled links' preparations: pooled batch b's minus ends and hinges
    // at 2 laneCount b on, its plus ends laneCount later. The last stays zero.
    PackedJointPrep jointPreps[2 * laneCount * maxLinkBatches + 1];
    PackedHingePrep hingePreps[2 * laneCount * maxLinkBatches + 1];
    // The pass's preparation, which runs ahead of the links: the next pooled
    // batch to prepare and its next part, the end of the tree's batches, and
    // the bodies of the batch being prepared.
    int preparing = 0;
    int preparingPart = 0;
    int preparingEnd = 0;
#if defined(QV_SSE_LANES)
    MotionBody<Lanes> preparedParents, preparedChildren;
#endif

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

// Copies every chip of the world into its packed body and plans every tree
// (the first substep of a step plans afresh); false (nothing packed) when a
// tree holds a chip that is not one of the world's, or a chip would be
// visited twice: the stage then runs on the chip records.
bool beginPackedLinkStage(PackedLinkPasses& passes, PhysicsWorld& world, bool firstSubstep);
// One pass over the tree of `root` (as PhysicsWorld::solveLinks), with the
// world's substepTime as dt. After a link broke, every tree is planned again;
// false when that failed: the later trees have no plan, and the caller ends
// the packed stage (endPackedLinkStage) and goes on on the chip records.
bool solvePackedTreeLinks(PackedLinkPasses& passes, PhysicsWorld& world, const Chip* root);
// Chip::integrate for every chip, with the world's substepTime as dt. Only
// the stage's last pass keeps the previous velocities.
void integratePackedChips(PackedLinkPasses& passes, const PhysicsWorld& world, bool lastPass);
// Copies what the stage changed back into the chips.
void endPackedLinkStage(PackedLinkPasses& passes, PhysicsWorld& world);
