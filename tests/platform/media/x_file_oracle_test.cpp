// Our ".x" reader against Assimp's, on the hand-made fixtures: for every
// triangle corner the same position, normal, texture coordinate and material.
// Assimp turns ".x" data right-handed; asked to convert to left-handed it
// should give back the file's own coordinates, winding and texture
// coordinates, and the first test checks that before the others trust it.
// Assimp's binary reader expects a string to end with a one-word separator
// token rather than the format's DWORD, so the oracle reads the 64-bit
// fixture, written that way; the 32-bit one, with DWORD terminators, is
// checked against the text fixture by the reader's tests.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/media/x_file_reader.h"

namespace {

// The only processing asked of Assimp. Without a triangulation flag its faces can arrive as whole
// polygons, so collect fans them itself.
const unsigned oracleFlags = aiProcess_ConvertToLeftHanded;

// One triangle corner, in the form both readers are brought to so that same can compare them field
// by field.
struct Corner {
    float position[3];
    float normal[3];
    float texCoord[2];
};

// A triangle with its material copied in: diffuse as RGBA, emissive as RGB, and the texture name
// as text. Triangles from the two readers are matched as whole values.
struct Triangle {
    Corner corners[3];
    float diffuse[4];
    float emissive[3];
    std::string texture;
};

// The position goes through the whole 4x4 matrix, translation included. The normal goes only
// through its upper-left 3x3, so it is turned but not moved, and it is then brought back to unit
// length.
void transformCorner(const aiMatrix4x4& m, const aiVector3D& p, const aiVector3D& n, Corner& out) {
    aiVector3D tp = m * p;
    aiMatrix3x3 r(m);
    aiVector3D tn = r * n;
    tn.Normalize();
    out.position[0] = tp.x, out.position[1] = tp.y, out.position[2] = tp.z;
    out.normal[0] = tn.x, out.normal[1] = tn.y, out.normal[2] = tn.z;
}

// Polygons fanned from their first corner, as our reader does.
void collect(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, std::vector<Triangle>& out) {
    // The parent's matrix is on the left, so a child's matrix acts on a point first, the same
    // order the reader's nested frames follow.
    aiMatrix4x4 world = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        // Material values are shared by every triangle of this mesh. Zero-initialising means a
        // colour or texture the material lacks stays zero or empty instead of holding garbage.
        Triangle base{};
        aiColor4D diffuse;
        // Get fails when the material has no such key, which leaves the zeros from base in place.
        if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) {
            base.diffuse[0] = diffuse.r, base.diffuse[1] = diffuse.g, base.diffuse[2] = diffuse.b;
            base.diffuse[3] = diffuse.a;
        }
        aiColor3D emissive;
        if (material->Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS)
            base.emissive[0] = emissive.r, base.emissive[1] = emissive.g, base.emissive[2] = emissive.b;
        aiString texture;
        // Only the first diffuse texture slot is read; its name is kept as given.
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS) base.texture = texture.C_Str();
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // A face of n corners gives n - 2 triangles (0, k, k + 1). A quad 0,1,2,3 gives
            // (0,1,2) and (0,2,3), and a face of fewer than three corners gives none.
            for (unsigned k = 1; k + 1 < face.mNumIndices; ++k) {
                Triangle t = base;
                const unsigned corner[3] = {face.mIndices[0], face.mIndices[k], face.mIndices[k + 1]};
                for (int c = 0; c < 3; ++c) {
                    unsigned v = corner[c];
                    // A mesh without normals passes a zero normal, so the corner is still filled.
                    aiVector3D n = mesh->HasNormals() ? mesh->mNormals[v] : aiVector3D(0, 0, 0);
                    transformCorner(world, mesh->mVertices[v], n, t.corners[c]);
                    // Only channel 0 is read. Without it the coordinates stay (0, 0) from base,
                    // which is what the reader gives a file with no texture coordinates.
                    if (mesh->HasTextureCoords(0)) {
                        t.corners[c].texCoord[0] = mesh->mTextureCoords[0][v].x;
                        t.corners[c].texCoord[1] = mesh->mTextureCoords[0][v].y;
                    }
                }
                out.push_back(t);
            }
        }
    }
    // Depth-first, each child starting from this node's world matrix.
    for (unsigned i = 0; i < node->mNumChildren; ++i) collect(scene, node->mChildren[i], world, out);
}

// One triangle per entry of faceMaterials, whose corners are read three at a time from indices:
// face f uses indices 3f, 3f + 1 and 3f + 2.
std::vector<Triangle> oursAsTriangles(const XMeshData& data) {
    std::vector<Triangle> out;
    for (size_t f = 0; f < data.faceMaterials.size(); ++f) {
        Triangle t{};
        const MeshMaterial& m = data.materials[data.faceMaterials[f]];
        for (int j = 0; j < 4; ++j) t.diffuse[j] = m.diffuse[j];
        for (int j = 0; j < 3; ++j) t.emissive[j] = m.emissive[j];
        t.texture = m.textureName;
        for (int c = 0; c < 3; ++c) {
            const XMeshVertex& v = data.vertices[data.indices[f * 3 + c]];
            for (int j = 0; j < 3; ++j) t.corners[c].position[j] = v.position[j], t.corners[c].normal[j] = v.normal[j];
            t.corners[c].texCoord[0] = v.texCoord[0], t.corners[c].texCoord[1] = v.texCoord[1];
        }
        out.push_back(t);
    }
    return out;
}

// An absolute tolerance, enough for coordinates near unit size after one matrix product.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-5f; }

// Texture names are not compared here. The caller checks them once a match is found, so a name
// difference gets its own failure message instead of hiding the match.
bool same(const Triangle& a, const Triangle& b) {
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j)
            if (!near(a.corners[c].position[j], b.corners[c].position[j]) ||
                !near(a.corners[c].normal[j], b.corners[c].normal[j]))
                return false;
        for (int j = 0; j < 2; ++j)
            if (!near(a.corners[c].texCoord[j], b.corners[c].texCoord[j])) return false;
    }
    for (int j = 0; j < 4; ++j)
        if (!near(a.diffuse[j], b.diffuse[j])) return false;
    for (int j = 0; j < 3; ++j)
        if (!near(a.emissive[j], b.emissive[j])) return false;
    return true;
}

// Text for failure messages and the dump. snprintf cuts a part at 160 bytes rather than
// overrunning the buffer.
std::string describe(const Triangle& t) {
    std::string s;
    char buffer[160];
    for (const Corner& c : t.corners) {
        snprintf(buffer, sizeof buffer, "(%g %g %g | %g %g %g | %g %g) ", c.position[0], c.position[1], c.position[2],
                 c.normal[0], c.normal[1], c.normal[2], c.texCoord[0], c.texCoord[1]);
        s += buffer;
    }
    snprintf(buffer, sizeof buffer, "diffuse %g %g %g %g emissive %g %g %g", t.diffuse[0], t.diffuse[1], t.diffuse[2],
             t.diffuse[3], t.emissive[0], t.emissive[1], t.emissive[2]);
    return s + buffer;
}

// The scene belongs to the importer and dies with it, so the triangles are copied out first.
// EXPECT rather than ASSERT is used because ASSERT cannot return a value; a failed import returns
// an empty list.
std::vector<Triangle> assimpTriangles(const char* path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, oracleFlags);
    std::vector<Triangle> out;
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (scene) collect(scene, scene->mRootNode, aiMatrix4x4(), out);
    return out;
}

TEST(XFileOracle, AssimpGivesBackTheFilesOwnCoordinatesWindingAndTextureCoordinates) {
    // A single triangle with no symmetry, so a mirrored axis, a reversed winding or a flipped v
    // coordinate each shows up as a different number.
    std::vector<Triangle> oracle = assimpTriangles(QV_FIXTURES "/meshes/asymmetric_text.x");
    ASSERT_EQ(oracle.size(), 1u);
    // The corners as written in the fixture. Every corner's normal must keep z = -1, so a flipped
    // handedness would fail on the sign.
    const float positions[3][3] = {{0, 0, 0}, {2, 0, 1}, {0, 3, 0}};
    const float coords[3][2] = {{0.1f, 0.2f}, {0.7f, 0.3f}, {0.4f, 0.9f}};
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(oracle[0].corners[c].position[j], positions[c][j], 1e-6f) << c;
        EXPECT_NEAR(oracle[0].corners[c].normal[2], -1.0f, 1e-6f) << c;
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(oracle[0].corners[c].texCoord[j], coords[c][j], 1e-6f) << c;
    }
}

// The parameter is a fixture file name under the meshes folder.
class XFileOracle : public testing::TestWithParam<const char*> {};

TEST_P(XFileOracle, EveryCornerMatchesAssimp) {
    const std::string path = std::string(QV_FIXTURES "/meshes/") + GetParam();
    XMeshData data;
    XReadError error;
    ASSERT_TRUE(readXFile(path.c_str(), data, error)) << error.message;
    std::vector<Triangle> ours = oursAsTriangles(data);
    std::vector<Triangle> theirs = assimpTriangles(path.c_str());
    // The counts must agree before matching, so an extra triangle on either side fails here.
    ASSERT_EQ(ours.size(), theirs.size());
    // Setting QV_ORACLE_DUMP to any value prints Assimp's triangles, to compare by eye with a
    // failing one of ours.
    if (getenv("QV_ORACLE_DUMP"))
        for (const Triangle& t : theirs) printf("assimp: %s\n", describe(t).c_str());
    // Matching ignores order, but each of Assimp's triangles can be used once only, so repeated
    // triangles must be matched one for one.
    std::vector<bool> used(theirs.size(), false);
    for (size_t i = 0; i < ours.size(); ++i) {
        bool found = false;
        for (size_t j = 0; j < theirs.size() && !found; ++j)
            if (!used[j] && same(ours[i], theirs[j])) {
                used[j] = found = true;
                // Assimp keeps the file's texture name untouched.
                EXPECT_EQ(ours[i].texture, theirs[j].texture);
            }
        EXPECT_TRUE(found) << "our triangle " << i << " has no match in Assimp's: " << describe(ours[i]);
    }
}

// Names each case by its file name up to the first dot: "cube_bin64.x" becomes "cube_bin64".
INSTANTIATE_TEST_SUITE_P(Fixtures, XFileOracle,
                         testing::Values("asymmetric_text.x", "cube_text.x", "cube_bin64.x"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
