// Loading a land: the collision mesh's surfaces from the materials' emissive
// colours (each face its own material), the display copy half transparent
// with the coding removed, the checksum, and a failed load keeping the old
// land.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "render/land_loader.h"
#include "render/scene_assets.h"

namespace {

// Four triangles on y = 0 over x, z in -10..10. Material 0 has no faces, so
// the sorted ranges (materials 1 and 2) differ from the material numbers.
std::string landText(const char* material1Emissive) {
    // Six vertices, four triangles and a list of 3 materials for 4 faces with indices 2,1,2,1, so
    // faces 1 and 3 use material 1 and faces 0 and 2 use material 2.
    std::string s =
        "xof 0302txt 0032\n"
        "Mesh Ground {\n 6;\n"
        " -10.0;0.0;-10.0;, 0.0;0.0;-10.0;, 10.0;0.0;-10.0;,\n"
        " -10.0;0.0;10.0;, 0.0;0.0;10.0;, 10.0;0.0;10.0;;\n"
        " 4;\n 3;0,3,1;, 3;1,3,4;, 3;1,4,2;, 3;2,4,5;;\n"
        " MeshMaterialList {\n  3;\n  4;\n  2,1,2,1;;\n";
    // Only material 1's emissive colour changes between tests; material 2's black gives the
    // defaults drag 0, grip 1 and friction 1.
    const char* emissive[3] = {"0.9;0.9;0.9", material1Emissive, "0.0;0.0;0.0"};
    for (const char* e : emissive) {
        // Each material is diffuse RGBA, specular power, specular colour and then the emissive
        // colour, which is where the loader reads the surface from.
        s += "  Material {\n   0.5;0.6;0.7;1.0;;\n   5.0;\n   0.0;0.0;0.0;;\n   ";
        s += e;
        s += ";;\n  }\n";
    }
    s += " }\n}\n";
    return s;
}

class LandLoaderTest : public ::testing::Test {
protected:
    // The working directory is saved so that TearDown can restore it whatever a load leaves, and
    // each test gets a fresh temporary folder and world.
    void SetUp() override {
        previous = std::filesystem::current_path();
        char pattern[] = "/tmp/qv_land_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, 10);
    }
    void TearDown() override {
        // landDisplayMesh is not a fixture member but set by the loader, so it is unloaded and
        // deleted here to keep one test's land out of the next.
        if (landDisplayMesh) landDisplayMesh->unload();
        delete landDisplayMesh;
        landDisplayMesh = nullptr;
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::string write(const char* name, const std::string& text) {
        const std::string path = (folder / name).string();
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path previous, folder;
    std::unique_ptr<PhysicsWorld> world;
};

TEST_F(LandLoaderTest, SurfacesComeFromEachFacesOwnMaterial) {
    const std::string path = write("ground.x", landText("0.5;-2.0;0.25"));
    // With previous passed as the last argument, the working directory must end where it started.
    ASSERT_EQ(loadLand(nullptr, path.c_str(), world.get(), previous.c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), previous);
    ASSERT_NE(world->land, nullptr);
    ASSERT_EQ(world->land->faceCount, 4);
    EXPECT_EQ(landFaceCount, 4);
    EXPECT_EQ(world->landBody->meshKind, -1);
    EXPECT_EQ(world->landCheckFrame, -1);
    int coded = 0;
    for (const LandFace& face : world->land->faces) {
        if (face.materialIndex == 1) {
            ++coded;
            // Emissive red, green and blue become drag, grip and friction: drag 0.5, grip -2 + 1 =
            // -1 raised to 0, friction 0.25 + 1 = 1.25.
            EXPECT_FLOAT_EQ(face.wheelDrag, 0.5f);
            EXPECT_FLOAT_EQ(face.gripFactor, 0.0f);  // -2 + 1, raised to 0
            EXPECT_FLOAT_EQ(face.frictionFactor, 1.25f);
        } else {
            EXPECT_EQ(face.materialIndex, 2);
            EXPECT_FLOAT_EQ(face.wheelDrag, 0.0f);
            EXPECT_FLOAT_EQ(face.gripFactor, 1.0f);
            EXPECT_FLOAT_EQ(face.frictionFactor, 1.0f);
        }
    }
    EXPECT_EQ(coded, 2);
    // The display copy: half transparent, the coding not drawn.
    ASSERT_NE(landDisplayMesh, nullptr);
    for (const MeshMaterial& m : landDisplayMesh->data.materials) {
        EXPECT_EQ(m.diffuse[3], 0.5f);
        EXPECT_EQ(m.emissive[0], 0.0f);
        EXPECT_EQ(m.emissive[1], 0.0f);
        EXPECT_EQ(m.emissive[2], 0.0f);
    }
}

// The files differ only in material 1's blue emissive, 0.25 against 0.26, so a changed checksum
// shows surfaces are hashed; reloading a gives the first value back.
TEST_F(LandLoaderTest, ChecksumFollowsGeometryAndSurfaces) {
    const std::string a = write("a.x", landText("0.5;-2.0;0.25"));
    const std::string b = write("b.x", landText("0.5;-2.0;0.26"));
    ASSERT_EQ(loadLand(nullptr, a.c_str(), world.get(), nullptr), 0);
    const uint64_t first = landChecksum;
    ASSERT_EQ(loadLand(nullptr, b.c_str(), world.get(), nullptr), 0);
    EXPECT_NE(landChecksum, first);
    ASSERT_EQ(loadLand(nullptr, a.c_str(), world.get(), nullptr), 0);
    EXPECT_EQ(landChecksum, first);
}

TEST_F(LandLoaderTest, FailedLoadKeepsTheOldLand) {
    const std::string good = write("good.x", landText("0.0;0.0;0.0"));
    ASSERT_EQ(loadLand(nullptr, good.c_str(), world.get(), nullptr), 0);
    const LandCollisionMesh* land = world->land;
    const MeshAsset* display = landDisplayMesh;
    const uint64_t checksum = landChecksum;
    const std::string broken = write("broken.x", "xof 0302txt 0032\nMesh Ground {\n 3;\n");
    // A truncated file, a missing file and a missing folder must each return a negative result and
    // leave the land, its display copy and the checksum as the good load left them.
    for (const std::string& path : {broken, (folder / "missing.x").string(), std::string("/no/such/folder/land.x")}) {
        EXPECT_LT(loadLand(nullptr, path.c_str(), world.get(), nullptr), 0) << path;
        EXPECT_EQ(world->land, land);
        EXPECT_EQ(landDisplayMesh, display);
        EXPECT_EQ(landChecksum, checksum);
    }
    // The kept land still answers height queries, with the ground at y 0.
    EXPECT_EQ(world->land->heightAt(0.0f, 0.0f), 0.0f);
}

}  // namespace
