// Tests of the math types: one rotation convention across quaternions, the
// axis turns and the axis-angle turns; quaternion <-> matrix round trips
// through every branch; inverses; the fixed answers for degenerate input;
// and the plane, sphere and clipping helpers.

#include "physics/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// Each component is checked on its own, so a failure names the axis that is off; a tolerance of 0
// asks for exact equality.
void expectVecNear(const Vec3& got, const Vec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

void expectQuatNear(const Quat& got, const Quat& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

// The nine elements are compared in storage order, and the index goes into the failure message so
// a wrong element can be found in the layout.
void expectMat3Near(const Mat3& got, const Mat3& want, float tol) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

// This is the 4x4 twin of expectMat3Near; element 12 to 14 hold the translation and 3, 7, 11, 15
// the last column, as the convention tests show.
void expectMat4Near(const Mat4& got, const Mat4& want, float tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

// Half-angle form, unit only when the axis is unit. For example, axis (0, 0, 1) with a = pi/2
// gives (0, 0, sin(pi/4), cos(pi/4)), about (0, 0, 0.7071, 0.7071).
Quat axisAngle(const Vec3& axis, float a) {
    const float s = std::sin(a / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(a / 2)};
}

// v turned by q the quaternion way, q v q*, independent of any matrix code.
Vec3 rotateBySandwich(const Quat& q, const Vec3& v) {
    // Normalising first lets non-unit inputs such as (2, 1, -1, 3) serve as references, since the
    // matrix tests expect the same turn whatever the length.
    const Quat n = q.normalized();
    // For a unit quaternion the conjugate is the inverse, which is why the normalising step must
    // come first.
    const Quat conj(-n.x, -n.y, -n.z, n.w);
    // v enters as a pure quaternion with w = 0; the product's w is zero up to rounding and is
    // dropped.
    const Quat r = n * Quat(v.x, v.y, v.z, 0) * conj;
    return {r.x, r.y, r.z};
}

// An affine matrix with a turn, a non-uniform scale and a translation.
Mat4 sampleAffine() {
    // The axis (1, 2, 2) has length 3, so it becomes (1/3, 2/3, 2/3). Each builder multiplies on
    // the right, so a point is turned first, then scaled, then moved by (4, -5, 6).
    Mat4 m = Mat4::rotatedAboutAxis(Mat4(true), Vec3(1, 2, 2).normalized(), 0.7f);
    m = Mat4::scaled(m, Vec3(2, 0.5f, 3));
    return Mat4::translated(m, Vec3(4, -5, 6));
}

// Sixteen elements, row by row.
Mat4 mat4Of(std::initializer_list<float> e) {
    // The list must hold exactly sixteen values, filled into m[0] to m[15] in order.
    Mat4 m(false);
    int i = 0;
    for (float f : e) m.m[i++] = f;
    return m;
}

// ---------------------------------------------------------------------------
// Quaternion <-> matrix

struct RoundTripCase {
    // The label is shown through SCOPED_TRACE, so a failure names its case.
    const char* name;
    Quat q;
    int branch;  // 3 the trace branch, else the axis whose diagonal is largest
};

// For each case the test first proves the case reaches the conversion branch it names, then checks
// the round trip quaternion -> matrix -> quaternion -> matrix and the 3x3 form.
TEST(Math3dQuatMatrix, RoundTripThroughEveryBranch) {
    // Two ties on the diagonal pin the tie rule. For example, (1, -1, 0, 0) normalises to (0.707,
    // -0.707, 0, 0), which gives m00 = m11 = 0 and m22 = -1.
    const RoundTripCase cases[] = {
        {"identity", Quat(0, 0, 0, 1), 3},
        {"small turn, trace >= 0", axisAngle(Vec3(0.6f, 0, 0.8f), 0.5f), 3},
        {"x largest", Quat(0.9f, 0.3f, -0.2f, 0.25f), 0},
        {"y largest", Quat(0.2f, -0.9f, 0.3f, 0.2f), 1},
        {"z largest", Quat(-0.3f, 0.2f, 0.9f, 0.1f), 2},
        {"x largest with negative x", Quat(-0.9f, 0.3f, -0.2f, 0.25f), 0},
        {"non-unit, trace >= 0", Quat(1.0f, 2.0f, 0.5f, 6.0f), 3},
        {"non-unit, z largest", Quat(0.5f, -1.0f, 4.0f, 0.7f), 2},
        {"negative w", Quat(0.1f, -0.2f, 0.3f, -0.9f), 3},
        {"negative w, y largest", Quat(0.3f, 0.9f, 0.1f, -0.2f), 1},
        // Exact ties on the diagonal keep the earlier axis, which decides the
    // sign of the result (e.g. m00 = m11 = 0: x comes out positive).
        {"x and y tie", Quat(1, -1, 0, 0), 0},
        {"x and z tie", Quat(1, 0, -1, 0), 0},
        {"y and z tie", Quat(0, 1, -1, 0), 1},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat4 m = Quat::toMat4(c.q);
        // Elements 0, 5 and 10 are the diagonal of the upper-left 3x3 block.
        const float d[3] = {m.m[0], m.m[5], m.m[10]};
        // The trace decides the branch: at least 0 takes the w branch; below 0 the largest
        // diagonal element picks x, y or z.
        const float trace = d[0] + d[1] + d[2];
        // Make sure the case really exercises the branch it is named after.
        if (c.branch == 3) {
            ASSERT_GE(trace, 0.0f);
        } else {
            ASSERT_LT(trace, 0.0f);
            // Axes before the branch must be strictly smaller and later ones may equal it, which
            // mirrors the rule that a tie keeps the earlier axis.
            for (int k = 0; k < 3; ++k) {
                if (k < c.branch) {
                    ASSERT_LT(d[k], d[c.branch]);
                }
                if (k > c.branch) {
                    ASSERT_LE(d[k], d[c.branch]);
                }
            }
        }
        // A rotation matrix: zero translation, last column (0, 0, 0, 1).
        EXPECT_EQ(m.m[3], 0.0f);
        // Elements 3, 7 and 11 form the last column above the corner, and 12 to 14 hold the
        // translation; a quaternion matrix must leave all of them zero and put 1 at element 15.
        EXPECT_EQ(m.m[7], 0.0f);
        EXPECT_EQ(m.m[11], 0.0f);
        EXPECT_EQ(m.m[12], 0.0f);
        EXPECT_EQ(m.m[13], 0.0f);
        EXPECT_EQ(m.m[14], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);

        // The unit quaternion comes back with the sign that makes the
        // branch's own component positive.
        Quat want = c.q.normalized();
        // The pivot is the component the branch divides by; toQuat returns it positive.
        const float pivot = c.branch == 0 ? want.x : c.branch == 1 ? want.y : c.branch == 2 ? want.z : want.w;
        // q and -q give the same matrix, so only this sign rule fixes the answer. For example, the
        // "negative w" case has w = -0.9, so the expected quaternion is flipped to positive w.
        if (pivot < 0) want = -want;
        const Quat back = Mat4::toQuat(m);
        expectQuatNear(back, want, 2e-6f);
        // Going back to a matrix must reproduce m, so the sign choice never changes the turn.
        expectMat4Near(Quat::toMat4(back), m, 2e-6f);
        // Tolerance 0 asks the 3x3 form to equal the upper-left block of the 4x4 form exactly.
        expectMat3Near(Quat::toMat3(c.q), Mat3::fromMat4(m), 0.0f);
    }
}

TEST(Math3dQuatMatrix, ToQuatIgnoresTranslation) {
    // A 2.5 rad turn about y has trace 1 + 2 cos 2.5, about -0.60, so toQuat takes the y branch.
    // Its pivot sin 1.25 is positive, so q comes back unflipped.
    const Quat q = axisAngle(Vec3(0, 1, 0), 2.5f);
    const Mat4 m = Mat4::translated(Quat::toMat4(q), Vec3(10, 20, 30));
    // The translation sits only in elements 12 to 14, outside the 3x3 block the conversion reads.
    expectQuatNear(m.toQuat(), q, 2e-6f);
}

TEST(Math3dQuatMatrix, MatrixTurnsLikeTheQuaternionSandwich) {
    // The cases are a quarter turn, a near-unit quaternion and a non-unit one; the last one checks
    // that the matrix forms scale out the length.
    const Quat qs[] = {axisAngle(Vec3(0, 0, 1), kPi / 2), Quat(0.3f, -0.5f, 0.2f, 0.8f), Quat(2, 1, -1, 3)};
    const Vec3 v(1.5f, -2.0f, 0.5f);
    for (const Quat& q : qs) {
        expectVecNear(transformVector(v, Quat::toMat3(q)), rotateBySandwich(q, v), 1e-5f);
        // The 4x4 form of a quaternion has no translation, so transformPoint must give the same
        // result as a pure turn.
        expectVecNear(transformPoint(v, Quat::toMat4(q)), rotateBySandwich(q, v), 1e-5f);
    }
}

TEST(Math3dQuatMatrix, HamiltonProductComposesRightFactorFirst) {
    // i * j = k, j * i = -k.
    expectQuatNear(Quat(1, 0, 0, 0) * Quat(0, 1, 0, 0), Quat(0, 0, 1, 0), 0.0f);
    expectQuatNear(Quat(0, 1, 0, 0) * Quat(1, 0, 0, 0), Quat(0, 0, -1, 0), 0.0f);
    // (a (x) b) turns by b first; in row-vector matrices that is M(b) * M(a).
    const Quat a = axisAngle(Vec3(1, 0, 0), 0.9f);
    const Quat b = axisAngle(Vec3(0, 0.6f, 0.8f), -1.3f);
    // Right factor first for quaternions and left factor first for row-vector matrices are the
    // same order written two ways.
    expectMat4Near(Quat::toMat4(a * b), Quat::toMat4(b) * Quat::toMat4(a), 1e-6f);
}

TEST(Math3dQuatMatrix, SlerpFollowsTheShorterArc) {
    const Quat q0(0, 0, 0, 1);
    const Quat q1 = axisAngle(Vec3(0, 0, 1), kPi / 2);
    // Halfway between no turn and a quarter turn about z is an eighth turn.
    expectQuatNear(Quat::slerp(q0, q1, 0.5f), axisAngle(Vec3(0, 0, 1), kPi / 4), 1e-6f);
    // The two endpoints pin t = 0 to q0 and t = 1 to q1.
    expectQuatNear(Quat::slerp(q0, q1, 0.0f), q0, 1e-6f);
    expectQuatNear(Quat::slerp(q0, q1, 1.0f), q1, 1e-6f);

    // With c < 0 the far end is flipped: the path ends at -q1 (the same
    // turn) and its direction halfway is that of q0 - q1. The length is not
    // renormalised, which the matrix conversion absorbs.
    const Quat far = -axisAngle(Vec3(0, 1, 0), 1.0f);
    // far = -(0, sin 0.5, 0, cos 0.5), so its dot with the identity is -cos 0.5, about -0.878,
    // which makes sure the flip branch runs.
    ASSERT_LT(dot(q0, far), 0.0f);
    const Quat mid = Quat::slerp(q0, far, 0.5f);
    // q0 - far equals q0 + axisAngle(y, 1); after normalising it is the half turn's direction.
    const Quat halfway(q0.x - far.x, q0.y - far.y, q0.z - far.z, q0.w - far.w);
    expectQuatNear(mid.normalized(), halfway.normalized(), 1e-6f);
    // Half of the 1 rad turn is 0.5 rad about y; the matrix ignores the length of mid.
    expectMat4Near(Quat::toMat4(mid), Quat::toMat4(axisAngle(Vec3(0, 1, 0), 0.5f)), 1e-6f);
}

// ---------------------------------------------------------------------------
// One rotation convention everywhere

TEST(Math3dConvention, AxisTurnsMatchQuaternionAndAxisAngleForms) {
    const Vec3 axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    // The angles include a negative turn, an exact quarter turn and 2.9 rad near a half turn, so
    // the signs of sine and cosine differ across the set.
    const float angles[] = {0.3f, -1.2f, kPi / 2, 2.9f};
    // The base must be a real turn: with the identity as base, base * turn equals turn * base, and
    // the multiplication order would go unchecked.
    const Mat3 base3 = Mat3::rotatedAboutAxis(Mat3(), Vec3(0, 0.6f, 0.8f), 0.4f);
    const Mat4 base4 = Mat4::fromMat3(base3);
    for (int k = 0; k < 3; ++k) {
        for (float a : angles) {
            SCOPED_TRACE("axis " + std::to_string(k) + " angle " + std::to_string(a));
            const Mat3 byAxis3 = k == 0 ? Mat3::rotatedX(Mat3(), a) : k == 1 ? Mat3::rotatedY(Mat3(), a)
                                                                             : Mat3::rotatedZ(Mat3(), a);
            const Mat4 byAxis4 = k == 0 ? Mat4::rotatedX(Mat4(), a) : k == 1 ? Mat4::rotatedY(Mat4(), a)
                                                                             : Mat4::rotatedZ(Mat4(), a);
            const Quat q = axisAngle(axes[k], a);
            // All four ways to build the same axis turn must agree to 1e-6.
            expectMat3Near(byAxis3, Quat::toMat3(q), 1e-6f);
            expectMat3Near(byAxis3, Mat3::rotatedAboutAxis(Mat3(), axes[k], a), 1e-6f);
            expectMat4Near(byAxis4, Quat::toMat4(q), 1e-6f);
            expectMat4Near(byAxis4, Mat4::rotatedAboutAxis(Mat4(), axes[k], a), 1e-6f);
            // Widening the 3x3 axis turn must give the 4x4 one bit for bit.
            expectMat4Near(byAxis4, Mat4::fromMat3(byAxis3), 0.0f);

            // Turning an existing matrix multiplies the turn on the right.
            const Mat3 turned3 = k == 0 ? Mat3::rotatedX(base3, a) : k == 1 ? Mat3::rotatedY(base3, a)
                                                                            : Mat3::rotatedZ(base3, a);
            const Mat4 turned4 = k == 0 ? Mat4::rotatedX(base4, a) : k == 1 ? Mat4::rotatedY(base4, a)
                                                                            : Mat4::rotatedZ(base4, a);
            // rotatedX, rotatedY and rotatedZ on a base give base times the bare turn, never turn
            // times base.
            expectMat3Near(turned3, base3 * byAxis3, 1e-6f);
            expectMat4Near(turned4, base4 * byAxis4, 1e-6f);
            expectMat3Near(Mat3::rotatedAboutAxis(base3, axes[k], a), base3 * byAxis3, 1e-6f);
            expectMat4Near(Mat4::rotatedAboutAxis(base4, axes[k], a), base4 * byAxis4, 1e-6f);
        }
    }
}

TEST(Math3dConvention, PositiveTurnsAreRightHanded) {
    // A quarter turn about z takes x to y, about x takes y to z, about y
    // takes z to x; the rows of R are the turned body axes.
    const float q = kPi / 2;
    // A row vector times R gives the turned vector. For example, x = (1, 0, 0) under a quarter
    // turn about z lands on y.
    expectVecNear(transformVector(Vec3(1, 0, 0), Mat3::rotatedZ(Mat3(), q)), Vec3(0, 1, 0), 1e-6f);
    expectVecNear(transformVector(Vec3(0, 1, 0), Mat3::rotatedX(Mat3(), q)), Vec3(0, 0, 1), 1e-6f);
    expectVecNear(transformVector(Vec3(0, 0, 1), Mat3::rotatedY(Mat3(), q)), Vec3(1, 0, 0), 1e-6f);
    const Mat4 r = Mat4::rotatedZ(Mat4(), q);
    // A row vector (1, 0, 0) picks out row 0 of r, elements 0 to 2, exactly.
    expectVecNear(transformVector(Vec3(1, 0, 0), r), Vec3(r.m[0], r.m[1], r.m[2]), 0.0f);
}

TEST(Math3dConvention, ProductAppliesLeftFactorFirst) {
    // The quarter turn about y maps (x, y, z) to (z, y, -x), which gives the numbers in the traces
    // below.
    const Mat4 turn = Mat4::rotatedY(Mat4(), kPi / 2);
    const Mat4 move = Mat4::translated(Mat4(), Vec3(5, 0, 0));
    const Vec3 p(1, 2, 3);
    // Turn, then move: (1, 2, 3) -> (3, 2, -1) -> (8, 2, -1).
    expectVecNear(transformPoint(p, turn * move), Vec3(8, 2, -1), 1e-5f);
    // Move, then turn: (6, 2, 3) -> (3, 2, -6).
    expectVecNear(transformPoint(p, move * turn), Vec3(3, 2, -6), 1e-5f);
    const Mat4 a = sampleAffine();
    // The order also holds for a general affine matrix; the tolerance 1e-4 allows for its scale of
    // up to 3 and its translation.
    expectVecNear(transformPoint(p, a * turn), transformPoint(transformPoint(p, a), turn), 1e-4f);
    // The body-axis builder: identity * rotX * rotY * rotZ turns about x first.
    const Mat3 euler = Mat3::rotatedZ(Mat3::rotatedY(Mat3::rotatedX(Mat3(), 0.3f), 0.5f), 0.7f);
    const Vec3 v(0.2f, 1.0f, -0.4f);
    const Vec3 stepwise = transformVector(
        transformVector(transformVector(v, Mat3::rotatedX(Mat3(), 0.3f)), Mat3::rotatedY(Mat3(), 0.5f)),
        Mat3::rotatedZ(Mat3(), 0.7f));
    // Each builder adds its turn on the right, so the first call, rotatedX, is the first turn
    // applied.
    expectVecNear(transformVector(v, euler), stepwise, 1e-6f);
}

TEST(Math3dConvention, TranslationLivesInElements12To14) {
    // The translation goes into the bottom row, elements 12 to 14, because points are row vectors.
    const Mat4 t = Mat4::translated(Mat4(true), Vec3(7, -8, 9));
    EXPECT_EQ(t.m[12], 7.0f);
    EXPECT_EQ(t.m[13], -8.0f);
    EXPECT_EQ(t.m[14], 9.0f);
    // Translation leaves the last column above the corner at zero.
    for (int i : {3, 7, 11}) EXPECT_EQ(t.m[i], 0.0f);
    // A body's draw matrix is orientation * T(position).
    const Mat4 r = Mat4::rotatedAboutAxis(Mat4(), Vec3(0, 0.8f, 0.6f), 1.1f);
    const Mat4 draw = Mat4::translated(r, Vec3(1, 2, 3));
    const Vec3 local(0.5f, -1.0f, 2.0f);
    // Turning first and moving second: the local point is turned by r and then shifted by the
    // position.
    expectVecNear(transformPoint(local, draw), transformVector(local, r) + Vec3(1, 2, 3), 1e-6f);
    // transformVector ignores the translation, transformPoint does not.
    expectVecNear(transformVector(local, draw), transformVector(local, r), 0.0f);
    // Scaling on the right scales the result's axes.
    expectVecNear(transformPoint(local, Mat4::scaled(draw, Vec3(2, 3, 4))),
                  Vec3::mulComponents(transformPoint(local, draw), Vec3(2, 3, 4)), 1e-6f);
}

TEST(Math3dConvention, WidenNarrowAndTranspose) {
    const Mat3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Mat4 w = Mat4::fromMat3(a);
    // Each 3-element row goes into the first three places of a 4-element row; the new column is
    // zero and the corner is 1.
    const float want[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w.m[i], want[i]) << i;
    expectMat4Near(Mat4::fromMat3(1, 2, 3, 4, 5, 6, 7, 8, 9), w, 0.0f);
    const Mat4 s = sampleAffine();
    // Narrowing reads back elements 0-2, 4-6 and 8-10 and drops the translation and last column.
    expectMat3Near(Mat3::fromMat4(s), Mat3(s.m[0], s.m[1], s.m[2], s.m[4], s.m[5], s.m[6], s.m[8], s.m[9], s.m[10]),
                   0.0f);

    Mat4 m = sampleAffine();
    Mat4 t(false);
    m.transposeTo(t);
    // t(r, c) must equal m(c, r) for all sixteen pairs.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), m(c, r));
    // Transposing through the temporary is safe in place.
    const Mat4 before = m;
    m = Mat4::transposed(m);
    expectMat4Near(m, t, 0.0f);
    expectMat4Near(Mat4::transposed(m), before, 0.0f);

    Mat4 copy(false);
    // copyFrom takes a whole matrix here and a raw 9-float array for the 3x3 one, so both
    // overloads are covered.
    copy.copyFrom(before);
    expectMat4Near(copy, before, 0.0f);
    Mat3 copy3;
    copy3.copyFrom(a.m);
    expectMat3Near(copy3, a, 0.0f);
}

// Translating and scaling on the right are the 4x4 products with T(v) and
// S(v) to the bit, zero signs included: the draw matrix of every body comes
// from translated, and a turned body's orientation carries -0 elements that
// the product's zero terms turn into +0.
TEST(Math3dConvention, TranslatedAndScaledAreTheProductsToTheBit) {
    // Equal to the bit; two NaNs count as equal (their payload follows the
    // compiler's operand order, which no source form fixes).
    auto same = [](float a, float b) {
        // Both floats are compared as raw bits through memcpy, so +0 and -0 count as different,
        // which == would not catch.
        uint32_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y || (std::isnan(a) && std::isnan(b));
    };
    // Infinite inputs make some product terms 0 * inf = NaN, which is why the comparison accepts
    // two NaNs as equal.
    const float inf = INFINITY;
    std::vector<Mat4> matrices;
    // Components of -0 produce -0 matrix elements, the case named in the comment above this test.
    const Quat turns[] = {{-0.0f, 0, 0.6f, 0.8f}, {0, -0.0f, 0, 1}, {-0.0f, -0.0f, -0.0f, 1},
                          {0.5f, -0.5f, 0.5f, -0.5f}, {0.1f, -0.3f, 0.9f, 0.2f}};
    for (const Quat& q : turns) matrices.push_back(q.toMat4());
    matrices.push_back(sampleAffine());
    // The last column holds -0, 0.5, -0 and 2, so the matrix is not affine; translated and scaled
    // must treat the general case like the full product.
    Mat4 odd = mat4Of({-0.0f, 2, -0.0f, -0.0f, 1, inf, 0, 0.5f, -3, 0, -0.0f, -0.0f, 4, -0.0f, 5, 2});
    matrices.push_back(odd);
    // The moves include -0 parts, an all -0 move and an infinite y.
    const Vec3 moves[] = {{-1, -2, -3}, {1, 2, 3}, {0, -0.0f, 5}, {-0.0f, -0.0f, -0.0f}, {2, inf, -1}};
    for (size_t k = 0; k < matrices.size(); ++k) {
        const Mat4& m = matrices[k];
        for (const Vec3& v : moves) {
            SCOPED_TRACE("matrix " + std::to_string(k) + " v " + std::to_string(v.x) + " " +
                         std::to_string(v.y) + " " + std::to_string(v.z));
            // T and S are built by hand from the identity, so the reference does not rely on the
            // builders under test.
            Mat4 t(true), s(true);
            t.m[12] = v.x, t.m[13] = v.y, t.m[14] = v.z;
            s.m[0] = v.x, s.m[5] = v.y, s.m[10] = v.z;
            const Mat4 byT = Mat4::translated(m, v), wantT = m * t;
            const Mat4 byS = Mat4::scaled(m, v), wantS = m * s;
            for (int i = 0; i < 16; ++i) {
                EXPECT_TRUE(same(byT.m[i], wantT.m[i])) << "translated element " << i << ": " << byT.m[i];
                EXPECT_TRUE(same(byS.m[i], wantS.m[i])) << "scaled element " << i << ": " << byS.m[i];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Inverses

TEST(Math3dInverse, Mat3TimesInverseIsIdentity) {
    // The cases are diagonal, symmetric, zero-diagonal and a pure turn. The zero-diagonal one
    // needs the full cofactor form, since dividing by diagonal entries would fail.
    const Mat3 cases[] = {
        Mat3(2, 0, 0, 0, 3, 0, 0, 0, 0.25f),                 // a box's inertia
        Mat3(4, 1, 0.5f, 1, 3, -0.2f, 0.5f, -0.2f, 2),       // symmetric, off-diagonal terms
        Mat3(0, 2, 1, 1, 0, 3, 2, 1, 0),                     // zero diagonal
        Mat3::rotatedAboutAxis(Mat3(), Vec3(0.6f, 0, 0.8f), 2.0f),
    };
    for (const Mat3& a : cases) {
        const Mat3 inv = Mat3::inverse(a);
        // Both product orders are checked, since each one could hide a transposed cofactor.
        expectMat3Near(a * inv, Mat3(), 2e-6f);
        expectMat3Near(inv * a, Mat3(), 2e-6f);
    }
    // The inverse of a turn is its transpose.
    expectMat3Near(Mat3::inverse(cases[3]), Mat3::transposed(cases[3]), 1e-6f);
}

TEST(Math3dInverse, Mat4TimesInverseIsIdentity) {
    Mat4 projective(false);
    // The last column (0.5, 0, 1, 2) is not (0, 0, 0, 1), so the full 4x4 inverse runs and no
    // affine shortcut can pass.
    const float p[16] = {1, 2, 0, 0.5f, 0, 1, 3, 0, 2, 0, 1, 1, 0.5f, 1, 0, 2};
    projective.copyFrom(p);
    const Mat4 cases[] = {sampleAffine(), projective, Mat4::translated(Mat4(), Vec3(-3, 4, 5)), Mat4(true)};
    for (const Mat4& a : cases) {
        const Mat4 inv = Mat4::inverse(a);
        expectMat4Near(a * inv, Mat4(), 1e-5f);
        expectMat4Near(inv * a, Mat4(), 1e-5f);
    }
    // Undoing a draw matrix brings a world point back to the body.
    const Vec3 local(1, -2, 3);
    // The point goes out through the draw matrix and back through its inverse.
    expectVecNear(transformPoint(transformPoint(local, sampleAffine()), Mat4::inverse(sampleAffine())), local,
                  1e-5f);
}

TEST(Math3dInverse, WorldInertiaFromBodyInverseInertia) {
    // World inverse inertia = R^T * Ib^-1 * R, narrowed to 3x3; its inverse is
    // the world inertia R^T * Ib * R.
    const Mat3 body(2, 0, 0, 0, 5, 0, 0, 0, 9);
    const Mat4 r = Mat4::rotatedAboutAxis(Mat4(), Vec3(2, -1, 2).normalized(), 0.8f);
    // transposed(r) * X * r is built in 4x4 and narrowed. The widened inverse's last column is (0,
    // 0, 0, 1), so the upper-left block is the 3x3 product.
    const Mat3 worldInv = Mat3::fromMat4(Mat4::transposed(r) * Mat4::fromMat3(Mat3::inverse(body)) * r);
    const Mat3 worldInertia = Mat3::fromMat4(Mat4::transposed(r) * Mat4::fromMat3(body) * r);
    expectMat3Near(Mat3::inverse(worldInv), worldInertia, 2e-5f);
    // A world torque about a body axis gives spin about the same axis.
    const Vec3 axis = transformVector(Vec3(0, 1, 0), r);
    // The body's y axis has inertia 5, so its inverse scales that axis by 1/5 = 0.2.
    expectVecNear(transformVector(axis, worldInv), axis * 0.2f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Degenerate input: each rule gives its fixed answer

struct Values {
    // All value kinds are flattened into one float list, so one table can hold scalars, vectors,
    // quaternions and matrices.
    std::vector<float> v;
    // The constructors are not explicit, so a case can write a float, Vec3, Quat or Mat4 directly.
    Values(float f) : v{f} {}
    Values(const Vec3& a) : v{a.x, a.y, a.z} {}
    Values(const Quat& q) : v{q.x, q.y, q.z, q.w} {}
    Values(const Mat4& m) : v(m.m, m.m + 16) {}
};

struct DegenerateCase {
    const char* rule;
    Values got;
    Values want;
    // A tol of 0 demands exact equality. Infinite expected values ignore tol.
    float tol;
};

TEST(Math3dDegenerate, FixedAnswersTable) {
    const Vec3 zero;
    const Vec3 up(0, 1, 0);
    const Mat4 affine = sampleAffine();
    // The expected point is worked out by hand as the row vector (1, 2, 3, 1) times the matrix,
    // with no division, and the case asks for exact equality.
    const Vec3 affineRaw(1 * affine.m[0] + 2 * affine.m[4] + 3 * affine.m[8] + affine.m[12],
                         1 * affine.m[1] + 2 * affine.m[5] + 3 * affine.m[9] + affine.m[13],
                         1 * affine.m[2] + 2 * affine.m[6] + 3 * affine.m[10] + affine.m[14]);
    // For a point with z = 0 this gives W = 0, and the case expects x, y, z back undivided.
    const Mat4 flat = mat4Of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});  // W = z
    // W is 2 for any point, so (2, 4, 6) maps to (1, 2, 3).
    const Mat4 halving = mat4Of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    const Quat turn = axisAngle(Vec3(0, 1, 0), 0.8f);
    const Quat other = axisAngle(Vec3(1, 0, 0), 0.3f);
    const Quat far(0.6f, 0, 0, -0.8f);  // dot with the identity is -0.8

    // Each row pairs a call with its fixed answer. For example, 10000 in the parallel cases is 1 /
    // 0.0001, and raySphereDistance in front gives 8, which is 10 to the centre minus radius 2.
    const DegenerateCase cases[] = {
        {"normalized keeps a vector of length <= 0.0001", Vec3(0.00005f, 0, 0).normalized(),
         Vec3(0.00005f, 0, 0), 0},
        {"normalized at exactly 0.0001 keeps it", Vec3(0.0001f, 0, 0).normalized(), Vec3(0.0001f, 0, 0), 0},
        {"normalized scales a longer one", Vec3::normalized(Vec3(0, 3, 4)), Vec3(0, 0.6f, 0.8f), 1e-7f},
        {"normalizedOrHuge of zero", Vec3::normalizedOrHuge(zero), Vec3(1e20f, 1e20f, 1e20f), 0},
        {"normalizedOrHuge of a tiny vector", Vec3(0, 1e-6f, 0).normalizedOrHuge(), up, 1e-7f},
        {"v / 0 is infinite", (Vec3(1, -1, 0) / 0.0f).x, INFINITY, 0},
        {"removeAxisComponent with a zero axis", Vec3::removeAxisComponent(Vec3(1, 2, 3), zero), Vec3(1, 2, 3),
         0},
        {"removeAxisComponent of a perpendicular vector", Vec3::removeAxisComponent(Vec3(1, 0, 3), up),
         Vec3(1, 0, 3), 0},
        {"removeAxisComponent normalises the axis", Vec3::removeAxisComponent(Vec3(1, 2, 3), Vec3(0, 2, 0)),
         Vec3(1, 0, 3), 1e-6f},
        {"Quat::normalized of zero", Quat::normalized(Quat(0, 0, 0, 0)), Quat(0, 0, 0, 0), 0},
        {"toMat4 of the zero quaternion", Quat::toMat4(Quat(0, 0, 0, 0)), Mat4(true), 0},
        {"toMat4 of (0, 0, 0, 2)", Quat::toMat4(Quat(0, 0, 0, 2)), Mat4(true), 0},
        {"toQuat of the identity", Mat4::toQuat(Mat4(true)), Quat(0, 0, 0, 1), 0},
        {"toQuat of a half turn about y", Mat4::toQuat(Mat4::fromMat3(-1, 0, 0, 0, 1, 0, 0, 0, -1)),
         Quat(0, 1, 0, 0), 0},
        {"slerp of equal quaternions", Quat::slerp(turn, turn, 0.4f), turn, 0},
        {"slerp at t = 1 with c < 0 gives -q1", Quat::slerp(Quat(0, 0, 0, 1), far, 1.0f), -far, 1e-6f},
        {"slerp at t = 0", Quat::slerp(turn, other, 0.0f), turn, 1e-6f},
        {"slerp with |c| > 1 keeps q0", Quat::slerp(Quat(0, 0, 0, 2), Quat(0, 0, 0, 1), 0.5f), Quat(0, 0, 0, 2),
         0},
        {"slerp with c < -1 keeps q0", Quat::slerp(Quat(0, 0, 0, 1), Quat(0, 0, 0, -1.5f), 0.3f),
         Quat(0, 0, 0, 1), 0},
        {"transformPoint through an affine matrix", transformPoint(Vec3(1, 2, 3), affine), affineRaw, 0},
        {"transformPoint with W = 0 does not divide", transformPoint(Vec3(1, 2, 0), flat), Vec3(1, 2, 0), 0},
        {"transformPoint divides by W", transformPoint(Vec3(2, 4, 6), halving), Vec3(1, 2, 3), 0},
        {"raySphereDistance in front", raySphereDistance(Vec3(0, 0, 10), 2, zero, Vec3(0, 0, 1)), 8.0f, 1e-6f},
        {"raySphereDistance from inside gives the exit", raySphereDistance(zero, 2, Vec3(0, 0, 1), Vec3(0, 0, 1)),
         1.0f, 1e-6f},
        {"raySphereDistance pointing away", raySphereDistance(Vec3(0, 0, 10), 2, zero, Vec3(0, 0, -1)), -1.0f, 0},
        {"raySphereDistance missing", raySphereDistance(Vec3(0, 5, 10), 2, zero, Vec3(0, 0, 1)), -1.0f, 0},
        {"angleBetween opposite vectors", angleBetween(Vec3(1, 0, 0), Vec3(-1, 0, 0)), kPi, 1e-6f},
        {"angleBetween with a zero vector", angleBetween(zero, Vec3(1, 2, 3)), 0.0f, 0},
        {"angleBetween ignores lengths", angleBetween(Vec3(3, 0, 0), Vec3(0, 0, 0.5f)), kPi / 2, 1e-6f},
        {"angleBetweenUnit with c > 1", angleBetweenUnit(Vec3(1.0001f, 0, 0), Vec3(1.0001f, 0, 0)), 0.0f, 0},
        {"angleBetweenUnit with c < -1", angleBetweenUnit(Vec3(1.0001f, 0, 0), Vec3(-1.0001f, 0, 0)), kPi, 0},
        {"signedAngleAbout x to z about y", signedAngleAbout(Vec3(1, 0, 0), Vec3(0, 0, 1), up), -kPi / 2, 1e-6f},
        {"signedAngleAbout z to x about y", signedAngleAbout(Vec3(0, 0, 1), Vec3(1, 0, 0), up), kPi / 2, 1e-6f},
        {"signedAngleAbout of opposite vectors is negative", signedAngleAbout(Vec3(0, 0, 1), Vec3(0, 0, -1), up),
         -kPi, 1e-6f},
        {"signedAngleAbout with a zero vector", signedAngleAbout(Vec3(1, 0, 0), zero, up), 0.0f, 0},
        {"rayPlaneParameter parallel uses 0.0001",
         rayPlaneParameter(zero, up, Vec3(0, 1, 0), Vec3(1, 0, 0)), 10000.0f, 1e-2f},
        {"rayPlaneParameter", rayPlaneParameter(Vec3(0, 5, 0), up, Vec3(3, 1, 3), Vec3(0, -2, 0)), 2.0f, 0},
        {"rayPlaneIntersection parallel uses 0.0001",
         rayPlaneIntersection(zero, up, Vec3(0, 1, 0), Vec3(1, 0, 0)), Vec3(10000, 0, 0), 1e-2f},
        {"rayPlaneIntersection", rayPlaneIntersection(Vec3(2, 5, 1), up, Vec3(7, 1, 7), Vec3(0, 3, 0)),
         Vec3(2, 1, 1), 1e-6f},
        {"projectOntoPlane parallel uses 0.0001",
         projectOntoPlane(Vec3(0, 1, 0), up, 0.0f, Vec3(1, 0, 0)), Vec3(-10000, 1, 0), 1e-2f},
        {"projectOntoPlane along a non-unit normal",
         projectOntoPlane(Vec3(3, 5, 7), Vec3(0, 2, 0), 2.0f, Vec3(0, 2, 0)), Vec3(3, 1, 7), 0},
        {"closestPointOnLine of a zero-length line is A",
         closestPointOnLine(Vec3(1, 2, 3), Vec3(4, 4, 4), Vec3(4, 4, 4)), Vec3(4, 4, 4), 0},
        {"closestPointOnLine is not clamped", closestPointOnLine(Vec3(5, 1, 0), zero, Vec3(2, 0, 0)),
         Vec3(5, 0, 0), 1e-6f},
        {"pointSegmentDistance of a zero-length segment",
         pointSegmentDistance(Vec3(3, 4, 0), zero, zero), 5.0f, 0},
        {"pointSegmentDistance clamps past B", pointSegmentDistance(Vec3(5, 4, 0), zero, Vec3(2, 0, 0)), 5.0f,
         1e-6f},
        {"pointSegmentDistance clamps before A", pointSegmentDistance(Vec3(-3, 4, 0), zero, Vec3(2, 0, 0)), 5.0f,
         1e-6f},
        {"pointSegmentDistance inside", pointSegmentDistance(Vec3(1, 4, 0), zero, Vec3(2, 0, 0)), 4.0f, 1e-6f},
        {"planeDistance with a non-unit normal", planeDistance(Vec3(0, 5, 0), Vec3(0, 2, 0), 2.0f), 4.0f, 0},
        {"planeDistance below the plane", planeDistance(Vec3(0, -1, 0), up, 1.0f), -2.0f, 0},
        {"maxComponent", Vec3(-1, 7, 3).maxComponent(), 7.0f, 0},
    };
    for (const DegenerateCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // A size mismatch between kinds, such as Vec3 against Quat, stops the case before any
        // index reads past the shorter list.
        ASSERT_EQ(c.got.v.size(), c.want.v.size());
        for (size_t i = 0; i < c.got.v.size(); ++i) {
            // EXPECT_NEAR on infinities computes inf - inf = NaN and fails, so infinite answers
            // need an exact match.
            if (std::isinf(c.want.v[i]))
                EXPECT_EQ(c.got.v[i], c.want.v[i]) << "component " << i;
            else
                EXPECT_NEAR(c.got.v[i], c.want.v[i], c.tol) << "component " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Segments, planes and clipping

TEST(Math3dGeometry, SegmentPlaneIntersectionReportsInside) {
    struct Case {
        const char* name;
        // along is the full segment from start, so its end is start + along.
        Vec3 start, along;
        bool inside;
        Vec3 point;
    };
    // The plane y = 1 given as normal (0, 1, 0), offset 1.
    const Case cases[] = {
        {"crossing", Vec3(3, 2, 0), Vec3(0, -4, 2), true, Vec3(3, 1, 0.5f)},
        {"too short to reach", Vec3(0, 3, 0), Vec3(0, -1, 0), false, Vec3(0, 1, 0)},
        {"pointing away", Vec3(0, 3, 0), Vec3(0, 1, 0), false, Vec3(0, 1, 0)},
        {"ending on the plane", Vec3(0, 3, 0), Vec3(0, -2, 0), true, Vec3(0, 1, 0)},
        {"starting on the plane", Vec3(0, 1, 0), Vec3(0, -2, 0), true, Vec3(0, 1, 0)},
        {"parallel, far away", Vec3(0, 2, 0), Vec3(1, 0, 0), false, Vec3(-10000, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // point is checked in every case, including those that return false.
        Vec3 point;
        EXPECT_EQ(segmentPlaneIntersection(c.start, Vec3(0, 1, 0), 1.0f, c.along, point), c.inside);
        expectVecNear(point, c.point, 1e-2f);
    }
}

TEST(Math3dGeometry, ClassifySegmentByPlane) {
    // The plane x = 1, removed side x > 1.
    const Vec3 n(1, 0, 0), p(1, 5, 5);
    // Sentinel values show whether a call wrote the crossing.
    Vec3 crossing(-7, -7, -7);
    // Both ends have x > 1, the removed side, so the result is -1.
    EXPECT_EQ(classifySegmentByPlane(n, p, Vec3(2, 0, 0), Vec3(3, 1, 0), crossing), -1);
    // The end at x = 1 lies on the plane and counts as kept, so the result is 0 and there is no
    // crossing.
    EXPECT_EQ(classifySegmentByPlane(n, p, Vec3(0, 0, 0), Vec3(1, 1, 0), crossing), 0);  // on the plane: kept
    expectVecNear(crossing, Vec3(-7, -7, -7), 0.0f);  // untouched when there is no crossing
    // The start is removed and the end kept, so the result is 1. The segment (3,0,0) to (0,3,0)
    // meets x = 1 at t = 2/3, giving y = 2.
    EXPECT_EQ(classifySegmentByPlane(n, p, Vec3(3, 0, 0), Vec3(0, 3, 0), crossing), 1);
    expectVecNear(crossing, Vec3(1, 2, 0), 1e-6f);
    // The start is kept and the end removed, so the result is 2. The segment meets x = 1 halfway,
    // at (1, 1, 2).
    EXPECT_EQ(classifySegmentByPlane(n, p, Vec3(0, 0, 4), Vec3(2, 2, 0), crossing), 2);
    expectVecNear(crossing, Vec3(1, 1, 2), 1e-6f);
}

class Math3dClip : public ::testing::Test {
protected:
    // The unit square in the x-z plane, counter-clockwise seen from above.
    const Vec3 square[4] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)};
    // The result has room for eight vertices. One plane cut of a quad yields at most five, so
    // eight leaves slack.
    Vec3 out[8];
    // -1 marks outCount as not yet written, so each test sees that clip set it.
    int outCount = -1;

    // Each test expects the return value 4, the input vertex count, whatever is kept; outCount
    // gives the size of the kept polygon.
    int clip(const Vec3& n, const Vec3& p) { return clipPolygonByPlane(n, p, square, 4, out, outCount); }
};

TEST_F(Math3dClip, TwoVerticesEachSideGiveAQuadrilateral) {
    // The removed side is x > 0.5. Output starts at the first kept vertex and inserts each
    // crossing in edge order.
    EXPECT_EQ(clip(Vec3(1, 0, 0), Vec3(0.5f, 0, 0)), 4);
    ASSERT_EQ(outCount, 4);
    const Vec3 want[4] = {Vec3(0, 0, 0), Vec3(0.5f, 0, 0), Vec3(0.5f, 0, 1), Vec3(0, 0, 1)};
    for (int i = 0; i < 4; ++i) expectVecNear(out[i], want[i], 1e-6f);
}

TEST_F(Math3dClip, AllRemovedGivesNothing) {
    // With normal -x through x = 2 the removed side is x < 2, which covers the whole square.
    EXPECT_EQ(clip(Vec3(-1, 0, 0), Vec3(2, 0, 0)), 4);
    EXPECT_EQ(outCount, 0);
}

TEST_F(Math3dClip, AllKeptGivesTheSamePolygon) {
    // A vertex on the plane counts as kept, so all four come out unchanged and in order.
    EXPECT_EQ(clip(Vec3(0, 1, 0), Vec3(0, 0, 0)), 4);  // every vertex lies on the plane
    ASSERT_EQ(outCount, 4);
    for (int i = 0; i < 4; ++i) expectVecNear(out[i], square[i], 0.0f);
}

TEST_F(Math3dClip, CuttingOffOneCornerGivesAPentagon) {
    // Remove the corner (1, 0, 1): x + z > 1.5.
    EXPECT_EQ(clip(Vec3(1, 0, 1), Vec3(0.75f, 0, 0.75f)), 4);
    ASSERT_EQ(outCount, 5);
    const Vec3 want[5] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 0.5f), Vec3(0.5f, 0, 1), Vec3(0, 0, 1)};
    for (int i = 0; i < 5; ++i) expectVecNear(out[i], want[i], 1e-6f);
}

TEST_F(Math3dClip, KeepingOnlyOneCornerGivesATriangle) {
    // Keep x + z <= 0.5 around (0, 0, 0); the first vertex is kept.
    EXPECT_EQ(clip(Vec3(1, 0, 1), Vec3(0.25f, 0, 0.25f)), 4);
    ASSERT_EQ(outCount, 3);
    const Vec3 want[3] = {Vec3(0, 0, 0), Vec3(0.5f, 0, 0), Vec3(0, 0, 0.5f)};
    for (int i = 0; i < 3; ++i) expectVecNear(out[i], want[i], 1e-6f);
}

}  // namespace
