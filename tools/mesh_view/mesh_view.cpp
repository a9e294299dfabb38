/*
 * Builds Direct3D-style row-vector matrices, loads an ".x" mesh with one OpenGL texture per
 * material, and draws it and text labels through fixed-function OpenGL. A row-major matrix in the
 * row-vector convention has the same memory layout as OpenGL's column-major, column-vector matrix,
 * so drawGlMesh passes the arrays straight to glLoadMatrixf. loadGlMesh needs a current context,
 * and drawGlMesh expects a mesh filled by it. drawGlLabel overwrites both matrix stacks, and
 * drawGlMesh reloads them itself on every call.
 */
#include "mesh_view.h"

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>
#include <stb_image.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstring>

namespace {

// A zero-length vector is left unchanged rather than divided by zero.
void normalize(float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Plain row-major product a*b; with row vectors, v*a*b applies a first and then b.
ViewMatrix multiply(const ViewMatrix& a, const ViewMatrix& b) {
    ViewMatrix r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    }
    return r;
}

}  // namespace

ViewMatrix identityMatrix() {
    ViewMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

// The translation sits in the last row because points are row vectors; for example, scale 2 with x
// = 1 maps (1,0,0) to (3,0,0).
ViewMatrix scaledTranslated(float scale, float x, float y, float z) {
    ViewMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = scale;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    r.m[15] = 1;
    return r;
}

// The camera axes are stored as columns, so v*M projects a point onto them, and the last row moves
// the eye to the origin. If up is parallel to at-eye, x stays zero and the view degenerates.
ViewMatrix lookAtLeftHanded(const float eye[3], const float at[3], const float up[3]) {
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    normalize(z);
    float x[3];
    cross(up, z, x);
    normalize(x);
    float y[3];
    cross(z, x, y);
    ViewMatrix r{};
    for (int i = 0; i < 3; ++i) {
        r.m[i * 4 + 0] = x[i];
        r.m[i * 4 + 1] = y[i];
        r.m[i * 4 + 2] = z[i];
    }
    r.m[12] = -dot(x, eye);
    r.m[13] = -dot(y, eye);
    r.m[14] = -dot(z, eye);
    r.m[15] = 1;
    return r;
}

// With w taken from view z (m[11] = 1), depth maps near to 0 and far to 1. For near 1 and far 101,
// z = 1 gives (1.01 - 1.01) / 1 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
ViewMatrix perspectiveLeftHanded(float fovY, float aspect, float nearZ, float farZ) {
    float yScale = 1.0f / std::tan(fovY / 2);
    ViewMatrix r{};
    r.m[0] = yScale / aspect;
    r.m[5] = yScale;
    r.m[10] = farZ / (farZ - nearZ);
    r.m[11] = 1;
    r.m[14] = -nearZ * farZ / (farZ - nearZ);
    return r;
}

bool loadGlMesh(const std::string& folder, const std::string& file, GlMesh& mesh, std::string& error) {
    XReadError readError{};
    std::string path = folder + "/" + file;
    if (!readXFile(path.c_str(), mesh.data, readError)) {
        error = readError.message;
        return false;
    }
    // Every material gets a slot, so drawGlMesh can index textures[m] for each material. A slot
    // stays 0 when the material has no texture name or the image fails to load, and the mesh still
    // loads.
    mesh.textures.assign(mesh.data.materials.size(), 0);
    for (size_t i = 0; i < mesh.data.materials.size(); ++i) {
        const char* name = mesh.data.materials[i].textureName;
        if (name[0] == '\0') continue;
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes stb_image return RGBA whatever the file holds, which matches
        // the upload below.
        unsigned char* pixels = stbi_load((folder + "/" + name).c_str(), &w, &h, &n, 4);
        if (pixels == nullptr) continue;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        stbi_image_free(pixels);
        mesh.textures[i] = texture;
    }
    return true;
}

void releaseGlMesh(GlMesh& mesh) {
    for (unsigned t : mesh.textures) {
        if (t != 0) glDeleteTextures(1, &t);
    }
    mesh.textures.clear();
    mesh.data = XMeshData{};
}

void drawGlMesh(const GlMesh& mesh, const ViewMatrix& world, const ViewMatrix& view, const ViewMatrix& projection,
                const DrawOptions& options) {
    // Depth 0..1 of Direct3D into OpenGL's -1..1.
    ViewMatrix depthFix{};
    depthFix.m[0] = depthFix.m[5] = 1;
    depthFix.m[10] = 2;
    depthFix.m[14] = -1;
    depthFix.m[15] = 1;
    // Projection applies first, then depthFix gives z' = 2z - w; after the divide, 0..1 becomes
    // -1..1.
    ViewMatrix p = multiply(projection, depthFix);
    // World is applied before view.
    ViewMatrix modelView = multiply(world, view);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The light is given in view space: fixed to the world by loading the
    // view first.
    glLoadMatrixf(view.m);
    const float lightDirection[4] = {0, 1, 0.5f, 0};  // toward the light
    glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
    const float white[4] = {1, 1, 1, 1};
    const float ambient[4] = {0.35f, 0.35f, 0.35f, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    // This must come after the light setup, or the light would be transformed by the mesh's world
    // matrix.
    glLoadMatrixf(modelView.m);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (options.cullCounterClockwise) {
        glEnable(GL_CULL_FACE);
        // Clockwise faces count as front, so culling GL_BACK removes counter-clockwise ones.
        glFrontFace(GL_CW);
        glCullFace(options.cullClockwiseInstead ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    // solidWhite overrides both the lighting and the textures options.
    bool lit = options.lighting && !options.solidWhite;
    if (lit) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
    } else {
        glDisable(GL_LIGHTING);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const XMeshData& d = mesh.data;
    for (size_t m = 0; m < d.materials.size(); ++m) {
        const MeshMaterial& mat = d.materials[m];
        bool textured = options.textures && !options.solidWhite && mesh.textures[m] != 0;
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, mesh.textures[m]);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        float diffuse[4] = {mat.diffuse[0], mat.diffuse[1], mat.diffuse[2], mat.diffuse[3]};
        float emissive[4] = {mat.emissive[0], mat.emissive[1], mat.emissive[2], 1};
        // Effects and markers carry no colour of their own (the game sets
        // it per item): show them grey here.
        if (diffuse[0] + diffuse[1] + diffuse[2] == 0 && emissive[0] + emissive[1] + emissive[2] <= 0) {
            diffuse[0] = diffuse[1] = diffuse[2] = 0.8f;
        }
        // Negative emissive values are clamped only after the grey test, so they still count
        // toward that sum.
        for (float& e : emissive) e = std::fmax(e, 0.0f);
        if (options.solidWhite) {
            glColor4f(1, 1, 1, 1);
        } else if (lit) {
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
        } else {
            glColor4fv(diffuse);
        }
        glBegin(GL_TRIANGLES);
        // Each material pass scans every face; face f owns indices 3f to 3f+2.
        for (size_t f = 0; f < d.faceMaterials.size(); ++f) {
            if (d.faceMaterials[f] != m) continue;
            for (int k = 0; k < 3; ++k) {
                const XMeshVertex& v = d.vertices[d.indices[f * 3 + size_t(k)]];
                glTexCoord2f(v.texCoord[0], v.texCoord[1]);
                glNormal3fv(v.normal);
                glVertex3fv(v.position);
            }
        }
        glEnd();
    }
    // Depth test and culling are left as set for whatever is drawn next.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
}

void drawGlLabel(float x, float y, const char* text, float scale, int windowWidth, int windowHeight) {
    // The buffer is static and shared between calls. stb_easy_font writes four 16-byte vertices
    // per quad (x, y, z and a packed colour), hence the 4-float stride used below.
    static char buffer[40000];
    int quads = stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof buffer);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The top-left origin with y growing downward matches window pixels.
    glOrtho(0, windowWidth, windowHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads * 4; ++q) glVertex2f(x + v[q * 4] * scale, y + v[q * 4 + 1] * scale);
    glEnd();
}
