// Attaching a child to a parent's link slot, cutting it off again, putting a
// tree back into the pose it was built in, turning a whole tree, and the
// aggregates a root keeps about its model.
//
// A chip is in one of three link states: the root of its own tree, a child
// (parent, ownLink and root set), or cut off (a root again, with the slot it
// left remembering it as lostChild). Attaching makes a root a child, cutting
// makes a child a root, and a pose reset from the core makes every cut-off
// chip a child again in its old slot.

#include "physics/links.h"

#include <cmath>

#include "physics/chip.h"
#include "physics/world.h"

Mat3 hingeTurn(const Vec3& axis, float radians) { return Mat3::rotatedAboutAxis(Mat3::identity(), axis, radians); }

namespace {

// Where the link holds its child in the built pose: turned by the link's
// angle about its axis, with the two anchor points on top of each other.
void placeChildOnLink(const Chip& parent, const ChipLink& link, float angleDegrees, Chip& child) {
    const Mat3 turn = hingeTurn(link.axis, angleDegrees * degreesToRadians);
    child.orientation = Mat4::multiply(Mat4::fromMat3(turn), parent.orientation);
    child.position = parent.position + transformPoint(link.anchorInParent, parent.orientation) -
                     transformPoint(link.anchorInChild, child.orientation);
}

// Whether child may hang in parent's next slot. Besides the full parent and
// the child that already has one, two more cases are refused:
// - a chip with mass under a massless one (a COWL): the parent's infinite
//   inverse mass would make the joint's response matrix infinite and fill the
//   world with NaN (the model reader refuses the same tree);
// - a chip into its own tree (the parent itself, or a chip below it): the
//   tree would become a loop, and every walk over it would never end;
// - an axis with no direction (zero, too short to normalise, or not a
//   number): it would become (1e20, 1e20, 1e20), whose response matrices are
//   infinite, and the chips of the tree would stand at NaN after one step.
bool hasDirection(const Vec3& unitAxis) { return std::fabs(unitAxis.length() - 1.0f) < 1e-3f; }

bool canAttach(const Chip* parent, const Chip* child, const Vec3& unitAxis) {
    if (!parent || !child) return false;
    if (!hasDirection(unitAxis)) return false;
    if (child->parent) return false;
    if (parent->linkCount >= maxChipLinks) return false;
    if (child->mass > 0.0f && !(parent->mass > 0.0f)) return false;
    for (const Chip* c = parent; c; c = c->parent)
        if (c == child) return false;
    return true;
}

// The part the three attach operations share: take the next slot, make the
// child a member of the parent's tree and give the slot its geometry. Every
// field the caller does not set afterwards starts at 0.
ChipLink* takeSlot(int kind, Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                   const Vec3& axis) {
    const Vec3 unitAxis = axis.normalizedOrHuge();
    if (!canAttach(parent, child, unitAxis)) return nullptr;
    const int k = parent->linkCount;
    ChipLink& link = parent->links[k];
    link = ChipLink{};
    link.slot = k;
    parent->linkCount += 1;

    child->parent = parent;
    child->root = parent->root;
    child->ownLink = &link;

    link.kind = kind;
    link.child = child;
    link.anchorInParent = anchorInParent;
    link.anchorInChild = anchorInChild;
    link.axis = unitAxis;
    return &link;
}

}  // namespace

ChipLink* PhysicsWorld::attachFreeHinge(Chip* parent, const Vec3& anchorInParent, Chip* child,
                                        const Vec3& anchorInChild, const Vec3& axis, float brake) {
    ChipLink* link = takeSlot(ChipLinkKind::freeHinge, parent, anchorInParent, child, anchorInChild, axis);
    if (!link) return nullptr;
    treeChanges += 1;
    link->brake = brake;
    link->spring = 1.0f;
    link->damper = 0.5f;
    link->lastSeparation = 0.0f;
    link->breakLoad = (parent->density + child->density) * breakFactor;
    // An axle has no angle of its own: the wheel takes its holder's orientation.
    placeChildOnLink(*parent, *link, 0.0f, *child);
    child->updateDerivedState();
    return link;
}

ChipLink* PhysicsWorld::attachDrivenHinge(Chip* parent, const Vec3& anchorInParent, Chip* child,
                                          const Vec3& anchorInChild, const Vec3& axis, float angle, float spring,
                                          float damper) {
    ChipLink* link = takeSlot(ChipLinkKind::drivenHinge, parent, anchorInParent, child, anchorInChild, axis);
    if (!link) return nullptr;
    treeChanges += 1;
    link->angle = angle;
    link->spring = spring;
    link->damper = damper;
    link->lastSeparation = 0.0f;
    link->breakLoad = (parent->density + child->density) * breakFactor;
    placeChildOnLink(*parent, *link, link->angle, *child);
    child->updateDerivedState();
    return link;
}

ChipLink* PhysicsWorld::attachWelded(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                     const Vec3& axis, float angle) {
    ChipLink* link = takeSlot(ChipLinkKind::welded, parent, anchorInParent, child, anchorInChild, axis);
    if (!link) return nullptr;
    treeChanges += 1;
    link->angle = angle;
    placeChildOnLink(*parent, *link, link->angle, *child);
    child->updateDerivedState();
    return link;
}

void PhysicsWorld::detachChip(Chip* chip) {
    if (!chip || !chip->parent) return;
    Chip* parent = chip->parent;
    ChipLink* slot = nullptr;
    for (int k = 0; k < parent->linkCount; ++k) {
        if (parent->links[k].child == chip) {
            slot = &parent->links[k];
            break;
        }
    }
    if (!slot) return;

    treeChanges += 1;
    chip->setRootOfTree(chip);
    // A free chip may touch the land with any point of its shape, not only
    // with the ones its place in the model left uncovered.
    chip->contactPoints = chip->collisionPoints;
    chip->parent = nullptr;
    chip->ownLink = nullptr;
    chip->detachedPower = chip->power;
    // The slot keeps its place and remembers the chip, so that a pose reset
    // can hang it back; linkCount stays as it is.
    slot->lostChild = chip;
    slot->child = nullptr;
}

void Chip::setRootOfTree(Chip* newRoot) {
    root = newRoot;
    for (ChipLink& link : links)
        if (link.child) link.child->setRootOfTree(newRoot);
}

void PhysicsWorld::resetTreePose(Chip* chip, Chip* root) {
    if (!chip) return;
    treeChanges += 1;
    Chip& x = *chip;
    x.velocity = Vec3();
    x.previousVelocity = Vec3();
    x.angularVelocity = Vec3();
    x.momentum = Vec3();
    x.angularMomentum = Vec3();
    x.frameImpulse = Vec3();
    x.frameAngularImpulse = Vec3();
    x.root = root;

    x.worldMatrix = Mat4::translated(x.orientation, x.position);
    x.updateDerivedState();
    x.computeMassProperties();
    x.orientationTransposed = Mat4::transposed(x.orientation);

    x.power = x.initialPower;
    x.armCharge = 0.0f;
    x.detachState = 0;
    x.energy = 10000.0f;
    // The load that broke the link would still be in the smoothed load and
    // cut the chip off again at the first solve.
    x.linkLoad = 0.0f;

    // Every chip gets back the contact points its place in the model gave
    // it, leaves included: cutting it off had widened them to the whole
    // shape, and a restarted model must collide like a freshly loaded one.
    x.contactPoints = x.builtContactPoints;

    for (int k = 0; k < x.linkCount; ++k) {
        ChipLink& link = x.links[k];
        if (!link.child) {
            Chip* lost = link.lostChild;
            // Only a slot that never held a child has neither; nothing to place.
            if (!lost) continue;
            link.child = lost;
            lost->parent = &x;
            lost->root = root;
            lost->ownLink = &link;
        }
        Chip& child = *link.child;
        placeChildOnLink(x, link, link.angle, child);
        resetTreePose(&child, root);
    }
}

namespace {

// The tree walks of the aggregates in one: sumPositions, sumMassMoments and
// addMassToRoot over the subtree, and treeRadius over it from r. Each sum
// takes its terms in its own walk's order, so the results are those walks'.
struct SubtreeSums {
    Vec3 positions;
    Vec3 massMoments;
};

SubtreeSums sumSubtree(Chip& chip, int& count, int& cowls, float& radius) {
    SubtreeSums sums{chip.position, chip.position * chip.mass};
    count += 1;
    if (chip.meshKind == cowlMeshKind) cowls += 1;
    chip.root->modelMass += chip.mass;
    const float own = (chip.position - chip.root->position).length() + chip.radius;
    if (own > radius) radius = own;
    for (ChipLink& link : chip.links) {
        if (!link.child) continue;
        const SubtreeSums child = sumSubtree(*link.child, count, cowls, radius);
        sums.positions += child.positions;
        sums.massMoments += child.massMoments;
    }
    return sums;
}

}  // namespace

void Chip::computeModelAggregates() {
    int count = 1;
    int cowls = 0;
    Vec3 positionSum = position;
    Vec3 massMomentSum = position * mass;
    root->modelMass = mass;
    // treeRadius(0) starts with this chip.
    float radius = 0.0f;
    const float own = (position - root->position).length() + this->radius;
    if (own > radius) radius = own;

    for (ChipLink& link : links) {
        Chip* child = link.child;
        if (!child) continue;
        const SubtreeSums sums = sumSubtree(*child, count, cowls, radius);
        positionSum += sums.positions;
        massMomentSum += sums.massMoments;
    }

    storeModelAggregates(*this, positionSum, massMomentSum, count, cowls, radius);
}

void storeModelAggregates(Chip& chip, const Vec3& positionSum, const Vec3& massMomentSum, int count, int cowls,
                          float radius) {
    chip.modelMeanPosition = positionSum / static_cast<float>(count);
    chip.modelChipCount = count;
    chip.modelCowlCount = cowls;

    float totalMass = chip.root->modelMass;
    if (totalMass == 0.0f) totalMass = 1.0f;
    chip.modelCentreOfMass = massMomentSum / totalMass;
    chip.modelRadius = radius;
}

void Chip::setTreeOrientation(Mat3 target, Vec3 pivot) {
    // The turn that takes the current orientation to the target; the whole
    // subtree turns by it about the pivot.
    const Mat3 turn = Mat3::fromMat4(Mat4::multiply(Mat4::transposed(orientation), Mat4::fromMat3(target)));
    orientation = Mat4::multiply(orientation, Mat4::fromMat3(turn));
    position = pivot + transformVector(position - pivot, turn);
    updateDerivedState();
    for (ChipLink& link : links)
        if (link.child) link.child->rotateTree(turn, pivot);
}
