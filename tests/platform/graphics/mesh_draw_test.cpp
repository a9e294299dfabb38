// Meshes and images on the recording device: subsets in the order opaque then
// translucent with their own materials and textures, textures found whatever
// the case of their names, and PNG decoding with its limits.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/media/file_lookup.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/image_texture.h"
#include "platform/media/png_image.h"
#include "platform/graphics/recording_render_device.h"

namespace {

const char* const cubePath = QV_FIXTURES "/meshes/cube_text.x";

struct LoadedCube {
    RecordingRenderDevice device;
    MeshAsset mesh;
    LoadedCube() {
        EXPECT_EQ(mesh.load(&device, cubePath), 0) << mesh.lastError;
        EXPECT_EQ(mesh.acquireDeviceCopy(), 0);
        device.BeginScene();
        device.clearLog();
    }
};

// Cube materials: 0 white at alpha 0.5 with the crate texture, 1 red, 2 the
// fan's green; both of the latter opaque.
TEST(MeshDraw, OpaqueSubsetsFirstThenTranslucentEachWithItsMaterialAndTexture) {
    // The cube fixture's first material names its texture as "Tex\Crate.PNG". It is found anyway,
    // while material 1 names no texture that loads.
    LoadedCube cube;
    ASSERT_TRUE(cube.mesh.textures[0].valid()) << "\"Tex\\Crate.PNG\" should be found as Tex/crate.png";
    EXPECT_FALSE(cube.mesh.textures[1].valid());
    ASSERT_EQ(cube.mesh.draw(true, true), 0);
    // Each subset of the cube draws once: the opaque materials 1 and 2 in attribute-table order,
    // then the translucent material 0 last.
    ASSERT_EQ(cube.device.draws.size(), 3u);
    const uint32_t order[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        const DrawRecord& draw = cube.device.draws[i];
        const AttributeRange* range = nullptr;
        // The range is looked up by material number rather than by table place, because a material
        // without faces gets no range.
        for (const AttributeRange& r : cube.mesh.attributeTable)
            if (r.material == order[i]) range = &r;
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(draw.state.material, deviceMaterial(cube.mesh.data.materials[order[i]])) << "draw " << i;
        EXPECT_EQ(draw.state.textures[0], cube.mesh.textures[order[i]]) << "draw " << i;
        EXPECT_EQ(draw.state.vertexShader, fvfMesh);
        // The faces of its range, in sorted order.
        ASSERT_EQ(draw.indices.size(), range->faceCount * 3);
        // The indices must be the range's slice of sortedIndices. For example, material 2's range
        // {2, 12, 3} gives nine indices starting at sortedIndices[36].
        for (size_t k = 0; k < draw.indices.size(); ++k)
            EXPECT_EQ(draw.indices[k], cube.mesh.sortedIndices[range->firstFace * 3 + k]);
    }
}

// The cube has two opaque subsets (materials 1 and 2, alpha 1) and one translucent subset
// (material 0, alpha 0.5), so each flag pair predicts the alphas in draw order. With both flags
// false, nothing is drawn.
TEST(MeshDraw, FlagsSelectOpaqueOrTranslucentSubsets) {
    struct Case {
        bool opaque, translucent;
        std::vector<float> alphas;  // diffuse alpha of each draw
    } cases[] = {{true, false, {1, 1}}, {false, true, {0.5f}}, {false, false, {}}};
    for (const Case& c : cases) {
        LoadedCube cube;
        cube.mesh.draw(c.opaque, c.translucent);
        ASSERT_EQ(cube.device.draws.size(), c.alphas.size());
        for (size_t i = 0; i < c.alphas.size(); ++i)
            EXPECT_EQ(cube.device.draws[i].state.material.diffuse.a, c.alphas[i]);
    }
}

// The game tints chips by rewriting material 0 before each draw, and makes
// the land translucent by rewriting every alpha: the next draw follows.
TEST(MeshDraw, RewrittenMaterialsTakeEffectAtTheNextDraw) {
    LoadedCube cube;
    MeshMaterial& red = cube.mesh.material(1);
    red.diffuse[0] = 0, red.diffuse[1] = 0, red.diffuse[2] = 1;
    // Setting material 0's alpha to 1 makes it opaque, and setting material 2's alpha to 0.5 makes
    // it translucent. The expected order becomes 0 (white), 1 (now blue), then 2 (green keeps its
    // 0.8).
    cube.mesh.material(0).diffuse[3] = 1.0f;
    cube.mesh.material(2).diffuse[3] = 0.5f;
    cube.mesh.draw(true, true);
    ASSERT_EQ(cube.device.draws.size(), 3u);
    EXPECT_EQ(cube.device.draws[0].state.material.diffuse, (D3DCOLORVALUE{1, 1, 1, 1}));
    EXPECT_EQ(cube.device.draws[1].state.material.diffuse, (D3DCOLORVALUE{0, 0, 1, 1}));
    EXPECT_EQ(cube.device.draws[2].state.material.diffuse.g, 0.8f);
}

// A texture that cannot be found leaves textures[0] invalid, and draw still succeeds without it.
// Once the device copy is released, draw fails, the device still resets, and unload empties the
// vertices.
TEST(MeshDraw, MissingTextureLeavesTheSubsetUntexturedAndReleaseLeavesNothing) {
    RecordingRenderDevice device;
    const std::string text = std::string(QV_FIXTURES) + "/meshes/missing_texture.x";
    MeshAsset mesh;
    ASSERT_EQ(mesh.load(&device, text.c_str()), 0) << mesh.lastError;
    EXPECT_FALSE(mesh.textures[0].valid());
    ASSERT_EQ(mesh.acquireDeviceCopy(), 0);
    device.BeginScene();
    EXPECT_EQ(mesh.draw(true, true), 0);
    device.EndScene();
    mesh.releaseDeviceCopy();
    EXPECT_EQ(mesh.draw(true, true), E_FAIL);  // no device copy: nothing drawn
    EXPECT_EQ(device.Reset(640, 480), 0);
    mesh.unload();
    EXPECT_EQ(mesh.vertexCount(), 0u);
}

TEST(MeshDraw, FailedLoadLeavesAnEmptyMesh) {
    RecordingRenderDevice device;
    MeshAsset mesh;
    ASSERT_EQ(mesh.load(&device, cubePath), 0);
    // The second load reads a PNG as a mesh, so it fails. The failure also throws away the cube
    // loaded just before: loaded goes false, no faces remain, and lastError names the bad file.
    EXPECT_EQ(mesh.load(&device, QV_FIXTURES "/images/quarters.png"), E_FAIL);
    EXPECT_FALSE(mesh.loaded);
    EXPECT_EQ(mesh.faceCount(), 0u);
    EXPECT_NE(strstr(mesh.lastError, "quarters.png"), nullptr) << mesh.lastError;
    EXPECT_EQ(mesh.acquireDeviceCopy(), E_FAIL);
}

// The names are looked up under the meshes directory. Backslashes count as separators and case is
// ignored, while the path handed back keeps the spelling on disk ("/Tex/crate.png"). A
// parent-directory name, an absolute name or an empty name is never found.
TEST(FileLookup, NamesFromFilesMatchIgnoringCaseAndBackslashes) {
    struct Case {
        const char* name;
        bool found;
        const char* suffix;
    } cases[] = {
        {"Tex\\Crate.PNG", true, "/Tex/crate.png"}, {"tex/CRATE.png", true, "/Tex/crate.png"},
        {"cube_text.x", true, "/cube_text.x"},     {"Tex\\Gone.png", false, ""},
        {"../meshes/cube_text.x", false, ""},      {"/etc/passwd", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(findFileIgnoringCase(QV_FIXTURES "/meshes", c.name, path), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(path, std::string(QV_FIXTURES "/meshes") + c.suffix) << c.name;
        }
    }
}

// Pixels are 32-bit ARGB with row 0 at the top. So index 31 is the top-right pixel (green), 31 *
// 32 is the bottom-left (blue), and the last index is the bottom-right (white at alpha 0x80).
TEST(PngImage, DecodesToArgbRowsFromTheTop) {
    PixelImage image;
    ASSERT_TRUE(decodePngFile(QV_FIXTURES "/images/quarters.png", image));
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 32u);
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[31], 0xFF00FF00u);
    EXPECT_EQ(image.pixels[31 * 32], 0xFF0000FFu);
    EXPECT_EQ(image.pixels[31 * 32 + 31], 0x80FFFFFFu);
}

// A width of 4096 loads, but 4097 in either dimension fails. Truncated, absent and non-PNG files
// fail too, and the texture handle is valid exactly when creation succeeded.
TEST(PngImage, UndecodableOrTooLargeImagesFail) {
    struct Case {
        const char* file;
        bool loads;
    } cases[] = {
        {"wide4096.png", true},     {"wide4097.png", false}, {"tall4097.png", false},
        {"truncated.png", false},   {"missing.png", false},  {"../meshes/cube_text.x", false},
    };
    RecordingRenderDevice device;
    for (const Case& c : cases) {
        const std::string path = std::string(QV_FIXTURES "/images/") + c.file;
        ImageTexture texture;
        EXPECT_EQ(createTextureFromFile(device, path.c_str(), &texture) == 0, c.loads) << c.file;
        EXPECT_EQ(texture.handle.valid(), c.loads) << c.file;
        if (c.loads) {
            EXPECT_EQ(texture.width, 4096u);
        }
        // releaseImageTexture is called for every case, including the failures, whose handle is
        // invalid.
        releaseImageTexture(device, texture);
    }
}

}  // namespace
