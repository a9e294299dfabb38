/*
 * Holds the rings, compass target and system key arrays, and the ring geometry: a normal from
 * three degree angles and tests for a point near a centre and a move crossing the disc.
 */
#include "script/scenario_state.h"

Ring rings[ringCount];
Vec3 compassTarget{0.0f, noCompassTarget, 0.0f};
uint8_t systemKeyDown[systemKeyCount];
uint8_t systemKeyPressed[systemKeyCount];
uint8_t systemKeyReleased[systemKeyCount];

namespace {

// Radians per degree, so 90 * degree is about 1.5708.
constexpr float degree = 0.017453292f;

}  // namespace

void resetRings() {
    for (Ring& ring : rings) ring = Ring{};
}

void clearCompassTarget() { compassTarget.y = noCompassTarget; }

Vec3 ringNormal(const Ring& ring) {
    Mat4 r = Mat4::rotatedX(Mat4::identity(), ring.angles.x * degree);
    r = Mat4::rotatedY(r, ring.angles.y * degree);
    r = Mat4::rotatedZ(r, ring.angles.z * degree);
    // Row 2 is the turned z axis; with all angles 0 the identity gives (0, 0, 1).
    return {r(2, 0), r(2, 1), r(2, 2)};
}

bool ringContains(const Ring& ring, const Vec3& point) { return (point - ring.position).length() < ring.radius; }

bool ringCrossed(const Ring& ring, const Vec3& from, const Vec3& to) {
    const Vec3 d = to - from;
    const float t = rayPlaneParameter(from, ringNormal(ring), ring.position, d);
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    const Vec3 x = from + d * t;
    return (ring.position - x).length() <= ring.radius;
}
