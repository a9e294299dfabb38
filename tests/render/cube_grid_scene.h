/*
 * Builds, draws and frees a fixed scene on a RenderDevice. createCubeGridScene reads the counts
 * and settings already put in a CubeGridScene, builds the cube, ground, quad and texture data in
 * memory, and copies them into device buffers whose handles it stores back in the scene.
 * drawCubeGridFrame then draws one frame from those handles on each call, and releaseCubeGridScene
 * frees them and resets the scene. The counts must not change between creation and drawing,
 * because the draw works out its vertex, primitive and quad counts from them, not from the
 * buffers.
 */
#pragma once
// A scene made of what the game draws most: lit, textured, fogged cubes (12
// triangles each, one draw each) standing on a textured ground grid (one
// indexed draw), with blended quads (one draw each) floating above. The
// render-device benchmark times its frames; the viewer program shows it in a
// real window to be looked at.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/math3d.h"
#include "platform/graphics/render_device.h"
#include "render/view_matrices.h"

// The fields before the handles must be set before createCubeGridScene is called. The handles are
// filled by that call and emptied by releaseCubeGridScene.
struct CubeGridScene {
    int cubeColumns = 0;    // cubes in columns × rows, along x and z
    int cubeRows = 0;
    int quadCount = 0;
    int gridCells = 0;      // cells per side of the ground (2 triangles each)
    // Passed through renderStateFloat as the linear range-fog start and end. With the defaults,
    // fog is full at 240, just inside the far plane.
    float fogStart = 40.0f;
    float fogEnd = 240.0f;
    // The far clip distance given to the perspective projection; the near plane is 1.
    float farPlane = 250.0f;
    VertexBufferHandle cubeVertices;
    IndexBufferHandle cubeIndices;
    VertexBufferHandle groundVertices;
    IndexBufferHandle groundIndices;
    // Stays an empty handle when the scene has no quads, which is why release checks valid()
    // first.
    VertexBufferHandle quadVertices;
    TextureHandle checks;
};

namespace cube_grid_scene {

// The distance between neighbouring cube centres. Each cube spans -1 to 1, so neighbours are 2
// apart. It also sizes the ground.
constexpr float spacing = 4.0f;

// Locks the buffer from offset 0 with size 0, copies items in, and unlocks. The buffer must hold
// at least items.size() × sizeof(T) bytes. Returns false if the lock fails, in which case nothing
// is copied or unlocked, or if the unlock fails.
template <typename T>
inline bool fill(RenderDevice& device, VertexBufferHandle buffer, const std::vector<T>& items) {
    void* out = nullptr;
    if (failed(device.Lock(buffer, 0, 0, &out, 0))) return false;
    std::copy(items.begin(), items.end(), static_cast<T*>(out));
    return !failed(device.Unlock(buffer));
}

// The same copy for 16-bit index buffers, which the vertex-handle template does not take.
inline bool fill(RenderDevice& device, IndexBufferHandle buffer, const std::vector<uint16_t>& items) {
    void* out = nullptr;
    if (failed(device.Lock(buffer, 0, 0, &out, 0))) return false;
    std::copy(items.begin(), items.end(), static_cast<uint16_t*>(out));
    return !failed(device.Unlock(buffer));
}

}  // namespace cube_grid_scene

// Returns false at the first failing step, because the && chain stops there. Every buffer is
// created before any is filled.
inline bool createCubeGridScene(RenderDevice& device, CubeGridScene& scene) {
    using namespace cube_grid_scene;
    // The cube: six faces of four vertices with their own normals.
    std::vector<MeshVertex> cube;
    std::vector<uint16_t> cubeIndices;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& f : n) {
        const Vec3 normal{f[0], f[1], f[2]};
        // u is picked so it is never parallel to the normal. For normal (1,0,0), u is (0,1,0) and
        // v is (0,0,1).
        const Vec3 u = std::fabs(normal.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 v = cross(normal, u);
        // Each face adds 4 vertices and 6 indices, 24 and 36 in all, which matches the 24 vertices
        // and 12 triangles drawn for each cube.
        const auto base = static_cast<uint16_t>(cube.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Corners at ±1 along u and v, offset 1 along the normal, give a cube of side 2
            // centred on its origin; texture coordinates map -1..1 to 0..1.
            const Vec3 p = normal + u * c[0] + v * c[1];
            cube.push_back({p.x, p.y, p.z, normal.x, normal.y, normal.z, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
        }
        // Clockwise as seen from outside, the faces Direct3D keeps.
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) cubeIndices.push_back(static_cast<uint16_t>(base + i));
    }
    // The ground: (cells + 1)² vertices, texture repeating every cell.
    const int cells = scene.gridCells;
    // Half-width of the ground. For example, 10 × 10 cubes give 4 × 10 × 0.5 + 8 = 28, so the
    // ground spans -28 to 28, past the outer cube centres at ±18.
    const float extent = spacing * static_cast<float>(std::max(scene.cubeColumns, scene.cubeRows)) * 0.5f + 8.0f;
    std::vector<MeshVertex> ground;
    std::vector<uint16_t> groundIndices;
    // Row-major, so vertex (x, z) sits at z × (cells + 1) + x. gridCells must be at least 1, since
    // positions divide by cells, and at most 255, so that the indices fit in 16 bits. y = -1 is
    // the cubes' bottom face, and u and v grow by 0.25 per cell.
    for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) {
            const float px = -extent + 2.0f * extent * static_cast<float>(x) / static_cast<float>(cells);
            const float pz = -extent + 2.0f * extent * static_cast<float>(z) / static_cast<float>(cells);
            ground.push_back({px, -1.0f, pz, 0, 1, 0, static_cast<float>(x) * 0.25f, static_cast<float>(z) * 0.25f});
        }
    }
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            // a and b are neighbours in one row, and c and d sit above them in the next row; each
            // cell adds 6 indices, 2 triangles.
            const auto a = static_cast<uint16_t>(z * (cells + 1) + x);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + cells + 1);
            const auto d = static_cast<uint16_t>(c + 1);
            for (uint16_t i : {a, c, b, b, c, d}) groundIndices.push_back(i);
        }
    }
    // Quads: small squares in rows above the cubes, half transparent.
    std::vector<LineVertex> quads;
    for (int i = 0; i < scene.quadCount; ++i) {
        // The fmod keeps every quad centre inside the ground. For example, quad 1 sits at x =
        // -extent + 1.37. The height cycles through 2 to 8 by i % 7.
        const float x = -extent + std::fmod(static_cast<float>(i) * 1.37f, 2.0f * extent);
        const float z = -extent + std::fmod(static_cast<float>(i) * 0.71f, 2.0f * extent);
        const float y = 2.0f + static_cast<float>(i % 7);
        const D3DCOLOR color = makeArgb(0x60, 255, (i * 37) & 0xFF, (i * 91) & 0xFF);
        // The corners are pushed in fan order, so four vertices make the two triangles drawn from
        // q × 4.
        quads.push_back({x - 0.5f, y + 0.5f, z, color});
        quads.push_back({x + 0.5f, y + 0.5f, z, color});
        quads.push_back({x + 0.5f, y - 0.5f, z, color});
        quads.push_back({x - 0.5f, y - 0.5f, z, color});
    }
    std::vector<uint32_t> checks(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) {
        // 8 × 8 texel squares alternate with the parity of column/8 + row/8. For example, texel 8
        // is in column 8, gives 1 + 0, which is odd, and takes the second colour.
        const bool light = ((i % 64) / 8 + (i / 64) / 8) % 2 == 0;
        checks[i] = light ? 0xFFE0D0A0 : 0xFF4070B0;
    }
    // Byte size of a whole vector. For example, the cube's is 24 × sizeof(MeshVertex).
    auto bytes = [](const auto& items) { return static_cast<uint32_t>(items.size() * sizeof(items[0])); };
    return !failed(device.CreateVertexBuffer(bytes(cube), 0, fvfMesh, D3DPOOL_MANAGED, &scene.cubeVertices)) &&
           !failed(device.CreateIndexBuffer(bytes(cubeIndices), 0, D3DPOOL_MANAGED, &scene.cubeIndices)) &&
           !failed(device.CreateVertexBuffer(bytes(ground), 0, fvfMesh, D3DPOOL_MANAGED, &scene.groundVertices)) &&
           !failed(device.CreateIndexBuffer(bytes(groundIndices), 0, D3DPOOL_MANAGED, &scene.groundIndices)) &&
           (quads.empty() ||
            !failed(device.CreateVertexBuffer(bytes(quads), 0, fvfLine, D3DPOOL_MANAGED, &scene.quadVertices))) &&
           !failed(device.CreateTexture(64, 64, checks.data(), &scene.checks)) &&
           fill(device, scene.cubeVertices, cube) && fill(device, scene.cubeIndices, cubeIndices) &&
           fill(device, scene.groundVertices, ground) && fill(device, scene.groundIndices, groundIndices) &&
           (quads.empty() || fill(device, scene.quadVertices, quads));
}

// Resets every field to its default, counts included, so the counts must be set again before
// another create.
inline void releaseCubeGridScene(RenderDevice& device, CubeGridScene& scene) {
    device.ReleaseVertexBuffer(scene.cubeVertices);
    device.ReleaseIndexBuffer(scene.cubeIndices);
    device.ReleaseVertexBuffer(scene.groundVertices);
    device.ReleaseIndexBuffer(scene.groundIndices);
    if (scene.quadVertices.valid()) device.ReleaseVertexBuffer(scene.quadVertices);
    device.ReleaseTexture(scene.checks);
    scene = CubeGridScene{};
}

// One frame, looked at from eye toward the grid's middle; turn spins the cubes.
inline void drawCubeGridFrame(RenderDevice& device, const CubeGridScene& scene, const Vec3& eye, float turn) {
    using namespace cube_grid_scene;
    const float width = static_cast<float>(device.backBufferWidth());
    const float height = static_cast<float>(device.backBufferHeight());
    device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8098B0, 1.0f, 0);
    // If BeginScene fails the frame stops after the clear, with no states set and no EndScene.
    if (failed(device.BeginScene())) return;
    Mat4 view;
    Mat4 projection;
    const Vec3 at{0, 0, 0};
    const Vec3 up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Aspect ratio comes from the back buffer, with a 45° field of view.
    D3DXMatrixPerspectiveFovLH(&projection, 45.0f * degreesToRadians, width / height, 1.0f, scene.farPlane);
    device.SetTransform(D3DTS_VIEW, view.m);
    device.SetTransform(D3DTS_PROJECTION, projection.m);

    D3DLIGHT8 light;
    fillLight(light, D3DLIGHT_DIRECTIONAL, 0.4f, -1.0f, 0.6f);
    light.specular = {0.7f, 0.7f, 0.7f, 0.3f};
    light.ambient = {0.3f, 0.3f, 0.3f, 1.0f};
    device.SetLight(0, light);
    device.LightEnable(0, true);
    D3DMATERIAL8 material;
    fillMaterial(material, 1, 1, 1, 1);
    material.specular = {1, 1, 1, 1};
    material.power = 20;
    device.SetMaterial(material);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetRenderState(D3DRS_AMBIENT, 0x000F0F0F);
    device.SetRenderState(D3DRS_SPECULARENABLE, 1);
    device.SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    // Culling counterclockwise triangles keeps the clockwise faces the cube and ground indices
    // wind.
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device.SetRenderState(D3DRS_FOGENABLE, 1);
    device.SetRenderState(D3DRS_FOGCOLOR, 0xFF8098B0);
    device.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device.SetRenderState(D3DRS_RANGEFOGENABLE, 1);
    device.SetRenderState(D3DRS_FOGSTART, renderStateFloat(scene.fogStart));
    device.SetRenderState(D3DRS_FOGEND, renderStateFloat(scene.fogEnd));
    device.SetTexture(0, scene.checks);
    device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetVertexShader(fvfMesh);

    // The ground.
    Mat4 world;
    device.SetTransform(D3DTS_WORLD, world.m);
    device.SetStreamSource(0, scene.groundVertices, sizeof(MeshVertex));
    device.SetIndices(scene.groundIndices, 0);
    // Must match the buffers built from gridCells: (cells + 1)² vertices and cells² × 2 triangles.
    const uint32_t groundVertexCount = static_cast<uint32_t>((scene.gridCells + 1) * (scene.gridCells + 1));
    device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, groundVertexCount, 0,
                                static_cast<uint32_t>(scene.gridCells * scene.gridCells * 2));

    // The cubes, each turned its own way.
    device.SetStreamSource(0, scene.cubeVertices, sizeof(MeshVertex));
    device.SetIndices(scene.cubeIndices, 0);
    // Centres the cube grid on the origin. For example, 3 columns give halfX = 4, so x is -4, 0
    // and 4.
    const float halfX = spacing * static_cast<float>(scene.cubeColumns - 1) * 0.5f;
    const float halfZ = spacing * static_cast<float>(scene.cubeRows - 1) * 0.5f;
    for (int k = 0; k < scene.cubeRows; ++k) {
        for (int i = 0; i < scene.cubeColumns; ++i) {
            // The 7i + 3k term gives neighbouring cubes different starting angles, and turn moves
            // them all together.
            const float angle = turn + static_cast<float>(i * 7 + k * 3) * 0.1f;
            Mat4 place = Mat4::rotatedY(Mat4::identity(), angle);
            place = Mat4::translated(place, Vec3{static_cast<float>(i) * spacing - halfX, 0.0f,
                                                 static_cast<float>(k) * spacing - halfZ});
            device.SetTransform(D3DTS_WORLD, place.m);
            device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 24, 0, 12);
        }
    }

    // The quads: unlit, blended, without depth writes.
    if (scene.quadCount > 0) {
        // The ground's unchanged world matrix places the quads, whose vertices are already in
        // world space.
        device.SetTransform(D3DTS_WORLD, world.m);
        device.SetTexture(0, TextureHandle{});
        device.SetRenderState(D3DRS_LIGHTING, 0);
        device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device.SetStreamSource(0, scene.quadVertices, sizeof(LineVertex));
        device.SetVertexShader(fvfLine);
        for (int q = 0; q < scene.quadCount; ++q) {
            device.DrawPrimitive(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(q * 4), 2);
        }
        // Depth writes, blending and culling are put back. Lighting and the texture are left
        // changed, and the next frame's setup sets them again.
        device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
        device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
    device.EndScene();
}
