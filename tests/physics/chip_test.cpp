/*
 * Checks the Chip record, alone and in small hand-built trees. It covers the mass, inertia, radius
 * and collision points each shape gets, the defaults of construction and reset, and the state
 * updateDerivedState derives from position and orientation. It also covers how impulses, forces
 * and torques feed momentum, the response matrix, and the walks that sum, measure, turn and move a
 * tree. Derived matrices and inertias are only current after updateDerivedState, so every test
 * that sets a pose calls it before reading them. Plain copies of chips serve as before-and-after
 * snapshots and as throwaway probes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "physics/chip.h"
#include "physics/world.h"

namespace {

// Absolute tolerance on each axis; a tolerance of 0 demands exact equality.
void expectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Compares the nine elements of m by index, so a transposed result fails unless the matrix is
// symmetric.
void expectMat3Near(const Mat3& actual, const Mat3& expected, float tolerance, const char* what = "") {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << " element " << i;
}

// Uses plain == on each element, so −0.0 matches 0.0 and NaN never matches. The bit-level test
// below uses its own comparison for that reason.
void expectMat4Eq(const Mat4& actual, const Mat4& expected, const char* what = "") {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.m[i], expected.m[i]) << what << " element " << i;
}

// An orientation with no special axis, so that mixing up R and its transpose
// shows in every test that uses it.
Mat4 obliqueOrientation() { return Quat(0.3f, -0.5f, 0.2f, 0.78f).toMat4(); }

// The 90-degree turn about y: body x points along world -z, body z along +x.
Mat4 quarterTurnAboutY() { return Mat4::fromMat3(0, 0, -1, 0, 1, 0, 1, 0, 0); }

}  // namespace

// Copies such as Chip probe = chip copy every member, pointers included, so a copied lone chip's
// root still points at the original.
static_assert(std::is_trivially_copyable_v<Chip>, "a saved chip is a plain copy of the record");

// ---------------------------------------------------------------------------
// Mass properties by shape

struct MassCase {
    const char* name;
    int shape;
    Vec3 size;
    float density;
    float mass;
    Vec3 inertia;  // diagonal of the body inertia
    float radius;
    // This count includes the centre point, which comes last.
    int pointCount;
};

class ChipMassProperties : public ::testing::TestWithParam<MassCase> {};

TEST_P(ChipMassProperties, MatchTheShapeFigures) {
    const MassCase& c = GetParam();
    Chip chip(c.shape, 0, c.size.x, c.size.y, c.size.z);
    // Density is changed after construction, so reset() is called to rebuild the mass properties
    // from it; 1000 is the constructor's default.
    if (c.density != 1000.0f) {
        chip.density = c.density;
        chip.reset();
    }
    // The tolerance grows with mass: 1e-4 for masses up to 1, and about 0.31 for the 3141.6
    // ellipsoid.
    const float tol = 1e-4f * (c.mass > 1.0f ? c.mass : 1.0f);
    EXPECT_NEAR(chip.mass, c.mass, tol);
    EXPECT_FLOAT_EQ(chip.inverseMass, 1.0f / chip.mass);
    EXPECT_NEAR(chip.volume, chip.mass / c.density, 1e-6f);
    expectMat3Near(chip.bodyInertia, Mat3(c.inertia.x, 0, 0, 0, c.inertia.y, 0, 0, 0, c.inertia.z), tol, "inertia");
    // Checks that the inverse really inverts the inertia, rather than checking its values.
    expectMat3Near(Mat3::multiply(chip.bodyInertia, chip.bodyInverseInertia), Mat3(), 1e-5f, "I * I^-1");
    EXPECT_NEAR(chip.radius, c.radius, 1e-5f);
    ASSERT_EQ(chip.collisionPoints.count, c.pointCount);
    // Every point lies in the body xz plane, and the last one is the centre.
    for (int k = 0; k < c.pointCount; ++k) EXPECT_EQ(chip.collisionPoints.points[k].y, 0.0f) << k;
    expectVecNear(chip.collisionPoints.points[c.pointCount - 1], Vec3(), 0.0f, "centre");
    // The builder decides which points detection uses; construction leaves none.
    EXPECT_EQ(chip.contactPoints.count, 0);
    EXPECT_EQ(chip.builtContactPoints.count, 0);
}

// Panel: 0.6·0.1·0.6 = 0.036 m³ gives mass 36; Ixx = 36(0.1² + 0.6²)/12 = 1.11 and Iyy = 36(0.6² +
// 0.6²)/12 = 2.16. The radius is half the largest side times √3: 0.3·1.732 ≈ 0.5196. Disc:
// π·0.3²·0.1·1000 ≈ 28.27, with Iyy = m r²/2. Ball of diameter 1: (4/3)π·0.5³·1000 ≈ 523.6, with I
// = 0.4 m r². Each ellipsoid moment is 0.4·m times the product of the other two semi-axes (0.5, 1,
// 1.5).
INSTANTIATE_TEST_SUITE_P(
    Shapes, ChipMassProperties,
    ::testing::Values(
        MassCase{"panel", ChipShape::panel, {0.6f, 0.1f, 0.6f}, 1000, 36.0f, {1.11f, 2.16f, 1.11f}, 0.5196152f, 9},
        MassCase{"corePanel", ChipShape::panel, {0.6f, 0.1f, 0.6f}, 700, 25.2f, {0.777f, 1.512f, 0.777f},
                 0.5196152f, 9},
        // A long panel: the radius follows the largest side, the inertia each pair of sides.
        MassCase{"longPanel", ChipShape::panel, {1.0f, 0.2f, 0.4f}, 1000, 80.0f,
                 {80.0f * (0.04f + 0.16f) / 12, 80.0f * (1.0f + 0.16f) / 12, 80.0f * (1.0f + 0.04f) / 12},
                 0.8660254f, 9},
        MassCase{"disc", ChipShape::disc, {0.6f, 0.1f, 0.6f}, 1000, 28.274334f,
                 {28.274334f * (0.01f / 12 + 0.09f / 4), 28.274334f * 0.09f / 2, 28.274334f * (0.01f / 12 + 0.09f / 4)},
                 0.3f, 13},
        // The wheel holder: a thick, narrow disc.
        MassCase{"holderDisc", ChipShape::disc, {0.3f, 0.6f, 0.3f}, 1000, 42.411501f,
                 {42.411501f * (0.36f / 12 + 0.0225f / 4), 42.411501f * 0.0225f / 2,
                  42.411501f * (0.36f / 12 + 0.0225f / 4)},
                 0.15f, 13},
        MassCase{"ball", ChipShape::ball, {1.0f, 1.0f, 1.0f}, 1000, 523.59878f,
                 {0.4f * 523.59878f * 0.25f, 0.4f * 523.59878f * 0.25f, 0.4f * 523.59878f * 0.25f}, 0.5f, 13},
        MassCase{"ellipsoid", ChipShape::ball, {1.0f, 2.0f, 3.0f}, 1000, 3141.5927f,
                 {0.4f * 3141.5927f * 1.0f * 1.5f, 0.4f * 3141.5927f * 0.5f * 1.5f, 0.4f * 3141.5927f * 0.5f * 1.0f},
                 1.5f, 13}),
    [](const ::testing::TestParamInfo<MassCase>& info) { return std::string(info.param.name); });

TEST(ChipShapePoints, PanelPointsAreEdgeMidpointsCornersAndCentreInOrder) {
    Chip chip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    // The four edge midpoints in the order +x, −z, −x, +z, then the four corners, then the centre
    // at index 8.
    const Vec3 expected[9] = {{0.3f, 0, 0},  {0, 0, -0.3f},  {-0.3f, 0, 0},  {0, 0, 0.3f}, {0.3f, 0, 0.3f},
                              {0.3f, 0, -0.3f}, {-0.3f, 0, -0.3f}, {-0.3f, 0, 0.3f}, {0, 0, 0}};
    for (int k = 0; k < 9; ++k) expectVecNear(chip.collisionPoints.points[k], expected[k], 1e-6f, "panel point");
}

TEST(ChipShapePoints, DiscAndBallPointsGoRoundTheRimFromBodyX) {
    // The disc's rim follows its radius (the larger of sx and sz); the ball's
    // equator follows its own semi-axes.
    Chip disc(ChipShape::disc, 0, 0.6f, 0.1f, 0.4f);
    Chip ball(ChipShape::ball, 0, 1.0f, 2.0f, 3.0f);
    // Twelve rim points at 30° steps starting from body +x; the thirteenth point is the centre.
    for (int k = 0; k < 12; ++k) {
        const float a = static_cast<float>(k) * 3.1415927f / 6.0f;
        // Both disc axes use 0.3 = max(0.6, 0.4)/2, so the rim is round even though sz is 0.4. The
        // ball uses 0.5 and 1.5, half of sx and half of sz.
        expectVecNear(disc.collisionPoints.points[k], Vec3(0.3f * std::cos(a), 0, 0.3f * std::sin(a)), 1e-6f,
                      "disc point");
        expectVecNear(ball.collisionPoints.points[k], Vec3(0.5f * std::cos(a), 0, 1.5f * std::sin(a)), 1e-6f,
                      "ball point");
    }
    expectVecNear(disc.collisionPoints.points[3], Vec3(0, 0, 0.3f), 1e-6f, "a quarter round is body +z");
}

TEST(ChipShapePoints, LandBodyHasNoMassPropertiesAndNoPoints) {
    // A land body with fixed set: every mass figure and the point count are zero, and its inertia
    // matrices are the default Mat3(), the same matrix the I·I⁻¹ checks expect.
    Chip land(ChipShape::land, 1, 500, 500, 500);
    EXPECT_EQ(land.volume, 0.0f);
    EXPECT_EQ(land.mass, 0.0f);
    EXPECT_EQ(land.inverseMass, 0.0f);  // immovable, and no infinity to leak into a sum
    EXPECT_EQ(land.radius, 0.0f);
    EXPECT_EQ(land.collisionPoints.count, 0);
    expectMat3Near(land.bodyInertia, Mat3(), 0.0f, "land inertia");
    expectMat3Near(land.bodyInverseInertia, Mat3(), 0.0f, "land inverse inertia");
    expectMat3Near(land.worldInertia, Mat3(), 0.0f, "land world inertia");
}

// True only when none of the nine elements is NaN or infinite.
bool allFinite(const Mat3& m) {
    for (float e : m.m)
        if (!std::isfinite(e)) return false;
    return true;
}

// A massless chip (a COWL, of density 0) is never pushed, turned or
// integrated: it gets the land body's mass properties, so that its state is
// all ordinary numbers, in either of its shapes and turned by build angles
// as an OPTION re-makes it. Its points and radius are its shape's.
TEST(ChipShapePoints, AMasslessChipHasTheLandsMassPropertiesAndItsShapesPoints) {
    struct Case {
        const char* name;
        int shape;
        Vec3 angles;
        int pointCount;
        float radius;
    } cases[] = {
        {"panel", ChipShape::panel, {0, 0, 0}, 9, 0.5196152f},
        {"disc", ChipShape::disc, {0, 0, 0}, 13, 0.3f},
        {"turned disc", ChipShape::disc, {30, 45, 60}, 13, 0.3f},
    };
    // Each case adds a fresh chip to one shared world. Density 0 is set before setChipShape
    // re-makes the chip, and the expected mass of 0 shows the re-made shape is massless.
    PhysicsWorld world(1.0f / 30.0f, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip* chip = world.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0);
        ASSERT_NE(chip, nullptr);
        chip->meshKind = cowlMeshKind;
        chip->density = 0.0f;
        // The turned disc gets build angles 30, 45 and 60, yet its points and radius must still be
        // the disc's 13 and 0.3.
        world.setChipShape(chip, c.shape, 0, 0.6f, 0.1f, 0.6f, c.angles.x, c.angles.y, c.angles.z);
        chip->position = Vec3(1, 2, 3);
        // An oblique pose would show any inf or NaN in the world inertias.
        chip->orientation = obliqueOrientation();
        chip->updateDerivedState();
        EXPECT_EQ(chip->mass, 0.0f);
        EXPECT_EQ(chip->inverseMass, 0.0f);
        EXPECT_EQ(chip->volume, 0.0f);
        EXPECT_TRUE(allFinite(chip->bodyInertia));
        EXPECT_TRUE(allFinite(chip->bodyInverseInertia));
        EXPECT_TRUE(allFinite(chip->worldInertia));
        EXPECT_TRUE(allFinite(chip->worldInverseInertia));
        EXPECT_EQ(chip->collisionPoints.count, c.pointCount);
        EXPECT_NEAR(chip->radius, c.radius, 1e-6f);
    }
}

// ---------------------------------------------------------------------------
// Construction and reset

TEST(ChipLifecycle, ConstructionGivesTheDocumentedDefaults) {
    Chip chip(ChipShape::panel, 1, 0.6f, 0.1f, 0.6f);
    EXPECT_EQ(chip.shape, ChipShape::panel);
    EXPECT_EQ(chip.fixed, 1);
    expectVecNear(chip.size, Vec3(0.6f, 0.1f, 0.6f), 0.0f, "size");
    // A lone chip is its own root, with no parent, link or world.
    EXPECT_EQ(chip.root, &chip);
    EXPECT_EQ(chip.parent, nullptr);
    EXPECT_EQ(chip.ownLink, nullptr);
    EXPECT_EQ(chip.world, nullptr);
    EXPECT_EQ(chip.linkCount, 0);
    EXPECT_EQ(chip.color, 16777215.0f);
    EXPECT_EQ(chip.density, 1000.0f);
    EXPECT_EQ(chip.energy, 10000.0f);
    EXPECT_EQ(chip.armMaxCharge, 250000.0f);
    EXPECT_EQ(chip.armCharge, 0.0f);
    EXPECT_EQ(chip.name[0], '\0');
    const float coefficients[5] = {1, 1, 1, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(chip.surfaceCoefficients[i], coefficients[i]) << i;
    // Each link holds its own slot index, and every link starts empty.
    for (int k = 0; k < maxChipLinks; ++k) {
        EXPECT_EQ(chip.links[k].slot, k);
        EXPECT_EQ(chip.links[k].child, nullptr);
        EXPECT_EQ(chip.links[k].lostChild, nullptr);
    }
    expectMat4Eq(chip.orientation, Mat4(true), "orientation");
    expectMat4Eq(chip.initialRotation, Mat4(true), "initial rotation");
    expectMat4Eq(chip.worldMatrix, Mat4(true), "world matrix");
    EXPECT_EQ(chip.orientationQuat.w, 1.0f);
    // The world inertia of an unturned chip is its body inertia.
    expectMat3Near(chip.worldInverseInertia, chip.bodyInverseInertia, 1e-6f, "world inverse inertia");
}

TEST(ChipLifecycle, ResetPutsAMovingTurnedChipAtRestWithFreshMassProperties) {
    Chip chip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    chip.position = Vec3(3, 4, 5);
    chip.previousPosition = Vec3(3, 4, 4);
    chip.velocity = Vec3(1, 2, 3);
    chip.previousVelocity = Vec3(1, 1, 1);
    chip.angularVelocity = Vec3(0, 9, 0);
    chip.momentum = Vec3(7, 7, 7);
    chip.angularMomentum = Vec3(1, 0, 0);
    chip.frameImpulse = Vec3(2, 2, 2);
    chip.frameAngularImpulse = Vec3(3, 3, 3);
    chip.fluidForce = Vec3(0, 1, 0);
    chip.orientation = obliqueOrientation();
    chip.crushed = 1;
    chip.energy = -1;
    chip.armCharge = 5000;
    chip.linkLoad = 12;
    chip.density = 2800;  // as the factory makes a WEIGHT

    chip.reset();

    for (const Vec3* v : {&chip.position, &chip.previousPosition, &chip.velocity, &chip.previousVelocity,
                          &chip.angularVelocity, &chip.momentum, &chip.angularMomentum, &chip.frameImpulse,
                          &chip.frameAngularImpulse, &chip.fluidForce})
        expectVecNear(*v, Vec3(), 0.0f, "motion");
    expectMat4Eq(chip.orientation, Mat4(true), "orientation");
    expectMat4Eq(chip.orientationTransposed, Mat4(true), "transposed");
    expectMat4Eq(chip.worldMatrix, Mat4(true), "world matrix");
    EXPECT_EQ(chip.crushed, 0);
    EXPECT_EQ(chip.energy, 10000.0f);
    EXPECT_EQ(chip.armCharge, 0.0f);
    EXPECT_EQ(chip.linkLoad, 0.0f);
    // 100.8 = 0.036 m³ × density 2800: reset keeps the density and rebuilds the mass from it.
    EXPECT_NEAR(chip.mass, 100.8f, 1e-3f);
    EXPECT_EQ(chip.collisionPoints.count, 9);  // refilled, not appended to
    // The orientation is back to identity, so the world inverse inertia equals the body one.
    expectMat3Near(chip.worldInverseInertia, chip.bodyInverseInertia, 1e-6f, "world inverse inertia");
    expectMat3Near(Mat3::multiply(chip.worldInertia, chip.worldInverseInertia), Mat3(), 1e-5f, "world I * I^-1");
}

// ---------------------------------------------------------------------------
// State derived from the pose

TEST(ChipDerivedState, FollowsPositionAndOrientation) {
    Chip chip(ChipShape::ball, 0, 1.0f, 2.0f, 3.0f);  // three different principal moments
    chip.position = Vec3(1, -2, 3);
    chip.orientation = obliqueOrientation();
    chip.contactCount = 7;
    chip.previousVelocity = Vec3(4, 4, 4);

    chip.updateDerivedState();

    // updateDerivedState also clears the contact count and the previous velocity, besides
    // rebuilding matrices.
    EXPECT_EQ(chip.contactCount, 0);
    expectVecNear(chip.previousVelocity, Vec3(), 0.0f, "previous velocity");
    // Draw matrix: the rotation with the position as its translation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(chip.worldMatrix(r, c), chip.orientation(r, c));
    expectVecNear(Vec3(chip.worldMatrix.m[12], chip.worldMatrix.m[13], chip.worldMatrix.m[14]), chip.position, 0.0f,
                  "translation");
    // orientationTransposed is the full 4×4 transpose, including the fourth row and column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(chip.orientationTransposed(r, c), chip.orientation(c, r));
    // The quaternion reproduces the orientation to within 1e-5 per element.
    const Mat4 fromQuat = chip.orientationQuat.toMat4();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(fromQuat.m[i], chip.orientation.m[i], 1e-5f) << i;

    // The angular velocity for a world angular momentum L, taken the long way:
    // L into body axes, through the body inverse inertia, back to world axes.
    const Vec3 L(0.7f, -1.3f, 2.1f);
    const Vec3 bodyL = transformVector(L, chip.orientationTransposed);
    const Vec3 bodyOmega = transformVector(bodyL, chip.bodyInverseInertia);
    const Vec3 omega = transformVector(bodyOmega, chip.orientation);
    // worldInverseInertia must give in one product what R · Ibody⁻¹ · Rᵀ gives in three.
    expectVecNear(transformVector(L, chip.worldInverseInertia), omega, 1e-6f, "world inverse inertia");
    expectMat3Near(Mat3::multiply(chip.worldInertia, chip.worldInverseInertia), Mat3(), 1e-4f, "world I * I^-1");
}

// The draw matrix and the transpose are Mat4::translated and
// Mat4::transposed to the bit, with the signs of zeros, infinities and NaN
// where those products give them (a NaN as a NaN, whatever its payload),
// for orientations that are not turns as well as for turns.
TEST(ChipDerivedState, DrawMatrixAndTransposeAreTheMatrixProductsToTheBit) {
    const float inf = INFINITY;
    const float nan = NAN;
    const Mat4 turned = obliqueOrientation();
    Mat4 negativeZeros;
    // All elements are −0.0 except −1 and 1 in two diagonal slots, so this matrix is not a
    // rotation and has signed zeros to keep.
    for (float& e : negativeZeros.m) e = -0.0f;
    negativeZeros.m[0] = -1.0f;
    negativeZeros.m[5] = 1.0f;
    // Puts inf, −inf, NaN and −0.0 into m[1], m[3], m[6], m[11] and m[15], and 2 and 0.5 into m[7]
    // and m[12].
    Mat4 odd = turned;
    odd.m[1] = inf;
    odd.m[6] = -inf;
    odd.m[3] = -0.0f;
    odd.m[7] = 2.0f;
    odd.m[11] = nan;
    odd.m[12] = 0.5f;
    odd.m[15] = -3.0f;
    Mat4 corner = turned;
    corner.m[15] = nan;
    corner.m[3] = inf;
    const Mat4 orientations[] = {Mat4(), turned, negativeZeros, odd, corner};
    const Vec3 positions[] = {Vec3(), Vec3(-0.0f, -0.0f, -0.0f), Vec3(1, -2, 3), Vec3(inf, -inf, 0.0f),
                              Vec3(nan, 2.0f, -0.0f)};
    // Equal only when every element is bit-identical, except that any two NaNs count as equal.
    // Unlike ==, this tells −0.0 from 0.0.
    const auto same = [](const Mat4& a, const Mat4& b) {
        for (int i = 0; i < 16; ++i) {
            if (std::isnan(a.m[i]) && std::isnan(b.m[i])) continue;
            if (std::memcmp(&a.m[i], &b.m[i], sizeof(float)) != 0) return false;
        }
        return true;
    };
    for (const Mat4& orientation : orientations) {
        for (const Vec3& position : positions) {
            Chip chip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
            chip.orientation = orientation;
            chip.position = position;
            chip.updateDerivedState();
            // The message indices come from pointer differences into the two arrays.
            EXPECT_TRUE(same(chip.worldMatrix, Mat4::translated(orientation, position)))
                << "orientation " << &orientation - orientations << " position " << &position - positions;
            EXPECT_TRUE(same(chip.orientationTransposed, Mat4::transposed(orientation)))
                << "orientation " << &orientation - orientations;
        }
    }
}

TEST(ChipDerivedState, CowlRefreshesOnlyContactsAndDrawMatrix) {
    Chip cowl(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    cowl.meshKind = cowlMeshKind;
    cowl.position = Vec3(1, 2, 3);
    cowl.orientation = obliqueOrientation();
    cowl.contactCount = 3;
    cowl.previousVelocity = Vec3(5, 5, 5);
    // A plain copy taken before the update, to show what the update leaves alone.
    const Chip before = cowl;

    cowl.updateDerivedState();

    EXPECT_EQ(cowl.contactCount, 0);
    expectMat4Eq(cowl.worldMatrix, Mat4::translated(cowl.orientation, cowl.position), "world matrix");
    // For a cowl, the transpose, quaternion, previous velocity and inertias keep their old values
    // even though the orientation changed.
    expectMat4Eq(cowl.orientationTransposed, before.orientationTransposed, "transposed");
    EXPECT_EQ(std::memcmp(&cowl.orientationQuat, &before.orientationQuat, sizeof(Quat)), 0);
    expectVecNear(cowl.previousVelocity, before.previousVelocity, 0.0f, "previous velocity");
    expectMat3Near(cowl.worldInverseInertia, before.worldInverseInertia, 0.0f, "world inverse inertia");
    expectMat3Near(cowl.worldInertia, before.worldInertia, 0.0f, "world inertia");
}

// ---------------------------------------------------------------------------
// Impulses, forces and torques

class ChipImpulses : public ::testing::Test {
protected:
    PhysicsWorld world{1.0f / 30.0f, 10};
    Chip chip{ChipShape::panel, 0, 0.6f, 0.1f, 0.6f};

    // Links the chip to the fixture's world, whose substepTime the force and torque calls use.
    // Levers are measured from the position (1, 2, 3).
    void SetUp() override {
        chip.world = &world;
        chip.position = Vec3(1, 2, 3);
        chip.updateDerivedState();
    }
};

TEST_F(ChipImpulses, ImpulseAtAPointAndWithALeverAgree) {
    const Vec3 J(0, 0, 2);
    // Lever = point − position = (0.5, 0, 0), and r × J = (0.5, 0, 0) × (0, 0, 2) = (0, −1, 0).
    chip.addImpulseAt(J, Vec3(1.5f, 2, 3));  // lever (0.5, 0, 0)
    expectVecNear(chip.momentum, J, 0.0f, "momentum");
    expectVecNear(chip.angularMomentum, Vec3(0, -1, 0), 1e-6f, "angular momentum");
    expectVecNear(chip.frameImpulse, J, 0.0f, "frame impulse");
    expectVecNear(chip.frameAngularImpulse, Vec3(0, -1, 0), 1e-6f, "frame angular impulse");

    // Giving the same impulse again, this time as a lever, doubles every sum, since impulses
    // accumulate.
    chip.addImpulseWithLever(J, Vec3(0.5f, 0, 0));
    expectVecNear(chip.momentum, J * 2, 0.0f, "momentum");
    expectVecNear(chip.angularMomentum, Vec3(0, -2, 0), 1e-6f, "angular momentum");
    expectVecNear(chip.frameImpulse, J * 2, 0.0f, "frame impulse");
    expectVecNear(chip.frameAngularImpulse, Vec3(0, -2, 0), 1e-6f, "frame angular impulse");
}

TEST_F(ChipImpulses, ForcesAndTorquesActForOneSubstep) {
    const float dt = world.substepTime;
    // A force adds force × substepTime to momentum, so 300 upwards adds 300·dt.
    chip.addForceAt(Vec3(0, 300, 0), chip.position);
    expectVecNear(chip.momentum, Vec3(0, 300 * dt, 0), 1e-6f, "momentum");
    expectVecNear(chip.angularMomentum, Vec3(), 0.0f, "a force at the centre turns nothing");

    chip.addTorque(Vec3(0, 0, 600));
    expectVecNear(chip.angularMomentum, Vec3(0, 0, 600 * dt), 1e-5f, "angular momentum");
    expectVecNear(chip.frameAngularImpulse, Vec3(0, 0, 600 * dt), 1e-5f, "frame angular impulse");
    expectVecNear(chip.frameImpulse, Vec3(0, 300 * dt, 0), 1e-6f, "a torque adds no linear impulse");
}

TEST_F(ChipImpulses, LocalTorqueTurnsWithTheChip) {
    chip.orientation = quarterTurnAboutY();
    chip.updateDerivedState();
    const float dt = world.substepTime;
    // Body z is world +x on this chip.
    chip.addLocalTorque(Vec3(0, 0, 1));
    // The body-z torque lands on world +x and the body-x torque on world −z, each with magnitude
    // dt.
    expectVecNear(chip.angularMomentum, Vec3(dt, 0, 0), 1e-7f, "body z torque");
    chip.addLocalTorque(Vec3(1, 0, 0));  // body x is world -z
    expectVecNear(chip.angularMomentum, Vec3(dt, 0, -dt), 1e-7f, "body x torque");
    // Local torques are added to the frame angular impulse as well.
    expectVecNear(chip.frameAngularImpulse, chip.angularMomentum, 0.0f, "frame angular impulse");
}

// ---------------------------------------------------------------------------
// Response matrix

TEST(ChipResponseMatrix, MapsAnImpulseAtTheLeverToTheVelocityChangeThere) {
    Chip chip(ChipShape::ball, 0, 0.4f, 1.0f, 0.7f);
    chip.position = Vec3(2, 1, -1);
    chip.orientation = obliqueOrientation();
    chip.updateDerivedState();

    const Vec3 levers[] = {{0.3f, -0.2f, 0.5f}, {0, 0, 0}, {-0.6f, 0.1f, 0}};
    const Vec3 impulses[] = {{1, 0, 0}, {0, 2, 0}, {0, 0, -3}, {0.5f, -1.5f, 2.5f}};
    for (const Vec3& r : levers) {
        // K maps an impulse at lever r to the velocity change at that point.
        const Mat3 K = chip.responseMatrix(r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(K(i, j), K(j, i)) << "K is symmetric";
        for (const Vec3& J : impulses) {
            // Each probe is a fresh copy, so impulses do not pile up across cases.
            Chip probe = chip;
            probe.addImpulseWithLever(J, r);
            const Vec3 v = probe.momentum * probe.inverseMass;
            const Vec3 w = transformVector(probe.angularMomentum, probe.worldInverseInertia);
            // Velocity change at the lever: v = p/m and ω = I⁻¹L give v + ω × r, which K·J must
            // predict.
            const Vec3 pointVelocity = v + Vec3::cross(w, r);
            const Vec3 predicted = transformVector(J, K);
            // A relative tolerance, with 1e-3 added so that a zero velocity does not demand an
            // exact match.
            const float scale = pointVelocity.length() + 1e-3f;
            EXPECT_NEAR(predicted.x, pointVelocity.x, 1e-5f * scale);
            EXPECT_NEAR(predicted.y, pointVelocity.y, 1e-5f * scale);
            EXPECT_NEAR(predicted.z, pointVelocity.z, 1e-5f * scale);
        }
    }
}

TEST(ChipResponseMatrix, ReadsOnlyTheUpperTriangleOfTheInverseInertia) {
    Chip chip(ChipShape::ball, 0, 0.4f, 1.0f, 0.7f);
    chip.orientation = obliqueOrientation();
    chip.updateDerivedState();
    const Vec3 r(0.3f, -0.2f, 0.5f);
    const Mat3 clean = chip.responseMatrix(r);
    chip.worldInverseInertia.m[3] = 99.0f;  // below the diagonal
    chip.worldInverseInertia.m[6] = -99.0f;
    chip.worldInverseInertia.m[7] = 42.0f;
    // K must come out exactly the same after the elements below the diagonal are spoiled.
    expectMat3Near(chip.responseMatrix(r), clean, 0.0f, "K");
}

// ---------------------------------------------------------------------------
// Tree walks, on a small tree built by hand:
//
//   root (slot 0) -> a -> (slot 0) grandchild
//        (slot 2) -> b -> (slot 0) cowl        (slot 1 of root stays empty)

class ChipTreeWalks : public ::testing::Test {
protected:
    Chip root{ChipShape::panel, 0, 0.6f, 0.1f, 0.6f};
    Chip a{ChipShape::panel, 0, 0.6f, 0.1f, 0.6f};
    Chip b{ChipShape::disc, 0, 0.6f, 0.1f, 0.6f};
    Chip grandchild{ChipShape::panel, 0, 1.2f, 0.1f, 0.6f};
    Chip cowl{ChipShape::panel, 0, 0.6f, 0.1f, 0.6f};

    // Sets both directions of a link by hand: the parent's slot, and the child's parent, ownLink
    // and root. linkCount grows to cover the highest slot, so linking slot 2 makes it 3 and leaves
    // slot 1 empty for the walks to skip.
    static void link(Chip& parent, int slot, Chip& child, Chip& top) {
        parent.links[slot].child = &child;
        parent.links[slot].kind = ChipLinkKind::drivenHinge;
        if (parent.linkCount < slot + 1) parent.linkCount = slot + 1;
        child.parent = &parent;
        child.ownLink = &parent.links[slot];
        child.root = &top;
    }

    void SetUp() override {
        // a gets density 700 and is reset to mass 25.2, so the mass sums show each chip's own
        // mass.
        a.density = 700;
        a.reset();
        cowl.meshKind = cowlMeshKind;
        root.position = Vec3(0, 1, 0);
        a.position = Vec3(0.6f, 1, 0);
        b.position = Vec3(-0.6f, 1, 0);
        grandchild.position = Vec3(1.5f, 1, 0);
        cowl.position = Vec3(-0.6f, 1, 0.6f);
        link(root, 0, a, root);
        link(root, 2, b, root);
        link(a, 0, grandchild, root);
        link(b, 0, cowl, root);
        // Derived state is built for all five chips once their positions are set.
        for (Chip* c : all()) c->updateDerivedState();
    }

    // The order root, a, b, grandchild, cowl is the one the expected sums below follow.
    std::array<Chip*, 5> all() { return {&root, &a, &b, &grandchild, &cowl}; }
};

TEST_F(ChipTreeWalks, AddMassToRootSumsTheSubtreeOnTheRoot) {
    root.modelMass = 0;
    root.addMassToRoot();
    EXPECT_NEAR(root.modelMass, root.mass + a.mass + b.mass + grandchild.mass + cowl.mass, 1e-3f);
    // Masses: root 36, a 25.2, b 28.274, grandchild 1.2·0.1·0.6·1000 = 72 and cowl 36, for 197.474
    // in all. The cowl counts too.
    EXPECT_NEAR(root.mass + a.mass + b.mass + grandchild.mass + cowl.mass, 36 + 25.2f + 28.274334f + 72 + 36, 1e-3f);

    // A subtree adds to the top of its tree, not to itself.
    root.modelMass = 0;
    a.modelMass = 0;
    // Called on a, it adds only a and grandchild (25.2 + 72 = 97.2) to root.modelMass and leaves
    // its own modelMass at 0.
    a.addMassToRoot();
    EXPECT_NEAR(root.modelMass, a.mass + grandchild.mass, 1e-4f);
    EXPECT_EQ(a.modelMass, 0.0f);
}

TEST_F(ChipTreeWalks, SumPositionsCountsChipsAndCowls) {
    int count = 0, cowls = 0;
    const Vec3 sum = root.sumPositions(count, cowls);
    // The x sum is 0 + 0.6 − 0.6 + 1.5 − 0.6 = 0.9, y is 1 per chip for 5, and z is only the
    // cowl's 0.6.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(cowls, 1);
    expectVecNear(sum, Vec3(0 + 0.6f - 0.6f + 1.5f - 0.6f, 5, 0.6f), 1e-5f, "sum");

    // The counters are added to, as the aggregates start them at the root.
    count = 1;
    cowls = 0;
    const Vec3 bSum = b.sumPositions(count, cowls);
    // count starts at 1 and b's subtree of two adds 2, giving 3. The sum is b's (−0.6, 1, 0) plus
    // the cowl's (−0.6, 1, 0.6).
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cowls, 1);
    expectVecNear(bSum, Vec3(-1.2f, 2, 0.6f), 1e-5f, "subtree sum");
}

TEST_F(ChipTreeWalks, SumMassMomentsWeighsEachPosition) {
    int count = 0;
    const Vec3 sum = root.sumMassMoments(count);
    EXPECT_EQ(count, 5);
    Vec3 expected;
    // The expected moment is the sum of position × mass over all five chips.
    for (Chip* c : all()) expected += c->position * c->mass;
    expectVecNear(sum, expected, 1e-3f, "moments");
}

TEST_F(ChipTreeWalks, TreeRadiusIsTheFarthestReachFromTheRoot) {
    // The grandchild reaches farthest: 1.5 from the root plus its own radius.
    EXPECT_NEAR(root.treeRadius(0), 1.5f + grandchild.radius, 1e-5f);
    // The argument works as a floor: 100 exceeds every reach, so it comes back unchanged.
    EXPECT_NEAR(root.treeRadius(100.0f), 100.0f, 0.0f);
    // A subtree measures from the top of its tree, not from itself.
    EXPECT_NEAR(b.treeRadius(0), std::sqrt(0.36f + 0.36f) + cowl.radius, 1e-5f);
    Chip lone(ChipShape::disc, 0, 0.6f, 0.1f, 0.6f);
    lone.position = Vec3(4, 5, 6);
    // A chip with no tree is its own root, so its distance is 0 and only its radius counts.
    EXPECT_EQ(lone.treeRadius(0), lone.radius);
}

TEST_F(ChipTreeWalks, RotateTreeTurnsEveryChipAboutThePivotAndRebuildsItsState) {
    const Mat3 turn = Mat3::fromMat4(quarterTurnAboutY());  // body x to world -z
    for (Chip* c : all()) c->contactCount = 4;
    const Vec3 pivot = root.position;
    // Turns every chip's position about the pivot and its orientation by the turn, then clears
    // contact counts and rebuilds derived state.
    root.rotateTree(turn, pivot);

    // A point at +x of the pivot goes to -z.
    expectVecNear(root.position, Vec3(0, 1, 0), 1e-6f, "root");
    expectVecNear(a.position, Vec3(0, 1, -0.6f), 1e-6f, "a");
    expectVecNear(b.position, Vec3(0, 1, 0.6f), 1e-6f, "b");
    expectVecNear(grandchild.position, Vec3(0, 1, -1.5f), 1e-6f, "grandchild");
    expectVecNear(cowl.position, Vec3(0.6f, 1, 0.6f), 1e-6f, "cowl");
    for (Chip* c : all()) {
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(c->orientation.m[i], quarterTurnAboutY().m[i], 1e-6f);
        EXPECT_EQ(c->contactCount, 0);
        EXPECT_EQ(c->worldMatrix.m[14], c->position.z);
    }
    // The non-cowl chips have their quaternion and inertia rebuilt.
    EXPECT_NEAR(std::fabs(grandchild.orientationQuat.y), std::sqrt(0.5f), 1e-5f);
    // The long grandchild (1.2 along body x) now lies along world z, so its
    // largest in-plane moment moves from world z to world x.
    EXPECT_NEAR(grandchild.worldInertia(0, 0), grandchild.bodyInertia(2, 2), 1e-4f);
    EXPECT_NEAR(grandchild.worldInertia(2, 2), grandchild.bodyInertia(0, 0), 1e-4f);
}

TEST_F(ChipTreeWalks, TranslateTreeMovesPositionsAndDrawMatricesOnly) {
    // The tree is turned first so its orientations are oblique, which shows that translation
    // leaves them as they are.
    root.rotateTree(Mat3::fromMat4(obliqueOrientation()), root.position);
    for (Chip* c : all()) c->contactCount = 2;
    const Chip gBefore = grandchild;
    const Vec3 offset(0.5f, -2, 3);
    root.translateTree(offset);
    for (Chip* c : all()) {
        // Unlike rotateTree, translateTree keeps the contact counts.
        EXPECT_EQ(c->contactCount, 2);
        expectMat4Eq(c->worldMatrix, Mat4::translated(c->orientation, c->position), "world matrix");
    }
    expectVecNear(grandchild.position, gBefore.position + offset, 1e-6f, "grandchild");
    // The quaternion and inertia are compared bit for bit.
    EXPECT_EQ(std::memcmp(&grandchild.orientationQuat, &gBefore.orientationQuat, sizeof(Quat)), 0);
    expectMat3Near(grandchild.worldInverseInertia, gBefore.worldInverseInertia, 0.0f, "inertia untouched");
}

TEST_F(ChipTreeWalks, SyncPreviousPositionsAndZeroMotionReachEveryChip) {
    for (Chip* c : all()) {
        c->velocity = Vec3(1, 2, 3);
        c->angularVelocity = Vec3(3, 2, 1);
        c->momentum = Vec3(4, 4, 4);
        c->angularMomentum = Vec3(5, 5, 5);
        c->frameImpulse = Vec3(6, 6, 6);
    }
    // Both walks reach all five chips, the cowl included.
    root.syncPreviousPositions();
    root.zeroMotion();
    for (Chip* c : all()) {
        expectVecNear(c->previousPosition, c->position, 0.0f, "previous position");
        expectVecNear(c->velocity, Vec3(), 0.0f, "velocity");
        expectVecNear(c->angularVelocity, Vec3(), 0.0f, "angular velocity");
        expectVecNear(c->momentum, Vec3(), 0.0f, "momentum");
        expectVecNear(c->angularMomentum, Vec3(), 0.0f, "angular momentum");
        expectVecNear(c->frameImpulse, Vec3(6, 6, 6), 0.0f, "the frame sums are the step's");
    }
}

namespace {

// A model turned to a heading reads that heading back (what Reset relies on
// to keep each model facing its way), and tilting the chip does not change
// it.
TEST(ChipHeadingTest, ATurnedChipReadsItsTurnBack) {
    // Every heading tried lies within −π..π, the range in which the value read back must equal the
    // value given.
    const float headings[] = {0.0f, 0.5f, -1.0f, 2.5f, -3.0f};
    for (float h : headings) {
        Chip chip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
        chip.orientation = Mat4::rotatedY(Mat4::identity(), h);
        EXPECT_NEAR(chipHeading(chip), h, 1e-5f) << h;
        // Tilted by 0.4 about x first; the heading read back must ignore the tilt.
        chip.orientation = Mat4::rotatedY(Mat4::rotatedX(Mat4::identity(), 0.4f), h);
        EXPECT_NEAR(chipHeading(chip), h, 1e-5f) << "tilted " << h;
    }
}

}  // namespace
