#pragma once
// A small OpenGL 2.1 fixed-function viewer of our ".x" meshes, for the
// media read-back tests and the contact sheet (the game's own device draws
// the game). It draws the way the game's Direct3D-shaped drawing does:
// left-handed look-at and perspective matrices, depth mapped to 0..1,
// counter-clockwise faces culled (front faces clockwise on screen), one
// directional light, each material's diffuse colour and texture.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/x_file_reader.h"

struct ViewMatrix {
    float m[16];  // row-major, row-vector convention (Direct3D layout)
};

ViewMatrix lookAtLeftHanded(const float eye[3], const float at[3], const float up[3]);
ViewMatrix perspectiveLeftHanded(float fovY, float aspect, float nearZ, float farZ);
ViewMatrix identityMatrix();
ViewMatrix scaledTranslated(float scale, float x, float y, float z);

// A mesh on the current OpenGL context: its data and one texture per
// material (0 where there is none).
struct GlMesh {
    XMeshData data;
    std::vector<unsigned> textures;
};

// Reads the mesh with our reader and uploads its textures from `folder`.
bool loadGlMesh(const std::string& folder, const std::string& file, GlMesh& mesh, std::string& error);
void releaseGlMesh(GlMesh& mesh);

struct DrawOptions {
    bool cullCounterClockwise = true;  // the game's D3DCULL_CCW
    bool cullClockwiseInstead = false; // D3DCULL_CW: shows what faces away
    bool lighting = true;
    bool textures = true;
    bool solidWhite = false;           // ignore materials: every face white, unlit
};

// Draws the mesh with the given world, view and projection into the current
// viewport.
void drawGlMesh(const GlMesh& mesh, const ViewMatrix& world, const ViewMatrix& view, const ViewMatrix& projection,
                const DrawOptions& options);

// Block text (stb_easy_font) in window pixels, top-left at (x, y), for
// labels; the viewport is the whole window of the given size.
void drawGlLabel(float x, float y, const char* text, float scale, int windowWidth, int windowHeight);
