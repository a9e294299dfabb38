/*
 * Builds triangle meshes for the ".x" media and prints them as text. Vertices are appended with
 * addVertex, whose returned index the caller keeps; addTriangle stores a face after checking its
 * winding against the corners' normals, and addQuad makes two such faces. Each shape builder notes
 * the vertex count when it starts and indexes only the vertices it adds after that, so several
 * shapes can go into one mesh one after another. formatXFile then writes the positions, the faces,
 * the normals with the same faces again, the texture coordinates and the per-face material list
 * followed by the materials.
 */
#include "x_mesh.h"

#include <cmath>
#include <cstdio>

XVec3 crossProduct(XVec3 a, XVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dotProduct(XVec3 a, XVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

XVec3 normalizedVector(XVec3 a) {
    float length = std::sqrt(dotProduct(a, a));
    // A vector of zero length gets straight up instead of a division by zero, so a triangle with
    // no area still has a usable normal.
    if (length <= 0) return {0, 1, 0};
    return a * (1.0f / length);
}

// The index is the count before the push, so the first vertex is 0, and the caller passes these
// indices on to addTriangle.
int XMesh::addVertex(XVec3 p, XVec3 n, float u, float v) {
    vertices.push_back({p, n, u, v});
    return int(vertices.size()) - 1;
}

void XMesh::addTriangle(int a, int b, int c, int material) {
    // A triangle whose corners wind against its vertex normals is turned
    // round, so every caller gets front faces on the side its normals face.
    XVec3 pa = vertices[a].position, pb = vertices[b].position, pc = vertices[c].position;
    XVec3 facing = crossProduct(pb - pa, pc - pa);
    // The three normals are summed, not averaged, because only the sign of the dot product
    // matters. Example: corners (0,0,0), (1,0,0), (0,1,0) give facing (0,0,1); if all three
    // normals are (0,0,-1) the dot is -3, so b and c swap and the face is stored as a, c, b. A dot
    // of exactly 0 keeps the given order.
    XVec3 hint = vertices[a].normal + vertices[b].normal + vertices[c].normal;
    if (dotProduct(facing, hint) < 0) std::swap(b, c);
    faces.push_back({{a, b, c}, material});
}

// The split runs along the a-c diagonal, so the four corners must go round the quad in order; each
// half gets its own winding check.
void XMesh::addQuad(int a, int b, int c, int d, int material) {
    addTriangle(a, b, c, material);
    addTriangle(a, c, d, material);
}

// The face is pushed directly, with no winding check: the normal comes from this corner order, so
// face and normal always agree. The texture coordinates are always (0,0), (1,0), (0,1).
void addFlatTriangle(XMesh& mesh, XVec3 a, XVec3 b, XVec3 c, int material) {
    XVec3 n = normalizedVector(crossProduct(b - a, c - a));
    int ia = mesh.addVertex(a, n, 0, 0);
    int ib = mesh.addVertex(b, n, 1, 0);
    int ic = mesh.addVertex(c, n, 0, 1);
    mesh.faces.push_back({{ia, ib, ic}, material});
}

namespace {

// One side of a box: four corners with texture coordinates, normal given.
void addFlatQuad(XMesh& mesh, XVec3 p0, XVec3 p1, XVec3 p2, XVec3 p3, XVec3 n, int material) {
    // p0 to p1 runs up the texture (v from 1 to 0) and p1 to p2 runs across it (u from 0 to 1).
    int a = mesh.addVertex(p0, n, 0, 1);
    int b = mesh.addVertex(p1, n, 0, 0);
    int c = mesh.addVertex(p2, n, 1, 0);
    int d = mesh.addVertex(p3, n, 1, 1);
    mesh.addQuad(a, b, c, d, material);
}

}  // namespace

void addBox(XMesh& mesh, XVec3 lo, XVec3 hi, int material, bool inside) {
    // s only flips the normals. addQuad's winding check then turns every triangle to match them,
    // so one set of corner lists serves both the outward and the inward box.
    float s = inside ? -1.0f : 1.0f;
    XVec3 c[8];
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z, each from hi when set: c[0] is lo,
        // c[7] is hi, and c[5] is (hi.x, lo.y, hi.z).
        c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    }
    // Each side: corners going round it, so the quad's texture is upright.
    addFlatQuad(mesh, c[0], c[2], c[3], c[1], XVec3{0, 0, -s}, material);  // -z
    addFlatQuad(mesh, c[5], c[7], c[6], c[4], XVec3{0, 0, s}, material);   // +z
    addFlatQuad(mesh, c[4], c[6], c[2], c[0], XVec3{-s, 0, 0}, material);  // -x
    addFlatQuad(mesh, c[1], c[3], c[7], c[5], XVec3{s, 0, 0}, material);   // +x
    addFlatQuad(mesh, c[2], c[6], c[7], c[3], XVec3{0, s, 0}, material);   // +y
    addFlatQuad(mesh, c[4], c[0], c[1], c[5], XVec3{0, -s, 0}, material);  // -y
}

void addCylinderY(XMesh& mesh, float radius, float y0, float y1, int segments, int capMaterial,
                  int sideMaterial) {
    const float twoPi = 6.2831853f;
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? y1 : y0;
        XVec3 n{0, cap ? 1.0f : -1.0f, 0};
        int centre = mesh.addVertex({0, y, 0}, n, 0.5f, 0.5f);
        // This is read after the centre is added, so rim vertex i is first + i; the modulo below
        // closes the fan from the last rim vertex back to the first.
        int first = int(mesh.vertices.size());
        for (int i = 0; i < segments; ++i) {
            float a = twoPi * float(i) / float(segments);
            float cx = std::cos(a), sz = std::sin(a);
            // The rim is mapped onto a circle of radius 0.5 round (0.5, 0.5), and v falls as z
            // rises.
            mesh.addVertex({radius * cx, y, radius * sz}, n, 0.5f + 0.5f * cx, 0.5f - 0.5f * sz);
        }
        for (int i = 0; i < segments; ++i) {
            mesh.addTriangle(centre, first + i, first + (i + 1) % segments, capMaterial);
        }
    }
    int first = int(mesh.vertices.size());
    // The side has segments + 1 columns. The last column sits at angle 2π, at the same place as
    // the first, but with u = 1 instead of 0, so the texture does not wrap back across the seam.
    for (int i = 0; i <= segments; ++i) {
        float a = twoPi * float(i) / float(segments);
        XVec3 n{std::cos(a), 0, std::sin(a)};
        float u = float(i) / float(segments);
        // The bottom edge is at v 0.99 and the top edge at v 0.91.
        mesh.addVertex({radius * n.x, y0, radius * n.z}, n, u, 0.99f);
        mesh.addVertex({radius * n.x, y1, radius * n.z}, n, u, 0.91f);
    }
    for (int i = 0; i < segments; ++i) {
        // Each column holds a bottom vertex and then a top vertex. Column i is a (bottom) and a +
        // 1 (top), and the next column is a + 2 and a + 3; for segments = 4 the side uses first to
        // first + 9.
        int a = first + 2 * i;
        mesh.addQuad(a, a + 1, a + 3, a + 2, sideMaterial);
    }
}

void addTubeY(XMesh& mesh, float outer, float inner, float y0, float y1, int segments, int material) {
    const float twoPi = 6.2831853f;
    // Walls: outer faces outward, inner faces toward the axis.
    for (int wall = 0; wall < 2; ++wall) {
        float r = wall ? inner : outer;
        // Both walls list their corners in the same order. The inner wall's negated normals make
        // addTriangle turn its triangles, so that they face the axis.
        float s = wall ? -1.0f : 1.0f;
        int first = int(mesh.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            float a = twoPi * float(i) / float(segments);
            XVec3 n{s * std::cos(a), 0, s * std::sin(a)};
            // u runs from 0 to 4 round the wall, so the texture spans the wall four times over.
            float u = float(i) / float(segments) * 4.0f;
            mesh.addVertex({r * std::cos(a), y0, r * std::sin(a)}, n, u, 1);
            mesh.addVertex({r * std::cos(a), y1, r * std::sin(a)}, n, u, 0);
        }
        for (int i = 0; i < segments; ++i) {
            int a = first + 2 * i;
            mesh.addQuad(a, a + 1, a + 3, a + 2, material);
        }
    }
    // Caps: flat rings at both ends.
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? y1 : y0;
        XVec3 n{0, cap ? 1.0f : -1.0f, 0};
        int first = int(mesh.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            float a = twoPi * float(i) / float(segments);
            float u = float(i) / float(segments) * 4.0f;
            // On each cap the outer rim is at v 0 and the inner rim at v 0.5. Both caps use one
            // corner order, and the ±y normal decides through addTriangle which way each cap
            // faces.
            mesh.addVertex({outer * std::cos(a), y, outer * std::sin(a)}, n, u, 0.0f);
            mesh.addVertex({inner * std::cos(a), y, inner * std::sin(a)}, n, u, 0.5f);
        }
        for (int i = 0; i < segments; ++i) {
            int a = first + 2 * i;
            mesh.addQuad(a, a + 1, a + 3, a + 2, material);
        }
    }
}

void addSphere(XMesh& mesh, XVec3 centre, float radius, int rings, int segments, int material,
               int bandMaterial) {
    const float pi = 3.14159265f;
    int first = int(mesh.vertices.size());
    // The grid has rings + 1 rows from the top pole (polar 0, normal (0,1,0)) down to the bottom
    // pole, and segments + 1 columns with the seam repeated at 2π; each pole row is segments + 1
    // vertices at one point.
    for (int r = 0; r <= rings; ++r) {
        float polar = pi * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * pi * float(s) / float(segments);
            XVec3 n{std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)};
            mesh.addVertex(centre + n * radius, n, float(s) / float(segments), float(r) / float(rings));
        }
    }
    int row = segments + 1;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            int a = first + r * row + s;
            // The material changes every two segments: segments 0 and 1 get material, 2 and 3 get
            // bandMaterial, 4 and 5 get material again, and so on.
            int m = ((s / 2) % 2) ? bandMaterial : material;
            // On the top ring, a and a + 1 both lie at the pole, so this triangle would have no
            // area and is skipped. The next line skips the same kind of triangle at the bottom
            // pole, so each pole band has one triangle per segment.
            if (r > 0) mesh.addTriangle(a, a + 1, a + row + 1, m);
            if (r < rings - 1) mesh.addTriangle(a, a + row + 1, a + row, m);
        }
    }
}

// Each segment adds six vertices of its own: three for a side triangle and three for a base-cap
// triangle. No vertex is shared, so the cap's downward normal never blends with the side normals.
void addCone(XMesh& mesh, XVec3 base, XVec3 tip, float radius, int segments, int material) {
    const float twoPi = 6.2831853f;
    XVec3 axis = normalizedVector(tip - base);
    // The helper is any direction well away from the axis, so its cross product with the axis
    // cannot vanish. e1 and e2 are then unit vectors spanning the base plane, since axis and e1
    // are perpendicular unit vectors.
    XVec3 helper = std::fabs(axis.y) < 0.9f ? XVec3{0, 1, 0} : XVec3{1, 0, 0};
    XVec3 e1 = normalizedVector(crossProduct(axis, helper));
    XVec3 e2 = crossProduct(axis, e1);
    float height = std::sqrt(dotProduct(tip - base, tip - base));
    // Tilting the rim direction d by slope along the axis makes the normal perpendicular to the
    // slant line: the line from the rim to the tip is axis·h − d·r, and (d + axis·r/h)·(axis·h −
    // d·r) = −r + r = 0.
    float slope = radius / height;
    for (int i = 0; i < segments; ++i) {
        float a0 = twoPi * float(i) / float(segments);
        float a1 = twoPi * float(i + 1) / float(segments);
        XVec3 d0 = e1 * std::cos(a0) + e2 * std::sin(a0);
        XVec3 d1 = e1 * std::cos(a1) + e2 * std::sin(a1);
        XVec3 dm = normalizedVector(d0 + d1);
        XVec3 n0 = normalizedVector(d0 + axis * slope);
        XVec3 n1 = normalizedVector(d1 + axis * slope);
        XVec3 nm = normalizedVector(dm + axis * slope);
        int p0 = mesh.addVertex(base + d0 * radius, n0, float(i) / float(segments), 1);
        int p1 = mesh.addVertex(base + d1 * radius, n1, float(i + 1) / float(segments), 1);
        // The tip vertex takes the normal of the segment's middle direction, so each side face
        // shades as if the tip pointed along its own centre line.
        int pt = mesh.addVertex(tip, nm, (float(i) + 0.5f) / float(segments), 0);
        mesh.addTriangle(p0, p1, pt, material);
        XVec3 down = axis * -1.0f;
        int c = mesh.addVertex(base, down, 0.5f, 0.5f);
        int q0 = mesh.addVertex(base + d0 * radius, down, 0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0));
        int q1 = mesh.addVertex(base + d1 * radius, down, 0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
        // The corner order follows the side triangle; addTriangle turns the triangle if it winds
        // against the down normal.
        mesh.addTriangle(c, q0, q1, material);
    }
}

void addTorusZ(XMesh& mesh, float majorRadius, float minorRadius, int majorSegments, int minorSegments,
               int material) {
    const float twoPi = 6.2831853f;
    int first = int(mesh.vertices.size());
    for (int i = 0; i <= majorSegments; ++i) {
        float a = twoPi * float(i) / float(majorSegments);
        XVec3 radial{std::cos(a), std::sin(a), 0};
        for (int j = 0; j <= minorSegments; ++j) {
            float b = twoPi * float(j) / float(minorSegments);
            // i steps round the z axis in the x-y plane and j steps round the tube. n is the
            // tube's outward unit normal, and the point is the ring centre plus n times
            // minorRadius. u spans 0 to 8 round the ring.
            XVec3 n = radial * std::cos(b) + XVec3{0, 0, std::sin(b)};
            XVec3 p = radial * majorRadius + n * minorRadius;
            mesh.addVertex(p, n, float(i) / float(majorSegments) * 8.0f, float(j) / float(minorSegments));
        }
    }
    int row = minorSegments + 1;
    for (int i = 0; i < majorSegments; ++i) {
        for (int j = 0; j < minorSegments; ++j) {
            int a = first + i * row + j;
            mesh.addQuad(a, a + 1, a + row + 1, a + row, material);
        }
    }
}

void addQuadFacingMinusZ(XMesh& mesh, float width, float height, int material) {
    float hx = width * 0.5f, hy = height * 0.5f;
    XVec3 n{0, 0, -1};
    // The corners go bottom-left, top-left, top-right, bottom-right, with v = 1 at the bottom and
    // v = 0 at the top.
    int a = mesh.addVertex({-hx, -hy, 0}, n, 0, 1);
    int b = mesh.addVertex({-hx, hy, 0}, n, 0, 0);
    int c = mesh.addVertex({hx, hy, 0}, n, 1, 0);
    int d = mesh.addVertex({hx, -hy, 0}, n, 1, 1);
    mesh.addQuad(a, b, c, d, material);
}

namespace {

// Short fixed-precision numbers: five decimals, trailing zeros dropped, no
// negative zero, so the files stay small and byte-stable.
void appendNumber(std::string& out, float value) {
    char text[48];
    // Example: 0.5 prints as "0.50000" and trims to "0.5"; 2 prints as "2.00000" and trims to "2."
    // and then "2"; -0.000001 rounds to "-0.00000", trims to "-0" and becomes "0".
    std::snprintf(text, sizeof text, "%.5f", double(value));
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    out += s;
}

void appendColor(std::string& out, XColor c, bool withAlpha) {
    appendNumber(out, c.r);
    out += ';';
    appendNumber(out, c.g);
    out += ';';
    appendNumber(out, c.b);
    if (withAlpha) {
        out += ';';
        appendNumber(out, c.a);
    }
    // Every colour ends with ";;" whether or not its alpha is written. The diffuse colour is
    // written with four parts, the specular and emissive colours with three.
    out += ";;";
}

}  // namespace

std::string formatXFile(const XMesh& mesh) {
    std::string out;
    out += "xof 0303txt 0032\n";
    // The frame is named after the mesh with "Frame" appended.
    out += "Frame " + mesh.name + "Frame {\n";
    out += " FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n";
    out += " Mesh " + mesh.name + " {\n";
    const size_t vertexCount = mesh.vertices.size();
    const size_t faceCount = mesh.faces.size();
    out += "  " + std::to_string(vertexCount) + ";\n";
    for (size_t i = 0; i < vertexCount; ++i) {
        const XVec3& p = mesh.vertices[i].position;
        out += "  ";
        appendNumber(out, p.x);
        out += ';';
        appendNumber(out, p.y);
        out += ';';
        appendNumber(out, p.z);
        // Every entry but the last ends in ";,", and the last ends in ";;". An empty list prints
        // only its count.
        out += (i + 1 < vertexCount) ? ";,\n" : ";;\n";
    }
    out += "  " + std::to_string(faceCount) + ";\n";
    // The faces are written twice: once for the mesh and once inside MeshNormals. Each vertex
    // carries its own normal, so the normal indices are the same as the vertex indices.
    auto appendFaces = [&](const char* indent) {
        for (size_t i = 0; i < faceCount; ++i) {
            const XFace& f = mesh.faces[i];
            out += indent;
            out += "3;" + std::to_string(f.index[0]) + ',' + std::to_string(f.index[1]) + ',' +
                   std::to_string(f.index[2]);
            out += (i + 1 < faceCount) ? ";,\n" : ";;\n";
        }
    };
    appendFaces("  ");
    out += "  MeshNormals {\n   " + std::to_string(vertexCount) + ";\n";
    for (size_t i = 0; i < vertexCount; ++i) {
        const XVec3& n = mesh.vertices[i].normal;
        out += "   ";
        appendNumber(out, n.x);
        out += ';';
        appendNumber(out, n.y);
        out += ';';
        appendNumber(out, n.z);
        out += (i + 1 < vertexCount) ? ";,\n" : ";;\n";
    }
    out += "   " + std::to_string(faceCount) + ";\n";
    appendFaces("   ");
    out += "  }\n";
    out += "  MeshTextureCoords {\n   " + std::to_string(vertexCount) + ";\n";
    for (size_t i = 0; i < vertexCount; ++i) {
        out += "   ";
        appendNumber(out, mesh.vertices[i].u);
        out += ';';
        appendNumber(out, mesh.vertices[i].v);
        out += (i + 1 < vertexCount) ? ";,\n" : ";;\n";
    }
    out += "  }\n";
    // The first number is the count of Material blocks and the second the face count. Each face's
    // material is then an index into those blocks, in list order.
    out += "  MeshMaterialList {\n   " + std::to_string(mesh.materials.size()) + ";\n   " +
           std::to_string(faceCount) + ";\n";
    for (size_t i = 0; i < faceCount; ++i) {
        out += "   " + std::to_string(mesh.faces[i].material);
        // This per-face list separates its entries with "," and ends with a single ";".
        out += (i + 1 < faceCount) ? ",\n" : ";\n";
    }
    for (const XMaterial& m : mesh.materials) {
        out += "   Material {\n    ";
        appendColor(out, m.diffuse, true);
        out += "\n    ";
        appendNumber(out, m.power);
        out += ";\n    ";
        appendColor(out, m.specular, false);
        out += "\n    ";
        appendColor(out, m.emissive, false);
        out += "\n";
        // The texture block is written only when the name is not empty.
        if (!m.texture.empty()) {
            out += "    TextureFilename {\n     \"" + m.texture + "\";\n    }\n";
        }
        out += "   }\n";
    }
    out += "  }\n";
    out += " }\n}\n";
    return out;
}
