#pragma once
// The value types every part of the game computes with: Vec3 (a point or a
// direction), Quat (an orientation, vector part first), Mat3 (inertia tensors
// and plain 3x3 turns) and Mat4 (orientations and draw transforms, laid out
// like a Direct3D matrix), plus the small geometry helpers the collision,
// shadow and script code share.
//
// One convention everywhere: vectors are rows. A point p goes through a Mat4
// as the row (p, 1) times the matrix, the translation sits in m[12..14], and
// a product A*B applies A first, then B. A body with orientation R has its
// local axes as the rows of R: a body vector v is the world vector v*R.
//
// Everything is 32-bit float and allocation-free. Nothing here reports an
// error: degenerate input gets a fixed answer (a huge vector, a substitute
// denominator of 0.0001, an unchanged copy) and the rest is the caller's to
// avoid. The small operations are inline because they run per contact point
// and per link in every substep.

#include <cmath>

// Model files and scripts give angles in degrees; the simulation turns them
// into radians with exactly this factor, so that replays match bit for bit.
inline constexpr float degreesToRadians = 0.017453292f;

struct Mat3;
struct Mat4;

// ---------------------------------------------------------------------------
// Vec3

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // Both call forms are offered: v.length() and Vec3::length(v).
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    static float length(const Vec3& v) { return v.length(); }

    float maxComponent() const;
    static float maxComponent(const Vec3& v) { return v.maxComponent(); }

    // Unit vector, or the vector unchanged when its length is 0.0001 or less.
    Vec3 normalized() const;
    static Vec3 normalized(const Vec3& v) { return v.normalized(); }

    // Unit vector; the zero vector becomes (1e20, 1e20, 1e20) so that a
    // direction taken from it points "far away" instead of dividing by zero.
    Vec3 normalizedOrHuge() const;
    static Vec3 normalizedOrHuge(const Vec3& v) { return v.normalizedOrHuge(); }

    static Vec3 cross(const Vec3& a, const Vec3& b);
    static Vec3 mulComponents(const Vec3& a, const Vec3& b);

    // v without its component along axis (the axis is normalised first).
    static Vec3 removeAxisComponent(const Vec3& v, const Vec3& axis);

    Vec3& operator+=(const Vec3& o);
    Vec3& operator-=(const Vec3& o);
    Vec3& operator*=(float s);
    Vec3& operator/=(float s);  // multiplies by 1/s
};

inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) { return Vec3::cross(a, b); }

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vec3 operator*(float s, const Vec3& v) { return {v.x * s, v.y * s, v.z * s}; }
// The reciprocal is formed once, as float; s = 0 gives infinities.
inline Vec3 operator/(const Vec3& v, float s) {
    const float r = 1.0f / s;
    return {v.x * r, v.y * r, v.z * r};
}

inline Vec3& Vec3::operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
inline Vec3& Vec3::operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
inline Vec3& Vec3::operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
inline Vec3& Vec3::operator/=(float s) {
    const float r = 1.0f / s;
    x *= r; y *= r; z *= r;
    return *this;
}

inline float Vec3::maxComponent() const {
    float m = x;
    if (y > m) m = y;
    if (z > m) m = z;
    return m;
}

inline Vec3 Vec3::normalized() const {
    const float len = length();
    if (len > 0.0001f) return *this * (1.0f / len);
    return *this;
}

inline Vec3 Vec3::normalizedOrHuge() const {
    const float len = length();
    if (len == 0.0f) return {1e20f, 1e20f, 1e20f};
    return *this * (1.0f / len);
}

inline Vec3 Vec3::cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3 Vec3::mulComponents(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

inline Vec3 Vec3::removeAxisComponent(const Vec3& v, const Vec3& axis) {
    const Vec3 a = axis.normalized();
    if (dot(a, a) == 0.0f) return v;
    const float d = dot(v, a);
    if (d == 0.0f) return v;
    return v - a * d;
}

// ---------------------------------------------------------------------------
// Quat: x, y, z the vector part, w the scalar part; (0, 0, 0, 1) is no turn.
// Every conversion accepts a non-unit quaternion.

struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // q / |q|; the zero quaternion comes back unchanged.
    Quat normalized() const;
    static Quat normalized(const Quat& q) { return q.normalized(); }

    // The rotation matrix; the Mat4 form has zero translation and m[15] = 1.
    Mat4 toMat4() const;
    static Mat4 toMat4(const Quat& q);
    Mat3 toMat3() const;
    static Mat3 toMat3(const Quat& q);

    // From q0 (t = 0) towards q1 (t = 1); the result is not renormalised.
    static Quat slerp(const Quat& q0, const Quat& q1, float t);
};

inline float dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quat operator-(const Quat& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// The Hamilton product a (x) b.
inline Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// ---------------------------------------------------------------------------
// Mat3: nine floats, row-major (row r, column c at m[3r + c]). Inertia
// tensors, their inverses and small turns given by value.

struct Mat3 {
    float m[9];

    // The identity.
    constexpr Mat3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    // Nine values given row by row.
    constexpr Mat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                   float m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}

    static constexpr Mat3 identity() { return Mat3(); }

    float& operator()(int r, int c) { return m[3 * r + c]; }
    float operator()(int r, int c) const { return m[3 * r + c]; }

    void copyFrom(const Mat3& src);
    void copyFrom(const float* src);  // nine floats, row by row

    // The upper-left 3x3 of a Mat4.
    static Mat3 fromMat4(const Mat4& src);

    static Mat3 multiply(const Mat3& a, const Mat3& b);  // a*b
    static Mat3 transposed(const Mat3& a);

    // Inverse by the adjugate. A singular matrix is the caller's fault: the
    // result then holds infinities or NaN.
    static Mat3 inverse(const Mat3& a);

    // M * R(angle) with the row-vector turns about x, y and z.
    static Mat3 rotatedX(const Mat3& a, float angle);
    static Mat3 rotatedY(const Mat3& a, float angle);
    static Mat3 rotatedZ(const Mat3& a, float angle);
    // M * R, R from the quaternion (sin(angle/2) axis, cos(angle/2)); the axis
    // is used as given and should be a unit vector.
    static Mat3 rotatedAboutAxis(const Mat3& a, const Vec3& axis, float angle);
};

// A symmetric 3x3 matrix by its six distinct entries (the joint solver's
// response matrices, whose mirrored entries are the same floats).
struct SymmetricMat3 {
    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;

    Mat3 toMat3() const { return Mat3(xx, xy, xz, xy, yy, yz, xz, yz, zz); }
};

inline Mat3 operator+(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = a.m[i] + b.m[i];
    return r;
}
inline Mat3 operator*(const Mat3& a, float s) {
    Mat3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = a.m[i] * s;
    return r;
}
inline Mat3 operator*(const Mat3& a, const Mat3& b) { return Mat3::multiply(a, b); }

// ---------------------------------------------------------------------------
// Mat4: sixteen floats, row-major (row r, column c at m[4r + c]), row-vector
// convention, translation in m[12], m[13], m[14].

struct Mat4 {
    float m[16];

    // The identity.
    Mat4() : Mat4(true) {}
    // Set: the identity. Clear: the elements are left uninitialised, for
    // matrices that are about to be written whole.
    explicit Mat4(bool identity) {
        if (identity) {
            for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
    }

    static Mat4 identity() { return Mat4(true); }

    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }

    void copyFrom(const Mat4& src);
    void copyFrom(const float* src);  // sixteen floats, row by row

    // Upper-left 3x3 from a Mat3 (or nine values row by row), the rest of the
    // identity.
    static Mat4 fromMat3(const Mat3& src);
    static Mat4 fromMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                         float m22);

    // Writes the transpose straight into target; target must not be *this.
    void transposeTo(Mat4& target) const;
    // The transpose by value (safe for M = transposed(M)).
    static Mat4 transposed(const Mat4& a);

    static Mat4 multiply(const Mat4& a, const Mat4& b);  // a*b: a first, then b

    // General inverse by cofactors; no test for a zero determinant.
    static Mat4 inverse(const Mat4& a);

    static Mat4 translated(const Mat4& a, const Vec3& v);  // a * T(v)
    static Mat4 scaled(const Mat4& a, const Vec3& v);      // a * diag(v, 1)
    static Mat4 rotatedX(const Mat4& a, float angle);
    static Mat4 rotatedY(const Mat4& a, float angle);
    static Mat4 rotatedZ(const Mat4& a, float angle);
    static Mat4 rotatedAboutAxis(const Mat4& a, const Vec3& axis, float angle);

    // The rotation part (upper-left 3x3) as a quaternion.
    Quat toQuat() const;
    static Quat toQuat(const Mat4& a);
};

inline Mat4 operator*(const Mat4& a, const Mat4& b) { return Mat4::multiply(a, b); }

// The upper-left 3x3 of the Mat4 product a * Mat4::fromMat3(b) * c (a body
// tensor turned into world axes, as Rt * I * R), to the bit of the 4x4
// products but with 54 products instead of 128.
Mat3 rotatedTensor(const Mat4& a, const Mat3& b, const Mat4& c);

inline Mat3 Mat3::multiply(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    return r;
}

inline Mat3 Mat3::inverse(const Mat3& a) {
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

inline Mat4 Mat4::multiply(const Mat4& a, const Mat4& b) {
    Mat4 r(false);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                             a.m[4 * i + 3] * b.m[12 + j];
    return r;
}

// The row vector v times the Mat3 (or the upper-left 3x3 of a Mat4, so no
// translation): a body vector turned into world axes by an orientation.
inline Vec3 transformVector(const Vec3& v, const Mat3& a) {
    return {v.x * a.m[0] + v.y * a.m[3] + v.z * a.m[6], v.x * a.m[1] + v.y * a.m[4] + v.z * a.m[7],
            v.x * a.m[2] + v.y * a.m[5] + v.z * a.m[8]};
}
inline Vec3 transformVector(const Vec3& v, const Mat4& a) {
    return {v.x * a.m[0] + v.y * a.m[4] + v.z * a.m[8], v.x * a.m[1] + v.y * a.m[5] + v.z * a.m[9],
            v.x * a.m[2] + v.y * a.m[6] + v.z * a.m[10]};
}

// (p, 1) * M, divided by the resulting W unless W is 0.
inline Vec3 transformPoint(const Vec3& p, const Mat4& a) {
    const float X = p.x * a.m[0] + p.y * a.m[4] + p.z * a.m[8] + a.m[12];
    const float Y = p.x * a.m[1] + p.y * a.m[5] + p.z * a.m[9] + a.m[13];
    const float Z = p.x * a.m[2] + p.y * a.m[6] + p.z * a.m[10] + a.m[14];
    const float W = p.x * a.m[3] + p.y * a.m[7] + p.z * a.m[11] + a.m[15];
    // Dividing by exactly 1 gives every value back unchanged, -0 included:
    // the three divisions are skipped for every transform without projection.
    if (W == 1.0f) return {X, Y, Z};
    if (W != 0.0f) return {X / W, Y / W, Z / W};
    return {X, Y, Z};
}

// ---------------------------------------------------------------------------
// The conversions and products every integration step runs, inline.

namespace math3d_detail {

// The rotation block of a quaternion, row-major 3x3. A non-unit quaternion
// still gives a pure rotation because of the scale s; the zero quaternion
// gives the identity (s = 1 and every product is 0).
inline void quatToRotation(const Quat& q, float out[9]) {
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

}  // namespace math3d_detail

inline Quat Quat::normalized() const {
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len == 0.0f) return *this;
    const float r = 1.0f / len;
    return {x * r, y * r, z * r, w * r};
}

inline Mat4 Quat::toMat4() const {
    float r[9];
    math3d_detail::quatToRotation(*this, r);
    return Mat4::fromMat3(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
}

inline Mat4 Mat4::fromMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                           float m22) {
    Mat4 r(false);
    r.m[0] = m00, r.m[1] = m01, r.m[2] = m02, r.m[3] = 0.0f;
    r.m[4] = m10, r.m[5] = m11, r.m[6] = m12, r.m[7] = 0.0f;
    r.m[8] = m20, r.m[9] = m21, r.m[10] = m22, r.m[11] = 0.0f;
    r.m[12] = 0.0f, r.m[13] = 0.0f, r.m[14] = 0.0f, r.m[15] = 1.0f;
    return r;
}

inline void Mat4::transposeTo(Mat4& target) const {
    // Written out: the copies of every integration step, without loop overhead.
    float* t = target.m;
    t[0] = m[0], t[1] = m[4], t[2] = m[8], t[3] = m[12];
    t[4] = m[1], t[5] = m[5], t[6] = m[9], t[7] = m[13];
    t[8] = m[2], t[9] = m[6], t[10] = m[10], t[11] = m[14];
    t[12] = m[3], t[13] = m[7], t[14] = m[11], t[15] = m[15];
}

inline Mat4 Mat4::transposed(const Mat4& a) {
    Mat4 t(false);
    a.transposeTo(t);
    return t;
}

inline Mat4 Mat4::translated(const Mat4& a, const Vec3& v) {
    // The 4x4 product a * T(v) with T's ones and zeros worked in: each sum
    // keeps the four terms of the full product in their order (a term times
    // 1 is the term itself), so the result is the product to the bit. The
    // terms times 0 stay: they decide the sign of a zero element (a -0 of a
    // turned body meeting a +0 gives +0) and carry an infinity into a NaN,
    // as the full product does. This runs at every integration step.
    const float* s = a.m;
    Mat4 r(false);
    for (int i = 0; i < 16; i += 4) {
        const float z0 = s[i] * 0.0f, z1 = s[i + 1] * 0.0f, z2 = s[i + 2] * 0.0f;
        r.m[i] = s[i] + z1 + z2 + s[i + 3] * v.x;
        r.m[i + 1] = z0 + s[i + 1] + z2 + s[i + 3] * v.y;
        r.m[i + 2] = z0 + z1 + s[i + 2] + s[i + 3] * v.z;
        r.m[i + 3] = z0 + z1 + z2 + s[i + 3];
    }
    return r;
}

// ---------------------------------------------------------------------------
// Geometry. A plane "n, d" is the set of x with n.x = d; a plane "n, p" is the
// set with n.(x - p) = 0. Where a direction runs parallel to a plane, the
// zero denominator is replaced by 0.0001 so the answer is far away, not NaN.

// The projection of P on the line through A and B (not clamped to A..B).
inline Vec3 closestPointOnLine(const Vec3& P, const Vec3& A, const Vec3& B) {
    const Vec3 u = (B - A).normalizedOrHuge();
    const float t = dot(P - A, u) / dot(u, u);
    return A + u * t;
}

// Distance from P to the segment A..B (a zero-length segment is the point A).
inline float pointSegmentDistance(const Vec3& P, const Vec3& A, const Vec3& B) {
    const Vec3 ab = B - A;
    const float len2 = dot(ab, ab);
    float t = 0.0f;
    if (len2 > 0.0f) {
        t = dot(P - A, ab) / len2;
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
    }
    return (P - (A + ab * t)).length();
}

// Signed distance of P from the plane n, d (positive on the side n points to).
inline float planeDistance(const Vec3& P, const Vec3& n, float d) { return (dot(P, n) - d) / n.length(); }

namespace math3d_detail {
inline float nonZeroDenominator(float k) { return k == 0.0f ? 0.0001f : k; }
}  // namespace math3d_detail

// t such that O + t*D lies on the plane through planePoint with normal n.
// Argument order: origin, normal, plane point, direction.
inline float rayPlaneParameter(const Vec3& O, const Vec3& n, const Vec3& planePoint, const Vec3& D) {
    const float k = math3d_detail::nonZeroDenominator(dot(D, n));
    return (dot(planePoint, n) - dot(O, n)) / k;
}

// The point where the line O + t*D meets the plane through planePoint with
// normal n. Argument order: origin, normal, plane point, direction.
inline Vec3 rayPlaneIntersection(const Vec3& O, const Vec3& n, const Vec3& planePoint, const Vec3& D) {
    const float k = math3d_detail::nonZeroDenominator(dot(D, n));
    const float g = (dot(O, n) - dot(planePoint, n)) / k;
    return O - D * g;
}

// The point where the segment from P along D (P to P + D) meets the plane
// n, d, written to point; returns true when it lies within the segment.
inline bool segmentPlaneIntersection(const Vec3& P, const Vec3& n, float d, const Vec3& D, Vec3& point) {
    const float k = math3d_detail::nonZeroDenominator(dot(n, D));
    const float g = (dot(P, n) - d) / k;
    point = P - D * g;
    return !(-g > 1.0f || -g < 0.0f);
}

// P moved along D onto the plane n, d; with D = n the orthogonal projection.
inline Vec3 projectOntoPlane(const Vec3& P, const Vec3& n, float d, const Vec3& D) {
    const float k = math3d_detail::nonZeroDenominator(dot(n, D));
    const float g = (dot(P, n) - d) / k;
    return P - D * g;
}

// Distance along the unit direction D from O to the sphere (centre, radius):
// the entry point, or the exit point when O is inside; -1 for a miss or a
// sphere wholly behind the origin.
inline float raySphereDistance(const Vec3& centre, float radius, const Vec3& O, const Vec3& D) {
    const Vec3 oc = O - centre;
    const float b = dot(oc, D);
    const float q = b * b - dot(oc, oc) + radius * radius;
    if (q < 0.0f) return -1.0f;
    const float root = std::sqrt(q);
    const float t1 = -b - root;
    if (t1 >= 0.0f) return t1;
    const float t2 = -b + root;
    if (t2 >= 0.0f) return t2;
    return -1.0f;
}

// Unsigned angle in radians, 0 when either vector has length 0.
float angleBetween(const Vec3& a, const Vec3& b);
// The same for vectors already of unit length.
float angleBetweenUnit(const Vec3& a, const Vec3& b);
// The angle of a cosine, with a cosine that rounding pushed past -1 or 1
// taken as -1 or 1 (what angleBetweenUnit makes of the dot product).
float angleOfCosine(float c);
// angleBetween, negative when (a x b).r <= 0.
float signedAngleAbout(const Vec3& a, const Vec3& b, const Vec3& r);

// Where the segment A -> B lies against the plane through p with normal n:
// -1 both ends on the positive side, 0 both on the other (or on the plane);
// otherwise the crossing point goes to crossing and the result is 1 when A is
// the positive end, 2 when B is.
int classifySegmentByPlane(const Vec3& n, const Vec3& p, const Vec3& A, const Vec3& B, Vec3& crossing);

// Keeps the part of the closed polygon in[0..count) with (x - p).n <= 0. out
// must hold 2*count points; the number written goes to outCount. Returns count.
int clipPolygonByPlane(const Vec3& n, const Vec3& p, const Vec3* in, int count, Vec3* out, int& outCount);
