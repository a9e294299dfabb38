#pragma once
// Where the scene is seen from. The View menu, the action keys, the
// scenario's view functions and the drawing all read or write this one
// record; the drawing computes it once per drawn frame (updateCamera).
//
// `viewType` picks the view: 0 to 9 are Views A to J, 10 and above are
// computed as View J and shown as 'A' plus the value, a negative value draws
// `scriptedView` as the scenario left it.

#include "physics/math3d.h"

enum ViewType : int {
    viewA = 0,  // trailing
    viewB = 1,  // roaming
    viewC = 2,  // onboard
    viewD = 3,  // chase
    viewE = 4,  // overhead
    viewF = 5,  // trailing, following a detached root
    viewG = 6,  // roaming, following a detached root
    viewH = 7,  // the chip camera (the small camera's own view)
    viewI = 8,
    viewJ = 9,
};

// An eye, the point it looks at and the picture's up direction.
struct ViewPose {
    Vec3 eye;
    Vec3 lookAt;
    Vec3 up{0.0f, 1.0f, 0.0f};
};

inline constexpr float defaultFieldOfView = 45.0f;      // degrees
inline constexpr float defaultCcdFieldOfView = 17.188734f;  // degrees

struct CameraState {
    int viewType = viewA;
    int targetChip = 0;  // a root chip of the chip table; 0, the core, at start
    Vec3 eye;
    Vec3 lookAt;
    Vec3 up{0.0f, 1.0f, 0.0f};
    ViewPose scriptedView;  // the negative view type's pose; every computed view but H copies itself here
    float fieldOfView = defaultFieldOfView;  // degrees, vertical
    float yawOffset = 0.0f;                  // radians about up
    float pitchOffset = 0.0f;                // radians about the camera's horizontal axis
    Mat4 viewMatrix;                         // the last update's look-at matrix
    int roamFrames = 0;                      // Views B and G: frames since the last re-placement
    float chaseHeight = 0.0f;                // View D: the smoothed eye height above the model
    bool cameraPending = false;              // recompute before the next drawing that needs it
};

extern CameraState cameraState;

// The identity matrix the drawing sets as the world transform whenever it
// draws in world coordinates; the camera rewrites it every frame.
extern Mat4 identityWorld;
// The scene light's colour factor, (1, 1, 1) at start; the sky tints it by
// the eye's depth under water every frame. It also tints the fog.
extern Vec3 lightColor;
// The sky's colour under water, 0 to 255 per channel; (200, 230, 255) at start.
extern Vec3 fogColor;
// The small camera image's vertical field of view, degrees (set by the
// scripts' zoom within 1 to 100; a full model reset puts it back).
extern float ccdFieldOfView;

// The heads-up display's letter for a view type: 'A' + the type, 'X' for a
// negative one.
inline char viewLetter(int viewType) {
    return viewType < 0 ? 'X' : static_cast<char>('A' + viewType);
}
