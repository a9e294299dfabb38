#pragma once
// The two camera matrices the drawing builds besides Mat4's own operations:
// a left-handed look-at view and a left-handed perspective projection, in
// Mat4's row-vector layout and with Direct3D's depth range (0 at the near
// plane, 1 at the far plane). The out-pointer form matches how the drawing
// code calls them; each returns out.

#include "physics/math3d.h"

// Eye at eye looking toward at, with up giving the picture's up direction:
// the view's +z points from eye to at, +x to the right, +y up.
Mat4* D3DXMatrixLookAtLH(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up);

// fovY the vertical angle in radians, aspect width / height, zn and zf the
// near and far planes' view depths.
Mat4* D3DXMatrixPerspectiveFovLH(Mat4* out, float fovY, float aspect, float zn, float zf);
