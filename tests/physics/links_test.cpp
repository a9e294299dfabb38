#include "physics/links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/link_solver.h"
#include "physics/world.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers

// The four sides a chip can hang on, with the anchors and hinge axes the
// model builders use for them.
struct Side {
    const char* name;
    Vec3 anchorInParent;
    Vec3 anchorInChild;
    Vec3 axis;
};

const Side sides[] = {
    {"N", {0, 0, -0.3f}, {0, 0, 0.3f}, {-1, 0, 0}},
    {"E", {-0.3f, 0, 0}, {0.3f, 0, 0}, {0, 0, 1}},
    {"W", {0.3f, 0, 0}, {-0.3f, 0, 0}, {0, 0, -1}},
    {"S", {0, 0, 0.3f}, {0, 0, -0.3f}, {1, 0, 0}},
};

const float poseAngles[] = {-90.0f, 0.0f, 30.0f, 90.0f};

// A plain model chip: a 0.6 x 0.1 x 0.6 panel of the given density.
Chip* addPanel(PhysicsWorld& world, float density = 700.0f, int meshKind = 1) {
    Chip* chip = world.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    chip->density = density;
    chip->reset();
    chip->meshKind = meshKind;
    chip->contactPoints = chip->collisionPoints;
    chip->builtContactPoints = chip->collisionPoints;
    return chip;
}

// The expected orientation Rot(axis, degrees) * parent, worked out in double
// precision straight from the geometry (each body axis turned right-handedly
// about the hinge axis, then carried by the parent), independently of the
// matrix code under test.
struct Rows {
    double r[3][3];
};

Rows expectedChildOrientation(const Vec3& axis, float degrees, const Mat4& parent) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double k[3] = {axis.x, axis.y, axis.z};
    double turn[3][3];
    for (int i = 0; i < 3; ++i) {
        const double v[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
        const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
        const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
        for (int j = 0; j < 3; ++j) turn[i][j] = v[j] * c + kxv[j] * s + k[j] * kv * (1.0 - c);
    }
    Rows out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            out.r[i][j] = 0.0;
            for (int m = 0; m < 3; ++m) out.r[i][j] += turn[i][m] * parent(m, j);
        }
    return out;
}

void expectOrientationNear(const Mat4& actual, const Rows& expected, double tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual(i, j), expected.r[i][j], tolerance) << "row " << i << " col " << j;
}

void expectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void expectVecEq(const Vec3& actual, const Vec3& expected, const std::string& what = "") {
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.z, expected.z) << what;
}

Vec3 worldAnchor(const Chip& body, const Vec3& anchor) {
    return body.position + transformVector(anchor, body.orientation);
}

// The gap between a link's two anchor points in the world.
float anchorGap(const Chip& parent, const ChipLink& link, const Chip& child) {
    return (worldAnchor(parent, link.anchorInParent) - worldAnchor(child, link.anchorInChild)).length();
}

bool hasMotion(const Chip& c) {
    const Vec3 all[] = {c.velocity,        c.previousVelocity, c.angularVelocity,    c.momentum,
                        c.angularMomentum, c.frameImpulse,     c.frameAngularImpulse};
    for (const Vec3& v : all)
        if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) return true;
    return false;
}

// Raw bytes of a chip, to show that an operation changed nothing at all.
std::vector<unsigned char> bytesOf(const Chip& chip) {
    std::vector<unsigned char> bytes(sizeof(Chip));
    std::memcpy(bytes.data(), &chip, sizeof(Chip));
    return bytes;
}

// Shake a chip out of its pose: move it, turn it and set it moving.
void disturb(Chip& chip, float amount) {
    chip.position += Vec3(0.3f * amount, -0.2f * amount, 0.1f * amount);
    chip.orientation = Mat4::rotatedAboutAxis(chip.orientation, Vec3(0.6f, 0.0f, 0.8f), 0.7f * amount);
    chip.momentum = Vec3(1.0f, 2.0f, 3.0f);
    chip.angularMomentum = Vec3(-3.0f, 0.5f, 2.0f);
    chip.velocity = Vec3(4.0f, 0.0f, 0.0f);
    chip.angularVelocity = Vec3(0.0f, 5.0f, 0.0f);
    chip.frameImpulse = Vec3(1.0f, 1.0f, 1.0f);
    chip.updateDerivedState();
}

// One substep of the link part of the world step: the slot order flips, then
// linkIterationSetting passes of the solvers, each followed by the chips' own
// integration over an equal share of the substep.
void linkSubstep(PhysicsWorld& world, Chip* root, Chip* const* bodies, int bodyCount) {
    const float h = world.frameTime / static_cast<float>(world.substeps);
    world.linkOrderToggle = !world.linkOrderToggle;
    for (int pass = 0; pass < linkIterationSetting; ++pass) {
        world.substepTime = h;
        world.solveLinks(root);
        world.substepTime = h / static_cast<float>(linkIterationSetting);
        for (int i = 0; i < bodyCount; ++i) bodies[i]->integrate();
    }
    world.substepTime = h;
}

class LinkWorld : public ::testing::Test {
protected:
    LinkWorld() : world(1.0f / 30.0f, substepSetting) { gameSrand(0); }
    PhysicsWorld world;
};

// ---------------------------------------------------------------------------
// Attaching and the built pose

using LinkPose = LinkWorld;

TEST_F(LinkPose, DrivenHingeAt90AboutXHangsTheChildBelowTheAnchor) {
    Chip* parent = addPanel(world);
    Chip* child = addPanel(world);
    ChipLink* link =
        world.attachDrivenHinge(parent, Vec3(0, 0, 0.3f), child, Vec3(0, 0, -0.3f), Vec3(1, 0, 0), 90.0f, 1.0f, 0.5f);
    ASSERT_NE(link, nullptr);
    expectVecNear(child->position, Vec3(0.0f, -0.3f, 0.3f), 1e-6f, "position");
    // The child's body z axis (the third row) now points along world -y.
    expectVecNear(Vec3(child->orientation(2, 0), child->orientation(2, 1), child->orientation(2, 2)),
                  Vec3(0.0f, -1.0f, 0.0f), 1e-6f, "body z");
}

TEST_F(LinkPose, EverySideAndAngleStandsAtItsTurnWithTheAnchorsTogether) {
    for (const Side& side : sides) {
        for (float angle : poseAngles) {
            SCOPED_TRACE(std::string(side.name) + " at " + std::to_string(angle));
            PhysicsWorld w(1.0f / 30.0f, substepSetting);
            Chip* parent = addPanel(w);
            // A parent turned off every axis, so that a turn applied on the
            // wrong side of its orientation shows.
            parent->position = Vec3(1.0f, 2.0f, 3.0f);
            parent->orientation = Quat(0.3f, -0.5f, 0.2f, 0.78f).normalized().toMat4();
            parent->updateDerivedState();
            Chip* child = addPanel(w);
            Chip* grandchild = addPanel(w);

            ChipLink* link = w.attachDrivenHinge(parent, side.anchorInParent, child, side.anchorInChild, side.axis,
                                                 angle, 1.0f, 0.5f);
            ASSERT_NE(link, nullptr);
            ChipLink* second =
                w.attachWelded(child, side.anchorInParent, grandchild, side.anchorInChild, side.axis, angle);
            ASSERT_NE(second, nullptr);

            expectOrientationNear(child->orientation, expectedChildOrientation(side.axis, angle, parent->orientation),
                                  2e-6);
            expectOrientationNear(grandchild->orientation,
                                  expectedChildOrientation(side.axis, angle, child->orientation), 2e-6);
            EXPECT_LT(anchorGap(*parent, *link, *child), 1e-6f);
            EXPECT_LT(anchorGap(*child, *second, *grandchild), 1e-6f);
            // The derived state follows the new pose at once.
            EXPECT_EQ(child->orientationTransposed(0, 1), child->orientation(1, 0));

            // A moved, spinning tree goes back to exactly that pose.
            const Vec3 builtPosition = child->position;
            const Mat4 builtOrientation = child->orientation;
            const Vec3 builtGrandchild = grandchild->position;
            disturb(*child, 1.0f);
            disturb(*grandchild, -2.0f);
            disturb(*parent, 0.0f);  // motion only: the root keeps its place
            w.resetTreePose(parent, parent);
            expectVecEq(child->position, builtPosition, "child position");
            for (int i = 0; i < 16; ++i) EXPECT_EQ(child->orientation.m[i], builtOrientation.m[i]) << i;
            expectVecEq(grandchild->position, builtGrandchild, "grandchild position");
            EXPECT_FALSE(hasMotion(*parent));
            EXPECT_FALSE(hasMotion(*child));
            EXPECT_FALSE(hasMotion(*grandchild));
        }
    }
}

TEST_F(LinkPose, EachKindSetsItsOwnParametersAndLeavesTheRestZero) {
    Chip* parent = addPanel(world, 700.0f);
    Chip* holder = addPanel(world, 1000.0f, 6);
    Chip* wheel = addPanel(world, 1300.0f, 2);
    Chip* cowl = addPanel(world, 0.0f, cowlMeshKind);

    ChipLink* driven = world.attachDrivenHinge(parent, sides[0].anchorInParent, holder, sides[0].anchorInChild,
                                               Vec3(-2, 0, 0), 15.0f, 0.7f, 0.3f);
    ChipLink* axle = world.attachFreeHinge(holder, Vec3(), wheel, Vec3(), Vec3(0, 3, 0), 4.0f);
    ChipLink* weld =
        world.attachWelded(parent, sides[1].anchorInParent, cowl, sides[1].anchorInChild, Vec3(0, 0, 0.5f), 20.0f);
    ASSERT_NE(driven, nullptr);
    ASSERT_NE(axle, nullptr);
    ASSERT_NE(weld, nullptr);

    EXPECT_EQ(driven->kind, ChipLinkKind::drivenHinge);
    EXPECT_EQ(driven->slot, 0);
    expectVecEq(driven->axis, Vec3(-1, 0, 0), "axis normalised");
    EXPECT_EQ(driven->angle, 15.0f);
    EXPECT_EQ(driven->spring, 0.7f);
    EXPECT_EQ(driven->damper, 0.3f);
    EXPECT_EQ(driven->brake, 0.0f);
    EXPECT_FLOAT_EQ(driven->breakLoad, (700.0f + 1000.0f) * 0.3f);

    EXPECT_EQ(axle->kind, ChipLinkKind::freeHinge);
    EXPECT_EQ(axle->brake, 4.0f);
    EXPECT_EQ(axle->spring, 1.0f);
    EXPECT_EQ(axle->damper, 0.5f);
    EXPECT_EQ(axle->angle, 0.0f);
    EXPECT_FLOAT_EQ(axle->breakLoad, (1000.0f + 1300.0f) * 0.3f);
    // An axle has no angle: the wheel takes its holder's orientation.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wheel->orientation.m[i], holder->orientation.m[i]) << i;

    EXPECT_EQ(weld->kind, ChipLinkKind::welded);
    EXPECT_EQ(weld->slot, 1);
    EXPECT_EQ(weld->angle, 20.0f);
    EXPECT_EQ(weld->spring, 0.0f);
    EXPECT_EQ(weld->breakLoad, 0.0f);
    expectVecEq(weld->axis, Vec3(0, 0, 1), "axis normalised");

    EXPECT_EQ(parent->linkCount, 2);
    EXPECT_EQ(holder->parent, parent);
    EXPECT_EQ(holder->ownLink, driven);
    EXPECT_EQ(wheel->root, parent);
    EXPECT_EQ(wheel->ownLink, axle);
    EXPECT_EQ(cowl->root, parent);
}

// ---------------------------------------------------------------------------
// Refused attachments

struct Refusal {
    const char* name;
    // Builds the situation and returns the (parent, child) pair to try.
    void (*build)(PhysicsWorld& world, Chip*& parent, Chip*& child);
};

const Refusal refusals[] = {
    {"thirteenth link",
     [](PhysicsWorld& w, Chip*& parent, Chip*& child) {
         parent = addPanel(w);
         for (int k = 0; k < maxChipLinks; ++k)
             ASSERT_NE(w.attachDrivenHinge(parent, sides[k % 4].anchorInParent, addPanel(w), sides[k % 4].anchorInChild,
                                           sides[k % 4].axis, 0.0f, 1.0f, 0.5f),
                       nullptr);
         child = addPanel(w);
     }},
    {"child already has a parent",
     [](PhysicsWorld& w, Chip*& parent, Chip*& child) {
         Chip* first = addPanel(w);
         child = addPanel(w);
         ASSERT_NE(w.attachDrivenHinge(first, sides[0].anchorInParent, child, sides[0].anchorInChild, sides[0].axis,
                                       10.0f, 1.0f, 0.5f),
                   nullptr);
         parent = addPanel(w);
     }},
    {"chip with mass under a massless cowl",
     [](PhysicsWorld& w, Chip*& parent, Chip*& child) {
         Chip* core = addPanel(w);
         parent = addPanel(w, 0.0f, cowlMeshKind);
         ASSERT_NE(w.attachWelded(core, sides[0].anchorInParent, parent, sides[0].anchorInChild, sides[0].axis, 0.0f),
                   nullptr);
         child = addPanel(w);
     }},
    {"chip onto itself",
     [](PhysicsWorld& w, Chip*& parent, Chip*& child) {
         parent = addPanel(w);
         child = parent;
     }},
    {"root under a chip of its own tree",
     [](PhysicsWorld& w, Chip*& parent, Chip*& child) {
         child = addPanel(w);
         Chip* middle = addPanel(w);
         parent = addPanel(w);
         ASSERT_NE(w.attachDrivenHinge(child, sides[0].anchorInParent, middle, sides[0].anchorInChild, sides[0].axis,
                                       0.0f, 1.0f, 0.5f),
                   nullptr);
         ASSERT_NE(w.attachDrivenHinge(middle, sides[1].anchorInParent, parent, sides[1].anchorInChild, sides[1].axis,
                                       0.0f, 1.0f, 0.5f),
                   nullptr);
     }},
};

TEST_F(LinkWorld, RefusedAttachmentsReturnNullAndChangeNothing) {
    for (const Refusal& r : refusals) {
        for (int kind = ChipLinkKind::freeHinge; kind <= ChipLinkKind::welded; ++kind) {
            SCOPED_TRACE(std::string(r.name) + ", kind " + std::to_string(kind));
            PhysicsWorld w(1.0f / 30.0f, substepSetting);
            Chip* parent = nullptr;
            Chip* child = nullptr;
            r.build(w, parent, child);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            std::vector<std::vector<unsigned char>> before;
            for (int i = 0; i < w.chipCount; ++i) before.push_back(bytesOf(*w.chips[i]));

            const Vec3 a(0, 0, -0.3f), b(0, 0, 0.3f), axis(-1, 0, 0);
            ChipLink* link = nullptr;
            if (kind == ChipLinkKind::freeHinge) link = w.attachFreeHinge(parent, a, child, b, axis, 1.0f);
            if (kind == ChipLinkKind::drivenHinge) link = w.attachDrivenHinge(parent, a, child, b, axis, 45, 1, 0.5f);
            if (kind == ChipLinkKind::welded) link = w.attachWelded(parent, a, child, b, axis, 45);
            EXPECT_EQ(link, nullptr);
            for (int i = 0; i < w.chipCount; ++i) EXPECT_TRUE(bytesOf(*w.chips[i]) == before[i]) << "chip " << i;
        }
    }
}

// An axis without a direction would become (1e20, 1e20, 1e20): infinite
// response matrices, and the tree at NaN after one step.
TEST_F(LinkWorld, AttachRefusesAnAxisWithoutADirection) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct {
        const char* name;
        Vec3 axis;
    } axes[] = {
        {"zero", Vec3(0, 0, 0)},
        {"too short to normalise", Vec3(1e-30f, 0, 0)},
        {"not a number", Vec3(nan, 1, 0)},
        {"infinite", Vec3(inf, 0, 0)},
    };
    for (const auto& a : axes) {
        for (int kind = ChipLinkKind::freeHinge; kind <= ChipLinkKind::welded; ++kind) {
            SCOPED_TRACE(std::string(a.name) + ", kind " + std::to_string(kind));
            PhysicsWorld w(1.0f / 30.0f, substepSetting);
            Chip* parent = addPanel(w);
            Chip* child = addPanel(w);
            const auto parentBefore = bytesOf(*parent);
            const auto childBefore = bytesOf(*child);
            const Vec3& p = sides[0].anchorInParent;
            const Vec3& c = sides[0].anchorInChild;
            ChipLink* link = nullptr;
            if (kind == ChipLinkKind::freeHinge) link = w.attachFreeHinge(parent, p, child, c, a.axis, 1.0f);
            if (kind == ChipLinkKind::drivenHinge) link = w.attachDrivenHinge(parent, p, child, c, a.axis, 30, 1, 0.5f);
            if (kind == ChipLinkKind::welded) link = w.attachWelded(parent, p, child, c, a.axis, 30);
            EXPECT_EQ(link, nullptr);
            EXPECT_TRUE(bytesOf(*parent) == parentBefore);
            EXPECT_TRUE(bytesOf(*child) == childBefore);
        }
    }
    // A short axis that still has a direction is normalised as before.
    Chip* parent = addPanel(world);
    Chip* child = addPanel(world);
    ChipLink* link = world.attachDrivenHinge(parent, sides[0].anchorInParent, child, sides[0].anchorInChild,
                                             Vec3(0, 1e-10f, 0), 0, 1, 0.5f);
    ASSERT_NE(link, nullptr);
    expectVecNear(link->axis, Vec3(0, 1, 0), 1e-6f, "axis");
}

TEST_F(LinkWorld, CowlsStillWeldToCowlsAndMasslessChipsHangOnMassiveOnes) {
    Chip* core = addPanel(world);
    Chip* cowl = addPanel(world, 0.0f, cowlMeshKind);
    Chip* cowl2 = addPanel(world, 0.0f, cowlMeshKind);
    EXPECT_NE(world.attachWelded(core, sides[0].anchorInParent, cowl, sides[0].anchorInChild, sides[0].axis, 0),
              nullptr);
    EXPECT_NE(world.attachWelded(cowl, sides[0].anchorInParent, cowl2, sides[0].anchorInChild, sides[0].axis, 0),
              nullptr);
    EXPECT_EQ(cowl2->root, core);
}

// ---------------------------------------------------------------------------
// Cutting off and putting back

class ThreeLevelTree : public LinkWorld {
protected:
    // core -N-> a -N-> b, a -W-> c, and core -E-> d; the core stands turned.
    ThreeLevelTree() {
        core = addPanel(world);
        core->position = Vec3(2.0f, 1.0f, -1.0f);
        core->orientation = Mat4::rotatedY(Mat4(), 0.4f);
        core->updateDerivedState();
        a = addPanel(world);
        b = addPanel(world);
        c = addPanel(world);
        d = addPanel(world);
        all[0] = core;
        all[1] = a;
        all[2] = b;
        all[3] = c;
        all[4] = d;
        // Their places in the model leave some points uncovered: keep a subset.
        for (Chip* chip : all) {
            chip->builtContactPoints.count = 6;
            chip->contactPoints = chip->builtContactPoints;
        }
        a->initialPower = 3.0f;
        a->power = 7.0f;
        linkA = world.attachDrivenHinge(core, sides[0].anchorInParent, a, sides[0].anchorInChild, sides[0].axis, 30, 1,
                                        0.5f);
        linkD = world.attachDrivenHinge(core, sides[1].anchorInParent, d, sides[1].anchorInChild, sides[1].axis, -20, 1,
                                        0.5f);
        linkB =
            world.attachDrivenHinge(a, sides[0].anchorInParent, b, sides[0].anchorInChild, sides[0].axis, 90, 1, 0.5f);
        linkC =
            world.attachDrivenHinge(a, sides[2].anchorInParent, c, sides[2].anchorInChild, sides[2].axis, 0, 1, 0.5f);
        world.resetTreePose(core, core);
        for (int i = 0; i < 5; ++i) {
            built[i] = all[i]->position;
            builtOrientation[i] = all[i]->orientation;
        }
    }

    Chip* core;
    Chip* a;
    Chip* b;
    Chip* c;
    Chip* d;
    Chip* all[5];
    ChipLink* linkA;
    ChipLink* linkB;
    ChipLink* linkC;
    ChipLink* linkD;
    Vec3 built[5];
    Mat4 builtOrientation[5];
};

TEST_F(ThreeLevelTree, DetachMakesTheSubtreeATreeOfItsOwn) {
    ASSERT_NE(linkA, nullptr);
    a->power = 7.0f;
    world.detachChip(a);

    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->ownLink, nullptr);
    EXPECT_EQ(a->root, a);
    EXPECT_EQ(b->root, a);
    EXPECT_EQ(c->root, a);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(d->root, core);
    EXPECT_EQ(linkA->child, nullptr);
    EXPECT_EQ(linkA->lostChild, a);
    EXPECT_EQ(core->linkCount, 2);
    EXPECT_EQ(a->detachedPower, 7.0f);
    // A free chip may touch the land anywhere.
    ASSERT_EQ(a->contactPoints.count, a->collisionPoints.count);
    for (int k = 0; k < a->contactPoints.count; ++k)
        expectVecEq(a->contactPoints.points[k], a->collisionPoints.points[k], "point " + std::to_string(k));
    // The chips below keep theirs.
    EXPECT_EQ(b->contactPoints.count, 6);
}

TEST_F(ThreeLevelTree, DetachOfANullChipARootOrAStrangerDoesNothing) {
    Chip* stranger = addPanel(world);
    stranger->parent = core;  // claims a parent that has no slot for it
    std::vector<std::vector<unsigned char>> before;
    for (int i = 0; i < world.chipCount; ++i) before.push_back(bytesOf(*world.chips[i]));
    world.detachChip(nullptr);
    world.detachChip(core);
    world.detachChip(stranger);
    for (int i = 0; i < world.chipCount; ++i) EXPECT_TRUE(bytesOf(*world.chips[i]) == before[i]) << "chip " << i;
}

TEST_F(ThreeLevelTree, PoseResetReattachesEveryCutChipInItsOldSlot) {
    world.detachChip(a);
    a->detachState = 2;
    world.detachChip(b);
    b->detachState = 1;
    world.detachChip(d);
    d->detachState = 0;
    for (Chip* chip : all) {
        disturb(*chip, 1.5f);
        chip->energy = 12.0f;
        chip->armCharge = 99.0f;
    }
    // The caller places and orients the root.
    core->position = built[0];
    core->orientation = builtOrientation[0];

    world.resetTreePose(core, core);

    EXPECT_EQ(core->linkCount, 2);
    EXPECT_EQ(a->parent, core);
    EXPECT_EQ(a->ownLink, linkA);
    EXPECT_EQ(linkA->child, a);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(b->ownLink, linkB);
    EXPECT_EQ(c->parent, a);
    EXPECT_EQ(d->ownLink, linkD);
    EXPECT_EQ(a->power, 3.0f);
    for (int i = 0; i < 5; ++i) {
        const Chip& chip = *all[i];
        SCOPED_TRACE("chip " + std::to_string(i));
        EXPECT_EQ(chip.root, core);
        EXPECT_EQ(chip.detachState, 0);
        EXPECT_EQ(chip.energy, 10000.0f);
        EXPECT_EQ(chip.armCharge, 0.0f);
        EXPECT_FALSE(hasMotion(chip));
        expectVecNear(chip.position, built[i], 1e-5f, "position");
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(chip.orientation.m[k], builtOrientation[i].m[k], 1e-5f) << k;
    }
    // Every chip has its built contact points again, the leaves d and b that
    // were cut off (and so widened to the whole shape) included: a restart
    // collides like a fresh load.
    for (int i = 0; i < 5; ++i) {
        const Chip& chip = *all[i];
        ASSERT_EQ(chip.contactPoints.count, 6) << "chip " << i;
        for (int k = 0; k < 6; ++k)
            expectVecEq(chip.contactPoints.points[k], chip.builtContactPoints.points[k],
                        "chip " + std::to_string(i) + " point " + std::to_string(k));
    }

    // And the round trip can be made again.
    world.detachChip(a);
    EXPECT_EQ(linkA->lostChild, a);
    EXPECT_EQ(b->root, a);
    world.resetTreePose(core, core);
    EXPECT_EQ(b->root, core);
    EXPECT_EQ(linkA->child, a);
}

// A spike cuts a link (break load 600, raw load 1300, smoothed to 260). Put
// back at rest, the chip must not be cut again by the load it carried: one
// solve would smooth 260 to 208, above a third of the break load.
TEST_F(LinkWorld, AChipPutBackIsNotCutAgainByTheLoadThatCutIt) {
    Chip* core = addPanel(world, 1000.0f);
    Chip* child = addPanel(world, 1000.0f);
    ChipLink* link = world.attachDrivenHinge(core, sides[0].anchorInParent, child, sides[0].anchorInChild,
                                             sides[0].axis, 0, 1, 0.5f);
    ASSERT_NE(link, nullptr);
    ASSERT_FLOAT_EQ(link->breakLoad, 600.0f);
    child->linkLoad = (4.0f * 0.0f + 1300.0f) * 0.2f;
    world.detachChip(child);
    child->detachState = 2;

    world.resetTreePose(core, core);
    EXPECT_EQ(child->linkLoad, 0.0f);
    world.substepTime = 1.0f / 300.0f;
    world.linkBreaking = 1;
    for (int solve = 0; solve < 3; ++solve) world.solveLinks(core);
    EXPECT_EQ(link->child, child);
    EXPECT_EQ(child->parent, core);
    EXPECT_EQ(child->detachState, 0);
}

TEST_F(ThreeLevelTree, SubtreeResetKeepsTheGivenRootAndLeavesTheRestAlone) {
    disturb(*d, 1.0f);
    const Vec3 dPosition = d->position;
    world.detachChip(b);
    disturb(*a, 1.0f);
    world.resetTreePose(a, a->root);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(b->root, core);
    EXPECT_LT(anchorGap(*a, *linkB, *b), 1e-6f);
    expectVecEq(d->position, dPosition, "sibling untouched");
}

// ---------------------------------------------------------------------------
// Model aggregates

using ModelAggregates = LinkWorld;

TEST_F(ModelAggregates, LoneChip) {
    Chip* chip = addPanel(world, 1000.0f);
    chip->position = Vec3(1, 2, 3);
    chip->computeModelAggregates();
    EXPECT_FLOAT_EQ(chip->modelMass, 36.0f);
    expectVecNear(chip->modelMeanPosition, Vec3(1, 2, 3), 1e-6f, "mean");
    expectVecNear(chip->modelCentreOfMass, Vec3(1, 2, 3), 1e-5f, "centre of mass");
    EXPECT_EQ(chip->modelChipCount, 1);
    EXPECT_EQ(chip->modelCowlCount, 0);
    EXPECT_EQ(chip->modelRadius, chip->radius);
}

TEST_F(ModelAggregates, TwoChipTreeFarFromTheOriginCountsEachChipOnce) {
    Chip* core = addPanel(world, 700.0f);
    core->position = Vec3(100, 0, 0);
    Chip* weight = addPanel(world, 2800.0f);
    ASSERT_NE(world.attachDrivenHinge(core, sides[1].anchorInParent, weight, sides[1].anchorInChild, sides[1].axis, 0,
                                      1, 0.5f),
              nullptr);
    expectVecNear(weight->position, Vec3(99.4f, 0, 0), 1e-5f, "the weight hangs on the east side");
    core->computeModelAggregates();

    const float mCore = 25.2f, mWeight = 100.8f;
    EXPECT_NEAR(core->modelMass, mCore + mWeight, 1e-3f);
    EXPECT_EQ(core->modelChipCount, 2);
    expectVecNear(core->modelMeanPosition, Vec3(99.7f, 0, 0), 1e-4f, "mean");
    expectVecNear(core->modelCentreOfMass, Vec3((100.0f * mCore + 99.4f * mWeight) / (mCore + mWeight), 0, 0), 1e-3f,
                  "centre of mass");
    EXPECT_NEAR(core->modelRadius, 0.6f + weight->radius, 1e-4f);

    // Running it again gives the same: the mass is not added up twice.
    core->computeModelAggregates();
    EXPECT_NEAR(core->modelMass, mCore + mWeight, 1e-3f);
}

TEST_F(ModelAggregates, CowlsBelowTheRootAreCountedButNotTheRootItself) {
    Chip* core = addPanel(world, 700.0f, cowlMeshKind);
    Chip* cowl = addPanel(world, 0.0f, cowlMeshKind);
    ASSERT_NE(world.attachWelded(core, sides[0].anchorInParent, cowl, sides[0].anchorInChild, sides[0].axis, 0),
              nullptr);
    core->computeModelAggregates();
    EXPECT_EQ(core->modelChipCount, 2);
    EXPECT_EQ(core->modelCowlCount, 1);
    EXPECT_FLOAT_EQ(core->modelMass, 25.2f);
}

TEST_F(ModelAggregates, MasslessModelDividesByOne) {
    Chip* cowl = addPanel(world, 0.0f, cowlMeshKind);
    cowl->position = Vec3(5, 6, 7);
    cowl->computeModelAggregates();
    EXPECT_EQ(cowl->modelMass, 0.0f);
    expectVecEq(cowl->modelCentreOfMass, Vec3(0, 0, 0), "no mass, no centre");
    expectVecNear(cowl->modelMeanPosition, Vec3(5, 6, 7), 1e-6f, "mean");
}

// ---------------------------------------------------------------------------
// Turning a whole tree

TEST_F(ThreeLevelTree, SetTreeOrientationTurnsTheTreeAboutThePivot) {
    const Mat3 target = Mat3::rotatedZ(Mat3::rotatedX(Mat3(), 0.5f), -1.1f);
    const Vec3 pivot = core->position;
    const Vec3 offsetD = d->position - core->position;
    const Mat4 before = core->orientation;
    core->setTreeOrientation(target, pivot);

    for (int i = 0; i < 9; ++i) EXPECT_NEAR(core->orientation.m[(i / 3) * 4 + i % 3], target.m[i], 1e-6f) << i;
    expectVecNear(core->position, pivot, 1e-6f, "the pivot stays");
    // Every link keeps its pose relative to its parent.
    EXPECT_LT(anchorGap(*core, *linkA, *a), 1e-5f);
    EXPECT_LT(anchorGap(*a, *linkB, *b), 1e-5f);
    expectOrientationNear(b->orientation, expectedChildOrientation(linkB->axis, linkB->angle, a->orientation), 1e-5);
    // The offset of a child turns with the tree: turn = before^T * target.
    const Mat3 turn = Mat3::fromMat4(Mat4::transposed(before) * Mat4::fromMat3(target));
    expectVecNear(d->position - core->position, transformVector(offsetD, turn), 1e-5f, "offset");
}

// ---------------------------------------------------------------------------
// Solvers

using LinkSolver = LinkWorld;

TEST_F(LinkSolver, DrivenHingeGainsUseFloatDivisionAndClip) {
    struct Case {
        float spring, damper, kS, kD;
    };
    const Case cases[] = {
        {0.4f, 0.2f, 0.5f, 0.25f},  // both live and scaled by 1.25
        {0.8f, 0.4f, 1.0f, 0.5f},   // exactly at the bounds
        {1.0f, 0.5f, 1.0f, 0.5f},   // the defaults clip
        {100.0f, 100.0f, 1.0f, 0.5f}, {-1.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const DrivenHingeGains g = drivenHingeGains(c.spring, c.damper);
        EXPECT_FLOAT_EQ(g.timeScale, 1.25f);
        EXPECT_FLOAT_EQ(g.spring, c.kS) << c.spring;
        EXPECT_FLOAT_EQ(g.damper, c.kD) << c.damper;
    }
}

TEST_F(LinkSolver, PointJointAtRestWithCoincidentAnchorsDoesNothing) {
    Chip* p = addPanel(world);
    Chip* c = addPanel(world);
    world.attachDrivenHinge(p, sides[0].anchorInParent, c, sides[0].anchorInChild, sides[0].axis, 30, 1, 0.5f);
    world.substepTime = 1.0f / 300.0f;
    const float load = world.solvePointLink(p, sides[0].anchorInParent, c, sides[0].anchorInChild);
    EXPECT_LT(load, 1e-3f);
    EXPECT_LT(p->momentum.length(), 1e-3f);
}

// The point joint's impulse J is the one that changes the anchors' relative
// velocity by w = (current relative velocity) + 0.5 (stored relative velocity)
// + (10 sqrt(gap) / dt) * gap vector: K J = w, the parent takes J and the
// child -J.
TEST_F(LinkSolver, PointJointImpulseCancelsItsWantedVelocity) {
    struct Case {
        const char* name;
        Vec3 gap;             // the child's anchor off the parent's
        Vec3 storedVelocity;  // the child's velocity as the last integration left it
        Vec3 childVelocity;   // the child's velocity from its current momentum
        Vec3 wanted;          // w
    };
    const float dt = 1.0f / 300.0f;
    const Case cases[] = {
        {"anchors 0.04 apart", {0, 0.04f, 0}, {}, {}, Vec3(0, 0.04f, 0) * (2.0f / dt)},
        {"stored motion counts half", {}, {1.0f, 0, 0}, {}, {0.5f, 0, 0}},
        {"current motion counts whole", {}, {}, {0, 0, -2.0f}, {0, 0, -2.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PhysicsWorld w(1.0f / 30.0f, substepSetting);
        Chip* p = addPanel(w);
        Chip* c = addPanel(w);
        p->orientation = Mat4::rotatedY(Mat4(), 0.3f);
        p->updateDerivedState();
        w.attachDrivenHinge(p, sides[3].anchorInParent, c, sides[3].anchorInChild, sides[3].axis, 0, 1, 0.5f);
        c->position += k.gap;
        c->updateDerivedState();
        c->velocity = k.storedVelocity;
        c->momentum = k.childVelocity * c->mass;
        const Vec3 childMomentum = c->momentum;
        w.substepTime = dt;

        const Vec3 leverP = transformVector(sides[3].anchorInParent, p->orientation);
        const Vec3 leverC = transformVector(sides[3].anchorInChild, c->orientation);
        const Mat3 response = p->responseMatrix(leverP) + c->responseMatrix(leverC);

        const float load = w.solvePointLink(p, sides[3].anchorInParent, c, sides[3].anchorInChild);

        const Vec3 j = p->momentum;
        expectVecNear(transformVector(j, response), k.wanted, 2e-3f * k.wanted.length(), "K J");
        EXPECT_NEAR(load, j.length(), 1e-5f * load);
        EXPECT_GT(dot(j, k.wanted), 0.0f);
        expectVecNear(c->momentum - childMomentum, -j, 1e-5f * load, "equal and opposite");
        expectVecEq(p->frameImpulse, j, "recorded");
    }
}

TEST_F(LinkSolver, SlotsAreSolvedInAlternatingOrder) {
    // Slot 0's child is pulled off its anchor; slot 1's is at rest in place.
    // Whichever is solved second sees the parent already moving.
    for (uint8_t toggle : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(toggle ? "slot order" : "reverse slot order");
        PhysicsWorld w(1.0f / 30.0f, substepSetting);
        Chip* p = addPanel(w);
        Chip* pulled = addPanel(w);
        Chip* resting = addPanel(w);
        w.attachDrivenHinge(p, sides[0].anchorInParent, pulled, sides[0].anchorInChild, sides[0].axis, 0, 1, 0.5f);
        w.attachDrivenHinge(p, sides[3].anchorInParent, resting, sides[3].anchorInChild, sides[3].axis, 0, 1, 0.5f);
        pulled->position += Vec3(0.0f, 0.05f, 0.0f);
        pulled->updateDerivedState();
        w.substepTime = 1.0f / 300.0f;
        w.linkOrderToggle = toggle;
        w.solveLinks(p);
        if (toggle)
            EXPECT_GT(resting->momentum.length(), 1.0f);
        else
            EXPECT_LT(resting->momentum.length(), 1e-3f);
    }
}

TEST_F(LinkSolver, DeeperLinksAreSolvedFirst) {
    // Three welded chips: when the top one moves, the middle one follows in
    // the same solve, but the bottom one was placed before that, on the
    // middle one's old pose, so it catches up one solve later.
    Chip* top = addPanel(world);
    Chip* middle = addPanel(world, 0.0f, cowlMeshKind);
    Chip* bottom = addPanel(world, 0.0f, cowlMeshKind);
    ChipLink* upper =
        world.attachWelded(top, sides[0].anchorInParent, middle, sides[0].anchorInChild, sides[0].axis, 0);
    ChipLink* lower =
        world.attachWelded(middle, sides[0].anchorInParent, bottom, sides[0].anchorInChild, sides[0].axis, 0);
    top->position += Vec3(0.5f, 0.0f, 0.0f);
    world.substepTime = 1.0f / 300.0f;
    world.solveLinks(top);
    EXPECT_LT(anchorGap(*top, *upper, *middle), 1e-6f);
    EXPECT_NEAR(anchorGap(*middle, *lower, *bottom), 0.5f, 1e-5f);
    world.solveLinks(top);
    EXPECT_LT(anchorGap(*middle, *lower, *bottom), 1e-6f);
}

TEST_F(LinkSolver, DrivenHingeStrongerThanTheBoundActsLikeTheBound) {
    auto run = [](float spring, float damper) {
        PhysicsWorld w(1.0f / 30.0f, substepSetting);
        Chip* p = addPanel(w);
        Chip* c = addPanel(w);
        w.attachDrivenHinge(p, sides[0].anchorInParent, c, sides[0].anchorInChild, sides[0].axis, 0, 1, 0.5f);
        p->angularMomentum = Vec3(0.7f, 0.2f, -0.1f);
        w.substepTime = 1.0f / 300.0f;
        gameSrand(0);
        w.solveDrivenHinge(p, sides[0].anchorInParent, c, sides[0].anchorInChild, sides[0].axis, 40.0f, spring, damper);
        return c->angularMomentum;
    };
    expectVecEq(run(100.0f, 100.0f), run(0.8f, 0.4f), "clipped");
    // Below the bounds the gains do matter, damping included.
    const Vec3 weak = run(0.8f, 0.1f);
    const Vec3 strong = run(0.8f, 0.4f);
    EXPECT_NE(weak.x, strong.x);
}

// The brake works on the relative spin weighted by the squares of the axle's
// world direction components, and never does more than stop it. The wheel
// shares the holder's centre and its axle is a principal axis of both, so
// the point joints at either end, whose levers lie along the axle, add
// nothing about it: the change about the axle is the brake's alone.
TEST_F(LinkSolver, FreeHingeBrakeSlowsTheRelativeSpinWithoutReversingIt) {
    struct Case {
        const char* name;
        float brake;
        float holderTurn;  // about world z: turns the axle off the vertical
        bool stops;
    };
    const Case cases[] = {
        {"vertical axle, brake slows", 30.0f, 0.0f, false},
        {"vertical axle, brake stops", 1e6f, 0.0f, true},
        {"slanted axle, brake slows", 30.0f, 0.6435011f, false},  // axle along (-0.6, 0.8, 0)
        {"slanted axle, brake stops", 1e6f, 0.6435011f, true},
    };
    const float dt = 1.0f / 300.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PhysicsWorld w(1.0f / 30.0f, substepSetting);
        Chip* holder = addPanel(w, 1000.0f, SolverMeshKind::wheelHolder);
        holder->orientation = Mat4::rotatedZ(Mat4(), k.holderTurn);
        holder->updateDerivedState();
        Chip* wheel = addPanel(w, 1300.0f, SolverMeshKind::wheel);
        ASSERT_NE(w.attachFreeHinge(holder, Vec3(), wheel, Vec3(), Vec3(0, 1, 0), k.brake), nullptr);
        const Vec3 axle = transformVector(Vec3(0, 1, 0), holder->orientation);
        wheel->angularMomentum = axle * 2.0f;
        const Vec3 spin = transformVector(wheel->angularMomentum, wheel->worldInverseInertia);
        const Vec3 weight(axle.x * axle.x, axle.y * axle.y, axle.z * axle.z);
        const Vec3 relative = Vec3::mulComponents(weight, -spin);
        const float braking = k.stops ? dot(relative, axle) : dot(relative.normalized(), axle) * k.brake * dt;
        ASSERT_EQ(k.stops, relative.length() < k.brake * dt);
        w.substepTime = dt;

        w.solveFreeHinge(holder, Vec3(), wheel, Vec3(), Vec3(0, 1, 0), k.brake);

        EXPECT_NEAR(dot(wheel->angularMomentum, axle), 2.0f + braking, 1e-4f);
        EXPECT_NEAR(dot(holder->angularMomentum, axle), -braking, 1e-4f);
        // Slowed, not reversed.
        EXPECT_GT(dot(transformVector(wheel->angularMomentum, wheel->worldInverseInertia), axle), -1e-4f);
    }
}

// The driven hinge's angular impulse about its axis: the spring gives
// 0.5 * (error in tens of degrees) * kS^2 times the axis inertias of the two
// bodies, each weighted by the other's mass, per substep; the damper takes
// kD of the difference of their angular momenta about the axis. As for the
// brake, the bodies share a centre on a principal axis, so the change about
// the axis is these impulses alone. The masses differ, so that a swapped
// weighting shows.
TEST_F(LinkSolver, DrivenHingeSpringAndDamperImpulsesAboutTheAxis) {
    struct Case {
        const char* name;
        float target;
        float spring;
        float damper;
        float childMomentum;  // about the axis, before the solve
    };
    const Case cases[] = {
        {"spring towards +20", 20.0f, 0.4f, 0.0f, 0.0f},
        {"spring towards -20", -20.0f, 0.4f, 0.0f, 0.0f},
        {"spring at its bound", 20.0f, 0.8f, 0.0f, 0.0f},
        {"damper alone", 0.0f, 0.0f, 0.2f, 2.0f},
    };
    const float dt = 1.0f / 300.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PhysicsWorld w(1.0f / 30.0f, substepSetting);
        Chip* p = addPanel(w, 700.0f);
        Chip* c = addPanel(w, 2800.0f);
        p->orientation = Mat4::rotatedY(Mat4(), 0.4f);
        p->updateDerivedState();
        const Vec3 axis(0, 1, 0);
        ASSERT_NE(w.attachDrivenHinge(p, Vec3(), c, Vec3(), axis, 0.0f, 1.0f, 0.5f), nullptr);
        c->angularMomentum = axis * k.childMomentum;
        w.substepTime = dt;

        w.solveDrivenHinge(p, Vec3(), c, Vec3(), axis, k.target, k.spring, k.damper);

        const DrivenHingeGains g = drivenHingeGains(k.spring, k.damper);
        const float error = k.target / 10.0f;  // the child stands at 0
        const float inertiaP = transformVector(axis, p->worldInertia).length();
        const float inertiaC = transformVector(axis, c->worldInertia).length();
        const float spring =
            (inertiaP * c->mass + inertiaC * p->mass) / (p->mass + c->mass) * 0.5f * error * g.spring * g.spring / dt;
        const float damping = g.damper * (0.0f - k.childMomentum);
        // The child is turned towards its target, the parent the other way.
        const float change = spring + damping;
        EXPECT_NEAR(dot(c->angularMomentum, axis), k.childMomentum + change, 1e-4f * (1.0f + std::fabs(change)));
        EXPECT_NEAR(dot(p->angularMomentum, axis), -change, 1e-4f * (1.0f + std::fabs(change)));
    }
}

TEST_F(LinkSolver, WeldCarriesTheChildOnePassOfParentMotionAhead) {
    Chip* p = addPanel(world);
    Chip* cowl = addPanel(world, 0.0f, cowlMeshKind);
    p->orientation = Mat4::rotatedX(Mat4::rotatedY(Mat4(), 0.8f), 0.3f);
    p->updateDerivedState();
    ChipLink* weld = world.attachWelded(p, sides[2].anchorInParent, cowl, sides[2].anchorInChild, sides[2].axis, 30);
    ASSERT_NE(weld, nullptr);
    // The parent moves on; the weld brings the cowl after it.
    p->position += Vec3(1.0f, 0.5f, 0.0f);
    p->orientation = Mat4::rotatedZ(p->orientation, 0.4f);
    p->velocity = Vec3(8.0f, 0.0f, -4.0f);
    p->updateDerivedState();
    cowl->momentum = Vec3(1, 2, 3);
    const float dt = 1.0f / 300.0f;
    world.substepTime = dt;
    world.linkBreaking = 1;
    const Vec3 lead = p->velocity * (dt / 8.0f);

    // The position is placed with the orientation the cowl had, the turn follows.
    const Mat4 oldOrientation = cowl->orientation;
    world.solveLinks(p);
    expectOrientationNear(cowl->orientation, expectedChildOrientation(sides[2].axis, 30.0f, p->orientation), 2e-6);
    expectVecNear(cowl->position + transformVector(sides[2].anchorInChild, oldOrientation) - lead,
                  worldAnchor(*p, sides[2].anchorInParent), 1e-5f, "placed");
    // Once the turn has caught up, the anchors sit together, one pass ahead.
    world.solveLinks(p);
    expectVecNear(worldAnchor(*cowl, sides[2].anchorInChild) - lead, worldAnchor(*p, sides[2].anchorInParent), 1e-5f,
                  "anchors");
    expectVecEq(cowl->velocity, p->velocity, "velocity");
    expectVecEq(cowl->momentum, Vec3(1, 2, 3), "momenta untouched");
    EXPECT_EQ(cowl->parent, p);
}

// The driven hinge brings a child that stands 20 degrees off (one way or the
// other) to its target angle, with the anchors together, whatever the side
// and the sign of the angle. The two bodies float free, without gravity, and
// the parent stands turned, so that a turn composed on the wrong side shows.
TEST_F(LinkSolver, DrivenHingeSettlesAtItsTargetForEverySideAndAngle) {
    // The four sides, and a rudder's upright axis, which takes the other
    // reference vector across the axis.
    const Side hinges[] = {sides[0], sides[1], sides[2], sides[3],
                           {"rudder on S", sides[3].anchorInParent, sides[3].anchorInChild, {0, 1, 0}}};
    int sideIndex = 0;
    for (const Side& side : hinges) {
        for (float angle : poseAngles) {
            const float start = angle + (sideIndex % 2 == 0 ? -20.0f : 20.0f);
            SCOPED_TRACE(std::string(side.name) + " from " + std::to_string(start) + " to " + std::to_string(angle));
            PhysicsWorld w(1.0f / 30.0f, substepSetting);
            gameSrand(0);
            Chip* p = addPanel(w);
            Chip* c = addPanel(w);
            p->orientation = Mat4::rotatedY(Mat4(), 0.5f);
            p->updateDerivedState();
            ChipLink* link =
                w.attachDrivenHinge(p, side.anchorInParent, c, side.anchorInChild, side.axis, start, 1, 0.5f);
            ASSERT_NE(link, nullptr);
            link->angle = angle;  // as a model variable would set it
            Chip* bodies[] = {p, c};
            for (int s = 0; s < 300; ++s) linkSubstep(w, p, bodies, 2);

            expectOrientationNear(c->orientation, expectedChildOrientation(side.axis, angle, p->orientation), 1.5e-3);
            EXPECT_LT(anchorGap(*p, *link, *c), 1.5e-3f);
            EXPECT_EQ(c->parent, p);
        }
        ++sideIndex;
    }
}

// ---------------------------------------------------------------------------
// Breaking

struct BreakCase {
    const char* name;
    int kind;
    int childMeshKind;
    bool breaking;    // the world's switch
    float linkLoad;   // the child's smoothed load before the solve
    float breakLoad;  // the link's break load
    float gap;        // how far the child's anchor is pulled off
    bool breaks;
};

const BreakCase breakCases[] = {
    {"switch off: nothing breaks", ChipLinkKind::drivenHinge, 1, false, 1e6f, 10.0f, 0.05f, false},
    {"lasting load breaks a driven hinge", ChipLinkKind::drivenHinge, 1, true, 1e6f, 1e5f, 0.0f, true},
    {"lasting load below a third holds", ChipLinkKind::drivenHinge, 1, true, 100.0f, 1e5f, 0.0f, false},
    // A third of 1e5 is 33333.3; four fifths of the old load lands either side.
    {"smoothed load just over a third breaks", ChipLinkKind::drivenHinge, 1, true, 41700.0f, 1e5f, 0.0f, true},
    {"smoothed load just under a third holds", ChipLinkKind::drivenHinge, 1, true, 41600.0f, 1e5f, 0.0f, false},
    {"wheel holder ignores a lasting load", ChipLinkKind::drivenHinge, SolverMeshKind::wheelHolder, true, 1e6f, 1e5f,
     0.0f, false},
    {"wheel holder breaks on its raw load", ChipLinkKind::drivenHinge, SolverMeshKind::wheelHolder, true, 0.0f, 10.0f,
     0.05f, true},
    {"free hinge breaks on its raw load", ChipLinkKind::freeHinge, SolverMeshKind::wheel, true, 0.0f, 10.0f, 0.05f,
     true},
    {"free hinge ignores a lasting load", ChipLinkKind::freeHinge, SolverMeshKind::wheel, true, 1e6f, 1e5f, 0.0f,
     false},
    {"point joint breaks on its raw load", ChipLinkKind::point, 1, true, 0.0f, 10.0f, 0.05f, true},
    {"weld never breaks", ChipLinkKind::welded, 1, true, 1e6f, 0.0f, 0.5f, false},
};

struct BreakRig {
    PhysicsWorld world{1.0f / 30.0f, substepSetting};
    Chip* parent = nullptr;
    Chip* child = nullptr;
    Chip* sibling = nullptr;
    ChipLink* link = nullptr;

    explicit BreakRig(const BreakCase& k, bool breaking) {
        gameSrand(0);
        parent = addPanel(world);
        child = addPanel(world, 700.0f, k.childMeshKind);
        sibling = addPanel(world);
        if (k.kind == ChipLinkKind::welded)
            link = world.attachWelded(parent, sides[0].anchorInParent, child, sides[0].anchorInChild, sides[0].axis, 0);
        else if (k.kind == ChipLinkKind::freeHinge)
            link =
                world.attachFreeHinge(parent, sides[0].anchorInParent, child, sides[0].anchorInChild, sides[0].axis, 0);
        else
            link = world.attachDrivenHinge(parent, sides[0].anchorInParent, child, sides[0].anchorInChild,
                                           sides[0].axis, 0, 1, 0.5f);
        world.attachDrivenHinge(parent, sides[1].anchorInParent, sibling, sides[1].anchorInChild, sides[1].axis, 0, 1,
                                0.5f);
        // The sibling is pulled a little off its anchor, so that its solve,
        // which comes after the broken link's, leaves a mark.
        sibling->position += Vec3(0.0f, 0.01f, 0.0f);
        sibling->updateDerivedState();
        link->kind = k.kind;
        link->breakLoad = k.breakLoad;
        child->linkLoad = k.linkLoad;
        child->position += Vec3(0.0f, k.gap, 0.0f);
        child->momentum = Vec3(2.0f, 0.0f, 1.0f);
        child->angularMomentum = Vec3(0.0f, 0.5f, 0.0f);
        child->updateDerivedState();
        world.substepTime = 1.0f / 300.0f;
        world.linkOrderToggle = 1;
        world.linkBreaking = breaking ? 1 : 0;
        world.solveLinks(parent);
    }
};

TEST(LinkBreaking, BreaksByKindLoadAndSwitch) {
    for (const BreakCase& k : breakCases) {
        SCOPED_TRACE(k.name);
        BreakRig held(k, false);  // the same solve with breaking off
        BreakRig rig(k, k.breaking);
        ChipLink& slot = rig.parent->links[0];
        EXPECT_EQ(rig.parent->linkCount, 2);
        EXPECT_EQ(rig.sibling->parent, rig.parent);
        // The parent's next slot is solved as if nothing had broken.
        EXPECT_GT(held.sibling->momentum.length(), 0.1f);
        expectVecEq(rig.sibling->momentum, held.sibling->momentum, "sibling solved after the break");
        if (k.breaks) {
            EXPECT_EQ(slot.child, nullptr);
            EXPECT_EQ(slot.lostChild, rig.child);
            EXPECT_EQ(rig.child->parent, nullptr);
            EXPECT_EQ(rig.child->root, rig.child);
            EXPECT_EQ(rig.child->detachState, 2);
            // The cut chip keeps a tenth of what the solve left it...
            expectVecNear(rig.child->momentum, held.child->momentum * 0.1f, 1e-5f, "momentum");
            expectVecNear(rig.child->angularMomentum, held.child->angularMomentum * 0.1f, 1e-5f, "angular momentum");
            // ...and the parent keeps the full reaction of this solve.
            expectVecEq(rig.parent->momentum, held.parent->momentum, "parent momentum");
            expectVecEq(rig.parent->angularMomentum, held.parent->angularMomentum, "parent angular momentum");
        } else {
            EXPECT_EQ(slot.child, rig.child);
            EXPECT_EQ(rig.child->parent, rig.parent);
            EXPECT_EQ(rig.child->detachState, 0);
        }
        expectVecEq(rig.child->position, held.child->position, "position");
    }
}

TEST_F(LinkWorld, LoadIsSmoothedOverSolvesButNotForWelds) {
    Chip* core = addPanel(world);
    Chip* child = addPanel(world);
    Chip* cowl = addPanel(world, 0.0f, cowlMeshKind);
    world.attachDrivenHinge(core, sides[0].anchorInParent, child, sides[0].anchorInChild, sides[0].axis, 0, 1, 0.5f);
    world.attachWelded(core, sides[1].anchorInParent, cowl, sides[1].anchorInChild, sides[1].axis, 0);
    child->linkLoad = 50.0f;
    cowl->linkLoad = 50.0f;
    world.substepTime = 1.0f / 300.0f;
    // At rest in its pose the raw load is about 0: the smoothed one falls by a fifth a solve.
    world.solveLinks(core);
    EXPECT_NEAR(child->linkLoad, 40.0f, 1e-3f);
    world.solveLinks(core);
    EXPECT_NEAR(child->linkLoad, 32.0f, 1e-3f);
    EXPECT_EQ(cowl->linkLoad, 50.0f);
}

// A turned parent with one child on the south side, the child pulled off its
// anchor, tilted and moving, so that every impulse of a solve shows.
struct PulledPair {
    PhysicsWorld world{1.0f / 30.0f, substepSetting};
    Chip* parent = nullptr;
    Chip* child = nullptr;
    ChipLink* link = nullptr;

    explicit PulledPair(int kind) {
        parent = addPanel(world);
        child = addPanel(world);
        parent->orientation = Mat4::rotatedY(Mat4(), 0.3f);
        parent->updateDerivedState();
        if (kind == ChipLinkKind::freeHinge)
            link = world.attachFreeHinge(parent, sides[3].anchorInParent, child, sides[3].anchorInChild,
                                         sides[3].axis, 5.0f);
        else
            link = world.attachDrivenHinge(parent, sides[3].anchorInParent, child, sides[3].anchorInChild,
                                           sides[3].axis, 25.0f, 0.6f, 0.3f);
        link->kind = kind;
        child->position += Vec3(0.02f, 0.03f, -0.01f);
        child->orientation = Mat4::rotatedX(child->orientation, 0.05f);
        child->updateDerivedState();
        child->momentum = Vec3(1.0f, -2.0f, 0.5f);
        child->angularMomentum = Vec3(0.3f, 0.2f, -0.4f);
        child->velocity = Vec3(0.1f, 0.0f, 0.2f);
        world.substepTime = 1.0f / 300.0f;
        world.linkOrderToggle = 1;
    }

    // The kind's own solver on the link, as solveLinks calls it.
    float solveRaw() {
        const ChipLink& l = *link;
        switch (l.kind) {
            case ChipLinkKind::point:
                return world.solvePointLink(parent, l.anchorInParent, child, l.anchorInChild);
            case ChipLinkKind::freeHinge:
                return world.solveFreeHinge(parent, l.anchorInParent, child, l.anchorInChild, l.axis, l.brake);
            default:
                return world.solveDrivenHinge(parent, l.anchorInParent, child, l.anchorInChild, l.axis, l.angle,
                                              l.spring, l.damper);
        }
    }
};

// What is smoothed and compared with the break load is the solver's impulse
// scaled by kind: a hinge adds up two point joints, a free hinge's much
// less of it.
TEST(LinkLoad, IsTheSolverImpulseScaledByKind) {
    struct Case {
        int kind;
        float scale;
    };
    const Case cases[] = {
        {ChipLinkKind::point, 0.8333333f},
        {ChipLinkKind::freeHinge, 0.4f},
        {ChipLinkKind::drivenHinge, 0.8333333f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("kind " + std::to_string(k.kind));
        PulledPair solved(k.kind);
        PulledPair raw(k.kind);
        gameSrand(0);
        solved.world.solveLinks(solved.parent);
        gameSrand(0);
        const float impulse = raw.solveRaw();
        ASSERT_GT(impulse, 1.0f);
        EXPECT_FLOAT_EQ(solved.child->linkLoad, impulse * k.scale * 0.2f);
        // Both went through the same solve.
        expectVecEq(solved.child->momentum, raw.child->momentum, "momentum");
    }
}

// A hinge is two point joints one unit either way along its axis; one draw
// of the random sequence per solve picks which end comes first (an even
// number the minus end). Replays depend on both the order and the count.
TEST(LinkSolverOrder, HingeEndsFollowTheParityOfOneRandomDraw) {
    for (int kind : {ChipLinkKind::freeHinge, ChipLinkKind::drivenHinge}) {
        Vec3 childMomentumByParity[2];
        // Seeded with 0 the sequence starts 38 (even), 7719 (odd).
        for (int skipped = 0; skipped < 2; ++skipped) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", draws skipped " + std::to_string(skipped));
            PulledPair hinge(kind);
            PulledPair byHand(kind);
            const ChipLink& l = *hinge.link;
            gameSrand(0);
            for (int i = 0; i < skipped; ++i) gameRand();
            // No brake, spring or damper: the two ends are all the solve does.
            const float load =
                kind == ChipLinkKind::freeHinge
                    ? hinge.world.solveFreeHinge(hinge.parent, l.anchorInParent, hinge.child, l.anchorInChild, l.axis,
                                                 0.0f)
                    : hinge.world.solveDrivenHinge(hinge.parent, l.anchorInParent, hinge.child, l.anchorInChild,
                                                   l.axis, l.angle, 0.0f, 0.0f);
            const uint32_t stateAfter = gameRandState();

            const Vec3 minusP = l.anchorInParent - l.axis, minusC = l.anchorInChild - l.axis;
            const Vec3 plusP = l.anchorInParent + l.axis, plusC = l.anchorInChild + l.axis;
            float expected;
            if (skipped == 0) {
                expected = byHand.world.solvePointLink(byHand.parent, minusP, byHand.child, minusC);
                expected += byHand.world.solvePointLink(byHand.parent, plusP, byHand.child, plusC);
            } else {
                expected = byHand.world.solvePointLink(byHand.parent, plusP, byHand.child, plusC);
                expected += byHand.world.solvePointLink(byHand.parent, minusP, byHand.child, minusC);
            }
            EXPECT_EQ(load, expected);
            expectVecEq(hinge.child->momentum, byHand.child->momentum, "child momentum");
            expectVecEq(hinge.parent->angularMomentum, byHand.parent->angularMomentum, "parent angular momentum");

            gameSrand(0);
            for (int i = 0; i <= skipped; ++i) gameRand();
            EXPECT_EQ(stateAfter, gameRandState()) << "exactly one draw";
            childMomentumByParity[skipped] = hinge.child->momentum;
        }
        // The rig is one where the order shows.
        EXPECT_NE(childMomentumByParity[0].x, childMomentumByParity[1].x);
    }
}

// ---------------------------------------------------------------------------
// Alignment of heavy models

class Alignment : public LinkWorld {
protected:
    // A driven hinge whose child is bent off the axis and pulled off its anchor.
    void build(float modelMass, float bend, float gap, float damper = 0.5f) {
        core = addPanel(world);
        child = addPanel(world);
        grandchild = addPanel(world);
        sibling = addPanel(world);
        link = world.attachDrivenHinge(core, sides[0].anchorInParent, child, sides[0].anchorInChild, sides[0].axis, 20,
                                       1, damper);
        below = world.attachDrivenHinge(child, sides[0].anchorInParent, grandchild, sides[0].anchorInChild,
                                        sides[0].axis, 0, 1, damper);
        world.attachDrivenHinge(core, sides[1].anchorInParent, sibling, sides[1].anchorInChild, sides[1].axis, 0, 1,
                                damper);
        // Bend the child about its body y (across the N hinge axis, body x).
        child->orientation = Mat4::rotatedY(child->orientation, bend);
        child->position += Vec3(0.0f, gap, 0.0f);
        child->updateDerivedState();
        // The sibling and the grandchild are pulled off as well.
        sibling->position += Vec3(0.0f, 0.1f, 0.0f);
        sibling->updateDerivedState();
        grandchild->position += Vec3(0.0f, 0.1f, 0.0f);
        grandchild->updateDerivedState();
        core->modelMass = modelMass;
        world.linkBreaking = 0;
    }
    float bendOf(const Chip& parent, const ChipLink& l, const Chip& c) const {
        return angleBetween(transformVector(l.axis, parent.orientation), transformVector(l.axis, c.orientation));
    }
    Chip* core = nullptr;
    Chip* child = nullptr;
    Chip* grandchild = nullptr;
    Chip* sibling = nullptr;
    ChipLink* link = nullptr;
    ChipLink* below = nullptr;
};

TEST_F(Alignment, LightModelsAreLeftAlone) {
    build(799.9f, 0.2f, 0.1f);
    std::vector<std::vector<unsigned char>> before;
    for (int i = 0; i < world.chipCount; ++i) before.push_back(bytesOf(*world.chips[i]));
    world.alignLinks(core);
    for (int i = 0; i < world.chipCount; ++i) EXPECT_TRUE(bytesOf(*world.chips[i]) == before[i]) << "chip " << i;
}

TEST_F(Alignment, HeavyModelsHaveABentAxisTurnedPartWayBack) {
    build(800.0f, 0.2f, 0.0f);
    world.alignLinks(core);
    // Half way back (the damper, 0.5) at 10 substeps a frame.
    EXPECT_NEAR(bendOf(*core, *link, *child), 0.1f, 1e-4f);
    EXPECT_EQ(child->parent, core);
}

TEST_F(Alignment, HeavyModelsHaveAnchorGapsClosedPartWay) {
    build(800.0f, 0.0f, 0.1f);
    const float gapBefore = anchorGap(*core, *link, *child);
    const Vec3 grandchildAt = grandchild->position;
    const float siblingY = sibling->position.y;
    world.alignLinks(core);
    EXPECT_NEAR(anchorGap(*core, *link, *child), 0.5f * gapBefore, 1e-5f);
    EXPECT_NEAR(link->lastSeparation, gapBefore, 1e-6f);
    // The walk goes on below the child and to the other slots.
    EXPECT_NE(grandchild->position.y, grandchildAt.y);
    EXPECT_LT(sibling->position.y, siblingY);
}

TEST_F(Alignment, ADamperAboveOneCountsAsOne) {
    build(1000.0f, 0.1f, 0.1f, 3.0f);
    world.alignLinks(core);
    // The whole bend and the whole gap in one go, no overshoot.
    EXPECT_NEAR(bendOf(*core, *link, *child), 0.0f, 2e-3f);
    EXPECT_LT(anchorGap(*core, *link, *child), 1e-5f);
    EXPECT_EQ(child->parent, core);
}

TEST_F(Alignment, ItDoesNotGoBelowWheelsOrIntoCowls) {
    build(5000.0f, 0.0f, 0.0f);
    child->meshKind = SolverMeshKind::wheel;
    const Vec3 grandchildAt = grandchild->position;
    world.alignLinks(core);
    expectVecEq(grandchild->position, grandchildAt, "below a wheel");

    PhysicsWorld w(1.0f / 30.0f, substepSetting);
    Chip* cowl = addPanel(w, 700.0f, cowlMeshKind);
    Chip* hanging = addPanel(w);
    ChipLink* l =
        w.attachDrivenHinge(cowl, sides[0].anchorInParent, hanging, sides[0].anchorInChild, sides[0].axis, 0, 1, 0.5f);
    hanging->position += Vec3(0.0f, 0.2f, 0.0f);
    cowl->modelMass = 5000.0f;
    const float gap = anchorGap(*cowl, *l, *hanging);
    w.alignLinks(cowl);
    EXPECT_EQ(anchorGap(*cowl, *l, *hanging), gap);
}

TEST_F(Alignment, SharpBendsAndLastingGapsTearLinksEvenWithBreakingOff) {
    struct Case {
        const char* name;
        float bend;
        float gap;
        float lastSeparation;
        bool tears;
    };
    const Case cases[] = {
        {"bend within pi/10 / damper", 0.6f, 0.0f, 0.0f, false},
        {"bend beyond pi/10 / damper", 0.7f, 0.0f, 0.0f, true},
        {"wide gap the first time", 0.0f, 0.35f, 0.0f, false},
        {"wide gap twice running", 0.0f, 0.35f, 0.31f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        world.removeAllChips();
        build(1000.0f, k.bend, k.gap);
        link->lastSeparation = k.lastSeparation;
        child->momentum = Vec3(10.0f, 0.0f, 0.0f);
        child->angularMomentum = Vec3(0.0f, 0.0f, 20.0f);
        const Vec3 siblingAt = sibling->position;
        world.alignLinks(core);
        if (k.tears) {
            EXPECT_EQ(child->parent, nullptr);
            EXPECT_EQ(child->detachState, 2);
            EXPECT_EQ(core->links[0].lostChild, child);
            expectVecNear(child->momentum, Vec3(1.0f, 0.0f, 0.0f), 1e-6f, "momentum");
            expectVecNear(child->angularMomentum, Vec3(0.0f, 0.0f, 2.0f), 1e-6f, "angular momentum");
            // The rest of the core's slots wait for the next substep.
            expectVecEq(sibling->position, siblingAt, "sibling not aligned");
        } else {
            EXPECT_EQ(child->parent, core);
            EXPECT_LT(sibling->position.y, siblingAt.y);
        }
    }
}

// The step prepares a tree in one walk; it must leave every chip exactly as
// the three walks it stands for (move, straighten, aggregates) do, tears and
// the light model's skipped straightening included.
TEST_F(Alignment, TheStepsTreePreparationIsTheThreeWalksToTheByte) {
    struct Case {
        const char* name;
        float modelMass;
        float bend;
        float gap;
        float lastSeparation;
    };
    const Case cases[] = {
        {"light model", 799.9f, 0.2f, 0.1f, 0.0f},
        {"bent and pulled", 1000.0f, 0.2f, 0.1f, 0.0f},
        {"pulled only", 1000.0f, 0.0f, 0.1f, 0.0f},
        {"torn by the bend", 1000.0f, 0.7f, 0.0f, 0.0f},
        {"torn by the gap after a turn", 1000.0f, 0.2f, 0.35f, 0.31f},
        {"torn by the gap", 1000.0f, 0.0f, 0.35f, 0.31f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        world.removeAllChips();
        build(k.modelMass, k.bend, k.gap);
        link->lastSeparation = k.lastSeparation;
        // A chip below the one that may tear, and a -0 in the push, which a
        // move by it turns into +0 where a coordinate is +0 already.
        Chip* leaf = addPanel(world);
        world.attachDrivenHinge(grandchild, sides[1].anchorInParent, leaf, sides[1].anchorInChild, sides[1].axis, 0,
                                1, 0.5f);
        core->modelPush = Vec3(0.25f, -0.0f, -0.125f);

        std::vector<std::vector<unsigned char>> start;
        for (int i = 0; i < world.chipCount; ++i) start.push_back(bytesOf(*world.chips[i]));
        const uint32_t changesAtStart = world.treeChanges;
        core->translateTree(core->modelPush);
        world.alignLinks(core);
        core->computeModelAggregates();
        std::vector<std::vector<unsigned char>> walked;
        for (int i = 0; i < world.chipCount; ++i) walked.push_back(bytesOf(*world.chips[i]));
        const uint32_t changesWalked = world.treeChanges;

        for (int i = 0; i < world.chipCount; ++i) std::memcpy(world.chips[i], start[i].data(), sizeof(Chip));
        world.treeChanges = changesAtStart;
        prepareTree(world, core);
        EXPECT_EQ(world.treeChanges, changesWalked);
        for (int i = 0; i < world.chipCount; ++i) EXPECT_TRUE(bytesOf(*world.chips[i]) == walked[i]) << "chip " << i;
    }
}

}  // namespace
