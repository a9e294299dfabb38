// Planning a substep's link passes into waves and lane groups, and running
// the passes and integrations on the packed bodies.

#include "physics/link_waves.h"

#include <algorithm>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/link_solver.h"

namespace {

bool isWorldChip(const PhysicsWorld& world, const Chip* chip) {
    return chip->index >= 0 && chip->index < world.chipCount && world.chips[chip->index] == chip;
}

bool isHinge(int kind) { return kind == ChipLinkKind::freeHinge || kind == ChipLinkKind::drivenHinge; }

// Links of a group: a weld places its child with matrix products and stands
// alone; the others fill the lanes.
int groupCapacity(int kind) { return kind == ChipLinkKind::welded ? 1 : laneCount; }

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
        PackedLinkPasses::PlannedLink& planned = s.planned[s.plannedCount++];
        planned = {chip.index, child->index, link.kind, isHinge(link.kind) ? draws++ : 0, 0, &link};
    }
    return true;
}

void putLane(float lanes[3][laneCount], int i, const Vec3& v) {
    lanes[0][i] = v.x;
    lanes[1][i] = v.y;
    lanes[2][i] = v.z;
}

void addToGroup(LinkLaneGroup& g, const PackedLinkPasses::PlannedLink& planned, const PhysicsWorld& world) {
    const int i = g.count++;
    ChipLink& link = *planned.link;
    g.parent[i] = planned.parent;
    g.child[i] = planned.child;
    g.draw[i] = planned.draw;
    g.link[i] = &link;
    g.breakLoad[i] = link.breakLoad;
    if (g.kind == ChipLinkKind::point) {
        putLane(g.parentMinus, i, link.anchorInParent);
        putLane(g.childMinus, i, link.anchorInChild);
    } else {
        // The hinge's ends as solveLinks forms them.
        putLane(g.parentMinus, i, link.anchorInParent - link.axis);
        putLane(g.childMinus, i, link.anchorInChild - link.axis);
        putLane(g.parentPlus, i, link.anchorInParent + link.axis);
        putLane(g.childPlus, i, link.anchorInChild + link.axis);
    }
    putLane(g.axis, i, link.axis);
    g.brake[i] = link.brake;
    if (g.kind == ChipLinkKind::drivenHinge) {
        const DrivenHingeTarget& target = drivenHingeTarget(link);
        putLane(g.reference, i, target.reference);
        putLane(g.targetReference, i, target.targetReference);
        g.springGain[i] = target.springGain;
        g.damperGain[i] = target.damperGain;
        g.lastingOverload[i] = world.chips[planned.child]->meshKind != SolverMeshKind::wheelHolder;
    }
}

// The plan of root's tree: its links by wave, each wave's by kind, four to a
// group.
bool planTree(PackedLinkPasses& s, const PhysicsWorld& world, Chip& root) {
    s.plannedCount = 0;
    int draws = 0, visits = 0;
    if (!listLinks(s, world, root, draws, visits)) return false;

    int waves = 0;
    for (int j = 0; j < s.plannedCount; ++j) {
        PackedLinkPasses::PlannedLink& link = s.planned[j];
        link.wave = std::max(s.lastWave[link.parent], s.lastWave[link.child]) + 1;
        s.lastWave[link.parent] = s.lastWave[link.child] = link.wave;
        waves = std::max(waves, link.wave + 1);
    }
    for (int j = 0; j < s.plannedCount; ++j) s.lastWave[s.planned[j].parent] = s.lastWave[s.planned[j].child] = -1;

    // Sorted by wave and kind, the walk's order kept within each.
    const int keys = 4 * waves;
    for (int key = 0; key <= keys; ++key) s.waveKindCount[key] = 0;
    for (int j = 0; j < s.plannedCount; ++j) s.waveKindCount[4 * s.planned[j].wave + s.planned[j].kind + 1] += 1;
    for (int key = 0; key < keys; ++key) s.waveKindCount[key + 1] += s.waveKindCount[key];
    for (int j = 0; j < s.plannedCount; ++j) s.sortedLinks[s.waveKindCount[4 * s.planned[j].wave + s.planned[j].kind]++] = j;

    TreeLinkPlan& tree = s.trees[s.treeCount];
    tree.firstGroup = s.groupCount;
    tree.draws = draws;
    LinkLaneGroup* group = nullptr;
    int groupWave = -1;
    for (int j = 0; j < s.plannedCount; ++j) {
        const PackedLinkPasses::PlannedLink& link = s.planned[s.sortedLinks[j]];
        if (!group || group->kind != link.kind || groupWave != link.wave || group->count == groupCapacity(link.kind)) {
            if (s.groupCount == maxWorldChips) return false;
            group = &s.groups[s.groupCount++];
            *group = LinkLaneGroup{};
            group->kind = link.kind;
            for (int i = 0; i < laneCount; ++i) group->parent[i] = group->child[i] = PackedLinkPasses::stillBody;
            groupWave = link.wave;
        }
        addToGroup(*group, link, world);
    }
    tree.groupCount = s.groupCount - tree.firstGroup;
    s.treeOfRoot[root.index] = s.treeCount++;
    return true;
}

bool planAllTrees(PackedLinkPasses& s, PhysicsWorld& world) {
    s.groupCount = 0;
    s.treeCount = 0;
    for (int i = 0; i < world.chipCount; ++i) s.treeOfRoot[i] = -1;
    for (int i = 0; i < world.chipCount; ++i) {
        Chip& chip = *world.chips[i];
        if (!chip.parent && !planTree(s, world, chip)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Solving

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

// The group's links one at a time, in float.
bool solveOneByOne(PackedLinkPasses& s, PhysicsWorld& world, const LinkLaneGroup& g, float dt) {
    float load[laneCount], linkLoad[laneCount];
    for (int i = 0; i < g.count; ++i) {
        const auto lane = [i](const float v[3][laneCount]) { return LaneVec3<float>{v[0][i], v[1][i], v[2][i]}; };
        MotionBody<float> p = motionOf(s.bodies[g.parent[i]]);
        MotionBody<float> c = motionOf(s.bodies[g.child[i]]);
        if (g.kind == ChipLinkKind::point) {
            load[i] = solvePointJoint(p, c, lane(g.parentMinus), lane(g.childMinus), dt) * pointLoadScale;
        } else {
            float scale = freeHingeLoadScale;
            if (g.kind == ChipLinkKind::freeHinge) {
                brakeHinge(p, c, lane(g.axis), g.brake[i], dt);
            } else {
                turnDrivenHinge(p, c, lane(g.axis), lane(g.reference), lane(g.targetReference), g.springGain[i],
                                g.damperGain[i], dt);
                scale = drivenHingeLoadScale;
            }
            load[i] = solveHingeEnds(p, c, minusFirst(s, g, i), lane(g.parentMinus), lane(g.childMinus),
                                     lane(g.parentPlus), lane(g.childPlus), dt) *
                      scale;
        }
        c.linkLoad = (4.0f * c.linkLoad + load[i]) * 0.2f;
        linkLoad[i] = c.linkLoad;
        storeLinkMotion(p, s.bodies[g.parent[i]]);
        storeLinkMotion(c, s.bodies[g.child[i]]);
    }
    return world.linkBreaking && breakOverloaded(s, world, g, load, linkLoad);
}

#if defined(QV_SSE_LANES)
// The group's links side by side, one in each lane.
bool solveInLanes(PackedLinkPasses& s, PhysicsWorld& world, const LinkLaneGroup& g, float dt) {
    using V = LaneVec3<Lanes>;
    const auto lanes = [](const float v[3][laneCount]) {
        return V{Lanes::load(v[0]), Lanes::load(v[1]), Lanes::load(v[2])};
    };
    PackedBody* parents[laneCount];
    PackedBody* children[laneCount];
    for (int i = 0; i < laneCount; ++i) {
        parents[i] = &s.bodies[g.parent[i]];
        children[i] = &s.bodies[g.child[i]];
    }
    MotionBody<Lanes> p, c;
    const bool driven = g.kind == ChipLinkKind::drivenHinge;
    loadLinkMotion(parents, driven, p);
    loadLinkMotion(children, driven, c);
    const Lanes step(dt);

    Lanes load;
    if (g.kind == ChipLinkKind::point) {
        load = solvePointJoint(p, c, lanes(g.parentMinus), lanes(g.childMinus), step) * Lanes(pointLoadScale);
    } else {
        if (driven) {
            turnDrivenHinge(p, c, lanes(g.axis), lanes(g.reference), lanes(g.targetReference),
                            Lanes::load(g.springGain), Lanes::load(g.damperGain), step);
        } else {
            brakeHinge(p, c, lanes(g.axis), Lanes::load(g.brake), step);
        }
        int bits = 0;
        for (int i = 0; i < g.count; ++i) bits |= minusFirst(s, g, i) ? 1 << i : 0;
        load = solveHingeEnds(p, c, maskOfBits(bits), lanes(g.parentMinus), lanes(g.childMinus),
                              lanes(g.parentPlus), lanes(g.childPlus), step) *
               Lanes(driven ? drivenHingeLoadScale : freeHingeLoadScale);
    }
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
#endif

bool solveGroup(PackedLinkPasses& s, PhysicsWorld& world, const LinkLaneGroup& g, float dt) {
    if (g.kind == ChipLinkKind::welded) {
        weldOnPacked(s, g, dt);
        return false;
    }
#if defined(QV_SSE_LANES)
    if (g.count > 1) return solveInLanes(s, world, g, dt);
#endif
    return solveOneByOne(s, world, g, dt);
}

// Where a link broke, the trees changed: plans and speed limits follow them.
void replanAfterBreaks(PackedLinkPasses& s, PhysicsWorld& world) {
    planAllTrees(s, world);
    for (int i = 0; i < s.bodyCount; ++i) {
        const Chip& chip = *world.chips[i];
        s.bodies[i].angularVelocity[3] = chip.root->index == 0 ? mainTreeSpeedLimit : otherTreeSpeedLimit;
    }
}

}  // namespace

PackedLinkPasses::PackedLinkPasses() {
    bodies[stillBody] = stillPackedBody();
    for (int& w : lastWave) w = -1;
    for (int& t : treeOfRoot) t = -1;
}

bool beginPackedLinkStage(PackedLinkPasses& s, PhysicsWorld& world) {
    for (int i = 0; i < world.chipCount; ++i)
        if (world.chips[i]->index != i) return false;
    if (!planAllTrees(s, world)) return false;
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

void solvePackedTreeLinks(PackedLinkPasses& s, PhysicsWorld& world, const Chip* root) {
    // Every root has its plan: all are planned at the start and after every
    // break, the only change of the trees within the stage.
    const int t = s.treeOfRoot[root->index];
    if (t < 0) return;
    const TreeLinkPlan& tree = s.trees[t];
    // Every draw of the pass, in the walk's order.
    uint32_t state = gameRandState();
    for (int i = 0; i < tree.draws; ++i) s.drawBits[i] = static_cast<uint8_t>(gameRandFrom(state) & 1);
    setGameRandState(state);

    const float dt = world.substepTime;
    bool broke = false;
    for (int g = tree.firstGroup; g < tree.firstGroup + tree.groupCount; ++g)
        broke = solveGroup(s, world, s.groups[g], dt) || broke;
    if (broke) replanAfterBreaks(s, world);
}

void integratePackedChips(PackedLinkPasses& s, const PhysicsWorld& world) {
    const float dt = world.substepTime;
    int k = 0;
#if defined(QV_SSE_LANES)
    for (; k + 1 < s.integrationCount; k += laneCount) {
        const int count = std::min(laneCount, s.integrationCount - k);
        PackedBody* bodies[laneCount];
        for (int i = 0; i < laneCount; ++i)
            bodies[i] = &s.bodies[i < count ? s.integrationOrder[k + i] : PackedLinkPasses::stillBody];
        MotionBody<Lanes> m;
        loadIntegrationMotion(bodies, m);
        integrateBody(m, Lanes(dt));
        for (int i = count; i < laneCount; ++i) bodies[i] = &s.bodies[PackedLinkPasses::scratchBody];
        storeIntegratedMotion(m, bodies);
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
