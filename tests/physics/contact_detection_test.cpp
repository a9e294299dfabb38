/*
 * Tests how chips and ball objects find contacts against a flat land mesh and against one another.
 * The fixture builds the land once; each test places bodies, runs the land broadphase for a query
 * point, then calls detectCollisions with either the world's land body or a ball. The assertions
 * then read the contact list, the hit counters and the root's model contact count. Against the
 * land, the broadphase query must come first, because detection only sees the faces that the
 * latest query listed. Chips must also be re-placed after each move so that their world matrix
 * follows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

namespace {

// A tolerance of 0 demands exact equality; many tests use it to show that a value is copied
// through, not recomputed.
void expectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Surface of the land in these tests: wheel drag 0.25, grip 1.5, friction 1.75.
constexpr float landDrag = 0.25f;
// The material stores these two as grip - 1 and friction - 1 (see SetUp), and contacts are
// expected to carry the full 1.5 and 1.75, so detection adds the one back.
constexpr float landGrip = 1.5f;
constexpr float landFriction = 1.75f;

// A world with flat land at y = 0 over x, z in -10 .. 10. Its two triangles
// meet on the diagonal x + z = 0; the tests keep their bodies clear of it
// (on the side x + z < 0) so that each contact comes from one face.
class ContactDetection : public ::testing::Test {
protected:
    // Each test gets a new world, so bodies and counters never carry over between tests.
    PhysicsWorld world{1.0f / 30.0f, 10};

    void SetUp() override {
        LandMeshData d;
        d.positions = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}};
        // Each triangle lists three position indices, then material 0, the only material entry
        // given.
        d.triangles = {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}};
        d.materialEmissive = {{landDrag, landGrip - 1, landFriction - 1}};
        // If the land is rejected the test stops here, before any case runs on a world with no
        // faces.
        ASSERT_NE(world.createLand(d), nullptr);
    }

    // The three broadphase levels for one root, as the world step runs them.
    void listLandNear(const Vec3& point, float radius) {
        LandCollisionMesh& land = *world.land;
        // Each level is reset before it is marked, so the query replaces the previous one. The
        // test that queries far away relies on this to see no faces at all.
        land.resetBroadList();
        // The levels narrow in turn: 210 + radius for the broad list, radius + 7 for the frame
        // list, then the radius itself for the query that detection reads.
        land.markFacesNear(point, 210 + radius);
        land.resetFrameList();
        land.markListedFacesNear(point, radius + 7);
        land.queryFacesNear(point, radius);
    }

    Chip* panelAt(const Vec3& position) {
        // A 0.6 by 0.6 panel whose nine collision points lie in its mid-plane, one of them at
        // (0.3, 0, 0).
        Chip* chip = world.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
        // Detection tests contactPoints, and addChip leaves that list empty (the flat wheel test
        // gets no point contacts), so the panel is given its collision points.
        chip->contactPoints = chip->collisionPoints;
        place(*chip, position);
        return chip;
    }

    Chip* ballAt(const Vec3& position) {
        // A ball of size 1; the tests treat its radius as 0.5.
        Chip* ball = world.addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0);
        place(*ball, position);
        return ball;
    }

    static void place(Chip& chip, const Vec3& position) {
        chip.position = position;
        // This rebuilds the world matrix from the position. Without it, transformPoint in the
        // assertions would use a stale matrix, and so would detection.
        chip.updateDerivedState();
    }

    // Hangs child under parent in the given link slot.
    static void link(Chip& parent, Chip& child, int slot) {
        parent.links[slot].child = &child;
        // linkCount must cover the slot, or the tree walk would never reach the child.
        parent.linkCount = std::max(parent.linkCount, slot + 1);
        child.parent = &parent;
        child.ownLink = &parent.links[slot];
        // The root is copied from the parent, so parents must be linked before their own children.
        child.root = parent.root;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Against the land

TEST_F(ContactDetection, RestingPanelFindsEveryPointByTheUpwardProbe) {
    // All nine points sit 0.01 below the face, so each one gives a contact of depth -0.01.
    Chip* panel = panelAt({-3, -0.01f, 1});
    listLandNear(panel->position, panel->radius);
    panel->detectCollisions(world.landBody);

    // The contacts come in point order, so slot k holds point k.
    ASSERT_EQ(panel->contactCount, 9);
    for (int k = 0; k < 9; ++k) {
        const Contact& c = panel->contacts[k];
        const std::string what = "contact " + std::to_string(k);
        EXPECT_EQ(c.pointIndex, k) << what;
        // The contact point is the transformed chip point itself, not its projection onto the
        // face.
        expectVecNear(c.point, transformPoint(panel->contactPoints.points[k], panel->worldMatrix), 0, what);
        expectVecNear(c.normal, {0, 1, 0}, 0, what);
        EXPECT_NEAR(c.depth, -0.01f, 1e-6f) << what;
        EXPECT_FLOAT_EQ(c.frictionFactor, landFriction) << what;
        EXPECT_FLOAT_EQ(c.gripFactor, landGrip) << what;
        EXPECT_EQ(c.wheelDrag, 0.0f) << what;  // the face's drag is for wheel rims and balls only
        EXPECT_EQ(c.other, world.landBody) << what;
    }
    // Counters count calls that found something, not contacts.
    EXPECT_EQ(panel->hitCounts[0], 1);
    // Counted on the root: one chip of the tree found contacts.
    EXPECT_EQ(panel->modelContactCount, 1);
}

TEST_F(ContactDetection, PanelAboveTheLandOrOutsideTheQueryFindsNothing) {
    // At 0.01 above the face no point penetrates, and neither counter moves.
    Chip* panel = panelAt({-3, 0.01f, 1});
    listLandNear(panel->position, panel->radius);
    panel->detectCollisions(world.landBody);
    EXPECT_EQ(panel->contactCount, 0);
    EXPECT_EQ(panel->hitCounts[0], 0);
    EXPECT_EQ(panel->modelContactCount, 0);

    // Below the land, but the per-root query was made somewhere else.
    place(*panel, {-3, -0.01f, 1});
    // This point is far outside the land's -10..10 extent, so no face is listed, and the panel
    // below the land finds nothing.
    listLandNear({50, 0, 50}, 1);
    panel->detectCollisions(world.landBody);
    EXPECT_EQ(panel->contactCount, 0);
}

TEST_F(ContactDetection, DetectionKeepsTheFrameSumOfTheFirstFrictionImpulse) {
    Chip* panel = panelAt({-3, -0.01f, 1});
    // This value is set before detection and must survive it. Slot 0 carries the frame's friction
    // sum, which detection leaves untouched.
    panel->contacts[0].frictionImpulse = {1, 2, 3};
    listLandNear(panel->position, panel->radius);
    panel->detectCollisions(world.landBody);
    ASSERT_GT(panel->contactCount, 0);
    expectVecNear(panel->contacts[0].frictionImpulse, {1, 2, 3}, 0);
}

TEST_F(ContactDetection, WheelTouchesByItsRimBeforeItsPoints) {
    Chip* wheel = world.addChip(ChipShape::disc, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    wheel->contactPoints = wheel->collisionPoints;
    // Standing upright: a quarter turn about z lays the axle (body y) along -x
    // and body x along +y, so collision point 6, at (-0.3, 0, 0), is the lowest.
    wheel->orientation = Mat4::rotatedZ(Mat4(), 1.5707964f);
    // With a radius of 0.3, the rim's lowest point is at 0.28 - 0.3 = -0.02, and point 6 is at the
    // same height.
    place(*wheel, {-3, 0.28f, 1});
    listLandNear(wheel->position, wheel->radius);
    wheel->detectCollisions(world.landBody);

    // The rim contact comes first with point index -1, then point 6 alone. The other points stay
    // above the face.
    ASSERT_EQ(wheel->contactCount, 2);
    const Contact& rim = wheel->contacts[0];
    EXPECT_EQ(rim.pointIndex, -1);
    expectVecNear(rim.point, {-3, -0.02f, 1}, 1e-6f);
    expectVecNear(rim.normal, {0, 1, 0}, 0);
    EXPECT_NEAR(rim.depth, -0.02f, 1e-6f);
    // The face's drag goes to the rim contact only; the point contact below gets 0.
    EXPECT_FLOAT_EQ(rim.wheelDrag, landDrag);
    EXPECT_FLOAT_EQ(rim.gripFactor, landGrip);
    EXPECT_FLOAT_EQ(rim.frictionFactor, landFriction);
    EXPECT_EQ(rim.other, world.landBody);

    const Contact& point = wheel->contacts[1];
    EXPECT_EQ(point.pointIndex, 6);
    EXPECT_NEAR(point.depth, -0.02f, 1e-6f);
    EXPECT_EQ(point.wheelDrag, 0.0f);
    EXPECT_EQ(wheel->hitCounts[0], 1);
}

TEST_F(ContactDetection, WheelLyingFlatTouchesAtItsCentre) {
    // The axle along the face normal leaves no direction to the rim.
    Chip* wheel = world.addChip(ChipShape::disc, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    // The centre itself is 0.01 below the face, so the single contact has depth -0.01.
    place(*wheel, {-3, -0.01f, 1});
    listLandNear(wheel->position, wheel->radius);
    wheel->detectCollisions(world.landBody);
    ASSERT_EQ(wheel->contactCount, 1);  // no contact points were given
    expectVecNear(wheel->contacts[0].point, wheel->position, 0);
    EXPECT_NEAR(wheel->contacts[0].depth, -0.01f, 1e-6f);
}

TEST_F(ContactDetection, BallSinkingIntoTheLandTouchesAtItsFoot) {
    // The ball's bottom is at 0.4 - 0.5 = -0.1, so the depth is -0.1. The contact point is the
    // centre dropped onto the face, (-5, 0, 2).
    Chip* ball = ballAt({-5, 0.4f, 2});
    listLandNear(ball->position, ball->radius);
    ball->detectCollisions(world.landBody);
    ASSERT_EQ(ball->contactCount, 1);
    const Contact& c = ball->contacts[0];
    EXPECT_EQ(c.pointIndex, -1);
    expectVecNear(c.point, {-5, 0, 2}, 1e-6f);
    expectVecNear(c.normal, {0, 1, 0}, 1e-6f);
    EXPECT_NEAR(c.depth, -0.1f, 1e-6f);
    // A ball takes the face's drag, as a wheel rim does.
    EXPECT_FLOAT_EQ(c.wheelDrag, landDrag);
    EXPECT_FLOAT_EQ(c.gripFactor, landGrip);
    EXPECT_FLOAT_EQ(c.frictionFactor, landFriction);
    EXPECT_EQ(ball->hitCounts[0], 1);
}

TEST_F(ContactDetection, AWorldWithoutLandGivesNoLandContacts) {
    PhysicsWorld bare(1.0f / 30.0f, 10);
    Chip* panel = bare.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    panel->contactPoints = panel->collisionPoints;
    place(*panel, {0, -1, 0});
    // A hand-made land body tied to a world on which createLand was never called, so there are no
    // faces to test.
    Chip landBody(ChipShape::land, 1, 500, 500, 500);
    landBody.world = &bare;
    panel->detectCollisions(&landBody);
    EXPECT_EQ(panel->contactCount, 0);
    EXPECT_EQ(panel->hitCounts[0], 0);
}

// ---------------------------------------------------------------------------
// Ghosts and COWLs

TEST_F(ContactDetection, GhostIsPassedOverButItsChildrenStillTouchTheLand) {
    Chip* root = panelAt({-3, -0.01f, 1});
    Chip* ghost = panelAt({-4, -0.01f, 1});
    Chip* grandchild = panelAt({-5, -0.01f, 1});
    link(*root, *ghost, 3);
    link(*ghost, *grandchild, 0);
    ghost->ghost = 1;
    // A radius of 2 about x = -4 reaches all three panels, from x = -2.7 down to x = -5.3.
    listLandNear({-4, 0, 1}, 2);
    root->detectCollisions(world.landBody);

    // The root's call walks the links, passing over the ghost itself but still descending into its
    // child.
    EXPECT_EQ(root->contactCount, 9);
    EXPECT_EQ(ghost->contactCount, 0);
    EXPECT_EQ(ghost->hitCounts[0], 0);
    EXPECT_EQ(grandchild->contactCount, 9);
    EXPECT_EQ(grandchild->hitCounts[0], 1);
    // Two chips of the tree found contacts.
    EXPECT_EQ(root->modelContactCount, 2);  // the root and the grandchild
}

TEST_F(ContactDetection, CowlSubtreeIsSkippedWhole) {
    Chip* root = panelAt({-3, -0.01f, 1});
    Chip* cowl = panelAt({-4, -0.01f, 1});
    Chip* underCowl = panelAt({-5, -0.01f, 1});
    link(*root, *cowl, 0);
    link(*cowl, *underCowl, 0);
    // A COWL chip and everything hung under it are left out of the walk.
    cowl->meshKind = cowlMeshKind;
    listLandNear({-4, 0, 1}, 2);
    root->detectCollisions(world.landBody);
    EXPECT_EQ(root->contactCount, 9);
    EXPECT_EQ(cowl->contactCount, 0);
    EXPECT_EQ(underCowl->contactCount, 0);

    // A COWL root: nothing of the tree is tested.
    root->contactCount = 0;
    root->meshKind = cowlMeshKind;
    cowl->meshKind = 0;
    root->detectCollisions(world.landBody);
    EXPECT_EQ(root->contactCount + cowl->contactCount + underCowl->contactCount, 0);
}

TEST_F(ContactDetection, GhostPairWithABallGetsNothingAndVisitsNoChildren) {
    Chip* ball = ballAt({-3, 0.3f, 1});
    // The ball's centre is 0.3 above the panel, so points of the panel lie inside its 0.5 radius.
    Chip* panel = panelAt({-3, 0, 1});
    Chip* child = panelAt({-3, 0, 1.2f});
    link(*panel, *child, 0);
    panel->ghost = 1;
    panel->detectCollisions(ball);
    // The ghost's call does not descend, so the child is called on its own. Its mirrored contacts
    // go onto the ball, which makes the two counts match.
    child->detectCollisions(ball);  // the child's own pair still counts
    EXPECT_EQ(panel->contactCount, 0);
    EXPECT_GT(child->contactCount, 0);
    EXPECT_EQ(ball->contactCount, child->contactCount);

    // A ghost ball touches no one.
    panel->ghost = 0;
    // With the panel no longer a ghost, its call does visit the child, yet a ghost ball gives
    // contacts to neither.
    ball->ghost = 1;
    child->contactCount = 0;
    panel->detectCollisions(ball);
    EXPECT_EQ(panel->contactCount, 0);
    EXPECT_EQ(child->contactCount, 0);
}

// ---------------------------------------------------------------------------
// Against ball objects

TEST_F(ContactDetection, OverlappingBallsGetMirroredContactsOnTheFirstBallsFarSide) {
    Chip* a = ballAt({0, 5, 0});
    // The centres are 0.8 apart against a sum of radii of 1, so the overlap is 0.2 and the depth
    // is half of it, -0.1.
    Chip* b = ballAt({0.8f, 5, 0});
    a->detectCollisions(b);

    ASSERT_EQ(a->contactCount, 1);
    ASSERT_EQ(b->contactCount, 1);
    const Contact& ca = a->contacts[0];
    const Contact& cb = b->contacts[0];
    EXPECT_NEAR(ca.depth, -0.1f, 1e-6f);
    EXPECT_EQ(ca.depth, cb.depth);
    // Each normal points away from the other ball.
    expectVecNear(ca.normal, {-1, 0, 0}, 1e-6f);
    expectVecNear(cb.normal, {1, 0, 0}, 1e-6f);
    // 0.5 from the first ball's centre, on the side away from the second.
    expectVecNear(ca.point, {-0.5f, 5, 0}, 1e-6f);
    expectVecNear(cb.point, ca.point, 0);
    EXPECT_EQ(ca.pointIndex, -1);
    EXPECT_EQ(cb.pointIndex, -1);
    EXPECT_EQ(ca.other, b);
    EXPECT_EQ(cb.other, a);
    EXPECT_EQ(ca.wheelDrag, 0.0f);
    for (Chip* ball : {a, b}) {
        EXPECT_EQ(ball->hitCounts[1], 1);
        // hitCounts[1] counts ball-pair calls and hitCounts[2] counts chip points, so it stays 0
        // here.
        EXPECT_EQ(ball->hitCounts[2], 0);
        EXPECT_EQ(ball->modelContactCount, 1);
    }
}

TEST_F(ContactDetection, BallsTouchingExactlyGetNoContact) {
    Chip* a = ballAt({0, 5, 0});
    // The centres are exactly one sum of radii apart; balls need strict overlap.
    Chip* b = ballAt({1, 5, 0});
    a->detectCollisions(b);
    EXPECT_EQ(a->contactCount + b->contactCount, 0);
    EXPECT_EQ(a->hitCounts[1] + b->hitCounts[1], 0);
}

TEST_F(ContactDetection, ChipPointsInsideABallCountPerPointAndPerCall) {
    Chip* panel = panelAt({0, 0, 0});
    // Reaches the three points on the panel's +x edge, not its centre.
    Chip* ball = ballAt({0.45f, 0.3f, 0});
    panel->detectCollisions(ball);

    ASSERT_EQ(panel->contactCount, 3);
    ASSERT_EQ(ball->contactCount, 3);
    for (int i = 0; i < 3; ++i) {
        const Contact& own = panel->contacts[i];
        const Contact& mirror = ball->contacts[i];
        const std::string what = "contact " + std::to_string(i);
        const Vec3 p = transformPoint(panel->contactPoints.points[own.pointIndex], panel->worldMatrix);
        expectVecNear(own.point, p, 0, what);
        expectVecNear(own.normal, (p - ball->position).normalized(), 1e-6f, what);
        EXPECT_NEAR(own.depth, (p - ball->position).length() - 0.5f, 1e-6f) << what;
        EXPECT_EQ(own.other, ball) << what;
        EXPECT_EQ(mirror.pointIndex, -1) << what;
        expectVecNear(mirror.point, own.point, 0, what);
        expectVecNear(mirror.normal, -own.normal, 0, what);
        EXPECT_EQ(mirror.depth, own.depth) << what;
        EXPECT_EQ(mirror.other, panel) << what;
    }
    EXPECT_EQ(panel->contacts[0].pointIndex, 0);  // (0.3, 0, 0)
    // hitCounts[2] adds one for each point that hit, while hitCounts[1] adds one for the call.
    EXPECT_EQ(ball->hitCounts[2], 3);
    EXPECT_EQ(ball->hitCounts[1], 1);
    EXPECT_EQ(panel->hitCounts[1], 1);
    EXPECT_EQ(panel->modelContactCount, 1);
    EXPECT_EQ(ball->modelContactCount, 1);
}

TEST_F(ContactDetection, ChipPointTouchingABallExactlyIsAContactOfDepthZero) {
    Chip* panel = panelAt({0, 0, 0});
    // Point 0 lies exactly 0.5 below the centre. Unlike two balls, a point at the radius counts,
    // with depth 0.
    Chip* ball = ballAt({0.3f, 0.5f, 0});
    panel->detectCollisions(ball);
    ASSERT_EQ(panel->contactCount, 1);
    EXPECT_EQ(panel->contacts[0].depth, 0.0f);
    EXPECT_EQ(panel->contacts[0].pointIndex, 0);
    EXPECT_EQ(ball->contactCount, 1);
}

TEST_F(ContactDetection, BallAgainstAChipOrAChipAgainstAChipIsNoPairing) {
    Chip* panel = panelAt({0, 0, 0});
    Chip* other = panelAt({0, 0, 0});
    Chip* ball = ballAt({0.3f, 0.2f, 0});
    // Pairing only runs with a chip calling against a ball. A ball calling against a chip, or a
    // chip against a chip, gives nothing.
    ball->detectCollisions(panel);
    panel->detectCollisions(other);
    EXPECT_EQ(panel->contactCount + other->contactCount + ball->contactCount, 0);
}

// ---------------------------------------------------------------------------
// The list bound

TEST_F(ContactDetection, MoreThanFiftyContactsStayWithinTheList) {
    // A panel with 64 points, all below the land.
    Chip* panel = panelAt({-3, -0.05f, 1});
    // There are 64 points on an 8 by 8 grid, 0.08 apart, from -0.28 to 0.28 on both axes, and all
    // of them are 0.05 below the face.
    panel->contactPoints.count = maxChipPoints;
    for (int k = 0; k < maxChipPoints; ++k)
        panel->contactPoints.points[k] = {-0.28f + 0.08f * static_cast<float>(k % 8), 0,
                                          -0.28f + 0.08f * static_cast<float>(k / 8)};
    // These fields are read back afterwards to show that nothing was written past the contact
    // list.
    const uint8_t fixedBefore = panel->fixed;
    const int ghostBefore = panel->ghost;
    PhysicsWorld* worldBefore = panel->world;
    listLandNear(panel->position, panel->radius);
    panel->detectCollisions(world.landBody);
    EXPECT_EQ(panel->contactCount, maxChipContacts);
    // The list fills in point order and stops at maxChipContacts; the remaining points are
    // dropped.
    EXPECT_EQ(panel->contacts[maxChipContacts - 1].pointIndex, maxChipContacts - 1);
    // The fields right after the list are untouched.
    EXPECT_EQ(panel->fixed, fixedBefore);
    EXPECT_EQ(panel->ghost, ghostBefore);
    EXPECT_EQ(panel->world, worldBefore);
    EXPECT_EQ(panel->hitCounts[0], 1);

    // Both sides of a body pair are bounded: two such chips inside one ball
    // give the ball 128 mirrored contacts to hold.
    Chip* ball = ballAt({10, 10, 10});
    // With a radius of 2, all 64 points of both panels fall inside the ball.
    ball->size = {4, 4, 4};
    ball->radius = 2;
    Chip* second = panelAt({10, 10, 10});
    second->contactPoints = panel->contactPoints;
    place(*panel, {10, 10, 10});
    panel->detectCollisions(ball);
    second->detectCollisions(ball);
    EXPECT_EQ(panel->contactCount, maxChipContacts);
    EXPECT_EQ(second->contactCount, maxChipContacts);
    EXPECT_EQ(ball->contactCount, maxChipContacts);
    // The ball's mirrored list fills from the first panel and is then full, so its last slot still
    // names that panel.
    EXPECT_EQ(ball->contacts[maxChipContacts - 1].other, panel);
    EXPECT_EQ(ball->ghost, 0);
    // One pair call from each panel.
    EXPECT_EQ(ball->hitCounts[1], 2);
}

TEST_F(ContactDetection, WheelRimOverManyFacesStaysWithinTheList) {
    // Sixty copies of the ground stacked on one another: the upright wheel's
    // rim dips into every copy, one rim contact each, before its points.
    LandMeshData d;
    for (uint32_t copy = 0; copy < 60; ++copy) {
        const uint32_t a = static_cast<uint32_t>(d.positions.size());
        // Each copy appends four corners and two triangles that index them, all at y = 0.
        d.positions.insert(d.positions.end(), {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}});
        d.triangles.push_back({{a, a + 1, a + 2}, 0});
        d.triangles.push_back({{a + 1, a + 3, a + 2}, 0});
    }
    // Only the drag channel is set, so grip and friction read back at 1.
    d.materialEmissive = {{landDrag, 0, 0}};
    ASSERT_NE(world.createLand(d), nullptr);

    Chip* wheel = world.addChip(ChipShape::disc, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
    wheel->contactPoints = wheel->collisionPoints;
    wheel->orientation = Mat4::rotatedZ(Mat4(), 1.5707964f);
    place(*wheel, {-3, 0.28f, 1});
    const uint8_t fixedBefore = wheel->fixed;
    const int ghostBefore = wheel->ghost;
    PhysicsWorld* worldBefore = wheel->world;
    listLandNear(wheel->position, wheel->radius);
    // The rim dips into one face of each of the 60 copies, which is more than the list holds.
    wheel->detectCollisions(world.landBody);

    EXPECT_EQ(wheel->contactCount, maxChipContacts);
    for (int k = 0; k < maxChipContacts; ++k) {
        // Every slot is a rim contact, so point 6 never finds room.
        EXPECT_EQ(wheel->contacts[k].pointIndex, -1) << k;
        EXPECT_FLOAT_EQ(wheel->contacts[k].wheelDrag, landDrag) << k;
    }
    EXPECT_EQ(wheel->fixed, fixedBefore);
    EXPECT_EQ(wheel->ghost, ghostBefore);
    EXPECT_EQ(wheel->world, worldBefore);
    EXPECT_EQ(wheel->hitCounts[0], 1);
}
