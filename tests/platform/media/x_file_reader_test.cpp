// The ".x" reader on hand-written files: the vertex order the land depends on,
// generated normals, text and binary agreeing, and bad files refused whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/x_file_reader.h"

namespace {

bool readText(const std::string& text, XMeshData& mesh, XReadError& error) {
    return readXFileFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "test.x", mesh, error);
}

struct ExpectedVertex {
    float position[3];
    float normal[3];
};

// Vertex 2 and 1 are shared by faces with different normals: they get copies
// appended in the order their corners come, after all the file's vertices;
// vertex 3, first used by the second face, keeps its place with that face's
// normal. A quad is fanned from its first corner. A second mesh follows with
// its indices and materials moved past the first's.
TEST(XFileVertexOrder, FileOrderThenCopiesInFaceOrderThenNextMesh) {
    const std::string text = R"(xof 0303txt 0032
Mesh A {
 4;
 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 2.0;1.0;0.0;;
 2;
 3;0,1,2;, 3;2,1,3;;
 MeshNormals {
  2; 0.0;0.0;-1.0;, 0.0;1.0;0.0;;
  2; 3;0,0,0;, 3;1,1,1;;
 }
}
Mesh B {
 4;
 5.0;0.0;0.0;, 6.0;0.0;0.0;, 6.0;1.0;0.0;, 5.0;1.0;0.0;;
 1;
 4;0,1,2,3;;
 MeshMaterialList { 1; 1; 0;; Material { 0.5;0.5;0.5;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
}
)";
    XMeshData mesh;
    XReadError error;
    ASSERT_TRUE(readText(text, mesh, error)) << error.message;
    const ExpectedVertex expected[] = {
        {{0, 0, 0}, {0, 0, -1}}, {{1, 0, 0}, {0, 0, -1}}, {{1, 1, 0}, {0, 0, -1}}, {{2, 1, 0}, {0, 1, 0}},
        {{1, 1, 0}, {0, 1, 0}},  {{1, 0, 0}, {0, 1, 0}},  {{5, 0, 0}, {0, 0, 0}},  {{6, 0, 0}, {0, 0, 0}},
        {{6, 1, 0}, {0, 0, 0}},  {{5, 1, 0}, {0, 0, 0}},
    };
    ASSERT_EQ(mesh.vertices.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(mesh.vertices[i].position[j], expected[i].position[j]) << "vertex " << i;
            if (i < 6) { EXPECT_EQ(mesh.vertices[i].normal[j], expected[i].normal[j]) << "vertex " << i; }
        }
    }
    const std::vector<uint16_t> indices = {0, 1, 2, 4, 5, 3, 6, 7, 8, 6, 8, 9};
    EXPECT_EQ(mesh.indices, indices);
    // Mesh A has no material list: one white material of its own.
    const std::vector<uint32_t> faceMaterials = {0, 0, 1, 1};
    EXPECT_EQ(mesh.faceMaterials, faceMaterials);
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0].diffuse[0], 1.0f);
    EXPECT_EQ(mesh.materials[0].diffuse[3], 1.0f);
    EXPECT_EQ(mesh.materials[1].diffuse[0], 0.5f);
    // No texture coordinates in the file: (0, 0).
    for (const XMeshVertex& v : mesh.vertices) {
        EXPECT_EQ(v.texCoord[0], 0.0f);
        EXPECT_EQ(v.texCoord[1], 0.0f);
    }
}

// Without MeshNormals a vertex gets the normalised sum of its faces' unit
// normals: the two corners on the fold between a floor and a wall point
// halfway between them, each other corner takes its own face's normal.
TEST(XFileNormals, MissingNormalsAreSmoothedFromFaces) {
    const std::string text = R"(xof 0302txt 0064
Mesh Fold {
 4;
 0.0;0.0;0.0;, 0.0;0.0;1.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
 2;
 3;0,1,2;, 3;1,0,3;;
}
)";
    XMeshData mesh;
    XReadError error;
    ASSERT_TRUE(readText(text, mesh, error)) << error.message;
    ASSERT_EQ(mesh.vertices.size(), 4u);
    const float h = 1.0f / std::sqrt(2.0f);
    const float expected[4][3] = {{h, h, 0}, {h, h, 0}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(mesh.vertices[i].normal[j], expected[i][j], 1e-6f) << i;
}

// A frame's matrix moves the positions and turns the normals; a nested
// frame's matrix acts before its parent's.
TEST(XFileFrames, NestedTransformsApplyChildFirst) {
    XMeshData mesh;
    XReadError error;
    ASSERT_TRUE(readXFile(QV_FIXTURES "/meshes/cube_text.x", mesh, error)) << error.message;
    // Cube vertex 0 (-1, -1, -1) under Body: rows (0 0 -1), (0 1 0), (1 0 0),
    // translation (2 3 4): (x, y, z) -> (z + 2, y + 3, -x + 4).
    EXPECT_EQ(mesh.vertices[0].position[0], 1.0f);
    EXPECT_EQ(mesh.vertices[0].position[1], 2.0f);
    EXPECT_EQ(mesh.vertices[0].position[2], 5.0f);
    // Its first corner is on the front face, normal (0, 0, -1) -> (-1, 0, 0).
    EXPECT_NEAR(mesh.vertices[0].normal[0], -1.0f, 1e-6f);
    EXPECT_NEAR(mesh.vertices[0].normal[2], 0.0f, 1e-6f);
    // The fan's first vertex (0, 0, 0) under Lid then Body: Lid moves it to
    // (0, 0, 5), Body then to (5 + 2, 3, 4).
    const XMeshVertex& fan = mesh.vertices[mesh.vertices.size() - 5];
    EXPECT_EQ(fan.position[0], 7.0f);
    EXPECT_EQ(fan.position[1], 3.0f);
    EXPECT_EQ(fan.position[2], 4.0f);
    // Its normal (0, 1, 0): Lid turns it to (0, 0, 1), Body to (1, 0, 0).
    EXPECT_NEAR(fan.normal[0], 1.0f, 1e-6f);
    EXPECT_NEAR(fan.normal[1], 0.0f, 1e-6f);
}

TEST(XFileFormats, BinaryThirtyTwoAndSixtyFourBitReadLikeText) {
    XMeshData text, bin32, bin64;
    XReadError error;
    ASSERT_TRUE(readXFile(QV_FIXTURES "/meshes/cube_text.x", text, error)) << error.message;
    ASSERT_TRUE(readXFile(QV_FIXTURES "/meshes/cube_bin32.x", bin32, error)) << error.message;
    ASSERT_TRUE(readXFile(QV_FIXTURES "/meshes/cube_bin64.x", bin64, error)) << error.message;
    for (const XMeshData* other : {&bin32, &bin64}) {
        ASSERT_EQ(other->vertices.size(), text.vertices.size());
        EXPECT_EQ(0, memcmp(other->vertices.data(), text.vertices.data(), text.vertices.size() * sizeof(XMeshVertex)));
        EXPECT_EQ(other->indices, text.indices);
        EXPECT_EQ(other->faceMaterials, text.faceMaterials);
        ASSERT_EQ(other->materials.size(), text.materials.size());
        for (size_t i = 0; i < text.materials.size(); ++i) {
            EXPECT_EQ(0, memcmp(other->materials[i].diffuse, text.materials[i].diffuse, 16 * 4 + 4));
            EXPECT_STREQ(other->materials[i].textureName, text.materials[i].textureName);
        }
    }
    EXPECT_STREQ(text.materials[0].textureName, "Tex\\Crate.PNG");
    EXPECT_EQ(text.materials[1].emissive[0], 0.25f);
    EXPECT_EQ(text.materials[1].emissive[2], -2.0f);
}

// A material list may name a material defined elsewhere in the file, before
// or after the mesh; the named one is used, its colours intact.
TEST(XFileMaterials, ReferencesFindNamedMaterialsAnywhere) {
    const std::string text = R"(xof 0303txt 0032
Material Early { 0.1;0.2;0.3;0.4;; 5.0; 0.5;0.6;0.7;; 0.25;0.5;-2.0;; TextureFilename { "a.png"; } }
Mesh M {
 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
 2; 3;0,1,2;, 3;0,2,1;;
 MeshMaterialList { 2; 2; 1,0;; { Late } { Early <00000000-0000-0000-0000-000000000000> } }
}
Material Late { 0.9;0.8;0.7;1.0;; 2.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
)";
    XMeshData mesh;
    XReadError error;
    ASSERT_TRUE(readText(text, mesh, error)) << error.message;
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0].diffuse[0], 0.9f);
    EXPECT_EQ(mesh.materials[1].diffuse[3], 0.4f);
    EXPECT_EQ(mesh.materials[1].power, 5.0f);
    EXPECT_EQ(mesh.materials[1].specular[2], 0.7f);
    EXPECT_EQ(mesh.materials[1].emissive[2], -2.0f);
    EXPECT_EQ(mesh.materials[1].ambient[1], 0.2f);
    EXPECT_STREQ(mesh.materials[1].textureName, "a.png");
    const std::vector<uint32_t> faceMaterials = {1, 0};
    EXPECT_EQ(mesh.faceMaterials, faceMaterials);
}

// A small valid mesh; each bad case replaces one piece of it.
const char* const goodMesh = R"(xof 0303txt 0032
Mesh M {
 3;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 0.0;1.0;0.0;;
 1;
 3;0,1,2;;
 MeshNormals { 1; 0.0;0.0;-1.0;; 1; 3;0,0,0;; }
 MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.0;, 0.0;1.0;; }
 MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
}
)";

struct BadText {
    const char* name;
    const char* find;     // replaced in goodMesh
    const char* replace;
    const char* message;  // part of the error
};

void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }

std::string applyCase(const BadText& c) {
    std::string text = goodMesh;
    size_t at = text.find(c.find);
    if (at == std::string::npos) ADD_FAILURE() << "case text not found: " << c.find;
    else text.replace(at, strlen(c.find), c.replace);
    return text;
}

class XFileBadText : public testing::TestWithParam<BadText> {};

TEST_P(XFileBadText, RefusedWithFileAndLineAndNothingLoaded) {
    XMeshData mesh;
    XReadError error;
    const std::string text = applyCase(GetParam());
    EXPECT_FALSE(readText(text, mesh, error));
    EXPECT_NE(strstr(error.message, GetParam().message), nullptr) << error.message;
    EXPECT_EQ(strncmp(error.message, "test.x", 6), 0) << error.message;
    EXPECT_TRUE(mesh.vertices.empty() && mesh.indices.empty() && mesh.materials.empty());
}

const BadText badTexts[] = {
    {"Truncated", "} }\n}\n", "} }\n", ":12: file ends inside Mesh"},
    {"VertexCountOverData", " 3;\n 0.0", " 5;\n 0.0", "Mesh data ends before its vertices"},
    {"IndexOutOfRange", "3;0,1,2;;\n MeshNormals", "3;0,1,3;;\n MeshNormals", ":8: Mesh: vertex index 3 out of range"},
    {"TooManyVertices", " 3;\n 0.0", " 65536;\n 0.0", "vertex count 65536 is over 65535"},
    {"TooManyFaces", " 1;\n 3;0,1,2;;\n MeshN", " 1000001;\n 3;0,1,2;;\n MeshN", "over 1000000"},
    {"TwoCornerFace", "3;0,1,2;;\n MeshNormals", "2;0,1;;\n MeshNormals", "a face has 2 corners"},
    {"NormalFacesDisagree", "0.0;0.0;-1.0;; 1; 3;0,0,0;;", "0.0;0.0;-1.0;; 2; 3;0,0,0;;", "MeshNormals: 2 faces"},
    {"NormalIndexOutOfRange", "3;0,0,0;;", "3;0,0,1;;", "normal index 1 out of range"},
    {"NormalCornersDisagree", "3;0,0,0;;", "4;0,0,0,0;;", "has 4 corners"},
    {"CoordinatesDisagree", "MeshTextureCoords { 3;", "MeshTextureCoords { 2;", "2 coordinates for 3 vertices"},
    {"MaterialIndexOutOfRange", "{ 1; 1; 0;;", "{ 1; 1; 1;;", "material index 1 out of range"},
    {"MaterialCountDisagree", "{ 1; 1; 0;;", "{ 2; 1; 0;;", "1 materials given for 2"},
    {"MoreMaterialIndicesThanFaces", "{ 1; 1; 0;;", "{ 1; 2; 0,0;;", "2 face indices for 1 faces"},
    {"MissingReference", "Material { 1.0;1.0;1.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }", "{ Nowhere }",
     "no material named \"Nowhere\""},
    {"ShortMaterial", "1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }", "1.0; 0.0;0.0;0.0;; }", "ends before its emissive"},
    {"HugeNumber", " 1.0;0.0;0.0;,", " 1e999;0.0;0.0;,", ":5: number out of range"},
    {"FloatOverflow", " 1.0;0.0;0.0;,", " 1e300;0.0;0.0;,", "vertices is out of range"},
    {"NegativeCount", " 3;\n 0.0", " -3;\n 0.0", "not a count"},
    {"StrayCharacter", "Mesh M {", "Mesh M { @", "unexpected character 0x40"},
    {"UnterminatedString", "Mesh M {", "Mesh M { \"abc", "unterminated string"},
    {"BadVersion", "xof 0303txt", "xof 0301txt", "unsupported version"},
    {"CompressedFormat", "xof 0303txt", "xof 0303tzip", "unsupported format"},
    {"NoMesh", "Mesh M {", "Dummy M {", "no mesh"},
    // Values beyond the counts: only loose numbers count, not the nested
    // materials of a material list or the texture name of a material.
    {"ExtraFace", " 1;\n 3;0,1,2;;\n MeshN", " 1;\n 3;0,1,2;,\n 3;0,2,1;;\n MeshN",
     ":9: Mesh: more values than its counts say (4 left over)"},
    {"ExtraNormalFace", "1; 3;0,0,0;; }", "1; 3;0,0,0;, 3;0,0,0;; }", "MeshNormals: more values"},
    {"ExtraCoordinatePair", "0.0;1.0;; }", "0.0;1.0;, 1.0;1.0;; }", ":10: MeshTextureCoords: more values"},
    {"ExtraMaterialIndex", "{ 1; 1; 0;;", "{ 1; 1; 0,0;;", "MeshMaterialList: more values"},
    {"ExtraMaterialValue", "0.0;0.0;0.0;; } }", "0.0;0.0;0.0;; 2.0; } }", "Material: more values"},
};

INSTANTIATE_TEST_SUITE_P(Cases, XFileBadText, testing::ValuesIn(badTexts),
                         [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

TEST(XFileBadText, NestingDeeperThanSixtyFourIsRefused) {
    for (int depth : {64, 65}) {
        std::string text = "xof 0303txt 0032\n";
        for (int i = 0; i < depth - 1; ++i) text += "Frame {\n";
        text += "Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }\n";
        for (int i = 0; i < depth - 1; ++i) text += "}\n";
        XMeshData mesh;
        XReadError error;
        bool ok = readText(text, mesh, error);
        EXPECT_EQ(ok, depth <= xMaxNesting) << depth << ": " << error.message;
        if (!ok) {
            EXPECT_NE(strstr(error.message, "nesting deeper than 64"), nullptr) << error.message;
        }
    }
}

// Binary damage: each case edits the bytes of the 32-bit binary fixture.
std::vector<uint8_t> fixtureBytes(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path, "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
}

size_t findFloat(const std::vector<uint8_t>& bytes, float value) {
    for (size_t i = 16; i + 4 <= bytes.size(); ++i) {
        float f;
        memcpy(&f, &bytes[i], 4);
        if (f == value) return i;
    }
    return 0;
}

TEST(XFileBadBinary, DamageIsRefusedWithOffset) {
    const std::vector<uint8_t> good = fixtureBytes(QV_FIXTURES "/meshes/cube_bin32.x");
    ASSERT_GT(good.size(), 100u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t{17}}) {
        std::vector<uint8_t> b(good.begin(), good.begin() + cut);
        cases.push_back({"truncated", b, "offset"});
    }
    {
        std::vector<uint8_t> b = good;
        size_t at = findFloat(b, 0.75f);
        float nan = NAN;
        memcpy(&b[at], &nan, 4);
        cases.push_back({"nan", b, "not finite"});
    }
    {
        // A float list whose count runs past the end of the file.
        std::vector<uint8_t> b = good;
        for (size_t i = 16; i + 6 <= b.size(); ++i)
            if (b[i] == 7 && b[i + 1] == 0) {
                b[i + 2] = 0xFF;
                b[i + 3] = 0xFF;
                break;
            }
        cases.push_back({"long list", b, "runs past the end"});
    }
    {
        std::vector<uint8_t> b = good;
        b[16] = 99;
        cases.push_back({"unknown token", b, "offset 16: unknown token 99"});
    }
    for (const Case& c : cases) {
        XMeshData mesh;
        XReadError error;
        EXPECT_FALSE(readXFileFromMemory(c.bytes.data(), c.bytes.size(), "bin.x", mesh, error)) << c.name;
        EXPECT_NE(strstr(error.message, c.message), nullptr) << c.name << ": " << error.message;
        EXPECT_NE(strstr(error.message, "bin.x: offset "), nullptr) << c.name << ": " << error.message;
        EXPECT_TRUE(mesh.vertices.empty()) << c.name;
    }
}

// A sparse file just over the bound: refused by its size, never read in.
TEST(XFileBadText, HugeFileIsRefusedUnread) {
    char path[] = "/tmp/qv_huge_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(xMaxFileBytes) + 1), 0);
    close(fd);
    XMeshData mesh;
    XReadError error;
    EXPECT_FALSE(readXFile(path, mesh, error));
    unlink(path);
    EXPECT_NE(strstr(error.message, "file is larger than 256 MiB"), nullptr) << error.message;
    EXPECT_TRUE(mesh.vertices.empty());
}

TEST(XFileBadText, MissingFileNamesIt) {
    XMeshData mesh;
    XReadError error;
    EXPECT_FALSE(readXFile("/nonexistent/Gone.x", mesh, error));
    EXPECT_NE(strstr(error.message, "/nonexistent/Gone.x"), nullptr);
}

}  // namespace
