// The link solvers, the load each link carries and the breaking it leads to,
// and the alignment that keeps heavy models in shape.
//
// Everything here works on impulses (momenta and angular momenta), except the
// weld and the alignment, which set positions and orientations directly. dt
// is the world's substepTime, which the step sets to the substep length while
// the solvers run.

#include "physics/link_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/links.h"
#include "physics/step_workers.h"
#include "physics/world.h"

namespace {

constexpr float pi = 3.1415927f;

// Scales from the impulses a link's point joints needed to the load that is
// smoothed and compared with its break load (a hinge sums two joints).
constexpr float pointLoadScale = 0.8333333f;
constexpr float freeHingeLoadScale = 0.4f;
constexpr float drivenHingeLoadScale = 0.8333333f;

// The driven hinge measures its angle error in units of ten degrees.
constexpr float radiansToTenDegrees = 5.729578f;

// Alignment: a bend beyond this (times the damper) or a gap above
// maxAlignSeparation in two substeps running tears the link off.
constexpr double maxAlignBend = 0.3141592653589793;
constexpr float maxAlignSeparation = 0.3f;

Vec3 absComponents(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Angular velocity from the current angular momentum: the solvers see the
// impulses of this pass at once, not only those of the last integration.
Vec3 currentAngularVelocity(const Chip& body) {
    return transformVector(body.angularMomentum, body.worldInverseInertia);
}

// The two point joints of a hinge, one unit either way along its axis. Their
// order is drawn afresh on every solve, so neither end is always solved last.
// The draw comes from `draws`, a state of the game's random sequence.
float solveHingeEnds(PhysicsWorld& world, Chip* parent, const Vec3& anchorInParent, Chip* child,
                     const Vec3& anchorInChild, const Vec3& axis, uint32_t& draws) {
    const Vec3 parentMinus = anchorInParent - axis;
    const Vec3 childMinus = anchorInChild - axis;
    const Vec3 parentPlus = anchorInParent + axis;
    const Vec3 childPlus = anchorInChild + axis;
    float load;
    if ((gameRandFrom(draws) & 1) == 0) {
        load = world.solvePointLink(parent, parentMinus, child, childMinus);
        load += world.solvePointLink(parent, parentPlus, child, childPlus);
    } else {
        load = world.solvePointLink(parent, parentPlus, child, childPlus);
        load += world.solvePointLink(parent, parentMinus, child, childMinus);
    }
    return load;
}

// A body vector across the hinge axis, taken from whichever of x and y is
// farther from it.
Vec3 acrossAxis(const Vec3& axis) {
    const Vec3 across = std::fabs(axis.y) >= 0.5f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    return Vec3::cross(across, axis);
}

// Where the child's reference lies, in its own frame, when the hinge stands
// at its target angle. The reference is measured half a turn round, so the
// child at its target is where the reversed reference lands.
Vec3 targetReferenceOf(const Vec3& axis, const Vec3& reference, float angle) {
    const float target = angle * degreesToRadians + pi;
    return transformVector(-reference, hingeTurn(axis, -target));
}

bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The link's DrivenHingeTarget, each part worked out again when what it
// depends on differs in any bit from what it was worked out for: then it
// holds exactly what acrossAxis, targetReferenceOf and drivenHingeGains give
// for the link as it is.
const DrivenHingeTarget& drivenHingeTarget(ChipLink& link) {
    DrivenHingeTarget& t = link.target;
    if (!t.known || !sameBits(&t.angle, &link.angle, sizeof t.angle) || !sameBits(&t.axis, &link.axis, sizeof t.axis)) {
        t.known = 1;
        t.axis = link.axis;
        t.angle = link.angle;
        t.reference = acrossAxis(link.axis);
        t.targetReference = targetReferenceOf(link.axis, t.reference, link.angle);
    }
    if (!t.gainsKnown || !sameBits(&t.spring, &link.spring, sizeof t.spring) ||
        !sameBits(&t.damper, &link.damper, sizeof t.damper) || t.frameRate != baseFrameRate) {
        const DrivenHingeGains gains = drivenHingeGains(link.spring, link.damper);
        t.gainsKnown = 1;
        t.spring = link.spring;
        t.damper = link.damper;
        t.frameRate = baseFrameRate;
        t.springGain = gains.spring;
        t.damperGain = gains.damper;
    }
    return t;
}

// The driven hinge with the reference and its target already in body
// frames and the gains worked out (PhysicsWorld::solveDrivenHinge works them
// out, solveLinks takes the link's cached ones).
float solveDrivenHingeTo(PhysicsWorld& world, Chip* parent, const Vec3& anchorInParent, Chip* child,
                         const Vec3& anchorInChild, const Vec3& axis, const Vec3& reference,
                         const Vec3& targetReference, float springGain, float damperGain, uint32_t& draws) {
    Chip& p = *parent;
    Chip& c = *child;
    const float dt = world.substepTime;

    const Vec3 axisP = transformVector(axis, p.orientation);
    const Vec3 axisC = transformVector(axis, c.orientation);
    const Vec3 referenceP = transformVector(reference, p.orientation);
    const Vec3 referenceTarget = transformVector(targetReference, c.orientation);

    float error = angleBetweenUnit(referenceP, referenceTarget) * radiansToTenDegrees;
    if (dot(Vec3::cross(referenceP, axisP), referenceTarget) >= 0.0f) error = -error;

    // The spring's angular impulse about the axis, scaled by how hard each
    // body is to turn about it and shared by their masses.
    const float pull = 0.5f * error * (springGain * springGain);
    const float inertiaP = transformVector(axisP, p.worldInertia).length();
    const float inertiaC = transformVector(axisC, c.worldInertia).length();
    const float springImpulse = ((inertiaP * c.mass + inertiaC * p.mass) * pull / (p.mass + c.mass)) / dt;

    const Vec3 exchange =
        Vec3::mulComponents(p.angularMomentum - c.angularMomentum, absComponents(axisP)) * damperGain -
        axisP * springImpulse;
    p.angularMomentum -= exchange;
    c.angularMomentum += exchange;

    return solveHingeEnds(world, parent, anchorInParent, child, anchorInChild, axis, draws);
}

// The free hinge's brake, then its two point joints.
float solveFreeHingeDrawing(PhysicsWorld& world, Chip* parent, const Vec3& anchorInParent, Chip* child,
                            const Vec3& anchorInChild, const Vec3& axis, float brake, uint32_t& draws) {
    Chip& p = *parent;
    Chip& c = *child;
    const float dt = world.substepTime;

    // The brake acts on the relative spin, weighted towards the axis's
    // world direction.
    const Vec3 axisWorld = transformVector(axis, p.orientation);
    const Vec3 weight = absComponents(axisWorld);
    const Vec3 relativeSpin =
        Vec3::mulComponents(Vec3::mulComponents(weight, weight), currentAngularVelocity(p) - currentAngularVelocity(c));

    // A fixed braking impulse, never more than stops the relative spin.
    Vec3 brakeImpulse = relativeSpin.normalized() * (brake * dt);
    if (relativeSpin.length() < brakeImpulse.length()) brakeImpulse = relativeSpin;
    p.angularMomentum -= brakeImpulse;
    c.angularMomentum += brakeImpulse;

    return solveHingeEnds(world, parent, anchorInParent, child, anchorInChild, axis, draws);
}

// A walk of solveLinks: where its draws come from, how many links it broke,
// and, for the stepping thread's share of a planned pass, the plan.
struct LinkWalk {
    uint32_t draws;
    int breaks = 0;
    const LinkPassPlan* plan = nullptr;
};

// solveLinks on a walk. With a plan, the subtrees the plan gave to other
// threads (solved already) are passed over, and the draws they made with them.
void solveLinksFrom(PhysicsWorld& world, Chip* chip, LinkWalk& walk) {
    if (!chip) return;
    const int count = chip->linkCount;
    for (int i = 0; i < count; ++i) {
        // The slot order alternates every substep, so that no slot is always
        // solved last (and so always wins).
        const int k = world.linkOrderToggle ? i : count - 1 - i;
        ChipLink& link = chip->links[k];
        Chip* child = link.child;
        if (!child) continue;

        // Leaves first: a child's own links are settled before it is pulled
        // towards this chip.
        const LinkPassPlan* plan = walk.plan;
        if (plan && plan->isTaskRoot[child->index]) {
            walk.draws = gameRandStateAfter(walk.draws, static_cast<uint32_t>(plan->drawsBelow[child->index]));
        } else {
            solveLinksFrom(world, child, walk);
        }

        float load;
        switch (link.kind) {
            case ChipLinkKind::point:
                load = world.solvePointLink(chip, link.anchorInParent, child, link.anchorInChild) * pointLoadScale;
                break;
            case ChipLinkKind::freeHinge:
                load = solveFreeHingeDrawing(world, chip, link.anchorInParent, child, link.anchorInChild, link.axis,
                                             link.brake, walk.draws) *
                       freeHingeLoadScale;
                break;
            case ChipLinkKind::drivenHinge: {
                // As solveDrivenHinge, with the link's cached target.
                const DrivenHingeTarget& target = drivenHingeTarget(link);
                load = solveDrivenHingeTo(world, chip, link.anchorInParent, child, link.anchorInChild, link.axis,
                                          target.reference, target.targetReference, target.springGain,
                                          target.damperGain, walk.draws) *
                       drivenHingeLoadScale;
                break;
            }
            case ChipLinkKind::welded:
                // A weld carries its child outright: it has no load and never breaks.
                world.solveWeldedLink(chip, link.anchorInParent, child, link.anchorInChild, link.axis, link.angle);
                continue;
            default:
                continue;
        }

        child->linkLoad = (4.0f * child->linkLoad + load) * 0.2f;

        if (!world.linkBreaking) continue;
        // A wheel holder is shaken hard by every bump of its wheel, so only a
        // single overload breaks it; other driven hinges also give way under
        // a lasting load of a third of their break load.
        const bool lastingOverload = link.kind == ChipLinkKind::drivenHinge &&
                                     child->meshKind != SolverMeshKind::wheelHolder &&
                                     child->linkLoad > link.breakLoad / 3.0f;
        if (lastingOverload || load > link.breakLoad) {
            world.detachChip(child);
            child->detachState = 2;
            child->momentum = child->momentum * 0.1f;
            child->angularMomentum = child->angularMomentum * 0.1f;
            walk.breaks += 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Sharing one pass over a big tree out among the step's threads.
//
// In the pass, solveLinks solves the links of a subtree one after the other,
// and each link touches only its two chips. The links inside two disjoint
// subtrees therefore never touch the same chip, and a subtree's links come
// before the link that holds the subtree's top chip, which is the only other
// link to touch a chip of the subtree. So whole subtrees can be solved on
// other threads first, in any order, and then the stepping thread walks the
// rest of the tree in the pass's own order, passing over those subtrees: every
// chip sees the same impulses in the same order as in the one walk. Each
// hinge draws one random number; every part draws from the state the one
// sequence would have at that point, which the plan works out by counting.

// Subtrees are shared out only from trees of this many links, and only
// subtrees of at least minTaskLinks links.
constexpr int minPlannedLinks = 64;
constexpr int minTaskLinks = 8;

bool drawsOnSolve(const ChipLink& link) {
    return link.kind == ChipLinkKind::freeHinge || link.kind == ChipLinkKind::drivenHinge;
}

// Links and draws below every chip of the tree, by chip index; false when a
// chip of the tree is not one of the world's chips (the plan indexes by it).
bool measureSubtree(const PhysicsWorld& world, const Chip* chip, LinkPassPlan& plan, int& links, int& draws) {
    for (int k = 0; k < chip->linkCount; ++k) {
        const ChipLink& link = chip->links[k];
        const Chip* child = link.child;
        if (!child) continue;
        if (child->index < 0 || child->index >= world.chipCount || world.chips[child->index] != child) return false;
        int childLinks = 0, childDraws = 0;
        if (!measureSubtree(world, child, plan, childLinks, childDraws)) return false;
        plan.linksBelow[child->index] = childLinks;
        plan.drawsBelow[child->index] = childDraws;
        links += childLinks + 1;
        draws += childDraws + (drawsOnSolve(link) ? 1 : 0);
    }
    return true;
}

// In the pass's order: subtrees of minTaskLinks to maxTaskLinks links become
// tasks, each with the count of draws made before it; bigger ones are
// divided further.
void chooseTasks(const PhysicsWorld& world, const Chip* chip, LinkPassPlan& plan, int maxTaskLinks,
                 uint32_t& drawsBefore) {
    const int count = chip->linkCount;
    for (int i = 0; i < count; ++i) {
        const int k = world.linkOrderToggle ? i : count - 1 - i;
        const ChipLink& link = chip->links[k];
        Chip* child = link.child;
        if (!child) continue;
        const int links = plan.linksBelow[child->index];
        if (links >= minTaskLinks && links <= maxTaskLinks) {
            plan.isTaskRoot[child->index] = 1;
            plan.taskRoots[plan.taskCount] = child;
            plan.taskFirstDraws[plan.taskCount] = drawsBefore;
            plan.taskCount += 1;
            drawsBefore += static_cast<uint32_t>(plan.drawsBelow[child->index]);
        } else {
            chooseTasks(world, child, plan, maxTaskLinks, drawsBefore);
        }
        if (drawsOnSolve(link)) drawsBefore += 1;
    }
}

void forgetPlan(LinkPassPlan& plan) {
    for (int i = 0; i < plan.taskCount; ++i) plan.isTaskRoot[plan.taskRoots[i]->index] = 0;
    plan.taskCount = 0;
    plan.root = nullptr;
}

// A plan for the passes over root's tree in this substep; false (and no
// plan) when the tree is too small to share or has nothing to share out.
bool planLinkPasses(const PhysicsWorld& world, Chip* root, LinkPassPlan& plan, int threads) {
    forgetPlan(plan);
    int links = 0, draws = 0;
    if (!measureSubtree(world, root, plan, links, draws) || links < minPlannedLinks) return false;
    // Two tasks a thread or so: small enough to balance, big enough to pay.
    const int maxTaskLinks = std::max(minTaskLinks, links / (2 * threads));
    uint32_t drawsBefore = 0;
    chooseTasks(world, root, plan, maxTaskLinks, drawsBefore);
    if (plan.taskCount < 2) {
        forgetPlan(plan);
        return false;
    }
    plan.root = root;
    plan.toggle = world.linkOrderToggle;
    return true;
}

struct PlannedPass {
    PhysicsWorld* world;
    LinkPassPlan* plan;
    uint32_t passDraws;  // the random state at the pass's start
};

void solvePlannedTask(void* context, int task) {
    PlannedPass& pass = *static_cast<PlannedPass*>(context);
    LinkPassPlan& plan = *pass.plan;
    LinkWalk walk{gameRandStateAfter(pass.passDraws, plan.taskFirstDraws[task])};
    solveLinksFrom(*pass.world, plan.taskRoots[task], walk);
    plan.taskBreaks[task] = walk.breaks;
}

}  // namespace

DrivenHingeGains drivenHingeGains(float spring, float damper) {
    // Float division throughout: in integers 10/8 would be 1 and the damper
    // bound 5/10 would be 0, which would switch every damper off.
    const float passes = static_cast<float>(linkIterationSetting);
    const float frameRate = static_cast<float>(baseFrameRate);
    const float substeps = static_cast<float>(substepSetting);
    DrivenHingeGains g;
    g.timeScale = (10.0f / passes) * (30.0f / frameRate) * (10.0f / substeps);

    const float springBound = 10.0f / substeps;
    const float damperBound = 5.0f / substeps;
    g.spring = spring * g.timeScale;
    if (g.spring < 0.0f) g.spring = 0.0f;
    if (g.spring > springBound) g.spring = springBound;
    g.damper = damper * g.timeScale;
    if (g.damper < 0.0f) g.damper = 0.0f;
    if (g.damper > damperBound) g.damper = damperBound;
    return g;
}

void PhysicsWorld::solveLinks(Chip* chip) {
    LinkWalk walk{gameRandState()};
    solveLinksFrom(*this, chip, walk);
    setGameRandState(walk.draws);
}

void PhysicsWorld::solveTreeLinks(Chip* root, bool firstPassOfSubstep) {
    LinkPassPlan* plan = linkPassPlan;
    if (!stepWorkers || stepWorkers->workerCount == 0 || !plan || !root) {
        solveLinks(root);
        return;
    }
    // The tree stays as it is from pass to pass of a substep unless a link
    // breaks (the slot order flips only between substeps).
    if (firstPassOfSubstep || plan->root != root || plan->toggle != linkOrderToggle) {
        if (!planLinkPasses(*this, root, *plan, stepWorkers->workerCount + 1)) {
            solveLinks(root);
            return;
        }
    }
    PlannedPass pass{this, plan, gameRandState()};
    runStepTasks(*stepWorkers, plan->taskCount, solvePlannedTask, &pass);
    LinkWalk walk{pass.passDraws};
    walk.plan = plan;
    solveLinksFrom(*this, root, walk);
    setGameRandState(walk.draws);
    for (int i = 0; i < plan->taskCount; ++i) walk.breaks += plan->taskBreaks[i];
    if (walk.breaks != 0) forgetPlan(*plan);
}

float PhysicsWorld::solvePointLink(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild) {
    Chip& p = *parent;
    Chip& c = *child;
    const float dt = substepTime;

    const Vec3 leverP = transformVector(anchorInParent, p.orientation);
    const Vec3 leverC = transformVector(anchorInChild, c.orientation);
    const Vec3 pointP = p.position + leverP;
    const Vec3 pointC = c.position + leverC;

    // The anchors' relative velocity as the last integration left it...
    const Vec3 storedRelative =
        (c.velocity + Vec3::cross(c.angularVelocity, leverC)) - (p.velocity + Vec3::cross(p.angularVelocity, leverP));

    // Mat3::inverse(p.responseMatrix(leverP) + c.responseMatrix(leverC)),
    // written for the symmetric sum: each mirrored pair of its entries is the
    // same float, so each mirrored pair of the adjugate's is the same product
    // difference with its factors swapped, which is the same float again.
    const SymmetricMat3 kP = p.responseTerms(leverP);
    const SymmetricMat3 kC = c.responseTerms(leverC);
    const float xx = kP.xx + kC.xx, xy = kP.xy + kC.xy, xz = kP.xz + kC.xz;
    const float yy = kP.yy + kC.yy, yz = kP.yz + kC.yz, zz = kP.zz + kC.zz;
    const float c00 = yy * zz - yz * yz;
    const float c01 = yz * xz - xy * zz;
    const float c02 = xy * yz - yy * xz;
    const float r = 1.0f / (xx * c00 + xy * c01 + xz * c02);
    SymmetricMat3 inverseResponse;
    inverseResponse.xx = c00 * r;
    inverseResponse.xy = c01 * r;
    inverseResponse.xz = c02 * r;
    inverseResponse.yy = (xx * zz - xz * xz) * r;
    inverseResponse.yz = (xz * xy - xx * yz) * r;
    inverseResponse.zz = (xx * yy - xy * xy) * r;

    // ...and as the impulses of this pass have already changed it.
    const Vec3 spinP = currentAngularVelocity(p);
    const Vec3 spinC = currentAngularVelocity(c);
    const Vec3 currentRelative = (c.momentum * c.inverseMass + Vec3::cross(spinC, leverC)) -
                                 (p.momentum * p.inverseMass + Vec3::cross(spinP, leverP));

    // The pull closing the gap grows with its square root, so small gaps
    // close firmly without large ones exploding.
    const Vec3 separation = pointC - pointP;
    const float gap = separation.length();
    const Vec3 wanted = currentRelative + storedRelative * 0.5f + separation * (10.0f * std::sqrt(gap) / dt);

    const SymmetricMat3& q = inverseResponse;
    const Vec3 impulse(wanted.x * q.xx + wanted.y * q.xy + wanted.z * q.xz,
                       wanted.x * q.xy + wanted.y * q.yy + wanted.z * q.yz,
                       wanted.x * q.xz + wanted.y * q.yz + wanted.z * q.zz);
    p.addImpulseWithLever(impulse, leverP);
    c.addImpulseWithLever(-impulse, leverC);
    return impulse.length();
}

float PhysicsWorld::solveFreeHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                   const Vec3& axis, float brake) {
    uint32_t draws = gameRandState();
    const float load = solveFreeHingeDrawing(*this, parent, anchorInParent, child, anchorInChild, axis, brake, draws);
    setGameRandState(draws);
    return load;
}

float PhysicsWorld::solveDrivenHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                     const Vec3& axis, float angle, float spring, float damper) {
    const Vec3 reference = acrossAxis(axis);
    const DrivenHingeGains gains = drivenHingeGains(spring, damper);
    uint32_t draws = gameRandState();
    const float load = solveDrivenHingeTo(*this, parent, anchorInParent, child, anchorInChild, axis, reference,
                                          targetReferenceOf(axis, reference, angle), gains.spring, gains.damper, draws);
    setGameRandState(draws);
    return load;
}

void PhysicsWorld::solveWeldedLink(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                   const Vec3& axis, float angle) {
    Chip& p = *parent;
    Chip& c = *child;
    const float dt = substepTime;

    // The child rides along: same velocity (its momenta stay as they are),
    // anchors together, and one pass of the parent's motion ahead, because
    // the child is placed before the parent moves in this pass.
    c.velocity = p.velocity;
    c.position = p.position + transformVector(anchorInParent, p.orientation) -
                 transformVector(anchorInChild, c.orientation) +
                 p.velocity * dt / static_cast<float>(linkIterationSetting);
    const Vec3 axisWorld = transformVector(axis, p.orientation);
    c.orientation = Mat4::multiply(p.orientation, Mat4::fromMat3(hingeTurn(axisWorld, angle * degreesToRadians)));
    c.updateDerivedState();
}

void PhysicsWorld::alignLinks(Chip* chip) {
    if (!chip) return;
    Chip& x = *chip;
    if (x.meshKind == cowlMeshKind || x.root->modelMass < alignModelMass) return;

    for (int k = 0; k < x.linkCount; ++k) {
        ChipLink& link = x.links[k];
        Chip* child = link.child;
        if (!child) continue;
        Chip& c = *child;
        bool tear = false;
        // Set once the turn below has refreshed c's derived state: until c
        // turns again, what follows from its orientation stays as it is.
        bool turnedFresh = false;

        // Springy links only: a weld holds its child itself.
        const bool springy = link.spring >= 1.0f;
        float share = link.damper;
        if (share < 0.0f) share = 0.0f;
        if (share > 1.0f) share = 1.0f;

        if (springy) {
            // Turn the child's axis part of the way back onto the parent's.
            const Vec3 axisX = transformVector(link.axis, x.orientation);
            const Vec3 axisC = transformVector(link.axis, c.orientation);
            const Vec3 bend = Vec3::cross(axisX, axisC);
            if (bend.length() > 0.0001f) {
                const float bendAngle = angleBetweenUnit(axisX, axisC);
                if (static_cast<double>(bendAngle * share) > maxAlignBend) {
                    tear = true;
                } else {
                    const float turn = bendAngle * share * -10.0f / static_cast<float>(substepSetting);
                    c.orientation = Mat4::multiply(c.orientation, Mat4::fromMat3(hingeTurn(bend.normalized(), turn)));
                    c.updateDerivedState();
                    turnedFresh = true;
                }
            }
        }

        if (!tear) {
            if (c.meshKind == cowlMeshKind) continue;

            if (springy) {
                // Pull the child's anchor part of the way onto the parent's;
                // a gap that stays wide two substeps running tears the link.
                const Vec3 gap = (x.position + transformVector(link.anchorInParent, x.orientation)) -
                                 (c.position + transformVector(link.anchorInChild, c.orientation));
                const float gapLength = gap.length();
                if (gapLength > maxAlignSeparation && link.lastSeparation > maxAlignSeparation) {
                    tear = true;
                } else {
                    link.lastSeparation = gapLength;
                    c.position += gap * share * 10.0f / static_cast<float>(substepSetting);
                    if (turnedFresh) {
                        // updateDerivedState just ran on this orientation; of
                        // what it derives, only the draw matrix follows the
                        // position. The rest would come out the same bits.
                        c.contactCount = 0;
                        c.worldMatrix = Mat4::translated(c.orientation, c.position);
                        c.previousVelocity = Vec3();
                    } else {
                        c.updateDerivedState();
                    }
                }
            }
        }

        if (tear) {
            // These tears happen whether or not breaking under load is on;
            // the rest of this chip's links wait for the next substep.
            detachChip(child);
            c.detachState = 2;
            c.momentum /= 10.0f;
            c.angularMomentum /= 10.0f;
            return;
        }

        // The walk stops at wheels: what hangs below them is left alone.
        if (c.meshKind != SolverMeshKind::wheel && c.meshKind != SolverMeshKind::rlw) alignLinks(child);
    }
}
