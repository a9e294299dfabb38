// The larger operations of the math types: conversions between quaternions
// and matrices, interpolation, inverses, turns and polygon clipping.

#include "physics/math3d.h"

#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

// The rotation block of a quaternion, row-major 3x3. A non-unit quaternion
// still gives a pure rotation because of the scale s; the zero quaternion
// gives the identity (s = 1 and every product is 0).
void quatToRotation(const Quat& q, float out[9]) {
    const float sum = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const float s = (sum == 0.0f) ? 1.0f : 2.0f / sum;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    out[0] = 1.0f - s * (yy + zz);
    out[1] = s * (xy + wz);
    out[2] = s * (xz - wy);
    out[3] = s * (xy - wz);
    out[4] = 1.0f - s * (xx + zz);
    out[5] = s * (yz + wx);
    out[6] = s * (xz + wy);
    out[7] = s * (yz - wx);
    out[8] = 1.0f - s * (xx + yy);
}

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

Quat Quat::normalized() const {
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len == 0.0f) return *this;
    const float r = 1.0f / len;
    return {x * r, y * r, z * r, w * r};
}

Mat4 Quat::toMat4() const {
    float r[9];
    quatToRotation(*this, r);
    return Mat4::fromMat3(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
}
Mat4 Quat::toMat4(const Quat& q) { return q.toMat4(); }

Mat3 Quat::toMat3() const {
    Mat3 out;
    quatToRotation(*this, out.m);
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

Mat3 Mat3::inverse(const Mat3& a) {
    const float* m = a.m;
    // Cofactors of the first row; the determinant is expanded along it.
    const float c00 = m[4] * m[8] - m[5] * m[7];
    const float c01 = m[5] * m[6] - m[3] * m[8];
    const float c02 = m[3] * m[7] - m[4] * m[6];
    const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    const float r = 1.0f / det;
    // The adjugate is the transposed cofactor matrix.
    return Mat3(c00 * r, (m[2] * m[7] - m[1] * m[8]) * r, (m[1] * m[5] - m[2] * m[4]) * r,  //
                c01 * r, (m[0] * m[8] - m[2] * m[6]) * r, (m[2] * m[3] - m[0] * m[5]) * r,  //
                c02 * r, (m[1] * m[6] - m[0] * m[7]) * r, (m[0] * m[4] - m[1] * m[3]) * r);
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

Mat4 Mat4::fromMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                    float m22) {
    Mat4 r(false);
    r.m[0] = m00, r.m[1] = m01, r.m[2] = m02, r.m[3] = 0.0f;
    r.m[4] = m10, r.m[5] = m11, r.m[6] = m12, r.m[7] = 0.0f;
    r.m[8] = m20, r.m[9] = m21, r.m[10] = m22, r.m[11] = 0.0f;
    r.m[12] = 0.0f, r.m[13] = 0.0f, r.m[14] = 0.0f, r.m[15] = 1.0f;
    return r;
}

void Mat4::transposeTo(Mat4& target) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) target.m[4 * c + r] = m[4 * r + c];
}

Mat4 Mat4::transposed(const Mat4& a) {
    Mat4 t(false);
    a.transposeTo(t);
    return t;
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

Mat4 Mat4::translated(const Mat4& a, const Vec3& v) {
    // Only the last column of a meets the translation row of T.
    Mat4 r = a;
    for (int i = 0; i < 4; ++i) {
        const float w = a.m[4 * i + 3];
        r.m[4 * i + 0] = a.m[4 * i + 0] + w * v.x;
        r.m[4 * i + 1] = a.m[4 * i + 1] + w * v.y;
        r.m[4 * i + 2] = a.m[4 * i + 2] + w * v.z;
    }
    return r;
}

Mat4 Mat4::scaled(const Mat4& a, const Vec3& v) {
    Mat4 r = a;
    for (int i = 0; i < 4; ++i) {
        r.m[4 * i + 0] = a.m[4 * i + 0] * v.x;
        r.m[4 * i + 1] = a.m[4 * i + 1] * v.y;
        r.m[4 * i + 2] = a.m[4 * i + 2] * v.z;
    }
    return r;
}

Mat4 Mat4::rotatedX(const Mat4& a, float angle) { return multiply(a, fromMat3(turnX(angle))); }
Mat4 Mat4::rotatedY(const Mat4& a, float angle) { return multiply(a, fromMat3(turnY(angle))); }
Mat4 Mat4::rotatedZ(const Mat4& a, float angle) { return multiply(a, fromMat3(turnZ(angle))); }

Mat4 Mat4::rotatedAboutAxis(const Mat4& a, const Vec3& axis, float angle) {
    return multiply(a, axisAngleQuat(axis, angle).toMat4());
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

float angleBetweenUnit(const Vec3& a, const Vec3& b) {
    const float c = dot(a, b);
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
