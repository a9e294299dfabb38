// Planning a substep's link passes into batches, waves and lane groups, and
// running the passes and integrations on the packed bodies.

#include "physics/link_waves.h"

#include <algorithm>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/link_lanes8.h"
#include "physics/link_solver.h"
#include "physics/row_motion.h"

// The eight-lane unit (link_lanes8.cpp) is built for AVX where the build can.
#if defined(QV_SSE_LANES) && defined(QV_LANES8_UNIT)
#define QV_EIGHT_LANES 1
#endif

namespace {

using Planned = PackedLinkPasses::PlannedLink;

bool isWorldChip(const PhysicsWorld& world, const Chip* chip) {
    return chip->index >= 0 && chip->index < world.chipCount && world.chips[chip->index] == chip;
}

bool isHinge(int kind) { return kind == ChipLinkKind::freeHinge || kind == ChipLinkKind::drivenHinge; }

// Links of a group: a weld places its child with matrix products and stands
// alone; the others fill the lanes.
int groupCapacity(int kind) { return kind == ChipLinkKind::welded ? 1 : laneCount; }

void putLane(float lanes[3][laneCount], int i, const Vec3& v) {
    lanes[0][i] = v.x;
    lanes[1][i] = v.y;
    lanes[2][i] = v.z;
}

// ---------------------------------------------------------------------------
// Planning

// The links below chip in solveLinks' order (slots by the toggle, each
// child's own links before the link that holds it), each hinge numbered with
// its draw. False for a child that is not one of the world's chips, or more
// children than the world has chips (a tree that loops).
bool listLinks(PackedLinkPasses& s, const PhysicsWorld& world, Chip& chip, int& draws, int& visits) {
    const int count = chip.linkCount;
    for (int i = 0; i < count; ++i) {
        const int k = world.linkOrderToggle ? i : count - 1 - i;
        ChipLink& link = chip.links[k];
        Chip* child = link.child;
        if (!child) continue;
        if (!isWorldChip(world, child) || ++visits >= world.chipCount) return false;
        if (!listLinks(s, world, *child, draws, visits)) return false;
        // solveLinks passes over a link of no known kind.
        if (link.kind < ChipLinkKind::point || link.kind > ChipLinkKind::welded) continue;
        Planned& planned = s.planned[s.plannedCount++];
        planned = {chip.index, child->index, link.kind, isHinge(link.kind) ? draws++ : 0, 0, &link};
    }
    return true;
}

// Each link's wave: one after the latest earlier link that shares a chip
// with it. Returns the number of waves.
int assignWaves(PackedLinkPasses& s) {
    int waves = 0;
    for (int j = 0; j < s.plannedCount; ++j) {
        Planned& link = s.planned[j];
        link.wave = std::max(s.lastWave[link.parent], s.lastWave[link.child]) + 1;
        s.lastWave[link.parent] = s.lastWave[link.child] = link.wave;
        waves = std::max(waves, link.wave + 1);
    }
    for (int j = 0; j < s.plannedCount; ++j)
        s.lastWave[s.planned[j].parent] = s.lastWave[s.planned[j].child] = -1;
    return waves;
}

LinkBatch& newBatch(LinkPlans& plans, int kind, bool pooled) {
    LinkBatch& b = plans.batches[plans.batchCount++];
    b = LinkBatch{};
    b.kind = kind;
    b.pooled = pooled ? 1 : 0;
    for (int i = 0; i < laneCount; ++i) b.parent[i] = b.child[i] = PackedLinkPasses::stillBody;
    return b;
}

// The link's values in lane i of the batch, its ends as solveLinks forms them.
void putInBatch(LinkBatch& b, int i, const Planned& planned) {
    ChipLink& link = *planned.link;
    b.parent[i] = planned.parent;
    b.child[i] = planned.child;
    if (b.kind == ChipLinkKind::point) {
        putLane(b.parentMinus, i, link.anchorInParent);
        putLane(b.childMinus, i, link.anchorInChild);
    } else {
        putLane(b.parentMinus, i, link.anchorInParent - link.axis);
        putLane(b.childMinus, i, link.anchorInChild - link.axis);
        putLane(b.parentPlus, i, link.anchorInParent + link.axis);
        putLane(b.childPlus, i, link.anchorInChild + link.axis);
    }
    putLane(b.axis, i, link.axis);
    if (b.kind == ChipLinkKind::drivenHinge) {
        const DrivenHingeTarget& target = drivenHingeTarget(link);
        putLane(b.reference, i, target.reference);
        putLane(b.targetReference, i, target.targetReference);
        b.gain[i] = target.springGain;
        b.damperGain[i] = target.damperGain;
    } else {
        b.gain[i] = link.brake;
    }
}

void addToGroup(LinkLaneGroup& g, const Planned& planned, const PhysicsWorld& world) {
    const int i = g.count++;
    ChipLink& link = *planned.link;
    g.parent[i] = planned.parent;
    g.child[i] = planned.child;
    g.draw[i] = planned.draw;
    g.link[i] = &link;
    g.breakLoad[i] = link.breakLoad;
    if (g.kind == ChipLinkKind::drivenHinge) {
        g.damperGain[i] = drivenHingeTarget(link).damperGain;
        g.lastingOverload[i] = world.chips[planned.child]->meshKind != SolverMeshKind::wheelHolder;
    }
}

// The tree's groups: its links by wave, each wave's by kind, the walk's
// order kept within each, four to a group; each group with its own batch or
// its links in the tree's pooled batches of their kind.
bool assignGroups(PackedLinkPasses& s, LinkPlans& plans, const PhysicsWorld& world, int waves) {
    const int keys = 4 * waves;
    for (int key = 0; key <= keys; ++key) s.waveKindCount[key] = 0;
    for (int j = 0; j < s.plannedCount; ++j) s.waveKindCount[4 * s.planned[j].wave + s.planned[j].kind + 1] += 1;
    for (int key = 0; key < keys; ++key) s.waveKindCount[key + 1] += s.waveKindCount[key];
    for (int j = 0; j < s.plannedCount; ++j)
        s.sortedLinks[s.waveKindCount[4 * s.planned[j].wave + s.planned[j].kind]++] = j;

    int pool[ChipLinkKind::welded] = {-1, -1, -1};  // the tree's pooled batch of each kind being filled
    int poolLanes[ChipLinkKind::welded] = {0, 0, 0};
    for (int j = 0; j < s.plannedCount;) {
        // The next group: the links of one wave and kind, up to a full group.
        const Planned& head = s.planned[s.sortedLinks[j]];
        int end = j + 1;
        while (end < s.plannedCount && end - j < groupCapacity(head.kind) &&
               s.planned[s.sortedLinks[end]].wave == head.wave && s.planned[s.sortedLinks[end]].kind == head.kind)
            ++end;
        if (plans.groupCount == maxWorldChips || plans.batchCount == maxLinkBatches) return false;
        LinkLaneGroup& g = plans.groups[plans.groupCount++];
        g = LinkLaneGroup{};
        g.kind = head.kind;
        g.wave = head.wave;
        for (int i = 0; i < laneCount; ++i) {
            g.parent[i] = g.child[i] = PackedLinkPasses::stillBody;
            g.prep[i] = PackedLinkPasses::zeroPrep;
        }
        // A full group is solved whole, in a batch of its own; the links of
        // smaller ones are pooled (all of them where there are no lanes). A
        // weld needs no batch.
        const bool welded = head.kind == ChipLinkKind::welded;
        const bool pooled = !welded && (!haveLanes || end - j < laneCount);
        if (!welded && !pooled) {
            g.batch = plans.batchCount;
            newBatch(plans, head.kind, false);
        }
        for (; j < end; ++j) {
            const Planned& link = s.planned[s.sortedLinks[j]];
            if (g.batch >= 0) {
                putInBatch(plans.batches[g.batch], g.count, link);
            } else if (pooled) {
                int& b = pool[link.kind];
                int& lane = poolLanes[link.kind];
                if (b < 0 || lane == laneCount) {
                    if (plans.batchCount == maxLinkBatches) return false;
                    b = plans.batchCount;
                    newBatch(plans, link.kind, true);
                    lane = 0;
                }
                putInBatch(plans.batches[b], lane, link);
                g.prep[g.count] = 2 * laneCount * b + lane;
                lane += 1;
            }
            addToGroup(g, link, world);
        }
    }
    return true;
}

bool planTree(PackedLinkPasses& s, LinkPlans& plans, const PhysicsWorld& world, Chip& root) {
    s.plannedCount = 0;
    int draws = 0, visits = 0;
    if (!listLinks(s, world, root, draws, visits)) return false;
    const int waves = assignWaves(s);
    TreeLinkPlan& tree = plans.trees[plans.treeCount];
    tree.firstBatch = plans.batchCount;
    tree.firstGroup = plans.groupCount;
    tree.draws = draws;
    if (!assignGroups(s, plans, world, waves)) return false;
    tree.batchCount = plans.batchCount - tree.firstBatch;
    tree.groupCount = plans.groupCount - tree.firstGroup;
    plans.treeOfRoot[root.index] = plans.treeCount++;
    return true;
}

// The plans for the world's slot order, made afresh.
bool planAllTrees(PackedLinkPasses& s, PhysicsWorld& world) {
    LinkPlans& plans = s.plans[world.linkOrderToggle ? 1 : 0];
    plans.valid = 0;
    plans.batchCount = 0;
    plans.groupCount = 0;
    plans.treeCount = 0;
    for (int i = 0; i < world.chipCount; ++i) plans.treeOfRoot[i] = -1;
    for (int i = 0; i < world.chipCount; ++i) {
        Chip& chip = *world.chips[i];
        if (!chip.parent && !planTree(s, plans, world, chip)) return false;
    }
    plans.valid = 1;
    plans.treeChanges = world.treeChanges;
    return true;
}

const LinkPlans& plansFor(const PackedLinkPasses& s, const PhysicsWorld& world) {
    return s.plans[world.linkOrderToggle ? 1 : 0];
}

// ---------------------------------------------------------------------------
// The first part: preparing the pooled links

#if defined(QV_SSE_LANES)
LaneVec3<Lanes> lanesOf(const float v[3][laneCount]) {
    return {Lanes::load(v[0]), Lanes::load(v[1]), Lanes::load(v[2])};
}

void bodiesOf(PackedLinkPasses& s, const int index[laneCount], PackedBody* bodies[laneCount]) {
    for (int i = 0; i < laneCount; ++i) bodies[i] = &s.bodies[index[i]];
}

// One part of a pooled batch's preparation: 0 loads its bodies, 1 prepares
// the minus ends (a point link's only joint), 2 the plus ends, 3 the hinges.
// True when the batch is done.
bool preparePooledPart(PackedLinkPasses& s, const LinkPlans& plans, int batch, int part, float dt) {
    const LinkBatch& b = plans.batches[batch];
    const bool driven = b.kind == ChipLinkKind::drivenHinge;
    MotionBody<Lanes>& p = s.preparedParents;
    MotionBody<Lanes>& c = s.preparedChildren;
    const Lanes step(dt);
    PackedJointPrep* minus = &s.jointPreps[2 * laneCount * batch];
    if (part == 0) {
        PackedBody* parents[laneCount];
        PackedBody* children[laneCount];
        bodiesOf(s, b.parent, parents);
        bodiesOf(s, b.child, children);
        loadPoseMotion(parents, driven, p);
        loadPoseMotion(children, driven, c);
        return false;
    }
    if (part == 1) {
        storeJointPreps(prepareJoint(p, c, lanesOf(b.parentMinus), lanesOf(b.childMinus), step), minus);
        return b.kind == ChipLinkKind::point;
    }
    if (part == 2) {
        storeJointPreps(prepareJoint(p, c, lanesOf(b.parentPlus), lanesOf(b.childPlus), step), minus + laneCount);
        return false;
    }
    storeHingePreps(driven ? prepareDrivenHinge(p, c, lanesOf(b.axis), lanesOf(b.reference), lanesOf(b.targetReference),
                                                Lanes::load(b.gain), step)
                           : prepareFreeHinge(p, lanesOf(b.axis), Lanes::load(b.gain), step),
                    &s.hingePreps[2 * laneCount * batch]);
    return true;
}
#else
LaneVec3<float> laneOf3(const float v[3][laneCount], int i) { return {v[0][i], v[1][i], v[2][i]}; }

// Without lanes a pooled batch is prepared in one part, a link at a time.
bool preparePooledPart(PackedLinkPasses& s, const LinkPlans& plans, int batch, int, float dt) {
    const LinkBatch& b = plans.batches[batch];
    for (int i = 0; i < laneCount; ++i) {
        const MotionBody<float> p = poseMotionOf(s.bodies[b.parent[i]]);
        const MotionBody<float> c = poseMotionOf(s.bodies[b.child[i]]);
        const int at = 2 * laneCount * batch + i;
        storeJointPrep(prepareJoint(p, c, laneOf3(b.parentMinus, i), laneOf3(b.childMinus, i), dt), s.jointPreps[at]);
        if (b.kind == ChipLinkKind::point) continue;
        storeJointPrep(prepareJoint(p, c, laneOf3(b.parentPlus, i), laneOf3(b.childPlus, i), dt),
                       s.jointPreps[at + laneCount]);
        storeHingePrep(b.kind == ChipLinkKind::drivenHinge
                           ? prepareDrivenHinge(p, c, laneOf3(b.axis, i), laneOf3(b.reference, i),
                                                laneOf3(b.targetReference, i), b.gain[i], dt)
                           : prepareFreeHinge(p, laneOf3(b.axis, i), b.gain[i], dt),
                       s.hingePreps[at]);
    }
    return true;
}
#endif

// The pooled batches are prepared in the order of their indices, which is
// the order in which the groups first need them (a tree's pool of a kind
// takes a new batch when a group's link finds the last one full). A batch's
// preparation gives the same whenever it runs within the pass: no link moves
// or turns a body or changes its stored velocities, and a weld places only
// its child, whose own links all come before the weld. So the preparation
// runs ahead of the links, a part between each two links of a chain, where
// the processor works on it while the chain's long sequence of dependent
// operations waits.
void startPreparing(PackedLinkPasses& s, const LinkPlans& plans, const TreeLinkPlan& tree) {
    s.preparingEnd = tree.firstBatch + tree.batchCount;
    s.preparing = tree.firstBatch;
    while (s.preparing < s.preparingEnd && !plans.batches[s.preparing].pooled) ++s.preparing;
    s.preparingPart = 0;
}

// The next part of the preparation; false when every batch is prepared.
bool prepareNextPart(PackedLinkPasses& s, const LinkPlans& plans, float dt) {
    if (s.preparing >= s.preparingEnd) return false;
    if (preparePooledPart(s, plans, s.preparing, s.preparingPart++, dt)) {
        s.preparingPart = 0;
        do ++s.preparing;
        while (s.preparing < s.preparingEnd && !plans.batches[s.preparing].pooled);
    }
    return true;
}

// Every pooled batch of the group's links prepared.
void prepareGroup(PackedLinkPasses& s, const LinkPlans& plans, const LinkLaneGroup& g, float dt) {
    // A group's links take the lanes of its kind's pool in order: the last
    // link is in the latest batch.
    const int last = g.prep[g.count - 1] / (2 * laneCount);
    while (s.preparing <= last && prepareNextPart(s, plans, dt)) {
    }
}

// ---------------------------------------------------------------------------
// The second part: impulses

// The breaking of solveLinks for the group's links, given each one's load and
// its child's smoothed load; true when one broke.
bool breakOverloaded(PackedLinkPasses& s, PhysicsWorld& world, const LinkLaneGroup& g, const float load[laneCount],
                     const float linkLoad[laneCount]) {
    bool broke = false;
    for (int i = 0; i < g.count; ++i) {
        const bool lastingOverload = g.lastingOverload[i] && linkLoad[i] > g.breakLoad[i] / 3.0f;
        if (!lastingOverload && !(load[i] > g.breakLoad[i])) continue;
        Chip* child = world.chips[g.child[i]];
        world.detachChip(child);
        child->detachState = 2;
        PackedBody& b = s.bodies[g.child[i]];
        for (int k = 0; k < 3; ++k) {
            b.momentum[k] = b.momentum[k] * 0.1f;
            b.angularMomentum[k] = b.angularMomentum[k] * 0.1f;
        }
        broke = true;
    }
    return broke;
}

// A weld on the packed bodies, as PhysicsWorld::solveWeldedLink.
void weldOnPacked(PackedLinkPasses& s, const LinkLaneGroup& g, float dt) {
    PackedBody& p = s.bodies[g.parent[0]];
    PackedBody& c = s.bodies[g.child[0]];
    Mat4 parentOrientation(false), childOrientation(false);
    parentOrientation.copyFrom(p.orientation);
    childOrientation.copyFrom(c.orientation);
    const Vec3 parentVelocity(p.velocity[0], p.velocity[1], p.velocity[2]);
    const WeldedPose pose = weldedPose(Vec3(p.position[0], p.position[1], p.position[2]), parentVelocity,
                                       parentOrientation, childOrientation, *g.link[0], dt);
    c.velocity[0] = parentVelocity.x, c.velocity[1] = parentVelocity.y, c.velocity[2] = parentVelocity.z;
    c.position[0] = pose.position.x, c.position[1] = pose.position.y, c.position[2] = pose.position.z;
    for (int k = 0; k < 16; ++k) c.orientation[k] = pose.orientation.m[k];
    s.welded[g.child[0]] = 1;
    // Chip::updateDerivedState after the weld; a COWL keeps only its draw
    // matrix current, which the stage's end derives.
    if (!s.integrated[g.child[0]]) return;
    const Quat q = pose.orientation.toQuat();
    c.quat[0] = q.x, c.quat[1] = q.y, c.quat[2] = q.z, c.quat[3] = q.w;
    for (int k = 0; k < 3; ++k) c.previousVelocity[k] = 0.0f;
    Mat3 bodyInverseInertia;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) bodyInverseInertia.m[3 * r + k] = c.bodyInverseInertia[4 * r + k];
    const Mat3 w = rotatedTensor(Mat4::transposed(pose.orientation), bodyInverseInertia, pose.orientation);
    const Mat3 inertia = Mat3::inverse(w);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            c.worldInverseInertia[4 * r + k] = w.m[3 * r + k];
            c.worldInertia[4 * r + k] = inertia.m[3 * r + k];
        }
}

bool minusFirst(const PackedLinkPasses& s, const LinkLaneGroup& g, int i) { return s.drawBits[g.draw[i]] == 0; }

// The prepared ends of a pooled hinge in the order its draw chose.
int firstJoint(const PackedLinkPasses& s, const LinkLaneGroup& g, int i) {
    return g.prep[i] + (minusFirst(s, g, i) ? 0 : laneCount);
}
int secondJoint(const PackedLinkPasses& s, const LinkLaneGroup& g, int i) {
    return g.prep[i] + (minusFirst(s, g, i) ? laneCount : 0);
}

float loadScale(int kind) {
    return kind == ChipLinkKind::point       ? pointLoadScale
           : kind == ChipLinkKind::freeHinge ? freeHingeLoadScale
                                             : drivenHingeLoadScale;
}

// Whether a group's links are solved one at a time: the pooled groups where
// there are no lanes, and pooled groups of one link (a chain's) where there
// are.
bool solvedOneByOne(const LinkLaneGroup& g) {
    return g.kind != ChipLinkKind::welded && g.batch < 0 && (!haveLanes || g.count == 1);
}

// Pooled groups' links one at a time, in float (with lanes, as rows:
// row_motion.h), group after group; true when a link broke.
bool applyOneByOne(PackedLinkPasses& s, PhysicsWorld& world, const LinkPlans& plans, const LinkLaneGroup* groups,
                   int groupCount, float dt) {
    bool broke = false;
    for (int k = 0; k < groupCount; ++k) {
        const LinkLaneGroup& g = groups[k];
        prepareGroup(s, plans, g, dt);
        float load[laneCount], linkLoad[laneCount];
        for (int i = 0; i < g.count; ++i) {
#if defined(QV_SSE_LANES)
            row_motion::Body p = row_motion::loadBody(s.bodies[g.parent[i]]);
            row_motion::Body c = row_motion::loadBody(s.bodies[g.child[i]]);
            if (g.kind == ChipLinkKind::point) {
                load[i] = row_motion::applyJoint(p, c, row_motion::loadJoint(s.jointPreps[g.prep[i]]));
            } else {
                const PackedHingePrep& h = s.hingePreps[g.prep[i]];
                if (g.kind == ChipLinkKind::drivenHinge)
                    row_motion::applyDrivenHinge(p, c, h, g.damperGain[i]);
                else
                    row_motion::applyFreeHinge(p, c, h);
                load[i] = row_motion::applyJoint(p, c, row_motion::loadJoint(s.jointPreps[firstJoint(s, g, i)]));
                load[i] = load[i] +
                          row_motion::applyJoint(p, c, row_motion::loadJoint(s.jointPreps[secondJoint(s, g, i)]));
            }
            load[i] = load[i] * loadScale(g.kind);
            c.linkLoad = (4.0f * c.linkLoad + load[i]) * 0.2f;
            linkLoad[i] = c.linkLoad;
            row_motion::storeBody(p, s.bodies[g.parent[i]]);
            row_motion::storeBody(c, s.bodies[g.child[i]]);
#else
            MotionBody<float> p = momentumMotionOf(s.bodies[g.parent[i]]);
            MotionBody<float> c = momentumMotionOf(s.bodies[g.child[i]]);
            if (g.kind == ChipLinkKind::point) {
                load[i] = applyJoint(p, c, jointPrepOf(s.jointPreps[g.prep[i]]));
            } else {
                const HingePrep<float> h = hingePrepOf(s.hingePreps[g.prep[i]]);
                if (g.kind == ChipLinkKind::drivenHinge)
                    applyDrivenHinge(p, c, h, g.damperGain[i]);
                else
                    applyFreeHinge(p, c, h);
                load[i] = applyJoint(p, c, jointPrepOf(s.jointPreps[firstJoint(s, g, i)]));
                load[i] = load[i] + applyJoint(p, c, jointPrepOf(s.jointPreps[secondJoint(s, g, i)]));
            }
            load[i] = load[i] * loadScale(g.kind);
            c.linkLoad = (4.0f * c.linkLoad + load[i]) * 0.2f;
            linkLoad[i] = c.linkLoad;
            storeLinkMotion(p, s.bodies[g.parent[i]]);
            storeLinkMotion(c, s.bodies[g.child[i]]);
#endif
            prepareNextPart(s, plans, dt);
        }
        if (world.linkBreaking) broke = breakOverloaded(s, world, g, load, linkLoad) || broke;
    }
    return broke;
}

#if defined(QV_SSE_LANES)
bool finishInLanes(PackedLinkPasses& s, PhysicsWorld& world, const LinkLaneGroup& g, MotionBody<Lanes>& p,
                   MotionBody<Lanes>& c, PackedBody* parents[laneCount], PackedBody* children[laneCount], Lanes load) {
    load = load * Lanes(loadScale(g.kind));
    c.linkLoad = (Lanes(4.0f) * c.linkLoad + load) * Lanes(0.2f);
    for (int i = g.count; i < laneCount; ++i) parents[i] = children[i] = &s.bodies[PackedLinkPasses::scratchBody];
    storeLinkMotion(p, parents);
    storeLinkMotion(c, children);
    if (!world.linkBreaking) return false;
    alignas(16) float loads[laneCount], linkLoads[laneCount];
    load.store(loads);
    c.linkLoad.store(linkLoads);
    return breakOverloaded(s, world, g, loads, linkLoads);
}

int minusFirstBits(const PackedLinkPasses& s, const LinkLaneGroup& g) {
    int bits = 0;
    for (int i = 0; i < g.count; ++i) bits |= minusFirst(s, g, i) ? 1 << i : 0;
    return bits;
}

#if defined(QV_EIGHT_LANES)
// Two groups solved whole that may share eight lanes: of one wave and kind
// (their links share no chip).
bool solvedAsPair(const LinkLaneGroup& a, const LinkLaneGroup& b) {
    return a.batch >= 0 && b.batch >= 0 && a.kind == b.kind && a.wave == b.wave;
}

// Two such groups eight lanes wide; true when a link broke.
bool solveWholePair(PackedLinkPasses& s, PhysicsWorld& world, const LinkPlans& plans, const LinkLaneGroup& a,
                    const LinkLaneGroup& b, float dt) {
    float load[2 * laneCount], linkLoad[2 * laneCount];
    lanes8::solveWholePair(s, a, plans.batches[a.batch], b, plans.batches[b.batch],
                           minusFirstBits(s, a) | minusFirstBits(s, b) << laneCount, loadScale(a.kind), dt, load,
                           linkLoad);
    if (!world.linkBreaking) return false;
    const bool broke = breakOverloaded(s, world, a, load, linkLoad);
    return breakOverloaded(s, world, b, load + laneCount, linkLoad + laneCount) || broke;
}
#endif

// A group solved whole, its links side by side in its batch's lanes.
bool solveWholeInLanes(PackedLinkPasses& s, PhysicsWorld& world, const LinkLaneGroup& g, const LinkBatch& b,
                       float dt) {
    PackedBody* parents[laneCount];
    PackedBody* children[laneCount];
    bodiesOf(s, g.parent, parents);
    bodiesOf(s, g.child, children);
    const bool driven = g.kind == ChipLinkKind::drivenHinge;
    MotionBody<Lanes> p, c;
    loadPoseMotion(parents, driven, p);
    loadPoseMotion(children, driven, c);
    loadMomentumMotion(parents, false, p);
    loadMomentumMotion(children, false, c);
    const Lanes step(dt);

    Lanes load;
    if (g.kind == ChipLinkKind::point) {
        load = solvePointJoint(p, c, lanesOf(b.parentMinus), lanesOf(b.childMinus), step);
    } else {
        if (driven)
            turnDrivenHinge(p, c, lanesOf(b.axis), lanesOf(b.reference), lanesOf(b.targetReference),
                            Lanes::load(b.gain), Lanes::load(b.damperGain), step);
        else
            brakeHinge(p, c, lanesOf(b.axis), Lanes::load(b.gain), step);
        load = solveHingeEnds(p, c, maskOfBits(minusFirstBits(s, g)), lanesOf(b.parentMinus), lanesOf(b.childMinus),
                              lanesOf(b.parentPlus), lanesOf(b.childPlus), step);
    }
    return finishInLanes(s, world, g, p, c, parents, children, load);
}

JointPrep<Lanes> jointPrepsOf(const PackedLinkPasses& s, const int prep[laneCount]) {
    const PackedJointPrep* preps[laneCount];
    for (int i = 0; i < laneCount; ++i) preps[i] = &s.jointPreps[prep[i]];
    return loadJointPreps(preps);
}

// A pooled group's links side by side, from their preparations.
bool applyInLanes(PackedLinkPasses& s, PhysicsWorld& world, const LinkPlans& plans, const LinkLaneGroup& g,
                  float dt) {
    prepareGroup(s, plans, g, dt);
    PackedBody* parents[laneCount];
    PackedBody* children[laneCount];
    bodiesOf(s, g.parent, parents);
    bodiesOf(s, g.child, children);
    MotionBody<Lanes> p, c;
    loadMomentumMotion(parents, true, p);
    loadMomentumMotion(children, true, c);

    Lanes load;
    if (g.kind == ChipLinkKind::point) {
        load = applyJoint(p, c, jointPrepsOf(s, g.prep));
    } else {
        const PackedHingePrep* hinges[laneCount];
        for (int i = 0; i < laneCount; ++i) hinges[i] = &s.hingePreps[g.prep[i]];
        const HingePrep<Lanes> h = loadHingePreps(hinges);
        if (g.kind == ChipLinkKind::drivenHinge)
            applyDrivenHinge(p, c, h, Lanes::load(g.damperGain));
        else
            applyFreeHinge(p, c, h);
        int first[laneCount], second[laneCount];
        for (int i = 0; i < laneCount; ++i) {
            first[i] = i < g.count ? firstJoint(s, g, i) : PackedLinkPasses::zeroPrep;
            second[i] = i < g.count ? secondJoint(s, g, i) : PackedLinkPasses::zeroPrep;
        }
        load = applyJoint(p, c, jointPrepsOf(s, first));
        load = load + applyJoint(p, c, jointPrepsOf(s, second));
    }
    return finishInLanes(s, world, g, p, c, parents, children, load);
}
#endif

// A group that solvedOneByOne leaves out: a weld, or (with lanes) a batch
// solved whole or a pooled group of more than one link; true when a link
// broke. The groups solved one by one go to applyOneByOne in runs.
bool solveGroup(PackedLinkPasses& s, [[maybe_unused]] PhysicsWorld& world, [[maybe_unused]] const LinkPlans& plans,
                const LinkLaneGroup& g, float dt) {
#if defined(QV_SSE_LANES)
    if (g.kind != ChipLinkKind::welded)
        return g.batch >= 0 ? solveWholeInLanes(s, world, g, plans.batches[g.batch], dt)
                            : applyInLanes(s, world, plans, g, dt);
#endif
    weldOnPacked(s, g, dt);
    return false;
}

// Where a link broke, the trees changed: plans and speed limits follow them.
// False when the trees could not all be planned.
bool replanAfterBreaks(PackedLinkPasses& s, PhysicsWorld& world) {
    if (!planAllTrees(s, world)) return false;
    for (int i = 0; i < s.bodyCount; ++i) {
        const Chip& chip = *world.chips[i];
        s.bodies[i].angularVelocity[3] = chip.root->index == 0 ? mainTreeSpeedLimit : otherTreeSpeedLimit;
    }
    return true;
}

}  // namespace

namespace lanes8 {
namespace {
bool allowed = true;
}  // namespace

bool available() {
#if defined(QV_EIGHT_LANES)
    static const bool processorHasAvx = __builtin_cpu_supports("avx");
    return allowed && processorHasAvx;
#else
    return false;
#endif
}

void allow(bool on) { allowed = on; }
}  // namespace lanes8

PackedLinkPasses::PackedLinkPasses() {
    bodies[stillBody] = stillPackedBody();
    jointPreps[zeroPrep] = PackedJointPrep{};
    hingePreps[zeroPrep] = PackedHingePrep{};
    for (int& w : lastWave) w = -1;
}

bool beginPackedLinkStage(PackedLinkPasses& s, PhysicsWorld& world, bool firstSubstep) {
    if (firstSubstep) s.plans[0].valid = s.plans[1].valid = 0;
    const LinkPlans& plans = plansFor(s, world);
    if (!plans.valid || plans.treeChanges != world.treeChanges) {
        for (int i = 0; i < world.chipCount; ++i)
            if (world.chips[i]->index != i) return false;
        if (!planAllTrees(s, world)) return false;
    }
    s.bodyCount = world.chipCount;
    s.integrationCount = 0;
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& chip = *world.chips[i];
        packChip(chip, s.bodies[i]);
        s.integrated[i] = chip.meshKind != cowlMeshKind;
        s.welded[i] = 0;
        if (s.integrated[i]) s.integrationOrder[s.integrationCount++] = i;
    }
    return true;
}

bool solvePackedTreeLinks(PackedLinkPasses& s, PhysicsWorld& world, const Chip* root) {
    // Every root has its plan: all are planned at the start and after every
    // break, the only change of the trees within the stage.
    const LinkPlans& plans = plansFor(s, world);
    const int t = plans.treeOfRoot[root->index];
    if (t < 0) return true;
    const TreeLinkPlan& tree = plans.trees[t];
    // Every draw of the pass, in the walk's order.
    uint32_t state = gameRandState();
    for (int i = 0; i < tree.draws; ++i) s.drawBits[i] = static_cast<uint8_t>(gameRandFrom(state) & 1);
    setGameRandState(state);

    const float dt = world.substepTime;
    startPreparing(s, plans, tree);
    bool broke = false;
    const int end = tree.firstGroup + tree.groupCount;
    for (int g = tree.firstGroup; g < end;) {
#if defined(QV_EIGHT_LANES)
        if (g + 1 < end && solvedAsPair(plans.groups[g], plans.groups[g + 1]) && lanes8::available()) {
            broke = solveWholePair(s, world, plans, plans.groups[g], plans.groups[g + 1], dt) || broke;
            g += 2;
            continue;
        }
#endif
        if (!solvedOneByOne(plans.groups[g])) {
            broke = solveGroup(s, world, plans, plans.groups[g], dt) || broke;
            ++g;
            continue;
        }
        // A chain's run of groups in one go.
        int run = g + 1;
        while (run < end && solvedOneByOne(plans.groups[run])) ++run;
        broke = applyOneByOne(s, world, plans, &plans.groups[g], run - g, dt) || broke;
        g = run;
    }
    return !broke || replanAfterBreaks(s, world);
}

void integratePackedChips(PackedLinkPasses& s, const PhysicsWorld& world, [[maybe_unused]] bool lastPass) {
    const float dt = world.substepTime;
    int k = 0;
#if defined(QV_EIGHT_LANES)
    if (lanes8::available())
        for (; s.integrationCount - k > laneCount; k += 2 * laneCount)
            lanes8::integrateChips(s, s.integrationOrder + k, std::min(2 * laneCount, s.integrationCount - k), dt,
                                   lastPass);
#endif
#if defined(QV_SSE_LANES)
    for (; k + 1 < s.integrationCount; k += laneCount) {
        const int count = std::min(laneCount, s.integrationCount - k);
        PackedBody* bodies[laneCount];
        for (int i = 0; i < laneCount; ++i)
            bodies[i] = &s.bodies[i < count ? s.integrationOrder[k + i] : PackedLinkPasses::stillBody];
        MotionBody<Lanes> m;
        loadIntegrationMotion(bodies, m);
        const bool limited = integrateBody(m, Lanes(dt), [&](MotionBody<Lanes>& b) { loadWorldInertia(bodies, b); });
        for (int i = count; i < laneCount; ++i) bodies[i] = &s.bodies[PackedLinkPasses::scratchBody];
        storeIntegratedMotion(m, bodies, limited, lastPass);
    }
#endif
    for (; k < s.integrationCount; ++k) {
        PackedBody& body = s.bodies[s.integrationOrder[k]];
        MotionBody<float> m = motionOf(body);
        integrateBody(m, dt);
        storeIntegratedMotion(m, body);
    }
}

void endPackedLinkStage(PackedLinkPasses& s, PhysicsWorld& world) {
    for (int i = 0; i < s.bodyCount; ++i) unpackChip(s.bodies[i], s.integrated[i], s.welded[i], *world.chips[i]);
}
