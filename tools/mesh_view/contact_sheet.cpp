// The contact sheet: every mesh of the Resources folder in a labelled grid,
// and the land from above and from the start, drawn in a window (under
// Xvfb for a screenshot) and written to a PNG.
//
// usage: contact_sheet <Resources folder> <output.png> [seconds shown]

#include <SDL.h>
// This must come before SDL_opengl.h so that the GL headers it pulls in declare the extension
// function prototypes.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh_view.h"

namespace {

// 39 names, the same count main's loop draws. With 8 columns, index 38 falls in row 4, so the
// meshes fill rows 0 to 4 and the land views start at 5 * cellH.
const char* const sheetFiles[39] = {
    "Core.X", "Chip.X", "Wheel.X", "NWheel.X", "Rudder.X", "Trim.X", "Dummy.X", "Chip2.X",
    "Wheel2.X", "NWheel2.X", "Jet.X", "Fire.X", "Compus.X", "Compus2.X", "water.X", "CheckPoint.X",
    "RudderF.X", "TrimF.X", "Dust.X", "Splash.X", "Ball.X", "ChipH.X", "WheelT.X", "Type0.X",
    "Type1.X", "Type2.X", "Type3.X", "Type4.X", "Type5.X", "JetEffect.X", "ARM.X", "Fire2.X",
    "Bullet.X", "Jet2.X", "user.X", "Explosion.X", "Explosion2.X", "userArm.X", "SkyBox.X"};

// 8 columns of 160 fill the 1280 width. 5 rows of 128 take 640 pixels, which leaves 320 for the
// two land views.
const int width = 1280, height = 960;
const int columns = 8, cellW = 160, cellH = 128;

// Window rows count from the top here; OpenGL's from the bottom.
void setCell(int x, int y, int w, int h, float r, float g, float b) {
    // Example: a cell at y 129 with h 126 in the 960-high window becomes OpenGL y 960 − 129 − 126
    // = 705.
    glViewport(x, height - y - h, w, h);
    glScissor(x, height - y - h, w, h);
    // With the scissor on, the clear below touches only this cell and leaves the rest of the
    // sheet.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void drawMeshCell(const std::string& folder, const std::string& file, int index) {
    // Index 9 is column 1, row 1, so x 160 and y 128; the one-pixel inset on every side leaves a
    // border between cells.
    int x = (index % columns) * cellW, y = (index / columns) * cellH;
    setCell(x + 1, y + 1, cellW - 2, cellH - 2, 0.22f, 0.24f, 0.28f);
    GlMesh mesh;
    std::string error;
    if (!loadGlMesh(folder, file, mesh, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const XMeshVertex& v : mesh.data.vertices) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v.position[k]);
            hi[k] = std::max(hi[k], v.position[k]);
        }
    }
    float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // radius is half the bounding box's diagonal. The distance radius / sin(fov/2) puts a sphere
    // of that radius just inside the view cone, and the factor 1.05 adds 5% margin.
    float radius = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                    (hi[2] - lo[2]) * (hi[2] - lo[2]));
    const float fov = 0.7f;
    float distance = radius / std::sin(fov / 2) * 1.05f;
    float eye[3], at[3] = {centre[0], centre[1], centre[2]};
    const float up[3] = {0, 1, 0};
    // The sky box is viewed from its centre looking outward, with a wider 1.4 field of view and a
    // near plane at 1.
    bool inside = file == "SkyBox.X";
    if (inside) {
        eye[0] = eye[1] = eye[2] = 0;
        at[0] = 0.3f, at[1] = 0.25f, at[2] = 1;
    } else {
        // From the front-left and above (the front of a chip is -z).
        float d[3] = {0.55f, 0.6f, -0.95f};
        float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k) eye[k] = centre[k] + d[k] / l * distance;
    }
    float aspect = float(cellW - 2) / float(cellH - 2);
    drawGlMesh(mesh, identityMatrix(), lookAtLeftHanded(eye, at, up),
               perspectiveLeftHanded(inside ? 1.4f : fov, aspect, inside ? 1.0f : distance * 0.05f, distance * 4 + 200),
               DrawOptions{});
    // The mesh is released after each cell, so every frame loads every file again.
    releaseGlMesh(mesh);
    // Viewport and scissor go back to the whole window before the label, whose position is given
    // in whole-window pixels.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    drawGlLabel(float(x + 6), float(y + 5), file.c_str(), 1.6f, width, height);
}

void drawLandView(const std::string& folder, int x, int y, int w, int h, bool fromAbove, const char* label) {
    setCell(x + 1, y + 1, w - 2, h - 2, 0.1f, 0.1f, 0.12f);
    GlMesh land, water, sky;
    std::string error;
    // All three loads share one error string, so the message printed is the one from the load that
    // failed, and the cell keeps its cleared colour.
    if (!loadGlMesh(folder, "Land.x", land, error) || !loadGlMesh(folder, "water.X", water, error) ||
        !loadGlMesh(folder, "SkyBox.X", sky, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    float aspect = float(w - 2) / float(h - 2);
    float eye[3], at[3], up[3] = {0, 1, 0};
    if (fromAbove) {
        eye[0] = 0, eye[1] = 420, eye[2] = 0;
        at[0] = 0, at[1] = 0, at[2] = 0;
        up[0] = 0, up[1] = 0, up[2] = -1;  // north (-z) at the top of the picture
    } else {
        eye[0] = 0, eye[1] = 3, eye[2] = 9;
        at[0] = 0, at[1] = 0.5f, at[2] = -20;
    }
    ViewMatrix view = lookAtLeftHanded(eye, at, up);
    ViewMatrix projection = perspectiveLeftHanded(fromAbove ? 1.0f : 1.0f, aspect, 1, 1200);
    if (!fromAbove) {
        // The sky follows the camera and is drawn first, without depth.
        ViewMatrix skyView = view;
        // Zeroing elements 12 to 14, the translation of the view, keeps the sky centred on the eye
        // while it still turns with the view.
        skyView.m[12] = skyView.m[13] = skyView.m[14] = 0;
        // With depth writes off, the sky leaves the depth buffer clear, so the land and water
        // drawn after it are never hidden behind it.
        glDepthMask(GL_FALSE);
        DrawOptions unlit;
        unlit.lighting = false;
        drawGlMesh(sky, identityMatrix(), skyView, projection, unlit);
        glDepthMask(GL_TRUE);
    }
    drawGlMesh(land, scaledTranslated(1, 0, -0.01f, 0), view, projection, DrawOptions{});
    DrawOptions waterOptions;
    waterOptions.cullCounterClockwise = false;
    drawGlMesh(water, scaledTranslated(1, 0, -0.45f, 0), view, projection, waterOptions);
    releaseGlMesh(land);
    releaseGlMesh(water);
    releaseGlMesh(sky);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    drawGlLabel(float(x + 8), float(y + 6), label, 2, width, height);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <Resources folder> <output.png> [seconds shown]\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    // With no third argument, seconds is 0, so the loop draws one frame, writes the PNG, swaps and
    // stops.
    int seconds = argc > 3 ? std::atoi(argv[3]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("Quorvellans media contact sheet", 0, 0, width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "GL: %s\n", SDL_GetError());
        return 1;
    }
    // Four bytes per pixel, RGBA, for the whole window.
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    Uint32 start = SDL_GetTicks();
    bool written = false;
    for (;;) {
        // The scissor is turned off so that this clear covers the whole window; each cell turns it
        // on again.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        glClearColor(0.05f, 0.05f, 0.06f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < 39; ++i) drawMeshCell(folder, sheetFiles[i], i);
        drawLandView(folder, 0, 5 * cellH, width / 2, height - 5 * cellH, true, "Land.x from above");
        drawLandView(folder, width / 2, 5 * cellH, width / 2, height - 5 * cellH, false, "Land.x from the start");
        glFinish();
        if (!written) {
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            std::vector<unsigned char> flipped(pixels.size());
            for (int y = 0; y < height; ++y) {
                // glReadPixels gives the bottom row first. Copying row height − 1 − y to row y
                // puts the top row first, as the PNG is written.
                std::copy_n(&pixels[size_t(height - 1 - y) * width * 4], size_t(width) * 4, &flipped[size_t(y) * width * 4]);
            }
            // Every alpha is set to 255, so the PNG is opaque whatever alpha the framebuffer
            // holds.
            for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
            stbi_write_png(argv[2], width, height, 4, flipped.data(), width * 4);
            written = true;
        }
        SDL_GL_SwapWindow(window);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Closing the window sets seconds to 0, so the time check below ends the loop on this
            // frame.
            if (event.type == SDL_QUIT) seconds = 0;
        }
        if (SDL_GetTicks() - start >= Uint32(seconds) * 1000u) break;
        SDL_Delay(200);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
