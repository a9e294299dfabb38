// The world inverse inertia of an integration, for one body and in lanes.

#include "physics/motion_math.h"

namespace {

// Builds a full 4x4 orientation from the rotation block, with the last row and column of the
// identity around it, so the float form can use rotatedTensor's 4x4 products.
Mat4 orientationOf(const LaneMat3<float>& r) {
    return Mat4::fromMat3(r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8]);
}

}  // namespace

LaneMat3<float> worldTensorOf(const LaneMat3<float>& R, const LaneMat3<float>& I) {
    const Mat4 o = orientationOf(R);
    // Rt * I * R through rotatedTensor's general products; worldTensorInLanes falls back to this
    // for any lane whose R holds an infinity or NaN.
    const Mat3 w = rotatedTensor(Mat4::transposed(o), Mat3(I.m[0], I.m[1], I.m[2], I.m[3], I.m[4], I.m[5], I.m[6],
                                                            I.m[7], I.m[8]),
                                 o);
    LaneMat3<float> out;
    for (int i = 0; i < 9; ++i) out.m[i] = w.m[i];
    return out;
}

#if defined(QV_SSE_LANES)

// The SSE form writes the products out in lanes and calls the float overload only for lanes with a
// non-finite R.
LaneMat3<Lanes> worldTensorOf(const LaneMat3<Lanes>& R, const LaneMat3<Lanes>& I) { return worldTensorInLanes(R, I); }

#endif
