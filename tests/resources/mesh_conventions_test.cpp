// The conventions the drawing assumes of each mesh: its size and where it
// sits in its own frame, which way its faces look, which material the game
// recolours, and the land's surfaces and heights.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>

#include "media_paths.h"
#include "xfile_text.h"

namespace {

TestMesh loadMesh(const std::string& name) {
    TestMesh mesh;
    std::string error;
    EXPECT_TRUE(readTestXFile(resourcePath(name), mesh, error)) << name << ": " << error;
    return mesh;
}

struct Box {
    TestVec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Box boundsOf(const TestMesh& mesh) {
    Box b;
    for (const TestVec3& p : mesh.positions) {
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
    return b;
}

struct BoundsCase {
    const char* name;
    TestVec3 lo, hi;
};

const BoundsCase boundsCases[] = {
    // Panels: 0.6 x 0.6 in x-z, 0.1 thick; the thin ones 0.05.
    {"Core.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"Chip.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"Rudder.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"Trim.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"ChipH.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"Type0.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"Chip2.X", {-0.3f, -0.025f, -0.3f}, {0.3f, 0.025f, 0.3f}},
    {"RudderF.X", {-0.3f, -0.025f, -0.3f}, {0.3f, 0.025f, 0.3f}},
    {"TrimF.X", {-0.3f, -0.025f, -0.3f}, {0.3f, 0.025f, 0.3f}},
    // Wheels: discs of diameter 0.6, 0.1 wide along y.
    {"Wheel.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"NWheel.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"Wheel2.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"NWheel2.X", {-0.3f, -0.05f, -0.3f}, {0.3f, 0.05f, 0.3f}},
    {"WheelT.X", {-0.6f, -0.05f, -0.6f}, {0.6f, 0.05f, 0.6f}},
    {"Jet2.X", {-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}},
    {"Ball.X", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    // Flames: the jet's from +0.32 down to -0.68, the gun's along +z.
    {"Fire.X", {-0.25f, -0.68f, -0.25f}, {0.25f, 0.32f, 0.25f}},
    {"Fire2.X", {-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 0.5f}},
    {"water.X", {-300, 0, -300}, {300, 0, 300}},
    {"CheckPoint.X", {-5.3f, -5.3f, -0.3f}, {5.3f, 5.3f, 0.3f}},
    // Billboards: unit quads in x-y.
    {"Dust.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"Splash.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"JetEffect.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"Explosion.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"Explosion2.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"Bullet.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"userArm.X", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {"SkyBox.X", {-50, -50, -50}, {50, 50, 50}},
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class MeshBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(MeshBounds, FillItsBox) {
    const BoundsCase& c = GetParam();
    Box b = boundsOf(loadMesh(c.name));
    const float e = 1e-4f;
    EXPECT_NEAR(b.lo.x, c.lo.x, e);
    EXPECT_NEAR(b.lo.y, c.lo.y, e);
    EXPECT_NEAR(b.lo.z, c.lo.z, e);
    EXPECT_NEAR(b.hi.x, c.hi.x, e);
    EXPECT_NEAR(b.hi.y, c.hi.y, e);
    EXPECT_NEAR(b.hi.z, c.hi.z, e);
}

std::string caseName(const char* file) {
    std::string n = file;
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Resources, MeshBounds, ::testing::ValuesIn(boundsCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return caseName(info.param.name); });

// ---- Faces look out of their solid ---------------------------------------

struct FacingCase {
    const char* name;
    bool convex;    // every front face looks away from the centre below
    TestVec3 centre;
    bool inward;    // seen from inside (the sky)
};

const FacingCase facingCases[] = {
    {"Core.X", true, {0, 0, 0}, false},      {"Chip.X", true, {0, 0, 0}, false},
    {"Wheel.X", true, {0, 0, 0}, false},     {"WheelT.X", false, {}, false},
    {"Jet.X", false, {}, false},             {"Jet2.X", true, {0, 0, 0}, false},
    {"Ball.X", true, {0, 0, 0}, false},      {"Fire.X", false, {}, false},
    {"Fire2.X", false, {}, false},           {"Type2.X", true, {0, 0, 0}, false},
    {"Type3.X", true, {0, 0.05f, 0.1f}, false}, {"Type5.X", true, {0, 0.02f, 0}, false},
    {"CheckPoint.X", false, {}, false},      {"Dummy.X", false, {}, false},
    {"Chip2.X", false, {}, false},           {"ARM.X", false, {}, false},
    {"Compus.X", false, {}, false},          {"SkyBox.X", true, {0, 0, 0}, true},
};

void PrintTo(const FacingCase& c, std::ostream* os) { *os << c.name; }

class MeshFacing : public ::testing::TestWithParam<FacingCase> {};

// A face's winding (clockwise = front, left-handed) agrees with the normals
// stored at its corners, and for convex shapes looks away from the middle.
TEST_P(MeshFacing, FrontFacesLookOut) {
    const FacingCase& c = GetParam();
    TestMesh mesh = loadMesh(c.name);
    for (int f = 0; f < int(mesh.faces.size()); ++f) {
        TestVec3 n = faceFrontNormal(mesh, f);
        if (testDot(n, n) < 1e-12f) continue;  // a sliver at a pole
        TestVec3 stored{0, 0, 0};
        for (int k : mesh.faces[size_t(f)]) {
            stored = {stored.x + mesh.normals[size_t(k)].x, stored.y + mesh.normals[size_t(k)].y,
                      stored.z + mesh.normals[size_t(k)].z};
        }
        ASSERT_GT(testDot(n, stored), 0) << c.name << " face " << f;
        if (c.convex) {
            float away = testDot(n, testSub(faceCentre(mesh, f), c.centre));
            if (c.inward) {
                ASSERT_LT(away, 0) << c.name << " face " << f;
            } else {
                ASSERT_GT(away, 0) << c.name << " face " << f;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, MeshFacing, ::testing::ValuesIn(facingCases),
                         [](const ::testing::TestParamInfo<FacingCase>& info) { return caseName(info.param.name); });

float radiusXZ(const TestVec3& p) { return std::sqrt(p.x * p.x + p.z * p.z); }

}  // namespace

// ---- Shapes the drawing scales -------------------------------------------

TEST(MeshShapes, WheelsAreDiscsAndTheTyreFitsRoundThem) {
    for (const char* name : {"Wheel.X", "NWheel.X", "Wheel2.X", "NWheel2.X"}) {
        TestMesh mesh = loadMesh(name);
        float maxR = 0;
        for (const TestVec3& p : mesh.positions) maxR = std::max(maxR, radiusXZ(p));
        EXPECT_NEAR(maxR, 0.3f, 1e-4) << name;
    }
    TestMesh tyre = loadMesh("WheelT.X");
    float minR = 1e9f, maxR = 0;
    for (const TestVec3& p : tyre.positions) {
        minR = std::min(minR, radiusXZ(p));
        maxR = std::max(maxR, radiusXZ(p));
    }
    EXPECT_NEAR(maxR, 0.6f, 1e-4);
    // The hole takes an unscaled wheel (radius 0.3).
    EXPECT_LE(minR, 0.3f + 1e-4f);
    EXPECT_GE(minR, 0.15f);
    // The blurred wheels differ from the sharp ones only in their pictures.
    EXPECT_NE(loadMesh("Wheel.X").materials[0].texture, loadMesh("Wheel2.X").materials[0].texture);
    EXPECT_NE(loadMesh("NWheel.X").materials[0].texture, loadMesh("NWheel2.X").materials[0].texture);
}

TEST(MeshShapes, RoundMeshesHaveTheirRadius) {
    struct Round {
        const char* name;
        float radius;
    };
    for (const Round& r : {Round{"Ball.X", 0.5f}, Round{"Jet2.X", 0.3f}}) {
        TestMesh mesh = loadMesh(r.name);
        for (const TestVec3& p : mesh.positions) {
            ASSERT_NEAR(std::sqrt(testDot(p, p)), r.radius, 1e-4) << r.name;
        }
    }
    EXPECT_EQ(loadMesh("Ball.X").materials.size(), 2u);
    // The checkpoint ring: radius 5 about z, lying in the x-y plane.
    TestMesh ring = loadMesh("CheckPoint.X");
    for (const TestVec3& p : ring.positions) {
        ASSERT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 5.0f, 0.3f + 1e-4f);
        ASSERT_LE(std::fabs(p.z), 0.3f + 1e-4f);
    }
}

TEST(MeshShapes, FlamesStartAtTheirBase) {
    // The jet flame is widest at y = +0.32 (the drawing moves that to the
    // jet's centre) and ends in a point at -0.68.
    TestMesh fire = loadMesh("Fire.X");
    float widestY = 0, widest = 0;
    for (const TestVec3& p : fire.positions) {
        if (radiusXZ(p) > widest + 1e-6f) {
            widest = radiusXZ(p);
            widestY = p.y;
        }
        if (p.y < -0.68f + 1e-4f) {
            EXPECT_LT(radiusXZ(p), 1e-4f);
        }
    }
    EXPECT_NEAR(widestY, 0.32f, 1e-4);
    // The muzzle flash: base at z = 0, point at z = 0.5.
    TestMesh flash = loadMesh("Fire2.X");
    for (const TestVec3& p : flash.positions) {
        if (p.z > 0.5f - 1e-4f) {
            EXPECT_LT(std::sqrt(p.x * p.x + p.y * p.y), 1e-4f);
        }
    }
}

TEST(MeshShapes, JetNozzlePointsDownAndTheGunBarrelForward) {
    TestMesh jet = loadMesh("Jet.X");
    Box b = boundsOf(jet);
    EXPECT_LT(b.lo.y, -0.2f);
    for (const TestVec3& p : jet.positions) {
        if (p.y < -0.06f) {
            EXPECT_LT(radiusXZ(p), 0.2f) << "the nozzle sits on the axis";
        }
    }
    Box arm = boundsOf(loadMesh("ARM.X"));
    EXPECT_GT(arm.hi.z, 0.5f);
    EXPECT_NEAR(arm.lo.z, -0.3f, 1e-4);
    EXPECT_NEAR(arm.lo.x, -0.3f, 1e-4);
    EXPECT_NEAR(arm.hi.x, 0.3f, 1e-4);
}

// Hinged flaps carry their hinge bar on the edge at z = -0.3, where the link
// meets them after the drawing turns them by their direction.
TEST(MeshShapes, FlapHingeBarsSitOnTheMinusZEdge) {
    for (const char* name : {"RudderF.X", "TrimF.X"}) {
        TestMesh mesh = loadMesh(name);
        bool any = false;
        for (size_t f = 0; f < mesh.faces.size(); ++f) {
            if (mesh.faceMaterials[f] != 1) continue;
            any = true;
            for (int k : mesh.faces[f]) EXPECT_LE(mesh.positions[size_t(k)].z, -0.24f + 1e-4f) << name;
        }
        EXPECT_TRUE(any) << name;
    }
}

TEST(MeshShapes, CompassNosePointsToMinusZAndFacesGoBackToFront) {
    TestMesh mesh = loadMesh("Compus.X");
    Box b = boundsOf(mesh);
    EXPECT_LE(b.hi.x - b.lo.x, 0.6f + 1e-4f);
    EXPECT_LE(b.hi.z - b.lo.z, 0.6f + 1e-4f);
    for (const TestVec3& p : mesh.positions) {
        if (p.z < b.lo.z + 1e-4f) {
            EXPECT_NEAR(p.x, 0, 1e-4) << "the nose is the -z tip";
        }
    }
    // Drawn without depth from +z: the faces are listed far (low z) to near,
    // and the subsets in material order keep that order.
    float last = -1e9f;
    int lastMaterial = 0;
    for (int f = 0; f < int(mesh.faces.size()); ++f) {
        float z = faceCentre(mesh, f).z;
        EXPECT_GE(z, last - 1e-5f) << "face " << f;
        EXPECT_GE(mesh.faceMaterials[size_t(f)], lastMaterial);
        last = z;
        lastMaterial = mesh.faceMaterials[size_t(f)];
    }
}

TEST(MeshShapes, WaterIsAHalfClearGridOfAtLeastTwentyCellsASide) {
    TestMesh mesh = loadMesh("water.X");
    std::set<float> xs, zs;
    for (const TestVec3& p : mesh.positions) {
        xs.insert(p.x);
        zs.insert(p.z);
    }
    EXPECT_GE(xs.size(), 21u);
    EXPECT_GE(zs.size(), 21u);
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_FLOAT_EQ(mesh.materials[0].diffuse[3], 0.6f);
    for (int f = 0; f < int(mesh.faces.size()); ++f) EXPECT_GT(faceFrontNormal(mesh, f).y, 0);
}

// ---- Materials -----------------------------------------------------------

// Chip meshes: material 0 is the one the game tints, so it is white and
// opaque (the chip's colour shows as it is).
TEST(MeshMaterials, ChipMeshesTintMaterialZero) {
    for (const char* name : {"Core.X", "Chip.X", "Wheel.X", "NWheel.X", "Rudder.X", "Trim.X", "Chip2.X", "Jet.X",
                             "RudderF.X", "TrimF.X", "ChipH.X", "Type0.X", "Type1.X", "Type2.X", "Type3.X",
                             "Type4.X", "Type5.X", "ARM.X", "Jet2.X", "CheckPoint.X"}) {
        TestMesh mesh = loadMesh(name);
        ASSERT_FALSE(mesh.materials.empty()) << name;
        const auto& d = mesh.materials[0].diffuse;
        EXPECT_EQ(d[0] + d[1] + d[2], 3.0f) << name;
        bool usesZero = std::count(mesh.faceMaterials.begin(), mesh.faceMaterials.end(), 0) > 0;
        EXPECT_TRUE(usesZero) << name;
    }
}

// Effects and markers have diffuse colour 0: their colour is the ambient
// (or emissive) colour the game writes per item. The bullet trail is the
// one the game never colours, so its diffuse (which the loader also takes
// as ambient) is the trail colour.
TEST(MeshMaterials, EffectsAndMarkersFaceMinusZWithDiffuseZero) {
    struct EffectCase {
        const char* name;
        bool black;
    };
    const EffectCase cases[] = {{"Dust.X", true},      {"Splash.X", true},     {"JetEffect.X", true},
                                {"Explosion.X", true}, {"Explosion2.X", true}, {"user.X", true},
                                {"userArm.X", true},   {"Bullet.X", false}};
    for (const EffectCase& c : cases) {
        TestMesh mesh = loadMesh(c.name);
        for (int f = 0; f < int(mesh.faces.size()); ++f) {
            TestVec3 n = faceFrontNormal(mesh, f);
            EXPECT_LT(n.z, 0) << c.name << " face " << f;
            EXPECT_NEAR(n.x, 0, 1e-6);
            EXPECT_NEAR(n.y, 0, 1e-6);
        }
        const auto& d = mesh.materials[0].diffuse;
        if (c.black) {
            EXPECT_EQ(d[0] + d[1] + d[2], 0.0f) << c.name;
        } else {
            EXPECT_GT(d[0] + d[1] + d[2], 1.0f) << c.name;
        }
    }
}

TEST(MeshMaterials, SkyHasTexturedSidesTopAndBottom) {
    TestMesh sky = loadMesh("SkyBox.X");
    ASSERT_EQ(sky.materials.size(), 3u);
    for (const TestMaterial& m : sky.materials) EXPECT_FALSE(m.texture.empty());
    for (const auto& uv : sky.uvs) {
        // Clamped addressing: coordinates stay inside the picture.
        EXPECT_GE(uv[0], 0.0f);
        EXPECT_LE(uv[0], 1.0f);
        EXPECT_GE(uv[1], 0.0f);
        EXPECT_LE(uv[1], 1.0f);
    }
}

// ---- The land ------------------------------------------------------------

namespace {

int minimumAlpha(const std::string& name) {
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(resourcePath(name).c_str(), &w, &h, &n, 4);
    EXPECT_NE(pixels, nullptr) << name;
    if (pixels == nullptr) return -1;
    int lowest = 255;
    for (int i = 0; i < w * h; ++i) lowest = std::min(lowest, int(pixels[i * 4 + 3]));
    stbi_image_free(pixels);
    return lowest;
}

}  // namespace

TEST(LandMesh, FitsSixteenBitIndicesAndTheFaceLimit) {
    TestMesh land = loadMesh("Land.x");
    EXPECT_LE(land.positions.size(), 65535u);
    EXPECT_LE(land.faces.size(), 40000u);
    EXPECT_GT(land.faces.size(), 1000u);
}

// Three surfaces by emissive colour: neutral (0), a grippy road (green and
// blue above 0) and a slippery patch (below 0); faces grouped by material
// in material order, so the game's attribute ranges are the materials.
TEST(LandMesh, SurfacesComeFromEmissiveColoursInMaterialOrder) {
    TestMesh land = loadMesh("Land.x");
    ASSERT_EQ(land.materials.size(), 3u);
    const auto& neutral = land.materials[0].emissive;
    const auto& road = land.materials[1].emissive;
    const auto& ice = land.materials[2].emissive;
    EXPECT_EQ(neutral[0] + neutral[1] + neutral[2], 0.0f);
    EXPECT_EQ(road[0], 0.0f);
    EXPECT_GT(road[1], 0.0f);
    EXPECT_GE(road[2], 0.0f);
    EXPECT_EQ(ice[0], 0.0f);
    EXPECT_LT(ice[1], 0.0f);
    EXPECT_LT(ice[2], 0.0f);
    EXPECT_GT(ice[1], -1.0f) << "grip stays above 0";
    EXPECT_TRUE(std::is_sorted(land.faceMaterials.begin(), land.faceMaterials.end()));
    for (int m = 0; m < 3; ++m) {
        EXPECT_GT(std::count(land.faceMaterials.begin(), land.faceMaterials.end(), m), 10) << m;
        EXPECT_FALSE(land.materials[size_t(m)].texture.empty());
        // Drawn at material alpha 0.5 and cut at 102: the texture must
        // keep 204 or more.
        EXPECT_GE(minimumAlpha(land.materials[size_t(m)].texture), 204) << land.materials[size_t(m)].texture;
        EXPECT_EQ(land.materials[size_t(m)].diffuse[3], 1.0f);
    }
    // Seen from above: no face looks down (the ramp's sides stand upright).
    for (int f = 0; f < int(land.faces.size()); ++f) ASSERT_GE(faceFrontNormal(land, f).y, 0) << "face " << f;
}

TEST(LandMesh, PlainHillsSlopeIntoWaterAndARamp) {
    TestMesh land = loadMesh("Land.x");
    float highest = -1e9f, lowest = 1e9f;
    int plain = 0, shore = 0;
    for (const TestVec3& p : land.positions) {
        highest = std::max(highest, p.y);
        lowest = std::min(lowest, p.y);
        if (std::sqrt(p.x * p.x + p.z * p.z) < 36) {
            ++plain;
            bool onRamp = p.x >= 12 && p.x <= 20 && p.z >= 10 && p.z <= 27;
            if (!onRamp) {
                EXPECT_EQ(p.y, 0.0f) << "the plain round the start is flat at " << p.x << ", " << p.z;
            }
        }
        if (p.y < -0.45f && p.y > -3) ++shore;
    }
    EXPECT_GT(plain, 100);
    EXPECT_GT(highest, 5.0f) << "hills";
    EXPECT_LT(lowest, -5.0f) << "a lake under the water level";
    EXPECT_GT(shore, 20) << "a gentle slope runs into the water";
    // The ramp: road faces near the start that slope upward to the north.
    int rampFaces = 0;
    for (int f = 0; f < int(land.faces.size()); ++f) {
        TestVec3 c = faceCentre(land, f);
        TestVec3 n = faceFrontNormal(land, f);
        if (land.faceMaterials[size_t(f)] == 1 && c.y > 0.2f && std::sqrt(c.x * c.x + c.z * c.z) < 36 && n.z < 0) {
            ++rampFaces;
        }
    }
    EXPECT_GE(rampFaces, 2);
}
