#pragma once
// What the heads-up display keeps from one frame to the next: the meters'
// smoothing, the title overlay's fade, the compass model's last heading and
// the finish code of the course. One record, `hudMemory`, lives for the whole
// run; nothing resets it when a model is loaded or the simulation restarts.

#include <cstdint>

#include "physics/math3d.h"
#include "platform/graphics/render_device.h"

inline constexpr D3DCOLOR titleOverlayHidden = 0x00FFFFFF;  // white at alpha 0

struct HudMemory {
    float smoothedYawRate = 0.0f;     // the turn-rate needle's smoothed value, degrees
    Vec3 smoothedAcceleration;        // the acceleration needle's smoothed value
    Vec3 previousCoreVelocity;        // the core's velocity at the last frame the meters were drawn
    D3DCOLOR titleOverlayColour = titleOverlayHidden;
    // The compass model looks along the core's last horizontal heading, so a
    // core standing on its tail keeps the view it had.
    Vec3 compassHeading{0.0f, 0.0f, 1.0f};
    uint32_t goalCode = 0;            // the finish code of the course, once computed
    uint8_t goalCodeReady = 0;        // goalCode holds this finish's code
};

extern HudMemory hudMemory;
