// The world inverse inertia of an integration, for one body and in lanes.

#include "physics/motion_math.h"

namespace {

Mat4 orientationOf(const LaneMat3<float>& r) {
    return Mat4::fromMat3(r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8]);
}

}  // namespace

LaneMat3<float> worldTensorOf(const LaneMat3<float>& R, const LaneMat3<float>& I) {
    const Mat4 o = orientationOf(R);
    const Mat3 w = rotatedTensor(Mat4::transposed(o), Mat3(I.m[0], I.m[1], I.m[2], I.m[3], I.m[4], I.m[5], I.m[6],
                                                            I.m[7], I.m[8]),
                                 o);
    LaneMat3<float> out;
    for (int i = 0; i < 9; ++i) out.m[i] = w.m[i];
    return out;
}

#if defined(QV_SSE_LANES)

LaneMat3<Lanes> worldTensorOf(const LaneMat3<Lanes>& R, const LaneMat3<Lanes>& I) {
    // rotatedTensor's products written out for Rt * I * R, with the + 0.0f
    // its 4x4 form leaves in every sum (see there). They hold where every
    // element of R is finite; a lane with an infinity or NaN takes
    // rotatedTensor's general products instead.
    const Lanes* r = R.m;
    const Lanes* y = I.m;
    Lanes p[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p[3 * i + j] = r[i] * y[j] + r[3 + i] * y[3 + j] + r[6 + i] * y[6 + j];
    LaneMat3<Lanes> out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[3 * i + j] = p[3 * i] * r[j] + p[3 * i + 1] * r[3 + j] + p[3 * i + 2] * r[6 + j] + Lanes(0.0f);

    // x - x is 0 exactly for a finite x, NaN for an infinity or NaN.
    LaneMask finite = (r[0] - r[0]) == Lanes(0.0f);
    for (int k = 1; k < 9; ++k) finite = finite & ((r[k] - r[k]) == Lanes(0.0f));
    const int general = ~laneBits(finite) & 0xF;
    if (general == 0) return out;
    for (int lane = 0; lane < laneCount; ++lane) {
        if (!(general >> lane & 1)) continue;
        LaneMat3<float> one, tensor;
        for (int k = 0; k < 9; ++k) one.m[k] = laneOf(R.m[k], lane), tensor.m[k] = laneOf(I.m[k], lane);
        const LaneMat3<float> w = worldTensorOf(one, tensor);
        alignas(16) float v[laneCount];
        for (int k = 0; k < 9; ++k) {
            out.m[k].store(v);
            v[lane] = w.m[k];
            out.m[k] = Lanes::load(v);
        }
    }
    return out;
}

#endif
