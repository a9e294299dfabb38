#pragma once
// A small reader of the text ".x" files this project writes, for the
// media tests only: it keeps the vertices, faces (in file order), normals,
// texture coordinates and materials exactly as the file lists them, so the
// tests can check conventions that a general importer would hide (face
// order, material grouping). It reads the templates our generator writes
// (Frame, FrameTransformMatrix, Mesh, MeshNormals, MeshTextureCoords,
// MeshMaterialList, Material, TextureFilename) and fails on anything else.

#include <array>
#include <string>
#include <vector>

struct TestVec3 {
    float x = 0, y = 0, z = 0;
};

struct TestMaterial {
    std::array<float, 4> diffuse{};
    float power = 0;
    std::array<float, 3> specular{};
    std::array<float, 3> emissive{};
    std::string texture;
};

struct TestMesh {
    std::vector<TestVec3> positions;
    std::vector<std::array<int, 3>> faces;
    std::vector<TestVec3> normals;                 // one per vertex (our files)
    std::vector<std::array<int, 3>> normalFaces;
    std::vector<std::array<float, 2>> uvs;
    std::vector<int> faceMaterials;
    std::vector<TestMaterial> materials;
};

// Reads a file; on failure returns false with a reason in `error`.
bool readTestXFile(const std::string& path, TestMesh& mesh, std::string& error);

TestVec3 testSub(TestVec3 a, TestVec3 b);
TestVec3 testCross(TestVec3 a, TestVec3 b);
float testDot(TestVec3 a, TestVec3 b);

// cross(b - a, c - a) of face f: points out of the front for our winding.
TestVec3 faceFrontNormal(const TestMesh& mesh, int f);
TestVec3 faceCentre(const TestMesh& mesh, int f);
