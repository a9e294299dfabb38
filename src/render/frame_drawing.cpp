/*
 * Draws the frame's world-space extras and corner views, then reads a small image back from the
 * screen. The water follows the camera on a grid snapped by cellCorner, and the checkpoints and
 * rings recolour the one checkpoint mesh before each draw. forEachExternalForceLine hands every
 * chip's axes, fluid force and contact impulses to a line sink the caller supplies. drawSmallViews
 * lays out the corner viewports and renders the view from the first chip. It then copies that
 * corner of the back buffer into ccdImage as 15-bit colour samples, so the drawing must finish
 * before the readback.
 */
#include "render/frame_drawing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/number_convert.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "net/remote_players.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/chip_drawing.h"
#include "render/display_settings.h"
#include "render/hud_drawing.h"
#include "render/remote_models.h"
#include "render/scene_assets.h"
#include "render/view_matrices.h"

// Holds the last camera view as ccdSide × ccdSide samples, stored column by column at index x ×
// ccdSide + y; it is zeroed whenever the camera view is off.
CcdImage ccdImage = {};
int screenWidth = 0;
int screenHeight = 0;
double measuredFrameRate = 0.0;
// Advanced once per drawWater call; it drives the water's sideways sway.
int waterTick = 0;
int userViewMenuChecked = 0;
MarkerDepth markerDepths[markerSlotCount] = {};

namespace {


// A zero-length vector returns zero instead of dividing by zero.
Vec3 unitOrZero(const Vec3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : Vec3{};
}

// A vector's direction with a length of 0.5 × ln(1 + |v|).
Vec3 logScaled(const Vec3& v) { return unitOrZero(v) * (0.5f * std::log(1.0f + v.length())); }

// Truncates toward zero and keeps the low byte: 255.9 gives 255, 256 gives 0 and 300 gives 44.
uint32_t low8(float v) { return static_cast<uint32_t>(toInt(std::trunc(v))) & 0xFFu; }

// The corner of the size-wide cell a camera coordinate lies in, as the
// game's first home worked it out: the cell number times the size in 32-bit
// integers that wrap. A camera far out or NaN (a script may put a model
// there) gives the cell INT_MIN, and the product wraps as it did there
// rather than overflow.
float cellCorner(float coordinate, float inverseSize, int size) {
    // Truncation toward zero snaps negative coordinates toward the origin too: with size 60, x =
    // 130 gives cell 2 and corner 120, and x = -130 gives cell -2 and corner -120.
    const uint32_t cell = static_cast<uint32_t>(toInt(std::trunc(coordinate * inverseSize)));
    return static_cast<float>(static_cast<int32_t>(cell * static_cast<uint32_t>(size)));
}

void setWorld(RenderDevice* device, const Mat4& world) { device->SetTransform(D3DTS_WORLD, world.m); }

// Scaling(r) × RotationX × RotationY × RotationZ × Translation × identityWorld.
Mat4 ringMatrix(float scale, const Vec3& anglesDegrees, const Vec3& centre) {
    Mat4 m = Mat4::scaled(Mat4::identity(), Vec3{scale, scale, scale});
    m = Mat4::rotatedX(m, anglesDegrees.x * degreesToRadians);
    m = Mat4::rotatedY(m, anglesDegrees.y * degreesToRadians);
    m = Mat4::rotatedZ(m, anglesDegrees.z * degreesToRadians);
    m = Mat4::translated(m, centre);
    return m * identityWorld;
}

void drawCheckPointMesh(RenderDevice* device, const Mat4& world, float r, float g, float b, float a) {
    MeshAsset* mesh = meshForSlot(meshCheckPoint);
    if (!mesh) return;
    // Material 0's diffuse and ambient are overwritten on the shared mesh, so the colour stays
    // until the next checkpoint draw sets its own.
    if (mesh->materialCount() > 0) {
        MeshMaterial& material = mesh->material(0);
        const float colour[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i) material.diffuse[i] = material.ambient[i] = colour[i];
    }
    setWorld(device, world);
    mesh->draw(true, true);
}

}  // namespace

void forEachExternalForceLine(ForceLineSink sink, void* context) {
    if (!sink) return;
    // Null entries are skipped; every other chip adds one fluid-force line and two lines per
    // contact.
    for (int i = 0; i < chipTableCount; ++i) {
        const Chip* chip = chipTable[i];
        if (!chip) continue;
        // Only chips without a parent get the three orientation axes, each a line through the
        // centre of mass of length 2 × (radius + 0.3).
        if (!chip->parent) {
            const float L = chip->modelRadius + 0.3f;
            const Vec3 c = chip->modelCentreOfMass;
            const Vec3 axes[3] = {Vec3{L, 0, 0}, Vec3{0, L, 0}, Vec3{0, 0, L}};
            for (const Vec3& axis : axes) {
                const Vec3 d = transformVector(axis, chip->orientation);
                sink(c + d, c - d, modelAxisColour, context);
            }
        }
        // logScaled compresses large forces: a force of length e − 1 ≈ 1.72 draws 0.5 long, and a
        // zero force draws a point.
        sink(chip->position, chip->position + logScaled(chip->fluidForce), fluidForceColour, context);
        const int contacts = chip->contactCount < maxChipContacts ? chip->contactCount : maxChipContacts;
        for (int j = 0; j < contacts; ++j) {
            const Contact& contact = chip->contacts[j];
            Vec3 friction = contact.frictionImpulse;
            // Contact 0 holds the sum over the frame's substeps.
            if (j == 0) friction = friction / static_cast<float>(substepSetting);
            // Friction is drawn linearly at 0.08 of its size, unlike the log-scaled normal
            // impulse.
            sink(contact.point, contact.point + friction * 0.08f, frictionColour, context);
            sink(contact.point, contact.point + logScaled(contact.normalImpulse), normalImpulseColour, context);
        }
    }
}

void setFogStates(RenderDevice* device) {
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    device->SetRenderState(D3DRS_RANGEFOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // The fog colour is tinted by the light colour channel by channel, and low8 cuts each product
    // to its low byte.
    device->SetRenderState(D3DRS_FOGCOLOR, makeArgb(255, low8(lightColor.x * fogColor.x),
                                                    low8(lightColor.y * fogColor.y), low8(lightColor.z * fogColor.z)));
    device->SetRenderState(D3DRS_FOGSTART, renderStateFloat(20.0f));
    // Linear range fog runs from 20 units to 10 units short of the fog level, so a fog level of
    // 300 ends at 290.
    device->SetRenderState(D3DRS_FOGEND, renderStateFloat(displaySettings.fogLevel - 10.0f));
    device->SetRenderState(D3DRS_FOGDENSITY, renderStateFloat(0.2f));
    device->SetRenderState(D3DRS_FOGENABLE, 1);
}

WaterGrid waterGrid(float fogLevel, const Vec3& eye) {
    WaterGrid grid;
    // This gives about fogLevel / 600 tiles per side; for example, 1800 gives 3. A negative result
    // is clamped to 0, which still draws the single tile at the cell.
    grid.tilesPerSide = toInt(std::trunc(fogLevel * 0.0016666667f));
    if (grid.tilesPerSide < 0) grid.tilesPerSide = 0;
    grid.cellX = cellCorner(eye.x, 0.016666668f, 60);
    grid.cellZ = cellCorner(eye.z, 0.016666668f, 60);
    return grid;
}

void drawWater(RenderDevice* device, const Vec3& eye) {
    MeshAsset* water = meshForSlot(meshWater);
    const WaterGrid grid = waterGrid(displaySettings.fogLevel, eye);
    // waterTick × π/90 advances the phase by 2 degrees per call, so the grid sways ±1 unit in x
    // with a period of 180 calls.
    const float sway = static_cast<float>(std::sin(waterTick * 0.03490658503988659));
    auto tile = [&](float x, float z) {
        Mat4 world = Mat4::scaled(Mat4::identity(), Vec3{2.0f, 1.0f, 2.0f});
        world = Mat4::translated(world, Vec3{x + sway, waterLevel, z}) * identityWorld;
        setWorld(device, world);
        water->draw(true, true);
    };
    if (water) {
        const int n = grid.tilesPerSide;
        if (n == 0) {
            tile(grid.cellX, grid.cellZ);
        } else {
            // Centres the n × n tiles on the cell: n = 3 gives offsets −1200, 0 and 1200, one tile
            // step apart.
            const float first = 600.0f - 600.0f * static_cast<float>(n);
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < n; ++k) {
                    tile(grid.cellX + first + 1200.0f * static_cast<float>(i),
                         grid.cellZ + first + 1200.0f * static_cast<float>(k));
                }
            }
        }
    }
    waterTick += 1;
}

void drawRing(RenderDevice* device, int state, const Vec3& colour, const Vec3& centre, const Vec3& angles,
              float radius) {
    // State 0 hides the ring; state 1 draws it faint at alpha 0.2, and any other state draws it at
    // 0.7.
    if (state == 0) return;
    drawCheckPointMesh(device, ringMatrix(radius * 0.2f, angles, centre), colour.x, colour.y, colour.z,
                       state == 1 ? 0.2f : 0.7f);
}

void drawCourseCheckpoints(RenderDevice* device) {
    if (currentCourse <= 0 || currentCourse >= courseTableSize) return;
    const CourseRecord& course = courseTable[currentCourse];
    int count = course.checkpointCount;
    if (count > maxCourseCheckpoints) count = maxCourseCheckpoints;
    for (int k = 0; k < count; ++k) {
        const Mat4 world =
            ringMatrix(course.checkpointRadii[k] * 0.2f, course.checkpointAngles[k], course.checkpointPositions[k]);
        if (k == nextCheckpoint) {
            drawCheckPointMesh(device, world, 0.0f, 0.3f, 1.0f, 0.7f);
        } else {
            drawCheckPointMesh(device, world, 1.0f, 1.0f, 1.0f, 0.2f);
        }
    }
}

// Finite depths sort before non-finite ones, largest first, so {3, NaN, 10} orders as 10, 3, NaN;
// non-finite depths compare equal, which keeps the ordering consistent for qsort.
int compareDistanceDesc(const void* a, const void* b) {
    const float da = static_cast<const MarkerDepth*>(a)->depth;
    const float db = static_cast<const MarkerDepth*>(b)->depth;
    const bool fa = std::isfinite(da), fb = std::isfinite(db);
    if (fa != fb) return fa ? -1 : 1;
    if (!fa) return 0;
    if (da > db) return -1;
    if (da < db) return 1;
    return 0;
}

void sortMarkerDepths(MarkerDepth* depths, int count) {
    std::qsort(depths, static_cast<size_t>(count), sizeof(MarkerDepth), compareDistanceDesc);
}

SmallViewports smallViewports(int width, int height) {
    SmallViewports v;
    auto at = [](int x, int y, int w, int h) {
        D3DVIEWPORT8 viewport;
        viewport.x = static_cast<uint32_t>(x < 0 ? 0 : x);
        viewport.y = static_cast<uint32_t>(y < 0 ? 0 : y);
        viewport.width = static_cast<uint32_t>(w);
        viewport.height = static_cast<uint32_t>(h);
        viewport.minZ = 0.0f;
        viewport.maxZ = 1.0f;
        return viewport;
    };
    v.full = at(0, 0, width, height);
    // Both corner views are 64 × 64 and start 71 pixels above the bottom edge, with the camera
    // view 94 pixels left of the compass.
    v.compass = at(width - 395, height - 71, 64, 64);
    v.camera = at(width - 489, height - 71, 64, 64);
    return v;
}

void drawCameraView(RenderDevice* device, PhysicsWorld& world, const D3DVIEWPORT8& viewport) {
    const Chip& core = *chipTable[0];
    Mat4 projection;
    D3DXMatrixPerspectiveFovLH(&projection, ccdFieldOfView * degreesToRadians, 1.0f, 1.0f, 300.0f);
    device->SetTransform(D3DTS_PROJECTION, projection.m);
    const Vec3 P = core.position;
    // The eye sits 0.75 along the chip's local +z and looks at the point 3 units along local −z,
    // using the chip's local up.
    const Vec3 eye = P + transformVector(Vec3{0, 0, 1}, core.orientation) * 0.75f;
    const Vec3 at = P + transformVector(Vec3{0, 0, -1}, core.orientation) * 3.0f;
    const Vec3 up = transformVector(Vec3{0, 1, 0}, core.orientation);
    Mat4 view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetViewport(viewport);
    device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                  makeArgb(255, low8(fogColor.x), low8(fogColor.y), low8(fogColor.z)), 1.0f, 0);
    device->SetTransform(D3DTS_VIEW, view.m);
    device->SetRenderState(D3DRS_AMBIENT, 0x000F0F0F);
    if (landDisplayMesh) landDisplayMesh->draw(true, true);
    drawOtherModelsChips(world);
    drawWorldObjects(world);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (int slot = 0; slot < remotePlayerSlots; ++slot) drawRemoteModel(slot, remoteFrameTimeMs);
    if (MeshAsset* water = meshForSlot(meshWater)) {
        // Only one water tile is drawn here, on a 50-unit grid, instead of drawWater's tiled grid.
        const Vec3 cell{cellCorner(P.x, 0.02f, 50), waterLevel, cellCorner(P.z, 0.02f, 50)};
        setWorld(device, Mat4::translated(Mat4::identity(), cell) * identityWorld);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // Culling is turned off so the water also shows from below; afterwards it is restored to
        // counter-clockwise with blending off.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        water->draw(true, true);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
}

void drawSmallViews(RenderDevice* device, PhysicsWorld& world, int width, int height, bool ccdRuleOn) {
    // The layout is computed before the size check, which requires width > 489 and height ≥ 71 so
    // that the camera corner starts on screen.
    const SmallViewports viewports = smallViewports(width, height);
    // No room for the corner views: the picture of the last frame that had
    // them stays.
    if (width - 489 <= 0 || height < 71) return;
    if (displaySettings.showMeter) {
        drawCompass(device);
    }
    device->SetRenderState(D3DRS_ZENABLE, 1);
    setWorld(device, identityWorld);
    // The camera view and its readback run only when ccdRuleOn is set, the meter is shown and a
    // first chip exists; otherwise the samples are zeroed so a stale image is not kept.
    if (ccdRuleOn && displaySettings.showMeter && chipTableCount > 0 && chipTable[0]) {
        drawCameraView(device, world, viewports.camera);
        readBackCcd(device, width, height);
    } else {
        std::memset(ccdImage.samples, 0, sizeof ccdImage.samples);
    }
    device->SetViewport(viewports.full);
}

bool ccdSampleFromPixel(const uint8_t* pixel, int bytesPerPixel, int& sample) {
    if (bytesPerPixel == 2) {
        const uint32_t v = static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8);
        // Converts RGB565 to 15-bit 5-5-5: red keeps its 5 bits, green drops its lowest bit and
        // blue keeps its 5, so 0xFFFF gives 0x7FFF.
        sample = static_cast<int>(((v >> 11) << 10) | (((v >> 6) & 31) << 5) | (v & 31));
        return true;
    }
    if (bytesPerPixel == 4) {
        const uint32_t blue = pixel[0], green = pixel[1], red = pixel[2];
        sample = static_cast<int>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
        return true;
    }
    return false;
}

bool readCcdSamples(const uint8_t* bits, int pitch, int width, int height, int left, int top, CcdImage& image) {
    if (!bits || width <= 0 || pitch <= 0) return false;
    // The pixel size is inferred from pitch / width, so a padded pitch that makes this neither 2
    // nor 4 is rejected.
    const int bytesPerPixel = pitch / width;
    if (bytesPerPixel != 2 && bytesPerPixel != 4) return false;
    if (left < 0 || top < 0 || left + ccdSide > width || top + ccdSide > height) return false;
    for (int x = 0; x < ccdSide; ++x) {
        for (int y = 0; y < ccdSide; ++y) {
            const uint8_t* pixel = bits + static_cast<size_t>(top + y) * static_cast<size_t>(pitch) +
                                   static_cast<size_t>(left + x) * static_cast<size_t>(bytesPerPixel);
            ccdSampleFromPixel(pixel, bytesPerPixel, image.samples[x * ccdSide + y]);
        }
    }
    return true;
}

bool readBackCcd(RenderDevice* device, int width, int height) {
    SurfaceHandle surface;
    if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return false;
    D3DLOCKED_RECT locked;
    bool read = false;
    // The surface is released whether or not the lock succeeds; a failed lock leaves ccdImage as
    // it was and returns false.
    if (device->LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
        read = readCcdSamples(locked.bits, locked.pitch, width, height, width - 489, height - 71, ccdImage);
        device->UnlockRect(surface);
    }
    device->ReleaseSurface(surface);
    return read;
}
