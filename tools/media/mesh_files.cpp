// The game's meshes. Sizes follow what the drawing does with them: chips are
// drawn unscaled in their body frame, so a panel mesh is the 0.6 x 0.1 x 0.6
// body; the tyre, flames, rings, billboards and markers are scaled by the
// drawing, so their unit sizes are chosen for those scalings (see each one).

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "image_canvas.h"
#include "media_files.h"
#include "media_random.h"
#include "mesh_textures.h"
#include "x_mesh.h"

namespace {

const float pi = 3.14159265f;

XMaterial material(XColor diffuse, const std::string& texture = "", XColor emissive = {0, 0, 0, 1},
                   float power = 0, XColor specular = {0, 0, 0, 1}) {
    XMaterial m;
    m.diffuse = diffuse;
    m.texture = texture;
    m.emissive = emissive;
    m.power = power;
    m.specular = specular;
    return m;
}

// Material 0 of a chip is the one the game tints with the chip's colour, so
// it is white; material 1 holds fixed dark details.
XMaterial tinted(const std::string& texture) { return material({1, 1, 1, 1}, texture, {0, 0, 0, 1}, 8, {0.3f, 0.3f, 0.3f, 1}); }
XMaterial detail(float v) { return material({v, v, v, 1}, "", {0, 0, 0, 1}, 16, {0.4f, 0.4f, 0.4f, 1}); }
// Effects and markers: diffuse colour 0, the game sets their ambient (or
// emissive) colour and the diffuse alpha per item.
XMaterial effect(const std::string& texture) { return material({0, 0, 0, 1}, texture); }

// The bullet trail is the one effect whose ambient colour the game never
// sets: the loader takes a material's ambient from its diffuse colour (the
// file format has no ambient), so the trail colour is written as diffuse.
XMaterial trail(const std::string& texture, XColor colour) { return material(colour, texture); }

// Hand-listed flat triangles of a convex solid: turn every one that faces
// the inside point round, so the solid's fronts all look out.
void faceOutward(XMesh& mesh, size_t firstFace, XVec3 inside) {
    for (size_t i = firstFace; i < mesh.faces.size(); ++i) {
        XFace& f = mesh.faces[i];
        XVec3 a = mesh.vertices[f.index[0]].position, b = mesh.vertices[f.index[1]].position,
              c = mesh.vertices[f.index[2]].position;
        XVec3 n = crossProduct(b - a, c - a);
        if (dotProduct(n, (a + b + c) * (1.0f / 3.0f) - inside) < 0) {
            std::swap(f.index[1], f.index[2]);
            n = n * -1.0f;
        }
        XVec3 unit = normalizedVector(n);
        for (int k = 0; k < 3; ++k) mesh.vertices[f.index[k]].normal = unit;
    }
}

XMesh panel(const std::string& name, float thickness, const std::string& texture) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {tinted(texture), detail(0.25f)};
    float h = thickness * 0.5f;
    addBox(mesh, {-0.3f, -h, -0.3f}, {0.3f, h, 0.3f}, 0);
    return mesh;
}

// A frame: four bars round an open middle, so it reads as a frame and not
// as a plate.
XMesh frame(const std::string& name, float thickness) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {tinted("frame.png"), detail(0.25f)};
    float h = thickness * 0.5f, w = 0.08f;
    addBox(mesh, {-0.3f, -h, -0.3f}, {0.3f, h, -0.3f + w}, 0);
    addBox(mesh, {-0.3f, -h, 0.3f - w}, {0.3f, h, 0.3f}, 0);
    addBox(mesh, {-0.3f, -h, -0.3f + w}, {-0.3f + w, h, 0.3f - w}, 0);
    addBox(mesh, {0.3f - w, -h, -0.3f + w}, {0.3f, h, 0.3f - w}, 0);
    return mesh;
}

// A thin panel with a hinge bar: the moving flaps (RudderF, TrimF).
XMesh flap(const std::string& name, const std::string& texture) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {tinted(texture), detail(0.25f)};
    addBox(mesh, {-0.3f, -0.025f, -0.24f}, {0.3f, 0.025f, 0.3f}, 0);
    addBox(mesh, {-0.3f, -0.025f, -0.3f}, {0.3f, 0.025f, -0.24f}, 1);
    return mesh;
}

XMesh wheel(const std::string& name, const std::string& texture) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {tinted(texture), detail(0.18f)};
    addCylinderY(mesh, 0.3f, -0.05f, 0.05f, 24, 0, 1);
    return mesh;
}

// The arrow of the compass: nose toward -z, within 0.6 across. Drawn
// without depth test, so its faces are sorted far to near as seen from +z
// (ascending z of their centres); the nose is material 0 and lies wholly
// before the tail (material 1), so drawing by subsets keeps that order.
XMesh compass(const std::string& name, XColor nose, XColor tail) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {material(nose, "", {0.2f, 0.05f, 0.05f, 1}), material(tail)};
    const float h = 0.04f;
    // Outline in x-z, clockwise seen from above.
    struct P { float x, z; };
    const P head[3] = {{0, -0.3f}, {0.2f, -0.05f}, {-0.2f, -0.05f}};
    const P shaft[4] = {{-0.07f, -0.05f}, {0.07f, -0.05f}, {0.07f, 0.28f}, {-0.07f, 0.28f}};
    auto prism = [&](const P* pts, int n, int m) {
        for (int i = 1; i + 1 < n; ++i) {
            addFlatTriangle(mesh, {pts[0].x, h, pts[0].z}, {pts[i].x, h, pts[i].z}, {pts[i + 1].x, h, pts[i + 1].z}, m);
            addFlatTriangle(mesh, {pts[0].x, -h, pts[0].z}, {pts[i + 1].x, -h, pts[i + 1].z}, {pts[i].x, -h, pts[i].z}, m);
        }
        for (int i = 0; i < n; ++i) {
            const P& a = pts[i];
            const P& b = pts[(i + 1) % n];
            addFlatTriangle(mesh, {a.x, -h, a.z}, {a.x, h, a.z}, {b.x, h, b.z}, m);
            addFlatTriangle(mesh, {a.x, -h, a.z}, {b.x, h, b.z}, {b.x, -h, b.z}, m);
        }
    };
    prism(head, 3, 0);
    prism(shaft, 4, 1);
    // Flat triangles were listed by hand; make every one face out of the
    // solid (away from the centre of its part) before sorting.
    for (XFace& f : mesh.faces) {
        XVec3 a = mesh.vertices[f.index[0]].position, b = mesh.vertices[f.index[1]].position,
              c = mesh.vertices[f.index[2]].position;
        XVec3 centre = f.material == 0 ? XVec3{0, 0, -0.133f} : XVec3{0, 0, 0.115f};
        XVec3 mid = (a + b + c) * (1.0f / 3.0f);
        XVec3 n = crossProduct(b - a, c - a);
        if (dotProduct(n, mid - centre) < 0) std::swap(f.index[1], f.index[2]);
        XVec3 fixed = normalizedVector(crossProduct(mesh.vertices[f.index[1]].position - a,
                                                    mesh.vertices[f.index[2]].position - a));
        for (int k = 0; k < 3; ++k) mesh.vertices[f.index[k]].normal = fixed;
    }
    std::stable_sort(mesh.faces.begin(), mesh.faces.end(), [&](const XFace& p, const XFace& q) {
        auto midZ = [&](const XFace& f) {
            return mesh.vertices[f.index[0]].position.z + mesh.vertices[f.index[1]].position.z +
                   mesh.vertices[f.index[2]].position.z;
        };
        if (p.material != q.material) return p.material < q.material;
        return midZ(p) < midZ(q);
    });
    return mesh;
}

XMesh billboard(const std::string& name, const XMaterial& look) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {look};
    addQuadFacingMinusZ(mesh, 1, 1, 0);
    return mesh;
}

// A player marker: a downward arrow head one unit tall in the x-y plane,
// its tip at y = -0.5 (the drawing lifts it by half its size, so the tip
// sits on the point above the model), facing -z. The armed marker adds a
// bar across the top.
XMesh marker(const std::string& name, bool armed) {
    XMesh mesh;
    mesh.name = name;
    mesh.materials = {effect("")};
    XVec3 n{0, 0, -1};
    auto tri = [&](XVec3 a, XVec3 b, XVec3 c) {
        int ia = mesh.addVertex(a, n, 0, 0), ib = mesh.addVertex(b, n, 0, 0), ic = mesh.addVertex(c, n, 0, 0);
        mesh.addTriangle(ia, ib, ic, 0);
    };
    if (!armed) {
        tri({-0.4f, 0.5f, 0}, {0.4f, 0.5f, 0}, {0, -0.5f, 0});
    } else {
        tri({-0.3f, 0.3f, 0}, {0.3f, 0.3f, 0}, {0, -0.5f, 0});
        tri({-0.5f, 0.38f, 0}, {0.5f, 0.38f, 0}, {0.5f, 0.5f, 0});
        tri({-0.5f, 0.38f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0});
    }
    return mesh;
}

XMesh coneFlame(const std::string& name, XVec3 base, XVec3 tip, float radius) {
    XMesh mesh;
    mesh.name = name;
    // Drawn lit and added onto the picture: the glow is the emissive colour,
    // the alpha the strength of the add.
    mesh.materials = {material({1, 0.45f, 0.1f, 0.7f}, "fire.png", {0.9f, 0.45f, 0.1f, 1}),
                      material({1, 0.9f, 0.5f, 0.8f}, "fire.png", {1, 0.85f, 0.4f, 1})};
    addCone(mesh, base, tip, radius, 16, 0);
    XVec3 innerTip = base + (tip - base) * 0.6f;
    addCone(mesh, base, innerTip, radius * 0.5f, 12, 1);
    return mesh;
}

XMesh makeSlotMesh(int slot) {
    XMesh mesh;
    switch (slot) {
    case 0: return panel("Core", 0.1f, "core.png");
    case 1: return panel("Chip", 0.1f, "chip.png");
    case 2: return wheel("Wheel", "wheel.png");
    case 3: return wheel("NWheel", "nwheel.png");
    case 4: return panel("Rudder", 0.1f, "rudder.png");
    case 5: return panel("Trim", 0.1f, "trim.png");
    case 6: {
        // The wheel holder: an axle strut along y and a small hub block.
        mesh.name = "Dummy";
        mesh.materials = {tinted(""), detail(0.3f)};
        addCylinderY(mesh, 0.05f, -0.3f, 0.3f, 12, 0, 0);
        addBox(mesh, {-0.1f, -0.08f, -0.1f}, {0.1f, 0.08f, 0.1f}, 1);
        return mesh;
    }
    case 7: return frame("Chip2", 0.05f);
    case 8: return wheel("Wheel2", "wheel2.png");
    case 9: return wheel("NWheel2", "nwheel2.png");
    case 10: {
        // A jet: the disc body with a nozzle pointing down (-y).
        mesh.name = "Jet";
        mesh.materials = {tinted("jet.png"), detail(0.2f)};
        addCylinderY(mesh, 0.3f, -0.05f, 0.05f, 24, 0, 0);
        addTubeY(mesh, 0.18f, 0.12f, -0.3f, -0.05f, 16, 1);
        return mesh;
    }
    case 11:
        // The jet flame: wide base at y = +0.32, tip at -0.68. The drawing
        // moves it down by 0.32 and stretches it by the flame length.
        return coneFlame("Fire", {0, 0.32f, 0}, {0, -0.68f, 0}, 0.25f);
    case 12: return compass("Compus", {1, 0.25f, 0.2f, 1}, {0.95f, 0.95f, 0.95f, 1});
    case 13: return compass("Compus2", {0.2f, 0.5f, 1, 1}, {0.8f, 0.8f, 0.8f, 1});
    case 14: {
        // Water: 600 x 600 at y = 0 in 30 x 30 cells, so vertex fog has
        // vertices to work with; half see-through.
        mesh.name = "water";
        mesh.materials = {material({0.6f, 0.75f, 0.9f, 0.6f}, "water.png", {0, 0, 0, 1}, 20, {0.6f, 0.6f, 0.6f, 1})};
        const int cells = 30;
        for (int j = 0; j <= cells; ++j) {
            for (int i = 0; i <= cells; ++i) {
                float x = -300 + 600 * float(i) / cells, z = -300 + 600 * float(j) / cells;
                mesh.addVertex({x, 0, z}, {0, 1, 0}, x / 20, z / 20);
            }
        }
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                int a = j * (cells + 1) + i;
                mesh.addQuad(a, a + cells + 1, a + cells + 2, a + 1, 0);
            }
        }
        return mesh;
    }
    case 15:
        // A ring of radius 5 about z; the drawing scales it by size x 0.2.
        mesh.name = "CheckPoint";
        mesh.materials = {material({1, 1, 1, 0.7f})};
        addTorusZ(mesh, 5, 0.3f, 48, 8, 0);
        return mesh;
    case 16: return flap("RudderF", "rudder.png");
    case 17: return flap("TrimF", "trim.png");
    case 18: return billboard("Dust", effect("dust.png"));
    case 19: return billboard("Splash", effect("splash.png"));
    case 20:
        // The ball object: radius 0.5, scaled by the ball's size; material
        // 1 takes the ball's colour, material 0 half of it (the stripes).
        mesh.name = "Ball";
        mesh.materials = {material({0.5f, 0.5f, 0.5f, 1}, "", {0, 0, 0, 1}, 20, {0.5f, 0.5f, 0.5f, 1}),
                          material({1, 1, 1, 1}, "", {0, 0, 0, 1}, 20, {0.5f, 0.5f, 0.5f, 1})};
        addSphere(mesh, {0, 0, 0}, 0.5f, 12, 24, 1, 0);
        return mesh;
    case 21: return panel("ChipH", 0.1f, "weight.png");
    case 22:
        // The tyre: outer radius 0.6, hole 0.3 (an unscaled wheel fills
        // it), 0.1 wide along y; the drawing scales x and z by 0.51, 0.75
        // or 1 and y by the tyre's width.
        mesh.name = "WheelT";
        mesh.materials = {material({0.25f, 0.25f, 0.25f, 1}, "tyre.png")};
        addTubeY(mesh, 0.6f, 0.3f, -0.05f, 0.05f, 32, 0);
        return mesh;
    case 23: return panel("Type0", 0.1f, "cowl.png");
    case 24: return panel("Type1", 0.02f, "cowl.png");
    case 25:
        mesh.name = "Type2";
        mesh.materials = {tinted("cowl.png"), detail(0.25f)};
        addCylinderY(mesh, 0.3f, -0.05f, 0.05f, 24, 0, 0);
        return mesh;
    case 26: {
        // A wedge: low at the front (-z), high at the back.
        mesh.name = "Type3";
        mesh.materials = {tinted("cowl.png"), detail(0.25f)};
        XVec3 a{-0.3f, -0.05f, -0.3f}, b{0.3f, -0.05f, -0.3f}, c{0.3f, -0.05f, 0.3f}, d{-0.3f, -0.05f, 0.3f};
        XVec3 e{-0.3f, 0.25f, 0.3f}, f{0.3f, 0.25f, 0.3f};
        addFlatTriangle(mesh, a, c, b, 0);
        addFlatTriangle(mesh, a, d, c, 0);
        addFlatTriangle(mesh, a, b, f, 0);
        addFlatTriangle(mesh, a, f, e, 0);
        addFlatTriangle(mesh, d, e, f, 0);
        addFlatTriangle(mesh, d, f, c, 0);
        addFlatTriangle(mesh, a, e, d, 0);
        addFlatTriangle(mesh, b, c, f, 0);
        faceOutward(mesh, 0, {0, 0.05f, 0.1f});
        return mesh;
    }
    case 27: {
        // A dome on a thin base.
        mesh.name = "Type4";
        mesh.materials = {tinted("cowl.png"), detail(0.25f)};
        addSphere(mesh, {0, -0.05f, 0}, 0.3f, 12, 24, 0, 0);
        // Keep the upper half only: drop the faces below the base.
        std::vector<XFace> kept;
        for (const XFace& face : mesh.faces) {
            float y = mesh.vertices[face.index[0]].position.y + mesh.vertices[face.index[1]].position.y +
                      mesh.vertices[face.index[2]].position.y;
            if (y / 3 > -0.05f) kept.push_back(face);
        }
        mesh.faces = kept;
        addCylinderY(mesh, 0.3f, -0.05f, -0.04f, 24, 0, 0);
        return mesh;
    }
    case 28: {
        // A pyramid.
        mesh.name = "Type5";
        mesh.materials = {tinted("cowl.png"), detail(0.25f)};
        XVec3 a{-0.3f, -0.05f, -0.3f}, b{0.3f, -0.05f, -0.3f}, c{0.3f, -0.05f, 0.3f}, d{-0.3f, -0.05f, 0.3f};
        XVec3 top{0, 0.25f, 0};
        addFlatTriangle(mesh, a, c, b, 0);
        addFlatTriangle(mesh, a, d, c, 0);
        addFlatTriangle(mesh, a, b, top, 0);
        addFlatTriangle(mesh, b, c, top, 0);
        addFlatTriangle(mesh, c, d, top, 0);
        addFlatTriangle(mesh, d, a, top, 0);
        faceOutward(mesh, 0, {0, 0.02f, 0});
        return mesh;
    }
    case 29: return billboard("JetEffect", effect("smoke.png"));
    case 30: {
        // A gun: the panel with a barrel along +z on top.
        mesh = panel("ARM", 0.1f, "arm.png");
        int first = int(mesh.faces.size());
        XMesh barrel;
        addCylinderY(barrel, 0.06f, 0.0f, 0.6f, 12, 1, 1);
        // Turn the barrel from +y onto +z and lift it onto the panel.
        int base = int(mesh.vertices.size());
        for (XVertex v : barrel.vertices) {
            XVertex t = v;
            t.position = {v.position.x, v.position.z + 0.11f, v.position.y};
            t.normal = {v.normal.x, v.normal.z, v.normal.y};
            mesh.vertices.push_back(t);
        }
        for (XFace f : barrel.faces) {
            // Swapping y and z mirrors the geometry: turn the faces round.
            mesh.faces.push_back({{base + f.index[0], base + f.index[2], base + f.index[1]}, 1});
        }
        (void)first;
        return mesh;
    }
    case 31:
        // The muzzle flash: a cone along +z from 0 to 0.5.
        return coneFlame("Fire2", {0, 0, 0}, {0, 0, 0.5f}, 0.2f);
    case 32: return billboard("Bullet", trail("bullet.png", {1, 0.85f, 0.4f, 1}));
    case 33:
        // The round jet (a propeller pod): a ball of radius 0.3.
        mesh.name = "Jet2";
        mesh.materials = {tinted("jet.png"), detail(0.2f)};
        addSphere(mesh, {0, 0, 0}, 0.3f, 10, 20, 0, 1);
        return mesh;
    case 34: return marker("user", false);
    case 35: return billboard("Explosion", effect("explosion.png"));
    case 36: return billboard("Explosion2", effect("explosion2.png"));
    case 37: return marker("userArm", true);
    default: return mesh;
    }
}

const char* const slotFileNames[38] = {
    "Core.X", "Chip.X", "Wheel.X", "NWheel.X", "Rudder.X", "Trim.X", "Dummy.X", "Chip2.X",
    "Wheel2.X", "NWheel2.X", "Jet.X", "Fire.X", "Compus.X", "Compus2.X", "water.X", "CheckPoint.X",
    "RudderF.X", "TrimF.X", "Dust.X", "Splash.X", "Ball.X", "ChipH.X", "WheelT.X", "Type0.X",
    "Type1.X", "Type2.X", "Type3.X", "Type4.X", "Type5.X", "JetEffect.X", "ARM.X", "Fire2.X",
    "Bullet.X", "Jet2.X", "user.X", "Explosion.X", "Explosion2.X", "userArm.X"};

// The sky: a cube of half-size 50 seen from inside (faces turned inward),
// sides, top and bottom with their own pictures, clamped by the drawing.
XMesh skyBox() {
    XMesh mesh;
    mesh.name = "SkyBox";
    mesh.materials = {material({1, 1, 1, 1}, "sky_side.png"), material({1, 1, 1, 1}, "sky_top.png"),
                      material({1, 1, 1, 1}, "sky_bottom.png")};
    addBox(mesh, {-50, -50, -50}, {50, 50, 50}, 0, true);
    // addBox lists the sides first (8 triangles), then top, then bottom.
    for (size_t i = 8; i < 10; ++i) mesh.faces[i].material = 1;
    for (size_t i = 10; i < 12; ++i) mesh.faces[i].material = 2;
    return mesh;
}

// ---- The land -----------------------------------------------------------

const int landCells = 96;       // per side
const float landCell = 4.0f;    // metres
const float landHalf = landCells * landCell * 0.5f;

float smoothStep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

struct Hill {
    float x, z, radius, height;
};

std::vector<Hill> landHills() {
    MediaRandom random(1207);
    std::vector<Hill> hills;
    for (int i = 0; i < 28; ++i) {
        Hill h{random.range(-landHalf, landHalf), random.range(-landHalf, landHalf), random.range(18, 45),
               random.range(3, 14)};
        hills.push_back(h);
    }
    return hills;
}

// Height of the ground: a flat plain round the start, hills beyond it, and
// on the +x side a slope running down under the water (level -0.45) into a
// lake. The road along the z axis is kept low and gentle.
float landHeight(const std::vector<Hill>& hills, float x, float z) {
    float r = std::sqrt(x * x + z * z);
    float hillWeight = smoothStep(40, 75, r);
    float h = 0;
    for (const Hill& hill : hills) {
        float dx = x - hill.x, dz = z - hill.z;
        float d2 = (dx * dx + dz * dz) / (hill.radius * hill.radius);
        h += hill.height * std::exp(-d2);
    }
    float roadWeight = 1 - 0.85f * (1 - smoothStep(6, 16, std::fabs(x)));
    h *= hillWeight * roadWeight;
    // The lake side: from x = 56 the ground falls at 1 in 6 to 12 below.
    float lake = smoothStep(56, 130, x);
    float slope = std::max(0.0f, x - 56) / 6.0f;
    h = h * (1 - lake) - std::min(slope, 12.0f);
    return h;
}

enum LandSurface { landNeutral = 0, landRoad = 1, landIce = 2 };

LandSurface cellSurface(float cx, float cz) {
    // cx, cz: the cell's centre.
    if (std::fabs(cx) < 4 && std::fabs(cz) < 180) return landRoad;
    if (cx > -44 && cx < -16 && cz > -28 && cz < 0) return landIce;
    return landNeutral;
}

XMesh land() {
    XMesh mesh;
    mesh.name = "Land";
    // Emissive colour carries the surface: red the wheel drag, green
    // grip - 1, blue friction - 1; the game clears it before drawing.
    mesh.materials = {material({1, 1, 1, 1}, "land_grass.png", {0, 0, 0, 1}),
                      material({1, 1, 1, 1}, "land_road.png", {0, 0.5f, 0.2f, 1}),
                      material({1, 1, 1, 1}, "land_ice.png", {0, -0.75f, -0.8f, 1})};
    std::vector<Hill> hills = landHills();
    const int n = landCells + 1;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            float x = -landHalf + landCell * float(i), z = -landHalf + landCell * float(j);
            float e = 0.5f;
            float dx = landHeight(hills, x + e, z) - landHeight(hills, x - e, z);
            float dz = landHeight(hills, x, z + e) - landHeight(hills, x, z - e);
            XVec3 normal = normalizedVector({-dx, 2 * e, -dz});
            mesh.addVertex({x, landHeight(hills, x, z), z}, normal, x / 8, z / 8);
        }
    }
    // Faces grouped by surface in material order, so the attribute-sorted
    // copy the game makes keeps this order and range j is material j.
    for (int surface = landNeutral; surface <= landIce; ++surface) {
        for (int j = 0; j < landCells; ++j) {
            for (int i = 0; i < landCells; ++i) {
                float cx = -landHalf + landCell * (float(i) + 0.5f), cz = -landHalf + landCell * (float(j) + 0.5f);
                if (cellSurface(cx, cz) != surface) continue;
                int a = j * n + i;
                mesh.addQuad(a, a + n, a + n + 1, a + 1, surface);
            }
        }
        if (surface == landRoad) {
            // The ramp beside the road: 8 wide, rising from the plain at
            // z = 10 to 1.6 m at z = 24, then a steep drop.
            const float x0 = 12, x1 = 20, z0 = 10, z1 = 24, top = 1.6f, z2 = 27;
            XVec3 p0{x0, 0, z0}, p1{x1, 0, z0}, p2{x1, top, z1}, p3{x0, top, z1};
            XVec3 p4{x0, 0, z2}, p5{x1, 0, z2};
            XVec3 up = normalizedVector(crossProduct(p3 - p0, p1 - p0));
            auto quad = [&](XVec3 a, XVec3 b, XVec3 c, XVec3 d, XVec3 nrm) {
                int ia = mesh.addVertex(a, nrm, a.x / 8, a.z / 8), ib = mesh.addVertex(b, nrm, b.x / 8, b.z / 8);
                int ic = mesh.addVertex(c, nrm, c.x / 8, c.z / 8), id = mesh.addVertex(d, nrm, d.x / 8, d.z / 8);
                mesh.addQuad(ia, ib, ic, id, landRoad);
            };
            quad(p0, p3, p2, p1, up);
            XVec3 back = normalizedVector({0, z2 - z1, top});
            quad(p3, p4, p5, p2, back);
            // Sides: triangles under the slope and the drop.
            auto tri = [&](XVec3 a, XVec3 b, XVec3 c, XVec3 nrm) {
                int ia = mesh.addVertex(a, nrm, a.z / 8, a.y / 8), ib = mesh.addVertex(b, nrm, b.z / 8, b.y / 8);
                int ic = mesh.addVertex(c, nrm, c.z / 8, c.y / 8);
                mesh.addTriangle(ia, ib, ic, landRoad);
            };
            tri(p0, p3, p4, {-1, 0, 0});
            tri(p1, p2, p5, {1, 0, 0});
        }
    }
    return mesh;
}

}  // namespace

void makeMeshFiles(MediaFileList& out) {
    std::set<std::string> textures;
    auto add = [&](const std::string& file, const XMesh& mesh) {
        out.push_back({"Resources/" + file, formatXFile(mesh)});
        for (const XMaterial& m : mesh.materials) {
            if (!m.texture.empty()) textures.insert(m.texture);
        }
    };
    for (int slot = 0; slot < 38; ++slot) add(slotFileNames[slot], makeSlotMesh(slot));
    add("SkyBox.X", skyBox());
    // A game-data file names its land as a bare file in the Data folder, so
    // the sample course's land and the textures it names are written there
    // too, the same bytes as in Resources.
    XMesh landMesh = land();
    add("Land.x", landMesh);
    out.push_back({"Data/Land.x", formatXFile(landMesh)});
    std::set<std::string> landTextures;
    for (const XMaterial& m : landMesh.materials) {
        if (!m.texture.empty()) landTextures.insert(m.texture);
    }
    for (const std::string& name : textures) {
        auto png = encodePng(makeMeshTexture(name));
        if (landTextures.count(name)) out.push_back({"Data/" + name, png});
        out.push_back({"Resources/" + name, png});
    }
}
