// The link solvers, the load each link carries and the breaking it leads to,
// and the alignment that keeps heavy models in shape.
//
// Everything here works on impulses (momenta and angular momenta), except the
// weld and the alignment, which set positions and orientations directly. dt
// is the world's substepTime, which the step sets to the substep length while
// the solvers run.

#include "physics/link_solver.h"

#include <cmath>
#include <cstring>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/lanes.h"
#include "physics/links.h"
#include "physics/motion_math.h"
#include "physics/packed_bodies.h"
#include "physics/world.h"

#if defined(QV_SSE_LANES)
#include <emmintrin.h>
#endif

namespace {

constexpr float pi = 3.1415927f;

// Alignment: a bend beyond this (times the damper) or a gap above
// maxAlignSeparation in two substeps running tears the link off.
constexpr double maxAlignBend = 0.3141592653589793;
constexpr float maxAlignSeparation = 0.3f;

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

// The two point joints of a hinge, one unit either way along its axis. Their
// order is drawn afresh on every solve, so neither end is always solved last.
// The draw comes from `draws`, a state of the game's random sequence.
float solveHingeEndsOn(MotionBody<float>& p, MotionBody<float>& c, const Vec3& anchorInParent,
                       const Vec3& anchorInChild, const Vec3& axis, float dt, uint32_t& draws) {
    const bool minusFirst = (gameRandFrom(draws) & 1) == 0;
    return solveHingeEnds(p, c, minusFirst, laneVec(anchorInParent - axis), laneVec(anchorInChild - axis),
                          laneVec(anchorInParent + axis), laneVec(anchorInChild + axis), dt);
}

// The kinds' solvers on the chips' own values.
float solvePointLinkOn(Chip& parent, const Vec3& anchorInParent, Chip& child, const Vec3& anchorInChild, float dt) {
    MotionBody<float> p = motionOf(parent);
    MotionBody<float> c = motionOf(child);
    const float load = solvePointJoint(p, c, laneVec(anchorInParent), laneVec(anchorInChild), dt);
    storeLinkMotion(p, parent);
    storeLinkMotion(c, child);
    return load;
}

float solveFreeHingeOn(Chip& parent, const Vec3& anchorInParent, Chip& child, const Vec3& anchorInChild,
                       const Vec3& axis, float brake, float dt, uint32_t& draws) {
    MotionBody<float> p = motionOf(parent);
    MotionBody<float> c = motionOf(child);
    brakeHinge(p, c, laneVec(axis), brake, dt);
    const float load = solveHingeEndsOn(p, c, anchorInParent, anchorInChild, axis, dt, draws);
    storeLinkMotion(p, parent);
    storeLinkMotion(c, child);
    return load;
}

// The driven hinge with the reference and its target already in body frames
// and the gains worked out (solveDrivenHinge works them out, solveLinks takes
// the link's cached ones).
float solveDrivenHingeOn(Chip& parent, const Vec3& anchorInParent, Chip& child, const Vec3& anchorInChild,
                         const Vec3& axis, const Vec3& reference, const Vec3& targetReference, float springGain,
                         float damperGain, float dt, uint32_t& draws) {
    MotionBody<float> p = motionOf(parent);
    MotionBody<float> c = motionOf(child);
    turnDrivenHinge(p, c, laneVec(axis), laneVec(reference), laneVec(targetReference), springGain, damperGain, dt);
    const float load = solveHingeEndsOn(p, c, anchorInParent, anchorInChild, axis, dt, draws);
    storeLinkMotion(p, parent);
    storeLinkMotion(c, child);
    return load;
}

// solveLinks with its draws from `draws`.
void solveLinksFrom(PhysicsWorld& world, Chip* chip, uint32_t& draws) {
    if (!chip) return;
    const float dt = world.substepTime;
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
        solveLinksFrom(world, child, draws);

        float load;
        switch (link.kind) {
            case ChipLinkKind::point:
                load = solvePointLinkOn(*chip, link.anchorInParent, *child, link.anchorInChild, dt) * pointLoadScale;
                break;
            case ChipLinkKind::freeHinge:
                load = solveFreeHingeOn(*chip, link.anchorInParent, *child, link.anchorInChild, link.axis, link.brake,
                                        dt, draws) *
                       freeHingeLoadScale;
                break;
            case ChipLinkKind::drivenHinge: {
                // As solveDrivenHinge, with the link's cached target.
                const DrivenHingeTarget& target = drivenHingeTarget(link);
                load = solveDrivenHingeOn(*chip, link.anchorInParent, *child, link.anchorInChild, link.axis,
                                          target.reference, target.targetReference, target.springGain,
                                          target.damperGain, dt, draws) *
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
        }
    }
}

}  // namespace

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

WeldedPose weldedPose(const Vec3& parentPosition, const Vec3& parentVelocity, const Mat4& parentOrientation,
                      const Mat4& childOrientation, const ChipLink& link, float dt) {
    // One pass of the parent's motion ahead, because the child is placed
    // before the parent moves in this pass.
    WeldedPose pose;
    pose.position = parentPosition + transformVector(link.anchorInParent, parentOrientation) -
                    transformVector(link.anchorInChild, childOrientation) +
                    parentVelocity * dt / static_cast<float>(linkIterationSetting);
    const Vec3 axisWorld = transformVector(link.axis, parentOrientation);
    pose.orientation =
        Mat4::multiply(parentOrientation, Mat4::fromMat3(hingeTurn(axisWorld, link.angle * degreesToRadians)));
    return pose;
}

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
    uint32_t draws = gameRandState();
    solveLinksFrom(*this, chip, draws);
    setGameRandState(draws);
}

float PhysicsWorld::solvePointLink(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild) {
    return solvePointLinkOn(*parent, anchorInParent, *child, anchorInChild, substepTime);
}

float PhysicsWorld::solveFreeHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                   const Vec3& axis, float brake) {
    uint32_t draws = gameRandState();
    const float load =
        solveFreeHingeOn(*parent, anchorInParent, *child, anchorInChild, axis, brake, substepTime, draws);
    setGameRandState(draws);
    return load;
}

float PhysicsWorld::solveDrivenHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                     const Vec3& axis, float angle, float spring, float damper) {
    const Vec3 reference = acrossAxis(axis);
    const DrivenHingeGains gains = drivenHingeGains(spring, damper);
    uint32_t draws = gameRandState();
    const float load =
        solveDrivenHingeOn(*parent, anchorInParent, *child, anchorInChild, axis, reference,
                           targetReferenceOf(axis, reference, angle), gains.spring, gains.damper, substepTime, draws);
    setGameRandState(draws);
    return load;
}

void PhysicsWorld::solveWeldedLink(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                   const Vec3& axis, float angle) {
    Chip& p = *parent;
    Chip& c = *child;
    // The child rides along: same velocity (its momenta stay as they are).
    ChipLink weld;
    weld.anchorInParent = anchorInParent;
    weld.anchorInChild = anchorInChild;
    weld.axis = axis;
    weld.angle = angle;
    const WeldedPose pose = weldedPose(p.position, p.velocity, p.orientation, c.orientation, weld, substepTime);
    c.velocity = p.velocity;
    c.position = pose.position;
    c.orientation = pose.orientation;
    c.updateDerivedState();
}

namespace {


// transformVector(v, a) and Mat4::multiply(a, b), the straightening's own:
// in SSE lanes where there are lanes, each lane doing the scalar sums in
// their order (SSE's adds and multiplies round as the scalar ones do), so
// the results are the scalar ones to the bit.
#if defined(QV_SSE_LANES)
Vec3 turnedBy(const Vec3& v, const Mat4& a) {
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), _mm_loadu_ps(a.m)),
                                           _mm_mul_ps(_mm_set1_ps(v.y), _mm_loadu_ps(a.m + 4))),
                                _mm_mul_ps(_mm_set1_ps(v.z), _mm_loadu_ps(a.m + 8)));
    alignas(16) float out[4];
    _mm_store_ps(out, r);
    return {out[0], out[1], out[2]};
}

Mat4 productOf(const Mat4& a, const Mat4& b) {
    const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4), b2 = _mm_loadu_ps(b.m + 8),
                 b3 = _mm_loadu_ps(b.m + 12);
    Mat4 r(false);
    for (int i = 0; i < 16; i += 4) {
        const __m128 row = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.m[i]), b0),
                                                            _mm_mul_ps(_mm_set1_ps(a.m[i + 1]), b1)),
                                                 _mm_mul_ps(_mm_set1_ps(a.m[i + 2]), b2)),
                                      _mm_mul_ps(_mm_set1_ps(a.m[i + 3]), b3));
        _mm_storeu_ps(r.m + i, row);
    }
    return r;
}
#else
Vec3 turnedBy(const Vec3& v, const Mat4& a) { return transformVector(v, a); }
Mat4 productOf(const Mat4& a, const Mat4& b) { return Mat4::multiply(a, b); }
#endif

// What straightening one link did to its child.
struct LinkAlignment {
    bool torn = false;         // the link was torn off (the child is a root now)
    bool matrixFresh = false;  // the child's draw matrix already follows its pose
    bool descend = false;      // the child's own links are straightened next
};

// Straightens the link from x to its child c; a tear cuts c off.
LinkAlignment alignLink(PhysicsWorld& world, Chip& x, ChipLink& link, Chip& c) {
    LinkAlignment result;
    bool tear = false;
    // Set once the turn below has changed c's orientation: c's derived state
    // is refreshed once, after the pull (of what it derives, only the draw
    // matrix follows the position, and it would be made again there).
    bool turned = false;

    // Springy links only: a weld holds its child itself.
    const bool springy = link.spring >= 1.0f;
    float share = link.damper;
    if (share < 0.0f) share = 0.0f;
    if (share > 1.0f) share = 1.0f;

    if (springy) {
        // Turn the child's axis part of the way back onto the parent's.
        const Vec3 axisX = turnedBy(link.axis, x.orientation);
        const Vec3 axisC = turnedBy(link.axis, c.orientation);
        const Vec3 bend = Vec3::cross(axisX, axisC);
        if (bend.length() > 0.0001f) {
            const float bendAngle = angleBetweenUnit(axisX, axisC);
            if (static_cast<double>(bendAngle * share) > maxAlignBend) {
                tear = true;
            } else {
                const float turn = bendAngle * share * -10.0f / static_cast<float>(substepSetting);
                c.orientation = productOf(c.orientation, Mat4::fromMat3(hingeTurn(bend.normalized(), turn)));
                turned = true;
            }
        }
    }

    if (!tear && c.meshKind != cowlMeshKind && springy) {
        // Pull the child's anchor part of the way onto the parent's; a gap
        // that stays wide two substeps running tears the link.
        const Vec3 gap = (x.position + turnedBy(link.anchorInParent, x.orientation)) -
                         (c.position + turnedBy(link.anchorInChild, c.orientation));
        const float gapLength = gap.length();
        if (gapLength > maxAlignSeparation && link.lastSeparation > maxAlignSeparation) {
            tear = true;
        } else {
            link.lastSeparation = gapLength;
            c.position += gap * share * 10.0f / static_cast<float>(substepSetting);
            turned = true;
        }
    }
    // Turned, pulled, or both: the derived state follows the new pose.
    if (turned) c.updateDerivedState();
    result.matrixFresh = turned;

    if (tear) {
        // These tears happen whether or not breaking under load is on;
        // the rest of this chip's links wait for the next substep.
        world.detachChip(&c);
        c.detachState = 2;
        c.momentum /= 10.0f;
        c.angularMomentum /= 10.0f;
        result.torn = true;
        return result;
    }
    if (c.meshKind == cowlMeshKind) return result;

    // The walk stops at wheels: what hangs below them is left alone.
    result.descend = c.meshKind != SolverMeshKind::wheel && c.meshKind != SolverMeshKind::rlw;
    return result;
}

// Whether alignLinks straightens the links of chip x at all.
bool alignsLinksOf(const Chip& x) { return !(x.meshKind == cowlMeshKind || x.root->modelMass < alignModelMass); }

// The model aggregates of the tree being prepared, gathered on the way: the
// scalar ones in the order computeModelAggregates takes them.
struct PreparedTree {
    PhysicsWorld& world;
    Vec3 offset;
    int count;
    int cowls;
    float mass;
    float radius;
};

struct PreparedSums {
    Vec3 positions;
    Vec3 massMoments;
};

// The aggregates' terms of a chip of the tree other than the root.
void countInTree(PreparedTree& tree, const Chip& chip) {
    tree.count += 1;
    if (chip.meshKind == cowlMeshKind) tree.cowls += 1;
    tree.mass += chip.mass;
    const float own = (chip.position - chip.root->position).length() + chip.radius;
    if (own > tree.radius) tree.radius = own;
}

// Chip y has been moved and straightened already (its pose is final for the
// substep); its children are moved, straightened while `align` holds, and
// summed, each before its own children.
PreparedSums prepareSubtree(PreparedTree& tree, Chip& y, bool align) {
    PreparedSums sums{y.position, y.position * y.mass};
    for (int k = 0; k < maxChipLinks; ++k) {
        ChipLink& link = y.links[k];
        Chip* child = link.child;
        if (!child) continue;
        Chip& c = *child;
        c.position += tree.offset;
        LinkAlignment aligned;
        if (align && k < y.linkCount) aligned = alignLink(tree.world, y, link, c);
        if (!aligned.matrixFresh) c.worldMatrix = Mat4::translated(c.orientation, c.position);
        if (aligned.torn) {
            // The cut-off chip's own subtree still moves with the tree it
            // left, but counts no more in its aggregates; the rest of y's
            // links wait for the next substep.
            for (const ChipLink& below : c.links)
                if (below.child) below.child->translateTree(tree.offset);
            align = false;
            continue;
        }
        countInTree(tree, c);
        const PreparedSums below = prepareSubtree(tree, c, aligned.descend);
        sums.positions += below.positions;
        sums.massMoments += below.massMoments;
    }
    return sums;
}

}  // namespace

void prepareTree(PhysicsWorld& world, Chip* root) {
    // translateTree(modelPush), then alignLinks, then computeModelAggregates,
    // in one walk: each chip is moved, straightened against its parent and
    // counted in turn, which gives those three walks' results because a
    // chip's straightening reads only its parent and itself, and every
    // aggregate takes its terms in the same order.
    Chip& r = *root;
    PreparedTree tree{world, r.modelPush, 1, 0, r.mass, 0.0f};
    r.position += tree.offset;
    r.worldMatrix = Mat4::translated(r.orientation, r.position);
    // The root's modelMass is the previous substep's until the walk ends,
    // as alignLinks reads it.
    const float own = (r.position - r.root->position).length() + r.radius;
    if (own > tree.radius) tree.radius = own;
    const PreparedSums sums = prepareSubtree(tree, r, alignsLinksOf(r));
    r.root->modelMass = tree.mass;
    storeModelAggregates(r, sums.positions, sums.massMoments, tree.count, tree.cowls, tree.radius);
}

void PhysicsWorld::alignLinks(Chip* chip) {
    if (!chip) return;
    Chip& x = *chip;
    if (!alignsLinksOf(x)) return;

    for (int k = 0; k < x.linkCount; ++k) {
        ChipLink& link = x.links[k];
        Chip* child = link.child;
        if (!child) continue;
        const LinkAlignment aligned = alignLink(*this, x, link, *child);
        if (aligned.torn) return;
        if (aligned.descend) alignLinks(child);
    }
}
