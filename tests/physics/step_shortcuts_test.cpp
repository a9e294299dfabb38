// The step's shortcuts against the plain computations they stand for, bit
// for bit: the land path test that passes over far faces (with its grid),
// the 3x3 form of the 4x4 inertia products, the symmetric inverse of the
// point joint, the driven hinge's cached target and gains, and the alignment
// that keeps a freshly derived state. Each shortcut is only allowed where it
// gives exactly the same floats; these tests look for inputs where it would
// not (negative zeros, far or flipped faces, slivers, paths along a plane,
// settings changed between solves). The golden test of the whole step
// (tests/model/step_golden_test.cpp) guards the same from the other side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "physics/land_face_lanes.h"
#include "physics/land_mesh.h"
#include "physics/link_solver.h"
#include "physics/links.h"
#include "physics/world.h"

namespace {

// A small generator of the test's own, so that the game's sequence is not
// touched: uniform floats in [lo, hi).
struct TestRandom {
    uint32_t state;
    explicit TestRandom(uint32_t seed) : state(seed) {}
    float next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
    int pick(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Equal to the bit; any two NaNs count as equal (a NaN's payload depends on
// the order the compiler puts operands in, which no source shortcut fixes).
bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

bool sameVec(const Vec3& a, const Vec3& b) { return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z); }

::testing::AssertionResult sameMat3(const Mat3& got, const Mat3& want) {
    for (int i = 0; i < 9; ++i)
        if (!sameFloat(got.m[i], want.m[i]))
            return ::testing::AssertionFailure() << "element " << i << ": " << got.m[i] << " (0x" << std::hex
                                                 << bitsOf(got.m[i]) << ") against " << std::dec << want.m[i]
                                                 << " (0x" << std::hex << bitsOf(want.m[i]) << ")";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// rotatedTensor: the upper-left 3x3 of a * fromMat3(b) * c

Mat3 tensorByMat4(const Mat4& a, const Mat3& b, const Mat4& c) {
    return Mat3::fromMat4(Mat4::multiply(Mat4::multiply(a, Mat4::fromMat3(b)), c));
}

TEST(ShortcutRotatedTensor, EqualsTheMat4ProductsForEveryOrientationAndTensor) {
    // Orientations from quaternions with exact zeros and negative parts, the
    // ones whose products give -0 sums.
    const Quat turns[] = {
        {0, 0, 0, 1},           {0.70710677f, 0, 0, 0.70710677f}, {-0.70710677f, 0, 0, 0.70710677f},
        {0, -1, 0, 0},          {0, 0, 0.70710677f, -0.70710677f}, {0.5f, -0.5f, 0.5f, -0.5f},
        {0.1f, -0.3f, 0.9f, 0.2f}, {-0.0f, 0.0f, -0.6f, 0.8f},      {0.3f, 0.4f, -0.5f, 0.7f},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Mat3 tensors[] = {
        Mat3(2.0f, 0, 0, 0, 3.0f, 0, 0, 0, 5.0f),
        Mat3(2.0f, -0.0f, -0.0f, -0.0f, 3.0f, -0.0f, -0.0f, -0.0f, 5.0f),
        Mat3(-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f),
        Mat3(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f),
        Mat3(1.5f, 0.25f, -0.75f, 0.25f, 2.5f, 0.125f, -0.75f, 0.125f, 0.5f),
        Mat3(-1.0f, 0, 0, 0, 1.0f, 0, 0, 0, -0.0f),
        Mat3(inf, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f),  // a massless chip's inverse
    };
    for (const Quat& q : turns) {
        const Mat4 r = q.toMat4();
        const Mat4 rt = Mat4::transposed(r);
        for (const Mat3& b : tensors) {
            EXPECT_TRUE(sameMat3(rotatedTensor(rt, b, r), tensorByMat4(rt, b, r)))
                << "turn " << q.x << " " << q.y << " " << q.z << " " << q.w << ", tensor " << b.m[0];
        }
    }

    // Matrices outside the shortcut's conditions take the Mat4 products.
    const Mat4 r = Quat(0.3f, 0.4f, -0.5f, 0.7f).toMat4();
    const Mat3 b = tensors[4];
    Mat4 moved = Mat4::translated(r, Vec3(1, -2, 3));
    Mat4 negativeCorner = Mat4::transposed(r);
    negativeCorner.m[3] = -0.0f;
    Mat4 infinite = Mat4::transposed(r);
    infinite.m[5] = inf;
    Mat4 projecting = r;
    projecting.m[12] = -0.0f;
    const Mat4 rt = Mat4::transposed(r);
    EXPECT_TRUE(sameMat3(rotatedTensor(rt, b, moved), tensorByMat4(rt, b, moved)));
    EXPECT_TRUE(sameMat3(rotatedTensor(negativeCorner, b, r), tensorByMat4(negativeCorner, b, r)));
    EXPECT_TRUE(sameMat3(rotatedTensor(infinite, b, r), tensorByMat4(infinite, b, r)));
    EXPECT_TRUE(sameMat3(rotatedTensor(rt, b, projecting), tensorByMat4(rt, b, projecting)));
}

TEST(ShortcutRotatedTensor, RandomTurnsAndTensors) {
    TestRandom random(12345);
    for (int trial = 0; trial < 2000; ++trial) {
        Quat q(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1), random.next(-1, 1));
        // Some parts exactly zero, of either sign.
        if (random.pick(3) == 0) q.x = random.pick(2) ? 0.0f : -0.0f;
        if (random.pick(3) == 0) q.z = random.pick(2) ? 0.0f : -0.0f;
        const Mat4 r = q.normalized().toMat4();
        const Mat4 rt = Mat4::transposed(r);
        Mat3 b(random.next(0.1f, 5), 0, 0, 0, random.next(0.1f, 5), 0, 0, 0, random.next(0.1f, 5));
        if (random.pick(2)) b = Mat3(b.m[0], random.next(-1, 1), -0.0f, b.m[3], b.m[4], -0.0f, 0.0f, -0.0f, b.m[8]);
        ASSERT_TRUE(sameMat3(rotatedTensor(rt, b, r), tensorByMat4(rt, b, r))) << "trial " << trial;
    }
}

TEST(ShortcutTransformPoint, AUnitWKeepsEveryBitAndOtherWsStillDivide) {
    const Mat4 m = Mat4::translated(Quat(0.1f, 0.2f, 0.3f, 0.9f).normalized().toMat4(), Vec3(-0.0f, 2, -3));
    const Vec3 p(-0.0f, 0.0f, -0.0f);
    const Vec3 got = transformPoint(p, m);
    const Vec3 byHand(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                      p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                      p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
    EXPECT_TRUE(sameVec(got, Vec3(byHand.x / 1.0f, byHand.y / 1.0f, byHand.z / 1.0f)));
    Mat4 projective = m;
    projective.m[15] = 2.0f;
    const Vec3 halved = transformPoint(Vec3(1, 1, 1), projective);
    const Vec3 whole = transformPoint(Vec3(1, 1, 1), m);
    EXPECT_FLOAT_EQ(halved.x, whole.x / 2.0f);
    EXPECT_FLOAT_EQ(halved.z, whole.z / 2.0f);
}

// ---------------------------------------------------------------------------
// The point joint's symmetric inverse

// The response matrix and the joint as they were first written: the response
// through arrays, the sum and the general Mat3 inverse, then the impulse.
Mat3 responseAsFirstWritten(const Chip& body, const Vec3& lever) {
    const float x = lever.x, y = lever.y, z = lever.z;
    const float* w = body.worldInverseInertia.m;
    const float a[3][3] = {{w[0], w[1], w[2]}, {w[1], w[4], w[5]}, {w[2], w[5], w[8]}};
    float t[3][3];
    for (int i = 0; i < 3; ++i) {
        t[i][0] = a[i][1] * z - a[i][2] * y;
        t[i][1] = a[i][2] * x - a[i][0] * z;
        t[i][2] = a[i][0] * y - a[i][1] * x;
    }
    const float s00 = y * t[2][0] - z * t[1][0];
    const float s01 = y * t[2][1] - z * t[1][1];
    const float s02 = y * t[2][2] - z * t[1][2];
    const float s11 = z * t[0][1] - x * t[2][1];
    const float s12 = z * t[0][2] - x * t[2][2];
    const float s22 = x * t[1][2] - y * t[0][2];
    const float im = body.inverseMass;
    return Mat3(im - s00, -s01, -s02, -s01, im - s11, -s12, -s02, -s12, im - s22);
}

float pointJointAsFirstWritten(float dt, Chip& p, const Vec3& anchorInParent, Chip& c, const Vec3& anchorInChild) {
    const Vec3 leverP = transformVector(anchorInParent, p.orientation);
    const Vec3 leverC = transformVector(anchorInChild, c.orientation);
    const Vec3 separation = (c.position + leverC) - (p.position + leverP);
    const Vec3 storedRelative =
        (c.velocity + Vec3::cross(c.angularVelocity, leverC)) - (p.velocity + Vec3::cross(p.angularVelocity, leverP));
    const Mat3 inverseResponse = Mat3::inverse(responseAsFirstWritten(p, leverP) + responseAsFirstWritten(c, leverC));
    const Vec3 spinP = transformVector(p.angularMomentum, p.worldInverseInertia);
    const Vec3 spinC = transformVector(c.angularMomentum, c.worldInverseInertia);
    const Vec3 currentRelative = (c.momentum * c.inverseMass + Vec3::cross(spinC, leverC)) -
                                 (p.momentum * p.inverseMass + Vec3::cross(spinP, leverP));
    const float gap = separation.length();
    const Vec3 wanted = currentRelative + storedRelative * 0.5f + separation * (10.0f * std::sqrt(gap) / dt);
    const Vec3 impulse = transformVector(wanted, inverseResponse);
    p.addImpulseWithLever(impulse, leverP);
    c.addImpulseWithLever(-impulse, leverC);
    return impulse.length();
}

// A panel of the given size and density in a random pose and motion.
Chip* randomBody(PhysicsWorld& world, TestRandom& random, const Vec3& size, float density) {
    Chip* chip = world.addChip(ChipShape::panel, 0, size.x, size.y, size.z, 0, 0, 0);
    chip->density = density;
    chip->reset();
    chip->position = Vec3(random.next(-3, 3), random.next(-3, 3), random.next(-3, 3));
    chip->orientation =
        Quat(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1), random.next(-1, 1)).normalized().toMat4();
    chip->updateDerivedState();
    chip->momentum = Vec3(random.next(-50, 50), random.next(-50, 50), random.next(-50, 50));
    chip->angularMomentum = Vec3(random.next(-5, 5), random.next(-5, 5), random.next(-5, 5));
    chip->velocity = Vec3(random.next(-5, 5), random.next(-5, 5), random.next(-5, 5));
    chip->angularVelocity = Vec3(random.next(-5, 5), random.next(-5, 5), random.next(-5, 5));
    return chip;
}

bool sameMotion(const Chip& a, const Chip& b) {
    return sameVec(a.momentum, b.momentum) && sameVec(a.angularMomentum, b.angularMomentum) &&
           sameVec(a.frameImpulse, b.frameImpulse) && sameVec(a.frameAngularImpulse, b.frameAngularImpulse);
}

TEST(ShortcutPointJoint, EqualsTheGeneralInverseOfTheResponseSum) {
    TestRandom random(777);
    for (int trial = 0; trial < 500; ++trial) {
        PhysicsWorld world(1.0f / 30.0f, substepSetting);
        const Vec3 sizeP(random.next(0.1f, 2), random.next(0.05f, 1), random.next(0.1f, 2));
        const Vec3 sizeC(random.next(0.1f, 2), random.next(0.05f, 1), random.next(0.1f, 2));
        const float densityP = random.next(100, 3000), densityC = random.next(100, 3000);
        const uint32_t seed = random.state;
        TestRandom twinRandom(seed);
        Chip* p = randomBody(world, twinRandom, sizeP, densityP);
        Chip* c = randomBody(world, twinRandom, sizeC, densityC);
        twinRandom = TestRandom(seed);
        Chip* p2 = randomBody(world, twinRandom, sizeP, densityP);
        Chip* c2 = randomBody(world, twinRandom, sizeC, densityC);
        random = twinRandom;
        const Vec3 anchorP(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1));
        const Vec3 anchorC(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1));
        world.substepTime = 1.0f / 300.0f;

        const float load = world.solvePointLink(p, anchorP, c, anchorC);
        const float expected = pointJointAsFirstWritten(world.substepTime, *p2, anchorP, *c2, anchorC);
        ASSERT_TRUE(sameFloat(load, expected)) << "trial " << trial;
        ASSERT_TRUE(sameMotion(*p, *p2)) << "trial " << trial;
        ASSERT_TRUE(sameMotion(*c, *c2)) << "trial " << trial;
        ASSERT_TRUE(sameMat3(p->responseMatrix(anchorP), responseAsFirstWritten(*p, anchorP))) << "trial " << trial;
    }
}

// ---------------------------------------------------------------------------
// The driven hinge's cached target and gains

// Twin parent-child pairs on the same driven hinge: one solved through
// solveLinks (the link's cache), the other through solveDrivenHinge with the
// link's values (worked out afresh every time).
class ShortcutDrivenHinge : public ::testing::Test {
protected:
    ShortcutDrivenHinge() : world(1.0f / 30.0f, substepSetting) {
        savedFrameRate = baseFrameRate;
        TestRandom random(4242);
        for (Chip** pair : {twinA, twinB}) {
            TestRandom r = random;
            pair[0] = randomBody(world, r, Vec3(0.6f, 0.1f, 0.6f), 700);
            pair[1] = randomBody(world, r, Vec3(0.6f, 0.1f, 0.6f), 900);
        }
        linkA = world.attachDrivenHinge(twinA[0], Vec3(0, 0, -0.3f), twinA[1], Vec3(0, 0, 0.3f), Vec3(-1, 0, 0), 30,
                                        0.6f, 0.3f);
        linkB = world.attachDrivenHinge(twinB[0], Vec3(0, 0, -0.3f), twinB[1], Vec3(0, 0, 0.3f), Vec3(-1, 0, 0), 30,
                                        0.6f, 0.3f);
        world.substepTime = 1.0f / 300.0f;
    }
    ~ShortcutDrivenHinge() override { baseFrameRate = savedFrameRate; }

    // One solve of each twin from the same random state; both must agree.
    ::testing::AssertionResult solveBoth() {
        gameSrand(99);
        world.solveLinks(twinA[0]);
        gameSrand(99);
        const ChipLink& l = *linkB;
        world.solveDrivenHinge(twinB[0], l.anchorInParent, twinB[1], l.anchorInChild, l.axis, l.angle, l.spring,
                               l.damper);
        if (!sameMotion(*twinA[0], *twinB[0]) || !sameMotion(*twinA[1], *twinB[1]))
            return ::testing::AssertionFailure() << "the cached solve went another way";
        return ::testing::AssertionSuccess();
    }

    void setBoth(float angle, float spring, float damper, Vec3 axis) {
        for (ChipLink* l : {linkA, linkB}) {
            l->angle = angle;
            l->spring = spring;
            l->damper = damper;
            l->axis = axis;
        }
    }

    PhysicsWorld world;
    Chip* twinA[2]{};
    Chip* twinB[2]{};
    ChipLink* linkA = nullptr;
    ChipLink* linkB = nullptr;
    int savedFrameRate = 30;
};

TEST_F(ShortcutDrivenHinge, FollowsEveryChangeOfAngleSpringDamperAxisAndFrameRate) {
    ASSERT_TRUE(linkA && linkB);
    EXPECT_TRUE(solveBoth());
    EXPECT_TRUE(solveBoth());  // the cache now stands
    setBoth(-45.0f, 0.6f, 0.3f, Vec3(-1, 0, 0));
    EXPECT_TRUE(solveBoth());
    setBoth(-0.0f, 0.6f, 0.3f, Vec3(-1, 0, 0));  // -0 and +0 are other bits
    EXPECT_TRUE(solveBoth());
    setBoth(0.0f, 0.6f, 0.3f, Vec3(-1, 0, 0));
    EXPECT_TRUE(solveBoth());
    setBoth(0.0f, 2.0f, 0.05f, Vec3(-1, 0, 0));
    EXPECT_TRUE(solveBoth());
    setBoth(10.0f, 2.0f, 0.05f, Vec3(0, 0.6f, 0.8f));
    EXPECT_TRUE(solveBoth());
    baseFrameRate = 15;  // the gains follow the frame rate
    EXPECT_TRUE(solveBoth());
    baseFrameRate = 30;
    EXPECT_TRUE(solveBoth());
}

// ---------------------------------------------------------------------------
// The alignment's second refresh

TEST(ShortcutAlignment, KeepsWhatUpdateDerivedStateWouldDeriveAfresh) {
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    TestRandom random(31);
    Chip* parent = randomBody(world, random, Vec3(0.6f, 0.1f, 0.6f), 30000);  // heavy: the alignment runs
    Chip* child = randomBody(world, random, Vec3(0.6f, 0.1f, 0.6f), 700);
    ASSERT_TRUE(world.attachDrivenHinge(parent, Vec3(0, 0, -0.3f), child, Vec3(0, 0, 0.3f), Vec3(-1, 0, 0), 20, 1.0f,
                                        0.5f));
    parent->computeModelAggregates();
    ASSERT_GE(parent->modelMass, alignModelMass);
    // Bend the child's axis off the parent's a little and open a gap.
    child->orientation = Mat4::multiply(child->orientation, Mat4::fromMat3(hingeTurn(Vec3(0, 1, 0), 0.05f)));
    child->position += Vec3(0.01f, 0.02f, -0.01f);
    child->updateDerivedState();
    const Mat4 bentOrientation = child->orientation;
    const Vec3 openPosition = child->position;

    world.alignLinks(parent);

    ASSERT_NE(std::memcmp(&bentOrientation, &child->orientation, sizeof(Mat4)), 0) << "the bend was not turned back";
    ASSERT_FALSE(sameVec(openPosition, child->position)) << "the gap was not closed";
    Chip fresh = *child;
    fresh.updateDerivedState();
    EXPECT_EQ(std::memcmp(&fresh.worldMatrix, &child->worldMatrix, sizeof(Mat4)), 0);
    EXPECT_EQ(std::memcmp(&fresh.orientationTransposed, &child->orientationTransposed, sizeof(Mat4)), 0);
    EXPECT_EQ(std::memcmp(&fresh.orientationQuat, &child->orientationQuat, sizeof(Quat)), 0);
    EXPECT_TRUE(sameMat3(fresh.worldInverseInertia, child->worldInverseInertia));
    EXPECT_TRUE(sameMat3(fresh.worldInertia, child->worldInertia));
    EXPECT_TRUE(sameVec(fresh.previousVelocity, child->previousVelocity));
    EXPECT_EQ(fresh.contactCount, child->contactCount);
}

// ---------------------------------------------------------------------------
// The land path test's passing over far faces

// nearestPathContact as it reads without any shortcut: pathFaceDepth over
// the whole query list, the first strictly smallest depth winning.
struct FullScan {
    float depth = noLandContact;
    const LandFace* face = nullptr;
};

FullScan fullScan(const LandCollisionMesh& mesh, Vec3 point, Vec3 path) {
    FullScan r;
    for (int k = 0; k < mesh.queryCount; ++k) {
        const LandFace& face = mesh.faces[mesh.queryList[k]];
        Vec3 n;
        const float d = mesh.pathFaceDepth(face, point, path, n);
        if (d < r.depth) {
            r.depth = d;
            r.face = &face;
        }
    }
    return r;
}

// What a search wrote beside its depth: the full scan's face's normal and
// factors, or, where it found no contact, the sevens the caller put there.
::testing::AssertionResult sameSurface(const FullScan& want, const Vec3& normal, float friction, float grip) {
    if (!want.face) {
        if (sameVec(normal, Vec3(7, 7, 7)) && friction == 7 && grip == 7) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "written without a contact";
    }
    if (sameVec(normal, want.face->normal) && sameFloat(friction, want.face->frictionFactor) &&
        sameFloat(grip, want.face->gripFactor))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the full scan's face";
}

#if defined(QV_LAND_FACE_LANES)
// The lane form over the faces at `ranks` of the query list, for the points
// as many at a time as it takes them, in its widest registers and in SSE
// alone, against each point's full scan: the same depth to the bit and the
// same face (so equal depths go to the same one).
::testing::AssertionResult lanesAnswerAsTheFullScan(const LandCollisionMesh& mesh, const int* ranks, int rankCount,
                                                    const Vec3* points, int count, Vec3 path) {
    const LandPath landPath = landPathOf(path);
    for (int first = 0; first < count; first += pathLanePoints) {
        const int n = std::min(count - first, pathLanePoints);
        float x[pathLanePoints], y[pathLanePoints], z[pathLanePoints], reaches[pathLanePoints], depths[pathLanePoints];
        const LandFace* winners[pathLanePoints];
        for (int i = 0; i < pathLanePoints; ++i) {
            const Vec3& p = points[first + std::min(i, n - 1)];
            x[i] = p.x, y[i] = p.y, z[i] = p.z, reaches[i] = pathReach(p, landPath);
        }
        for (PathLaneWidth width : {PathLaneWidth::widest, PathLaneWidth::sse}) {
            nearestPathContactsInLanes(mesh, ranks, rankCount, x, y, z, reaches, n, landPath, depths, winners, width);
            for (int i = 0; i < n; ++i) {
                const FullScan want = fullScan(mesh, points[first + i], path);
                if (!sameFloat(depths[i], want.depth) || winners[i] != want.face)
                    return ::testing::AssertionFailure()
                           << (width == PathLaneWidth::sse ? "sse: " : "") << "point " << first + i << " of " << count
                           << ": " << depths[i] << " against " << want.depth
                           << (winners[i] != want.face ? ", another face" : "");
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Positions 0 .. queryCount - 1: the whole query list.
std::vector<int> wholeList(const LandCollisionMesh& mesh) {
    std::vector<int> ranks(static_cast<size_t>(mesh.queryCount));
    for (int k = 0; k < mesh.queryCount; ++k) ranks[static_cast<size_t>(k)] = k;
    return ranks;
}
#endif

// A body's points as the contact search groups them: their box and the
// longest pathReach among them.
struct PointsBox {
    Vec3 low, high;
    float reach = 0.0f;
};

PointsBox boxOfPoints(const Vec3* points, int count, const LandPath& path) {
    PointsBox b{points[0], points[0]};
    for (int k = 0; k < count; ++k) {
        const Vec3 p = points[k];
        b.low = Vec3(std::min(b.low.x, p.x), std::min(b.low.y, p.y), std::min(b.low.z, p.z));
        b.high = Vec3(std::max(b.high.x, p.x), std::max(b.high.y, p.y), std::max(b.high.z, p.z));
        b.reach = std::max(b.reach, pathReach(p, path));
    }
    return b;
}

void addTriangle(LandMeshData& d, Vec3 a, Vec3 b, Vec3 c) {
    const uint32_t i = static_cast<uint32_t>(d.positions.size());
    d.positions.insert(d.positions.end(), {a, b, c});
    d.triangles.push_back({{i, i + 1, i + 2}, 0});
}

// A field of 1 m quads with a little height noise, shifted by `offset`.
void addField(LandMeshData& d, Vec3 offset, int cells, TestRandom& random) {
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const float x = offset.x + static_cast<float>(i), z = offset.z + static_cast<float>(j);
            const float y = offset.y;
            const Vec3 a(x, y + random.next(-0.2f, 0.2f), z), b(x, y + random.next(-0.2f, 0.2f), z + 1);
            const Vec3 c(x + 1, y + random.next(-0.2f, 0.2f), z), e(x + 1, y + random.next(-0.2f, 0.2f), z + 1);
            addTriangle(d, a, b, c);
            addTriangle(d, b, e, c);
        }
}

struct LandCase {
    const char* name;
    LandMeshData (*make)();
    Vec3 centre;     // where the query is centred
    bool gridBuilt;  // whether a query there builds the cell grid
};

LandMeshData generatedLand() { return generated_land::makeLand(); }

// Awkward faces among plain ones: a quad and its back-to-back copy (the
// smoothed normals cancel), a knife-edge ridge, a sliver, a vertical wall,
// a tiny face, and enough plain field round them for the grid.
LandMeshData awkwardLand() {
    LandMeshData d;
    TestRandom random(5);
    addField(d, Vec3(-6, 0, -6), 12, random);
    addTriangle(d, {0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    addTriangle(d, {0, 1, 0}, {1, 1, 0}, {0, 1, 1});  // back to back
    addTriangle(d, {2, 0.5f, 2}, {2, 0.5f, 3}, {2.5f, 3, 2.5f});
    addTriangle(d, {2.5f, 3, 2.5f}, {2, 0.5f, 3}, {3, 0.5f, 2});  // a ridge folded almost flat on itself
    addTriangle(d, {-3, 0.3f, -3}, {-3, 0.3f, 1}, {-2.95f, 0.3f, -1});  // a sliver
    addTriangle(d, {3, -1, -3}, {3, 2, -3}, {3, -1, -1});            // a wall
    addTriangle(d, {-1, 0.4f, 4}, {-1, 0.4f, 4.0005f}, {-0.9995f, 0.4f, 4});  // tiny
    d.materialEmissive = {{0, 0, 0}};
    return d;
}

// The same kind of field far out, inside and beyond the grid's range.
LandMeshData farLand() {
    LandMeshData d;
    TestRandom random(6);
    addField(d, Vec3(50000, 20, -30000), 10, random);
    d.materialEmissive = {{0, 0, 0}};
    return d;
}
LandMeshData fartherLand() {
    LandMeshData d;
    TestRandom random(7);
    addField(d, Vec3(200000, -10, 3), 10, random);
    d.materialEmissive = {{0, 0, 0}};
    return d;
}

void PrintTo(const LandCase& c, std::ostream* out) { *out << c.name; }

// The frame's lists as the step builds them around one point.
void listFacesNear(LandCollisionMesh& mesh, const Vec3& centre, float radius) {
    mesh.resetBroadList();
    mesh.markFacesNear(centre, radius);
    mesh.resetFrameList();
    mesh.markListedFacesNear(centre, radius);
    mesh.queryFacesNear(centre, radius);
}

class ShortcutLandPath : public ::testing::TestWithParam<LandCase> {};

TEST_P(ShortcutLandPath, NearestPathContactEqualsTheFullScan) {
    const LandCase& c = GetParam();
    LandCollisionMesh mesh(c.make());
    ASSERT_TRUE(mesh.accepted);
    const float radius = 30.0f;
    listFacesNear(mesh, c.centre, radius);
    ASSERT_GT(mesh.queryCount, 0);
    EXPECT_EQ(mesh.pathGridColumns > 0, c.gridBuilt);

    TestRandom random(2024);
    int contacts = 0;
    for (int trial = 0; trial < 40000; ++trial) {
        // A point near a listed face: somewhere over or beside it, a little
        // above or below its plane.
        const LandFace& near = mesh.faces[mesh.queryList[random.pick(mesh.queryCount)]];
        const float u = random.next(-0.3f, 1.2f), v = random.next(-0.3f, 1.2f - u);
        const Vec3 onFace = near.p0 + (near.p1 - near.p0) * u + (near.p2 - near.p0) * v;
        Vec3 point = onFace + near.normal * random.next(-0.6f, 0.3f);
        point += Vec3(random.next(-0.5f, 0.5f), random.next(-0.5f, 0.5f), random.next(-0.5f, 0.5f)) *
                 (random.pick(4) == 0 ? 1.0f : 0.0f);
        Vec3 path;
        switch (random.pick(9)) {
            case 0: path = Vec3(); break;                                           // at rest
            case 1: path = Vec3(0.0002f, -0.0003f, 0.0001f); break;                 // almost at rest
            case 2: path = Vec3(random.next(-0.5f, 0.5f), 0.0f, random.next(-0.5f, 0.5f)); break;  // along a flat plane
            case 3:  // beyond the grid's reach
                path = Vec3(random.next(-3, 3), random.next(-3, 3), random.next(-3, 3));
                break;
            case 4:
            case 5:
            case 6: {
                // Through the face itself at a slant, ending as far from
                // where it crossed as the grid's reach allows: the points
                // farthest off a face that still touch it.
                const float a = random.next(0, 1), b = random.next(0, 1) * (1.0f - a);
                const Vec3 crossing = near.p0 + (near.p1 - near.p0) * a + (near.p2 - near.p0) * b;
                const Vec3 across(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1));
                path = (Vec3::removeAxisComponent(across, near.normal).normalized() -
                        near.normal * random.next(0.02f, 0.5f))
                           .normalized() *
                       random.next(0.3f, 0.68f);
                point = crossing + path * random.next(0.8f, 1.0f);
                break;
            }
            default: path = Vec3(random.next(-0.4f, 0.4f), random.next(-0.6f, 0.2f), random.next(-0.4f, 0.4f));
        }
        Vec3 normal(7, 7, 7);
        float friction = 7, grip = 7;
        const float depth = mesh.nearestPathContact(point, path, normal, friction, grip);
        const FullScan want = fullScan(mesh, point, path);
        ASSERT_TRUE(sameFloat(depth, want.depth))
            << "trial " << trial << ": " << depth << " against " << want.depth << " at " << point.x << " " << point.y
            << " " << point.z << " along " << path.x << " " << path.y << " " << path.z;
        if (want.face) ++contacts;
        ASSERT_TRUE(sameSurface(want, normal, friction, grip)) << "trial " << trial;
#if defined(QV_LAND_FACE_LANES)
        // The point in lanes with others on its path over the whole list:
        // near it, and now and then one that is no number, infinite or far.
        if (trial % 4 == 0) {
            const float inf = std::numeric_limits<float>::infinity();
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const Vec3 odd[6] = {{nan, point.y, point.z},          {point.x, nan, point.z},
                                 {point.x, -inf, point.z},         {inf, point.y, point.z},
                                 {point.x + 1e30f, point.y, point.z}, {point.x, point.y - 1e5f, point.z}};
            Vec3 batch[pathLanePoints] = {point};
            const int count = 1 + random.pick(pathLanePoints);
            for (int k = 1; k < count; ++k)
                batch[k] = random.pick(4) == 0
                               ? odd[random.pick(6)]
                               : point + Vec3(random.next(-0.3f, 0.3f), random.next(-0.2f, 0.2f), random.next(-0.3f, 0.3f));
            const std::vector<int> ranks = wholeList(mesh);
            ASSERT_TRUE(lanesAnswerAsTheFullScan(mesh, ranks.data(), mesh.queryCount, batch, count, path))
                << "trial " << trial;
        }
#endif
    }
    EXPECT_GT(contacts, 2000) << "too few contacts to show anything";
}

// The faces a disc or a ball gathers: within the grid's reach from its
// point's cell, else from the whole list; the same faces in the same order
// as a test of every listed face's box.
TEST_P(ShortcutLandPath, GatherFacesNearEqualsTheFullScan) {
    const LandCase& c = GetParam();
    LandCollisionMesh mesh(c.make());
    ASSERT_TRUE(mesh.accepted);
    const float radius = 30.0f;
    listFacesNear(mesh, c.centre, radius);
    ASSERT_GT(mesh.queryCount, 0);

    const auto boxHolds = [](const LandFace& face, const Vec3& q, float r) {
        return std::fabs(face.centroid.x - q.x) <= r + face.halfExtents[0] &&
               std::fabs(face.centroid.z - q.z) <= r + face.halfExtents[2] &&
               std::fabs(face.centroid.y - q.y) <= r + face.halfExtents[1];
    };
    TestRandom random(77);
    int gathered = 0;
    std::vector<int> want;
    for (int trial = 0; trial < 20000; ++trial) {
        const LandFace& near = mesh.faces[mesh.queryList[random.pick(mesh.queryCount)]];
        const float u = random.next(-0.3f, 1.2f), v = random.next(-0.3f, 1.2f - u);
        const Vec3 point = near.p0 + (near.p1 - near.p0) * u + (near.p2 - near.p0) * v +
                           near.normal * random.next(-0.8f, 0.8f);
        // Wheel-sized radii, up to and past the grid's reach.
        const float r = random.pick(5) == 0 ? random.next(0.6f, 1.5f) : random.next(0.0f, 0.6f);
        want.clear();
        for (int k = 0; k < mesh.queryCount; ++k)
            if (boxHolds(mesh.faces[mesh.queryList[k]], point, r)) want.push_back(mesh.queryList[k]);
        ASSERT_EQ(mesh.gatherFacesNear(point, r), static_cast<int>(want.size())) << "trial " << trial;
        for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(mesh.nearList[k], want[k]) << "trial " << trial;
        gathered += mesh.nearCount;
    }
    EXPECT_GT(gathered, 20000);
}

// A body's points over a short list: the faces pathGroupOf keeps for the
// points' box and greatest reach give every point the full scan's answer.
TEST_P(ShortcutLandPath, APointGroupAnswersAsTheFullScan) {
    const LandCase& c = GetParam();
    LandCollisionMesh mesh(c.make());
    ASSERT_TRUE(mesh.accepted);
    TestRandom random(31);
    int contacts = 0, grouped = 0, passedOver = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // A small root's list somewhere near the centre, short enough to be read whole.
        const Vec3 centre = c.centre + Vec3(random.next(-8, 8), random.next(-1, 1), random.next(-8, 8));
        listFacesNear(mesh, centre, random.next(0.3f, 1.5f));
        if (mesh.queryCount == 0) continue;
        // A chip's points: a few within a metre or so, one path for all.
        const Vec3 middle = centre + Vec3(random.next(-1, 1), random.next(-0.6f, 0.3f), random.next(-1, 1));
        const float spread = random.pick(3) == 0 ? 1.5f : 0.3f;
        Vec3 points[8];
        const int count = 2 + random.pick(7);
        for (int k = 0; k < count; ++k)
            points[k] = middle + Vec3(random.next(-spread, spread), random.next(-0.2f, 0.2f), random.next(-spread, spread));
        const Vec3 path = random.pick(3) == 0 ? Vec3()
                                               : Vec3(random.next(-0.4f, 0.4f), random.next(-0.8f, 0.2f), random.next(-0.4f, 0.4f));
        const LandPath landPath = landPathOf(path);
        const auto [low, high, reach] = boxOfPoints(points, count, landPath);
        int ranks[LandCollisionMesh::pathGridMinFaces];
        const int n = mesh.pathGroupOf(low, high, reach, ranks, LandCollisionMesh::pathGridMinFaces);
        if (n < 0) continue;
        ++grouped;
        passedOver += mesh.queryCount - n;
        for (int e = 1; e < n; ++e) ASSERT_LT(ranks[e - 1], ranks[e]) << "out of the list's order";
        for (int k = 0; k < count; ++k) {
            Vec3 normal(7, 7, 7);
            float friction = 7, grip = 7;
            const float depth = mesh.nearestPathContactIn(ranks, n, points[k], landPath, normal, friction, grip);
            const FullScan want = fullScan(mesh, points[k], path);
            ASSERT_TRUE(sameFloat(depth, want.depth)) << "trial " << trial << " point " << k;
            if (want.face) ++contacts;
            ASSERT_TRUE(sameSurface(want, normal, friction, grip)) << "trial " << trial << " point " << k;
        }
#if defined(QV_LAND_FACE_LANES)
        ASSERT_TRUE(lanesAnswerAsTheFullScan(mesh, ranks, n, points, count, path)) << "trial " << trial;
#endif
    }
    EXPECT_GT(grouped, 1000);
    // Far out the reach's allowance for rounding covers the whole list.
    if (std::fabs(c.centre.x) < 1000.0f) {
        EXPECT_GT(passedOver, 0) << "no face was ever passed over";
    }
    EXPECT_GT(contacts, 200) << "too few contacts to show anything";
}

// A body's points that all walk one cell of the query's grid: the faces
// pathCellGroupOf keeps for them give every point the full scan's answer
// (and the cell walk's), ties included.
TEST_P(ShortcutLandPath, PointsInOneGridCellAnswerAsTheFullScan) {
    const LandCase& c = GetParam();
    LandCollisionMesh mesh(c.make());
    ASSERT_TRUE(mesh.accepted);
    listFacesNear(mesh, c.centre, 12.0f);
    ASSERT_GT(mesh.queryCount, 0);
    TestRandom random(53);
    int contacts = 0, grouped = 0, passedOver = 0;
    for (int trial = 0; trial < 6000; ++trial) {
        const LandFace& near = mesh.faces[mesh.queryList[random.pick(mesh.queryCount)]];
        const float u = random.next(-0.2f, 1.1f), v = random.next(-0.2f, 1.1f - u);
        const Vec3 middle = near.p0 + (near.p1 - near.p0) * u + (near.p2 - near.p0) * v +
                            near.normal * random.next(-0.35f, 0.1f);
        // A chip's points: most at rest, some moving within the grid's reach.
        const float spread = random.pick(3) == 0 ? 0.6f : 0.2f;
        Vec3 points[8];
        const int count = 2 + random.pick(7);
        for (int k = 0; k < count; ++k)
            points[k] = middle + Vec3(random.next(-spread, spread), random.next(-0.1f, 0.1f), random.next(-spread, spread));
        const Vec3 path = random.pick(2) == 0 ? Vec3(random.next(-3e-4f, 3e-4f), random.next(-3e-4f, 3e-4f), 0.0f)
                                               : Vec3(random.next(-0.3f, 0.3f), random.next(-0.4f, 0.1f), random.next(-0.3f, 0.3f));
        const LandPath landPath = landPathOf(path);
        const auto [low, high, reach] = boxOfPoints(points, count, landPath);
        const int cell = mesh.pathCellOf(low, reach);
        if (cell < 0 || mesh.pathCellOf(high, reach) != cell) continue;
#if defined(QV_LAND_FACE_LANES)
        // The cell's faces walked by all the points together, in lanes.
        const int first = mesh.pathGridStart[cell];
        ASSERT_TRUE(lanesAnswerAsTheFullScan(mesh, &mesh.pathGridEntries[first], mesh.pathGridStart[cell + 1] - first,
                                             points, count, path))
            << "trial " << trial;
        // And merged with up to three cells round it, as a body over them
        // walks them: the union in list order, which answers as well.
        {
            int cells[4] = {cell};
            int cellCount = 1;
            for (int k = 1 + random.pick(3); k > 0; --k) {
                const int i = cell % mesh.pathGridColumns + random.pick(3) - 1;
                const int j = cell / mesh.pathGridColumns + random.pick(3) - 1;
                if (i >= 0 && i < mesh.pathGridColumns && j >= 0 && j < mesh.pathGridRows)
                    cells[cellCount++] = j * mesh.pathGridColumns + i;
            }
            std::vector<int> want;
            for (int c = 0; c < cellCount; ++c)
                want.insert(want.end(), &mesh.pathGridEntries[mesh.pathGridStart[cells[c]]],
                            &mesh.pathGridEntries[0] + mesh.pathGridStart[cells[c] + 1]);
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            int merged[LandCollisionMesh::pathCellsMergedCapacity];
            const int n = mesh.pathCellsMerged(cells, cellCount, merged);
            if (want.size() > static_cast<size_t>(LandCollisionMesh::pathCellsMergedCapacity)) {
                ASSERT_EQ(n, -1);
            } else {
                ASSERT_EQ(std::vector<int>(merged, merged + n), want) << "trial " << trial;
                ASSERT_TRUE(lanesAnswerAsTheFullScan(mesh, merged, n, points, count, path)) << "trial " << trial;
            }
        }
#endif
        int ranks[LandCollisionMesh::pathCellGroupCapacity];
        const int n = mesh.pathCellGroupOf(cell, low, high, reach, ranks, LandCollisionMesh::pathCellGroupCapacity);
        if (n < 0) continue;
        ++grouped;
        passedOver += mesh.pathGridStart[cell + 1] - mesh.pathGridStart[cell] - n;
        for (int e = 1; e < n; ++e) ASSERT_LT(ranks[e - 1], ranks[e]) << "out of the list's order";
        for (int k = 0; k < count; ++k) {
            ASSERT_EQ(mesh.pathCellOf(points[k], pathReach(points[k], landPath)), cell) << "trial " << trial;
            Vec3 normal(7, 7, 7), walkNormal(7, 7, 7);
            float friction = 7, grip = 7, walkFriction = 7, walkGrip = 7;
            const float depth = mesh.nearestPathContactIn(ranks, n, points[k], landPath, normal, friction, grip);
            const float walked = mesh.nearestPathContact(points[k], landPath, walkNormal, walkFriction, walkGrip);
            const FullScan want = fullScan(mesh, points[k], path);
            ASSERT_TRUE(sameFloat(depth, want.depth)) << "trial " << trial << " point " << k;
            ASSERT_TRUE(sameFloat(walked, want.depth)) << "trial " << trial << " point " << k;
            if (want.face) ++contacts;
            ASSERT_TRUE(sameSurface(want, normal, friction, grip)) << "trial " << trial << " point " << k;
            ASSERT_TRUE(sameSurface(want, walkNormal, walkFriction, walkGrip)) << "trial " << trial << " point " << k;
        }
    }
#if defined(QV_LAND_FACE_LANES)
    // Every cell of the grid merged at once: the whole union, or -1 where
    // it would overflow the merge's room (as the awkward land's does).
    if (mesh.pathGridColumns > 0) {
        std::vector<int> cells(static_cast<size_t>(mesh.pathGridColumns * mesh.pathGridRows));
        for (size_t c = 0; c < cells.size(); ++c) cells[c] = static_cast<int>(c);
        std::vector<int> want(mesh.pathGridEntries.begin(), mesh.pathGridEntries.begin() + mesh.pathGridStart[cells.size()]);
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        int merged[LandCollisionMesh::pathCellsMergedCapacity];
        const int n = mesh.pathCellsMerged(cells.data(), static_cast<int>(cells.size()), merged);
        if (want.size() > static_cast<size_t>(LandCollisionMesh::pathCellsMergedCapacity))
            EXPECT_EQ(n, -1);
        else
            EXPECT_EQ(std::vector<int>(merged, merged + std::max(n, 0)), want);
    }
#endif
    // Far out the land has no query grid, and every body asks point by point.
    if (std::fabs(c.centre.x) < 1000.0f) {
        EXPECT_GT(grouped, 1000);
        EXPECT_GT(passedOver, 0) << "no face of a cell was ever passed over";
        EXPECT_GT(contacts, 200) << "too few contacts to show anything";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lands, ShortcutLandPath,
    ::testing::Values(LandCase{"generated_plain", generatedLand, {0, 0, 0}, true},
                      LandCase{"generated_hills", generatedLand, {-60, 1, 10}, true},
                      LandCase{"generated_slope", generatedLand, {50, -2, 0}, true},
                      LandCase{"awkward", awkwardLand, {0, 0, 0}, true},
                      LandCase{"far", farLand, {50005, 20, -29995}, true},
                      LandCase{"beyond_the_grid", fartherLand, {200005, -10, 8}, false}),
    [](const ::testing::TestParamInfo<LandCase>& info) { return std::string(info.param.name); });

// A flat field of 1 m quads whose two triangles differ in material (so a
// tie of depths between coplanar neighbours shows which face won), beside a
// rough field: the land of the land grid's test.
LandMeshData twoMaterialLand() {
    LandMeshData d;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
            const float x = -30.0f + static_cast<float>(i), z = -15.0f + static_cast<float>(j);
            const size_t first = d.triangles.size();
            addTriangle(d, {x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z});
            addTriangle(d, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z});
            d.triangles[first].material = 1;
        }
    TestRandom random(11);
    addField(d, Vec3(0, 0, -15), 20, random);
    d.materialEmissive = {{0, 0, 0}, {0, 0.5f, 0.75f}};
    return d;
}

// The lists of many small roots, each built in turn as the step builds them,
// and every answer for points near them, far off the land, at rest or on
// long paths: the land grid must give what a walk of the lists gives, in the
// lists' order, with the same winner of equal depths.
TEST(ShortcutLandPath, LandGridAnswersAsTheListWalks) {
    LandCollisionMesh mesh(twoMaterialLand());
    ASSERT_TRUE(mesh.accepted);
    ASSERT_GT(mesh.landGridColumns, 0);
    const auto boxHolds = [](const LandFace& face, const Vec3& q, float r) {
        return std::fabs(face.centroid.x - q.x) <= r + face.halfExtents[0] &&
               std::fabs(face.centroid.z - q.z) <= r + face.halfExtents[2] &&
               std::fabs(face.centroid.y - q.y) <= r + face.halfExtents[1];
    };
    TestRandom random(515);
    int contacts = 0, ties = 0, gathered = 0, offLand = 0;
#if defined(QV_LAND_FACE_LANES)
    int passedBy = 0;  // answers in lanes over the land grid's faces rather than the whole list
#endif
    for (int round = 0; round < 8; ++round) {
        // Roots anywhere over the land and past its edges.
        struct Root {
            Vec3 centre;
            float radius;
        };
        std::vector<Root> roots;
        // Small ones first, scattered, so that the lists of the big ones
        // that follow are far from face index order.
        for (int k = 0; k < 40; ++k)
            roots.push_back({Vec3(random.next(-45, 35), random.next(-1, 2), random.next(-30, 30)), random.next(0.3f, 3)});
        for (int k = 0; k < 3; ++k)
            roots.push_back({Vec3(random.next(-45, 35), random.next(-1, 2), random.next(-30, 30)), random.next(10, 40)});
        mesh.resetBroadList();
        for (const Root& r : roots) mesh.markFacesNear(r.centre, r.radius + 1.5f);
        mesh.resetFrameList();
        std::vector<uint8_t> inFrame(mesh.broadCount, 0);
        std::vector<int> wantFrame;
        for (const Root& r : roots) {
            mesh.markListedFacesNear(r.centre, r.radius + 1.0f);
            for (int k = 0; k < mesh.broadCount; ++k)
                if (!inFrame[k] && boxHolds(mesh.faces[mesh.broadList[k]], r.centre, r.radius + 1.0f)) {
                    inFrame[k] = 1;
                    wantFrame.push_back(mesh.broadList[k]);
                }
            ASSERT_EQ(std::vector<int>(mesh.frameList.begin(), mesh.frameList.begin() + mesh.frameCount), wantFrame)
                << "round " << round;
        }
        for (const Root& r : roots) {
            mesh.queryFacesNear(r.centre, r.radius);
            std::vector<int> want;
            for (int k = 0; k < mesh.frameCount; ++k)
                if (boxHolds(mesh.faces[mesh.frameList[k]], r.centre, r.radius)) want.push_back(mesh.frameList[k]);
            ASSERT_EQ(std::vector<int>(mesh.queryList.begin(), mesh.queryList.begin() + mesh.queryCount), want)
                << "round " << round;
            for (int trial = 0; trial < (r.radius > 5 ? 2000 : 100); ++trial) {
                Vec3 point = r.centre + Vec3(random.next(-1, 1), 0, random.next(-1, 1)) * (r.radius + 2.0f);
                if (r.radius > 5 && random.pick(2) == 0) point = Vec3(random.next(-30, 0), 0, random.next(-15, 15));
                point.y = random.next(-0.5f, 0.1f);
                // Now and then on a face's edge or diagonal, where coplanar
                // neighbours give equal depths.
                if (random.pick(3) == 0) {
                    point.x = std::round(point.x);
                    if (random.pick(2) == 0) point.z = std::round(point.z);
                }
                if (point.x < -30 || point.x > 20 || point.z < -15 || point.z > 15) ++offLand;
                Vec3 path;
                switch (random.pick(5)) {
                    case 0: path = Vec3(); break;
                    case 4: path = Vec3(0, random.next(-12, -0.5f), 0); break;  // a fall
                    case 1: path = Vec3(random.next(-0.3f, 0.3f), random.next(-0.5f, 0), random.next(-0.3f, 0.3f)); break;
                    case 2: path = Vec3(random.next(-2, 2), random.next(-12, 1), random.next(-2, 2)); break;
                    default: path = Vec3(random.next(-9, 9), random.next(-9, 9), random.next(-9, 9));
                }
                Vec3 normal(7, 7, 7);
                float friction = 7, grip = 7;
                const float depth = mesh.nearestPathContact(point, path, normal, friction, grip);
                const FullScan scan = fullScan(mesh, point, path);
                ASSERT_TRUE(sameFloat(depth, scan.depth)) << "round " << round << " trial " << trial;
                if (scan.face) {
                    ++contacts;
                    ASSERT_TRUE(sameVec(normal, scan.face->normal));
                    ASSERT_TRUE(sameFloat(friction, scan.face->frictionFactor)) << "round " << round << " trial " << trial;
                    ASSERT_TRUE(sameFloat(grip, scan.face->gripFactor));
                    // A tie that a walk in face index order would settle
                    // otherwise than the list's order.
                    for (int k = 0; k < mesh.queryCount; ++k) {
                        Vec3 n;
                        const LandFace& other = mesh.faces[mesh.queryList[k]];
                        if (&other < scan.face && mesh.pathFaceDepth(other, point, path, n) == scan.depth) {
                            ++ties;
                            break;
                        }
                    }
                } else {
                    ASSERT_TRUE(sameVec(normal, Vec3(7, 7, 7)) && friction == 7 && grip == 7);
                }
#if defined(QV_LAND_FACE_LANES)
                // In lanes over the whole list, beside points on the next
                // edges and diagonals, to the same face of equal depths.
                const float i = std::round(point.x), j = std::round(point.z);
                const Vec3 near[6] = {point, {i + 1.0f, point.y, j}, {i, point.y, j + 1.0f}, {i + 0.5f, point.y, j + 0.5f},
                                      {i - 1.0f, point.y, j}, {point.x, point.y, j}};
                const int nearCount = 1 + random.pick(6);
                const std::vector<int> ranks = wholeList(mesh);
                ASSERT_TRUE(lanesAnswerAsTheFullScan(mesh, ranks.data(), mesh.queryCount, near, nearCount, path))
                    << "round " << round << " trial " << trial;
                // And over the land grid's faces under all their paths' boxes.
                const LandPath landPath = landPathOf(path);
                PathBox box = pathBoxOf(near[0], landPath, pathReach(near[0], landPath));
                for (int k = 1; k < nearCount; ++k) {
                    const PathBox b = pathBoxOf(near[k], landPath, pathReach(near[k], landPath));
                    box.low = Vec3(std::min(box.low.x, b.low.x), std::min(box.low.y, b.low.y), std::min(box.low.z, b.low.z));
                    box.high = Vec3(std::max(box.high.x, b.high.x), std::max(box.high.y, b.high.y),
                                    std::max(box.high.z, b.high.z));
                }
                const int* boxRanks = nullptr;
                const int boxCount = mesh.pathBoxRanks(box, boxRanks);
                const std::vector<int> kept(boxRanks, boxRanks + boxCount);
                if (boxCount < mesh.queryCount) ++passedBy;
                ASSERT_TRUE(lanesAnswerAsTheFullScan(mesh, kept.data(), boxCount, near, nearCount, path))
                    << "round " << round << " trial " << trial;
#endif
                const float radius = random.pick(3) == 0 ? random.next(0.6f, 3) : random.next(0, 0.6f);
                want.clear();
                for (int k = 0; k < mesh.queryCount; ++k)
                    if (boxHolds(mesh.faces[mesh.queryList[k]], point, radius)) want.push_back(mesh.queryList[k]);
                ASSERT_EQ(mesh.gatherFacesNear(point, radius), static_cast<int>(want.size()));
                ASSERT_EQ(std::vector<int>(mesh.nearList.begin(), mesh.nearList.begin() + mesh.nearCount), want);
                gathered += mesh.nearCount;
            }
        }
    }
    EXPECT_GT(contacts, 5000);
    EXPECT_GT(ties, 50) << "too few ties between coplanar faces to show the order";
    EXPECT_GT(offLand, 5000);
    EXPECT_GT(gathered, 5000);
#if defined(QV_LAND_FACE_LANES)
    EXPECT_GT(passedBy, 5000) << "the land grid seldom served";
#endif
}

TEST(ShortcutLandPath, FacesThatMayNotBePassedOverAreFlagged) {
    LandCollisionMesh mesh(awkwardLand());
    ASSERT_TRUE(mesh.accepted);
    const int fieldFaces = 12 * 12 * 2;
    for (int i = 0; i < fieldFaces; ++i) EXPECT_EQ(mesh.faces[i].pathWithinBox, 1) << "field face " << i;
    EXPECT_EQ(mesh.faces[fieldFaces + 0].pathWithinBox, 0) << "back to back";
    EXPECT_EQ(mesh.faces[fieldFaces + 1].pathWithinBox, 0) << "back to back";
    EXPECT_EQ(mesh.faces[fieldFaces + 4].pathWithinBox, 0) << "sliver";
    EXPECT_EQ(mesh.faces[fieldFaces + 6].pathWithinBox, 0) << "tiny";

    LandCollisionMesh generated(generated_land::makeLand());
    for (const LandFace& face : generated.faces) ASSERT_EQ(face.pathWithinBox, 1);
}

}  // namespace

// A crafted land whose many big faces each span the whole field would put
// every one of them in every cell of a grid as fine as its small faces: the
// grid's cells widen instead, so it holds a few entries a face, and it still
// answers as the walk does (the test above covers the answers of such a
// grid's queries; here a point on the field finds its small face first).
TEST(ShortcutLandPath, FacesSpanningTheLandDoNotFillEveryCell) {
    LandMeshData d;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const float x = static_cast<float>(i), z = static_cast<float>(j);
            addTriangle(d, {x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z});
            addTriangle(d, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z});
        }
    // Thin slivers across the whole field, well below it.
    for (int k = 0; k < 400; ++k) {
        const float y = -5.0f - 0.01f * static_cast<float>(k);
        addTriangle(d, {0, y, 0}, {0, y, 100}, {100, y - 0.001f, 0});
    }
    LandCollisionMesh mesh(d);
    ASSERT_TRUE(mesh.accepted);
    ASSERT_GT(mesh.landGridColumns, 0);
    const size_t cells = static_cast<size_t>(mesh.landGridColumns) * static_cast<size_t>(mesh.landGridRows);
    EXPECT_LE(mesh.landGridFaces.size(),
              LandCollisionMesh::landGridEntriesPerFace * static_cast<size_t>(mesh.faceCount) + cells);
    // The small face under a point is still found through the wider cells.
    mesh.resetBroadList();
    mesh.markFacesNear(Vec3(50.3f, 0.5f, 50.2f), 2.0f);
    mesh.resetFrameList();
    mesh.markListedFacesNear(Vec3(50.3f, 0.5f, 50.2f), 1.5f);
    mesh.queryFacesNear(Vec3(50.3f, 0.5f, 50.2f), 1.0f);
    bool foundSmall = false;
    for (int k = 0; k < mesh.queryCount; ++k) foundSmall |= mesh.queryList[k] < 20000;
    EXPECT_TRUE(foundSmall);
}

// Through the world's own detection: a settled mat's panels, one with a
// point that is no number, their land contacts made as a step makes them
// (the model's query, then detection from the root) against each point's own
// nearestPathContact, bit for bit. The mat is wide enough for the query to
// have its grid, so some chips' points share a cell and some straddle two.
TEST(ShortcutLandPath, TheWorldsContactsAreEachPointsOwnWalk) {
    PhysicsWorld world(1.0f / 30.0f, substepSetting);
    physicsWorld = &world;
    world.createLand(generated_land::makeLand());
    generated_models::buildMat(world, 2);
    generated_models::putDown(world, generated_land::plainX + 3.0f, generated_land::plainZ - 2.0f);
    gameSrand(0);
    for (int frame = 0; frame < 40; ++frame) world.step(false);
    // Pressed a little into the land, so that most points touch it.
    Chip* root = world.chips[0];
    root->translateTree(Vec3(0.0f, -0.04f, 0.0f));
    world.resetTreePose(root, root);
    root->computeModelAggregates();
    constexpr int nanChip = 7;
    world.chips[nanChip]->contactPoints.points[2] = Vec3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    // Chips whose points spread over a few cells and over many (more than
    // the detection merges), and one with more points than a walk's lanes.
    // One chip flung (its paths reach past the grid's), one spread past the
    // query's grid.
    world.chips[14]->velocity = Vec3(4.0f, -30.0f, 2.0f);
    for (int k = 0; k < world.chips[15]->contactPoints.count; ++k) world.chips[15]->contactPoints.points[k] *= 40.0f;
    for (int i : {11, 12, 13}) {
        ChipPointSet& set = world.chips[i]->contactPoints;
        const float spread = i == 11 ? 4.0f : 9.0f;
        for (int k = 0; k < set.count; ++k) set.points[k] = set.points[k] * spread;
        if (i == 13)
            while (set.count < 21) {
                set.points[set.count] = set.points[set.count % 6] * (0.2f * static_cast<float>(set.count % 5));
                ++set.count;
            }
    }

    LandCollisionMesh& land = *world.land;
    for (int i = 0; i < world.chipCount; ++i) world.chips[i]->contactCount = 0;
    land.queryFacesNear(root->modelMeanPosition, root->modelRadius);
    ASSERT_GE(land.queryCount, LandCollisionMesh::pathGridMinFaces);
    root->detectCollisions(world.landBody);

    int contacts = 0, oneCell = 0, twoCells = 0, fewCells = 0, manyCells = 0, away = 0;
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& chip = *world.chips[i];
        if (chip.shape != ChipShape::panel) continue;
        const LandPath path = landPathOf(chip.velocity * world.substepTime * 20.0f);
        Vec3 points[maxChipPoints];
        const int count = std::min(chip.contactPoints.count, maxChipPoints);
        for (int k = 0; k < count; ++k) points[k] = transformPoint(chip.contactPoints.points[k], chip.worldMatrix);
        if (i != nanChip) {
            const auto [low, high, reach] = boxOfPoints(points, count, path);
            const int a = land.pathCellOf(low, reach), b = land.pathCellOf(high, reach);
            oneCell += a >= 0 && a == b;
            twoCells += a >= 0 && b >= 0 && a != b;
            std::vector<int> cells;
            for (int k = 0; k < count; ++k) cells.push_back(land.pathCellOf(points[k], pathReach(points[k], path)));
            away += static_cast<int>(std::count(cells.begin(), cells.end(), -1));
            std::sort(cells.begin(), cells.end());
            const auto distinct = std::unique(cells.begin(), cells.end()) - cells.begin();
            fewCells += distinct > 2 && distinct <= 4;
            manyCells += distinct > 4;
        }
        for (int k = 0; k < count; ++k) {
            Vec3 normal(7, 7, 7);
            float friction = 1.0f, grip = 1.0f;
            const float depth = land.nearestPathContact(points[k], path, normal, friction, grip);
            const Contact* found = nullptr;
            for (int e = 0; e < chip.contactCount; ++e)
                if (chip.contacts[e].pointIndex == k) found = &chip.contacts[e];
            ASSERT_EQ(found != nullptr, depth < 0.0f) << "chip " << i << " point " << k;
            if (!found) continue;
            ++contacts;
            EXPECT_TRUE(sameFloat(found->depth, depth)) << "chip " << i << " point " << k;
            EXPECT_TRUE(sameVec(found->normal, normal)) << "chip " << i << " point " << k;
            EXPECT_TRUE(sameVec(found->point, points[k]));
            EXPECT_TRUE(sameFloat(found->frictionFactor, friction) && sameFloat(found->gripFactor, grip));
        }
    }
    EXPECT_GT(contacts, 50);
    EXPECT_GT(oneCell, 0) << "no chip had its points in one cell";
    EXPECT_GT(twoCells, 0) << "no chip straddled two cells";
    EXPECT_GT(fewCells, 0) << "no chip spread over three or four cells";
    EXPECT_GT(manyCells, 0) << "no chip spread over more than four cells";
    EXPECT_GT(away, 6) << "too few points past the grid's reach";
    physicsWorld = nullptr;
}
