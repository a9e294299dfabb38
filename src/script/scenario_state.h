#pragma once
// What the scenario script owns beside its Lua state: the 100 rings it
// places, colours and tests bodies against, the point the compass turns to
// once no checkpoint is left, and the four system keys it reads. The drawing
// shows the rings and the compass; the per-frame update writes the system
// keys from the input; the scripts set and read the rest.
//
// Rings are pure scenario data: the physics never sees them. A ring lies in
// the plane through its centre whose normal is the turned z axis of its
// three angles (about x, then y, then z, in degrees); with all angles 0 it
// faces along z.

#include <cstdint>

#include "physics/math3d.h"

inline constexpr int ringCount = 100;
inline constexpr int systemKeyCount = 4;
// A compass target at this height or below means "no target".
inline constexpr float noCompassTarget = -100000.0f;

// A new ring is already in its reset state, so the table needs no reset
// at start-up before the first initialisation.
struct Ring {
    int state = 0;                         // 0 hidden; 1 drawn faint; any other value drawn solid
    float color[3] = {0.0f, 0.3f, 1.0f};  // r, g, b from 0 to 1
    Vec3 position;                         // centre, world coordinates
    Vec3 angles;                           // degrees about x, then y, then z
    float radius = 10.0f;                  // world units
};

extern Ring rings[ringCount];
extern Vec3 compassTarget;

// "System 0" to "System 3": held, went down this frame, went up this frame.
extern uint8_t systemKeyDown[systemKeyCount];
extern uint8_t systemKeyPressed[systemKeyCount];
extern uint8_t systemKeyReleased[systemKeyCount];

// Every ring hidden, colour (0, 0.3, 1), at the origin, unturned, radius 10.
// Start-up and every initialisation of the simulation do this.
void resetRings();
// The compass points nowhere (its target's height at noCompassTarget).
void clearCompassTarget();

// The ring's plane normal: row Z of its turn.
Vec3 ringNormal(const Ring& ring);
// True when the point lies less than the radius from the centre.
bool ringContains(const Ring& ring, const Vec3& point);
// True when the move from `from` to `to` crossed the ring's disc: the
// crossing point of the line with the plane lies on the segment (parameter
// 0 to 1) and at most the radius from the centre. A move parallel to the
// plane is taken to meet it at its start.
bool ringCrossed(const Ring& ring, const Vec3& from, const Vec3& to);
