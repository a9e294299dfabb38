// The CPU copy of a mesh: faces stably sorted by material with their ranges,
// and ray casts against the triangles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/mesh_asset.h"

namespace {

// One triangle per face, its three indices (f, f, f) so that the sorted list
// shows which face landed where.
XMeshData facesWithMaterials(const std::vector<uint32_t>& materials, uint32_t materialCount) {
    XMeshData data;
    data.vertices.resize(materials.size());
    for (size_t f = 0; f < materials.size(); ++f) {
        for (int k = 0; k < 3; ++k) data.indices.push_back(static_cast<uint16_t>(f));
        data.faceMaterials.push_back(materials[f]);
    }
    data.materials.resize(materialCount);
    return data;
}

struct SortCase {
    const char* name;
    std::vector<uint32_t> faceMaterials;
    uint32_t materialCount;
    std::vector<uint16_t> sortedFaces;  // original face of each sorted place
    std::vector<AttributeRange> table;
};

bool operator==(const AttributeRange& a, const AttributeRange& b) {
    return a.material == b.material && a.firstFace == b.firstFace && a.faceCount == b.faceCount;
}

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class AttributeSort : public testing::TestWithParam<SortCase> {};

TEST_P(AttributeSort, StableOrderAndOneRangePerUsedMaterial) {
    const SortCase& c = GetParam();
    XMeshData data = facesWithMaterials(c.faceMaterials, c.materialCount);
    std::vector<uint16_t> sorted;
    std::vector<AttributeRange> table;
    sortFacesByMaterial(data, sorted, table);
    ASSERT_EQ(sorted.size(), c.sortedFaces.size() * 3);
    for (size_t i = 0; i < c.sortedFaces.size(); ++i) EXPECT_EQ(sorted[i * 3], c.sortedFaces[i]) << "place " << i;
    ASSERT_EQ(table.size(), c.table.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_TRUE(table[i] == c.table[i]) << "range " << i << ": material " << table[i].material << " first "
                                            << table[i].firstFace << " count " << table[i].faceCount;
}

const SortCase sortCases[] = {
    {"Interleaved", {1, 1, 0, 0, 1, 1, 0, 0, 2}, 3, {2, 3, 6, 7, 0, 1, 4, 5, 8}, {{0, 0, 4}, {1, 4, 4}, {2, 8, 1}}},
    // A material without faces gets no range: the table's place is not the
    // material's number.
    {"UnusedMaterialSkipped", {2, 0, 2, 0}, 3, {1, 3, 0, 2}, {{0, 0, 2}, {2, 2, 2}}},
    {"AlreadySorted", {0, 0, 1}, 2, {0, 1, 2}, {{0, 0, 2}, {1, 2, 1}}},
    {"Reversed", {3, 2, 1, 0}, 4, {3, 2, 1, 0}, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AttributeSort, testing::ValuesIn(sortCases),
                         [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(AttributeSort, LoadedCubeKeepsFileVerticesAndSortsItsFaces) {
    MeshAsset mesh;
    ASSERT_TRUE(mesh.readFile(QV_FIXTURES "/meshes/cube_text.x")) << mesh.lastError;
    // Cube quads use materials 1 0 1 0 1 1, two triangles each; the fan
    // (material 2) adds three.
    ASSERT_EQ(mesh.faceCount(), 15u);
    ASSERT_EQ(mesh.attributeTable.size(), 3u);
    EXPECT_TRUE((mesh.attributeTable[0] == AttributeRange{0, 0, 4}));
    EXPECT_TRUE((mesh.attributeTable[1] == AttributeRange{1, 4, 8}));
    EXPECT_TRUE((mesh.attributeTable[2] == AttributeRange{2, 12, 3}));
    // The first sorted face is the cube's second quad's first triangle.
    EXPECT_EQ(mesh.sortedIndices[0], mesh.data.indices[2 * 3]);
    EXPECT_EQ(mesh.sortedIndices[1], mesh.data.indices[2 * 3 + 1]);
    // Each material's colours come along: emissive of the referenced one.
    EXPECT_EQ(mesh.material(1).emissive[1], 0.5f);
}

// The cube [-1, 1]^3 as twelve triangles; each face's diagonal runs from
// (-1, -1) to (1, 1) of its plane, so the centre of a face lies on an edge
// shared by two triangles.
XMeshData unitCube() {
    XMeshData data;
    const float p[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& q : p) {
        XMeshVertex v{};
        for (int j = 0; j < 3; ++j) v.position[j] = q[j];
        data.vertices.push_back(v);
    }
    const int quads[6][4] = {{0, 3, 2, 1}, {5, 6, 7, 4}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
    for (const auto& q : quads) {
        for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) data.indices.push_back(static_cast<uint16_t>(k));
        data.faceMaterials.push_back(0);
        data.faceMaterials.push_back(0);
    }
    data.materials.resize(1);
    return data;
}

struct RayCase {
    const char* name;
    float origin[3];
    float direction[3];
    bool hit;
    float distance;
};

void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class MeshIntersect : public testing::TestWithParam<RayCase> {};

TEST_P(MeshIntersect, NearestHitAtOrAfterTheOrigin) {
    const RayCase& c = GetParam();
    XMeshData cube = unitCube();
    float distance = -1;
    EXPECT_EQ(intersectTriangles(cube, c.origin, c.direction, distance), c.hit);
    if (c.hit) {
        EXPECT_FLOAT_EQ(distance, c.distance);
    }
}

const RayCase rayCases[] = {
    {"FrontFaceThroughSharedDiagonal", {0, 0, -5}, {0, 0, 1}, true, 4},
    {"OffCentreHit", {0.3f, -0.6f, -5}, {0, 0, 1}, true, 4},
    {"Miss", {5, 5, -5}, {0, 0, 1}, false, 0},
    {"AlongTheOutsideEdge", {1, 1, -5}, {0, 0, 1}, true, 4},
    {"BackFaceCounts", {0, 0, 5}, {0, 0, -1}, true, 4},
    {"OriginInsideHitsFarWall", {0, 0, 0}, {0, 0, 1}, true, 1},
    {"CubeBehindTheOrigin", {0, 0, 5}, {0, 0, 1}, false, 0},
    {"LongDirectionGivesParameter", {0, 0, -5}, {0, 0, 2}, true, 2},
    {"DownOntoTheTop", {0.5f, 100000, 0.25f}, {0, -1, 0}, true, 99999},
    {"OriginOnTheSurface", {0, 0, -1}, {0, 0, 1}, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MeshIntersect, testing::ValuesIn(rayCases),
                         [](const testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

}  // namespace
