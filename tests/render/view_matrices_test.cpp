// The look-at and perspective matrices against matrices worked out by hand,
// and the depths they give at the near and far planes.

#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "render/view_matrices.h"

namespace {

void expectMatrix(const Mat4& actual, const float (&expected)[16], float tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i / 4 << "," << i % 4;
    }
}

struct LookAtCase {
    const char* name;
    Vec3 eye, at, up;
    float expected[16];
};

void PrintTo(const LookAtCase& c, std::ostream* out) { *out << c.name; }

class LookAtTest : public ::testing::TestWithParam<LookAtCase> {};

TEST_P(LookAtTest, MatchesTheHandWorkedMatrixAndPutsTheTargetAhead) {
    const LookAtCase& c = GetParam();
    Mat4 view(false);
    EXPECT_EQ(D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &c.up), &view);
    expectMatrix(view, c.expected, 1e-6f);
    // The target lies straight ahead at its distance; the eye at the origin.
    const Vec3 target = transformPoint(c.at, view);
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, (c.at - c.eye).length(), 1e-5f);
    const Vec3 eye = transformPoint(c.eye, view);
    EXPECT_NEAR(eye.length(), 0.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Views, LookAtTest,
    ::testing::Values(
        // The start-up view: five units back along -z, looking at the origin.
        LookAtCase{"StartUpView", {0, 0, -5}, {0, 0, 0}, {0, 1, 0},
                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}},
        // Looking along +x from (2, 3, 4): world +z is on the left (view -x).
        LookAtCase{"AlongPlusXFromOffCentre", {2, 3, 4}, {3, 3, 4}, {0, 1, 0},
                   {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 4, -3, -2, 1}},
        // An up vector leaning forward is straightened against the view axis.
        LookAtCase{"LeaningUpIsStraightened", {0, 0, 0}, {0, 0, 2}, {0, 1, 1},
                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Looking straight down -y with +z as up: view y is world +z and
        // world +x stays on the right.
        LookAtCase{"StraightDown", {0, 10, 0}, {0, 0, 0}, {0, 0, 1},
                   {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 10, 1}}),
    [](const ::testing::TestParamInfo<LookAtCase>& info) { return std::string(info.param.name); });

TEST(Perspective, MatchesTheHandWorkedMatrix) {
    struct Case {
        float fovY, aspect, zn, zf;
        float expected[16];
    };
    const Case cases[] = {
        // 90 degrees, 4:3, near 1, far 101: depth scale 101/100.
        {1.5707964f, 4.0f / 3.0f, 1.0f, 101.0f, {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}},
        // 60 degrees, square: cot 30 degrees = sqrt(3).
        {1.0471976f, 1.0f, 1.0f, 300.0f,
         {1.7320508f, 0, 0, 0, 0, 1.7320508f, 0, 0, 0, 0, 300.0f / 299.0f, 1, 0, 0, -300.0f / 299.0f, 0}},
        // The far plane at 0.5 units, near at 0.25: depth scale 2.
        {1.5707964f, 2.0f, 0.25f, 0.5f, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, -0.5f, 0}},
    };
    for (const Case& c : cases) {
        Mat4 projection;
        EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&projection, c.fovY, c.aspect, c.zn, c.zf), &projection);
        expectMatrix(projection, c.expected, 1e-5f);
    }
}

TEST(Perspective, NearPlaneIsDepthZeroAndFarPlaneDepthOne) {
    Mat4 projection;
    D3DXMatrixPerspectiveFovLH(&projection, 60.0f * degreesToRadians, 640.0f / 480.0f, 1.0f, 600.0f);
    auto depthAt = [&](float z) {
        // (0, 0, z, 1) times the matrix: depth z' / w.
        const float clipZ = z * projection.m[10] + projection.m[14];
        const float clipW = z * projection.m[11] + projection.m[15];
        return clipZ / clipW;
    };
    // Exactly 0 at the near plane: a line drawn at view depth 1 is not clipped.
    EXPECT_EQ(depthAt(1.0f), 0.0f);
    EXPECT_NEAR(depthAt(600.0f), 1.0f, 1e-6f);
    EXPECT_GT(depthAt(300.0f), depthAt(20.0f));
}

}  // namespace
