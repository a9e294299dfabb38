// The larger operations of the math types: conversions between quaternions
// and matrices, interpolation, inverses, turns and polygon clipping.

#include "physics/math3d.h"

#include <cstdint>
#include <cstring>

#include "physics/lanes.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The row-vector turn about one axis, as a Mat3.
Mat3 turnX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Mat3(1, 0, 0, 0, c, s, 0, -s, c);
}
Mat3 turnY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Mat3(c, 0, -s, 0, 1, 0, s, 0, c);
}
Mat3 turnZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Mat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

Quat axisAngleQuat(const Vec3& axis, float angle) {
    const float h = angle * 0.5f;
    const float s = std::sin(h);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Quat

Mat4 Quat::toMat4(const Quat& q) { return q.toMat4(); }

Mat3 Quat::toMat3() const {
    Mat3 out;
    math3d_detail::quatToRotation(*this, out.m);
    return out;
}
Mat3 Quat::toMat3(const Quat& q) { return q.toMat3(); }

Quat Quat::slerp(const Quat& q0, const Quat& q1, float t) {
    const float c = dot(q0, q1);
    const float e = 1.0f - c * c;
    // Equal quaternions give e = 0. A quaternion from a peer need not be unit
    // length, and then |c| can exceed 1 and acos would give NaN: keep q0.
    if (e <= 0.0f) return q0;
    const float theta = std::acos(c);
    const float f = 1.0f / std::sqrt(e);
    const float w0 = f * std::sin(theta - theta * t);
    float w1 = f * std::sin(theta * t);
    // The angle stays that of the signed c; only the far end flips.
    if (c < 0.0f) w1 = -w1;
    return {q0.x * w0 + q1.x * w1, q0.y * w0 + q1.y * w1, q0.z * w0 + q1.z * w1, q0.w * w0 + q1.w * w1};
}

// ---------------------------------------------------------------------------
// Mat3

void Mat3::copyFrom(const Mat3& src) { std::memcpy(m, src.m, sizeof m); }
void Mat3::copyFrom(const float* src) { std::memcpy(m, src, sizeof m); }

Mat3 Mat3::fromMat4(const Mat4& a) {
    return Mat3(a.m[0], a.m[1], a.m[2], a.m[4], a.m[5], a.m[6], a.m[8], a.m[9], a.m[10]);
}

Mat3 Mat3::transposed(const Mat3& a) {
    return Mat3(a.m[0], a.m[3], a.m[6], a.m[1], a.m[4], a.m[7], a.m[2], a.m[5], a.m[8]);
}

Mat3 Mat3::rotatedX(const Mat3& a, float angle) { return multiply(a, turnX(angle)); }
Mat3 Mat3::rotatedY(const Mat3& a, float angle) { return multiply(a, turnY(angle)); }
Mat3 Mat3::rotatedZ(const Mat3& a, float angle) { return multiply(a, turnZ(angle)); }

Mat3 Mat3::rotatedAboutAxis(const Mat3& a, const Vec3& axis, float angle) {
    return multiply(a, axisAngleQuat(axis, angle).toMat3());
}

// ---------------------------------------------------------------------------
// Mat4

void Mat4::copyFrom(const Mat4& src) { std::memcpy(m, src.m, sizeof m); }
void Mat4::copyFrom(const float* src) { std::memcpy(m, src, sizeof m); }

Mat4 Mat4::fromMat3(const Mat3& a) {
    const float* s = a.m;
    return fromMat3(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
}

Mat4 Mat4::inverse(const Mat4& a) {
    const float* m = a.m;
    // 2x2 minors of the top two and bottom two rows (Laplace expansion by
    // complementary minors); every cofactor is a sum of three products.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float r = 1.0f / det;
    Mat4 o(false);
    o.m[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * r;
    o.m[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * r;
    o.m[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * r;
    o.m[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * r;
    o.m[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * r;
    o.m[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * r;
    o.m[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * r;
    o.m[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * r;
    o.m[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * r;
    o.m[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * r;
    o.m[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * r;
    o.m[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * r;
    o.m[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * r;
    o.m[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * r;
    o.m[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * r;
    o.m[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * r;
    return o;
}

Mat4 Mat4::scaled(const Mat4& a, const Vec3& v) {
    // The plain product: the zeros of S decide the sign of zero elements, and
    // nothing calls this in the step.
    Mat4 s(true);
    s.m[0] = v.x;
    s.m[5] = v.y;
    s.m[10] = v.z;
    return multiply(a, s);
}

Mat4 Mat4::rotatedX(const Mat4& a, float angle) { return multiply(a, fromMat3(turnX(angle))); }
Mat4 Mat4::rotatedY(const Mat4& a, float angle) { return multiply(a, fromMat3(turnY(angle))); }
Mat4 Mat4::rotatedZ(const Mat4& a, float angle) { return multiply(a, fromMat3(turnZ(angle))); }

Mat4 Mat4::rotatedAboutAxis(const Mat4& a, const Vec3& axis, float angle) {
    return multiply(a, axisAngleQuat(axis, angle).toMat4());
}

namespace {

uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

bool isFiniteBits(float f) { return (bitsOf(f) & 0x7F800000u) != 0x7F800000u; }

}  // namespace

Mat3 rotatedTensor(const Mat4& a, const Mat3& b, const Mat4& c) {
    // Where a carries only finite numbers in its 3x3 block and +0 above its
    // corner in the last column, and c +0 left of its corner in the last
    // row (every orientation built from a quaternion), each 4x4 sum of the
    // block adds a fourth product 0 * 0 = +0 to the three of a 3x3 product.
    // In the first product that can only turn a -0 into +0, which no sum of
    // the second product can tell apart (a zero addend never changes a
    // non-zero sum, and a zero sum gets its sign from the + 0.0f below); the
    // first product's last column is +0 (finite a times the zeros, plus a's
    // +0), so in the second product the fourth term is again +0, which turns
    // a -0 result into +0 exactly as the + 0.0f does.
    const float* x = a.m;
    const float* y = b.m;
    const float* z = c.m;
    const uint32_t corners =
        bitsOf(z[12]) | bitsOf(z[13]) | bitsOf(z[14]) | bitsOf(x[3]) | bitsOf(x[7]) | bitsOf(x[11]);
    const bool plain = corners == 0 && isFiniteBits(x[0]) && isFiniteBits(x[1]) && isFiniteBits(x[2]) &&
                       isFiniteBits(x[4]) && isFiniteBits(x[5]) && isFiniteBits(x[6]) && isFiniteBits(x[8]) &&
                       isFiniteBits(x[9]) && isFiniteBits(x[10]);
    if (!plain) return Mat3::fromMat4(Mat4::multiply(Mat4::multiply(a, Mat4::fromMat3(b)), c));

#if defined(QV_SSE_LANES)
    // A row at a time, four lanes wide: each lane does the scalar sums below
    // in their order (SSE adds and multiplies round as the scalar ones do),
    // and the fourth lane is thrown away. This runs wherever a chip's
    // derived state is refreshed, several thousand times a frame. The
    // scalar form below is the physics' scalar build's, which the lanes'
    // bits are checked against.
    const __m128 y0 = _mm_setr_ps(y[0], y[1], y[2], 0.0f);
    const __m128 y1 = _mm_setr_ps(y[3], y[4], y[5], 0.0f);
    const __m128 y2 = _mm_setr_ps(y[6], y[7], y[8], 0.0f);
    const __m128 z0 = _mm_loadu_ps(z);
    const __m128 z1 = _mm_loadu_ps(z + 4);
    const __m128 z2 = _mm_loadu_ps(z + 8);
    const __m128 zero = _mm_setzero_ps();
    float out[12];
    for (int i = 0; i < 3; ++i) {
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[4 * i]), y0),
                                               _mm_mul_ps(_mm_set1_ps(x[4 * i + 1]), y1)),
                                    _mm_mul_ps(_mm_set1_ps(x[4 * i + 2]), y2));
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(p, p, 0x00), z0),
                                                          _mm_mul_ps(_mm_shuffle_ps(p, p, 0x55), z1)),
                                               _mm_mul_ps(_mm_shuffle_ps(p, p, 0xAA), z2)),
                                    zero);
        _mm_storeu_ps(out + 4 * i, r);
    }
    return Mat3(out[0], out[1], out[2], out[4], out[5], out[6], out[8], out[9], out[10]);
#else
    // Written out in full: the loops of Mat3::multiply stay loops, and this
    // runs at every integration of every chip.
    const float p00 = x[0] * y[0] + x[1] * y[3] + x[2] * y[6];
    const float p01 = x[0] * y[1] + x[1] * y[4] + x[2] * y[7];
    const float p02 = x[0] * y[2] + x[1] * y[5] + x[2] * y[8];
    const float p10 = x[4] * y[0] + x[5] * y[3] + x[6] * y[6];
    const float p11 = x[4] * y[1] + x[5] * y[4] + x[6] * y[7];
    const float p12 = x[4] * y[2] + x[5] * y[5] + x[6] * y[8];
    const float p20 = x[8] * y[0] + x[9] * y[3] + x[10] * y[6];
    const float p21 = x[8] * y[1] + x[9] * y[4] + x[10] * y[7];
    const float p22 = x[8] * y[2] + x[9] * y[5] + x[10] * y[8];
    return Mat3(p00 * z[0] + p01 * z[4] + p02 * z[8] + 0.0f, p00 * z[1] + p01 * z[5] + p02 * z[9] + 0.0f,
                p00 * z[2] + p01 * z[6] + p02 * z[10] + 0.0f,  //
                p10 * z[0] + p11 * z[4] + p12 * z[8] + 0.0f, p10 * z[1] + p11 * z[5] + p12 * z[9] + 0.0f,
                p10 * z[2] + p11 * z[6] + p12 * z[10] + 0.0f,  //
                p20 * z[0] + p21 * z[4] + p22 * z[8] + 0.0f, p20 * z[1] + p21 * z[5] + p22 * z[9] + 0.0f,
                p20 * z[2] + p21 * z[6] + p22 * z[10] + 0.0f);
#endif
}

Quat Mat4::toQuat() const {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[4], m11 = m[5], m12 = m[6];
    const float m20 = m[8], m21 = m[9], m22 = m[10];
    Quat q;
    const float trace = m00 + m11 + m22;
    if (trace >= 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        const float k = -0.5f / s;
        q.x = (m21 - m12) * k;
        q.y = (m02 - m20) * k;
        q.z = (m10 - m01) * k;
        return q;
    }
    // Build from the largest diagonal element, so the square root never
    // sees a small or negative argument; ties keep the earlier axis.
    int axis = 0;
    float largest = m00;
    if (m11 > largest) axis = 1, largest = m11;
    if (m22 > largest) axis = 2;
    if (axis == 0) {
        const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
        q.x = s * 0.5f;
        const float k = 0.5f / s;
        q.y = (m01 + m10) * k;
        q.z = (m20 + m02) * k;
        q.w = (m12 - m21) * k;
    } else if (axis == 1) {
        const float s = std::sqrt(m11 - m22 - m00 + 1.0f);
        q.y = s * 0.5f;
        const float k = 0.5f / s;
        q.x = (m01 + m10) * k;
        q.z = (m21 + m12) * k;
        q.w = (m20 - m02) * k;
    } else {
        const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
        q.z = s * 0.5f;
        const float k = 0.5f / s;
        q.x = (m20 + m02) * k;
        q.y = (m21 + m12) * k;
        q.w = (m01 - m10) * k;
    }
    return q;
}
Quat Mat4::toQuat(const Mat4& a) { return a.toQuat(); }

// ---------------------------------------------------------------------------
// Angles

float angleBetweenUnit(const Vec3& a, const Vec3& b) { return angleOfCosine(dot(a, b)); }

float angleOfCosine(float c) {
    // Rounding can push the cosine of (anti)parallel vectors past 1.
    if (c < -1.0f) return kPi;
    if (c > 1.0f) return 0.0f;
    return std::acos(c);
}

float angleBetween(const Vec3& a, const Vec3& b) {
    if (a.length() == 0.0f || b.length() == 0.0f) return 0.0f;
    return angleBetweenUnit(a.normalized(), b.normalized());
}

float signedAngleAbout(const Vec3& a, const Vec3& b, const Vec3& r) {
    if (a.length() == 0.0f || b.length() == 0.0f) return 0.0f;
    const float angle = angleBetween(a, b);
    if (dot(Vec3::cross(a, b), r) <= 0.0f) return -angle;
    return angle;
}

// ---------------------------------------------------------------------------
// Clipping

int classifySegmentByPlane(const Vec3& n, const Vec3& p, const Vec3& A, const Vec3& B, Vec3& crossing) {
    const float sA = dot(A - p, n);
    const float sB = dot(B - p, n);
    if (sA > 0.0f && sB > 0.0f) return -1;
    if (sA <= 0.0f && sB <= 0.0f) return 0;
    const float g = sA / (sA - sB);
    crossing = A + (B - A) * g;
    return sA > 0.0f ? 1 : 2;
}

int clipPolygonByPlane(const Vec3& n, const Vec3& p, const Vec3* in, int count, Vec3* out, int& outCount) {
    outCount = 0;
    for (int i = 0; i < count; ++i) {
        const Vec3& a = in[i];
        const Vec3& b = in[(i + 1) % count];
        Vec3 crossing;
        switch (classifySegmentByPlane(n, p, a, b, crossing)) {
            case 0:
                out[outCount++] = a;
                break;
            case 1:
                out[outCount++] = crossing;
                break;
            case 2:
                out[outCount++] = a;
                out[outCount++] = crossing;
                break;
            default:
                break;
        }
    }
    return count;
}
