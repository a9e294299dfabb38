#pragma once
// The pieces of one drawn frame that are the frame's own (the order of the
// frame itself is GameApp::drawFrame): the external-force lines, the fog, the
// water tiles around the camera, the rings and course checkpoints, the order
// of the other players' markers, and the small views in the lower right
// corner with the read-back of the small camera into ccdImage, which the
// scripts read one frame later.

#include <cstdint>

#include "physics/math3d.h"
#include "platform/graphics/render_device.h"

struct PhysicsWorld;

inline constexpr int ccdSide = 64;

// The small camera's picture: 64 × 64 samples of 5:5:5 colour (red << 10 |
// green << 5 | blue), column by column (sample = column × 64 + row, row 0 at
// the top). All zero while the rule is off or the meters are hidden.
struct CcdImage {
    int samples[ccdSide * ccdSide];
};

// The other players' markers, ordered far to near before they are drawn.
struct MarkerDepth {
    float depth;  // distance in front of the camera
    int slot;
};
inline constexpr int markerSlotCount = 30;

extern CcdImage ccdImage;
extern int screenWidth;            // the back buffer, copied every frame
extern int screenHeight;
extern double measuredFrameRate;   // frames per second, copied every frame
extern int waterTick;              // frames of the water's sway
extern int userViewMenuChecked;    // "User's View (X)" already shows checked
extern MarkerDepth markerDepths[markerSlotCount];

// ---- External forces ---------------------------------------------------------

inline constexpr D3DCOLOR modelAxisColour = 0xFFDDDDDD;
inline constexpr D3DCOLOR fluidForceColour = 0xFF0000FF;
inline constexpr D3DCOLOR frictionColour = 0xFFFF0000;
inline constexpr D3DCOLOR normalImpulseColour = 0xFF00FF00;

using ForceLineSink = void (*)(const Vec3& from, const Vec3& to, D3DCOLOR colour, void* context);
// Every line of the external-force display, in drawing order, handed to the
// sink: the body axes of each root through its centre of mass, each chip's
// fluid force, and each contact's friction and normal impulses (lengths on a
// log scale).
void forEachExternalForceLine(ForceLineSink sink, void* context);

// ---- Fog and water ------------------------------------------------------------

void setFogStates(RenderDevice* device);

struct WaterGrid {
    int tilesPerSide;  // 0: one tile at the camera's cell
    float cellX, cellZ;  // the camera's 60-unit cell (truncated toward zero)
};
WaterGrid waterGrid(float fogLevel, const Vec3& eye);
// The water tiles about the eye, swaying sideways with waterTick, which then
// advances.
void drawWater(RenderDevice* device, const Vec3& eye);

// ---- Rings and checkpoints ---------------------------------------------------

// One ring of "CheckPoint.X": state 0 hidden, 1 faint (alpha 0.2), any other
// solid (alpha 0.7); angles in degrees.
void drawRing(RenderDevice* device, int state, const Vec3& colour, const Vec3& centre, const Vec3& angles,
              float radius);
// The checkpoints of the current course, the next one blue.
void drawCourseCheckpoints(RenderDevice* device);

// ---- Markers ------------------------------------------------------------------

// qsort order: larger depth first; non-finite depths last (behind the camera).
int compareDistanceDesc(const void* a, const void* b);
void sortMarkerDepths(MarkerDepth* depths, int count);

// ---- Small views ---------------------------------------------------------------

// The three viewports of the frame's corner, truncated: the full view, the
// compass and the small camera.
struct SmallViewports {
    D3DVIEWPORT8 full, compass, camera;
};
SmallViewports smallViewports(int width, int height);

// The small views after the effects: compass (when the meters show) and the
// small camera with its read-back while the ccd rule is on and the meters
// show; otherwise ccdImage goes to zero. A back buffer 489 wide or narrower,
// or lower than 71, has no small views (ccdImage kept).
// ccdRuleOn: the ccd rule.
void drawSmallViews(RenderDevice* device, PhysicsWorld& world, int width, int height, bool ccdRuleOn);

// The small camera's picture of the world from chip 0 into the camera
// viewport (no read-back).
void drawCameraView(RenderDevice* device, PhysicsWorld& world, const D3DVIEWPORT8& viewport);

// One pixel of a locked back buffer as a 5:5:5 sample; false for a pixel
// size other than 2 or 4 bytes.
bool ccdSampleFromPixel(const uint8_t* pixel, int bytesPerPixel, int& sample);
// The 64 × 64 block at (left, top) of a locked buffer into the image; kept
// as it is when the block is not inside the buffer or the pixel size is
// unknown. False then.
bool readCcdSamples(const uint8_t* bits, int pitch, int width, int height, int left, int top, CcdImage& image);
// Locks the back buffer and reads the small camera's block; a failed lock
// keeps the image.
bool readBackCcd(RenderDevice* device, int width, int height);
