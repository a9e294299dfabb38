#pragma once
// A triangle mesh as the game's ".x" files hold it: vertices with a normal
// and one texture coordinate each, faces of three vertex indices with a
// material index, and the materials (colours, power, texture file name).
//
// Conventions of every mesh written here: y up, left-handed, a front face
// lists its corners clockwise as seen from in front (the game culls
// counter-clockwise faces), so cross(b - a, c - a) points out of the front.
// The builders below keep that rule; `addTriangle` takes the corners in
// front-facing order.

#include <cstdint>
#include <string>
#include <vector>

struct XVec3 {
    float x = 0, y = 0, z = 0;
};

inline XVec3 operator+(XVec3 a, XVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline XVec3 operator-(XVec3 a, XVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline XVec3 operator*(XVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
XVec3 crossProduct(XVec3 a, XVec3 b);
float dotProduct(XVec3 a, XVec3 b);
XVec3 normalizedVector(XVec3 a);

struct XVertex {
    XVec3 position;
    XVec3 normal;
    float u = 0, v = 0;
};

struct XFace {
    int index[3] = {0, 0, 0};
    int material = 0;
};

struct XColor {
    float r = 1, g = 1, b = 1, a = 1;
};

struct XMaterial {
    XColor diffuse;          // alpha is the material's opacity
    float power = 0;         // specular exponent
    XColor specular{0, 0, 0, 1};
    XColor emissive{0, 0, 0, 1};
    std::string texture;     // file name in the same folder, or empty
};

struct XMesh {
    std::string name;
    std::vector<XVertex> vertices;
    std::vector<XFace> faces;
    std::vector<XMaterial> materials;

    int addVertex(XVec3 p, XVec3 n, float u, float v);
    void addTriangle(int a, int b, int c, int material);
    // Four corners in front-facing (clockwise) order, as two triangles.
    void addQuad(int a, int b, int c, int d, int material);
};

// Flat-shaded helpers: each face gets its own vertices and its own normal.
void addFlatTriangle(XMesh& mesh, XVec3 a, XVec3 b, XVec3 c, int material);
// An axis-aligned box from lo to hi, faces outward (or inward when
// `inside`), texture spread once over every side.
void addBox(XMesh& mesh, XVec3 lo, XVec3 hi, int material, bool inside = false);
// A closed cylinder about the y axis from y0 to y1. The caps map the texture
// as a disc (centre at 0.5, 0.5); the side takes the v range [0.9, 1).
void addCylinderY(XMesh& mesh, float radius, float y0, float y1, int segments, int capMaterial,
                  int sideMaterial);
// A ring (annulus) about the y axis, closed: outer and inner walls, caps.
void addTubeY(XMesh& mesh, float outer, float inner, float y0, float y1, int segments, int material);
// A sphere about the centre; `bandMaterial` gets every other band of
// segments (the stripes), `material` the rest.
void addSphere(XMesh& mesh, XVec3 centre, float radius, int rings, int segments, int material,
               int bandMaterial);
// A cone about an axis: base circle at `base` with `radius`, tip at `tip`,
// closed with a base cap.
void addCone(XMesh& mesh, XVec3 base, XVec3 tip, float radius, int segments, int material);
// A torus about the z axis (lying in the x-y plane).
void addTorusZ(XMesh& mesh, float majorRadius, float minorRadius, int majorSegments,
               int minorSegments, int material);
// A quad in the x-y plane at z = 0, width by height, centred, facing -z.
void addQuadFacingMinusZ(XMesh& mesh, float width, float height, int material);

// The text of the ".x" file: the "xof 0303txt 0032" header, one Frame with an
// identity transform holding the Mesh with MeshNormals, MeshTextureCoords and
// MeshMaterialList. Numbers are printed with fixed precision, so equal meshes
// give equal bytes.
std::string formatXFile(const XMesh& mesh);
