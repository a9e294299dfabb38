/*
 * Builds both matrices from plain vector arithmetic. The look-at view stores the camera's axes as
 * columns and the eye's negated projections on them in the last row. The projection scales x and y
 * by the cotangent of half the field of view and maps view depth through z and w so that the near
 * plane gives 0 and the far plane 1.
 */
#include "render/view_matrices.h"

#include <cmath>

namespace {

// A unit vector, or the zero vector for a zero one (no direction to keep).
Vec3 unit(const Vec3& v) {
    const float length = v.length();
    // This guard stops eye == at from turning the view into NaN through 0 times infinity.
    return length > 0.0f ? v * (1.0f / length) : Vec3{};
}

}  // namespace

Mat4* D3DXMatrixLookAtLH(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up) {
    const Vec3 zAxis = unit(*at - *eye);
    const Vec3 xAxis = unit(cross(*up, zAxis));
    // The cross product of two perpendicular unit axes is already unit; if up is parallel to the
    // look direction, both xAxis and yAxis come out zero.
    const Vec3 yAxis = cross(zAxis, xAxis);
    float* m = out->m;
    m[0] = xAxis.x; m[1] = yAxis.x; m[2] = zAxis.x; m[3] = 0.0f;
    m[4] = xAxis.y; m[5] = yAxis.y; m[6] = zAxis.y; m[7] = 0.0f;
    m[8] = xAxis.z; m[9] = yAxis.z; m[10] = zAxis.z; m[11] = 0.0f;
    // The last row moves the eye to the origin.
    m[12] = -dot(xAxis, *eye);
    m[13] = -dot(yAxis, *eye);
    m[14] = -dot(zAxis, *eye);
    m[15] = 1.0f;
    return out;
}

Mat4* D3DXMatrixPerspectiveFovLH(Mat4* out, float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    // For example, fovY of pi/2 gives yScale 1, and an aspect of 4/3 then gives xScale 0.75.
    const float xScale = yScale / aspect;
    const float depth = zf / (zf - zn);
    float* m = out->m;
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = xScale;
    m[5] = yScale;
    // Depth becomes depth times (z - zn) divided by w = z, which is 0 at z = zn and 1 at z = zf;
    // for example, zn 1 and zf 1000 give 0 and 1.
    m[10] = depth;
    m[11] = 1.0f;
    m[14] = -zn * depth;
    return out;
}
