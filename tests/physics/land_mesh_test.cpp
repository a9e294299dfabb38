#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "physics/generated_land.h"
#include "physics/land_mesh.h"

namespace {

// A quad over [x0, x1] x [z0, z1] with its own four vertices (so that quads
// meeting along an edge have coincident copies, as land files have them),
// the corner heights given at (x0, z0), (x0, z1), (x1, z0), (x1, z1). Both
// triangles wind so that the normal points up.
void addQuad(LandMeshData& d, float x0, float x1, float z0, float z1, float y00, float y01, float y10, float y11,
             int material = 0) {
    const uint32_t a = static_cast<uint32_t>(d.positions.size());
    d.positions.push_back({x0, y00, z0});
    d.positions.push_back({x0, y01, z1});
    d.positions.push_back({x1, y10, z0});
    d.positions.push_back({x1, y11, z1});
    d.triangles.push_back({{a, a + 1, a + 2}, material});
    d.triangles.push_back({{a + 1, a + 3, a + 2}, material});
}

void addFlatQuad(LandMeshData& d, float x0, float x1, float z0, float z1, float y, int material = 0) {
    addQuad(d, x0, x1, z0, z1, y, y, y, y, material);
}

// Faces 0-1: the slope rising from x = -1 to the ridge at x = 0 (y = 1);
// faces 2-3: the slope falling to x = 1; faces 4-5: flat ground from x = 1 to
// 3; faces 6-7: a flat deck at y = 2 over x = 1.5 .. 2.5. All for z in -1 .. 1.
LandMeshData quadPlusRidgeLand() {
    LandMeshData d;
    addQuad(d, -1, 0, -1, 1, 0, 0, 1, 1);
    addQuad(d, 0, 1, -1, 1, 1, 1, 0, 0);
    addFlatQuad(d, 1, 3, -1, 1, 0);
    addFlatQuad(d, 1.5f, 2.5f, -1, 1, 2);
    d.materialEmissive = {{0, 0, 0}};
    return d;
}

// One triangle over x, z >= 0, x + z <= 4 at y = 0, normal up. Edge 0 lies on
// x = 0, edge 2 on z = 0.
LandMeshData bigTriangleLand(Vec3 emissive = {0, 0, 0}) {
    LandMeshData d;
    d.positions = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}};
    d.triangles = {{{0, 1, 2}, 0}};
    d.materialEmissive = {emissive};
    return d;
}

bool insidePrism(const Vec3* normals, const float* offsets, const Vec3& x) {
    for (int k = 0; k < 3; ++k)
        if (dot(x, normals[k]) - offsets[k] > 0.0f) return false;
    return true;
}

void expectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lists every collidable face near the point in all three levels, as the
// world step does for one root.
void listAllNear(LandCollisionMesh& mesh, Vec3 point, float radius) {
    mesh.resetBroadList();
    mesh.markFacesNear(point, radius);
    mesh.resetFrameList();
    mesh.markListedFacesNear(point, radius);
    mesh.queryFacesNear(point, radius);
}

}  // namespace

// ---------------------------------------------------------------------------
// Face data

TEST(LandFaceData, QuadPlusRidgeHasUpwardNormalsAndCentroidsInsideTheirPrisms) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    ASSERT_TRUE(mesh.accepted);
    ASSERT_EQ(mesh.faceCount, 8);
    const float s = std::sqrt(0.5f);
    const Vec3 expectedNormals[8] = {{-s, s, 0}, {-s, s, 0}, {s, s, 0}, {s, s, 0},
                                     {0, 1, 0},  {0, 1, 0},  {0, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < mesh.faceCount; ++i) {
        const LandFace& f = mesh.faces[i];
        const std::string what = "face " + std::to_string(i);
        EXPECT_GT(f.normal.y, 0.0f) << what;
        expectVecNear(f.normal, expectedNormals[i], 1e-6f, what);
        EXPECT_NEAR(f.planeOffset, dot(f.p0, f.normal), 1e-5f) << what;
        EXPECT_TRUE(insidePrism(f.sphereEdgeNormals, f.sphereEdgeOffsets, f.centroid)) << what;
        EXPECT_TRUE(insidePrism(f.pathEdgeNormals, f.pathEdgeOffsets, f.centroid)) << what;
        for (const Vec3& p : {f.p0, f.p1, f.p2})
            for (int axis = 0; axis < 3; ++axis) {
                const float d = axis == 0 ? p.x - f.centroid.x : axis == 1 ? p.y - f.centroid.y : p.z - f.centroid.z;
                EXPECT_LE(std::fabs(d), f.halfExtents[axis]) << what;
            }
    }
    // The box of face 0 is exact: corners (-1,0,-1), (-1,0,1), (0,1,-1).
    EXPECT_NEAR(mesh.faces[0].halfExtents[0], 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(mesh.faces[0].halfExtents[1], 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(mesh.faces[0].halfExtents[2], 4.0f / 3.0f, 1e-6f);
}

TEST(LandFaceData, CoincidentCopiesShareASmoothedNormal) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    // Vertex 4 is the right slope's copy of the ridge corner (0, 1, -1); the
    // left slope's copy is vertex 2. Their faces' normals average to straight up.
    expectVecNear(mesh.vertices[4].smoothedNormal, {0, 1, 0}, 1e-6f);
    expectVecNear(mesh.vertices[2].smoothedNormal, {0, 1, 0}, 1e-6f);
    EXPECT_TRUE(sameBits(mesh.vertices[4].faceNormal, mesh.faces[2].normal));
    // Where the right slope meets the flat ground at (1, 0, -1): vertices 6 and 8.
    const float s = std::sqrt(0.5f);
    expectVecNear(mesh.vertices[6].smoothedNormal, Vec3(s, 1 + s, 0).normalized(), 1e-6f);
    expectVecNear(mesh.vertices[8].smoothedNormal, Vec3(s, 1 + s, 0).normalized(), 1e-6f);
    // A vertex of one face only keeps that face's normal.
    expectVecNear(mesh.vertices[0].smoothedNormal, {-s, s, 0}, 1e-6f);
}

TEST(LandFaceData, PathPrismLeansOutOverTheRidgeWhereTheSpherePrismStops) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    // Face 1 is the left slope's triangle whose edge 1 runs along the ridge.
    const LandFace& f = mesh.faces[1];
    // Just past that edge in the sphere prism's sense (above the face, beyond
    // the plane square to it through the ridge), but still short of the
    // vertical plane that the averaged ridge normals give the path prism.
    const Vec3 x(-0.01f, 1.1f, 0.5f);
    EXPECT_GT(dot(x, f.sphereEdgeNormals[1]) - f.sphereEdgeOffsets[1], 0.0f);
    EXPECT_FALSE(insidePrism(f.sphereEdgeNormals, f.sphereEdgeOffsets, x));
    EXPECT_TRUE(insidePrism(f.pathEdgeNormals, f.pathEdgeOffsets, x));
    expectVecNear(f.pathEdgeNormals[1], {1, 0, 0}, 1e-6f);
}

struct SurfaceCase {
    const char* name;
    Vec3 emissive;
    int material;  // the face's material; the land has one material
    int materialIndex;
    float wheelDrag, gripFactor, frictionFactor;
};

class LandSurfaceFactors : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(LandSurfaceFactors, ComeFromTheMaterialsEmissiveColour) {
    const SurfaceCase& c = GetParam();
    LandMeshData d;
    addFlatQuad(d, 0, 1, 0, 1, 0, 0);
    d.triangles[1].material = c.material;
    d.materialEmissive = {{0, 0, 0}, c.emissive};
    LandCollisionMesh mesh(d);
    ASSERT_TRUE(mesh.accepted);
    const LandFace& f = mesh.faces[1];
    EXPECT_EQ(f.materialIndex, c.materialIndex);
    EXPECT_FLOAT_EQ(f.wheelDrag, c.wheelDrag);
    EXPECT_FLOAT_EQ(f.gripFactor, c.gripFactor);
    EXPECT_FLOAT_EQ(f.frictionFactor, c.frictionFactor);
}

INSTANTIATE_TEST_SUITE_P(
    Materials, LandSurfaceFactors,
    ::testing::Values(SurfaceCase{"black", {0, 0, 0}, 1, 1, 0, 1, 1},
                      SurfaceCase{"coloured", {0.5f, 0.25f, 0.75f}, 1, 1, 0.5f, 1.25f, 1.75f},
                      SurfaceCase{"negative_raised_to_zero", {-1, -2, -0.5f}, 1, 1, -1, 0, 0.5f},
                      SurfaceCase{"drag_of_one_kept", {1, 0, 0}, 1, 1, 1, 1, 1},
                      SurfaceCase{"drag_between_one_and_two_bounded", {1.5f, 0, 0}, 1, 1, 1, 1, 1},
                      SurfaceCase{"drag_of_three_bounded", {3, 0, 0}, 1, 1, 1, 1, 1},
                      SurfaceCase{"drag_not_a_number_drags_nothing", {NAN, 0, 0}, 1, 1, 0, 1, 1},
                      SurfaceCase{"material_past_the_list", {0.5f, 0.5f, 0.5f}, 7, 0, 0, 1, 1},
                      SurfaceCase{"negative_material", {0.5f, 0.5f, 0.5f}, -1, 0, 0, 1, 1}),
    [](const ::testing::TestParamInfo<SurfaceCase>& info) { return std::string(info.param.name); });

TEST(LandFaceData, GroupingByMaterialIsStable) {
    LandMeshData d;
    d.positions = {{0, 0, 0}};
    const int materials[5] = {2, 0, 2, 1, 0};
    for (uint32_t i = 0; i < 5; ++i) d.triangles.push_back({{i, 0, 0}, materials[i]});
    groupLandTrianglesByMaterial(d);
    const uint32_t expectedTags[5] = {1, 4, 3, 0, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.triangles[i].vertexIndices[0], expectedTags[i]) << i;
}

// ---------------------------------------------------------------------------
// Bad and degenerate lands

TEST(LandRefusal, AnIndexPastTheVerticesRefusesTheLand) {
    LandMeshData d = bigTriangleLand();
    d.triangles.push_back({{0, 2, 3}, 0});  // vertex 3 does not exist
    EXPECT_FALSE(landMeshDataIsValid(d));
    LandCollisionMesh mesh(d);
    EXPECT_FALSE(mesh.accepted);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.heightAt(1, 1), noLandHeight);
    EXPECT_EQ(mesh.markFacesNear({1, 0, 1}, 10), 0);

    // The same check guards a mesh filled by hand.
    LandCollisionMesh manual(3, 1);
    manual.faces[0].vertexIndices[0] = 0;
    manual.faces[0].vertexIndices[1] = 1;
    manual.faces[0].vertexIndices[2] = -1;
    EXPECT_FALSE(manual.computeFaceData());
    EXPECT_FALSE(manual.accepted);
    EXPECT_EQ(manual.faceCount, 0);
}

TEST(LandRefusal, AZeroAreaFaceNeitherCollidesNorHidesTheLand) {
    LandMeshData d;
    addFlatQuad(d, 0, 2, 0, 2, -5);
    // A collinear triangle reusing corner 0 of the quad.
    d.positions.push_back({1, -4, 1});
    d.positions.push_back({2, -3, 2});
    d.triangles.push_back({{0, 4, 5}, 0});
    d.materialEmissive = {{0, 0, 0}};
    LandCollisionMesh mesh(d);
    ASSERT_TRUE(mesh.accepted);
    const LandFace& sliver = mesh.faces[2];
    EXPECT_EQ(sliver.zeroArea, 1);
    // Its zero normal would have opened every edge plane: height 0 everywhere.
    EXPECT_EQ(mesh.heightAt(50, 50), noLandHeight);
    EXPECT_FLOAT_EQ(mesh.heightAt(0.5f, 0.2f), -5.0f);
    // Corner 0 keeps the quad's normal.
    expectVecNear(mesh.vertices[0].faceNormal, {0, 1, 0}, 0);
    expectVecNear(mesh.vertices[0].smoothedNormal, {0, 1, 0}, 1e-6f);
    // Never listed, never a contact.
    listAllNear(mesh, {1, -4, 1}, 100);
    EXPECT_EQ(mesh.broadCount, 2);
    for (int k = 0; k < mesh.broadCount; ++k) EXPECT_NE(mesh.broadList[k], 2);
    Vec3 n, x;
    EXPECT_EQ(mesh.pathFaceDepth(sliver, {1, -4.1f, 1}, {0, 0, 0}, n), noLandContact);
    EXPECT_EQ(mesh.sphereFaceDepth(sliver, {1, -4, 1}, 1, x), noLandContact);
}

TEST(LandRefusal, ReleaseLeavesNoCountBehind) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    listAllNear(mesh, {0, 0, 0}, 10);
    mesh.gatherFacesNear({0, 0, 0}, 10);
    ASSERT_GT(mesh.queryCount, 0);
    mesh.release();
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.queryCount + mesh.frameCount + mesh.broadCount + mesh.nearCount, 0);
    Vec3 n;
    float friction = 0, grip = 0;
    EXPECT_EQ(mesh.nearestPathContact({0, 0.5f, 0}, {0, 0, 0}, n, friction, grip), noLandContact);
    EXPECT_EQ(mesh.heightBelow(0, 10, 0), noLandHeight);
}

TEST(LandRefusal, LandOfMoreThan32768VerticesIsIndexedWhole) {
    // A 201 x 201 grid on the plane y = 0.01 x + 0.02 z: 40,401 vertices.
    const int n = 201;
    const LandMeshData d =
        generated_land::unitGridLand(n, n, [](float x, float z) { return 0.01f * x + 0.02f * z; });
    LandCollisionMesh mesh(d);
    ASSERT_TRUE(mesh.accepted);
    const LandFace& last = mesh.faces[mesh.faceCount - 1];
    EXPECT_EQ(last.vertexIndices[1], n * n - 1);
    expectVecNear(last.p1, {200, 6, 200}, 1e-4f);
    EXPECT_NEAR(mesh.heightAt(199.5f, 199.25f), 0.01f * 199.5f + 0.02f * 199.25f, 1e-4f);
    listAllNear(mesh, {199.5f, 6, 199.25f}, 1);
    Vec3 normal;
    float friction = 0, grip = 0;
    const float depth = mesh.nearestPathContact({199.5f, 5.9f, 199.25f}, {0, 0, 0}, normal, friction, grip);
    EXPECT_LT(depth, 0.0f);
    EXPECT_GT(depth, -0.1f);
}

// ---------------------------------------------------------------------------
// Vertex-normal smoothing

namespace {

// The all-pairs pass the hashed one must reproduce bit for bit.
void smoothQuadratic(LandVertex* v, int count) {
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const Vec3& a = v[i].position;
            const Vec3& b = v[j].position;
            if (a.x == b.x && a.y == b.y && a.z == b.z) {
                v[i].smoothedNormal += v[j].faceNormal;
                v[j].smoothedNormal += v[i].faceNormal;
            }
        }
        v[i].smoothedNormal = Vec3::normalized(v[i].smoothedNormal);
    }
}

}  // namespace

TEST(LandSmoothing, HashedPassEqualsTheQuadraticReferenceBitForBit) {
    gameSrand(7);
    auto coordinate = [] {
        // Few distinct values, so that many vertices coincide; zeros come as
        // +0 and -0, which must count as one position.
        const int k = gameRand() % 6;
        if (k == 0) return (gameRand() & 1) ? 0.0f : -0.0f;
        return static_cast<float>(k) * 0.37f - 1.0f;
    };
    LandMeshData d;
    for (int i = 0; i < 3000; ++i) d.positions.push_back({coordinate(), coordinate(), coordinate()});
    for (int i = 0; i < 4000; ++i) {
        const uint32_t a = gameRand() % 3000, b = gameRand() % 3000, c = gameRand() % 3000;
        d.triangles.push_back({{a, b, c}, 0});
    }
    d.materialEmissive = {{0, 0, 0}};
    LandCollisionMesh mesh(d);
    ASSERT_TRUE(mesh.accepted);

    // The state the smoothing starts from: each vertex's own face normal.
    std::vector<LandVertex> reference = mesh.vertices;
    for (LandVertex& v : reference) v.smoothedNormal = v.faceNormal;
    smoothQuadratic(reference.data(), static_cast<int>(reference.size()));

    int mismatches = 0;
    int joined = 0;
    for (int i = 0; i < mesh.vertexCount; ++i) {
        if (!sameBits(mesh.vertices[i].smoothedNormal, reference[i].smoothedNormal)) ++mismatches;
        if (!sameBits(mesh.vertices[i].smoothedNormal, mesh.vertices[i].faceNormal)) ++joined;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(joined, 1000);  // the case really exercises the joining
}

// ---------------------------------------------------------------------------
// Broadphase

TEST(LandBroadphase, NonCollidingFaceIsNeverListedButHasAHeight) {
    LandMeshData d;
    addFlatQuad(d, 0, 1, 0, 1, 0, 0);
    addFlatQuad(d, 2, 3, 0, 1, 0.5f, 1);
    d.materialEmissive = {{0, 0, 0}, {-1, 0, 0}};
    LandCollisionMesh mesh(d);
    EXPECT_EQ(mesh.markFacesNear({1.5f, 0, 0.5f}, 100), 2);
    for (int k = 0; k < mesh.broadCount; ++k) EXPECT_LT(mesh.broadList[k], 2);
    EXPECT_EQ(mesh.faces[2].candidateMark, 0);
    EXPECT_FLOAT_EQ(mesh.heightAt(2.5f, 0.2f), 0.5f);
    Vec3 n, x;
    EXPECT_EQ(mesh.pathFaceDepth(mesh.faces[2], {2.5f, 0.4f, 0.2f}, {0, 0, 0}, n), noLandContact);
    EXPECT_EQ(mesh.sphereFaceDepth(mesh.faces[2], {2.5f, 0.5f, 0.2f}, 1, x), noLandContact);
}

TEST(LandBroadphase, EachLevelListsAFaceOnceAndOnlyWhenItsBoxIsNear) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    // The wide pass for two models; the second finds only faces the first
    // did not already mark.
    EXPECT_EQ(mesh.markFacesNear({-0.5f, 0, 0}, 0.1f), 2);  // the left slope
    EXPECT_EQ(mesh.markFacesNear({-0.5f, 0, 0}, 100), 8);
    EXPECT_EQ(mesh.markFacesNear({0, 0, 0}, 100), 8);
    // The frame pass picks from the broad list; it is below the wide one.
    mesh.resetFrameList();
    EXPECT_EQ(mesh.markListedFacesNear({2, 2, 0}, 0.1f), 2);  // the deck
    EXPECT_EQ(mesh.markListedFacesNear({2, 0, 0}, 0.1f), 4);  // and the ground under it
    // A point near nothing.
    EXPECT_EQ(mesh.queryFacesNear({50, 0, 50}, 1), 0);
    EXPECT_EQ(mesh.queryFacesNear({2, 0, 0}, 0.1f), 2);
    EXPECT_EQ(mesh.gatherFacesNear({2, 0, 0}, 0.1f), 2);
    EXPECT_EQ(mesh.gatherFacesNear({2, 3, 0}, 0.1f), 0);
}

TEST(LandBroadphase, QueryCacheHoldsOnEqualArgumentsOnly) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    listAllNear(mesh, {2, 1, 0}, 5);
    const Vec3 p(2, 0, 0);
    ASSERT_EQ(mesh.queryFacesNear(p, 0.1f), 2);
    const std::vector<int> first(mesh.queryList.begin(), mesh.queryList.begin() + 2);

    // The frame list is emptied behind the cache's back: an equal query still
    // answers from the cache ...
    const int frameCount = mesh.frameCount;
    mesh.frameCount = 0;
    EXPECT_EQ(mesh.queryFacesNear(p, 0.1f), 2);
    EXPECT_EQ(std::vector<int>(mesh.queryList.begin(), mesh.queryList.begin() + 2), first);
    // ... while the smallest change of the point or the radius rebuilds it.
    EXPECT_EQ(mesh.queryFacesNear({2, 0, std::nextafter(0.0f, 1.0f)}, 0.1f), 0);
    mesh.frameCount = frameCount;
    EXPECT_EQ(mesh.queryFacesNear({2, 0, std::nextafter(0.0f, 1.0f)}, 0.1f), 0);
    EXPECT_EQ(mesh.queryFacesNear({2, 0, std::nextafter(0.0f, 1.0f)}, std::nextafter(0.1f, 1.0f)), 2);

    // Rebuilding the per-frame list drops the cache: the same query now sees
    // the new, empty list.
    ASSERT_EQ(mesh.queryFacesNear(p, 0.1f), 2);
    mesh.resetFrameList();
    mesh.markListedFacesNear({50, 0, 50}, 1);
    EXPECT_EQ(mesh.queryFacesNear(p, 0.1f), 0);
}

// ---------------------------------------------------------------------------
// Narrow tests

struct PathCase {
    const char* name;
    Vec3 point;
    Vec3 path;
    float depth;  // noLandContact for none
};

class LandPathFaceDepth : public ::testing::TestWithParam<PathCase> {};

TEST_P(LandPathFaceDepth, AcceptsOnlyPathsThatCrossTheFace) {
    const PathCase& c = GetParam();
    LandCollisionMesh mesh(bigTriangleLand());
    Vec3 normal(9, 9, 9);
    const float depth = mesh.pathFaceDepth(mesh.faces[0], c.point, c.path, normal);
    if (c.depth == noLandContact) {
        EXPECT_EQ(depth, noLandContact);
        expectVecNear(normal, {9, 9, 9}, 0);
    } else {
        EXPECT_NEAR(depth, c.depth, 1e-6f);
        expectVecNear(normal, {0, 1, 0}, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LandPathFaceDepth,
    ::testing::Values(
        // Resting: the zero path becomes a probe from 0.3 above.
        PathCase{"resting_below_the_face", {1, -0.1f, 1}, {0, 0, 0}, -0.1f},
        PathCase{"path_too_short_counts_as_resting", {1, -0.1f, 1}, {0, -0.0005f, 0}, -0.1f},
        PathCase{"fell_through_from_above", {1, -0.1f, 1}, {0.2f, -0.5f, 0}, -0.1f},
        // Came in slanted: the point lies outside the face, the crossing inside.
        PathCase{"slanted_crossing_inside", {-0.05f, -0.05f, 1}, {-0.3f, -0.1f, 0}, -0.05f},
        PathCase{"slanted_crossing_outside", {0.05f, -0.05f, 1}, {0.3f, -0.1f, 0}, noLandContact},
        PathCase{"path_starts_below_the_plane", {1, -0.3f, 1}, {0, -0.1f, 0}, noLandContact},
        PathCase{"above_the_plane", {1, 0.1f, 1}, {0, 0, 0}, noLandContact},
        PathCase{"on_the_plane", {1, 0, 1}, {0, -0.5f, 0}, noLandContact},
        PathCase{"below_but_beside_the_face", {5, -0.1f, 5}, {0, 0, 0}, noLandContact}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

struct SphereCase {
    const char* name;
    Vec3 centre;
    float radius;
    float depth;  // noLandContact for none
    Vec3 point;
};

class LandSphereFaceDepth : public ::testing::TestWithParam<SphereCase> {};

TEST_P(LandSphereFaceDepth, MeasuresFromThePlaneOrTheNearestEdge) {
    const SphereCase& c = GetParam();
    LandCollisionMesh mesh(bigTriangleLand());
    Vec3 point;
    const float depth = mesh.sphereFaceDepth(mesh.faces[0], c.centre, c.radius, point);
    if (c.depth == noLandContact) {
        EXPECT_EQ(depth, noLandContact);
    } else {
        EXPECT_NEAR(depth, c.depth, 1e-6f);
        expectVecNear(point, c.point, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LandSphereFaceDepth,
    ::testing::Values(SphereCase{"above_the_face", {1, 0.5f, 1}, 1, -0.5f, {1, 0, 1}},
                      SphereCase{"below_the_face", {1, -0.5f, 1}, 1, -0.5f, {1, 0, 1}},
                      SphereCase{"beside_an_edge", {-0.6f, 0, 2}, 1, -0.4f, {0, 0, 2}},
                      SphereCase{"beside_an_edge_and_above", {-0.3f, 0.4f, 2}, 1, -0.5f, {0, 0, 2}},
                      // Both edges at the corner are equally near: the first
                      // wins, and the point is on its line, not at the corner.
                      SphereCase{"beyond_a_corner", {-0.6f, 0, -0.3f}, 1, std::sqrt(0.45f) - 1, {0, 0, -0.3f}},
                      SphereCase{"touching_the_plane_exactly", {1, 1, 1}, 1, noLandContact, {}},
                      SphereCase{"far_away", {10, 0, 10}, 1, noLandContact, {}}),
    [](const ::testing::TestParamInfo<SphereCase>& info) { return std::string(info.param.name); });

TEST(LandNarrow, NearestPathContactTakesTheDeepestCrossedFace) {
    // Two stacked decks: a resting point below both probes only 0.3 up and
    // crosses the lower deck alone; a long path from above crosses both, and
    // the deeper contact (under the upper deck) wins.
    LandMeshData d;
    addFlatQuad(d, 0, 1, 0, 1, 0, 0);
    addFlatQuad(d, 0, 1, 0, 1, 1, 1);
    d.materialEmissive = {{0, 0.5f, 0.25f}, {0, 1, 2}};
    LandCollisionMesh mesh(d);
    listAllNear(mesh, {0.5f, 0.5f, 0.25f}, 5);
    Vec3 normal;
    float friction = 0, grip = 0;
    EXPECT_NEAR(mesh.nearestPathContact({0.3f, -0.1f, 0.2f}, {0, 0, 0}, normal, friction, grip), -0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(grip, 1.5f);
    EXPECT_FLOAT_EQ(friction, 1.25f);
    EXPECT_NEAR(mesh.nearestPathContact({0.3f, -0.1f, 0.2f}, {0, -2, 0}, normal, friction, grip), -1.1f, 1e-6f);
    EXPECT_FLOAT_EQ(grip, 2.0f);
    EXPECT_FLOAT_EQ(friction, 3.0f);
    expectVecNear(normal, {0, 1, 0}, 0);
}

// ---------------------------------------------------------------------------
// Heights

TEST(LandHeights, HeightAtTakesTheHighestFaceAndHeightBelowTheHighestUnderY) {
    LandCollisionMesh mesh(quadPlusRidgeLand());
    EXPECT_NEAR(mesh.heightAt(-0.5f, 0.3f), 0.5f, 1e-6f);
    EXPECT_NEAR(mesh.heightAt(0.25f, 0.3f), 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(mesh.heightAt(2, 0.3f), 2.0f);  // the deck over the ground
    EXPECT_FLOAT_EQ(mesh.heightAt(1.2f, 0), 0.0f);
    EXPECT_EQ(mesh.heightAt(10, 10), noLandHeight);
    EXPECT_EQ(mesh.heightAt(-0.5f, 1.5f), noLandHeight);

    // heightBelow only sees this frame's list.
    EXPECT_EQ(mesh.heightBelow(2, 5, 0.3f), noLandHeight);
    listAllNear(mesh, {1, 0, 0}, 10);
    EXPECT_FLOAT_EQ(mesh.heightBelow(2, 5, 0.3f), 2.0f);
    EXPECT_FLOAT_EQ(mesh.heightBelow(2, 1.5f, 0.3f), 0.0f);
    EXPECT_EQ(mesh.heightBelow(2, -1, 0.3f), noLandHeight);
    EXPECT_NEAR(mesh.heightBelow(-0.5f, 3, 0.3f), 0.5f, 1e-6f);
}

namespace {

// FNV-1a over the bytes of each field (never the padding between them).
struct FieldHash {
    uint64_t value = 1469598103934665603ull;
    template <class T>
    void add(const T& field) {
        unsigned char bytes[sizeof field];
        std::memcpy(bytes, &field, sizeof field);
        for (unsigned char b : bytes) value = (value ^ b) * 1099511628211ull;
    }
    void add(const Vec3& v) { add(v.x), add(v.y), add(v.z); }
};

uint64_t meshHash(const LandCollisionMesh& mesh) {
    FieldHash h;
    h.add(mesh.vertexCount);
    h.add(mesh.faceCount);
    for (const LandVertex& v : mesh.vertices) {
        h.add(v.position);
        h.add(v.smoothedNormal);
        h.add(v.faceNormal);
    }
    for (const LandFace& f : mesh.faces) {
        for (int k = 0; k < 3; ++k) h.add(f.vertexIndices[k]);
        h.add(f.p0), h.add(f.p1), h.add(f.p2), h.add(f.normal), h.add(f.centroid);
        for (int k = 0; k < 3; ++k) h.add(f.halfExtents[k]);
        h.add(f.planeOffset), h.add(f.materialIndex), h.add(f.frictionFactor), h.add(f.gripFactor), h.add(f.wheelDrag);
        for (int k = 0; k < 3; ++k) {
            h.add(f.pathEdgeNormals[k]), h.add(f.pathEdgeOffsets[k]);
            h.add(f.sphereEdgeNormals[k]), h.add(f.sphereEdgeOffsets[k]);
        }
        h.add(f.candidateMark), h.add(f.zeroArea), h.add(f.pathWithinBox);
    }
    return h.value;
}

// A flat-shaded land (each triangle on vertices of its own, so up to six
// copies of a position), with a face of no area, a face through the same
// vertex twice, and faces of four materials, one of them non-colliding.
LandMeshData splitTriangleHills() {
    LandMeshData d;
    for (uint32_t t = 0; t < 400; ++t) {
        const float x = static_cast<float>(t / 2 % 10), z = static_cast<float>(t / 20);
        const float corners[4][2] = {{x, z}, {x, z + 1}, {x + 1, z}, {x + 1, z + 1}};
        const int pick[2][3] = {{0, 1, 2}, {1, 3, 2}};
        const uint32_t first = static_cast<uint32_t>(d.positions.size());
        for (int k = 0; k < 3; ++k) {
            const float* c = corners[pick[t % 2][k]];
            d.positions.push_back({c[0], std::sin(c[0] * 0.7f) * std::cos(c[1] * 0.3f) * 2.0f, c[1]});
        }
        d.triangles.push_back({{first, first + 1, first + 2}, static_cast<int>(t % 5)});
    }
    d.positions.push_back({3, 1, 3});
    d.positions.push_back({3, 1, 3});
    d.positions.push_back({4, 1, 4});
    const uint32_t n = static_cast<uint32_t>(d.positions.size());
    d.triangles.push_back({{n - 3, n - 2, n - 1}, 0});  // no area: two corners coincide
    d.triangles.push_back({{n - 1, n - 1, 5}, 1});
    d.materialEmissive = {{0, 0, 0}, {0.5f, 0.2f, -0.3f}, {-1, 0, 0}, {2, -3, 0.5f}};
    groupLandTrianglesByMaterial(d);
    return d;
}

// Triangles of random corners: far and near, slivers, repeated and shared
// corners, with infinite and NaN coordinates among them.
LandMeshData randomTriangles() {
    LandMeshData d;
    uint32_t state = 12345;
    auto next = [&state] { return static_cast<float>(gameRandFrom(state)); };
    for (int i = 0; i < 600; ++i) {
        const float scale = (i % 3 == 0) ? 1000.0f : (i % 3 == 1) ? 0.001f : 1.0f;
        d.positions.push_back({(next() - 16384.0f) * scale, (next() - 16384.0f) * scale * 0.01f,
                               (next() - 16384.0f) * scale});
    }
    d.positions[7] = {std::numeric_limits<float>::infinity(), 0, 0};
    d.positions[11] = {0, std::numeric_limits<float>::quiet_NaN(), 1};
    d.positions[13] = d.positions[12];
    d.positions[14] = {d.positions[12].x * 2.0f, d.positions[12].y * 2.0f, d.positions[12].z * 2.0f};  // in line
    for (uint32_t t = 0; t < 401; ++t) {
        const uint32_t a = static_cast<uint32_t>(gameRandFrom(state)) % 600, b = static_cast<uint32_t>(gameRandFrom(state)) % 600;
        const uint32_t c = t < 20 ? t : static_cast<uint32_t>(gameRandFrom(state)) % 600;
        d.triangles.push_back({{a, t < 10 ? 12 : b, t < 10 ? 14 : c}, static_cast<int>(t % 3)});
    }
    d.materialEmissive = {{0, 0, 0}, {0.2f, 0.1f, 0}, {-1, 0, 0}};
    return d;
}

}  // namespace

// The collision mesh as the land loader builds it, field by field, for the
// test lands: the values recorded before the build was reorganised for speed.
TEST(LandBuild, EveryFieldKeepsTheBitsOfTheRecordedBuild) {
    struct Case {
        const char* name;
        LandMeshData data;
        uint64_t expected;
    };
    const Case cases[] = {
        {"generated hills, plain and lake", generated_land::makeLand(), 0x58665f80386a4fcbull},
        {"split triangles", splitTriangleHills(), 0x44454f8c13bf74a3ull},
        {"random triangles", randomTriangles(), 0xa346650a3acf28dcull},
    };
    for (const Case& c : cases) {
        const LandCollisionMesh mesh(c.data);
        ASSERT_TRUE(mesh.accepted) << c.name;
        EXPECT_EQ(meshHash(mesh), c.expected) << c.name;

        // The same land filled in by hand and derived by computeFaceData.
        LandCollisionMesh byHand(static_cast<int>(c.data.positions.size()), static_cast<int>(c.data.triangles.size()));
        for (int i = 0; i < byHand.vertexCount; ++i) byHand.vertices[i].position = c.data.positions[i];
        for (int i = 0; i < byHand.faceCount; ++i) {
            LandFace& face = byHand.faces[i];
            for (int k = 0; k < 3; ++k) face.vertexIndices[k] = static_cast<int32_t>(c.data.triangles[i].vertexIndices[k]);
            face.materialIndex = mesh.faces[i].materialIndex;
            face.frictionFactor = mesh.faces[i].frictionFactor;
            face.gripFactor = mesh.faces[i].gripFactor;
            face.wheelDrag = mesh.faces[i].wheelDrag;
        }
        ASSERT_TRUE(byHand.computeFaceData()) << c.name;
        EXPECT_EQ(meshHash(byHand), c.expected) << c.name;
    }
}
